// The transmitter of the Fen3 WLAN module: its own tuning, power-detector and PA-configuration
// requests, and the generic transmitter operations, which it forwards to the host's transmitter.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanhosttransmitter.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanFen3Tx;
VX_CLASS_NAME(CWlanFen3Tx);

class CWlanFen3Tx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CWlanFen3Tx, &CLSID_WlanFen3Tx>,
                    public ATL::ISupportErrorInfoImpl<IWlanFen3Tx>,
                    public CProductApiFeature<CWlanFen3Tx>,
                    public CSecurityCheckClientImpl<CWlanFen3Tx>,
                    public ATL::IDispatchImpl<IWlanFen3Tx> {
public:
    COM_MAP_BEGIN(CWlanFen3Tx)
        COM_MAP_ENTRY(IWlanFen3Tx)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3Tx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanFen3Tx>)
    COM_MAP_END()

    CWlanFen3Tx();
    void FinalRelease();

    // Forwarded to the host's transmitter.
    STDMETHODIMP StartTxPer(IWlanTxPerParameters* parameters) override;
    STDMETHODIMP StartTxCarrierWave(long channel) override;
    STDMETHODIMP StartTxContinuousWave(long channel, long dataRate, long testLoopType) override;
    STDMETHODIMP StopTx() override;
    STDMETHODIMP CreateTxPerParameters(IWlanTxPerParameters** parameters) override;
    STDMETHODIMP SetPowerControlValue(long value) override;
    STDMETHODIMP GetPowerControlValue(long* value) override;
    STDMETHODIMP GetDetectorValue(long* value) override;
    STDMETHODIMP SetDetectorValue(long value) override;
    STDMETHODIMP CreateTxBurstRfGains(IWlanTxBurstRfGains** gains) override;
    STDMETHODIMP StartTxBurstTest(long channel, IWlanTxBurstRfGains* gains) override;
    STDMETHODIMP StopTxBurstTest(IWlanTxBurstDetectorValues** detectorValues) override;
    STDMETHODIMP SetLadderControl(long value) override;
    STDMETHODIMP GetLadderControl(long* value) override;

    // Own requests and factories.
    STDMETHODIMP CreateFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults** values) override;
    STDMETHODIMP WriteFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults* values) override;
    STDMETHODIMP ReadFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults** values) override;
    STDMETHODIMP GetFen3PowerDetectorControl(IWlanFen3PowerDetectorControl** control) override;
    STDMETHODIMP SetFen3PowerDetectorControl(IWlanFen3PowerDetectorControl* control) override;
    STDMETHODIMP CreateFen3PowerDetectorControl(IWlanFen3PowerDetectorControl** control) override;
    STDMETHODIMP GetFen3PaConfiguration(IWlanFen3PaConfiguration** configuration) override;
    STDMETHODIMP SetFen3PaConfiguration(IWlanFen3PaConfiguration* configuration) override;
    STDMETHODIMP CreateFen3PaConfiguration(IWlanFen3PaConfiguration** configuration) override;

private:
    using HostTransmitter = vx::wlan::CWlanHostTransmitter<CWlanFen3Tx>;

    // Calls `call` on the host transmitter's interface I (Tx, Tx2 or Tx3 of the fetch).
    template <class I, class Call>
    HRESULT Forward(ATL::CComPtr<I> (HostTransmitter::*pointer)() const, Call&& call);

    // One request with this class's own checks: the type query's failure returned as it is,
    // the reply identity tested in place, the status byte by the method's table.
    template <class Build>
    HRESULT Fen3Request(unsigned char subId, const vx::wlan::WlanStatusTable& statusTable, const char* sendTag,
                        Build&& build, Ozm::Communication::CDravikMessage& request,
                        Ozm::Communication::CDravikMessage& reply);

    // Get parameter: S_OK when the reply holds the one sub-block `subBlockId` (its content at 18).
    HRESULT GetParameter(unsigned char parameterId, unsigned char subBlockId, bool contentErrorInserts,
                         const char* sendTag, Ozm::Communication::CDravikMessage& request,
                         Ozm::Communication::CDravikMessage& reply);
    // Set parameter with one sub-block of eight bytes: id, length, the content.
    HRESULT SetParameter(unsigned char subBlockId, const unsigned char (&content)[6], const char* sendTag);

    HRESULT DecodeTuningValues(Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply,
                               IWlanFen3TxTuningPowerRangeResults** values);

    vx::wlan::CWlanFraming<CWlanFen3Tx> m_framing;
    HostTransmitter m_transmitter;
};
