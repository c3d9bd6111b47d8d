/*
 * Turns a mount table into a list of removable drives, each with its mount point and a name to
 * show. For the running system the table is read from /proc/self/mounts and passed on as text,
 * beside the sysfs and label folders. An entry has to pass a test of its device path, of its block
 * device in sysfs and of duplicates before it gets a label. When ORDANIX_MEDIA is set, none of
 * this happens and its folders are taken as they stand.
 */
#include "RemovableDrives.h"

#include "FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing attribute never equals "1".
// getline drops the newline that sysfs puts after the value.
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
    // For a partition the resolved path ends in "sdb/sdb1", so the parent folder is the disk's.
    // The unresolved class folder would not lead there.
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
        // Only last names are compared: "../../sdb1" and "/dev/sdb1" both come down to "sdb1".
        if (!ignored && target.filename() == wanted) return DecodeEscapes(it->path().filename().string());
    }
    return {};
}

std::string LastName(const std::string& path) {
    std::string trimmed = path;
    // "/media/stick/" gives "stick"; the size test keeps a path made of slashes from being
    // emptied.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources) {
    std::vector<RemovableDrive> drives;
    for (const MountEntry& entry : MountEntries(sources.Mounts)) {
        const std::string& device = entry.Device;
        const std::string& point = entry.Point;
        if (device.rfind("/dev/", 0) != 0 || point.empty() || point[0] != '/') continue;
        const std::string name = device.substr(5);
        // A name such as "mapper/x" is no single entry of the block folder.
        if (name.empty() || name.find('/') != std::string::npos) continue;
        if (!IsRemovable(sources.BlockFolder, name)) continue;
        bool seen = false;
        // The first table line for a mount point wins. One device mounted at two points still
        // gives two drives.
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
        // "/a::/b" gives "/a" and "/b", as empty pieces are skipped. The last piece sets start to
        // size + 1, which ends the loop. A variable that is set but empty gives an empty list, not
        // the system's drives.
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
