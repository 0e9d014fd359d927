// Gen2 TX tuning: one RF power measurement point (RF power, PA detector value, power control
// value) and the points of one channel.
#pragma once

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// A point starts with three zeros and is filled by AddPoint before it joins the collection, so
// clients that get it from there don't meet a half-filled one.
class CWlanGen2RfPowerMeasurementPoint : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                         public ATL::CComCoClass<CWlanGen2RfPowerMeasurementPoint>,
                                         public ATL::ISupportErrorInfoImpl<IWlanGen2RfPowerMeasurementPoint>,
                                         public CDiagnosticLogClientLite,
                                         public ATL::IDispatchImpl<IWlanGen2RfPowerMeasurementPoint> {
public:
    // IDispatch is answered through the point's own interface, which is why the last entry names
    // both.
    COM_MAP_BEGIN(CWlanGen2RfPowerMeasurementPoint)
        COM_MAP_ENTRY(IWlanGen2RfPowerMeasurementPoint)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanGen2RfPowerMeasurementPoint)
    COM_MAP_END()

    STDMETHODIMP get_RfPower(long* value) override;
    STDMETHODIMP get_PaDetectorValue(long* value) override;
    STDMETHODIMP get_PowerControlValue(long* value) override;

    // The COM interface is read-only; the collection sets the values when it adds the point.
    HRESULT put_RfPower(long value);
    // Like put_RfPower this is no interface method, so a caller needs the class pointer; AddPoint
    // keeps one next to its interface pointer for this.
    HRESULT put_PaDetectorValue(long value);
    HRESULT put_PowerControlValue(long value);

private:
    // All three hold 0 until their setter runs.
    long m_rfPower = 0;
    long m_paDetectorValue = 0;
    long m_powerControlValue = 0;
};

// The storage m_coll is inherited, and this class adds only the ways to fill and empty it. Points
// enter through AddPoint as three plain numbers, so a client doesn't create point objects itself.
class CWlanGen2RfPowerMeasurementPoints
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanGen2RfPowerMeasurementPoints>,
      public ATL::ISupportErrorInfoImpl<IWlanGen2RfPowerMeasurementPoints>,
      public CDiagnosticLogClientLite,
      public ATL::IInterfaceCollectionImpl<IWlanGen2RfPowerMeasurementPoints, IWlanGen2RfPowerMeasurementPoint> {
public:
    COM_MAP_BEGIN(CWlanGen2RfPowerMeasurementPoints)
        COM_MAP_ENTRY(IWlanGen2RfPowerMeasurementPoints)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanGen2RfPowerMeasurementPoints)
    COM_MAP_END()

    STDMETHODIMP AddPoint(long rfPower, long paDetectorValue, long powerControlValue) override;
    STDMETHODIMP Clear() override;
};
