/*
 * Checks how removable drives are found by joining three sources: the kernel's block device
 * folder, the folder of volume labels and the mount table text. A temporary tree stands in for the
 * two folders and the mount table is a plain string, so the results don't depend on the machine's
 * own disks. The last test bypasses these sources through an environment variable, which it puts
 * back afterwards because the whole process shares it.
 */
#include "RemovableDrives.h"
#include "SysfsTree.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Joins mount point and label into one string per drive, so a single comparison covers both
// values, the number of drives and their order.
std::vector<std::string> Describe(const std::vector<platform::RemovableDrive>& drives) {
    std::vector<std::string> out;
    for (const auto& drive : drives)
        out.push_back(drive.MountPoint + "|" + drive.Label);
    return out;
}

TEST(RemovableDrives, RemovableBlockDevicesAndMediaFoldersWithTheirLabels) {
    SysfsTree tree;
    tree.AddDisk("sda", false, false, {"sda1", "sda2"}); // the system disk
    tree.AddDisk("sdb", true, true, {"sdb1"});           // a stick
    tree.AddDisk("sdc", false, true, {"sdc1"});          // a USB disk that calls itself fixed
    tree.AddDisk("mmcblk0", true, false, {"mmcblk0p1"}); // a card, mounted somewhere of its own
    // The label folder writes a blank as "\x20", unlike the mount table's "\040"; both have to be
    // decoded.
    tree.AddLabel("FIELD\\x20DATA", "sdb1");
    tree.AddLabel("SYSTEM", "sda1");
    platform::DriveSources sources;
    sources.BlockFolder = tree.BlockFolder();
    sources.LabelFolder = tree.LabelFolder();
    // Being under /mnt is not enough: sda2 at /mnt/old belongs to the fixed disk and is left out.
    // The repeated sdb1 row must not list the stick twice, and the device name with ".." in it
    // must not be followed.
    sources.Mounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                     "proc /proc proc rw 0 0\n"
                     "/dev/sda2 /home ext4 rw 0 0\n"
                     "/dev/sdb1 /media/driver/FIELD\\040DATA vfat rw,nosuid 0 0\n"
                     "/dev/sdc1 /srv/backup exfat rw 0 0\n"
                     "/dev/mmcblk0p1 /data/card vfat rw 0 0\n"
                     "tmpfs /media tmpfs rw 0 0\n"
                     "tmpfs /mnt/ram tmpfs rw 0 0\n"
                     "/dev/sda2 /mnt/old ext4 rw 0 0\n"
                     "/dev/sdb1 /media/driver/FIELD\\040DATA vfat rw,nosuid 0 0\n"
                     "garbage\n"
                     "/dev/../etc /media/x vfat rw 0 0\n";
    // Only sdb1 has a label among the drives found. The other two take the last part of their
    // mount point, so /srv/backup becomes "backup".
    EXPECT_EQ(Describe(platform::ListRemovableDrives(sources)),
              (std::vector<std::string>{"/media/driver/FIELD DATA|FIELD DATA", "/srv/backup|backup",
                                        "/data/card|card"}));
}

TEST(RemovableDrives, NoMediaGivesAnEmptyList) {
    SysfsTree tree;
    tree.AddDisk("sda", false, false, {"sda1"});
    platform::DriveSources sources;
    sources.BlockFolder = tree.BlockFolder();
    sources.LabelFolder = tree.LabelFolder();
    sources.Mounts = "/dev/sda1 / ext4 rw 0 0\nsysfs /sys sysfs rw 0 0\n";
    EXPECT_TRUE(platform::ListRemovableDrives(sources).empty());
    sources.Mounts.clear();
    EXPECT_TRUE(platform::ListRemovableDrives(sources).empty());
}

TEST(RemovableDrives, TheEnvironmentNamesThemInstead) {
    const char* old = std::getenv("ORDANIX_MEDIA");
    // Copied before the variable is changed, since setenv may invalidate the pointer getenv
    // returned.
    const std::string saved = old != nullptr ? old : "";
    // The closing slash stays in the mount point but is ignored when the label is taken from it,
    // giving "card" and not an empty label.
    setenv("ORDANIX_MEDIA", "/tmp/usb one::/tmp/card/", 1);
    EXPECT_EQ(Describe(platform::RemovableDrives()),
              (std::vector<std::string>{"/tmp/usb one|usb one", "/tmp/card/|card"}));
    if (old != nullptr)
        setenv("ORDANIX_MEDIA", saved.c_str(), 1);
    else
        unsetenv("ORDANIX_MEDIA");
}

} // namespace
