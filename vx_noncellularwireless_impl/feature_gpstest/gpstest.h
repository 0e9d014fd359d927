// The GPS test object: receiver commands and tests carried as AI2 packets to the phone's GPS test
// server, with the test results arriving later as indications on a second stream of its own.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestresults.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpssignalacquisitionresults.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpssynctestresults.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CGpsTest;
VX_CLASS_NAME(CGpsTest);

// The connection point of IGpsTestEvents; nothing is ever fired on it.
template <class T>
class CProxy_IGpsTestEvents : public ATL::IConnectionPointImpl<T, &DIID_IGpsTestEvents> {
};

class CGpsTest : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                 public ATL::CComCoClass<CGpsTest, &CLSID_GpsTest>,
                 public ATL::ISupportErrorInfoImpl<IGpsTest, IGpsTest2, IGpsTest3, IGpsTest4>,
                 public ATL::IConnectionPointContainerImpl<CGpsTest>,
                 public CProxy_IGpsTestEvents<CGpsTest>,
                 public CProductApiFeature<CGpsTest>,
                 public CSecurityCheckClientImpl<CGpsTest>,
                 public ATL::IDispatchImpl<IGpsTest>,
                 public ATL::IDispatchImpl<IGpsTest2>,
                 public ATL::IDispatchImpl<IGpsTest3>,
                 public ATL::IDispatchImpl<IGpsTest4>,
                 public Ozm::Communication::CStreamCallback {
public:
    COM_MAP_BEGIN(CGpsTest)
        COM_MAP_ENTRY(IGpsTest)
        COM_MAP_ENTRY_AS(IGpsTest2, ATL::IDispatchImpl<IGpsTest2>)
        COM_MAP_ENTRY_AS(IGpsTest3, ATL::IDispatchImpl<IGpsTest3>)
        COM_MAP_ENTRY(IGpsTest4)
        COM_MAP_ENTRY_AS(IDispatch, IGpsTest)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CGpsTest>)
    COM_MAP_END()

    CONNECTION_POINT_MAP_BEGIN(CGpsTest)
        CONNECTION_POINT_ENTRY(CProxy_IGpsTestEvents<CGpsTest>)
    CONNECTION_POINT_MAP_END()

    CGpsTest();
    ~CGpsTest() override;
    void FinalRelease();

    // Opens the indication stream once; a second hand-over keeps it.
    void InitializeFeature() override;

    // Shared by the four interfaces.
    STDMETHODIMP SetReceiverAction(long action) override;
    STDMETHODIMP SetServerMode(long mode) override;
    STDMETHODIMP CreateGpsCwTestParameters(IGpsCwTestParameters** parameters) override;
    STDMETHODIMP ReadCustomerConfiguration(IGpsCustomerConfiguration** configuration) override;
    STDMETHODIMP WriteCustomerConfiguration(IGpsCustomerConfiguration* configuration) override;
    STDMETHODIMP ReadReceiverConfiguration(IGpsReceiverConfiguration** configuration) override;
    STDMETHODIMP WriteReceiverConfiguration(IGpsReceiverConfiguration* configuration) override;
    STDMETHODIMP SetNmeaOutputControl(long first, long second) override;
    STDMETHODIMP SetRfAgcLevel(long level) override;
    STDMETHODIMP ReadRfRegister(long registerNumber, long* value) override;
    STDMETHODIMP put_LtmType(long value) override;
    STDMETHODIMP get_LtmType(long* value) override;

    // IGpsTest
    STDMETHODIMP RunRxSelfTest(long* result) override;
    STDMETHODIMP RunOscillatorTest(long* value) override;
    STDMETHODIMP RunCwTest(IGpsCwTestParameters* parameters, IGpsCwTestResults** results) override;
    STDMETHODIMP RunSignalAcquisitionTest(long first, long second, IGpsSignalAcquisitionResults** results) override;
    STDMETHODIMP RunSyncTest(long first, long second, IGpsSyncTestResults** results) override;

    // IGpsTest2 and later
    STDMETHODIMP StartRxSelfTest() override;
    STDMETHODIMP GetRxSelfTestResult(long timeoutMs, long* result) override;
    STDMETHODIMP StartOscillatorTest() override;
    STDMETHODIMP GetOscillatorTestResult(long timeoutMs, long* value) override;
    STDMETHODIMP StartCwTest(IGpsCwTestParameters* parameters) override;
    STDMETHODIMP GetCwTestResults(long timeoutMs, IGpsCwTestResults** results) override;
    STDMETHODIMP StartSignalAcquisitionTest(long first, long second) override;
    STDMETHODIMP GetSignalAcquisitionTestResults(long timeoutMs, IGpsSignalAcquisitionResults** results) override;
    STDMETHODIMP StartSyncTest(long first, long second) override;
    STDMETHODIMP GetSyncTestResults(long timeoutMs, IGpsSyncTestResults** results) override;

    // IGpsTest3 and IGpsTest4
    STDMETHODIMP RunConnectivityTests() override;
    STDMETHODIMP SelectAntenna(long antenna) override;

    // The indication stream's callback, on the station library's thread.
    void OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind) override;

    // Sends one AI2 packet on the default stream and hands back the reply's LTM test status,
    // unjudged. The exchange's inserts go into *exchange.
    HRESULT MsgIoAi2Packet(const vx::gps::Ai2Packet& packet, unsigned char* status, vx::gps::Ai2Exchange* exchange);
    // Takes the next message of the default stream, which must be an AI2 indication, with its
    // packet and status.
    HRESULT MsgReceiveAi2Packet(vx::gps::Ai2Packet* packet, unsigned char* status, vx::gps::Ai2Exchange* exchange);

