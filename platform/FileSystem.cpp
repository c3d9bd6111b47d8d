/*
 * Finds, lists, creates, renames and trashes files on a POSIX system while treating names that
 * differ only in letter case as the same. Most calls first pass their path through ResolveCase,
 * which swaps each name for its spelling on disk, and then make the system call on the result.
 * Changes that claim a name also scan the folder for other spellings, because the system itself
 * may see those as free. Renames and moves to the trash share one no-replace rename with a
 * fallback. A separate part reads the mount table to find removable media.
 */
#include "FileSystem.h"

#include "TimeSource.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Upper case first, lower case second: FoldCase looks for the second and returns the first. These
// letters are not 32 apart, so its arithmetic does not cover them.
constexpr char16_t kCasePairs[][2] = {{0x0160, 0x0161}, {0x0152, 0x0153}, {0x017D, 0x017E}, {0x0178, 0x00FF}};

bool HasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// Only names that survive the trip through 16-bit text are compared by letters.
bool WellFormed(const std::string& name, std::u16string& wide) {
    wide = FromUtf8(name);
    // A name that does not come back byte for byte lost something in the conversion, and two
    // different damaged names could then look equal.
    return ToUtf8(wide) == name;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Splits at the last "/": the folder ("." for a bare name, "/" at the root) and the name after it.
void SplitLast(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
    } else {
        // "/a" splits into "/" and "a", "a/b" into "a" and "b", and "a/" into "a" and an empty
        // name.
        folder = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Calls f on each entry until f returns false; such an early stop still counts as success. False
// means the folder could not be opened or read.
template <class F> bool ForEachEntry(const std::string& folder, F&& f) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return false;
    errno = 0;
    while (dirent* e = readdir(dir.get())) {
        if (!f(*e)) return true;
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared again here because f may have made calls that set it.
        errno = 0;
    }
    return errno == 0;
}

// The entry of folder whose name equals name without regard to case, when there is exactly one.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
    int matches = 0;
    ForEachEntry(folder, [&](const dirent& e) {
        const std::string entry = e.d_name;
        if (entry != "." && entry != ".." && SameNameIgnoringCase(entry, name)) {
            found = entry;
            ++matches;
        }
        // A second match already makes the name ambiguous, so the scan can stop.
        return matches < 2;
    });
    return matches == 1;
}

