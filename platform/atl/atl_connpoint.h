// Connection points and their container. Advise, unadvise and enumeration take the owning
// object's critical section; nothing here fires events, but the owner can read its sinks.
#pragma once

#include <ocidl.h>
#include <olectl.h>

#include <utility>
#include <vector>

#include "atl/atl_enum.h"
#include "atl/atl_object.h"
#include "atl/atl_ptr.h"
#include "atl/atl_sync.h"

namespace ATL {

// A connection point for the outgoing interface *piid, as a base of the owning class T. The
// IConnectionPoint itself is a member object with its own identity whose reference count is the
// owner's, so a held connection point keeps its container alive.
template <class T, const IID* piid>
class IConnectionPointImpl {
public:
    IConnectionPointImpl() : m_point(this) {}
    IConnectionPointImpl(const IConnectionPointImpl&) = delete;
    IConnectionPointImpl& operator=(const IConnectionPointImpl&) = delete;

    IConnectionPoint* GetConnectionPoint() { return &m_point; }

    // The advised sinks (each answered as *piid), copied under the owner's lock.
    std::vector<CComPtr<IUnknown>> GetSinks()
    {
        CComCritSecLock<T> guard(*Owner());
        std::vector<CComPtr<IUnknown>> sinks;
        sinks.reserve(m_sinks.size());
        for (auto& sink : m_sinks)
            sinks.push_back(sink.second);
        return sinks;
    }

private:
    class CPoint final : public IConnectionPoint {
    public:
        explicit CPoint(IConnectionPointImpl* impl) : m_impl(impl) {}

        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (!out)
                return E_POINTER;
            *out = nullptr;
            if (!InlineIsEqualGUID(iid, IID_IUnknown) && !InlineIsEqualGUID(iid, IID_IConnectionPoint))
                return E_NOINTERFACE;
            *out = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_impl->Owner()->GetUnknown()->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_impl->Owner()->GetUnknown()->Release(); }

        STDMETHODIMP GetConnectionInterface(IID* iid) override
        {
            if (!iid)
                return E_POINTER;
            *iid = *piid;
            return S_OK;
        }
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override
        {
            if (!out)
                return E_POINTER;
            *out = nullptr;
            return m_impl->Owner()->GetUnknown()->QueryInterface(IID_IConnectionPointContainer,
                                                                 reinterpret_cast<void**>(out));
        }
        STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override { return m_impl->Advise(sink, cookie); }
        STDMETHODIMP Unadvise(DWORD cookie) override { return m_impl->Unadvise(cookie); }
        STDMETHODIMP EnumConnections(IEnumConnections** out) override { return m_impl->EnumConnections(out); }

    private:
        IConnectionPointImpl* m_impl;
    };

    T* Owner() { return static_cast<T*>(this); }

    HRESULT Advise(IUnknown* sink, DWORD* cookie)
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        CComPtr<IUnknown> events;
        if (FAILED(sink->QueryInterface(*piid, reinterpret_cast<void**>(&events))))
            return CONNECT_E_CANNOTCONNECT;
        try {
            CComCritSecLock<T> guard(*Owner());
            DWORD next = m_nextCookie++;
            if (m_nextCookie == 0)
                m_nextCookie = 1;
            m_sinks.emplace_back(next, std::move(events));
            *cookie = next;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT Unadvise(DWORD cookie)
    {
        CComPtr<IUnknown> removed;
        {
            CComCritSecLock<T> guard(*Owner());
            for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
                if (it->first == cookie) {
                    removed = std::move(it->second);
                    m_sinks.erase(it);
                    break;
                }
            }
        }
        // The sink is released outside the lock: its last Release may call back into us.
        return removed ? S_OK : CONNECT_E_NOCONNECTION;
    }

    HRESULT EnumConnections(IEnumConnections** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try {
            std::vector<CONNECTDATA> data;
            {
                CComCritSecLock<T> guard(*Owner());
                data.reserve(m_sinks.size());
                for (auto& sink : m_sinks)
                    data.push_back(CONNECTDATA{sink.second.p, sink.first});
                // The enumerator copies (and references) the sinks while the list cannot change.
                return CEnumConnections::Create(data.data(), data.size(), Owner()->GetUnknown(), out);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    CPoint m_point;
    std::vector<std::pair<DWORD, CComPtr<IUnknown>>> m_sinks;
    DWORD m_nextCookie = 1;
};

// Rows of a connection-point map: each gives the IConnectionPoint of one base.
using ConnectionPointGetter = IConnectionPoint* (*)(void* self);

}  // namespace ATL

// Connection-point map of a class with IConnectionPointContainerImpl; a class without one has no
// connection points. Rows name the connection-point bases (IConnectionPointImpl<...> or a class
// derived from one).
#define CONNECTION_POINT_MAP_BEGIN(...)                                                  \
public:                                                                                  \
    using ConnectionPointMapClass_ = __VA_ARGS__;                                        \
    static const ::ATL::ConnectionPointGetter* GetConnectionPointMap()                   \
    {                                                                                    \
        static const ::ATL::ConnectionPointGetter points[] = {

#define CONNECTION_POINT_ENTRY(...)                                                      \
    [](void* self) -> IConnectionPoint* {                                                \
        return static_cast<__VA_ARGS__*>(static_cast<ConnectionPointMapClass_*>(self))->GetConnectionPoint(); \
    },

#define CONNECTION_POINT_MAP_END()                                                       \
            nullptr};                                                                    \
        return points;                                                                   \
    }

namespace ATL {

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    // The default map: no connection points. T's own map hides it.
    static const ConnectionPointGetter* GetConnectionPointMap()
    {
        static const ConnectionPointGetter none[] = {nullptr};
        return none;
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try {
            T* owner = static_cast<T*>(this);
            CComCritSecLock<T> guard(*owner);
            std::vector<IConnectionPoint*> points;
            for (const ConnectionPointGetter* get = T::GetConnectionPointMap(); *get; ++get)
                points.push_back((*get)(owner));
            return CEnumConnectionPoints::Create(points.data(), points.size(), owner->GetUnknown(), out);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        T* owner = static_cast<T*>(this);
        for (const ConnectionPointGetter* get = T::GetConnectionPointMap(); *get; ++get) {
            IConnectionPoint* point = (*get)(owner);
            IID candidate;
            if (SUCCEEDED(point->GetConnectionInterface(&candidate)) && InlineIsEqualGUID(candidate, iid)) {
                point->AddRef();
                *out = point;
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }
};

}  // namespace ATL
