/*
 * Moves the farm tree between the data folder and a removable medium. Outbound, CopyToMedium
 * merges file by file into the medium's folder. Inbound, the tree passes through three names:
 * CopyFromMedium copies it to an incoming folder, checks it there and renames it to the staged
 * folder, and InstallStaged later swaps that for the farm folder. The state between these steps is
 * held entirely in folder names on disk, so it lasts across a restart. Helpers report a failure by
 * the path they stopped at, which ends up in Result::Detail.
 */
#include "FarmCopy.h"

#include "FileSystem.h"
#include "GPSTreeType.h"
#include "UDirectory.h"
#include "Utf8.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FarmCopy {

namespace {

namespace fs = std::filesystem;

// Both are appended to the farm path, so /data/Farm gets /data/Farm.incoming and
// /data/Farm.staged. As siblings they can change places by a plain rename. The first may hold a
// partial or unchecked tree, the second is given to a tree that passed the check.
constexpr const char* kIncoming = ".incoming";
constexpr const char* kStaged = ".staged";
// A settings file larger than this is not one of ours.
constexpr std::uintmax_t kMaxSettingsBytes = 16u << 20;

// Strips spaces and control characters, including the carriage return of a CRLF line. Without the
// unsigned cast, UTF-8 bytes above 127 could be negative and would be stripped too.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool ValueParses(std::string_view value) {
    value = Trim(value);
    if (value.empty() || value.front() != '"') return true;
    // The size test refuses a lone quote, which would otherwise count as both the opening and the
    // closing one.
    return value.size() >= 2 && value.back() == '"';
}

// Copies one regular file to a new file, flushed to the medium; never follows a link.
bool CopyFileContents(const fs::path& from, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info {};
    // Asks the opened descriptor rather than the path, so the answer is about the very file that
    // gets read.
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL makes an existing target a failure. The removal at the end therefore can only hit a
    // file that this call created.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        // write may take less than it was given: of 65536 bytes read, a first write of 40000
        // leaves 25536 to go from offset 40000.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) ok = false;
            else done += put;
        }
        if (!ok) break;
    }
    // The calls stand left of && so that both run even after a failed copy: the descriptor gets
    // closed in every case, and an error that shows up this late still counts.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        std::error_code ignored;
        fs::remove(to, ignored);
    }
    return ok;
}

// syncfs writes out the whole file system holding the folder, so the renames and new folders are
// covered along with file contents. It is a best effort: a failure is not reported to the caller.
void FlushFileSystem(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// A free name beside path: path + suffix, then path + suffix + "2", "3", ...
fs::path FreeName(const fs::path& path, const std::string& suffix) {
    // Farm with ".previous" gives Farm.previous, then Farm.previous2. The name is looked up, not
    // reserved, so callers create or rename in a way that fails if it has been taken meanwhile.
    for (int n = 1;; ++n) {
        fs::path candidate = path.string() + suffix + (n > 1 ? std::to_string(n) : std::string());
        if (!platform::PathPresent(candidate.string())) return candidate;
    }
}

// The medium's tree into a new folder: folders and regular files only.
bool CopyTree(const fs::path& from, const fs::path& to, std::string& detail) {
    std::error_code error;
    // create_directory also returns false for a folder that exists already, so the target must be
    // absent; CopyFromMedium clears it beforehand.
    if (!fs::create_directory(to, error)) {
        detail = to.string();
        return false;
    }
    for (fs::directory_iterator it(from, error), end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        if (fs::is_directory(status)) {
            if (!CopyTree(source, target, detail)) return false;
        } else if (fs::is_regular_file(status)) {
            if (!CopyFileContents(source, target)) {
                detail = source.string();
                return false;
            }
        } else {
            detail = source.string();
            return false;
        }
    }
    // An iterator that fails to open or advance becomes the end iterator, so the loop ends as if
    // the folder were done. This test is what keeps a half-read folder from passing as complete.
    if (error) {
        detail = from.string();
        return false;
    }
    return true;
}

// The farm tree onto the medium, replacing files one at a time.
bool MergeTree(const fs::path& from, const fs::path& to, std::string& detail) {
    std::error_code error;
    // Unlike CopyTree, this accepts a folder that is already there and adds to it.
    if (platform::PathKind(to.string()) != platform::EntryKind::Folder && !fs::create_directory(to, error)) {
        detail = to.string();
        return false;
    }
    for (fs::directory_iterator it(from, error), end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path source = it->path();
        // Sticks are mostly FAT, where names ignore case: an existing name is written into as it is spelt.
        const fs::path target = platform::ResolveCase((to / source.filename()).string());
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        if (fs::is_directory(status)) {
            if (!MergeTree(source, target, detail)) return false;
        } else if (fs::is_regular_file(status)) {
            // The temporary file lies in the target's own folder, so the rename stays on one file
            // system and the old file remains until the new one is complete and flushed. a.ini is
            // written as ~a.ini.tmp, or ~a.ini.tmp2 if that name is taken.
            const fs::path temporary = FreeName(to / ("~" + source.filename().string()), ".tmp");
            if (!CopyFileContents(source, temporary)) {
                detail = source.string();
                return false;
            }
            fs::rename(temporary, target, error);
            if (error) {
                std::error_code ignored;
                fs::remove(temporary, ignored);
                detail = target.string();
                return false;
            }
        }
        // Links and special files are not part of a farm tree and are not carried over.
    }
    if (error) {
        detail = from.string();
        return false;
    }
    return true;
}

bool NameAccepted(const std::string& name, bool folder) {
    // Names must read back the same on every terminal: whole UTF-8.
    const std::u16string wide = platform::FromUtf8(name);
    // Malformed UTF-8 does not survive the way to UTF-16 and back unchanged, so comparing the two
    // finds it.
    if (platform::ToUtf8(wide) != name) return false;
    const UString text{UWideString(wide)};
    if (!CheckFileName(text, UString(), false)) return false;
    if (!folder) return true;
    // Folder names have two more rules than file names: no blanks at either end, and a length
    // limit counted in UTF-16 units, not bytes.
    return text.Trim() == text && static_cast<int>(wide.size()) <= GPSTreeType::kMaxNameLength;
}

bool IsSettingsFile(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".ini";
}

bool ReadSmallFile(const fs::path& file, std::string& text) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || size > kMaxSettingsBytes) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The size read beforehand fixes how much is expected: a file that ends earlier is a failure,
    // and anything added after that moment is not read. An empty file succeeds with empty text.
    text.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return ok;
}

