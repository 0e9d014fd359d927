// The result of a measurement-engine test: which tests ran, failed and reported, and what they
// measured. Filled by the exchange, read by the caller.
#pragma once

#include <atomic>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmeparameters.h"

class CGpsMeTestResults;
VX_CLASS_NAME(CGpsMeTestResults);

// Never handed a subsystem access, so it writes no records; its errors are still set as COM
// error information.
class CGpsMeTestResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                          public ATL::CComCoClass<CGpsMeTestResults, &GUID_NULL>,
                          public ATL::ISupportErrorInfoImpl<IGpsMeTestResults>,
                          public ATL::IDispatchImpl<IGpsMeTestResults>,
                          public CProductApiFeatureLite<CGpsMeTestResults> {
public:
    COM_MAP_BEGIN(CGpsMeTestResults)
        COM_MAP_ENTRY_AS(IDispatch, IGpsMeTestResults)
        COM_MAP_ENTRY(IGpsMeTestResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP TestResultStatus(long test, long* failed) override;
    // The answer is inverted against the mask: 0 means the reply contained a result for the test,
    // 1 means it did not.
    STDMETHODIMP TestResultValidity(long test, long* invalid) override;
    STDMETHODIMP put_SignalLevel(double value) override;
    STDMETHODIMP get_SignalLevel(double* value) override;
    STDMETHODIMP put_FrequencyOffset(long value) override;
    STDMETHODIMP get_FrequencyOffset(long* value) override;
    STDMETHODIMP put_MeOscillatorFrequencyOffset(long value) override;
    STDMETHODIMP get_MeOscillatorFrequencyOffset(long* value) override;
    STDMETHODIMP put_RtcOscillatorFrequenceOffset(double value) override;
    STDMETHODIMP get_RtcOscillatorFrequenceOffset(double* value) override;
    STDMETHODIMP put_InputPinNumbers(SAFEARRAY** values) override;
    STDMETHODIMP get_InputPinNumbers(SAFEARRAY** result) override;
    STDMETHODIMP put_InputPinTestResults(SAFEARRAY** values) override;
    STDMETHODIMP get_InputPinTestResults(SAFEARRAY** result) override;
    STDMETHODIMP put_RomChecksumStatus(long value) override;
    STDMETHODIMP get_RomChecksumStatus(long* value) override;
    STDMETHODIMP put_UploadChecksumStatus(long value) override;
    STDMETHODIMP get_UploadChecksumStatus(long* value) override;
    STDMETHODIMP put_OutputPinNumbers(SAFEARRAY** values) override;
    STDMETHODIMP get_OutputPinNumbers(SAFEARRAY** result) override;
    STDMETHODIMP put_OutputPinTestResults(SAFEARRAY** values) override;
    STDMETHODIMP get_OutputPinTestResults(SAFEARRAY** result) override;

    // The exchange's routines.
    void put_ActiveTest(long mask) { m_activeTests = mask; }
    // Takes the reply's 16-bit word after sign extension, so the mask can be negative; the queries
    // look only at bits 0 to 6.
    void put_FailedTest(long mask) { m_failedTests = mask; }
    // Set last, after a successful decode. Until then the mask is zero and all tests read as
    // invalid.
    void put_ValidTest(long mask) { m_validResults = mask; }
    void ClearPinLists();
    // The result comes before the pin number, as in the reply entry. Both are long, so swapped
    // arguments would compile unnoticed.
    void AddInputPin(long testResult, long pinNumber);
    void AddOutputPin(long testResult, long pinNumber);

private:
    // Parallel to the result list below: entry i of both describes one pin. The output lists are
    // paired in the same way.
    vx::gps::CLongList m_inputPinNumbers;
    vx::gps::CLongList m_inputPinTestResults;
    vx::gps::CLongList m_outputPinNumbers;
    vx::gps::CLongList m_outputPinTestResults;
    // Decoded from a signed 16-bit number divided by 256, so a reply can give -128.0 up to
    // 127.99609375. Zero is also the initial value, so only the validity query tells a measured
    // zero from a missing one.
    std::atomic<double> m_signalLevel{0.0};
    // A signed 16-bit value taken over without scaling, -32768 to 32767 when it comes from a
    // reply.
    std::atomic<long> m_frequencyOffset{0};
    std::atomic<long> m_meOscillatorFrequencyOffset{0};
    std::atomic<double> m_rtcOscillatorFrequenceOffset{0.0};
    std::atomic<long> m_romChecksumStatus{0};
    std::atomic<long> m_uploadChecksumStatus{0};
    // The tests sent in the request. TestResultStatus answers only for these.
    std::atomic<long> m_activeTests{0};
    // Meaningful only together with the active mask, since a clear bit alone does not show that
    // the test ran.
    std::atomic<long> m_failedTests{0};
    std::atomic<long> m_validResults{0};
};
