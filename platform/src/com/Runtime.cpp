// Apartments, the layer's class table with its programmatic identifiers, object creation and
// task memory.

#include "platform/com.h"

#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// ---- Apartments ----

struct Apartment {
    // Initializations on this thread not yet matched by CoUninitialize; zero means uninitialized.
    int initCount = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

// One apartment per thread, so it needs no lock. LookUpClass checks only the calling thread's
// count.
thread_local Apartment currentApartment;

// ---- Class table ----

struct ClassEntry {
    CLSID clsid;
    ClassCreateFunction create;
    std::wstring progId;
};

// Guards the class table; FindClass, registration, revocation and programmatic-identifier lookups
// all take it.
std::mutex classMutex;
std::vector<ClassEntry>& Classes() {
    static std::vector<ClassEntry> classes;
    return classes;
}

// Returns a copy of the function pointer, so callers run the create function after the lock is
// released.
ClassCreateFunction FindClass(REFCLSID clsid) {
    std::lock_guard lock(classMutex);
    for (const ClassEntry& entry : Classes()) {
        if (entry.clsid == clsid)
            return entry.create;
    }
    return nullptr;
}

// Both strings must end together: "shell.explorer" against "Shell.Explorer.2" stops at the end of
// a, where *b is '.', so the result is false.
bool EqualNoCase(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b)))
            return false;
    }
    return *a == *b;
}

// Programmatic identifiers that exist whether or not their class has been registered yet:
// the web browser control's, which hosts name in skins.
struct FixedProgId {
    const wchar_t* progId;
    const CLSID* clsid;
};
// These are checked before the class table, so they win over a registration with the same
// identifier.
constexpr FixedProgId kFixedProgIds[] = {
    {L"Shell.Explorer", &CLSID_WebBrowser},
    {L"Shell.Explorer.2", &CLSID_WebBrowser},
};

// The class factory handed out by CoGetClassObject: a thin shell over the create function.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(ClassCreateFunction create) : create(create) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return create(outer, iid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    ClassCreateFunction create;
    // Starts at 1, the reference held by whoever created the factory.
    ULONG references = 1;
};

// Shared checks of CoCreateInstance and CoGetClassObject; the create function or an error.
HRESULT LookUpClass(REFCLSID clsid, DWORD context, ClassCreateFunction& create) {
    create = nullptr;
    if (currentApartment.initCount == 0)
        return CO_E_NOTINITIALIZED;
    // The table holds only in-process classes, so a context without CLSCTX_INPROC_SERVER reports
    // the class as not registered.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    create = FindClass(clsid);
    return create ? S_OK : REGDB_E_CLASSNOTREG;
}

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coInit) {
    // Only the apartment-threaded bit is kept, so other flags do not affect the mode comparison.
    DWORD model = coInit & COINIT_APARTMENTTHREADED;
    Apartment& apartment = currentApartment;
    // A repeat call with the same model counts again and returns S_FALSE. A different model
    // returns RPC_E_CHANGED_MODE without counting.
    if (apartment.initCount > 0) {
        if (apartment.model != model)
            return RPC_E_CHANGED_MODE;
        ++apartment.initCount;
        return S_FALSE;
    }
    apartment.model = model;
    apartment.initCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

// Extra calls at zero are ignored.
void CoUninitialize() {
    if (currentApartment.initCount > 0)
        --currentApartment.initCount;
}

HRESULT RegisterClassObject(REFCLSID clsid, ClassCreateFunction create, LPCOLESTR progId) {
    if (!create || clsid == CLSID_NULL)
        return E_INVALIDARG;
    std::lock_guard lock(classMutex);
    // A null identifier is stored as empty, which CLSIDFromProgID skips.
    std::wstring name = progId ? progId : L"";
    for (ClassEntry& entry : Classes()) {
        // Registering a known CLSID again replaces its create function and identifier in place, so
        // the table never holds the same CLSID twice.
        if (entry.clsid == clsid) {
            entry.create = create;
            entry.progId = std::move(name);
            return S_OK;
        }
    }
    Classes().push_back({clsid, create, std::move(name)});
    return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid) {
    std::lock_guard lock(classMutex);
    std::vector<ClassEntry>& classes = Classes();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->clsid == clsid) {
            classes.erase(it);
            return S_OK;
        }
    }
    return REGDB_E_CLASSNOTREG;
}

// A null identifier fails with E_INVALIDARG. An unknown one fails with CO_E_CLASSSTRING. In both
// cases *clsid is left as CLSID_NULL.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_NULL;
    if (!progId)
        return E_INVALIDARG;
    for (const FixedProgId& fixed : kFixedProgIds) {
        if (EqualNoCase(progId, fixed.progId)) {
            *clsid = *fixed.clsid;
            return S_OK;
        }
    }
    std::lock_guard lock(classMutex);
    for (const ClassEntry& entry : Classes()) {
        if (!entry.progId.empty() && EqualNoCase(progId, entry.progId.c_str())) {
            *clsid = entry.clsid;
            return S_OK;
        }
    }
    return CO_E_CLASSSTRING;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ClassCreateFunction create = nullptr;
    HRESULT hr = LookUpClass(clsid, context, create);
    if (FAILED(hr))
        return hr;
    hr = create(outer, iid, object);
    if (FAILED(hr))
        *object = nullptr; // whatever the class left there
    return hr;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid, LPVOID* object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ClassCreateFunction create = nullptr;
    HRESULT hr = LookUpClass(clsid, context, create);
    if (FAILED(hr))
        return hr;
    // The factory starts with one reference. QueryInterface adds one on success, and Release drops
    // the creation reference. The caller is left holding the only reference, or on failure the
    // factory is deleted.
    auto* factory = new (std::nothrow) ClassFactory(create);
    if (!factory)
        return E_OUTOFMEMORY;
    hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

LPVOID CoTaskMemAlloc(SIZE_T size) {
    // A zero size still asks for one byte, so a successful call returns a distinct block.
    return std::malloc(size ? size : 1);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    // A zero size frees the block. A null block with size 0 instead allocates one byte.
    if (block && size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(LPVOID block) {
    std::free(block);
}

HRESULT OleLockRunning(IUnknown* object, BOOL, BOOL) {
    // Checks only that object is not null.
    return object ? S_OK : E_INVALIDARG;
}