// Goes depth first and returns the first path refused, or an empty string. Names are compared with
// those of the same folder, so equal names in different folders are fine.
std::string CheckFolder(const fs::path& folder) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        if (error) break;
        const fs::path path = it->path();
        const std::string name = path.filename().string();
        // symlink_status describes a link itself and not its target, so links fall to the test
        // below and are refused.
        const fs::file_status status = it->symlink_status(error);
        if (error) return path.string();
        const bool isFolder = fs::is_directory(status);
        if (!isFolder && !fs::is_regular_file(status)) return path.string();
        if (!NameAccepted(name, isFolder)) return path.string();
        // Two names that differ only in case would be one name to the model.
        for (const std::string& other : names)
            if (platform::SameNameIgnoringCase(other, name)) return path.string();
        names.push_back(name);
        if (isFolder) {
            const std::string inner = CheckFolder(path);
            if (!inner.empty()) return inner;
        } else if (IsSettingsFile(name)) {
            std::string text;
            if (!ReadSmallFile(path, text) || !SettingsTextParses(text)) return path.string();
        }
    }
    if (error) return folder.string();
    return {};
}

// Errors are dropped here; an incoming folder that could not be cleared makes the following
// CopyTree fail at creating it.
void RemoveOurs(const fs::path& folder) {
    std::error_code ignored;
    if (platform::PathPresent(folder.string())) fs::remove_all(folder, ignored);
}

} // namespace

// Reads line by line and tracks just the block depth. The lines "Field" { then "Width" = "12" then
// } take the depth to 1, leave it there and return it to 0, so the text passes. Empty text passes
// as well.
bool SettingsTextParses(std::string_view text) {
    int depth = 0;
    std::size_t start = 0;
    if (text.find('\0') != std::string_view::npos) return false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line == "}") {
            // Tested at each close and not just at the end, because a close followed by an opening
            // would also sum to 0.
            if (--depth < 0) return false;
        } else if (line == "{" || (line.front() == '"' && EndsWith(line, "\" {"))) {
            ++depth;
        } else if (line.front() == '=') {
            if (!ValueParses(line.substr(1))) return false;
        } else if (line.front() == '"') {
            // In "Width" = "12" the match is at index 6, the quote closing the name, so the value
            // is taken from index 9 on. A line with no such match must be a quoted name by itself.
            const std::size_t equals = line.find("\" =");
            if (equals != std::string_view::npos) {
                if (!ValueParses(line.substr(equals + 3))) return false;
            } else if (line.size() < 2 || line.back() != '"') {
                return false;
            }
        } else {
            return false;
        }
        // A hundred nested blocks pass; opening one more refuses the text.
        if (depth > 100) return false;
    }
    // A text cut off inside a block ends with a depth above 0 and is refused.
    return depth == 0;
}

