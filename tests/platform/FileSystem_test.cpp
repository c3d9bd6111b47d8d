/*
 * Checks which folders count as removable media: first from mount table text handed to the parser,
 * then from a colon-separated environment variable that takes the place of that search.
 */
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(RemovableMedia, MountPointsUnderTheMediaFolders) {
    // "\040" is the mount table's octal escape for a blank. The tmpfs row mounts /media itself,
    // not a folder below it, and the last row lacks the fields of a mount.
    const std::string mounts = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "/dev/sdb1 /media/driver/FIELD\\040DATA vfat rw,nosuid 0 0\n"
                               "/dev/sdc1 /run/media/driver/STICK exfat rw 0 0\n"
                               "/dev/mmcblk0p1 /mnt/card vfat rw 0 0\n"
                               "tmpfs /media tmpfs rw 0 0\n"
                               "garbage\n";
    EXPECT_EQ(platform::MediaMountPoints(mounts),
              (std::vector<std::string>{"/media/driver/FIELD DATA", "/run/media/driver/STICK", "/mnt/card"}));
}

TEST(RemovableMedia, TheEnvironmentNamesThemInstead) {
    const char* old = std::getenv("ORDANIX_MEDIA");
    const std::string saved = old != nullptr ? old : "";
    // The empty entry between the two colons is dropped, while the blank stays part of its path.
    setenv("ORDANIX_MEDIA", "/tmp/usb one::/tmp/card", 1);
    EXPECT_EQ(platform::RemovableMedia(), (std::vector<std::string>{"/tmp/usb one", "/tmp/card"}));
    if (old != nullptr)
        setenv("ORDANIX_MEDIA", saved.c_str(), 1);
    else
        unsetenv("ORDANIX_MEDIA");
}

} // namespace
