// Loading a library at run time and finding its exports, the same way on
// both systems: dlopen/dlsym on Linux, LoadLibraryA/GetProcAddress on Windows.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace dynlib {

#if defined(_WIN32)
using Handle = HMODULE;
inline Handle open(const char* path) { return LoadLibraryA(path); }
inline void* symbol(Handle library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}
inline const char* lastError() { return "LoadLibraryA/GetProcAddress failed"; }
#else
using Handle = void*;
inline Handle open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
inline void* symbol(Handle library, const char* name) { return dlsym(library, name); }
inline const char* lastError() {
    const char* text = dlerror();
    return text != nullptr ? text : "(no dlerror text)";
}
#endif

// The export `name` as a function pointer of type F; ends the program when it
// is missing.
template <typename F>
F require(Handle library, const char* name) {
    void* address = symbol(library, name);
    if (address == nullptr) {
        fprintf(stderr, "FAIL: export %s not found: %s\n", name, lastError());
        exit(2);
    }
    return reinterpret_cast<F>(address);
}

}  // namespace dynlib
