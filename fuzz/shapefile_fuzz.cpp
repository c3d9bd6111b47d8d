// The shapefile imports: the input holds the main file, its index and its table, separated by the byte
// 0xFF 0x00 0xFF 0x00 (found by the fuzzer soon enough); each import gets the same set.
#include "ApplicationMap.h"
#include "FuzzFiles.h"
#include "ShapeExchange.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Cuts data at the marker into at most three parts.
void Parts(const uint8_t* data, size_t size, std::string (&parts)[3]) {
    static const char marker[] = {'\xff', '\0', '\xff', '\0'};
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t at = i < 2 ? all.find(std::string(marker, 4), from) : std::string::npos;
        parts[i] = all.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (at == std::string::npos) break;
        from = at + 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string parts[3];
    Parts(data, size, parts);
    const char* extensions[] = {".shp", ".shx", ".dbf"};
    for (int i = 0; i < 3; ++i)
        fuzz::WriteFile(std::string("Import") + extensions[i],
                        reinterpret_cast<const uint8_t*>(parts[i].data()), parts[i].size());
    const std::string base = (fuzz::Folder() / "Import").string();
    const std::string shp = base + ".shp";

    fuzz::FarmTree tree;
    uint16_t zone = 0;
    ImportBoundaryShapefile(&tree.Field(), shp.c_str(), &zone);
    zone = 56;
    ImportRunlineShapefile(&tree.Field(), (size & 1) != 0, shp.c_str(), 12.0, &zone);
    ApplicationMap map;
    zone = 0;
    LoadDesignPointsShapefile(map, UString(base.c_str()), &zone);
    return 0;
}