// Whether any entry of folder other than the one with identity (dev, ino) has name in any case.
bool NameTakenByOther(const std::string& folder, const std::string& name, dev_t dev, ino_t ino) {
    bool taken = false;
    ForEachEntry(folder, [&](const dirent& e) {
        const std::string entry = e.d_name;
        if (entry == "." || entry == ".." || !SameNameIgnoringCase(entry, name)) return true;
        struct stat st;
        // An entry whose identity cannot be read counts as another one, so the name is treated as
        // taken.
        if (lstat(Join(folder, entry).c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino)
            taken = true;
        return !taken;
    });
    return taken;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// rename(2) that never replaces.
bool RawRenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These errors say that the call or the flag is not supported, which is when the fallback
    // applies. Others, such as EEXIST, are the final answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    return RenameNoReplaceWithoutFlag(from, to);
}

// Makes each prefix in turn: for "/a/b" the empty one is skipped, then "/a" and "/a/b" are made.
// EEXIST is accepted on the way and may also stand for a plain file, so the closing stat checks
// that the whole path really is a folder.
bool MakeFolderTree(const std::string& path, mode_t mode) {
    std::string sofar;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        sofar = path.substr(0, slash);
        if (!sofar.empty() && mkdir(sofar.c_str(), mode) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The absolute form of a path, with "" and "." names dropped; ".." is kept as it is.
std::string Absolute(const std::string& path) {
    std::string base;
    if (path.empty() || path[0] != '/') {
        char buffer[4096];
        // The empty result leads MoveToTrash to an empty base name, where it gives up.
        if (!getcwd(buffer, sizeof buffer)) return std::string();
        base = buffer;
    }
    std::string out;
    const std::string whole = base + "/" + path;
    std::size_t pos = 0;
    while (pos < whole.size()) {
        std::size_t slash = whole.find('/', pos);
        if (slash == std::string::npos) slash = whole.size();
        const std::string piece = whole.substr(pos, slash - pos);
        // With "/home/u" as the current folder, "./x//y" becomes "/home/u/x/y". Removing ".." by
        // text alone could name another place when the folder before it is a symbolic link.
        if (!piece.empty() && piece != ".") out += "/" + piece;
        pos = slash + 1;
    }
    return out.empty() ? "/" : out;
}

// Percent-encoding of the trash info's Path key; "/" and the unreserved characters stay.
std::string EscapePath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: as a negative char its shifted value would index before the hex
    // table. The two bytes C3 A9 come out as "%C3%A9".
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Keeps a trash name within the 255-byte limit once ".trashinfo" is added, cutting on a character
// boundary.
std::string FitTrashName(std::string base, const std::string& suffix) {
    // ".trashinfo" takes 10 bytes, which leaves 245 for base and suffix. A base of 300 bytes with
    // the suffix ".2" is cut to at most 243.
    constexpr std::size_t limit = 255 - 10;
    if (base.size() + suffix.size() <= limit) return base + suffix;
    std::size_t keep = limit - suffix.size();
    // base[keep] is the first byte to be dropped. If it is a UTF-8 continuation byte (binary
    // 10xxxxxx), the cut would split a character, so it moves back to that character's first byte.
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    return base.substr(0, keep) + suffix;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::string TrashInfo(const std::string& absolutePath) {
    const CalendarTime t = Time().LocalTime();
    char date[64];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second);
    return "[Trash Info]\nPath=" + EscapePath(absolutePath) + "\nDeletionDate=" + date + "\n";
}

} // namespace

char16_t FoldCase(char16_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    // In this Latin-1 range lower case lies 32 above upper case: 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, not a letter, and 0xFF is left to the pair table.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    for (const auto& p : kCasePairs)
        if (c == p[1]) return p[0];
    // What is left of Latin-1 stays as it is and does not reach towupper, whose result depends on
    // the process locale.
    if (c < 0x100) return c;
    return static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
    // Comparing the bytes first lets a malformed name equal itself, although WellFormed refuses it
    // below.
    if (a == b) return true;
    std::u16string wa;
    std::u16string wb;
    if (!WellFormed(a, wa) || !WellFormed(b, wb) || wa.size() != wb.size()) return false;
    for (std::size_t i = 0; i < wa.size(); ++i)
        if (FoldCase(wa[i]) != FoldCase(wb[i])) return false;
    return true;
}

std::string ResolveCase(const std::string& path) {
    struct stat st;
    // An exact hit needs no folder scans. It also makes an exact spelling win over other entries
    // that differ only in case.
    if (path.empty() || HasNul(path) || lstat(path.c_str(), &st) == 0) return path;
    std::string out;
    std::size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool resolving = true;
    bool first = true;
    // The "<=" gives a path ending in "/" one last empty piece, which keeps that slash in the
    // result.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(pos, slash - pos);
        const std::string folder = out;
        if (!first) out += "/";
        first = false;
        std::string name = piece;
        if (resolving && !piece.empty() && piece != "." && piece != "..") {
            // With "/data/Maps" on disk, "/DATA/maps/new" is looked up name by name: "DATA" is
            // found as "data" and "maps" as "Maps". "new" is missing, so resolving ends and it and
            // any later names are copied as given. A name with several inexact matches ends it the
            // same way.
            if (lstat((out + piece).c_str(), &st) != 0) {
                std::string found;
                if (FindIgnoringCase(folder.empty() ? "." : folder, piece, found))
                    name = found;
                else
                    resolving = false;
            }
        }
        out += name;
        pos = slash + 1;
    }
    return out;
}

EntryKind PathKind(const std::string& path) {
    if (path.empty() || HasNul(path)) return EntryKind::None;
    struct stat st;
    if (stat(ResolveCase(path).c_str(), &st) != 0) return EntryKind::None;
    // Whatever exists and is not a folder, a device or socket included, is reported as a file. A
    // dangling link fails the stat above and gives None.
    return S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::File;
}

bool PathPresent(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    struct stat st;
    return lstat(ResolveCase(path).c_str(), &st) == 0;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    if (HasNul(folder)) return false;
    const std::string resolved = folder.empty() ? std::string(".") : ResolveCase(folder);
    return ForEachEntry(resolved, [&](const dirent& e) {
        FolderEntry entry;
        entry.Name = e.d_name;
        // The type readdir reports saves a stat for ordinary entries. Links are followed, so a
        // link to a folder counts as a folder, and file systems that report no type need the stat
        // as well. When it fails, the entry is listed as not a folder.
        if (e.d_type == DT_DIR) {
            entry.IsFolder = true;
        } else if (e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) {
            struct stat st;
            entry.IsFolder = stat(Join(resolved, entry.Name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
        return true;
    });
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
    // By the Windows convention this also matches names without a dot, which the loop below would
    // refuse.
    if (pattern == "*.*") return true;
    const std::u16string p = FromUtf8(pattern);
    const std::u16string n = FromUtf8(name);
    std::size_t pi = 0, ni = 0;
    std::size_t star = std::u16string::npos, resume = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || (p[pi] != u'*' && FoldCase(p[pi]) == FoldCase(n[ni])))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            // Remembers the star and where its run starts; at first the star matches nothing.
            star = pi++;
            resume = ni;
        } else if (star != std::u16string::npos) {
            // On a mismatch the last star takes one more character and matching restarts just
            // after it. For "*ab" and "aab" the star is first empty, "a" matches and "b" fails
            // against the second "a"; the star then takes the first "a", and "ab" matches the
            // rest. Going back to the latest star is enough, since an earlier one could gain
            // nothing by taking more.
            pi = star + 1;
            ni = ++resume;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty run; any other leftover means the name was too short.
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

bool AnyMatch(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    std::string folder;
    std::string name;
    SplitLast(path, folder, name);
    // Only the last name is treated as a pattern; a "*" or "?" in an earlier name is an ordinary
    // character.
    if (name.find_first_of("*?") == std::string::npos) return PathPresent(path);
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) return false;
    for (const FolderEntry& e : entries)
        if (MatchPattern(name, e.Name)) return true;
    return false;
}

bool MakeFolder(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    const std::string resolved = ResolveCase(path);
    struct stat st;
    if (lstat(resolved.c_str(), &st) == 0) return false;
    std::string folder;
    std::string name;
    SplitLast(resolved, folder, name);
    // ResolveCase leaves a name unchanged when several entries match it only by letters, so the
    // lstat above can miss them. This scan finds such a name taken, where mkdir would create yet
    // another spelling.
    bool taken = false;
    ForEachEntry(folder, [&](const dirent& e) {
        taken = SameNameIgnoringCase(e.d_name, name);
        return !taken;
    });
    if (taken) return false;
    // The process umask takes its bits off 0777.
    return mkdir(resolved.c_str(), 0777) == 0;
}

bool RenameNoReplaceWithoutFlag(const std::string& from, const std::string& to) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        // Renaming a folder onto an empty folder replaces only that; making it claims the name.
        if (mkdir(to.c_str(), 0700) != 0) return false;
        if (rename(from.c_str(), to.c_str()) == 0) return true;
        // Removes the empty folder made above, so a failed rename does not leave the new name
        // taken.
        rmdir(to.c_str());
        return false;
    }
    // link fails when the new name exists, so checking and claiming the name are one step.
    if (link(from.c_str(), to.c_str()) == 0) {
        if (unlink(from.c_str()) == 0) return true;
        // The old name could not be removed, so the new one is taken back; otherwise the file
        // would keep both.
        unlink(to.c_str());
        return false;
    }
    // A taken name, another file system or a missing path would not be cured by the plain rename
    // below.
    if (errno == EEXIST || errno == EXDEV || errno == ENOENT) return false;
    // No hard links here (FAT media): only a check just before the rename is left.
    if (lstat(to.c_str(), &st) == 0) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty() || HasNul(from) || HasNul(to)) return false;
    const std::string source = ResolveCase(from);
    struct stat src;
    if (lstat(source.c_str(), &src) != 0) return false;

    std::string toFolder;
    std::string toName;
    SplitLast(to, toFolder, toName);
    if (toName.empty() || toName == "." || toName == "..") return false;
    // Only the parent folder is resolved. Resolving the new name too would turn "Map" back into an
    // existing "map", and a change of case would be lost.
    const std::string folder = ResolveCase(toFolder);
    const std::string target = Join(folder, toName);

    struct stat dst;
    if (lstat(target.c_str(), &dst) == 0) {
        if (!SameEntry(src, dst)) return false;
        if (target == source) return true;
        // The same entry under another spelling: a change of case on a file system that ignores case.
        std::string fromFolder;
        std::string fromName;
        SplitLast(source, fromFolder, fromName);
        struct stat a;
        struct stat b;
        // Another hard link to the same file has the same identity, so that alone is not enough:
        // the names must differ only in case and both folders must be the same one. Otherwise the
        // target counts as taken.
        if (!SameNameIgnoringCase(fromName, toName) || stat(fromFolder.c_str(), &a) != 0 ||
            stat(folder.c_str(), &b) != 0 || !SameEntry(a, b))
            return false;
        return rename(source.c_str(), target.c_str()) == 0;
    }
    // On a file system that tells case apart, the lstat above misses "map" when the target is
    // "Map". The source's own identity is passed along so that renaming "map" to "Map" is not
    // refused because of itself.
    if (NameTakenByOther(folder, toName, src.st_dev, src.st_ino)) return false;
    return RawRenameNoReplace(source, target);
}

