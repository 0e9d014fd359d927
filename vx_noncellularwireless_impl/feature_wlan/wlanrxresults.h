// Result objects of the receiver tests: the counters and levels of an RX packet-error-rate test,
// and the three RSSI tuning values. Created by the receiver class only, a fresh object per call;
// their creator hands them no log.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanRxPerResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                          public ATL::CComCoClass<CWlanRxPerResults>,
                          public ATL::ISupportErrorInfoImpl<IWlanRxPerResults>,
                          public CDiagnosticLogClientLite,
                          public ATL::IDispatchImpl<IWlanRxPerResults> {
public:
    COM_MAP_BEGIN(CWlanRxPerResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IWlanRxPerResults)
        COM_MAP_ENTRY_AS(IDispatch, IWlanRxPerResults)
    COM_MAP_END()

    // Read-only for COM clients.
    STDMETHODIMP get_FramesReceived(long* value) override;
    STDMETHODIMP get_FramesLost(long* value) override;
    STDMETHODIMP get_FcsErrors(long* value) override;
    STDMETHODIMP get_PlcpErrors(long* value) override;
    STDMETHODIMP get_SnrMinimum(long* value) override;
    STDMETHODIMP get_SnrMaximum(long* value) override;
    STDMETHODIMP get_SnrCurrent(long* value) override;
    STDMETHODIMP get_RxLevelMinimum(long* value) override;
    STDMETHODIMP get_RxLevelMaximum(long* value) override;
    STDMETHODIMP get_RxLevelCurrent(long* value) override;

    // Filled by the receiver from the phone's reply; any value is taken.
    virtual HRESULT put_FramesReceived(long value);
    virtual HRESULT put_FramesLost(long value);
    virtual HRESULT put_FcsErrors(long value);
    virtual HRESULT put_PlcpErrors(long value);
    virtual HRESULT put_SnrMinimum(long value);
    virtual HRESULT put_SnrMaximum(long value);
    virtual HRESULT put_SnrCurrent(long value);
    virtual HRESULT put_RxLevelMinimum(long value);
    virtual HRESULT put_RxLevelMaximum(long value);
    virtual HRESULT put_RxLevelCurrent(long value);

private:
    HRESULT Get(const char* traceName, long stored, long* out);
    HRESULT Put(const char* traceName, long value, long* stored);

    long m_framesReceived = 0;
    long m_framesLost = 0;
    long m_fcsErrors = 0;
    long m_plcpErrors = 0;
    long m_snrMinimum = 0;
    long m_snrMaximum = 0;
    long m_snrCurrent = 0;
    long m_rxLevelMinimum = 0;
    long m_rxLevelMaximum = 0;
    long m_rxLevelCurrent = 0;
};

VX_CLASS_NAME(CWlanRxPerResults);

class CWlanRssiTuningResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                              public ATL::CComCoClass<CWlanRssiTuningResult>,
                              public ATL::ISupportErrorInfoImpl<IWlanRssiTuningResult>,
                              public CDiagnosticLogClientLite,
                              public ATL::IDispatchImpl<IWlanRssiTuningResult> {
public:
    COM_MAP_BEGIN(CWlanRssiTuningResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IWlanRssiTuningResult)
        COM_MAP_ENTRY_AS(IDispatch, IWlanRssiTuningResult)
    COM_MAP_END()

    STDMETHODIMP get_RssiValueA(long* value) override;
    STDMETHODIMP put_RssiValueA(long value) override;
    STDMETHODIMP get_RssiValueB(long* value) override;
    STDMETHODIMP put_RssiValueB(long value) override;
    STDMETHODIMP get_RssiValueC(long* value) override;
    STDMETHODIMP put_RssiValueC(long value) override;

private:
    HRESULT Get(const char* traceName, long stored, long* out);
    HRESULT Put(const char* traceName, bool accepted, long value, long* stored);

    long m_valueA = 0;
    long m_valueB = 0;
    long m_valueC = 0;
};

VX_CLASS_NAME(CWlanRssiTuningResult);

namespace vx {
namespace wlan {
// The ranges the phone's 16-bit tuning fields carry: A and C without sign, B with or without.
bool IsRssiValueAOrCInRange(long value);
bool IsRssiValueBInRange(long value);
}  // namespace wlan
}  // namespace vx
