// The WLAN receiver: signal quality and strength, the RX packet-error-rate test, and the RSSI
// operations (tuning values, reading, the Yod measurement). One object answers the receiver
// interfaces of every module generation.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanRx;
VX_CLASS_NAME(CWlanRx);

class CWlanRx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                public ATL::CComCoClass<CWlanRx, &CLSID_WlanRx>,
                public ATL::ISupportErrorInfoImpl<IWlanRx, IWlanRx2, IWlanRxLum3, IWlanLum3Rx, IWlanYodRx>,
                public CProductApiFeature<CWlanRx>,
                public CSecurityCheckClientImpl<CWlanRx>,
                public ATL::IDispatchImpl<IWlanRx>,
                public ATL::IDispatchImpl<IWlanRx2>,
                public ATL::IDispatchImpl<IWlanRxLum3>,
                public ATL::IDispatchImpl<IWlanLum3Rx>,
                public ATL::IDispatchImpl<IWlanYodRx> {
public:
    COM_MAP_BEGIN(CWlanRx)
        COM_MAP_ENTRY(IWlanRx)
        COM_MAP_ENTRY(IWlanRx2)
        COM_MAP_ENTRY(IWlanRxLum3)
        COM_MAP_ENTRY(IWlanLum3Rx)
        COM_MAP_ENTRY(IWlanYodRx)
        COM_MAP_ENTRY_AS(IDispatch, IWlanRx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanRx>)
    COM_MAP_END()

    CWlanRx();
    void FinalRelease();

    // Shared by all five interfaces.
    STDMETHODIMP GetSignalQuality(long* quality) override;
    STDMETHODIMP GetSignalStrength(long* strength) override;
    STDMETHODIMP GetRxPerResults(IWlanRxPerResults** results) override;
    STDMETHODIMP StopRx() override;
    STDMETHODIMP ClearRxPerResult() override;

    // IWlanRx, IWlanRx2, IWlanRxLum3, IWlanLum3Rx
    STDMETHODIMP StartRxPer(long channel, long sequenceNumberingMode) override;

    // IWlanRx2
    STDMETHODIMP ReadRssiTuningResult(IWlanRssiTuningResult** result) override;
    STDMETHODIMP WriteRssiTuningResult(IWlanRssiTuningResult* result) override;
    STDMETHODIMP CreateRssiTuningResult(IWlanRssiTuningResult** result) override;

    // IWlanRxLum3, IWlanLum3Rx
    STDMETHODIMP ReadRssi(long* rssi) override;

    // IWlanYodRx
    STDMETHODIMP StartRxPer(long band, long channel, long sequenceNumberingMode, BSTR macAddress) override;
    STDMETHODIMP StartRssi(long band, long channel) override;
    STDMETHODIMP GetRssiResult(long* rssi) override;

private:
    // A request of no fields whose reply the caller decodes; failures are thrown.
    void CommandRequest(unsigned char subId, const vx::wlan::WlanRequestTags& tags,
                        Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply);

    // Both PER starts: the request under a receive time-out of its own.
    struct TimeoutTags {
        const char* set;
        const char* restore;
    };
    template <class Build>
    HRESULT StartRxPerRequest(const vx::wlan::WlanRequestTags& tags, const TimeoutTags& timeoutTags, Build&& build);

    vx::wlan::CWlanFraming<CWlanRx> m_framing;
};
