// Connection service: the connection with its events and the stream sources it hands out.
#pragma once

#include "host/eventpoint.h"
#include "host/hostobject.h"
#include "host/streamsource.h"

namespace vx {
namespace host {
namespace detail {

class CConnection final : public CHostObject<IConnectionPointContainer, IStreamSource> {
public:
    // The event point gets a plain pointer to this object and forwards its reference counting
    // here. A counted pointer would be a cycle that keeps the connection alive for good.
    explicit CConnection(SharedState state)
        : CHostObject(std::move(state)),
          m_events(static_cast<IConnectionPointContainer*>(this), DIID__IConnectionEvents)
    {
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        return m_events.FindFor(iid, out);
    }

    STDMETHODIMP GetStreamSource(IUnknown** source) override
    {
        if (!source)
            return E_POINTER;
        *source = nullptr;
        StreamSourceKind kind;
        HRESULT result;
        {
            // The request is counted even when it is then refused. Kind and result are copied
            // together under the lock, and the source is created after the lock is released.
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->streamSourceRequests;
            kind = m_state->streamSourceKind;
            result = m_state->streamSourceResult;
        }
        if (FAILED(result))
            return result;
        return CreateStreamSource(kind, source);
    }

    CEventPoint& Events() { return m_events; }

protected:
    IUnknown* Find(REFIID iid) override
    {
        // The object has two interface bases, each convertible to IUnknown. COM identity requires
        // the same IUnknown pointer for each query, so the container's is the one used.
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IConnectionPointContainer))
            return static_cast<IConnectionPointContainer*>(this);
        // IDispatch is answered with the stream source's pointer, so with the flag off neither
        // interface is found and the query falls through to null.
        if (SameIid(iid, __uuidof(IStreamSource)) || SameIid(iid, IID_IDispatch)) {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_state->connectionHasStreamSource)
                return static_cast<IStreamSource*>(this);
        }
        return nullptr;
    }

private:
    CEventPoint m_events;
};

class CConnectionService final : public CHostObject<IVxConnectionSubsystem> {
public:
    // Keeps a counted reference, so the connection lives at least as long as this service, and
    // each request is answered from that same object.
    CConnectionService(SharedState state, IUnknown* connection)
        : CHostObject(std::move(state)), m_connection(connection)
    {
    }

    STDMETHODIMP GetConnection(IUnknown** connection) override
    {
        // The member pointer selects which counter goes up. The request counts whatever HandOut
        // returns.
        CountRequest(&CHostState::connectionRequests);
        return HandOut(m_connection, connection);
    }

private:
    ATL::CComPtr<IUnknown> m_connection;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
