// The transmitter of the Lum3/Fen4 WLAN module: its TX tuning block, its TX gains, a burst test
// whose stop goes to the host's transmitter, and the power calibration.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanhosttransmitter.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanLum3Fen4Tx;
VX_CLASS_NAME(CWlanLum3Fen4Tx);

class CWlanLum3Fen4Tx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                        public ATL::CComCoClass<CWlanLum3Fen4Tx, &CLSID_WlanLum3Fen4Tx>,
                        public ATL::ISupportErrorInfoImpl<IWlanLum3Fen4Tx>,
                        public CProductApiFeature<CWlanLum3Fen4Tx>,
                        public CSecurityCheckClientImpl<CWlanLum3Fen4Tx>,
                        public ATL::IDispatchImpl<IWlanLum3Fen4Tx> {
public:
    COM_MAP_BEGIN(CWlanLum3Fen4Tx)
        COM_MAP_ENTRY(IWlanLum3Fen4Tx)
        COM_MAP_ENTRY_AS(IDispatch, IWlanLum3Fen4Tx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanLum3Fen4Tx>)
    COM_MAP_END()

    CWlanLum3Fen4Tx();
    void FinalRelease();

    STDMETHODIMP CreateTxTuningValues(IWlanLum3Fen4TxTuningValues** values) override;
    STDMETHODIMP ReadTxTuningValues(IWlanLum3Fen4TxTuningValues** values) override;
    STDMETHODIMP WriteTxTuningValues(IWlanLum3Fen4TxTuningValues* values) override;
    STDMETHODIMP StartTxBurstTest(long channel) override;
    STDMETHODIMP StopTxBurstTest() override;
    STDMETHODIMP ReadTxGainValues(IWlanLum3Fen4TxGainValues** values) override;
    STDMETHODIMP WriteTxGainValue(double gain) override;
    STDMETHODIMP StartPowerCalibration() override;
    STDMETHODIMP StopPowerCalibration(IWlanLum3Fen4TxPowerCalibrationResults** results) override;

private:
    // Command 0x0F starts, 0x10 stops; the results are read from the reply only when asked for.
    HRESULT SendPowerCalibrationMessage(unsigned char command, long* result1, long* result2);

    vx::wlan::CWlanFraming<CWlanLum3Fen4Tx> m_framing;
    vx::wlan::CWlanHostTransmitter<CWlanLum3Fen4Tx> m_transmitter;
};
