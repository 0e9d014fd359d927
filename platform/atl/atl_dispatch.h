// IDispatch of a dual interface over the module's embedded type library, and ISupportErrorInfo.
#pragma once

#include <oaidl.h>
#include <oleauto.h>

#include "atl/atl_module.h"
#include "atl/atl_ptr.h"

namespace ATL {

// Implements IDispatch for the dual interface I (IID from __uuidof(I) unless given). A class may
// have several: each answers through its own vtable, and sibling duals that declare methods of
// the same name are served by the class's one implementation.
template <class I, const IID* piid = nullptr>
class IDispatchImpl : public I {
public:
    static const IID& InterfaceId()
    {
        if constexpr (piid != nullptr)
            return *piid;
        else
            return __uuidof(I);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        return Module().GetTypeInfo(InterfaceId(), out);
    }

    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        CComPtr<ITypeInfo> info;
        const HRESULT hr = CallTypeInfo(riid, &info);
        if (FAILED(hr))
            return hr;
        return DispGetIDsOfNames(info, names, count, ids);
    }

    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError) override
    {
        CComPtr<ITypeInfo> info;
        const HRESULT hr = CallTypeInfo(riid, &info);
        if (FAILED(hr))
            return hr;
        return DispInvoke(static_cast<I*>(this), info, id, flags, params, result, exception, argError);
    }

private:
    // The type information a call by name or dispid runs on; riid must be IID_NULL.
    static HRESULT CallTypeInfo(REFIID riid, ITypeInfo** info)
    {
        if (!InlineIsEqualGUID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        return Module().GetTypeInfo(InterfaceId(), info);
    }
};

// ISupportErrorInfo answering S_OK for the listed interfaces and S_FALSE for any other.
template <class... Interfaces>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override
    {
        return (false || ... || InlineIsEqualGUID(riid, __uuidof(Interfaces))) ? S_OK : S_FALSE;
    }
};

}  // namespace ATL
