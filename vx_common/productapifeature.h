// The framework bases every feature and value class is composed from.
//
// A feature class (one that talks to the phone):
//
//   class CWlanTx;
//   VX_CLASS_NAME(CWlanTx);       // before the class: the framework names logs and streams by it
//
//   class CWlanTx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
//                   public ATL::CComCoClass<CWlanTx, &CLSID_WlanTx>,
//                   public ATL::ISupportErrorInfoImpl<IWlanTx, IWlanTx2>,
//                   public CProductApiFeature<CWlanTx>,
//                   public CSecurityCheckClientImpl<CWlanTx>,         // only where guarded
//                   public CProductDetectionClientImpl<CWlanTx>,      // only where it listens
//                   public ATL::IDispatchImpl<IWlanTx>,
//                   public ATL::IDispatchImpl<IWlanTx2> {
//   public:
//       COM_MAP_BEGIN(CWlanTx)
//           COM_MAP_ENTRY(IWlanTx)
//           COM_MAP_ENTRY(IWlanTx2)
//           COM_MAP_ENTRY_AS(IDispatch, IWlanTx)
//           COM_MAP_ENTRY(ISupportErrorInfo)
//           COM_MAP_CHAIN(CProductApiFeature<CWlanTx>)   // answers ISetSubsystemAccess
//       COM_MAP_END()
//
//       // Host registrations and streams go while the members still live.
//       void FinalRelease()
//       {
//           ReleaseProductDetection();
//           ReleaseAllStreams();
//       }
//
//       void InitializeFeature() override { InitProductDetection(); }   // optional hook
//
//       STDMETHODIMP StartTx(long channel) override
//       {
//           CTraceScope trace("CWlanTx::StartTx", GetLog());
//           return Ozm::MethodBoundary(GetLog(), [&] {
//               Ozm::ThrowHrIfFalse(channel >= 1, kBadChannel, kTagStartTxChannel);
//               CheckSecurity(kTagStartTxSecurity);                // guarded operations only
//               std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
//               Ozm::Communication::CEktMessage request(GetLog()), reply(GetLog());
//               ...                                                 // build the request
//               Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagStartTxSend, GetLog());
//               ...                                                 // check and decode the reply
//               return S_OK;
//           });
//       }
//   };
//
// Failures inside the body are thrown (Ozm::ThrowIfFailed, Ozm::ThrowHrIfFalse, ...) and mapped
// once by the boundary; reply errors with texts go through Error(hr, inserts...) of
// CErrorHandler<T>. The stream handed out by GetDefaultStream is held for the call, so a
// connection-initialised event in the meantime only makes the next call open a new one.
//
// A host service: vx::framework::GetService<IVxWlanSubsystem>(GetSubsystemAccess(),
// SUBSYSTEM_Wlan, kTag) (0x840E0005 before the host handed over its subsystem access).
//
// A value class that reaches the host itself uses CProductApiFeatureLite<T> the same way (chain
// CProductApiFeatureLite<T>). A value class that only traces into its creator's log derives from
// CDiagnosticLogClientLite; the creator hands it its log right after creating it:
//
//   ATL::CComObject<CWlanTxPerParameters>* parameters = nullptr;
//   Ozm::ThrowIfFailed(ATL::CComObject<CWlanTxPerParameters>::CreateInstance(&parameters), kTag);
//   parameters->SetLogInterface(GetSharedLog());    // counted: it outlives this object safely
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/errorreport.h"
#include "vx_common/isetsubsystemaccessimpl.h"
#include "vx_common/vx_connectionclient.h"

// The SAFEARRAY conversions of a feature class work on its owner.
template <class T>
class CVariantArray {
public:
    void SetVariantArrayOwner(T* owner) { m_variantArrayOwner = owner; }
    T* GetVariantArrayOwner() const { return m_variantArrayOwner; }

private:
    T* m_variantArrayOwner = nullptr;
};

namespace vx {
namespace framework {
// A class whose hand-over must fail when its InitializeFeature fails says so in its body:
//   static constexpr bool kHandOverReturnsInitializeFailure = true;
// Its SetSubsystemAccess then returns that failure (with its text set); the subsystem access
// and the log stay set all the same. Every other class's SetSubsystemAccess returns S_OK.
template <class T, class = void>
struct HandOverReturnsInitializeFailure : std::false_type {};
template <class T>
struct HandOverReturnsInitializeFailure<T, std::void_t<decltype(T::kHandOverReturnsInitializeFailure)>>
    : std::bool_constant<T::kHandOverReturnsInitializeFailure> {};

// Attaches the log, then runs the class's hook. A missing log writer does not keep the class
// from initialising; it only leaves the object without traces.
template <class Feature>
HRESULT RunSubsystemAccessSet(Feature& feature, ISubsystemAccess* access, bool returnInitializeFailure)
{
    try {
        feature.Initialize(access);
    } catch (...) {
    }
    HRESULT hr = S_OK;
    try {
        feature.InitializeFeature();
    } catch (const std::exception& e) {
        if (returnInitializeFailure)
            hr = Ozm::HResultFromException(feature.GetLog(), e);
    } catch (...) {
        if (returnInitializeFailure)
            hr = Ozm::ReportUnexpectedError(feature.GetLog());
    }
    return hr;
}
}  // namespace framework
}  // namespace vx

// The base of value classes that reach the host themselves: subsystem access, log, error
// handler and SAFEARRAY owner.
template <class T>
class CProductApiFeatureLite : public ISetSubsystemAccessImpl,
                               public CDiagnosticLogClient<T, vx::log::kWriterFlags>,
                               public CErrorHandler<T>,
                               public CVariantArray<T> {
public:
    using LogClient = CDiagnosticLogClient<T, vx::log::kWriterFlags>;

    CProductApiFeatureLite()
    {
        this->SetErrorLog(LogClient::GetLog());
        this->SetVariantArrayOwner(static_cast<T*>(this));
    }

    COM_MAP_BEGIN(CProductApiFeatureLite)
        COM_MAP_ENTRY(ISetSubsystemAccess)
    COM_MAP_END()

    HRESULT OnSubsystemAccessSet() override
    {
        return vx::framework::RunSubsystemAccessSet(*this, m_subsystemAccess,
                                                    vx::framework::HandOverReturnsInitializeFailure<T>::value);
    }
    void InitializeFeature() override {}

    using LogClient::GetLog;
    using LogClient::GetSharedLog;
};

// The base of feature classes: the lite base, and the host connection with the default stream,
// whose records go to the same log.
template <class T>
class CProductApiFeature : public CProductApiFeatureLite<T>, public CConnectionClientImpl<T> {
public:
    CProductApiFeature() : CConnectionClientImpl<T>(VxClassName<T>::wide)
    {
        this->SetConnectionLog(this->GetSharedLog());
    }

    COM_MAP_BEGIN(CProductApiFeature)
        COM_MAP_ENTRY(ISetSubsystemAccess)
    COM_MAP_END()
};
