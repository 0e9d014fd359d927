/*
 * Holds two numbers that one call stores together and two property getters hand out. Until SetData
 * has run, both getters succeed and give 0.
 */
#include "vx_noncellularwireless_impl/feature_nfc/nfcswptestresults.h"

#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_nfc/nfccodes.h"

namespace {
// The tags are fixed text, so the number in brackets does not follow the code when lines move.
// Each getter has its own tag, which tells the two null-pointer failures apart.
constexpr char kTagFailedStep[] = "feature_nfc\\nfcswptestresults.cpp(31) : Warning: ";
constexpr char kTagErrorReason[] = "feature_nfc\\nfcswptestresults.cpp(43) : Warning: ";
}  // namespace

// Takes no lock, in keeping with the class's single-threaded model.
void CNfcSwpTestResults::SetData(unsigned long failedStep, unsigned long errorReason)
{
    CTraceScope trace("CNfcSwpTestResults::SetData", GetLog());
    m_failedStep = failedStep;
    m_errorReason = errorReason;
}

STDMETHODIMP CNfcSwpTestResults::get_FailedStep(unsigned long* value)
{
    CTraceScope trace("CNfcSwpTestResults::get_FailedStep", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The check throws inside the lambda, so MethodBoundary meets the failure before the
        // caller does and nothing is written through a null pointer.
        Ozm::ThrowHrIfFalse(value != nullptr, vx::nfc::kErrNullPointer, kTagFailedStep, GetLog());
        *value = m_failedStep;
        return S_OK;
    });
}

STDMETHODIMP CNfcSwpTestResults::get_ErrorReason(unsigned long* value)
{
    CTraceScope trace("CNfcSwpTestResults::get_ErrorReason", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, vx::nfc::kErrNullPointer, kTagErrorReason, GetLog());
        *value = m_errorReason;
        return S_OK;
    });
}
