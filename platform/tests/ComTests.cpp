// The COM core: GUID text, programmatic identifiers, BSTR and VARIANT ownership, apartments,
// the class table, loadable modules, the smart pointer and connection points.

#include "platform/browser.h"
#include "platform/com.h"
#include "platform/comevents.h"
#include "platform/ole.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Garbage that a failing call must overwrite with null.
void* const kStale = reinterpret_cast<void*>(0x1234);

// One CoInitialize for the test's duration.
struct Apartment {
    Apartment() { EXPECT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    ~Apartment() { CoUninitialize(); }
};

// An IDispatch whose reference count the test reads; it is never deleted by Release, so a
// count that goes wrong shows as a number instead of a crash. Invoke records the call and
// answers through by-reference arguments when told to.
class CountedDispatch final : public IDispatch {
public:
    // Hands out the same pointer for IUnknown and IDispatch and counts the reference.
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
    // The count may reach zero without deletion; the object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    // Reports no type information but still answers E_NOTIMPL.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // Records each call's id, whether the interface id was IID_NULL and the flags, so a test can
    // check how a raiser called it.
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                        EXCEPINFO*, UINT*) override {
        calls.push_back(id);
        lastIidWasNull = iid == IID_NULL;
        lastFlags = flags;
        // An event with no arguments leaves firstArgument and cancelSeen unchanged.
        if (params && params->cArgs > 0) {
            // The first argument of the event is the last in the array.
            const VARIANTARG& first = params->rgvarg[params->cArgs - 1];
            firstArgument = first.vt == VT_I4 ? first.lVal : -1;
            const VARIANTARG& last = params->rgvarg[0];
            // Only a by-reference boolean in the last slot counts as Cancel; its value is read
            // before setCancel may overwrite it, so a later sink sees what an earlier one wrote.
            if (last.vt == (VT_BYREF | VT_BOOL)) {
                cancelSeen = *last.pboolVal;
                if (setCancel)
                    *last.pboolVal = VARIANT_TRUE;
            }
        }
        // Runs last, so a test can act from inside a handler, for example by unadvising this sink.
        if (onInvoke)
            onInvoke();
        return S_OK;
    }

    // 1 for the stack owner; the tests compare exact counts against it.
    ULONG references = 1;
    std::vector<DISPID> calls;
    bool lastIidWasNull = false;
    WORD lastFlags = 0;
    LONG firstArgument = 0;
    VARIANT_BOOL cancelSeen = VARIANT_FALSE;
    bool setCancel = false;
    // Empty unless a test installs it.
    std::function<void()> onInvoke;
};

// A sink that is not a dispatch interface at all.
class PlainUnknown final : public IUnknown {
public:
    // Offers only IUnknown. Its counts are constants, so taking or dropping references is
    // harmless.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// 39 is 38 characters plus the terminator; any other return value gives an empty string.
std::wstring GuidText(REFGUID guid) {
    wchar_t buffer[39];
    return StringFromGUID2(guid, buffer, 39) == 39 ? buffer : L"";
}

// The QueryInterface rules every object keeps: each supported interface is handed out with a
// reference and leads back to one IUnknown; anything else is E_NOINTERFACE with a null
// out-pointer; a null out-pointer is E_POINTER. The references taken are given back.
void ExpectQueryInterfaceRules(IUnknown* object, const std::vector<IID>& supported) {
    // identity is held until the end, so each comparison is against a live object.
    IUnknown* identity = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    ASSERT_NE(identity, nullptr);
    for (const IID& iid : supported) {
        SCOPED_TRACE(testing::Message() << "interface " << GuidText(iid).c_str());
        IUnknown* asked = nullptr;
        ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&asked)), S_OK);
        ASSERT_NE(asked, nullptr);
        IUnknown* back = nullptr;
        ASSERT_EQ(asked->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
        EXPECT_EQ(back, identity);
        back->Release();
        asked->Release();
    }
    void* out = kStale;
    // An interface the objects checked here do not offer; the stale pointer shows whether the call
    // clears it.
    EXPECT_EQ(object->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // AddRef and Release report the count: one more than the count without `identity`.
    ULONG withIdentity = identity->AddRef() - 1;
    identity->Release();
    EXPECT_EQ(identity->Release(), withIdentity - 1);
}

// ---- A class of the class table ----

// {0D6B8F3E-1A2C-4E5F-8A9B-0C1D2E3F4A5B}
constexpr CLSID kTestClass{
    0x0D6B8F3E, 0x1A2C, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};

