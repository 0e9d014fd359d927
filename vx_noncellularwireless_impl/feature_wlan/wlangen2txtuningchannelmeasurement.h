// Gen2 TX tuning: the measurement of one channel (its frequency and its power measurement
// points) and the channel measurements of a tuning-values object.
#pragma once

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanGen2TxTuningChannelMeasurement
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanGen2TxTuningChannelMeasurement>,
      public ATL::ISupportErrorInfoImpl<IWlanGen2TxTuningChannelMeasurement>,
      public CDiagnosticLogClientLite,
      public ATL::IDispatchImpl<IWlanGen2TxTuningChannelMeasurement> {
public:
    COM_MAP_BEGIN(CWlanGen2TxTuningChannelMeasurement)
        COM_MAP_ENTRY(IWlanGen2TxTuningChannelMeasurement)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanGen2TxTuningChannelMeasurement)
    COM_MAP_END()

    // Creates the channel's own, empty point collection.
    HRESULT FinalConstruct();

    STDMETHODIMP get_Frequency(long* value) override;
    STDMETHODIMP get_RfPowerMeasurementPoints(IWlanGen2RfPowerMeasurementPoints** points) override;

    // The COM interface is read-only; the collection sets the frequency when it adds the channel.
    HRESULT put_Frequency(long value);

private:
    long m_frequency = 0;
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> m_points;
};

class CWlanGen2TxTuningChannelMeasurements
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanGen2TxTuningChannelMeasurements>,
      public ATL::ISupportErrorInfoImpl<IWlanGen2TxTuningChannelMeasurements>,
      public CDiagnosticLogClientLite,
      public ATL::IInterfaceCollectionImpl<IWlanGen2TxTuningChannelMeasurements,
                                           IWlanGen2TxTuningChannelMeasurement> {
public:
    COM_MAP_BEGIN(CWlanGen2TxTuningChannelMeasurements)
        COM_MAP_ENTRY(IWlanGen2TxTuningChannelMeasurements)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanGen2TxTuningChannelMeasurements)
    COM_MAP_END()

    // Appends a channel with an empty point collection; its points are added through get_Item.
    STDMETHODIMP AddChannel(long frequency) override;
    STDMETHODIMP Clear() override;
};
