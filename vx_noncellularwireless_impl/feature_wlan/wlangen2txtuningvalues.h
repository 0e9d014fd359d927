// Gen2 TX tuning values: the RF power limits per modulation family, the detector gain and the
// channel measurements.
#pragma once

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// A plain holder of values: six numbers that clients read and write, and one collection that they
// can only fetch. The numbers don't depend on each other, so they can be set in any order.
class CWlanGen2TxTuningValues : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                public ATL::CComCoClass<CWlanGen2TxTuningValues>,
                                public ATL::ISupportErrorInfoImpl<IWlanGen2TxTuningValues>,
                                public CDiagnosticLogClientLite,
                                public ATL::IDispatchImpl<IWlanGen2TxTuningValues> {
public:
    // IDispatch is answered through the tuning-values interface.
    COM_MAP_BEGIN(CWlanGen2TxTuningValues)
        COM_MAP_ENTRY(IWlanGen2TxTuningValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanGen2TxTuningValues)
    COM_MAP_END()

    // Creates the object's own, empty channel collection.
    HRESULT FinalConstruct();

    // Unlike the values of a measurement point, these have their setters in the COM interface, so
    // clients change them directly.
    STDMETHODIMP get_RfPowerLimitOfdmBpsk(long* value) override;
    STDMETHODIMP put_RfPowerLimitOfdmBpsk(long value) override;
    STDMETHODIMP get_RfPowerLimitOfdmQpsk(long* value) override;
    STDMETHODIMP put_RfPowerLimitOfdmQpsk(long value) override;
    STDMETHODIMP get_RfPowerLimitOfdm16Qam(long* value) override;
    STDMETHODIMP put_RfPowerLimitOfdm16Qam(long value) override;
    STDMETHODIMP get_RfPowerLimitOfdm64Qam(long* value) override;
    STDMETHODIMP put_RfPowerLimitOfdm64Qam(long value) override;
    STDMETHODIMP get_RfPowerLimitBarkerCck(long* value) override;
    STDMETHODIMP put_RfPowerLimitBarkerCck(long value) override;
    STDMETHODIMP get_DetectorGain(long* value) override;
    STDMETHODIMP put_DetectorGain(long value) override;
    // Returns the collection that FinalConstruct made.
    STDMETHODIMP get_ChannelMeasurements(IWlanGen2TxTuningChannelMeasurements** measurements) override;

private:
    // The numbers hold 0 until a client sets them; the object doesn't record whether a 0 was set
    // or is the initial value.
    long m_rfPowerLimitOfdmBpsk = 0;
    long m_rfPowerLimitOfdmQpsk = 0;
    long m_rfPowerLimitOfdm16Qam = 0;
    long m_rfPowerLimitOfdm64Qam = 0;
    long m_rfPowerLimitBarkerCck = 0;
    long m_detectorGain = 0;
    // Set once in FinalConstruct and held for the object's whole life.
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> m_channelMeasurements;
};
