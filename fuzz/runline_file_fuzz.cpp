// The runline file reader.
#include "FuzzFiles.h"
#include "GPSRunline.h"

#include <cstddef>
#include <cstdint>

// Writes the input to a file, loads that as a runline list and rebuilds the sets from whatever the
// load left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("Runline.path", data, size);
    GPSRunlineList list;
    list.LoadRunlineFile(UString(path.c_str()));
    RebuildRunlineSets(list, false);
    return 0;
}
