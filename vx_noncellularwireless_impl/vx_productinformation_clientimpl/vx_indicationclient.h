// Subscription to the host's indication events: dispid 1 (the message as a VARIANT, the phone
// resource) reaches the feature's OnIndicationMsg(VARIANT message, long resource).
#pragma once

#include <windows.h>

#include <memory>

#include "atl/atl.h"
#include "vx_common/isetsubsystemaccessimpl.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace indication {
constexpr DISPID kIndicationMsg = 1;

constexpr char kTagService[] = "vx_productinformation_clientimpl\\vx_indicationclient.h(47) : Warning: ";
constexpr char kTagSource[] = "vx_productinformation_clientimpl\\vx_indicationclient.h(51) : Warning: ";
constexpr char kTagAdvise[] = "vx_productinformation_clientimpl\\vx_indicationclient.h(53) : Warning: ";
}  // namespace indication
}  // namespace vx

template <class T, int SinkId = 0>
class CIndicationClientImpl {
public:
    CIndicationClientImpl()
        : m_sink(new Sink(this, DIID__IIndicationEvents,
                          {ATL::SinkEntry<&CIndicationClientImpl::OnIndication>(vx::indication::kIndicationMsg)}))
    {
    }
    virtual ~CIndicationClientImpl() { ReleaseIndicationClient(); }
    CIndicationClientImpl(const CIndicationClientImpl&) = delete;
    CIndicationClientImpl& operator=(const CIndicationClientImpl&) = delete;

    // The host's indication source (with a reference for the caller), with the sink advised on
    // it; the host's failures are thrown with its HRESULT. Later calls return the same source.
    ATL::CComPtr<IUnknown> InitIndicationClient()
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_indicationLock);
        if (m_source)
            return m_source;
        Ozm::ThrowIfFalse(m_sink != nullptr, vx::indication::kTagAdvise);

        ISubsystemAccess* access = static_cast<T*>(this)->GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_ProductInformation, &service), vx::indication::kTagService);
        ATL::CComQIPtr<IVxProductInformationSubsystem> information(service);
        Ozm::ThrowIfNoInterface(information, __uuidof(IVxProductInformationSubsystem), vx::indication::kTagService);
        ATL::CComPtr<IUnknown> source;
        Ozm::ThrowIfFailed(information->GetIndicationSource(&source), vx::indication::kTagSource);
        Ozm::ThrowIfNoInterface(source, IID_IUnknown, vx::indication::kTagSource);
        Ozm::ThrowIfFailed(m_sink->Advise(source), vx::indication::kTagAdvise);
        m_source = source;
        return m_source;
    }

    // Final release: unadvises and waits for an indication in progress, while the feature's
    // members still live. Later indications reach nothing.
    void ReleaseIndicationClient() noexcept
    {
        ATL::CComPtr<IUnknown> source;
        std::unique_ptr<Sink> sink;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_indicationLock);
            source.Attach(m_source.Detach());
            sink.swap(m_sink);
        }
        if (sink && source)
            sink->Unadvise(source);
    }

private:
    using Sink = ATL::CDispEventSink<CIndicationClientImpl>;

    void OnIndication(VARIANT message, long resource) { static_cast<T*>(this)->OnIndicationMsg(message, resource); }

    ATL::CComAutoCriticalSection m_indicationLock;
    std::unique_ptr<Sink> m_sink;
    ATL::CComPtr<IUnknown> m_source;
};
