// WLAN service: hands out the objects the test placed in its slots.
#pragma once

#include "host/hostobject.h"

namespace vx {
namespace host {
namespace detail {

class CWlanService final : public CHostObject<IVxWlanSubsystem> {
public:
    using CHostObject::CHostObject;

    // References beyond the host's own two (its handle and the subsystem access's list).
    long OutstandingReferences() const { return ReferenceCount() - 2; }

    STDMETHODIMP GetTransmitter(IUnknown** transmitter) override { return Slot(WlanSlot::Transmitter, transmitter); }
    STDMETHODIMP GetReceiver(IUnknown** receiver) override { return Slot(WlanSlot::Receiver, receiver); }
    STDMETHODIMP GetConfiguration(IUnknown** configuration) override
    {
        return Slot(WlanSlot::Configuration, configuration);
    }

private:
    HRESULT Slot(WlanSlot slot, IUnknown** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        ATL::CComPtr<IUnknown> object;
        HRESULT hr;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            auto& state = m_state->wlan[WlanIndex(slot)];
            ++state.requests;
            object = state.object;
            hr = state.hr;
        }
        if (FAILED(hr))
            return hr;
        HandOut(object, out);
        return hr;
    }
};

}  // namespace detail
}  // namespace host
}  // namespace vx
