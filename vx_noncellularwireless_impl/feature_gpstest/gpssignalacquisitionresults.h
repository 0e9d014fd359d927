// The result of a signal-acquisition test: per acquired satellite its id and carrier-to-noise
// value, in the order the phone reported them.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"

class CGpsSignalAcquisitionResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                    public ATL::CComCoClass<CGpsSignalAcquisitionResult>,
                                    public ATL::ISupportErrorInfoImpl<IGpsSignalAcquisitionResult>,
                                    public ATL::IDispatchImpl<IGpsSignalAcquisitionResult>,
                                    public CProductApiFeatureLite<CGpsSignalAcquisitionResult> {
public:
    COM_MAP_BEGIN(CGpsSignalAcquisitionResult)
        COM_MAP_ENTRY(IGpsSignalAcquisitionResult)
        COM_MAP_ENTRY_AS(IDispatch, IGpsSignalAcquisitionResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsSignalAcquisitionResult>)
    COM_MAP_END()

    STDMETHODIMP get_SvId(long* value) override;
    STDMETHODIMP get_CNo(double* value) override;

    // Set by the collection that creates the result; no range test.
    HRESULT put_SvId(long value);
    HRESULT put_CNo(double value);

private:
    long m_svId = 0;
    double m_cno = 0.0;
};

class CGpsSignalAcquisitionResults
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CGpsSignalAcquisitionResults>,
      public ATL::ISupportErrorInfoImpl<IGpsSignalAcquisitionResults>,
      public ATL::IInterfaceCollectionImpl<IGpsSignalAcquisitionResults, IGpsSignalAcquisitionResult>,
      public CProductApiFeatureLite<CGpsSignalAcquisitionResults> {
public:
    COM_MAP_BEGIN(CGpsSignalAcquisitionResults)
        COM_MAP_ENTRY(IGpsSignalAcquisitionResults)
        COM_MAP_ENTRY_AS(IDispatch, IGpsSignalAcquisitionResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsSignalAcquisitionResults>)
    COM_MAP_END()

    // Appends a satellite that traces into the collection's host; nothing is appended on a
    // failure (0x840E0005 without a subsystem access).
    HRESULT AddResult(long svId, double cno);
};

VX_CLASS_NAME(CGpsSignalAcquisitionResult);
VX_CLASS_NAME(CGpsSignalAcquisitionResults);
