// The levelling design text reader.
#include "ApplicationMap.h"
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>

// Writes the input to a file, replacing the previous one, and parses it into a newly constructed
// map.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("Design.tavrenko", data, size);
    ApplicationMap map;
    ParseDesignText(map, UString(path.c_str()));
    return 0;
}
