// A sink for a dispinterface of events: an IDispatch whose Invoke calls the owner's handler for
// the dispid with the arguments converted to the handler's parameter types.
//
// The sink is its own small COM object. The owner holds it; the event source holds it once
// advised; the owner is reached through a plain pointer, so an advised sink never keeps its owner
// alive. When the owner goes away the sink is detached and later events are ignored.
//
//   class CClient {
//       void OnInitialized();
//       void OnMessage(VARIANT message, long resource);
//       ATL::CDispEventSink<CClient> m_events{this, DIID__IEvents, {
//           ATL::SinkEntry<&CClient::OnInitialized>(3),
//           ATL::SinkEntry<&CClient::OnMessage>(1)}};
//   };
//   m_events.Advise(source); ... m_events.Unadvise(source);
#pragma once

#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "atl/atl_module.h"
#include "atl/atl_ptr.h"
#include "atl/atl_sync.h"
#include "atl/atl_unknown.h"
#include "atl/atl_variant.h"

namespace ATL {

// How one handler parameter type is taken from a VARIANT argument.
template <class A>
struct SinkArgument;

template <>
struct SinkArgument<VARIANT> {
    static HRESULT From(VARIANTARG& argument, CComVariant& holder)
    {
        return VariantCopyInd(&holder, &argument);
    }
    static VARIANT Get(CComVariant& holder) { return holder; }
};

template <>
struct SinkArgument<long> {
    static HRESULT From(VARIANTARG& argument, CComVariant& holder)
    {
        return VariantChangeType(&holder, &argument, 0, VT_I4);
    }
    static long Get(CComVariant& holder) { return holder.lVal; }
};

using SinkCallFunc = HRESULT (*)(void* owner, DISPPARAMS* params, UINT* argError);

struct SinkEntryData {
    DISPID dispid;
    SinkCallFunc call;
};

template <auto Handler>
struct SinkCall;

template <class Owner, class R, class... Args, R (Owner::*Handler)(Args...)>
struct SinkCall<Handler> {
    static constexpr UINT kCount = sizeof...(Args);

    static HRESULT Invoke(void* owner, DISPPARAMS* params, UINT* argError)
    {
        UINT given = params ? params->cArgs : 0;
        if (given != kCount)
            return DISP_E_BADPARAMCOUNT;
        if (params && params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        CComVariant holders[kCount + 1];
        HRESULT hr = Convert<0, Args...>(params, holders, argError);
        if (FAILED(hr))
            return hr;
        Call(static_cast<Owner*>(owner), holders, std::index_sequence_for<Args...>());
        return S_OK;
    }

private:
    template <UINT Index>
    static HRESULT Convert(DISPPARAMS*, CComVariant*, UINT*)
    {
        return S_OK;
    }
    // Arguments arrive last first: parameter i is rgvarg[count - 1 - i].
    template <UINT Index, class A, class... Rest>
    static HRESULT Convert(DISPPARAMS* params, CComVariant* holders, UINT* argError)
    {
        UINT position = kCount - 1 - Index;
        HRESULT hr = SinkArgument<std::decay_t<A>>::From(params->rgvarg[position], holders[Index]);
        if (FAILED(hr)) {
            if (argError)
                *argError = position;
            return DISP_E_TYPEMISMATCH;
        }
        return Convert<Index + 1, Rest...>(params, holders, argError);
    }
    template <size_t... I>
    static void Call(Owner* owner, CComVariant* holders, std::index_sequence<I...>)
    {
        (void)holders;
        (owner->*Handler)(SinkArgument<std::decay_t<Args>>::Get(holders[I])...);
    }
};

// The table row for one dispid; the handler's parameters give the fixed parameter info
// (supported types: VARIANT, long).
template <auto Handler>
constexpr SinkEntryData SinkEntry(DISPID dispid)
{
    return SinkEntryData{dispid, &SinkCall<Handler>::Invoke};
}

// The COM object behind CDispEventSink.
class CDispEventSinkObject final : public CStandaloneUnknown<IDispatch> {
public:
    CDispEventSinkObject(void* owner, const IID& events, std::vector<SinkEntryData> entries)
        : m_owner(owner), m_events(events), m_entries(std::move(entries))
    {
        Module().Lock();
    }

    // Waits for a handler in progress on another thread; later events reach nothing.
    void Detach() { m_gate.Close(); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out) override
    {
        if (out)
            *out = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }

    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                        UINT* argError) override
    {
        if (!InlineIsEqualGUID(riid, IID_NULL))
            return DISP_E_UNKNOWNINTERFACE;
        if (result)
            VariantInit(result);
        for (const SinkEntryData& entry : m_entries) {
            if (entry.dispid != id)
                continue;
            // Counted during the call, so the owner cannot detach (be destroyed) under a handler.
            CCallGate::Pass pass(m_gate);
            if (!pass)
                return S_OK;
            try {
                return entry.call(m_owner, params, argError);
            } catch (...) {
                return E_UNEXPECTED;  // a handler's failure must not cross the COM boundary
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ~CDispEventSinkObject() override { Module().Unlock(); }

    // The dispinterface of the events, answered with the IDispatch pointer.
    bool Answers(REFIID iid) const override { return InlineIsEqualGUID(iid, m_events) != 0; }

    CCallGate m_gate;
    void* const m_owner;
    IID m_events;
    std::vector<SinkEntryData> m_entries;
};

// The owner's handle on its sink: the advise cookie and the sink object.
template <class Owner>
class CDispEventSink {
public:
    static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

    CDispEventSink(Owner* owner, const IID& events, std::initializer_list<SinkEntryData> entries)
        : m_events(events), m_sink(new CDispEventSinkObject(owner, events, entries))
    {
    }
    ~CDispEventSink()
    {
        m_sink->Detach();
        m_sink->Release();
    }
    CDispEventSink(const CDispEventSink&) = delete;
    CDispEventSink& operator=(const CDispEventSink&) = delete;

    // Advises the sink on the source's connection point for the event interface.
    HRESULT Advise(IUnknown* source)
    {
        if (!source)
            return E_POINTER;
        if (m_cookie != kNotAdvised)
            return CONNECT_E_ADVISELIMIT;
        CComPtr<IConnectionPoint> point;
        HRESULT hr = FindPoint(source, &point);
        if (FAILED(hr))
            return hr;
        DWORD cookie = 0;
        hr = point->Advise(m_sink, &cookie);
        if (SUCCEEDED(hr))
            m_cookie = cookie;
        return hr;
    }

    HRESULT Unadvise(IUnknown* source)
    {
        if (!source)
            return E_POINTER;
        if (m_cookie == kNotAdvised)
            return CONNECT_E_NOCONNECTION;
        CComPtr<IConnectionPoint> point;
        HRESULT hr = FindPoint(source, &point);
        if (FAILED(hr))
            return hr;
        hr = point->Unadvise(m_cookie);
        m_cookie = kNotAdvised;
        return hr;
    }

    DWORD Cookie() const { return m_cookie; }
    bool IsAdvised() const { return m_cookie != kNotAdvised; }
    IDispatch* GetSink() const { return m_sink; }

private:
    HRESULT FindPoint(IUnknown* source, IConnectionPoint** point)
    {
        CComPtr<IConnectionPointContainer> container;
        HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            return hr;
        return container->FindConnectionPoint(m_events, point);
    }

    IID m_events;
    DWORD m_cookie = kNotAdvised;
    CDispEventSinkObject* m_sink;
};

}  // namespace ATL