// Raised by each constructor and lowered by each destructor; TearDown expects 0, so a leaked or
// double-freed object shows up.
int liveTestObjects = 0;

// IUnknown resolves to the IDispatch base, so that pointer is the object's identity.
class TestObject final : public IDispatch, public IServiceProvider {
public:
    TestObject() { ++liveTestObjects; }
    ~TestObject() { --liveTestObjects; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IID_IServiceProvider)
            *object = static_cast<IServiceProvider*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    // Offers no services; it only has to exist for the interface list.
    STDMETHODIMP QueryService(REFGUID, REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // Follows the creator form registered with RegisterClassObject: a temporary reference is held
    // only while querying, so a failed query frees the object.
    static HRESULT Create(IUnknown* outer, REFIID iid, void** object) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* created = new TestObject;
        HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }

private:
    ULONG references = 1;
};

// Each test starts with kTestClass and its ProgID registered. TearDown revokes it again and
// ignores the result, so tests that revoke it themselves are fine.
class ComClassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegisterClassObject(kTestClass, &TestObject::Create, L"Quorvan.ComTest.1"), S_OK);
    }
    void TearDown() override {
        RevokeClassObject(kTestClass);
        EXPECT_EQ(liveTestObjects, 0);
    }
};

// ---- GUID text ----

TEST(ComGuidTest, TextRoundTripsInUpperCase) {
    // All-ones tests the largest value in each field; mixed puts zeros and letters in each field
    // to catch dropped padding and case errors.
    const GUID all = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    const GUID mixed = {
        0x0102A3B4, 0x0C0D, 0xE0F0, {0x00, 0x1F, 0x20, 0x3E, 0x40, 0x5D, 0x60, 0x7C}};
    for (const GUID& guid : {GUID_NULL, all, mixed, CLSID_WebBrowser, IID_IDispatch,
                             DIID_DWebBrowserEvents2, IID_IDownloadManager}) {
        wchar_t text[39];
        // A return of 39 counts the terminator.
        ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
        std::wstring upper(text);
        // Uppercasing must change nothing, which proves the text has no lowercase digits.
        for (wchar_t& c : upper)
            c = static_cast<wchar_t>(std::towupper(c));
        EXPECT_EQ(upper, text);
        CLSID parsed;
        ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
        EXPECT_TRUE(IsEqualGUID(parsed, guid));
    }
    // Data1 takes 8 digits and Data2 and Data3 take 4 each, then Data4 bytes 0 and 1, a hyphen,
    // and bytes 2 to 7. For mixed that gives 0102A3B4, 0C0D, E0F0, 001F and 203E405D607C.
    EXPECT_EQ(GuidText(CLSID_WebBrowser), L"{8856F961-340A-11D0-A96B-00C04FD705A2}");
    EXPECT_EQ(GuidText(mixed), L"{0102A3B4-0C0D-E0F0-001F-203E405D607C}");
}

