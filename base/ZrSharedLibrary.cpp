#include "base/ZrSharedLibrary.h"

#include <dlfcn.h>

namespace zr {

bool openSharedLibrary(const char* soname, std::span<const LibrarySymbol> symbols, std::string& failure) {
    for (const LibrarySymbol& symbol : symbols) *symbol.address = nullptr;
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        failure = why ? why : std::string(soname) + ": cannot be opened";
        return false;
    }
    for (const LibrarySymbol& symbol : symbols) {
        dlerror();
        *symbol.address = dlsym(handle, symbol.name);
        if (*symbol.address) continue;
        failure = std::string(soname) + ": the function " + symbol.name + " is missing";
        for (const LibrarySymbol& resolved : symbols) *resolved.address = nullptr;
        dlclose(handle);
        return false;
    }
    failure.clear();
    return true;
}

}  // namespace zr