std::string CheckTree(const std::string& folder) {
    return CheckFolder(folder);
}

std::string StagedFolder(const std::string& farmFolder) {
    return farmFolder + kStaged;
}

Result CopyToMedium(const std::string& farmFolder, const std::string& mediumFolder) {
    Result result;
    const std::string source = platform::ResolveCase(farmFolder);
    if (platform::PathKind(source) != platform::EntryKind::Folder ||
        platform::PathKind(mediumFolder) != platform::EntryKind::Folder) {
        result.Status = Outcome::NoSource;
        result.Detail = platform::PathKind(source) != platform::EntryKind::Folder ? source : mediumFolder;
        return result;
    }
    const std::string target = platform::ResolveCase(mediumFolder + "/Farm");
    // Result starts out as Failed, so returning with just Detail filled in reports a failure.
    // Files merged before that point stay on the medium.
    if (!MergeTree(source, target, result.Detail)) return result;
    FlushFileSystem(mediumFolder);
    result.Status = Outcome::Copied;
    return result;
}

Result CopyFromMedium(const std::string& mediumFolder, const std::string& farmFolder) {
    Result result;
    const std::string source = platform::ResolveCase(mediumFolder + "/Farm");
    std::error_code error;
    // A Farm entry that is a link is not followed and counts as no source, even when it leads to a
    // folder.
    if (!fs::is_directory(fs::symlink_status(source, error))) {
        result.Status = Outcome::NoSource;
        result.Detail = source;
        return result;
    }
    // Resolved in the same way as in InstallStaged, so that both arrive at the same staged folder
    // name.
    const fs::path farm = platform::ResolveCase(farmFolder);
    const fs::path incoming = farm.string() + kIncoming;
    const fs::path staged = StagedFolder(farm.string());
    // What an earlier attempt left is ours to clear.
    RemoveOurs(incoming);
    if (!CopyTree(source, incoming, result.Detail)) {
        RemoveOurs(incoming);
        return result;
    }
    // Checked in the staging folder, so that what is checked is what is installed.
    result.Detail = CheckTree(incoming.string());
    // Detail doubles as the verdict: empty means that the tree passed, anything else is the path
    // refused.
    if (!result.Detail.empty()) {
        RemoveOurs(incoming);
        result.Status = Outcome::Refused;
        return result;
    }
    // An earlier staged tree is removed no sooner than here, after the new one has passed. A
    // medium that fails or is refused leaves the earlier tree waiting.
    RemoveOurs(staged);
    fs::rename(incoming, staged, error);
    if (error) {
        RemoveOurs(incoming);
        result.Detail = staged.string();
        return result;
    }
    FlushFileSystem(staged.parent_path());
    result.Status = Outcome::Copied;
    return result;
}

bool InstallStaged(const std::string& farmFolder, std::string* detail) {
    const fs::path farm = platform::ResolveCase(farmFolder);
    const fs::path staged = StagedFolder(farm.string());
    // The ordinary start: nothing is staged, and the farm folder is not touched.
    if (platform::PathKind(staged.string()) != platform::EntryKind::Folder) return true;
    fs::path previous;
    // Without a farm folder, previous stays empty, and the steps that put back or discard the old
    // tree are skipped.
    if (platform::PathPresent(farm.string())) {
        previous = FreeName(farm, ".previous");
        if (!platform::RenameNoReplace(farm.string(), previous.string())) {
            if (detail != nullptr) *detail = farm.string();
            return false;
        }
    }
    // If the program ends between the two renames, the next call finds no farm folder but the
    // staged tree still waiting, and installs it. The old tree then stays under its .previous
    // name.
    if (!platform::RenameNoReplace(staged.string(), farm.string())) {
        // The old tree goes back, so the program starts with what it had.
        if (!previous.empty()) platform::RenameNoReplace(previous.string(), farm.string());
        if (detail != nullptr) *detail = staged.string();
        return false;
    }
    // The old tree is given up last, once the new one is in place, because until then it is what a
    // failed rename falls back on.
    if (!previous.empty()) platform::MoveToTrash(previous.string());
    FlushFileSystem(farm.parent_path());
    return true;
}

} // namespace FarmCopy
