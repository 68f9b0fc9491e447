// VARIANT: a tagged value that owns its BSTR or interface reference, unless it is VT_BYREF.

#include "platform/com.h"

namespace {

// Tags whose whole value sits in the union, so clearing or copying them needs no extra work.
// VT_EMPTY and VT_NULL count as plain here, but IsValidType refuses them as VT_BYREF targets.
bool IsPlainType(VARTYPE type) {
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

bool IsOwningType(VARTYPE type) {
    return type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN;
}

// A VT_BYREF tag is valid when its target is VT_VARIANT, an owning type, or a plain type other
// than empty or null. Every other tag, including any other flag bits, makes the callers return
// DISP_E_BADVARTYPE.
bool IsValidType(VARTYPE type) {
    if (type & VT_BYREF) {
        VARTYPE target = type & ~VT_BYREF;
        // A reference to "empty" or "null" means nothing.
        return target == VT_VARIANT || IsOwningType(target) ||
               (IsPlainType(target) && target != VT_EMPTY && target != VT_NULL);
    }
    return IsPlainType(type) || IsOwningType(type);
}

} // namespace

// Zeroes the 64-bit llVal member of the union together with the reserved words. A null argument is
// ignored.
void VariantInit(VARIANTARG* v) {
    if (!v)
        return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v)
        return E_INVALIDARG;
    // An unknown tag returns before anything is freed, so the variant is left as it was.
    if (!IsValidType(v->vt))
        return DISP_E_BADVARTYPE;
    // Only by-value BSTR and interface tags own something; VT_BYREF tags land in default because a
    // reference owns nothing, and the variant is simply reset.
    switch (v->vt) {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_DISPATCH:
        if (v->pdispVal)
            v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
    if (!dest || !source)
        return E_INVALIDARG;
    // A copy onto itself stops here; otherwise clearing dest would free the BSTR or release the
    // interface that source still holds.
    if (dest == source)
        return S_OK;
    if (!IsValidType(source->vt))
        return DISP_E_BADVARTYPE;
    // dest is cleared before copying so its old value is not leaked; if the BSTR copy then fails,
    // dest is left VT_EMPTY.
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr))
        return hr;
    if (source->vt == VT_BSTR && source->bstrVal) {
        // The stored length is used rather than a scan, so embedded nulls are copied too. A null
        // BSTR skips this branch and is copied as a null pointer.
        BSTR copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy)
            return E_OUTOFMEMORY;
        *dest = *source;
        dest->bstrVal = copy;
        return S_OK;
    }
    *dest = *source;
    // After the bitwise copy both variants hold the same interface pointer, so one AddRef balances
    // the Release that each of their VariantClear calls will make.
    if (source->vt == VT_DISPATCH && source->pdispVal)
        source->pdispVal->AddRef();
    else if (source->vt == VT_UNKNOWN && source->punkVal)
        source->punkVal->AddRef();
    return S_OK;
}
