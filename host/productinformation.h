// Product-information service: product detection and the indication source.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "host/eventpoint.h"
#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

constexpr DISPID kIndicationDispid = 1;

// The product-type object of slot 7 answers the host's product type text (present while there
// is one); a product object answers its own type designator and presence.
class CProductType final : public CHostObject<IVxProductType> {
public:
    using CHostObject::CHostObject;
    // This constructor alone sets m_own, so the object answers from its own two values. The
    // inherited constructor leaves m_own false, and the answers then follow the host's state.
    CProductType(SharedState state, std::wstring typeDesignator, bool present)
        : CHostObject(std::move(state)), m_own(true), m_typeDesignator(std::move(typeDesignator)), m_present(present)
    {
    }

    STDMETHODIMP GetProductType(BSTR* productType) override
    {
        if (!productType)
            return E_POINTER;
        // Text() returns a copy, so the allocation runs without the state's lock. An empty text
        // still succeeds: SysAllocStringLen gives a BSTR of length 0, not null. The caller owns
        // the string.
        const std::wstring text = Text();
        *productType = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *productType ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP IsPresent(VARIANT_BOOL* present) override
    {
        if (!present)
            return E_POINTER;
        *present = (m_own ? m_present : !Text().empty()) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    // Own values are constant and need no lock. The host's text is read at each call, so a later
    // SetProductTypeText also changes what objects already handed out answer. This path takes the
    // state's lock, so the caller must not hold it.
    std::wstring Text() const
    {
        if (m_own)
            return m_typeDesignator;
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->productTypeText;
    }

    const bool m_own = false;
    const std::wstring m_typeDesignator;
    const bool m_present = false;
};

class CProductDetection final : public CHostObject<IProductDetection> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }

    STDMETHODIMP GetProductTypeObject(IUnknown** productType) override
    {
        if (!productType)
            return E_POINTER;
        *productType = nullptr;
        HRESULT result = S_OK;
        {
            // The request is counted before the scripted result is judged, so requests that then
            // fail are counted too.
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->productTypeRequests;
            result = m_state->productTypeResult;
        }
        if (FAILED(result))
            return result;
        // A host object starts with zero references. The smart pointer raises the count to 1, and
        // Detach passes that one reference to the caller. Each successful call creates a new
        // object.
        ATL::CComPtr<IUnknown> object(static_cast<IVxProductType*>(new CProductType(m_state)));
        *productType = object.Detach();
        return S_OK;
    }

    STDMETHODIMP GetProductObject(IUnknown** product) override
    {
        if (!product)
            return E_POINTER;
        *product = nullptr;
        // Copying the pointer under the lock adds a reference, so SetProductObject on another
        // thread cannot free the object before HandOut uses it. HandOut runs after the unlock
        // because it calls into the object, whose code may need the same lock.
        ATL::CComPtr<IUnknown> object;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->productObjectRequests;
            object = m_state->productObject;
        }
        // HandOut would answer S_OK with a null pointer here, so a missing product gets its own
        // error first.
        if (!object)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        return HandOut(object, product);
    }

    // Keeps a reference to the sink until Unregister or Clear. The same sink registered twice gets
    // two cookies, for example 1 and 2, and receives an event twice. A null sink is refused before
    // the flags are recorded.
    STDMETHODIMP Register(IProductDetectionEvents2* sink, long flags, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->lastRegistrationFlags = flags;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        const DWORD next = m_nextCookie++;
        m_sinks.emplace(next, ATL::CComPtr<IProductDetectionEvents2>(sink));
        *cookie = next;
        return S_OK;
    }

    STDMETHODIMP Unregister(DWORD cookie) override
    {
        // Declared before the guard, so it is destroyed after the unlock. A last release may run
        // the sink's destructor, which can then call back into this object without blocking on
        // m_lock.
        ATL::CComPtr<IProductDetectionEvents2> removed;
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_sinks.find(cookie);
        if (found == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        removed = found->second;
        m_sinks.erase(found);
        return S_OK;
    }

    long Count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<long>(m_sinks.size());
    }

    // Any value of which other than 1 selects ProductEvent2. Sinks are called in cookie order and
    // their results are ignored. The loop works on copied references without the lock, so a sink
    // may register or unregister during the event; one removed meanwhile can still receive it.
    void Fire(int which, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product, long value)
    {
        std::vector<ATL::CComPtr<IProductDetectionEvents2>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& sink : m_sinks)
                sinks.push_back(sink.second);
        }
        for (auto& sink : sinks) {
            if (which == 1)
                sink->ProductEvent1(flag1, flag2, flag3, product, value);
            else
                sink->ProductEvent2(flag1, flag2, flag3, product, value);
        }
    }

    void Clear()
    {
        // The swap empties the map under the lock; the sinks are released afterwards, once the
        // guard is gone.
        std::map<DWORD, ATL::CComPtr<IProductDetectionEvents2>> released;
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }

protected:
    // IDispatch is not answered. With detectionAnswersInterface off, IUnknown still succeeds, so
    // HandOut can deliver the object and the later query for IProductDetection fails with
    // E_NOINTERFACE.
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IUnknown))
            return static_cast<IProductDetection*>(this);
        if (SameIid(iid, __uuidof(IProductDetection))) {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_state->detectionAnswersInterface)
                return static_cast<IProductDetection*>(this);
        }
        return nullptr;
    }

private:
    mutable std::mutex m_lock;
    std::map<DWORD, ATL::CComPtr<IProductDetectionEvents2>> m_sinks;
    // Starts at 1 because Register leaves 0 in the cookie of a refused call.
    DWORD m_nextCookie = 1;
};

class CIndicationSource final : public CHostObject<IVxIndicationSource, IConnectionPointContainer> {
public:
    explicit CIndicationSource(SharedState state)
        : CHostObject(std::move(state)), m_events(static_cast<IVxIndicationSource*>(this), DIID__IIndicationEvents)
    {
    }

    // Counts the call and leaves the recorded subscriptions alone, so a test can still read the
    // earlier Subscribe calls in order, duplicates included.
    STDMETHODIMP UnsubscribeAll() override
    {
        CountRequest(&CHostState::unsubscribeCalls);
        return S_OK;
    }
    STDMETHODIMP Subscribe(long resource) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->subscriptions.push_back(resource);
        return S_OK;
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

    CEventPoint& Events() { return m_events; }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IConnectionPointContainer))
            return static_cast<IConnectionPointContainer*>(this);
        // The qualified name reaches the base version; an unqualified call would enter this
        // override again without end.
        return CHostObject::Find(iid);
    }

private:
    CEventPoint m_events;
};

// Keeps its own references to the two objects, so they live at least as long as the service. Both
// are delivered as IUnknown, and the caller queries for the interface it needs.
class CProductInformationService final : public CHostObject<IVxProductInformationSubsystem> {
public:
    CProductInformationService(SharedState state, IUnknown* indications, IUnknown* detection)
        : CHostObject(std::move(state)), m_indications(indications), m_detection(detection)
    {
    }

    STDMETHODIMP GetIndicationSource(IUnknown** source) override { return HandOut(m_indications, source); }
    STDMETHODIMP GetProductDetection(IUnknown** detection) override { return HandOut(m_detection, detection); }

private:
    ATL::CComPtr<IUnknown> m_indications;
    ATL::CComPtr<IUnknown> m_detection;
};

}  // namespace detail
}  // namespace host
}  // namespace vx
