#pragma once
// The in-process subset of COM: GUIDs, status codes, IUnknown and the automation interfaces,
// BSTR and VARIANT, apartments, the layer's class table, task memory and loadable modules.
//
// Interface identifiers. Every interface `IFoo` has its identifier as the constant `IID_IFoo`
// (dispatch-only event interfaces: `DIID_...`, classes: `CLSID_...`), with the well-known
// values of the COM ABI. `IidOf<IFoo>()` gives the same constant from the type, which is what
// `ComPtr::As`, the template `IUnknown::QueryInterface(IFoo**)` and `IID_PPV_ARGS` use; an
// interface is bound to its constant once, after its declaration, by
// `PLATFORM_BIND_IID(IFoo)`. Using `IidOf` on an unbound type does not compile.
//
// Interfaces are abstract classes of pure virtual functions; the vtable order is this layer's
// own (nothing outside the process sees it), but follows the documented order where it
// matters to a reader. Calls are plain C++ calls (STDMETHODCALLTYPE is empty).
//
// Objects are apartment-threaded: an object is used on the thread that created it. Only the
// class table and the module table may be used from any thread.

#include "platform/types.h"

#include <cstring>
#include <type_traits>
#include <utility>

#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI HRESULT STDAPICALLTYPE

using FLOAT = float;
using DOUBLE = double;
using SCODE = LONG;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using PVOID = void*;
using SIZE_T = std::size_t;
using DATE = double;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using OLECHAR = wchar_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// ---- Status codes -----------------------------------------------------------------------------

constexpr HRESULT MakeHresult(std::uint32_t value) {
    return static_cast<HRESULT>(value);
}
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
constexpr HRESULT E_ABORT = MakeHresult(0x80004004);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
constexpr HRESULT E_PENDING = MakeHresult(0x8000000A);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
constexpr HRESULT E_HANDLE = MakeHresult(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHresult(0x8002000C);
constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000F);

constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHresult(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202);
constexpr HRESULT CONNECT_E_OVERRIDDEN = MakeHresult(0x80040203);

// Module errors of LoadLibraryW and GetProcAddress (GetLastError).
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// ---- GUIDs ------------------------------------------------------------------------------------

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;
using LPIID = IID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}
constexpr BOOL IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b ? TRUE : FALSE;
}
constexpr BOOL IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
constexpr BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};
inline constexpr CLSID CLSID_NULL{};

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal) and returns the
// number of characters written including the terminator (39), or 0 when `size` is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// Parses the braced form above (hexadecimal digits in either case, nothing before or after).
// A null text gives CLSID_NULL and S_OK; a malformed one CO_E_CLASSSTRING with CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, LPIID iid);
// Programmatic identifiers compare without regard to case. "Shell.Explorer" and
// "Shell.Explorer.2" name the web browser control; the layer's registered classes may add
// their own. Unknown: CO_E_CLASSSTRING with CLSID_NULL.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

// The system web browser control, the layer's own class.
inline constexpr CLSID CLSID_WebBrowser{
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// ---- Interface identifiers bound to types -----------------------------------------------------

template <class Interface> struct InterfaceIdOf; // defined for each bound interface only

template <class Interface> constexpr const IID& IidOf() {
    return InterfaceIdOf<Interface>::value;
}

#define PLATFORM_BIND_IID(Interface)                                                               \
    template <> struct InterfaceIdOf<Interface> {                                                  \
        static constexpr const IID& value = IID_##Interface;                                       \
    }

// The usual pair of a QueryInterface-like call: the identifier of the pointed-to type and the
// out-pointer as void**.
template <class T> void** IID_PPV_ARGS_Helper(T** pp) {
    return reinterpret_cast<void**>(pp);
}
#define IID_PPV_ARGS(pp)                                                                           \
    IidOf<std::remove_pointer_t<std::remove_pointer_t<decltype(pp)>>>(), IID_PPV_ARGS_Helper(pp)

// ---- IUnknown and class factories -------------------------------------------------------------

inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Rules every object keeps: QueryInterface with a null out-pointer answers E_POINTER; an
// unknown interface answers E_NOINTERFACE and nulls the out-pointer; asking any interface for
// IID_IUnknown gives the same pointer (the object's identity); every pointer handed out
// carries one reference.
class IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** object) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;

    template <class Q> HRESULT QueryInterface(Q** object) {
        return QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(object));
    }

protected:
    ~IUnknown() = default; // objects are destroyed through Release, never through `delete`
};
using LPUNKNOWN = IUnknown*;
PLATFORM_BIND_IID(IUnknown);

class IClassFactory : public IUnknown {
public:
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID iid, void** object) = 0;
    STDMETHOD(LockServer)(BOOL lock) = 0;
};
PLATFORM_BIND_IID(IClassFactory);

