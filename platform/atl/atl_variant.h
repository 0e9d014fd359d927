// The VARIANT holder.
#pragma once

#include <oleauto.h>

#include "atl/atl_text.h"

namespace ATL {

// Owns the contents of a VARIANT and frees them with VariantClear on destruction. It derives from
// the plain structure and adds no fields, so it can be passed wherever a VARIANT is expected. The
// constructors first make the value VT_EMPTY through the default constructor, then set the type
// tag together with its matching union member. Copies go through VariantCopy, while moves, Attach
// and Detach transfer the raw structure and reset the source.
class CComVariant : public tagVARIANT {
public:
    CComVariant() noexcept { VariantInit(this); }
    // The default constructor must run first, because Copy clears this object and VariantClear
    // reads its type tag.
    CComVariant(const VARIANT& other) : CComVariant() { Copy(&other); }
    CComVariant(const CComVariant& other) : CComVariant() { Copy(&other); }
    CComVariant(CComVariant&& other) noexcept : CComVariant()
    {
        *static_cast<VARIANT*>(this) = other;
        // The source is reinitialised, not cleared: clearing would free the string or object that
        // now belongs here.
        VariantInit(&other);
    }
    CComVariant(bool value) noexcept : CComVariant()
    {
        vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bool cannot simply be cast.
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(long value) noexcept : CComVariant()
    {
        vt = VT_I4;
        lVal = value;
    }
    CComVariant(int value) noexcept : CComVariant(static_cast<long>(value)) {}
    CComVariant(short value) noexcept : CComVariant()
    {
        vt = VT_I2;
        iVal = value;
    }
    CComVariant(unsigned char value) noexcept : CComVariant()
    {
        vt = VT_UI1;
        bVal = value;
    }
    CComVariant(unsigned long value) noexcept : CComVariant()
    {
        vt = VT_UI4;
        ulVal = value;
    }
    CComVariant(unsigned int value) noexcept : CComVariant(static_cast<unsigned long>(value)) {}
    CComVariant(float value) noexcept : CComVariant()
    {
        vt = VT_R4;
        fltVal = value;
    }
    CComVariant(double value) noexcept : CComVariant()
    {
        vt = VT_R8;
        dblVal = value;
    }
    CComVariant(const wchar_t* text) : CComVariant()
    {
        vt = VT_BSTR;
        // A null text is stored as an empty string. If the allocation fails, the tag falls back to
        // VT_EMPTY.
        bstrVal = SysAllocString(text ? text : L"");
        if (!bstrVal)
            vt = VT_EMPTY;
    }
    CComVariant(const char* text) : CComVariant(NarrowToWide(text).c_str()) {}
    CComVariant(const CComBSTR& text) : CComVariant()
    {
        vt = VT_BSTR;
        bstrVal = text.Copy();
        // A null BSTR stays a VT_BSTR holding null; only a failed copy of a real string turns the
        // value into VT_EMPTY.
        if (text.m_str && !bstrVal)
            vt = VT_EMPTY;
    }
    CComVariant(IDispatch* object) noexcept : CComVariant()
    {
        vt = VT_DISPATCH;
        pdispVal = object;
        // This reference is given back by VariantClear. A null object keeps the VT_DISPATCH tag.
        if (object)
            object->AddRef();
    }
    CComVariant(IUnknown* object) noexcept : CComVariant()
    {
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object)
            object->AddRef();
    }
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other)
    {
        if (this != &other)
            Copy(&other);
        return *this;
    }
    CComVariant& operator=(const VARIANT& other)
    {
        if (static_cast<const VARIANT*>(this) != &other)
            Copy(&other);
        return *this;
    }
    CComVariant& operator=(CComVariant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(this);
            *static_cast<VARIANT*>(this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    // The old value is gone even if VariantCopy then fails. The source must not be this object,
    // which is why the assignment operators compare addresses first.
    HRESULT Copy(const VARIANT* source)
    {
        VariantClear(this);
        return VariantCopy(this, const_cast<VARIANT*>(source));
    }
    // Takes over the source's contents; the source is left empty.
    HRESULT Attach(VARIANT* source)
    {
        if (!source)
            return E_POINTER;
        VariantClear(this);
        *static_cast<VARIANT*>(this) = *source;
        VariantInit(source);
        return S_OK;
    }
    // Hands the contents to `target` (whose old contents are cleared); this is left empty.
    HRESULT Detach(VARIANT* target)
    {
        if (!target)
            return E_POINTER;
        // The target must already be a valid VARIANT, since VariantClear acts on its type tag.
        VariantClear(target);
        *target = *static_cast<VARIANT*>(this);
        VariantInit(this);
        return S_OK;
    }
    HRESULT CopyTo(VARIANT* target) const
    {
        if (!target)
            return E_POINTER;
        // Unlike Detach, this initialises the target without freeing anything, so it suits an
        // uninitialised output, and a target that owns contents must be cleared beforehand.
        VariantInit(target);
        return VariantCopy(target, const_cast<CComVariant*>(this));
    }
    HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr)
    {
        // Without a source the value is converted in place: a VT_BSTR "5" changed to VT_I4 becomes
        // the number 5.
        VARIANT* from = const_cast<VARIANT*>(source ? source : this);
        return VariantChangeType(this, from, 0, type);
    }
};

}  // namespace ATL

// Adding a data member or a virtual function to the class would change its size and stop the build
// here.
static_assert(sizeof(ATL::CComVariant) == sizeof(VARIANT), "a CComVariant array must be usable as a VARIANT array");