private:
    template <class Result>
    using ResultSlot = ATL::CComPtr<ATL::CComObject<Result>>;

    // Sends the packet and requires the status LS_LTM_TEST_ACCEPTED; failures are thrown.
    void SendAccepted(const vx::gps::Ai2Packet& packet, vx::gps::Ai2Exchange* exchange, const char* location);
    // A read: the request accepted, then the answering packet with status 0 or 5.
    vx::gps::Ai2Packet ReadAnswer(const vx::gps::Ai2Packet& request, vx::gps::Ai2Exchange* exchange,
                                  const char* location);
    // A Start: the status word pending, the packet sent and its status judged; a refusal is
    // stored as the status word and returned with its text.
    HRESULT StartTest(std::atomic<HRESULT>& status, const vx::gps::Ai2Packet& packet, const char* location);
    void SetPending(std::atomic<HRESULT>& status);
    // Releases the stored result (after the lock) and, with a status word, sets it pending with
    // the same lock held.
    template <class Result>
    void EmptySlot(ResultSlot<Result>& slot, std::atomic<HRESULT>* pending = nullptr);

    // Waits while the status word is pending, polling every 100 ms at most; a wait that runs
    // out marks it timed out, unless an indication came first.
    void WaitForTestStatus(std::atomic<HRESULT>& status, long timeoutMs);
    // The status word after the wait, with the value or a counted copy of the result taken
    // under the lock.
    HRESULT GetLongResult(std::atomic<HRESULT>& status, const long& stored, long timeoutMs, long* value);
    template <class Result, class I>
    HRESULT GetObjectResult(std::atomic<HRESULT>& status, ResultSlot<Result>& slot, long timeoutMs, I** out);

    // The indication callback's side: the status word (and value) stored under the lock, the
    // result swapped into its slot and the one it replaces released after the lock.
    void Publish(std::atomic<HRESULT>& status, HRESULT hr);
    void PublishValue(std::atomic<HRESULT>& status, long* stored, long value);
    template <class Result>
    void PublishResult(std::atomic<HRESULT>& status, ResultSlot<Result>& slot, ResultSlot<Result> result, HRESULT hr);
    void OnAi2Indication(const vx::gps::Ai2Packet& packet, HRESULT hr);

    std::atomic<long> m_ltmType{1};
    std::unique_ptr<Ozm::Communication::CStream> m_indicationStream;

    std::atomic<HRESULT> m_cwTestStatus;
    std::atomic<HRESULT> m_oscillatorTestStatus;
    std::atomic<HRESULT> m_rxSelfTestStatus;
    std::atomic<HRESULT> m_signalAcquisitionTestStatus;
    std::atomic<HRESULT> m_syncTestStatus;

    // Guards the results and values below and the status words' changes beside them.
    ATL::CComAutoCriticalSection m_resultLock;
    long m_rxSelfTestResult = 0;
    ResultSlot<CGpsCwTestResults> m_cwTestResults;
    ResultSlot<CGpsSignalAcquisitionResults> m_signalAcquisitionResults;
    ResultSlot<CGpsSyncTestResults> m_syncTestResults;
    long m_oscillatorValue = 0;
};
