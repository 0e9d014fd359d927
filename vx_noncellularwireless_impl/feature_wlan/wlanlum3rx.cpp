/*
 * Passes receiver calls on to an object obtained from the host's WLAN service and performs one
 * reading, ReadRssi, over its own stream. Forwarded methods go through Forward, which calls
 * GetWlanRx for the cached object and then runs the call on it. ReadRssi bypasses that object: it
 * asks m_framing for the access type and sends its request on the default stream. m_receiverLock
 * guards the cached pointer only, not the calls made through it.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3rx.h"

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxrequests.h"

using namespace vx::wlan;

namespace {
// The argument is turned into text and joined to its neighbours at compile time, so a tag does not
// change when code around it moves.
#define VX_WLANLUM3RX_TAG(line) "feature_wlan\\wlanlum3rx(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanLum3Rx", VX_WLANLUM3RX_TAG(393), &StandardStatusTable(), true,
                                          false};

constexpr char kTagReadRssiSecurity[] = VX_WLANLUM3RX_TAG(259);
constexpr char kTagReadRssiSend[] = VX_WLANLUM3RX_TAG(282);
constexpr char kTagWlanService[] = VX_WLANLUM3RX_TAG(332);

#undef VX_WLANLUM3RX_TAG
}  // namespace

// m_framing is the first member declared, so it receives *this before m_receiverLock and
// m_receiver are constructed.
CWlanLum3Rx::CWlanLum3Rx() : m_framing(*this, kFramingTraits) {}

void CWlanLum3Rx::FinalRelease()
{
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
    ATL::CComPtr<IWlanRx2> released;
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_receiverLock);
        // Only the pointer is moved under the lock; the reference is dropped when `released` goes
        // out of scope, after the guard, so no foreign Release runs while the lock is held.
        released.Attach(m_receiver.Detach());
    }
}

HRESULT CWlanLum3Rx::GetWlanRx(ATL::CComPtr<IWlanRx2>& receiver)
{
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_receiverLock);
        if (m_receiver) {
            receiver = m_receiver;
            return S_OK;
        }
    }
    // Declared before the later guard and so destroyed after it: a surplus reference is released
    // outside the lock.
    ATL::CComPtr<IWlanRx2> fetched;
    const HRESULT hr = Ozm::MethodBoundary(GetLog(), [&] {
        ISubsystemAccess* access = GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_Wlan, &service), kTagWlanService, GetLog());
        // The query yields null both for a missing service and for one without this interface, so
        // both end in the same error.
        ATL::CComQIPtr<IVxWlanSubsystem> wlanService(service);
        if (!wlanService)
            return kErrNoWlanService;
        ATL::CComPtr<IUnknown> object;
        wlanService->GetReceiver(&object);  // only the object counts, not the HRESULT
        // An object without IWlanRx2 cannot take the calls: nothing is called on it.
        ATL::CComQIPtr<IWlanRx2> typed(object);
        if (!typed)
            return kErrNoReceiverObject;
        fetched = typed;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // The fetch ran unlocked, so two threads may both get here. The first stored object wins and
    // both callers receive it.
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_receiverLock);
    if (!m_receiver)
        m_receiver = fetched;
    receiver = m_receiver;
    return S_OK;
}

// The pointer is passed on unchecked. If the receiver cannot be fetched, the lambda does not run
// and *quality is not written.
STDMETHODIMP CWlanLum3Rx::GetSignalQuality(long* quality)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->GetSignalQuality(quality); });
}

STDMETHODIMP CWlanLum3Rx::GetSignalStrength(long* strength)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->GetSignalStrength(strength); });
}

// No test state is kept here. Starting, reading, clearing and stopping reach the same object
// because GetWlanRx keeps it until FinalRelease.
STDMETHODIMP CWlanLum3Rx::StartRxPer(long channel, long sequenceNumberingMode)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->StartRxPer(channel, sequenceNumberingMode); });
}

STDMETHODIMP CWlanLum3Rx::GetRxPerResults(IWlanRxPerResults** results)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->GetRxPerResults(results); });
}

STDMETHODIMP CWlanLum3Rx::StopRx()
{
    return Forward([&](IWlanRx2* receiver) { return receiver->StopRx(); });
}

STDMETHODIMP CWlanLum3Rx::ClearRxPerResult()
{
    return Forward([&](IWlanRx2* receiver) { return receiver->ClearRxPerResult(); });
}

STDMETHODIMP CWlanLum3Rx::ReadRssiTuningResult(IWlanRssiTuningResult** result)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->ReadRssiTuningResult(result); });
}

STDMETHODIMP CWlanLum3Rx::WriteRssiTuningResult(IWlanRssiTuningResult* result)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->WriteRssiTuningResult(result); });
}

STDMETHODIMP CWlanLum3Rx::CreateRssiTuningResult(IWlanRssiTuningResult** result)
{
    return Forward([&](IWlanRx2* receiver) { return receiver->CreateRssiTuningResult(result); });
}

STDMETHODIMP CWlanLum3Rx::ReadRssi(long* rssi)
{
    CTraceScope trace("CWlanLum3Rx::ReadRssi", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagReadRssiSecurity);
        if (!rssi)
            return Error(kErrNullPointer);
        long accessType = kAccessTypeNotSet;
        // Only the access type is wanted, hence the null first argument. A failure returns before
        // any stream is requested.
        const HRESULT typeQuery = m_framing.GetWlanType(nullptr, &accessType);
        if (FAILED(typeQuery))
            return typeQuery;
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        // Replies are judged by a status table of their own, not the standard one given to
        // m_framing.
        return ReadRssiReading(*stream, *this, Lum3RxEktStatusTable(), accessType, kTagReadRssiSend, GetLog(), rssi);
    });
}
