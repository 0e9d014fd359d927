// The settings of a WiMAX transmitter test (filled by the caller, read by StartTxTest) and its
// result (filled by GetTxTestResult).
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWiMaxTxTestValues : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                           public ATL::CComCoClass<CWiMaxTxTestValues>,
                           public ATL::ISupportErrorInfoImpl<IWiMaxTxTestValues>,
                           public CDiagnosticLogClientLite,
                           public ATL::IDispatchImpl<IWiMaxTxTestValues> {
public:
    COM_MAP_BEGIN(CWiMaxTxTestValues)
        COM_MAP_ENTRY(IWiMaxTxTestValues)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTxTestValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Frequency(long* value) override;
    STDMETHODIMP put_Frequency(long value) override;
    STDMETHODIMP get_TestMode(long* value) override;
    STDMETHODIMP put_TestMode(long value) override;
    STDMETHODIMP get_Bandwidth(long* value) override;
    STDMETHODIMP put_Bandwidth(long value) override;
    STDMETHODIMP get_TxModulationType(long* value) override;
    STDMETHODIMP put_TxModulationType(long value) override;
    STDMETHODIMP get_PowerControlMode(long* value) override;
    STDMETHODIMP put_PowerControlMode(long value) override;
    STDMETHODIMP get_TpcPower(double* value) override;
    STDMETHODIMP put_TpcPower(double value) override;
    STDMETHODIMP get_Attenuation(double* value) override;
    STDMETHODIMP put_Attenuation(double value) override;
    STDMETHODIMP get_UsePreAmble(VARIANT_BOOL* value) override;
    STDMETHODIMP put_UsePreAmble(VARIANT_BOOL value) override;

private:
    long m_frequency = 2500000;
    long m_testMode = 0;
    long m_bandwidth = 5;
    long m_txModulationType = 1;
    long m_powerControlMode = 1;
    double m_tpcPower = 0.0;
    double m_attenuation = 32.0;
    bool m_usePreAmble = false;
};

class CWiMaxTxTestResults : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                            public ATL::CComCoClass<CWiMaxTxTestResults>,
                            public ATL::ISupportErrorInfoImpl<IWiMaxTxTestResults>,
                            public CDiagnosticLogClientLite,
                            public ATL::IDispatchImpl<IWiMaxTxTestResults> {
public:
    COM_MAP_BEGIN(CWiMaxTxTestResults)
        COM_MAP_ENTRY(IWiMaxTxTestResults)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTxTestResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_PaDetVoltage(double* value) override;
    STDMETHODIMP get_TxPower(double* value) override;

    HRESULT SetData(double paDetVoltage, double txPower);

private:
    double m_paDetVoltage = 0.0;
    double m_txPower = 0.0;
};

VX_CLASS_NAME(CWiMaxTxTestValues);
VX_CLASS_NAME(CWiMaxTxTestResults);