// The export "DllGetClassObject" of a loadable module.
using LPFNGETCLASSOBJECT = HRESULT(STDAPICALLTYPE*)(REFCLSID clsid, REFIID iid, void** object);

// ---- BSTR -------------------------------------------------------------------------------------

// A BSTR points at the first character; its length in characters is kept just before it, so
// it may hold embedded nulls and SysStringLen does not scan. It is always null-terminated.
// A null BSTR is a valid empty string.
BSTR SysAllocString(LPCOLESTR text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length); // null text: `length` zero characters
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// ---- VARIANT ----------------------------------------------------------------------------------

class IDispatch;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // VT_BYREF | type: a pointer to the caller's slot, which the callee may write.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        PVOID byref;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

#define V_VT(v) ((v)->vt)
#define V_ISBYREF(v) ((V_VT(v) & VT_BYREF) != 0)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_INT(v) ((v)->intVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_BYREF(v) ((v)->byref)
#define V_I4REF(v) ((v)->plVal)
#define V_BOOLREF(v) ((v)->pboolVal)
#define V_BSTRREF(v) ((v)->pbstrVal)
#define V_DISPATCHREF(v) ((v)->ppdispVal)
#define V_VARIANTREF(v) ((v)->pvarVal)

// Supported types: VT_EMPTY, VT_NULL, the integer, real, VT_DATE, VT_ERROR and VT_BOOL values,
// VT_BSTR, VT_DISPATCH, VT_UNKNOWN, and VT_BYREF with any of these or VT_VARIANT. Anything else
// gives DISP_E_BADVARTYPE and leaves the VARIANTs as they were. A null VARIANT pointer gives
// E_INVALIDARG.
void VariantInit(VARIANTARG* v);
// Frees the BSTR or releases the interface the VARIANT owns (a VT_BYREF VARIANT owns nothing),
// then leaves it VT_EMPTY.
HRESULT VariantClear(VARIANTARG* v);
// Clears `dest`, then copies `source` into it: a BSTR is copied (embedded nulls included), an
// interface gains a reference, a VT_BYREF pointer is copied as it is.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source);

// ---- IDispatch --------------------------------------------------------------------------------

inline constexpr IID IID_IDispatch{
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ITypeInfo{
    0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;
constexpr DISPID DISPID_EVALUATE = -5;
constexpr DISPID DISPID_CONSTRUCTOR = -6;
constexpr DISPID DISPID_DESTRUCTOR = -7;
constexpr DISPID DISPID_COLLECT = -8;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Arguments of Invoke, the last argument first in `rgvarg`.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDAPICALLTYPE* pfnDeferredFillIn)(EXCEPINFO* info);
    SCODE scode;
};

// Type information is not offered on this platform: GetTypeInfoCount answers 0 and
// GetTypeInfo E_NOTIMPL. The interface exists only so that the signatures read as usual.
class ITypeInfo;

class IDispatch : public IUnknown {
public:
    STDMETHOD(GetTypeInfoCount)(UINT* count) = 0;
    STDMETHOD(GetTypeInfo)(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    STDMETHOD(Invoke)
    (DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
     EXCEPINFO* exception, UINT* argumentError) = 0;
};
using LPDISPATCH = IDispatch*;
PLATFORM_BIND_IID(IDispatch);

// ---- Enumerators, connection points, services -------------------------------------------------

inline constexpr IID IID_IEnumUnknown{
    0x00000100, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints{
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections{
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IServiceProvider{
    0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};

// Next answers S_OK when it filled all `count` slots, S_FALSE when fewer were left.
class IEnumUnknown : public IUnknown {
public:
    STDMETHOD(Next)(ULONG count, IUnknown** items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumUnknown** copy) = 0;
};
PLATFORM_BIND_IID(IEnumUnknown);

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

class IEnumConnections : public IUnknown {
public:
    STDMETHOD(Next)(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnections** copy) = 0;
};
PLATFORM_BIND_IID(IEnumConnections);

class IConnectionPointContainer;

class IConnectionPoint : public IUnknown {
public:
    STDMETHOD(GetConnectionInterface)(IID* iid) = 0;
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) = 0;
    // Cookies are never 0.
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) = 0;
    STDMETHOD(Unadvise)(DWORD cookie) = 0;
    STDMETHOD(EnumConnections)(IEnumConnections** connections) = 0;
};
PLATFORM_BIND_IID(IConnectionPoint);

class IEnumConnectionPoints : public IUnknown {
public:
    STDMETHOD(Next)(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG count) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumConnectionPoints** copy) = 0;
};
PLATFORM_BIND_IID(IEnumConnectionPoints);

class IConnectionPointContainer : public IUnknown {
public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) = 0;
    // Unknown interface: CONNECT_E_NOCONNECTION with a null out-pointer.
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) = 0;
};
PLATFORM_BIND_IID(IConnectionPointContainer);

