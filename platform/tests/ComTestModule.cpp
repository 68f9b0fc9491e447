// A loadable module with one COM class, reached only through its DllGetClassObject export.
// It uses nothing of the layer but its headers' inline identifiers, as an independent module
// would.

#include "platform/com.h"

namespace {

// {6A1E2C50-3B7D-4F18-9C2A-51D0E4B7A903}
constexpr CLSID kModuleClass{
    0x6A1E2C50, 0x3B7D, 0x4F18, {0x9C, 0x2A, 0x51, 0xD0, 0xE4, 0xB7, 0xA9, 0x03}};
// The only member Invoke answers; any other id gets DISP_E_MEMBERNOTFOUND.
constexpr DISPID kAnswerId = 1;

// Answers Invoke of kAnswerId with 42.
class AnswerObject final : public IDispatch {
public:
    // IUnknown and IDispatch yield the same pointer, so either query leads back to one identity.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // The object deletes itself when the count falls to zero.
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Flags and arguments are ignored; a null result pointer is accepted and leaves nothing
    // written.
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        if (id != kAnswerId)
            return DISP_E_MEMBERNOTFOUND;
        if (result) {
            result->vt = VT_I4;
            result->lVal = 42;
        }
        return S_OK;
    }

private:
    // Starts at 1 for the reference held by its creator, CreateInstance.
    ULONG references = 1;
};

class AnswerFactory final : public IClassFactory {
public:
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
    // The factory is static: it lives as long as the module.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    // Both counts are constants, so callers can never release the static factory.
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // new gives a count of 1, a successful query raises it to 2, and Release brings it back to 1,
    // held by the caller. If the query fails, Release drops it to 0 and deletes the object.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new AnswerObject;
        HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    // Nothing is counted, so locking has no effect.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

AnswerFactory factory;

} // namespace

// Default visibility keeps the symbol exported so a loader can find it by name.
extern "C" __attribute__((visibility("default"))) HRESULT
DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The out-pointer is already null, so a refused class leaves nothing stale.
    if (clsid != kModuleClass)
        return CLASS_E_CLASSNOTAVAILABLE;
    // Whether the interface is offered is left to the factory's QueryInterface.
    return factory.QueryInterface(iid, object);
}
