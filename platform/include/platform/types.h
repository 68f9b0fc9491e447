/*
 * Fixed-width aliases make LONG and DWORD 32 bits and make WPARAM, LPARAM and LRESULT
 * pointer-sized, whatever the platform's own long is. The packing helpers cut each half to 16
 * bits, and the getters restore a sign only where a field is read as signed.
 */
#pragma once
// Basic types of the platform API: integers, text, handles, geometry, the message record and
// the per-thread last error. Everything here is plain data.

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = unsigned int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = ULONG_PTR;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using HRESULT = std::int32_t;
using LPVOID = void*;
using LPCVOID = const void*;

using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;

#ifndef TRUE
// Guarded, so a definition already made by another header is kept rather than redefined.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles: distinct pointer types, so that one kind cannot be passed for another.
#define DECLARE_HANDLE(name)                                                                       \
    struct name##__ {                                                                              \
        int unused;                                                                                \
    };                                                                                             \
    using name = name##__*

using HANDLE = void*;
// Each use makes a separate struct type, so an HDC cannot be passed as an HWND, yet HANDLE (void*)
// still accepts any of them.
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HBRUSH);
using HMODULE = HINSTANCE;
using HCURSOR = HICON;

// All bits set: -1 as LONG_PTR turned into a pointer, which is distinct from null.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // The layer's own: the character a key message translates to (0: none).
    DWORD lPrivate;
};
using LPMSG = MSG*;

// LOWORD(0x12345678) is 0x5678 and HIWORD(0x12345678) is 0x1234; HIWORD masks after shifting, so
// on a 64-bit DWORD_PTR any bits above 31 are dropped.
constexpr WORD LOWORD(DWORD_PTR value) {
    return static_cast<WORD>(value & 0xFFFF);
}
constexpr WORD HIWORD(DWORD_PTR value) {
    return static_cast<WORD>((value >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(DWORD_PTR value) {
    return static_cast<BYTE>(value & 0xFF);
}
constexpr LONG MAKELONG(WORD low, WORD high) {
    return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Each half is cut to 16 bits, so MAKELPARAM(-1, 2) is 0x0002FFFF. When the 32-bit result has its
// high bit set, as in MAKELPARAM(0, -1), the LONG is negative and the LPARAM sign-extends it.
constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high)));
}
// Goes through DWORD before widening, so MAKEWPARAM(0, -1) is 0xFFFF0000 zero-extended, unlike
// MAKELPARAM.
constexpr WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>(
        static_cast<DWORD>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high))));
}
constexpr LRESULT MAKELRESULT(int low, int high) {
    return MAKELPARAM(low, high);
}
// Coordinates are signed 16-bit values (a point left of a monitor is negative).
constexpr int GET_X_LPARAM(LPARAM lp) {
    // A low word of 0xFFFF reads as -1 here, where LOWORD alone would give 65535.
    return static_cast<SHORT>(LOWORD(lp));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<SHORT>(HIWORD(lp));
}
// The wheel delta is the signed high word, so 0xFF88 there reads as -120.
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
    return static_cast<SHORT>(HIWORD(wp));
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) {
    return LOWORD(wp);
}

// Last error, per thread.
DWORD GetLastError();
void SetLastError(DWORD error);

// The codes are listed out of numeric order but all are distinct; check the whole list before
// adding one.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_ACCESS = 12;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_BADDB = 1009;  // the settings store is damaged or not a settings store
constexpr DWORD ERROR_BADKEY = 1010; // a malformed key path
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
constexpr DWORD ERROR_NO_DISPLAY = 0x20001000; // the layer's own: no X display could be opened