std::string TrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        struct passwd pw;
        struct passwd* result = nullptr;
        char buffer[4096];
        // getpwuid_r also returns 0 when the user has no entry; then result is null, so both are
        // checked.
        if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir &&
            result->pw_dir[0] == '/')
            home = result->pw_dir;
    }
    if (home.empty()) return std::string();
    return Join(home, ".local/share/Trash");
}

bool MoveToTrash(const std::string& path) {
    if (path.empty() || HasNul(path)) return false;
    std::string source = ResolveCase(path);
    // With a trailing slash, lstat would follow a link to its folder, and the split below would
    // give an empty name. Without it the link itself is moved. A lone "/" is kept and refused
    // below.
    while (source.size() > 1 && source.back() == '/')
        source.pop_back();
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return false;
    const std::string absolute = Absolute(source);
    std::string folder;
    std::string base;
    SplitLast(absolute, folder, base);
    if (absolute == "/" || base.empty() || base == "." || base == "..") return false;

    const std::string trash = TrashFolder();
    if (trash.empty()) return false;
    const std::string files = trash + "/files";
    const std::string info = trash + "/info";
    if (!MakeFolderTree(files, 0700) || !MakeFolderTree(info, 0700)) return false;
    struct stat trashStat;
    // A rename cannot cross file systems, so an entry on another device than the trash is refused
    // before any record is written.
    if (stat(files.c_str(), &trashStat) != 0 || trashStat.st_dev != st.st_dev) return false;

    const std::string record = TrashInfo(absolute);
    for (unsigned n = 1; n < 10000; ++n) {
        // The first try uses the plain name and later ones add a number: "report.txt", then
        // "report.txt.2", up to ".9999".
        const std::string name = FitTrashName(base, n == 1 ? std::string() : "." + std::to_string(n));
        const std::string infoPath = info + "/" + name + ".trashinfo";
        const std::string filePath = files + "/" + name;
        // The info file claims the name before anything moves, as the trash's readers expect.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat taken;
        // An entry can lie in files without an info record. Its name is taken all the same, so the
        // fresh claim is withdrawn and the next number tried.
        if (lstat(filePath.c_str(), &taken) == 0) {
            close(fd);
            unlink(infoPath.c_str());
            continue;
        }
        // The record is flushed before the move, so a trashed entry does not depend on a record
        // still waiting to be written.
        const bool written = WriteAll(fd, record) && fsync(fd) == 0;
        if (close(fd) != 0 || !written) {
            unlink(infoPath.c_str());
            return false;
        }
        if (RawRenameNoReplace(source, filePath)) return true;
        // Kept before unlink, which may change errno. EEXIST means that the name was taken in the
        // meantime, so the next number is tried; other errors end the attempt.
        const int error = errno;
        unlink(infoPath.c_str());
        if (error != EEXIST) return false;
    }
    return false;
}