class IServiceProvider : public IUnknown {
public:
    STDMETHOD(QueryService)(REFGUID service, REFIID iid, void** object) = 0;
};
PLATFORM_BIND_IID(IServiceProvider);

// ---- Apartments, the class table, task memory -------------------------------------------------

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

// Counted per thread: the first call answers S_OK, nested calls S_FALSE, each to be matched by
// one CoUninitialize. CoInitialize is CoInitializeEx with COINIT_APARTMENTTHREADED; asking a
// thread for another model than it has gives RPC_E_CHANGED_MODE.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// Creates an object of a class of the layer's class table (in-process classes only: a context
// without CLSCTX_INPROC_SERVER finds nothing). Null out-pointer: E_POINTER; thread without
// CoInitialize: CO_E_NOTINITIALIZED; unknown class: REGDB_E_CLASSNOTREG. The out-pointer is
// null on every failure.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object);
// The class's factory (IClassFactory), same rules.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID reserved, REFIID iid,
                         LPVOID* object);

LPVOID CoTaskMemAlloc(SIZE_T size);
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);

// The layer's class table. `create` makes one object and answers it through `iid`, like
// IClassFactory::CreateInstance (a class without aggregation answers CLASS_E_NOAGGREGATION
// when `outer` is not null). A second registration of the same class replaces the first.
// `progId` (may be null) is then known to CLSIDFromProgID. May be called from any thread.
using ClassCreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);
HRESULT RegisterClassObject(REFCLSID clsid, ClassCreateFunction create, LPCOLESTR progId);
// REGDB_E_CLASSNOTREG when the class is not registered.
HRESULT RevokeClassObject(REFCLSID clsid);

// In-process objects are always running, so there is nothing to keep running: this checks its
// argument (null: E_INVALIDARG) and holds no reference.
HRESULT OleLockRunning(IUnknown* object, BOOL lock, BOOL lastUnlockCloses);

// ---- Loadable modules -------------------------------------------------------------------------

// A function of no arguments and no result: the one type a cast to any other function type
// does not warn about, which is all that is ever done with it.
using FARPROC = void (*)();

// Loads a shared object (dlopen; the wide path becomes UTF-8). Failure: null and
// ERROR_MOD_NOT_FOUND. Loading one module twice gives the same handle, counted.
HMODULE LoadLibraryW(LPCWSTR path);
// Looks an export up by name (ordinals do not exist here). Unknown module handle: null and
// ERROR_INVALID_HANDLE; missing export: null and ERROR_PROC_NOT_FOUND. The program's own
// handle (GetModuleHandleW(NULL)) finds the program's exported symbols.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Drops one load of the module; the last one unloads it.
BOOL FreeLibrary(HMODULE module);

// ---- Smart pointer ----------------------------------------------------------------------------

// Holds one reference to an interface. A raw pointer given to the constructor or assigned gains
// a reference; Attach takes over a reference the caller already owns.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* pointer) : ptr(pointer) {
        if (ptr)
            ptr->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr) {}
    ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) { return *this = other.ptr; }
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other)
            Attach(std::exchange(other.ptr, nullptr));
        return *this;
    }
    ComPtr& operator=(T* pointer) {
        // Reference the new pointer before releasing the old one: they may be the same object.
        if (pointer)
            pointer->AddRef();
        Attach(pointer);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    void Reset() {
        if (T* old = std::exchange(ptr, nullptr))
            old->Release();
    }
    void Attach(T* pointer) {
        T* old = std::exchange(ptr, pointer);
        if (old)
            old->Release();
    }
    [[nodiscard]] T* Detach() { return std::exchange(ptr, nullptr); }

    // For out-parameters: releases what is held and gives the slot to fill.
    T** Out() {
        Reset();
        return &ptr;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Hands out a new reference (E_POINTER for a null destination).
    HRESULT CopyTo(T** destination) const {
        if (!destination)
            return E_POINTER;
        *destination = ptr;
        if (ptr)
            ptr->AddRef();
        return S_OK;
    }

    // QueryInterface for another interface of the same object.
    template <class U> HRESULT As(ComPtr<U>& other) const {
        if (!ptr) {
            other.Reset();
            return E_POINTER;
        }
        return ptr->QueryInterface(IidOf<U>(), other.OutVoid());
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.ptr == b.ptr; }
    friend bool operator==(const ComPtr& a, const T* b) { return a.ptr == b; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.ptr == nullptr; }

private:
    T* ptr = nullptr;
};
