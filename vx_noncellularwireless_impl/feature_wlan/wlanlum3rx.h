// The receiver for Lum3 modules: every receiver test is handed to the receiver object of the
// host's WLAN service; only the RSSI reading is its own.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanLum3Rx;
VX_CLASS_NAME(CWlanLum3Rx);

class CWlanLum3Rx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CWlanLum3Rx, &CLSID_WlanLum3Rx>,
                    public ATL::ISupportErrorInfoImpl<IWlanRx, IWlanRx2, IWlanLum3Rx>,
                    public CProductApiFeature<CWlanLum3Rx>,
                    public CSecurityCheckClientImpl<CWlanLum3Rx>,
                    public ATL::IDispatchImpl<IWlanRx>,
                    public ATL::IDispatchImpl<IWlanRx2>,
                    public ATL::IDispatchImpl<IWlanLum3Rx> {
public:
    COM_MAP_BEGIN(CWlanLum3Rx)
        COM_MAP_ENTRY(IWlanRx)
        COM_MAP_ENTRY(IWlanRx2)
        COM_MAP_ENTRY(IWlanLum3Rx)
        COM_MAP_ENTRY_AS(IDispatch, IWlanRx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanLum3Rx>)
    COM_MAP_END()

    CWlanLum3Rx();
    void FinalRelease();

    // Handed to the host's receiver object unchanged, its HRESULT returned as it is.
    STDMETHODIMP GetSignalQuality(long* quality) override;
    STDMETHODIMP GetSignalStrength(long* strength) override;
    STDMETHODIMP StartRxPer(long channel, long sequenceNumberingMode) override;
    STDMETHODIMP GetRxPerResults(IWlanRxPerResults** results) override;
    STDMETHODIMP StopRx() override;
    STDMETHODIMP ClearRxPerResult() override;
    STDMETHODIMP ReadRssiTuningResult(IWlanRssiTuningResult** result) override;
    STDMETHODIMP WriteRssiTuningResult(IWlanRssiTuningResult* result) override;
    STDMETHODIMP CreateRssiTuningResult(IWlanRssiTuningResult** result) override;

    // IWlanLum3Rx: its own request to the phone.
    STDMETHODIMP ReadRssi(long* rssi) override;

private:
    // The host's receiver object, fetched on first use and then kept; a failed fetch is tried
    // again by the next call. No text of this class is set.
    HRESULT GetWlanRx(ATL::CComPtr<IWlanRx2>& receiver);

    template <class Call>
    HRESULT Forward(Call&& call)
    {
        ATL::CComPtr<IWlanRx2> receiver;
        const HRESULT hr = GetWlanRx(receiver);
        if (FAILED(hr))
            return hr;
        return call(receiver.p);
    }

    vx::wlan::CWlanFraming<CWlanLum3Rx> m_framing;
    ATL::CComAutoCriticalSection m_receiverLock;
    ATL::CComPtr<IWlanRx2> m_receiver;
};
