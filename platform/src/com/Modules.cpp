// Loadable modules over the dynamic loader. A module handle is the loader's own handle; the
// table below only counts the loads this API made, so that a stale or forged handle is
// refused instead of being given to the loader.

#include "../core/Internal.h"
#include "platform/com.h"
#include "platform/user.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

std::mutex moduleMutex;
std::map<void*, int>& LoadedModules() {
    static std::map<void*, int> modules; // loader handle -> loads not yet freed
    return modules;
}

HMODULE ProgramModule() {
    return GetModuleHandleW(nullptr);
}

// The loader handle behind a module handle, or null when the handle is not one of ours.
void* LoaderHandle(HMODULE module) {
    if (module && module == ProgramModule()) {
        static void* program = dlopen(nullptr, RTLD_NOW);
        return program;
    }
    std::lock_guard lock(moduleMutex);
    return LoadedModules().count(module) ? static_cast<void*>(module) : nullptr;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string utf8 = platform::ToUtf8(path);
    // Symbols stay private to the module (no RTLD_GLOBAL): two modules may export the same
    // names, DllGetClassObject above all.
    void* handle = dlopen(utf8.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(moduleMutex);
    ++LoadedModules()[handle];
    return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* handle = LoaderHandle(module);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Small values are ordinals elsewhere; exports here have names only.
    if (reinterpret_cast<UINT_PTR>(name) < 0x10000) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    if (module && module == ProgramModule())
        return TRUE;
    std::unique_lock lock(moduleMutex);
    auto it = LoadedModules().find(module);
    if (it == LoadedModules().end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--it->second == 0)
        LoadedModules().erase(it);
    lock.unlock();
    dlclose(module);
    return TRUE;
}
