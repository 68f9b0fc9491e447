// Window classes: program classes belong to an instance; system classes to everyone.

#include "Internal.h"

namespace platform {
namespace {

std::mutex classMutex;
std::vector<std::shared_ptr<WindowClass>> classes;
ATOM nextAtom = 0xC000;

} // namespace

std::shared_ptr<WindowClass> core::FindClass(const std::wstring& name, HINSTANCE instance) {
    std::wstring key = UpperCase(name);
    std::lock_guard lock(classMutex);
    std::shared_ptr<WindowClass> system;
    for (auto& c : classes) {
        if (UpperCase(c->name) != key)
            continue;
        if (!c->system && c->instance == instance)
            return c;
        if (c->system)
            system = c;
    }
    // Without an exact instance match, a program class of any instance still creates the
    // window (as an application-global class would); system classes come last.
    if (!system) {
        for (auto& c : classes)
            if (!c->system && UpperCase(c->name) == key)
                return c;
    }
    return system;
}

// Used by the parts of the layer that provide system classes.
ATOM RegisterSystemClass(const WNDCLASSEXW& wc) {
    auto c = std::make_shared<WindowClass>();
    c->name = wc.lpszClassName;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->cursor = wc.hCursor;
    c->system = true;
    std::lock_guard lock(classMutex);
    for (auto& existing : classes)
        if (existing->system && UpperCase(existing->name) == UpperCase(c->name))
            return existing->atom;
    c->atom = nextAtom++;
    classes.push_back(c);
    return c->atom;
}

} // namespace platform

using namespace platform;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || !wc->lpszClassName[0] ||
        !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring key = UpperCase(wc->lpszClassName);
    std::lock_guard lock(classMutex);
    for (auto& c : classes) {
        if (!c->system && c->instance == wc->hInstance && UpperCase(c->name) == key) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->instance = wc->hInstance;
    c->cursor = wc->hCursor;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->background = wc->hbrBackground;
    c->atom = nextAtom++;
    classes.push_back(c);
    return c->atom;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
    if (!className || !wc || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring key = UpperCase(className);
    std::shared_ptr<WindowClass> found;
    {
        std::lock_guard lock(classMutex);
        for (auto& c : classes) {
            bool match = UpperCase(c->name) == key;
            // A null instance asks for the system classes; otherwise that instance's classes
            // are searched first, then the system classes.
            if (match && !c->system && instance && c->instance == instance) {
                found = c;
                break;
            }
            if (match && c->system && !found)
                found = c;
        }
    }
    if (!found) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEXW{};
    wc->cbSize = sizeof(WNDCLASSEXW);
    wc->style = found->style;
    wc->lpfnWndProc = found->proc;
    wc->hInstance = found->system ? nullptr : found->instance;
    wc->hCursor = found->cursor;
    wc->hIcon = found->icon;
    wc->hIconSm = found->iconSmall;
    wc->hbrBackground = found->background;
    wc->lpszClassName = className;
    return found->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    if (!className || IS_INTRESOURCE(className)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring key = UpperCase(className);
    std::lock_guard lock(classMutex);
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (!(*it)->system && (*it)->instance == instance && UpperCase((*it)->name) == key) {
            classes.erase(it); // windows keep their shared reference to the class
            return TRUE;
        }
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign() || !buffer || maxCount <= 0) {
        if (window)
            SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::wstring& name = window->windowClass->name;
    int n = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
    name.copy(buffer, n);
    buffer[n] = 0;
    return n;
}

HINSTANCE GetModuleHandleW(LPCWSTR moduleName) {
    if (moduleName) {
        // Only the program itself is known by handle here; libraries come through
        // LoadLibraryW.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The program's instance is one fixed, never-null value: it only identifies the program's
    // classes and resources.
    return reinterpret_cast<HINSTANCE>(0x400000);
}
