// Smart pointers for COM interfaces.
#pragma once

#include <objbase.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace ATL {

// Holds COM interface pointers and keeps their reference counts balanced. The base holder owns one
// reference whenever p is non-null: copying adds one, moving hands it over, and destruction gives
// it back through Release. Attach and Detach pass a reference in or out without changing the
// count. The derived holder keeps the same ownership but fills p by QueryInterface when it is
// given a different interface.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* p) noexcept : p(p)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* other) noexcept
    {
        // The new object is referenced before the old one is released, because the old one may
        // hold the last reference to it. Assigning the pointer already held changes nothing.
        if (other != p) {
            if (other)
                other->AddRef();
            Release();
            p = other;
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        // std::addressof is needed because a plain & would call the overloaded operator, which
        // releases what other holds.
        if (this != std::addressof(other)) {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    // For out-parameters: whatever was held is released first, so nothing leaks.
    T** operator&() noexcept
    {
        Release();
        return &p;
    }
    bool operator!() const noexcept { return p == nullptr; }

    void Release() noexcept
    {
        // p is cleared before the COM call, so code that re-enters this holder while the object is
        // being destroyed finds it empty and cannot release it twice.
        T* old = p;
        if (old) {
            p = nullptr;
            old->Release();
        }
    }
    void Attach(T* other) noexcept
    {
        Release();
        p = other;
    }
    T* Detach() noexcept
    {
        T* old = p;
        p = nullptr;
        return old;
    }
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL) noexcept
    {
        Release();
        return ::CoCreateInstance(clsid, outer, context, __uuidof(T), reinterpret_cast<void**>(&p));
    }
    // Both pointers name the same COM object (compared through IUnknown).
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        if (!p || !other)
            return p == nullptr && other == nullptr;
        // One object may have different addresses for different interfaces, but COM requires its
        // IUnknown pointer to be the same every time, so those are what is compared.
        CComPtr<IUnknown> mine, theirs;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine.p));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs.p));
        return mine.p == theirs.p;
    }

    T* p = nullptr;
};

// A CComPtr filled by QueryInterface from whatever interface it is given.
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* p) noexcept : CComPtr<T>(p) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(IUnknown* other) noexcept { Query(other); }
    // T and IUnknown are excluded so that they reach their own constructors; a T pointer then
    // needs only AddRef and no query.
    template <class Q, class = std::enable_if_t<!std::is_same_v<Q, T> && !std::is_same_v<Q, IUnknown>>>
    CComQIPtr(Q* other) noexcept
    {
        Query(other);
    }

    CComQIPtr& operator=(T* other) noexcept
    {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* other) noexcept
    {
        T* found = nullptr;
        // The query runs before Attach drops the old reference, which may be the one keeping other
        // alive. A null other leaves the holder empty.
        if (other)
            other->QueryInterface(Iid(), reinterpret_cast<void**>(&found));
        this->Attach(found);
        return *this;
    }

    static const IID& Iid()
    {
        if constexpr (piid != nullptr)
            return *piid;
        else
            return __uuidof(T);
    }

private:
    // Writes straight into p without releasing it, so it may run only while p is null, as it is in
    // the constructors.
    template <class Q>
    void Query(Q* other) noexcept
    {
        if (other)
            other->QueryInterface(Iid(), reinterpret_cast<void**>(&this->p));
    }
};

}  // namespace ATL
