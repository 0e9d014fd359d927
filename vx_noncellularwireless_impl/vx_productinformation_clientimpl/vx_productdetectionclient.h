// Registration for the host's product-detection events, forwarded to two hooks of the feature.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/isetsubsystemaccessimpl.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"

namespace vx {
namespace productdetection {
// What the host is told with each registration.
constexpr long kRegistrationFlags = 0x1000;

constexpr char kTagService[] = "vx_productinformation_clientimpl\\vx_productdetectionclient.h(208) : Warning: ";
constexpr char kTagDetectionObject[] = "vx_productinformation_clientimpl\\vx_productdetectionclient.h(213) : Warning: ";
constexpr char kTagDetectionInterface[] =
    "vx_productinformation_clientimpl\\vx_productdetectionclient.h(220) : Warning: ";
constexpr char kTagRegister[] = "vx_productinformation_clientimpl\\vx_productdetectionclient.h(225) : Warning: ";
}  // namespace productdetection
}  // namespace vx

template <class T>
class CProductDetectionClientImpl;

// The IProductDetectionEvents2 sink: its own COM object, so the host's reference never keeps the
// feature alive. Detach waits for an event in progress and lets later ones reach nothing.
template <class T>
class CProductDetectionEvents final : public ATL::CStandaloneUnknown<IProductDetectionEvents2> {
public:
    explicit CProductDetectionEvents(CProductDetectionClientImpl<T>* owner) : m_owner(owner) { ATL::Module().Lock(); }

    void Detach() { m_gate.Close(); }

    STDMETHODIMP ProductEvent1(VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product,
                               long value) override
    {
        return Forward(&CProductDetectionClientImpl<T>::OnProductEvent1, flag1, flag2, flag3, product, value);
    }
    STDMETHODIMP ProductEvent2(VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product,
                               long value) override
    {
        return Forward(&CProductDetectionClientImpl<T>::OnProductEvent2, flag1, flag2, flag3, product, value);
    }

private:
    using Hook = void (CProductDetectionClientImpl<T>::*)(bool, bool, bool, IUnknown*, long);

    ~CProductDetectionEvents() override { ATL::Module().Unlock(); }

    // Calls the owner's hook unless detached; a failing hook stays on this side.
    HRESULT Forward(Hook hook, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product, long value)
    {
        ATL::CCallGate::Pass pass(m_gate);
        if (pass) {
            try {
                (m_owner->*hook)(flag1 != 0, flag2 != 0, flag3 != 0, product, value);
            } catch (...) {
            }
        }
        return S_OK;
    }

    ATL::CCallGate m_gate;
    CProductDetectionClientImpl<T>* const m_owner;
};

template <class T>
class CProductDetectionClientImpl {
public:
    CProductDetectionClientImpl() : m_events(new CProductDetectionEvents<T>(this)) {}

    // Hooks with the event's flags (non-zero = true) and its two values, whose meaning is the
    // host's; the defaults do nothing. They run on the host's thread.
    virtual void OnProductEvent1(bool flag1, bool flag2, bool flag3, IUnknown* product, long value)
    {
        (void)flag1, (void)flag2, (void)flag3, (void)product, (void)value;
    }
    virtual void OnProductEvent2(bool flag1, bool flag2, bool flag3, IUnknown* product, long value)
    {
        (void)flag1, (void)flag2, (void)flag3, (void)product, (void)value;
    }

    // Normally done at final release already; here for a class that did not.
    virtual ~CProductDetectionClientImpl()
    {
        ReleaseProductDetection();
        m_events->Release();
    }

    CProductDetectionClientImpl(const CProductDetectionClientImpl&) = delete;
    CProductDetectionClientImpl& operator=(const CProductDetectionClientImpl&) = delete;

    // Registers the sink with the host's product detection on first call; later calls return
    // the same object. The host is called with no lock held; of two first calls at once, the one
    // that registered second takes its registration back.
    ATL::CComPtr<IUnknown> InitProductDetection()
    {
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_detectionLock);
            if (m_detection)
                return m_detection;
        }

        ISubsystemAccess* access = static_cast<T*>(this)->GetSubsystemAccess();
        ATL::CComPtr<IUnknown> service;
        Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_ProductInformation, &service),
                           vx::productdetection::kTagService);
        ATL::CComQIPtr<IVxProductInformationSubsystem> information(service);
        Ozm::ThrowIfNoInterface(information, __uuidof(IVxProductInformationSubsystem), vx::productdetection::kTagService);
        ATL::CComPtr<IUnknown> detectionObject;
        Ozm::ThrowIfFailed(information->GetProductDetection(&detectionObject), vx::productdetection::kTagDetectionObject);
        ATL::CComQIPtr<IProductDetection> detection(detectionObject);
        Ozm::ThrowIfNoInterface(detection, __uuidof(IProductDetection), vx::productdetection::kTagDetectionInterface);
        DWORD cookie = 0;
        Ozm::ThrowIfFailed(detection->Register(m_events, vx::productdetection::kRegistrationFlags, &cookie),
                           vx::productdetection::kTagRegister);

        // Kept only once registered, so a failed registration is tried again by the next call.
        ATL::CComPtr<IUnknown> kept;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_detectionLock);
            if (!m_detection) {
                m_detection = detectionObject;
                m_cookie = cookie;
                return m_detection;
            }
            kept = m_detection;
        }
        detection->Unregister(cookie);
        return kept;
    }

    // Final release: unregisters the sink and waits for an event in progress, while the feature's
    // members still live.
    void ReleaseProductDetection() noexcept
    {
        ATL::CComPtr<IUnknown> detectionObject;
        DWORD cookie = 0;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_detectionLock);
            detectionObject.Attach(m_detection.Detach());
            cookie = m_cookie;
            m_cookie = 0;
        }
        if (detectionObject) {
            ATL::CComQIPtr<IProductDetection> detection(detectionObject);
            if (detection)
                detection->Unregister(cookie);
        }
        m_events->Detach();
    }

    IProductDetectionEvents2* GetProductDetectionSink() const { return m_events; }

private:
    CProductDetectionEvents<T>* m_events;
    ATL::CComAutoCriticalSection m_detectionLock;
    ATL::CComPtr<IUnknown> m_detection;
    DWORD m_cookie = 0;
};
