#pragma once

// The mounted removable media (USB sticks, memory cards) with the names the operator knows them by, in
// place of the drive letters and volume names of the design.

#include <string>
#include <vector>

namespace platform {

struct RemovableDrive {
    std::string MountPoint;
    std::string Label; // the file system's label, else the mount point's last name
};

// Where the lists come from: a mount table's text (the form of /proc/self/mounts), the block devices'
// folder (/sys/class/block) and the label links (/dev/disk/by-label).
struct DriveSources {
    std::string Mounts;
    std::string BlockFolder = "/sys/class/block";
    std::string LabelFolder = "/dev/disk/by-label";
};

// The mounted file systems whose block device the kernel marks removable (the disk's "removable"
// attribute, or a disk on USB), in the table's order; each mount point once. Fixed disks, pseudo file
// systems and anything not on a block device are left out, wherever they are mounted.
std::vector<RemovableDrive> ListRemovableDrives(const DriveSources& sources);

// The media of the running system: the folders ORDANIX_MEDIA names (":" between them) when it is set,
// else ListRemovableDrives of /proc/self/mounts.
std::vector<RemovableDrive> RemovableDrives();

} // namespace platform
