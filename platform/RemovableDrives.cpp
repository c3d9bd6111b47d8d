#include "RemovableDrives.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// "\040" and the like of a mount table's field, and of udev's label names ("\x20").
std::string Decode(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::strtol(digits.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
            if (digits[0] == 'x' && digits.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
                out += char(std::strtol(digits.c_str() + 1, nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// Whether the block device (a disk or one of its partitions) is removable.
bool IsRemovable(const std::string& blockFolder, const std::string& name) {
    std::error_code error;
    const fs::path entry = fs::path(blockFolder) / name;
    if (!fs::exists(entry, error)) return false;
    if (FirstLine(entry / "removable") == "1") return true;
    // A partition's disk is the folder above it.
    const fs::path device = fs::canonical(entry, error);
    if (error) return false;
    if (fs::exists(device / "partition", error) && FirstLine(device.parent_path() / "removable") == "1")
        return true;
    // USB disks (card readers, sticks reporting fixed media) sit below a USB controller.
    return device.string().find("/usb") != std::string::npos;
}

// The label whose link leads to the device (udev's links are relative: "../../sdb1").
std::string LabelOf(const std::string& labelFolder, const std::string& device) {
    const std::string wanted = fs::path(device).filename().string();
    std::error_code error;
    for (fs::directory_iterator it(labelFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        const fs::path target = fs::read_symlink(it->path(), ignored);
        if (!ignored && target.filename() == wanted) return Decode(it->path().filename().string());
    }
    return {};
}

std::string LastName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources) {
    std::vector<RemovableDrive> drives;
    const std::string& mounts = sources.Mounts;
    std::size_t start = 0;
    while (start < mounts.size()) {
        std::size_t end = mounts.find('\n', start);
        if (end == std::string::npos) end = mounts.size();
        const std::string line = mounts.substr(start, end - start);
        start = end + 1;
        // Device, mount point, type, options, ...
        const std::size_t first = line.find(' ');
        if (first == std::string::npos) continue;
        const std::size_t second = line.find(' ', first + 1);
        if (second == std::string::npos) continue;
        const std::string device = Decode(line.substr(0, first));
        const std::string point = Decode(line.substr(first + 1, second - first - 1));
        if (device.rfind("/dev/", 0) != 0 || point.empty() || point[0] != '/') continue;
        const std::string name = device.substr(5);
        if (name.empty() || name.find('/') != std::string::npos) continue;
        if (!IsRemovable(sources.BlockFolder, name)) continue;
        bool seen = false;
        for (const RemovableDrive& drive : drives)
            seen = seen || drive.MountPoint == point;
        if (seen) continue;
        std::string label = LabelOf(sources.LabelFolder, device);
        if (label.empty()) label = LastName(point);
        drives.push_back({point, label});
    }
    return drives;
}

std::vector<RemovableDrive> RemovableDrives() {
    if (const char* named = std::getenv("ORDANIX_MEDIA")) {
        std::vector<RemovableDrive> drives;
        const std::string list(named);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) {
                const std::string folder = list.substr(start, end - start);
                drives.push_back({folder, LastName(folder)});
            }
            start = end + 1;
        }
        return drives;
    }
    DriveSources sources;
    std::FILE* file = std::fopen("/proc/self/mounts", "r");
    if (file == nullptr) return {};
    char buffer[4096];
    std::size_t n;
    // The table is small; a bound keeps a strange one from growing without end.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && sources.Mounts.size() < (1u << 20))
        sources.Mounts.append(buffer, n);
    std::fclose(file);
    return ListRemovableDrives(sources);
}

} // namespace platform
