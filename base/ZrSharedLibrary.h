#pragma once

// A system library opened by the first file that needs it instead of with the program. Each
// linked library costs every process its mapping and relocation before main, some 0.1 to 0.5 ms
// apiece here; those that only some formats use (libheif, libtiff, libwebp, giflib, LibRaw) are
// opened with this on their first file, so `tessel info` of a JPEG never maps them.
//
//   #define ZR_GIF_FUNCTIONS(X) X(DGifOpen) X(DGifCloseFile)
//   struct GifLibrary {
//       ZR_GIF_FUNCTIONS(ZR_LIBRARY_POINTER)
//       std::string failure;  // empty once loaded
//       GifLibrary() {
//           const zr::LibrarySymbol symbols[] = {ZR_GIF_FUNCTIONS(ZR_LIBRARY_SYMBOL)};
//           zr::openSharedLibrary("libgif.so.7", symbols, failure);
//       }
//   };
//
// The name is the versioned one the build linked against (its SONAME), so the program asks for
// the very version whose header it was compiled with.

#include <span>
#include <string>

namespace zr {

// One function to resolve: its name and the pointer that receives its address.
struct LibrarySymbol {
    const char* name;
    void** address;
};

// Opens the library and resolves every symbol, or none: on failure every address is left null
// and failure says why ("libgif.so.7: cannot open shared object file: No such file or
// directory"). A library that opened stays open for the process's life, as a linked one does.
bool openSharedLibrary(const char* soname, std::span<const LibrarySymbol> symbols, std::string& failure);

}  // namespace zr

// A member typed as the library's header declares the function.
#define ZR_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
// The entry of a LibrarySymbol list for that member, inside the struct that holds it.
#define ZR_LIBRARY_SYMBOL(name) zr::LibrarySymbol{#name, reinterpret_cast<void**>(&this->name)},
