#pragma once

#include <string>
#include <vector>

namespace platform {

// Folder trees come from Windows, where names compare without regard to case. Every function here takes
// a UTF-8 path with "/" between names and looks each existing name up that way: an exact match wins,
// otherwise the one entry whose name equals it without regard to case. When several entries match
// only without regard to case, none is guessed and the name counts as missing. A path holding a NUL
// byte names nothing and fails.

enum class EntryKind { None, File, Folder };

struct FolderEntry {
    std::string Name;
    bool IsFolder = false;
};

// Letter case the way the terminal compares names: ASCII, Latin-1 and the Windows-1252 letters beyond.
char16_t FoldCase(char16_t unit);
// Whether two UTF-8 names are equal without regard to case; malformed UTF-8 only equals itself.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// The path with each existing name spelt as it is on disk. Names from the first missing one on, and
// every "", "." and "..", are kept as given.
std::string ResolveCase(const std::string& path);

// What the path names, following symbolic links.
EntryKind PathKind(const std::string& path);
// Whether anything, a dangling symbolic link included, has that name.
bool PathPresent(const std::string& path);

// Every entry of the folder in the order the system gives them, "." and ".." included. False when the
// folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// Name patterns of folder searches: "*" any run of characters, "?" any one, letters compared without
// regard to case; "*.*" matches every name.
bool MatchPattern(const std::string& pattern, const std::string& name);
// Whether anything matches the path, whose last name may be a pattern.
bool AnyMatch(const std::string& path);

// Creates one folder; its parent must exist. False when the name is taken (in any letter case).
bool MakeFolder(const std::string& path);

// Gives the file or folder at from the name to, never replacing anything: false when something already
// has the new name, in any letter case, unless it is the entry being renamed (a change of case only).
// Does not move between file systems.
bool RenameNoReplace(const std::string& from, const std::string& to);
// The way RenameNoReplace takes where the file system lacks the no-replace flag: a folder is renamed
// onto an empty folder made for it, anything else is linked under the new name before the old name goes.
// Takes both names as they are.
bool RenameNoReplaceWithoutFlag(const std::string& from, const std::string& to);

// The freedesktop home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that is unset, empty
// or relative. Empty when no home is known.
std::string TrashFolder();
// Moves the file, folder or link at path into the home trash under a free name and records where it
// came from in info/<name>.trashinfo, so it can be put back. Never deletes for good: false when the
// entry cannot be moved there (for one, when it lies on another file system than the trash).
bool MoveToTrash(const std::string& path);

// The folders where removable media (USB sticks, memory cards) are mounted, in the order found: those
// that ORDANIX_MEDIA names, separated by ":", when it is set; else the mount points under /media,
// /run/media and /mnt that /proc/self/mounts lists.
std::vector<std::string> RemovableMedia();
// The mount points under /media, /run/media and /mnt in a mount table's text (the form of
// /proc/self/mounts, its octal escapes decoded).
std::vector<std::string> MediaMountPoints(const std::string& mounts);

// A mount table's line: its device and mount point, escapes decoded.
struct MountEntry {
    std::string Device;
    std::string Point;
};
std::vector<MountEntry> MountEntries(const std::string& mounts);
// A mount table's "\040" and udev's "\x20" escapes decoded.
std::string DecodeEscapes(const std::string& field);

} // namespace platform
