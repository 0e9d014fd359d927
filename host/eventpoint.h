// A connection point for one dispinterface, used by the connection and the indication source.
#pragma once

#include <olectl.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

// A connection point for one dispinterface, part of its container (shares its reference count).
class CEventPoint final : public IConnectionPoint {
public:
    CEventPoint(IUnknown* container, const IID& events) : m_container(container), m_events(events) {}

    // The container's FindConnectionPoint: this point, for its own event interface only.
    HRESULT FindFor(REFIID iid, IConnectionPoint** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!SameIid(iid, m_events))
            return CONNECT_E_NOCONNECTION;
        *out = this;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!SameIid(iid, IID_IUnknown) && !SameIid(iid, IID_IConnectionPoint))
            return E_NOINTERFACE;
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_container->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_container->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_events;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out)
            return E_POINTER;
        return m_container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        ATL::CComPtr<IDispatch> events;
        if (FAILED(sink->QueryInterface(m_events, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const DWORD next = m_nextCookie++;
            m_sinks.emplace(next, events);
            *cookie = next;
        }
        if (const DISPID dispid = m_fireOnAdvise.exchange(0))
            FireAndWait(dispid);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        ATL::CComPtr<IDispatch> removed;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_sinks.find(cookie);
            if (found == m_sinks.end())
                return CONNECT_E_NOCONNECTION;
            removed = found->second;
            m_sinks.erase(found);
        }
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    long Count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<long>(m_sinks.size());
    }

    // Calls every advised sink, with no lock held (a handler may advise or unadvise).
    void Fire(DISPID dispid, DISPPARAMS& params)
    {
        std::vector<ATL::CComPtr<IDispatch>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& sink : m_sinks)
                sinks.push_back(sink.second);
        }
        for (auto& sink : sinks)
            sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }

    // The next Advise fires dispid (no arguments) on a thread of the host's and returns only when
    // the event was handled, or after kAdviseEventWaitMs.
    void FireDuringNextAdvise(DISPID dispid) { m_fireOnAdvise = dispid; }
    long EventsHandledDuringAdvise() const { return m_handledDuringAdvise; }

    void Clear()
    {
        std::map<DWORD, ATL::CComPtr<IDispatch>> released;
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }

private:
    static constexpr DWORD kAdviseEventWaitMs = 5000;

    void FireAndWait(DISPID dispid)
    {
        // Shared with the thread, which a handler that never returns would leave behind.
        std::shared_ptr<void> handled(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
        if (!handled.get())
            return;
        AddRef();
        std::thread([this, dispid, handled] {
            const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            DISPPARAMS params = {nullptr, nullptr, 0, 0};
            Fire(dispid, params);
            SetEvent(handled.get());
            if (SUCCEEDED(init))
                CoUninitialize();
            Release();
        }).detach();
        if (WaitForSingleObject(handled.get(), kAdviseEventWaitMs) == WAIT_OBJECT_0)
            ++m_handledDuringAdvise;
    }

    IUnknown* m_container;
    IID m_events;
    std::atomic<DISPID> m_fireOnAdvise{0};
    std::atomic<long> m_handledDuringAdvise{0};
    mutable std::mutex m_lock;
    std::map<DWORD, ATL::CComPtr<IDispatch>> m_sinks;
    DWORD m_nextCookie = 1;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
