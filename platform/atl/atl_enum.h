// Enumerators over a copy of their items (IEnumVARIANT, IEnumConnections, IEnumConnectionPoints).
#pragma once

#include <ocidl.h>
#include <oleauto.h>

#include <vector>

#include "atl/atl_object.h"
#include "atl/atl_ptr.h"

namespace ATL {

// Copy policies: how an item is copied out of the enumerator and destroyed.
struct CVariantCopy {
    static HRESULT Copy(VARIANT* target, const VARIANT* source)
    {
        // The target is raw memory here (Init's local or the array given to Next), and VariantCopy
        // clears its target first. Without VariantInit it would try to free whatever the leftover
        // bytes seem to name.
        VariantInit(target);
        return VariantCopy(target, const_cast<VARIANT*>(source));
    }
    static void Destroy(VARIANT* item) { VariantClear(item); }
};

// A bitwise copy shares the sink pointer, so each copy takes its own reference and Destroy gives
// it back. A null pUnk is accepted by both.
struct CConnectDataCopy {
    static HRESULT Copy(CONNECTDATA* target, const CONNECTDATA* source)
    {
        *target = *source;
        if (target->pUnk)
            target->pUnk->AddRef();
        return S_OK;
    }
    static void Destroy(CONNECTDATA* item)
    {
        if (item->pUnk)
            item->pUnk->Release();
        item->pUnk = nullptr;
    }
};

// The item is itself an interface pointer: copying adds a reference to the same object instead of
// duplicating it.
template <class I>
struct CInterfacePointerCopy {
    static HRESULT Copy(I** target, I* const* source)
    {
        *target = *source;
        if (*target)
            (*target)->AddRef();
        return S_OK;
    }
    static void Destroy(I** item)
    {
        if (*item)
            (*item)->Release();
        *item = nullptr;
    }
};

// The enumerator object: owns a copy of the items and, optionally, a reference to the object
// that handed it out.
template <class IEnum, class Item, class Copy>
class CEnumOnCopy : public CComObjectRootEx<CComMultiThreadModel>, public IEnum {
public:
    COM_MAP_BEGIN(CEnumOnCopy)
        COM_MAP_ENTRY_IID(__uuidof(IEnum), IEnum)
    COM_MAP_END()

    ~CEnumOnCopy()
    {
        // The vector holds plain structs or raw pointers whose own destruction releases nothing,
        // so what Copy acquired has to be given up here.
        for (Item& item : m_items)
            Copy::Destroy(&item);
    }

    // Copies `count` items; on failure nothing is kept.
    HRESULT Init(const Item* items, size_t count, IUnknown* owner)
    {
        m_owner = owner;
        // With the room reserved, push_back cannot reallocate and throw after a successful Copy,
        // which would leak the copied item.
        m_items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Item copy;
            HRESULT hr = Copy::Copy(&copy, &items[i]);
            if (FAILED(hr))
                return hr;
            m_items.push_back(copy);
        }
        return S_OK;
    }

    // A new enumerator with one reference.
    static HRESULT Create(const Item* items, size_t count, IUnknown* owner, IEnum** out, size_t position = 0)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CComObject<CEnumOnCopy>* object = nullptr;
        HRESULT hr = CComObject<CEnumOnCopy>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        // CreateInstance returns the object with a count of 0 and the holder takes the first
        // reference. Each failure return below therefore destroys the object together with the
        // items Init had already copied; Detach passes the reference to the caller.
        CComPtr<IEnum> holder(static_cast<IEnum*>(object));
        try {
            hr = object->Init(items, count, owner);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (FAILED(hr))
            return hr;
        // Clamped to the end, because Skip subtracts the position from the size and would wrap
        // around if it were larger.
        object->m_position = position < count ? position : count;
        *out = holder.Detach();
        return S_OK;
    }

    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!items)
            return E_POINTER;
        // A null `fetched` is accepted only for up to one item, where S_OK or S_FALSE alone tells
        // whether it was delivered.
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG done = 0;
        while (done < count && m_position < m_items.size()) {
            HRESULT hr = Copy::Copy(&items[done], &m_items[m_position]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < done; ++i)
                    Copy::Destroy(&items[i]);
                return hr;
            }
            ++done;
            ++m_position;
        }
        if (fetched)
            *fetched = done;
        // With 5 items and the position at 3, Next(4) copies two, sets `fetched` to 2 and returns
        // S_FALSE.
        return done == count ? S_OK : S_FALSE;
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        size_t left = m_items.size() - m_position;
        // With 5 items and the position at 3, Skip(2) and Skip(4) both end at 5, but only the
        // second returns S_FALSE.
        if (count > left) {
            m_position = m_items.size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }

    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(IEnum** out) override
    {
        // The clone copies the items again and starts at the current position; afterwards the two
        // advance independently.
        return Create(m_items.data(), m_items.size(), m_owner, out, m_position);
    }

private:
    std::vector<Item> m_items;
    size_t m_position = 0;
    CComPtr<IUnknown> m_owner;
};

using CEnumVariant = CEnumOnCopy<IEnumVARIANT, VARIANT, CVariantCopy>;
using CEnumConnections = CEnumOnCopy<IEnumConnections, CONNECTDATA, CConnectDataCopy>;
using CEnumConnectionPoints = CEnumOnCopy<IEnumConnectionPoints, IConnectionPoint*, CInterfacePointerCopy<IConnectionPoint>>;

// IEnumVARIANT over a copy of `items`, holding a reference to `owner` (may be null).
inline HRESULT CreateEnumVariant(const VARIANT* items, size_t count, IUnknown* owner, IEnumVARIANT** out)
{
    return CEnumVariant::Create(items, count, owner, out);
}

}  // namespace ATL
