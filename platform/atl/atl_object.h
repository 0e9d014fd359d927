// COM identity of a class: the object root with its threading model, the interface map,
// CComObject (reference counting, FinalConstruct/FinalRelease) and CComCoClass.
#pragma once

#include <cguid.h>
#include <objbase.h>

#include <new>
#include <utility>

#include "atl/atl_module.h"
#include "atl/atl_sync.h"
#include "vx_common/classname.h"

namespace ATL {

// One row of an interface map. An interface row has `iid` and `cast` (this -> interface
// pointer); a chain row has only `chain`, which searches a base class's map; the last row is
// all null.
struct ComMapEntry {
    const IID* iid;
    void* (*cast)(void* self);
    HRESULT (*chain)(void* self, REFIID iid, void** out);
};

// QueryInterface over a map: rows are tried in order and the first match wins; IUnknown is
// always the first row's pointer, so the object has one identity.
inline HRESULT QueryInterfaceFromMap(void* self, const ComMapEntry* entries, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (InlineIsEqualGUID(iid, IID_IUnknown) && entries[0].cast) {
        IUnknown* unknown = static_cast<IUnknown*>(entries[0].cast(self));
        unknown->AddRef();
        *out = unknown;
        return S_OK;
    }
    for (const ComMapEntry* entry = entries; entry->cast || entry->chain; ++entry) {
        if (entry->cast) {
            if (InlineIsEqualGUID(iid, *entry->iid)) {
                IUnknown* found = static_cast<IUnknown*>(entry->cast(self));
                found->AddRef();
                *out = found;
                return S_OK;
            }
        } else if (entry->chain(self, iid, out) == S_OK) {
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

}  // namespace ATL

// Interface map macros; see atl.h for an example. COM_MAP_BEGIN leaves the class in `public:`.
#define COM_MAP_BEGIN(...)                                                               \
public:                                                                                  \
    using ComMapClass_ = __VA_ARGS__;                                                    \
    static const ::ATL::ComMapEntry* GetComMapEntries()                                  \
    {                                                                                    \
        static const ::ATL::ComMapEntry entries[] = {

// The interface I, answered with this class's I pointer.
#define COM_MAP_ENTRY(I) COM_MAP_ENTRY_IID(__uuidof(I), I)

// The interface with this IID, answered with this class's I pointer.
#define COM_MAP_ENTRY_IID(iidExpr, I)                                                    \
    {&(iidExpr),                                                                         \
     [](void* self) -> void* { return static_cast<I*>(static_cast<ComMapClass_*>(self)); }, \
     nullptr},

// The interface I answered with the pointer of Via (which derives from I), e.g.
// COM_MAP_ENTRY_AS(IDispatch, IFoo): IDispatch is the IFoo pointer.
#define COM_MAP_ENTRY_AS(I, ...)                                                         \
    {&__uuidof(I),                                                                       \
     [](void* self) -> void* {                                                           \
         using Via_ = __VA_ARGS__;                                                       \
         return static_cast<I*>(static_cast<Via_*>(static_cast<ComMapClass_*>(self)));   \
     },                                                                                  \
     nullptr},

// Continues the search in the map of a base class (which has its own COM_MAP_BEGIN..END).
#define COM_MAP_CHAIN(...)                                                               \
    {nullptr, nullptr, [](void* self, REFIID iid, void** out) -> HRESULT {               \
         using ChainBase_ = __VA_ARGS__;                                                 \
         ChainBase_* base = static_cast<ChainBase_*>(static_cast<ComMapClass_*>(self));  \
         return ::ATL::QueryInterfaceFromMap(base, ChainBase_::GetComMapEntries(), iid, out); \
     }},

#define COM_MAP_END()                                                                    \
            {nullptr, nullptr, nullptr}};                                                \
        return entries;                                                                  \
    }                                                                                    \
    HRESULT ComMapQueryInterface(REFIID iid, void** out)                                 \
    {                                                                                    \
        return ::ATL::QueryInterfaceFromMap(this, GetComMapEntries(), iid, out);         \
    }                                                                                    \
    IUnknown* GetUnknown()                                                               \
    {                                                                                    \
        return static_cast<IUnknown*>(GetComMapEntries()[0].cast(this));                 \
    }

namespace ATL {

class CComObjectRootBase {
public:
    // Hooks of CComObject: FinalConstruct after construction (a failure destroys the new
    // object), FinalRelease before destruction (also after a failed FinalConstruct).
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
};

// The reference count and the object's critical section. Methods do not take the critical
// section; code that needs it calls Lock()/Unlock() (or CComCritSecLock<T>).
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    using ThreadModelType = ThreadModel;

    CComObjectRootEx() = default;
    CComObjectRootEx(const CComObjectRootEx&) = delete;
    CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_refCount); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_refCount); }
    void Lock() { m_critSec.Lock(); }
    void Unlock() { m_critSec.Unlock(); }

protected:
    LONG m_refCount = 0;

private:
    typename ThreadModel::AutoCriticalSection m_critSec;
};

// The creatable form of a class T built on CComObjectRootEx with a COM map. A live object holds
// the module (lock count).
template <class T>
class CComObject final : public T {
public:
    CComObject() { Module().Lock(); }
    ~CComObject()
    {
        // Far from zero, so AddRef/Release pairs inside FinalRelease cannot destroy it again.
        this->m_refCount = kDestroying;
        this->FinalRelease();
        Module().Unlock();
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return this->ComMapQueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return this->InternalAddRef(); }
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = this->InternalRelease();
        if (left == 0)
            delete this;
        return left;
    }

    // A new object with a reference count of 0 (the caller takes the first reference), after
    // FinalConstruct succeeded. An exception from FinalConstruct destroys the object and
    // propagates to the caller.
    static HRESULT CreateInstance(CComObject** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CComObject* object = nullptr;
        try {
            object = new CComObject();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = E_FAIL;
        object->InternalAddRef();  // keeps FinalConstruct's own AddRef/Release from destroying it
        try {
            hr = object->FinalConstruct();
        } catch (...) {
            object->InternalRelease();
            delete object;
            throw;
        }
        object->InternalRelease();
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        *out = object;
        return hr;
    }

private:
    static constexpr LONG kDestroying = 0x40000000;
};

// Creates a CComObject<T> and answers `iid` from it (the class factory's creator). Failures of
// construction come back as HRESULTs, never as exceptions.
template <class T>
HRESULT CreateComObject(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        CComObject<T>* object = nullptr;
        HRESULT hr = CComObject<T>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        object->AddRef();
        hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The class's CLSID; classes that only the library creates keep the default GUID_NULL and are
// not in the object map.
template <class T, const CLSID* pclsid = &GUID_NULL>
class CComCoClass {
public:
    static const CLSID& GetObjectCLSID() { return *pclsid; }

    // A new object answered as Q, with one reference.
    template <class Q>
    static HRESULT CreateInstance(Q** out)
    {
        return CreateComObject<T>(__uuidof(Q), reinterpret_cast<void**>(out));
    }
};

// The object-map row of a creatable class T (needs VX_CLASS_NAME(T) and a non-null CLSID).
template <class T>
ObjectMapEntry ObjectEntry()
{
    return ObjectMapEntry{&T::GetObjectCLSID(), &CreateComObject<T>, VxClassName<T>::value};
}

}  // namespace ATL
