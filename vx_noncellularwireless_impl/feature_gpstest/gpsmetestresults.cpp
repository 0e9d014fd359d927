/*
 * Answers questions about single tests from three bit masks, and stores the measured values and
 * pin lists that the exchange delivers. Bit n of a mask belongs to test n. The pin lists are
 * filled in pairs, so the same index in a number list and its result list means the same pin.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmetestresults.h"

namespace {
constexpr long kTestCount = 7;  // tests 0..6
}  // namespace

STDMETHODIMP CGpsMeTestResults::TestResultStatus(long test, long* failed)
{
    CTraceScope trace("CGpsMeTestResults::TestResultStatus", GetLog());
    if (!failed)
        return Error(vx::gps::kErrNullPointer);
    if (test < 0 || test >= kTestCount)
        return Error(vx::gps::kErrOutOfRange);
    // A test that was not requested is an error here, not a pass. With active mask 0x05 and failed
    // mask 0x04, test 2 yields 1, test 0 yields 0 and test 1 is refused.
    const unsigned long bit = 1ul << test;
    if (!(static_cast<unsigned long>(m_activeTests.load()) & bit))
        return Error(vx::gps::kTestNotStarted);
    *failed = (static_cast<unsigned long>(m_failedTests.load()) & bit) ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CGpsMeTestResults::TestResultValidity(long test, long* invalid)
{
    CTraceScope trace("CGpsMeTestResults::TestResultValidity", GetLog());
    if (!invalid)
        return Error(vx::gps::kErrNullPointer);
    // Unlike TestResultStatus, this does not consult the active mask: a test that was never
    // requested simply reads as invalid.
    if (test < 0 || test >= kTestCount)
        return Error(vx::gps::kErrOutOfRange);
    *invalid = (static_cast<unsigned long>(m_validResults.load()) & (1ul << test)) ? 0 : 1;
    return S_OK;
}

void CGpsMeTestResults::ClearPinLists()
{
    m_inputPinNumbers.Set({});
    m_inputPinTestResults.Set({});
    m_outputPinNumbers.Set({});
    m_outputPinTestResults.Set({});
}

void CGpsMeTestResults::AddInputPin(long testResult, long pinNumber)
{
    // Both lists must grow together; appending to only one would shift every later pair.
    m_inputPinTestResults.Append(testResult);
    m_inputPinNumbers.Append(pinNumber);
}

void CGpsMeTestResults::AddOutputPin(long testResult, long pinNumber)
{
    m_outputPinTestResults.Append(testResult);
    m_outputPinNumbers.Append(pinNumber);
}

VX_SCALAR_PROPERTY(CGpsMeTestResults, SignalLevel, double, m_signalLevel)
VX_SCALAR_PROPERTY(CGpsMeTestResults, FrequencyOffset, long, m_frequencyOffset)
VX_SCALAR_PROPERTY(CGpsMeTestResults, MeOscillatorFrequencyOffset, long, m_meOscillatorFrequencyOffset)
VX_SCALAR_PROPERTY(CGpsMeTestResults, RtcOscillatorFrequenceOffset, double, m_rtcOscillatorFrequenceOffset)
VX_SCALAR_PROPERTY(CGpsMeTestResults, RomChecksumStatus, long, m_romChecksumStatus)
VX_SCALAR_PROPERTY(CGpsMeTestResults, UploadChecksumStatus, long, m_uploadChecksumStatus)
VX_LIST_PROPERTY(CGpsMeTestResults, InputPinNumbers, m_inputPinNumbers)
VX_LIST_PROPERTY(CGpsMeTestResults, InputPinTestResults, m_inputPinTestResults)
VX_LIST_PROPERTY(CGpsMeTestResults, OutputPinNumbers, m_outputPinNumbers)
VX_LIST_PROPERTY(CGpsMeTestResults, OutputPinTestResults, m_outputPinTestResults)
