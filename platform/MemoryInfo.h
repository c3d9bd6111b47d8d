#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

// Memory the system can give to programs without swapping, in bytes; nullopt when unknown.
using MemorySource = std::function<std::optional<uint64_t>()>;

// MemAvailable of /proc/meminfo, or free plus buffer memory of sysinfo on a kernel without it;
// the installed source when there is one.
std::optional<uint64_t> AvailableMemoryBytes();
// An empty source restores the system reading.
void SetMemorySource(MemorySource source);

// The MemAvailable line of a /proc/meminfo text, in bytes.
std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo);

} // namespace platform
