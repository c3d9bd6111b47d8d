#pragma once

// What the harnesses share: one temporary folder for the whole run (in memory where the system has
// /dev/shm), removed at exit, in which inputs become files, and a farm tree (farm "Fuzz", field "Field")
// installed as the guidance data's current farm and field.

#include "GPSFarm.h"
#include "GuideModel.h"
#include "UString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        // The fuzz script names a scratch folder it removes itself: a harness that libFuzzer ends with
        // _Exit runs no exit handler.
        const char* scratch = std::getenv("ORDANIX_FUZZ_SCRATCH");
        std::string memory = "/dev/shm/ordanix-fuzz-XXXXXX";
        std::string disk = "/tmp/ordanix-fuzz-XXXXXX";
        if (scratch != nullptr && *scratch != 0)
            memory = disk = std::string(scratch) + "/ordanix-fuzz-XXXXXX";
        const char* made = mkdtemp(memory.data());
        if (made == nullptr) made = mkdtemp(disk.data());
        if (made == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return std::filesystem::path(made);
    }();
    return folder;
}

// The bytes as the file name in the folder; gives its path.
inline std::string WriteFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = Folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

// A fresh farm tree for one input, so that what an import adds never piles up across inputs.
class FarmTree {
public:
    FarmTree() {
        std::filesystem::create_directories(Folder() / "data");
        farms_.SetName(UString((Folder() / "data").string().c_str()).ConcatChars("\\Farm"));
        GPSFarm& farm = farms_.AddNew();
        farm.SetName("Fuzz");
        farm.Fields.AddNew().SetName("Field");
        previous_ = GuideModel::SetInstance(&data_);
        data_.SetFarmSource(&source_);
    }
    ~FarmTree() {
        data_.SetFarmSource(nullptr);
        GuideModel::SetInstance(previous_);
    }
    FarmTree(const FarmTree&) = delete;
    FarmTree& operator=(const FarmTree&) = delete;

    GPSField& Field() { return *data_.CurrentField(); }
    GPSFarm& Farm() { return *data_.CurrentFarm(); }

private:
    GPSFarmList farms_;
    GPSFarmSource source_{farms_};
    GuideModel data_;
    GuideModel* previous_ = nullptr;
};

} // namespace fuzz
