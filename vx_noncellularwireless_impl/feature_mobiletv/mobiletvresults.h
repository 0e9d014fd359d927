// The results of a mobile TV tuning or signal-quality measurement: one result per result block
// of the reply, and the collection the wait methods hand out. Only CMobileTv fills them.
#pragma once

#include <windows.h>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"

class CMobileTvSignalQualityResult;
VX_CLASS_NAME(CMobileTvSignalQualityResult);
class CMobileTvSignalQualityResults;
VX_CLASS_NAME(CMobileTvSignalQualityResults);

// Built on the lite framework base, but without ISetSubsystemAccess in its map: its log never
// gets a writer.
class CMobileTvSignalQualityResult
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CMobileTvSignalQualityResult, &CLSID_MobileTvSignalQualityResult>,
      public ATL::ISupportErrorInfoImpl<IMobileTvSignalQualityResult>,
      public ATL::IDispatchImpl<IMobileTvSignalQualityResult>,
      public CProductApiFeatureLite<CMobileTvSignalQualityResult> {
public:
    COM_MAP_BEGIN(CMobileTvSignalQualityResult)
        COM_MAP_ENTRY(IMobileTvSignalQualityResult)
        COM_MAP_ENTRY_AS(IDispatch, IMobileTvSignalQualityResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_MeasuredSignals(LONG* value) override;
    STDMETHODIMP get_Rssi(LONG* value) override;
    STDMETHODIMP get_Per(LONG* value) override;

    HRESULT SetMeasuredSignals(long value)
    {
        m_measuredSignals = value;
        return S_OK;
    }
    HRESULT SetRssi(long value)
    {
        m_rssi = value;
        return S_OK;
    }
    HRESULT SetPer(long value)
    {
        m_per = value;
        return S_OK;
    }

private:
    long m_measuredSignals = 0;
    long m_rssi = 0;
    long m_per = 0;
};

class CMobileTvSignalQualityResults
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CMobileTvSignalQualityResults>,
      public ATL::ISupportErrorInfoImpl<IMobileTvSignalQualityResults>,
      public ATL::IInterfaceCollectionImpl<IMobileTvSignalQualityResults, IMobileTvSignalQualityResult>,
      public CProductApiFeatureLite<CMobileTvSignalQualityResults> {
public:
    COM_MAP_BEGIN(CMobileTvSignalQualityResults)
        COM_MAP_ENTRY_AS(IDispatch, IMobileTvSignalQualityResults)
        COM_MAP_ENTRY(IMobileTvSignalQualityResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    virtual HRESULT Add(IMobileTvSignalQualityResult* result);
    virtual HRESULT Clear();
};