TEST(ComGuidTest, ParsesEitherCaseAndRejectsEverythingElse) {
    CLSID parsed;
    // Lowercase digits are accepted on input even though output is uppercase.
    ASSERT_EQ(CLSIDFromString(L"{8856f961-340a-11d0-a96b-00c04fd705a2}", &parsed), S_OK);
    EXPECT_EQ(parsed, CLSID_WebBrowser);

    const wchar_t* const malformed[] = {
        L"",
        L"{",
        L"8856F961-340A-11D0-A96B-00C04FD705A2",    // no braces
        L"{8856F961-340A-11D0-A96B-00C04FD705A2",   // no closing brace
        L"{8856F961-340A-11D0-A96B-00C04FD705A2}x", // something after it
        L" {8856F961-340A-11D0-A96B-00C04FD705A2}", // something before it
        L"{8856F961-340A-11D0-A96B-00C04FD705A}",   // a digit short
        L"{8856F961-340A-11D0-A96B-00C04FD705A2F}", // a digit too many
        L"{8856F961-340A-11D0-A96B00C04FD705A2-}",  // hyphen in the wrong place
        L"{8856F961_340A_11D0_A96B_00C04FD705A2}",  // other separators
        L"{8856G961-340A-11D0-A96B-00C04FD705A2}",  // not a hexadecimal digit
        L"{8856F961-340A-11D0-A96B-00C04FD705 2}",  // a space among the digits
        L"{+856F961-340A-11D0-A96B-00C04FD705A2}",  // a sign
        L"Shell.Explorer.2",                        // a programmatic identifier is not a GUID
    };
    for (const wchar_t* const& text : malformed) {
        // text is a reference into the array, so its address minus the array start gives the
        // index.
        SCOPED_TRACE(testing::Message() << "text #" << (&text - malformed));
        CLSID result = CLSID_WebBrowser;
        // Each parser has its own error code, but both clear the output to the null GUID; the
        // non-null starting value makes that clearing visible.
        EXPECT_EQ(CLSIDFromString(text, &result), CO_E_CLASSSTRING);
        EXPECT_EQ(result, CLSID_NULL);
        IID iid = IID_IDispatch;
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
        EXPECT_EQ(iid, IID_NULL);
    }

    CLSID result = CLSID_WebBrowser;
    // A null string is not an error and yields CLSID_NULL.
    EXPECT_EQ(CLSIDFromString(nullptr, &result), S_OK);
    EXPECT_EQ(result, CLSID_NULL);
    EXPECT_EQ(CLSIDFromString(L"{8856F961-340A-11D0-A96B-00C04FD705A2}", nullptr), E_POINTER);

    wchar_t small[38];
    // 38 slots hold the 38 characters but not the terminator, so nothing is written and 0 comes
    // back.
    EXPECT_EQ(StringFromGUID2(CLSID_WebBrowser, small, 38), 0);
    EXPECT_EQ(StringFromGUID2(CLSID_WebBrowser, nullptr, 39), 0);
}

TEST(ComGuidTest, InterfacesAreBoundToTheirIdentifiers) {
    // Checked at compile time, so a wrong binding fails the build.
    static_assert(IidOf<IUnknown>() == IID_IUnknown);
    static_assert(IidOf<IWebBrowser2>() == IID_IWebBrowser2);
    static_assert(IidOf<IOleInPlaceSiteWindowless>() == IID_IOleInPlaceSiteWindowless);
    static_assert(SID_SDownloadManager == IID_IDownloadManager);
    // Well-known values, spot-checked as text.
    EXPECT_EQ(GuidText(IID_IUnknown), L"{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(GuidText(DIID_DWebBrowserEvents2), L"{34A715A0-6587-11D0-924A-0020AFC7AC4D}");
    EXPECT_EQ(GuidText(CGID_DocHostCommandHandler), L"{F38BC242-B950-11D1-8918-00C04FC2C836}");
    EXPECT_EQ(GuidText(IID_IDownloadManager), L"{988934A4-064B-11D3-BB80-00104B35E7F9}");
}

TEST_F(ComClassTest, ProgIdsNameClasses) {
    struct Case {
        const wchar_t* progId;
        HRESULT result;
        CLSID clsid;
    };
    // Matching ignores case and accepts the versionless name. A trailing space is not trimmed, and
    // an unknown version is refused.
    const Case cases[] = {
        {L"Shell.Explorer.2", S_OK, CLSID_WebBrowser},
        {L"SHELL.EXPLORER.2", S_OK, CLSID_WebBrowser},
        {L"Shell.Explorer", S_OK, CLSID_WebBrowser},
        {L"Quorvan.ComTest.1", S_OK, kTestClass},
        {L"Shell.Explorer.3", CO_E_CLASSSTRING, CLSID_NULL},
        {L"Shell.Explorer.2 ", CO_E_CLASSSTRING, CLSID_NULL},
        {L"", CO_E_CLASSSTRING, CLSID_NULL},
        {nullptr, E_INVALIDARG, CLSID_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
        // Starts at a non-null value so clearing on failure is visible.
        CLSID clsid = IID_IDispatch;
        EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.result);
        EXPECT_EQ(clsid, c.clsid);
    }
    EXPECT_EQ(CLSIDFromProgID(L"Shell.Explorer.2", nullptr), E_POINTER);

    // Revoking the class also removes its ProgID.
    RevokeClassObject(kTestClass);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"Quorvan.ComTest.1", &clsid), CO_E_CLASSSTRING);
}

// ---- BSTR ----

