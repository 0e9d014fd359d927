// The transmitter of the Yod WLAN module: packet-error-rate, carrier-wave and continuous-wave
// starts, the stop forwarded to the host's transmitter, the module's TX tuning values and its
// power calibration.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanhosttransmitter.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanYodTx;
VX_CLASS_NAME(CWlanYodTx);

class CWlanYodTx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                   public ATL::CComCoClass<CWlanYodTx, &CLSID_WlanYodTx>,
                   public ATL::ISupportErrorInfoImpl<IWlanYodTx, IWlanCw1100Tx>,
                   public CProductApiFeature<CWlanYodTx>,
                   public CSecurityCheckClientImpl<CWlanYodTx>,
                   public ATL::IDispatchImpl<IWlanYodTx>,
                   public ATL::IDispatchImpl<IWlanCw1100Tx> {
public:
    COM_MAP_BEGIN(CWlanYodTx)
        COM_MAP_ENTRY(IWlanYodTx)
        COM_MAP_ENTRY(IWlanCw1100Tx)
        COM_MAP_ENTRY_AS(IDispatch, IWlanYodTx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanYodTx>)
    COM_MAP_END()

    CWlanYodTx();
    void FinalRelease();

    // Shared by IWlanYodTx and IWlanCw1100Tx.
    STDMETHODIMP CreateTxPerParameters(IWlanTxPerParameters2** parameters) override;
    STDMETHODIMP CreateTxParameters(IWlanYodTxParameters** parameters) override;
    STDMETHODIMP StartTxPer(IWlanTxPerParameters2* parameters) override;
    STDMETHODIMP StartTxContinuousWave(IWlanYodTxParameters* parameters) override;
    STDMETHODIMP StopTx() override;
    STDMETHODIMP StartPowerCalibration(long value, long* result) override;
    STDMETHODIMP StopPowerCalibration(long value, long* result) override;

    // IWlanYodTx
    STDMETHODIMP StartTxCarrierWave(long band, long channel) override;
    STDMETHODIMP ReadTxTuningValues(SAFEARRAY** values) override;
    STDMETHODIMP WriteTxTuningValues(SAFEARRAY* values) override;
    STDMETHODIMP StartTxCarrierWave2(long band, long channel, long value) override;

    // IWlanCw1100Tx
    STDMETHODIMP StartTxCarrierWave(long band, long channel, long value) override;

private:
    // The power calibration request: command 0x0F starts, 0x10 stops; *result is 1 when the
    // module answers status 0x40, 0 for status 0x00.
    HRESULT SendPowerCalibrationMessage(unsigned char command, unsigned char value, long* result);

    vx::wlan::CWlanFraming<CWlanYodTx> m_framing;
    vx::wlan::CWlanHostTransmitter<CWlanYodTx> m_transmitter;

    // The values of the last ReadTxTuningValues.
    ATL::CComAutoCriticalSection m_tuningLock;
    std::vector<long> m_tuningValues;
};
