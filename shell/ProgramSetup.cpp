/*
 * Loads and saves the configured outside programs, starts them, and checks the data-usage address.
 * A start goes from the path's form, through the file on disk, to the launcher, and the first step
 * that fails decides the ProgramStart result. Nothing here waits for the started program.
 */
#include "ProgramSetup.h"

#include "Process.h"
#include "UItem.h"
#include "Utf8.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Keys = USettingsKeys;

} // namespace

void ConfiguredProgram::Serialize(UItem& node, uint8_t write) {
    Keys::SerializeString(node, write, "Path", &Path, UString());
    if (write) {
        // Arguments past the sixteenth are not written, which matches the limit on reading.
        for (uint32_t i = 0; i < Arguments.size() && i < kMaxArguments; ++i) {
            const std::string key = "Argument" + std::to_string(i + 1);
            Keys::SetString(node, key.c_str(), &Arguments[i]);
        }
        return;
    }
    Arguments.clear();
    for (uint32_t i = 0; i < kMaxArguments; ++i) {
        const std::string key = "Argument" + std::to_string(i + 1);
        UString argument;
        // A gap ends the list: with "Argument1" and "Argument3" set, only the first is read.
        if (!Keys::GetString(node, key.c_str(), &argument)) break;
        Arguments.push_back(argument);
    }
}

void ProgramSetup::Serialize(UItem& node, uint8_t write) {
    RemoteSupport.Serialize(Keys::SubKey(node, "RemoteSupport", write), write);
    FileManager.Serialize(Keys::SubKey(node, "FileManager", write), write);
    Calculator.Serialize(Keys::SubKey(node, "Calculator", write), write);
    Keys::SerializeString(node, write, "DataUsage", &DataUsageAddress, UString());
}

ProgramStart StartConfiguredProgram(const ConfiguredProgram& program, const std::vector<UString>& extra) {
    const std::string path = platform::ToUtf8(program.Path.Wide());
    // The empty test must precede path[0]. A NUL inside the text is refused because stat and
    // access would see only the part before it.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return ProgramStart::NotConfigured;
    struct stat info {};
    // Directories usually carry the execute permission too, hence the test for a regular file.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return ProgramStart::NotInstalled;
    std::vector<std::string> arguments{path};
    for (const UString& argument : program.Arguments)
        arguments.push_back(platform::ToUtf8(argument.Wide()));
    for (const UString& argument : extra)
        arguments.push_back(platform::ToUtf8(argument.Wide()));
    return platform::CurrentProgramLauncher().Launch(arguments, nullptr) ? ProgramStart::Started
                                                                         : ProgramStart::Failed;
}

bool IsSecureAddress(const UString& address) {
    const std::u16string& text = address.Wide();
    const std::u16string scheme = u"https://";
    if (text.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != scheme[i]) return false;
    }
    for (char16_t c : text)
        if (c <= 32 || c == 127) return false;
    // A host must follow; "https:///path" and "https://@x" carry none the operator could read.
    const char16_t first = text[scheme.size()];
    return first != u'/' && first != u'@' && first != u'?' && first != u'#';
}
