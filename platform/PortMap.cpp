/*
 * Maps serial port numbers to device paths and stores new entries in the settings file. Text from
 * the file or the environment is cut into entries by Parse, checked, and put into the map through
 * Set; lookups fall back to a computed path. The map's own lock guards its entries, while an
 * atomic pointer selects the current map. AppendPortMapEntry changes only the file: a map already
 * loaded does not see the new entry.
 */
#include "PortMap.h"

#include "SerialDevices.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Shared by LoadFile and AppendPortMapEntry, so that what one writes the other can read in full.
constexpr size_t MaxFileBytes = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// "3", "COM3" or "com3" -> 3; 0 when not a port number.
uint32_t ParsePortName(std::string_view name) {
    // Setting bit 0x20 turns an ASCII capital into its small letter. The prefix goes only when
    // something follows it: "COM12" leaves "12", while a bare "COM" stays and fails the digit
    // test.
    if (name.size() > 3 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm')
        name.remove_prefix(3);
    // Three characters are enough for 128 and keep the sum small; "0003" is refused for its
    // length, "129" by the range check at the end.
    if (name.empty() || name.size() > 3) return 0;
    uint32_t port = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    return port >= 1 && port <= PortMap::MaxPort ? port : 0;
}

bool IsUsablePath(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    // The cast matters where char is signed: bytes of 128 and above, as in UTF-8 names, would
    // otherwise be negative and be refused.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 32) return false;
    return true;
}

} // namespace

std::string PortMap::DevicePath(uint32_t port) const {
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = paths_.find(port);
        if (found != paths_.end()) return found->second;
    }
    // Port 3 gives /dev/ttyS2. Port 0 is caught because 0 - 1 would wrap round to 4294967295; it
    // gives /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(port == 0 ? 0 : port - 1);
}

void PortMap::Set(uint32_t port, const std::string& path) {
    if (port < 1 || port > MaxPort) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (path.empty())
        paths_.erase(port);
    else
        paths_[port] = path;
}

void PortMap::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    paths_.clear();
}

// Takes "COM3=/dev/ttyUSB0, x=1, 5=/dev/pts/2" as two entries and skips the middle one. A later
// entry for the same port replaces the earlier, yet both are counted. Set locks per entry, so
// another thread may see the map half updated.
size_t PortMap::Parse(std::string_view text) {
    size_t taken = 0;
    while (!text.empty()) {
        size_t end = text.find_first_of(",\n");
        std::string_view entry = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty() || entry.front() == ';' || entry.front() == '#' || entry.front() == '[') continue;
        // The first "=" splits the entry, so a path may hold further ones.
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) continue;
        const uint32_t port = ParsePortName(Trim(entry.substr(0, equals)));
        const std::string_view path = Trim(entry.substr(equals + 1));
        if (port == 0 || !IsUsablePath(path)) continue;
        Set(port, std::string(path));
        ++taken;
    }
    return taken;
}

bool PortMap::LoadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string text(MaxFileBytes, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    // A cut last line could name a wrong device; drop it.
    if (got == MaxFileBytes) {
        // A file of exactly 65536 bytes that ends in a newline loses no entry here, which lets
        // AppendPortMapEntry fill the file to that size.
        const size_t lastEnd = text.rfind('\n');
        text.resize(lastEnd == std::string::npos ? 0 : lastEnd);
    }
    Parse(text);
    return true;
}

bool PortMap::HasEntry(uint32_t port) const {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_.count(port) != 0;
}

// Returns a copy, so the caller can walk it without the lock while others change the map.
std::map<uint32_t, std::string> PortMap::Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// An older entry for the same port is left in place; the new one wins because Parse lets later
// entries replace earlier ones.
bool AppendPortMapEntry(const std::string& file, uint32_t port, const std::string& path) {
    // A comma would split the entry when the file is read.
    if (port < 1 || port > PortMap::MaxPort || !IsUsablePath(path) || path.find(',') != std::string::npos)
        return false;
    std::string text;
    if (std::FILE* old = std::fopen(file.c_str(), "rb")) {
        // One byte more than the map reads: a longer file would lose its end.
        text.resize(MaxFileBytes + 1);
        text.resize(std::fread(text.data(), 1, text.size(), old));
        const bool failed = std::ferror(old) != 0;
        std::fclose(old);
        if (failed || text.size() > MaxFileBytes) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    // Without this break the new entry would run on from an unfinished last line and become part
    // of its path.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += "COM" + std::to_string(port) + "=" + path + "\r\n";
    if (text.size() > MaxFileBytes) return false;

    const size_t slash = file.rfind('/');
    // "Ports.ini" gives ".", "/Ports.ini" gives "/", and "/opt/a/Ports.ini" gives "/opt/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    std::vector<char> temporary(file.begin(), file.end());
    const std::string suffix = ".XXXXXX";
    temporary.insert(temporary.end(), suffix.begin(), suffix.end());
    temporary.push_back('\0');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner alone; 0644 lets others read the map. The data is
    // flushed before the rename, so the new name does not come to stand for unwritten contents.
    bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.data(), file.c_str()) == 0;
    if (!ok) {
        unlink(temporary.data());
        return false;
    }
    // The rename itself survives a power cut only once the folder is on disk.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

namespace {

std::atomic<PortMap*> installed{nullptr};

// Never destroyed: ports may still open while the program ends.
PortMap& DefaultMap() {
    // The initialiser runs once, even when several threads arrive together. The file is read
    // before the variable because the later Parse overrides.
    static PortMap* map = [] {
        auto* built = new PortMap;
        if (const std::string file = PortMapFilePath(); !file.empty()) built->LoadFile(file);
        if (const char* variable = std::getenv(PortMapVariable)) built->Parse(variable);
        return built;
    }();
    return *map;
}

} // namespace

PortMap& CurrentPortMap() {
    PortMap* map = installed.load(std::memory_order_acquire);
    return map != nullptr ? *map : DefaultMap();
}

PortMap* SetPortMap(PortMap* map) {
    return installed.exchange(map, std::memory_order_acq_rel);
}

} // namespace platform