TEST(ComBstrTest, KeepsLengthAndEmbeddedNulls) {
    // 10 is seven Latin letters, a space and two CJK characters, one wchar_t each.
    BSTR plain = SysAllocString(L"Quorvan 影视");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(SysStringLen(plain), 10u);
    EXPECT_STREQ(plain, L"Quorvan 影视");
    SysFreeString(plain);

    const wchar_t withNulls[] = {L'a', L'\0', L'b', L'\0', L'c'};
    BSTR counted = SysAllocStringLen(withNulls, 5);
    ASSERT_NE(counted, nullptr);
    EXPECT_EQ(SysStringLen(counted), 5u);
    EXPECT_EQ(std::wstring(counted, 5), std::wstring(withNulls, 5));
    // A terminator follows the counted length even when the content holds nulls.
    EXPECT_EQ(counted[5], L'\0');
    SysFreeString(counted);

    // A null source with a length gives zeros; the check covers three characters plus the
    // terminator.
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    EXPECT_EQ(std::wstring(zeros, 4), std::wstring(4, L'\0'));
    SysFreeString(zeros);

    // With length 0 the source is not read.
    BSTR empty = SysAllocStringLen(L"ignored", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], L'\0');
    SysFreeString(empty);

    // A null BSTR has length 0, and freeing it is accepted.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

// ---- VARIANT ----

TEST(ComVariantTest, CopyOwnsItsOwnStringAndReference) {
    CountedDispatch dispatch;
    const wchar_t withNull[] = {L'x', L'\0', L'y'};

    VARIANT text;
    VariantInit(&text);
    EXPECT_EQ(text.vt, VT_EMPTY);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocStringLen(withNull, 3);

    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    object.pdispVal = &dispatch; // takes over the count of 1

    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // The copy is a new allocation, not a shared pointer.
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::wstring(copy.bstrVal, SysStringLen(copy.bstrVal)), std::wstring(withNull, 3));
    ASSERT_EQ(VariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u); // the copy outlives the original

    // Copying over a BSTR frees it and takes a reference on the interface.
    ASSERT_EQ(VariantCopy(&copy, &object), S_OK);
    EXPECT_EQ(copy.vt, VT_DISPATCH);
    EXPECT_EQ(copy.pdispVal, &dispatch);
    EXPECT_EQ(dispatch.references, 2u);
    // Copying a VARIANT onto itself must neither release nor add a reference.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK); // onto itself: nothing changes
    EXPECT_EQ(dispatch.references, 2u);
    ASSERT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(dispatch.references, 1u);
    ASSERT_EQ(VariantClear(&object), S_OK);
    // CountedDispatch never deletes itself, so reaching 0 is safe to observe.
    EXPECT_EQ(dispatch.references, 0u);

    // A null BSTR and a null interface are valid values and copy as such.
    VARIANT nullText{};
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&copy, &nullText), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_EQ(copy.bstrVal, nullptr);
    VARIANT nullObject{};
    nullObject.vt = VT_UNKNOWN;
    nullObject.punkVal = nullptr;
    EXPECT_EQ(VariantCopy(&copy, &nullObject), S_OK);
    // copy now holds a null interface, which clearing must accept.
    EXPECT_EQ(VariantClear(&copy), S_OK);
}

// A by-reference VARIANT points at storage it does not own: copying duplicates the pointer only,
// and clearing empties the VARIANT without touching the target.
TEST(ComVariantTest, ByReferenceValuesOwnNothing) {
    CountedDispatch dispatch;
    IDispatch* slot = &dispatch;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT headers{};
    headers.vt = VT_BSTR;
    headers.bstrVal = SysAllocString(L"Accept: */*");

    struct Case {
        VARTYPE vt;
        void* target;
    };
    const Case cases[] = {
        {VT_BYREF | VT_DISPATCH, &slot},
        {VT_BYREF | VT_BOOL, &cancel},
        {VT_BYREF | VT_VARIANT, &headers},
    };
    for (const Case& c : cases) {
        VARIANT ref{};
        ref.vt = c.vt;
        ref.byref = c.target;
        VARIANT copy{};
        ASSERT_EQ(VariantCopy(&copy, &ref), S_OK);
        EXPECT_EQ(copy.vt, c.vt);
        EXPECT_EQ(copy.byref, c.target);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(VariantClear(&ref), S_OK);
        EXPECT_EQ(ref.vt, VT_EMPTY);
    }
    EXPECT_EQ(dispatch.references, 1u);
    EXPECT_EQ(slot, &dispatch);
    EXPECT_EQ(SysStringLen(headers.bstrVal), 11u); // still owned by `headers`
    VariantClear(&headers);
}

