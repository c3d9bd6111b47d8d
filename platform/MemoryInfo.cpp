/*
 * Finds how much memory programs can still take, preferring the kernel's own estimate to a rougher
 * sum. An installed source replaces the system reading altogether. Otherwise the text of
 * /proc/meminfo goes through the parser, and sysinfo is asked only when that yields nothing.
 */
#include "MemoryInfo.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <sys/sysinfo.h>

namespace platform {

namespace {

std::mutex sourceLock;
MemorySource installed;

std::optional<uint64_t> SystemMemory() {
    if (FILE* file = std::fopen("/proc/meminfo", "re")) {
        std::string text;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536)
            text.append(buffer, got);
        std::fclose(file);
        if (auto bytes = ParseMemAvailable(text)) return bytes;
    }
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return std::nullopt;
    // sysinfo counts in units of mem_unit bytes; widening first keeps the sum and the product in
    // 64 bits even where long has 32.
    return (uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
}

} // namespace

std::optional<uint64_t> ParseMemAvailable(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    size_t at = 0;
    while (at < meminfo.size()) {
        size_t end = meminfo.find('\n', at);
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(at, end - at);
        // On a last line without a newline this lands past the size and ends the loop.
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        size_t i = key.size();
        while (i < line.size() && line[i] == ' ')
            ++i;
        uint64_t value = 0;
        size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18; ++i, ++digits)
            value = value * 10 + static_cast<uint64_t>(line[i] - '0');
        if (digits == 0) return std::nullopt;
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::string_view unit = line.substr(i);
        // "MemAvailable:  2048 kB" gives 2048 * 1024 = 2097152; a bare number counts as bytes, and
        // other units make the result unknown.
        if (unit == "kB") return value * 1024;
        if (unit.empty()) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<uint64_t> AvailableMemoryBytes() {
    MemorySource source;
    {
        std::lock_guard<std::mutex> guard(sourceLock);
        // Copied so that the source runs without the lock held: it may take long, or call
        // SetMemorySource itself, without a deadlock.
        source = installed;
    }
    return source ? source() : SystemMemory();
}

void SetMemorySource(MemorySource source) {
    std::lock_guard<std::mutex> guard(sourceLock);
    installed = std::move(source);
}

} // namespace platform
