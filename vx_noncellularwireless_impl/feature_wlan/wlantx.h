// The generic WLAN transmitter: test modes (packet-error-rate transmission, carrier wave,
// continuous wave, stop) and the transmitter's settings and calibration transfers.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

// Offers one COM object through three interfaces, with a single override serving a method wherever
// IWlanTx, IWlanTx2 and IWlanTx3 declare it alike. Settings and calibration data travel as small
// COM objects: the Create methods hand out parameter, tuning, IQ and gain objects, and the start,
// set and write methods take them back. The private helpers are the common request shapes behind
// the simple settings, each addressed by one-byte ids and given a set of tags. Starting and
// stopping a test mode are separate calls, so a mode outlasts the call that began it.
class CWlanTx;
// The macro needs only the declared name, and standing here it takes effect before the base
// templates are instantiated with CWlanTx.
VX_CLASS_NAME(CWlanTx);

// CComMultiThreadModel makes the reference count interlocked and supplies an object lock, but it
// does not serialize the methods; a method that needs that must take the lock itself. The IUnknown
// methods come from ATL's CComObject wrapper, so the class is not instantiated directly.
class CWlanTx : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                public ATL::CComCoClass<CWlanTx, &CLSID_WlanTx>,
                public ATL::ISupportErrorInfoImpl<IWlanTx, IWlanTx2, IWlanTx3>,
                public CProductApiFeature<CWlanTx>,
                public CSecurityCheckClientImpl<CWlanTx>,
                public ATL::IDispatchImpl<IWlanTx>,
                public ATL::IDispatchImpl<IWlanTx2>,
                public ATL::IDispatchImpl<IWlanTx3> {
public:
    // IDispatch is a base several times over, so its entry has to name one path. Late-bound
    // callers therefore reach the members of IWlanTx, and the additions of IWlanTx3 need a query
    // for that interface. The chained map is searched last, after the entries above it.
    COM_MAP_BEGIN(CWlanTx)
        COM_MAP_ENTRY(IWlanTx)
        COM_MAP_ENTRY_AS(IWlanTx2, ATL::IDispatchImpl<IWlanTx2>)
        COM_MAP_ENTRY(IWlanTx3)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTx)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanTx>)
    COM_MAP_END()

    CWlanTx();
    // ATL calls this when the last reference is gone but before the members are destroyed, so
    // m_framing still exists here.
    void FinalRelease();

    // Shared by IWlanTx, IWlanTx2 and IWlanTx3.
    STDMETHODIMP StartTxPer(IWlanTxPerParameters* parameters) override;
    STDMETHODIMP StartTxCarrierWave(long channel) override;
    STDMETHODIMP StartTxContinuousWave(long channel, long dataRate, long testLoopType) override;
    STDMETHODIMP StopTx() override;
    STDMETHODIMP GetDacValue(long* value) override;
    STDMETHODIMP SetDacValue(long value) override;
    STDMETHODIMP SetPowerLevel(long level) override;
    STDMETHODIMP SetAdcValue(long value) override;
    STDMETHODIMP GetAdcValue(long* value) override;
    // As with every interface out-pointer in COM, the caller owns the returned reference and
    // releases it.
    STDMETHODIMP CreateTxPerParameters(IWlanTxPerParameters** parameters) override;
    STDMETHODIMP CreateGen2TxTuningValues(IWlanGen2TxTuningValues** values) override;
    STDMETHODIMP WriteGen2TxTuningValues(IWlanGen2TxTuningValues* values) override;
    STDMETHODIMP ReadGen2TxTuningValues(IWlanGen2TxTuningValues** values) override;
    STDMETHODIMP SetPowerControlValue(long value) override;
    STDMETHODIMP GetPowerControlValue(long* value) override;
    STDMETHODIMP GetDetectorValue(long* value) override;
    STDMETHODIMP SetDetectorValue(long value) override;
    STDMETHODIMP SetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues* values) override;
    STDMETHODIMP GetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues** values) override;
    STDMETHODIMP CreateTxIqAlignmentValues(IWlanTxIqAlignmentValues** values) override;
    STDMETHODIMP AlignTxIq(long channel, IWlanTxIqAlignmentValues** values) override;

    // IWlanTx only
    STDMETHODIMP WriteTxIqAlignmentValues(IWlanTxIqAlignmentValues* values) override;
    // The single-object transfer has a different name from the list transfer below, so both can
    // live in one class without overloading.
    STDMETHODIMP ReadTxIqAlignmentValues(IWlanTxIqAlignmentValues** values) override;

    // IWlanTx2 and IWlanTx3
    STDMETHODIMP WriteTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList* list) override;
    STDMETHODIMP ReadTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** list) override;
    STDMETHODIMP CreateTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** list) override;
    STDMETHODIMP CreateTxBurstRfGains(IWlanTxBurstRfGains** gains) override;
    STDMETHODIMP StartTxBurstTest(long channel, IWlanTxBurstRfGains* gains) override;
    // The detector readings come back only from this call, so a burst test has to be stopped to
    // get its results.
    STDMETHODIMP StopTxBurstTest(IWlanTxBurstDetectorValues** detectorValues) override;
    // By COM rules the input VARIANT stays the caller's and must not be cleared here, while the
    // caller clears the output.
    STDMETHODIMP CalculateGen2TxTuningValues(VARIANT input, VARIANT* output) override;

    // IWlanTx3
    STDMETHODIMP SetLadderControl(long value) override;
    STDMETHODIMP GetLadderControl(long* value) override;

private:
    // Request shapes of the settings; failures are thrown or returned as the framing does.
    HRESULT SendCommand(unsigned char subId, unsigned char field, const vx::wlan::WlanRequestTags& tags);
    HRESULT ReadCommandValue(unsigned char subId, const vx::wlan::WlanRequestTags& tags, long* value);
    // The ids are single bytes: a wider number passed here would be cut to its low eight bits,
    // 0x123 becoming 0x23.
    HRESULT GetParameter(unsigned char parameterId, const vx::wlan::WlanRequestTags& tags, long* value);
    HRESULT SetParameter(unsigned char parameterId, long value, const vx::wlan::WlanRequestTags& tags);
    // One IQ sub-block, set as the values in use or written as the stored ones.
    HRESULT SendTxIqAlignmentValues(IWlanTxIqAlignmentValues* values, unsigned char subId,
                                    const vx::wlan::WlanRequestTags& tags);
    // A request of one field byte whose reply the caller decodes.
    HRESULT ExchangeCommand(unsigned char subId, unsigned char field, const vx::wlan::WlanRequestTags& tags,
                            Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply);

    // Held by value, so it lives exactly as long as the transmitter. CWlanTx is still incomplete
    // at this point, so the template's class body cannot depend on its size or members; its
    // function bodies can.
    vx::wlan::CWlanFraming<CWlanTx> m_framing;
};
