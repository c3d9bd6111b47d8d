#pragma once

// A CAN adapter's library: "<name>.so" opened with dlopen from the program's folder, with every entry
// point the transport calls resolved. A library that lacks one is closed again and refused.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace CAN {

class AdapterLibrary {
public:
    enum class Result { Loaded, NotLoadable, EntryMissing };

    // The program's folder, where the adapter libraries lie.
    static std::string ProgramFolder();
    // The library at path with the named entry points, in order; null and the reason when refused.
    static std::shared_ptr<AdapterLibrary> Load(const std::string& path, const char* const* names,
                                                size_t count, Result* result);

    ~AdapterLibrary();
    AdapterLibrary(const AdapterLibrary&) = delete;
    AdapterLibrary& operator=(const AdapterLibrary&) = delete;

    // Entry point i of the names given to Load, as the function type F.
    template <class F> F Function(size_t index) const { return reinterpret_cast<F>(entries_.at(index)); }

private:
    AdapterLibrary(void* handle, std::vector<void*> entries)
        : handle_(handle), entries_(std::move(entries)) {}

    void* handle_;
    std::vector<void*> entries_;
};

} // namespace CAN
