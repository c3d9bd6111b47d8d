// The point file reader (trails, boundaries, marks, layouts) and the path clean-up after it.
#include "FuzzFiles.h"
#include "GPSPointFile.h"
#include "UFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteFile("Points.path", data, size);
    UFile file;
    if (!file.Open(UString(path.c_str()), UFile::ModeRead | UFile::ModeText)) return 0;
    ULocus_TraversePoint list;
    ReadPointFile(list, file, false);
    CleanPathPoints(list);
    return 0;
}
