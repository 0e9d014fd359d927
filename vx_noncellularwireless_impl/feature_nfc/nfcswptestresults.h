// The result of a single-wire-protocol test: the failed step and the error reason, set by the
// NFC object that ran the test and read by the caller.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CNfcSwpTestResults;
VX_CLASS_NAME(CNfcSwpTestResults);

class CNfcSwpTestResults : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                           public ATL::CComCoClass<CNfcSwpTestResults, &CLSID_NfcSwpTestResults>,
                           public ATL::ISupportErrorInfoImpl<INfcSwpTestResults>,
                           public ATL::IDispatchImpl<INfcSwpTestResults>,
                           public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CNfcSwpTestResults)
        COM_MAP_ENTRY(INfcSwpTestResults)
        COM_MAP_ENTRY_AS(IDispatch, INfcSwpTestResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // Stores both fields (the creating object's routine, not on the interface).
    void SetData(unsigned long failedStep, unsigned long errorReason);

    STDMETHODIMP get_FailedStep(unsigned long* value) override;
    STDMETHODIMP get_ErrorReason(unsigned long* value) override;

private:
    unsigned long m_failedStep = 0;
    unsigned long m_errorReason = 0;
};
