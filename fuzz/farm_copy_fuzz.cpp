// The checks of a farm tree copied from a removable medium: the settings text test, and the tree check
// over a folder that holds the input as a settings file, under a name taken from its first line.
#include "FarmCopy.h"
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)FarmCopy::SettingsTextParses(text);
    const std::filesystem::path tree = fuzz::Folder() / "stick-farm";
    std::error_code ec;
    std::filesystem::remove_all(tree, ec);
    std::filesystem::create_directories(tree / "Field", ec);
    // The first line names the folder the file goes into, as a stick's tree would.
    std::string name(text.substr(0, std::min<size_t>(text.find('\n'), 80)));
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
        name == "..")
        name = "Farm";
    std::filesystem::create_directories(tree / "Field" / name, ec);
    std::ofstream(tree / "Field" / name / "Field.ini", std::ios::binary).write(text.data(), text.size());
    (void)FarmCopy::CheckTree(tree.string());
    return 0;
}