namespace {

// "\040" and the like of a mount table's field.
bool UnderMediaRoot(const std::string& path) {
    for (const char* root : {"/media/", "/run/media/", "/mnt/"}) {
        const std::string prefix(root);
        // The path must be longer than the root: "/media/usb" counts, "/media/" alone does not.
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

} // namespace

std::string DecodeEscapes(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash needs three more characters to be an escape. "\040" is octal 40 and "\x20"
        // hexadecimal 20, both 32, a space. Skipping 3 here and 1 in the loop passes all four
        // characters; anything that fits neither form is copied as it stands.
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

std::vector<MountEntry> MountEntries(const std::string& mounts) {
    std::vector<MountEntry> entries;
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
        // Fields are split before they are decoded, since a space within a name is written as an
        // escape. "/dev/sdb1 /media/My\040Stick vfat rw" gives the point "/media/My Stick";
        // decoding first would cut it at "My".
        entries.push_back({DecodeEscapes(line.substr(0, first)),
                           DecodeEscapes(line.substr(
                               first + 1, second == std::string::npos ? std::string::npos : second - first - 1))});
    }
    return entries;
}

std::vector<std::string> MediaMountPoints(const std::string& mounts) {
    std::vector<std::string> found;
    for (const MountEntry& entry : MountEntries(mounts))
        if (UnderMediaRoot(entry.Point)) found.push_back(entry.Point);
    return found;
}

std::vector<std::string> RemovableMedia() {
    // A variable that is set but empty still counts: it gives an empty list and the mount table is
    // not read. Empty parts are dropped, so "/a::/b" names two folders.
    if (const char* named = std::getenv("ORDANIX_MEDIA")) {
        std::vector<std::string> folders;
        std::string list(named);
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return folders;
    }
    std::FILE* file = std::fopen("/proc/self/mounts", "r");
    if (file == nullptr) return {};
    std::string text;
    char buffer[4096];
    std::size_t n;
    // The table is small; a bound keeps a strange one from growing without end.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
    std::fclose(file);
    return MediaMountPoints(text);
}

} // namespace platform
