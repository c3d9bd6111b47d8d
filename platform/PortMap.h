#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

// Which device each serial port number (1 to 128) opens. A port without an entry opens /dev/ttyS(n-1).
//
// Entries are written "n=path" or "COMn=path" (letter case ignored), with an absolute path. In text
// they are separated by commas or line ends; blanks around names and paths are ignored. A settings
// file holds one entry a line and may carry section headers ("[Ports]") and comment lines starting with
// ";" or "#", which are skipped, as are malformed entries.
class PortMap {
public:
    static constexpr uint32_t MaxPort = 128;

    std::string DevicePath(uint32_t port) const;

    // An empty path removes the entry. Ports outside 1 to 128 are ignored.
    void Set(uint32_t port, const std::string& path);
    void Clear();

    // Takes the entries of text over those already set; returns how many were taken.
    size_t Parse(std::string_view text);
    // Parse on the first 64 KiB of the file; false when it cannot be read.
    bool LoadFile(const std::string& path);

    bool HasEntry(uint32_t port) const;
    // The entries set, by port.
    std::map<uint32_t, std::string> Entries() const;

private:
    mutable std::mutex lock_;
    std::map<uint32_t, std::string> paths_;
};

// Adds the entry "COMn=path" at the end of the map file, keeping what it holds: the new file is written
// beside it, flushed and renamed over it. False when it could not be written or is too long to keep whole.
bool AppendPortMapEntry(const std::string& file, uint32_t port, const std::string& path);

// The environment variable whose entries override the settings file, e.g. "3=/dev/pts/5,4=/dev/ttyUSB0".
constexpr const char* PortMapVariable = "ORDANIX_PORTS";
// The settings file, in the program's folder.
constexpr const char* PortMapFileName = "Ports.ini";

// The installed map, or the default one: the settings file in the program's folder with the
// environment variable's entries on top, read once on first use.
PortMap& CurrentPortMap();
// Installs a map (nullptr restores the default) and returns the one installed before (nullptr when
// that was the default). The caller keeps the map alive while installed.
PortMap* SetPortMap(PortMap* map);

class ScopedPortMap {
public:
    explicit ScopedPortMap(PortMap& map) : previous_(SetPortMap(&map)) {}
    ~ScopedPortMap() { SetPortMap(previous_); }
    ScopedPortMap(const ScopedPortMap&) = delete;
    ScopedPortMap& operator=(const ScopedPortMap&) = delete;

private:
    PortMap* previous_;
};

} // namespace platform
