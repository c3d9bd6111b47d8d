/*
 * Opens an adapter's shared library and resolves its entry points into a table that keeps the
 * order of the names, so callers fetch a function by index. The returned object owns the handle
 * and closes it when the last shared owner goes.
 */
#include "AdapterLibrary.h"

#include "Process.h"

#include <dlfcn.h>

namespace CAN {

std::string AdapterLibrary::ProgramFolder() {
    const std::string path = platform::ExecutablePath();
    const size_t slash = path.rfind('/');
    // "/opt/app/run" gives "/opt/app"; "/run" and a bare "run" give an empty string.
    if (slash == std::string::npos || slash == 0) return std::string();
    return path.substr(0, slash);
}

std::shared_ptr<AdapterLibrary> AdapterLibrary::Load(const std::string& path, const char* const* names,
                                                     size_t count, Result* result) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (result != nullptr) *result = Result::NotLoadable;
        return nullptr;
    }
    std::vector<void*> entries;
    for (size_t i = 0; i < count; ++i) {
        void* entry = dlsym(handle, names[i]);
        if (entry == nullptr) {
            // No object owns the handle yet, so it is closed here.
            dlclose(handle);
            if (result != nullptr) *result = Result::EntryMissing;
            return nullptr;
        }
        entries.push_back(entry);
    }
    if (result != nullptr) *result = Result::Loaded;
    return std::shared_ptr<AdapterLibrary>(new AdapterLibrary(handle, std::move(entries)));
}

AdapterLibrary::~AdapterLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

} // namespace CAN