TEST(ComVariantTest, RejectsBadTypesAndNullPointers) {
    CountedDispatch dispatch;
    VARIANT dest{};
    dest.vt = VT_DISPATCH;
    dest.pdispVal = &dispatch;
    dispatch.references = 1;
    // Each type here must be refused by both copy and clear.
    for (VARTYPE bad : {VARTYPE(VT_VARIANT), VARTYPE(0x0FFF), VARTYPE(VT_BYREF | VT_EMPTY),
                        VARTYPE(0x2000 | VT_I4)}) {
        VARIANT source{};
        source.vt = bad;
        EXPECT_EQ(VariantCopy(&dest, &source), DISP_E_BADVARTYPE);
        EXPECT_EQ(VariantClear(&source), DISP_E_BADVARTYPE);
        // A refused clear leaves the source's type as it was.
        EXPECT_EQ(source.vt, bad);
    }
    // The destination was left alone.
    EXPECT_EQ(dest.vt, VT_DISPATCH);
    EXPECT_EQ(dispatch.references, 1u);
    EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&dest, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    // Releases the reference dest took over at the start.
    VariantClear(&dest);
    EXPECT_EQ(dispatch.references, 0u);
}

// ---- Apartments and the class table ----

TEST(ComApartmentTest, NestsPerThread) {
    // The first call succeeds with S_OK, and a nested call of the same kind returns S_FALSE.
    // Asking for the other threading model is refused and needs no matching CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

    // Another thread has an apartment of its own.
    HRESULT otherCreate = S_OK;
    HRESULT otherInit = E_FAIL;
    // The new thread has no apartment until it makes one, and it is free to choose a different
    // model from this thread.
    std::thread other([&] {
        void* object = kStale;
        otherCreate =
            CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown, &object);
        otherInit = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(otherCreate, CO_E_NOTINITIALIZED);
    EXPECT_EQ(otherInit, S_OK);

    // One call for each of the three successful initialisations above.
    CoUninitialize();
    CoUninitialize();
    CoUninitialize();
    // Fully uninitialised: creation is refused; one CoUninitialize too many does no harm.
    void* object = kStale;
    EXPECT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    // The extra call is harmless, and initialising afterwards starts fresh with S_OK.
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST_F(ComClassTest, CreatesRegisteredClassesOnly) {
    // CoCreateInstance refuses to work without an apartment.
    Apartment apartment;
    IDispatch* dispatch = nullptr;
    // IID_PPV_ARGS supplies both the interface id of dispatch and the void** slot.
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dispatch)),
              S_OK);
    ASSERT_NE(dispatch, nullptr);
    EXPECT_EQ(liveTestObjects, 1);
    ExpectQueryInterfaceRules(dispatch, {IID_IDispatch, IID_IServiceProvider});
    EXPECT_EQ(OleLockRunning(dispatch, TRUE, FALSE), S_OK);
    EXPECT_EQ(OleLockRunning(nullptr, TRUE, FALSE), E_INVALIDARG);
    // Create left the object at 1, held by dispatch, and the rule check balanced its own
    // references, so this Release destroys it.
    EXPECT_EQ(dispatch->Release(), 0u); // OleLockRunning held nothing
    EXPECT_EQ(liveTestObjects, 0);

    struct Case {
        const CLSID* clsid;
        IUnknown* outer;
        DWORD context;
        const IID* iid;
        HRESULT result;
    };
    PlainUnknown outer;
    // {11111111-2222-3333-4444-555555555555}
    const CLSID unknown{
        0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    // The cases cover an unknown class, the null class, a request for a local server only, an
    // interface the object lacks and a non-null outer, which asks for aggregation.
    const Case cases[] = {
        {&unknown, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {&CLSID_NULL, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {&kTestClass, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {&kTestClass, nullptr, CLSCTX_ALL, &IID_IOleObject, E_NOINTERFACE},
        {&kTestClass, &outer, CLSCTX_ALL, &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
        void* object = kStale;
        EXPECT_EQ(CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object), c.result);
        // Every failure must clear the out-pointer.
        EXPECT_EQ(object, nullptr);
    }
    // The E_NOINTERFACE case creates an object and must destroy it again.
    EXPECT_EQ(liveTestObjects, 0);
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(RegisterClassObject(kTestClass, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(RegisterClassObject(CLSID_NULL, &TestObject::Create, nullptr), E_INVALIDARG);

    // The first revoke succeeds; a second finds nothing to revoke.
    EXPECT_EQ(RevokeClassObject(kTestClass), S_OK);
    EXPECT_EQ(RevokeClassObject(kTestClass), REGDB_E_CLASSNOTREG);
    void* object = kStale;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ComClassTest, ClassFactoryKeepsTheRules) {
    Apartment apartment;
    // OutVoid exposes the ComPtr's slot as void** for the call to fill.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(kTestClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.OutVoid()),
              S_OK);
    ExpectQueryInterfaceRules(factory.Get(), {IID_IClassFactory});
    ComPtr<IServiceProvider> created;
    // The factory honours the interface asked for, not only IUnknown.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IServiceProvider, created.OutVoid()), S_OK);
    EXPECT_EQ(liveTestObjects, 1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    created.Reset();
    EXPECT_EQ(liveTestObjects, 0);

    void* object = kStale;
    // The class object offers only IClassFactory and IUnknown.
    EXPECT_EQ(CoGetClassObject(kTestClass, CLSCTX_ALL, nullptr, IID_IDispatch, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

// ---- Loadable modules ----

class ComModuleTest : public testing::Test {
protected:
    // The module is copied under a folder with a non-ASCII name, so that loading it proves the
    // wide path reaches the loader as UTF-8.
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so pattern becomes the folder's name.
        char pattern[] = "/tmp/quorvan-com-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::path target = folder / std::filesystem::path(u8"模块 δ");
        std::filesystem::create_directory(target);
        // QUORVAN_COM_TEST_MODULE names the built module that is copied into place.
        std::filesystem::copy_file(QUORVAN_COM_TEST_MODULE, target / "answer.so");
        // The wide path repeats the folder names that were created through the narrow path.
        modulePath = Folder() + L"/模块 δ/answer.so";
    }
    // The temporary folder's name is ASCII; widening it needs no locale.
    std::wstring Folder() const {
        // Each byte becomes one wchar_t, which is correct only for ASCII.
        std::string narrow = folder.string();
        return std::wstring(narrow.begin(), narrow.end());
    }
    // Runs even when a test failed, so no temporary folder is left behind.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    std::wstring modulePath;
};

TEST_F(ComModuleTest, GivesClassesThroughDllGetClassObject) {
    // {6A1E2C50-3B7D-4F18-9C2A-51D0E4B7A903}, the module's class.
    CLSID moduleClass;
    // Parsed from text so the test does not share the module's constant.
    ASSERT_EQ(CLSIDFromString(L"{6A1E2C50-3B7D-4F18-9C2A-51D0E4B7A903}", &moduleClass), S_OK);

    HMODULE module = LoadLibraryW(modulePath.c_str());
    ASSERT_NE(module, nullptr) << "LoadLibraryW failed, error " << GetLastError();
    auto getClassObject =
        reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(moduleClass, IID_IClassFactory, factory.OutVoid()), S_OK);
        ComPtr<IDispatch> answer;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, answer.OutVoid()), S_OK);
        VARIANT result;
        VariantInit(&result);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // Member id 1 is the one the module answers, with 42.
        ASSERT_EQ(answer->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                                 nullptr, nullptr),
                  S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, 42);
        // Any other id is refused; result still holds the earlier answer, and no clearing is
        // needed for VT_I4.
        EXPECT_EQ(answer->Invoke(7, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result,
                                 nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);

        void* object = kStale;
        EXPECT_EQ(getClassObject(CLSID_WebBrowser, IID_IClassFactory, &object),
                  CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(object, nullptr);
    }

    SetLastError(0);
    // A missing export is reported as ERROR_PROC_NOT_FOUND rather than just a null return.
    EXPECT_EQ(GetProcAddress(module, "DllCanUnloadNow"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // A small integer in place of a name is not resolved.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(1)), nullptr);

    // Loads are counted: the handle stays valid until the last FreeLibrary.
    HMODULE again = LoadLibraryW(modulePath.c_str());
    EXPECT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_NE(GetProcAddress(module, "DllGetClassObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    SetLastError(0);
    // After the last FreeLibrary, the old handle is refused with ERROR_INVALID_HANDLE, and freeing
    // it again fails.
    EXPECT_EQ(GetProcAddress(module, "DllGetClassObject"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(module));
}

TEST_F(ComModuleTest, MissingModulesAndForgedHandlesFail) {
    struct Case {
        std::wstring path;
        DWORD error;
    };
    const Case cases[] = {
        {Folder() + L"/missing.so", ERROR_MOD_NOT_FOUND},
        {Folder(), ERROR_MOD_NOT_FOUND}, // a folder is not a module
        {L"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        // A missing file and a folder both give ERROR_MOD_NOT_FOUND; an empty path gives
        // ERROR_INVALID_PARAMETER.
        EXPECT_EQ(LoadLibraryW(c.path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);

    int notAModule = 0;
    // The address of a local int was never returned by LoadLibraryW, so every call must reject it.
    HMODULE forged = reinterpret_cast<HMODULE>(&notAModule);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(forged, "DllGetClassObject"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetProcAddress(nullptr, "DllGetClassObject"), nullptr);
    EXPECT_FALSE(FreeLibrary(forged));
}

// ---- Smart pointer ----

TEST(ComPtrTest, KeepsExactlyOneReference) {
    CountedDispatch dispatch;
    {
        // Building from a raw pointer takes a reference of its own, raising the count from 1 to 2.
        ComPtr<IDispatch> first(&dispatch);
        EXPECT_EQ(dispatch.references, 2u);
        ComPtr<IDispatch> second = first;
        EXPECT_EQ(dispatch.references, 3u);
        // Assigning the pointer already held, or the ComPtr itself, must not drop the count
        // through a release that comes first.
        second = first.Get(); // the same object: no change
        second = second;
        EXPECT_EQ(dispatch.references, 3u);
        // A move takes over the reference without AddRef and leaves the source empty.
        ComPtr<IDispatch> moved = std::move(second);
        EXPECT_EQ(dispatch.references, 3u);
        EXPECT_FALSE(second);
        EXPECT_TRUE(moved == first);

        ComPtr<IUnknown> unknown;
        // As queries into another ComPtr, which holds the new reference.
        ASSERT_EQ(first.As(unknown), S_OK);
        EXPECT_EQ(dispatch.references, 4u);
        ComPtr<IServiceProvider> notThere;
        EXPECT_EQ(first.As(notThere), E_NOINTERFACE);
        EXPECT_FALSE(notThere);
        // As on an empty pointer fails but still empties the target, releasing the reference it
        // held (4 to 3).
        EXPECT_EQ(ComPtr<IDispatch>().As(unknown), E_POINTER);
        EXPECT_FALSE(unknown); // released the earlier one
        EXPECT_EQ(dispatch.references, 3u);

        IDispatch* handedOut = nullptr;
        // CopyTo gives the caller its own reference.
        EXPECT_EQ(first.CopyTo(&handedOut), S_OK);
        EXPECT_EQ(dispatch.references, 4u);
        ComPtr<IDispatch> adopted;
        adopted.Attach(handedOut); // takes that reference over
        EXPECT_EQ(dispatch.references, 4u);
        // Detach hands the reference back without releasing it, so the count stays at 4 until the
        // manual Release brings it to 3.
        IDispatch* detached = adopted.Detach();
        EXPECT_EQ(dispatch.references, 4u);
        detached->Release();

        // Out() gives up what was held before the callee fills the slot.
        EXPECT_EQ(dispatch.QueryInterface(IID_IDispatch, moved.OutVoid()), S_OK);
        EXPECT_EQ(dispatch.references, 3u);
        EXPECT_EQ(first.CopyTo(nullptr), E_POINTER);
    }
    // Leaving the scope releases first and moved, leaving only the stack owner's count.
    EXPECT_EQ(dispatch.references, 1u);
}

// ---- Connection points ----

class TestContainer final : public IConnectionPointContainer {
public:
    // A container stub whose count the test reads; Release never deletes it.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = (iid == IID_IUnknown || iid == IID_IConnectionPointContainer) ? this : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    // The connection point needs the container only as its owner, so lookup is not implemented.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }

    ULONG references = 1;
};

TEST(ComConnectionPointTest, RaisesEventsOnEverySinkLastArgumentFirst) {
    TestContainer container;
    // The point is bound to its owner and to the event interface it serves.
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(&container, DIID_DWebBrowserEvents2);
    ASSERT_TRUE(point);
    ExpectQueryInterfaceRules(point.Get(), {IID_IConnectionPoint});

    CountedDispatch first;
    CountedDispatch second;
    DWORD firstCookie = 0;
    DWORD secondCookie = 0;
    // Advise keeps a reference on each sink, so the count goes from 1 to 2.
    ASSERT_EQ(point->Advise(&first, &firstCookie), S_OK);
    ASSERT_EQ(point->Advise(&second, &secondCookie), S_OK);
    EXPECT_NE(firstCookie, 0u);
    EXPECT_NE(firstCookie, secondCookie);
    EXPECT_EQ(first.references, 2u);

    // An event of two arguments (Command, Enable-like) and a by-reference Cancel last: the first
    // sink sets Cancel, the second sees it, and so does the raiser.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Arguments are stored in reverse order, so the last argument is at index 0.
    VARIANTARG args[2];
    args[0].vt = VT_BYREF | VT_BOOL; // last argument
    args[0].pboolVal = &cancel;
    args[1].vt = VT_I4; // first argument
    args[1].lVal = CSC_NAVIGATEBACK;
    first.setCancel = true;
    // The sinks are called in the order they were advised, since second sees the Cancel that first
    // set.
    point->Invoke(DISPID_COMMANDSTATECHANGE, args, 2);
    EXPECT_EQ(first.calls, std::vector<DISPID>{DISPID_COMMANDSTATECHANGE});
    EXPECT_EQ(second.calls, std::vector<DISPID>{DISPID_COMMANDSTATECHANGE});
    EXPECT_TRUE(first.lastIidWasNull);
    EXPECT_EQ(first.lastFlags, DISPATCH_METHOD);
    EXPECT_EQ(second.firstArgument, CSC_NAVIGATEBACK);
    EXPECT_EQ(second.cancelSeen, VARIANT_TRUE);
    EXPECT_EQ(cancel, VARIANT_TRUE);

    // A sink that unadvises itself from its handler does not disturb the others.
    first.onInvoke = [&] { EXPECT_EQ(point->Unadvise(firstCookie), S_OK); };
    point->Invoke(DISPID_TITLECHANGE, nullptr, 0);
    point->Invoke(DISPID_TITLECHANGE, nullptr, 0);
    EXPECT_EQ(first.calls.size(), 2u);
    EXPECT_EQ(second.calls.size(), 3u);
    // Unadvise gave back the reference Advise took.
    EXPECT_EQ(first.references, 1u);
    EXPECT_EQ(point->SinkCount(), 1u);

    EXPECT_EQ(point->Unadvise(firstCookie), CONNECT_E_NOCONNECTION);
    // Cookie 0 is never handed out, so it never matches a connection.
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);

    ComPtr<IConnectionPointContainer> owner;
    // Out gives a typed slot for the container pointer.
    ASSERT_EQ(point->GetConnectionPointContainer(owner.Out()), S_OK);
    EXPECT_EQ(owner.Get(), &container);
    // Reset returns that reference, so the later count check sees only the point's own.
    owner.Reset();
    IID iid;
    ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_DWebBrowserEvents2);

    // Disconnect releases the remaining sinks and the container. Afterwards the point no longer
    // has an owner and answers E_UNEXPECTED.
    point->Disconnect();
    EXPECT_EQ(second.references, 1u);
    EXPECT_EQ(point->GetConnectionPointContainer(owner.Out()), E_UNEXPECTED);
    EXPECT_FALSE(owner);
    EXPECT_EQ(container.references, 1u);
}

TEST(ComConnectionPointTest, RefusesBadSinksAndPointers) {
    // A null container is accepted.
    ComPtr<ConnectionPoint> point = ConnectionPoint::Create(nullptr, DIID_DWebBrowserEvents2);
    PlainUnknown notDispatch;
    CountedDispatch sink;
    DWORD cookie = 99;
    // A sink without IDispatch is refused, and the cookie is cleared on every failure.
    EXPECT_EQ(point->Advise(&notDispatch, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    cookie = 99;
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->Advise(&sink, nullptr), E_POINTER);
    // A refused Advise keeps no reference on the sink.
    EXPECT_EQ(sink.references, 1u);
    EXPECT_EQ(point->GetConnectionInterface(nullptr), E_POINTER);
    EXPECT_EQ(point->GetConnectionPointContainer(nullptr), E_POINTER);
    // The stale pointer makes it visible that EnumConnections clears its output even though it is
    // not implemented.
    IEnumConnections* connections = reinterpret_cast<IEnumConnections*>(kStale);
    EXPECT_EQ(point->EnumConnections(&connections), E_NOTIMPL);
    EXPECT_EQ(connections, nullptr);
    EXPECT_EQ(point->SinkCount(), 0u);
}

} // namespace
