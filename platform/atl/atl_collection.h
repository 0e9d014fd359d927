// The read-only COM collection over a vector of interface pointers.
#pragma once

#include <oaidl.h>
#include <oleauto.h>

#include <new>
#include <vector>

#include "atl/atl_dispatch.h"
#include "atl/atl_enum.h"
#include "atl/atl_ptr.h"
#include "atl/atl_variant.h"

namespace ATL {

// Copy policy of the collection: an item leaves as a new reference, either as the item
// interface or as a VT_DISPATCH VARIANT. The item's own dual is used as its IDispatch (not a
// QueryInterface), so an enumerated item scripts as the interface the collection holds.
template <class Item>
struct CInterfaceCopy {
    static HRESULT Copy(Item** target, Item* source)
    {
        *target = source;
        if (source)
            source->AddRef();
        return S_OK;
    }
    static HRESULT Copy(VARIANT* target, Item* source)
    {
        VariantInit(target);
        target->vt = VT_DISPATCH;
        target->pdispVal = static_cast<IDispatch*>(source);
        if (source)
            source->AddRef();
        return S_OK;
    }
};

// Implements the three collection methods of the dual collection interface I, which must
// declare them as
//   [propget, id(1)] HRESULT Count([out, retval] long* count);                 // get_Count
//   [propget, id(DISPID_VALUE)] HRESULT Item([in] long index, [out, retval] Item** item);
//   [propget, id(DISPID_NEWENUM), restricted] HRESULT _NewEnum([out, retval] IUnknown** e);
// The class adds its own Add/Clear methods over m_coll (one owned reference per element).
template <class I, class Item, const IID* piid = nullptr>
class IInterfaceCollectionImpl : public IDispatchImpl<I, piid> {
public:
    STDMETHODIMP get_Count(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<long>(m_coll.size());
        return S_OK;
    }

    // 1-based: below 1 E_INVALIDARG, past the end E_FAIL.
    STDMETHODIMP get_Item(long index, Item** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (index < 1)
            return E_INVALIDARG;
        if (static_cast<unsigned long>(index) > m_coll.size())
            return E_FAIL;
        return CInterfaceCopy<Item>::Copy(item, m_coll[static_cast<size_t>(index) - 1].p);
    }

    // An IEnumVARIANT over a copy of the items, holding a reference to the collection.
    STDMETHODIMP get__NewEnum(IUnknown** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try {
            std::vector<CComVariant> items(m_coll.size());
            for (size_t i = 0; i < m_coll.size(); ++i)
                CInterfaceCopy<Item>::Copy(&items[i], m_coll[i].p);
            CComPtr<IEnumVARIANT> enumerator;
            HRESULT hr = CreateEnumVariant(items.data(), items.size(), static_cast<I*>(this), &enumerator);
            if (FAILED(hr))
                return hr;
            *out = enumerator.Detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

protected:
    std::vector<CComPtr<Item>> m_coll;
};

}  // namespace ATL
