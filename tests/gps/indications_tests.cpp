// Test results by indication: what each result packet gives, the wait of the Get methods, the
// Run methods, malformed indications, and indications racing the callers.
#include "tests/gps/gps_fixture.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "vx_common/ownobject.h"

namespace gpstest {
namespace {

class GpsIndicationsTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        m_gps = Create<IGpsTest4>();
        ASSERT_TRUE(m_gps);
        // Gives each Start a standing good answer, so the tests only have to supply the result
        // indications.
        AnswerAi2Requests();
    }
    void TearDown() override
    {
        m_gps.Release();
        GpsTest::TearDown();
    }

    ATL::CComPtr<IGpsTest4> m_gps;
};

// Decodes to a result with one wideband peak. Byte 3 has to be 0x04: the failure test changes just
// that byte and gets kErrNotAResultPacket.
const Bytes kCwResult = {0x15, 0x00, 0x00, 0x04, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x00, 0x07, 0x00, 0x2D,
                         0x01, 0x00};

ULONGLONG Now() { return GetTickCount64(); }

TEST_F(GpsIndicationsTest, ANewObjectReportsEveryTestNotStartedAtOnce)
{
    const ULONGLONG start = Now();
    long value = 0;
    ExpectFailureWithText(kTestNotStarted, "not been started", [&] { return m_gps->GetRxSelfTestResult(5000, &value); });
    EXPECT_EQ(m_gps->GetOscillatorTestResult(5000, &value), kTestNotStarted);
    // The non-null start value shows that a failing Get sets the caller's pointer to null.
    IGpsCwTestResults* cw = reinterpret_cast<IGpsCwTestResults*>(1);
    EXPECT_EQ(m_gps->GetCwTestResults(5000, &cw), kTestNotStarted);
    EXPECT_EQ(cw, nullptr);
    ATL::CComPtr<IGpsSignalAcquisitionResults> acquisition;
    EXPECT_EQ(m_gps->GetSignalAcquisitionTestResults(5000, &acquisition), kTestNotStarted);
    ATL::CComPtr<IGpsSyncTestResults> sync;
    EXPECT_EQ(m_gps->GetSyncTestResults(5000, &sync), kTestNotStarted);
    // Five Gets with 5000 ms each have run by now, so a total below 2000 ms proves that none of
    // them waited.
    EXPECT_LT(Now() - start, 2000u);
    // The null pointer is reported ahead of the test's state, which would have given
    // kTestNotStarted.
    EXPECT_EQ(m_gps->GetSyncTestResults(0, nullptr), kErrNullPointer);
}

TEST_F(GpsIndicationsTest, EachResultPacketGivesItsValue)
{
    long value = -1;
    ASSERT_EQ(m_gps->StartRxSelfTest(), S_OK);
    // A result packet is its id, a two-byte payload length with the low byte first, then the
    // payload: here one byte with the value 1.
    DeliverResult(0x00, {0xC9, 0x01, 0x00, 0x01});
    EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &value), S_OK);
    EXPECT_EQ(value, 1);
    // A further indication replaces the result without a new Start. Status 0x03 still delivers the
    // value, here 0, unlike status 0x04 in the CW test below.
    DeliverResult(0x03, {0xC9, 0x01, 0x00, 0x00});
    EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &value), S_OK);
    EXPECT_EQ(value, 0);
    value = -1;
    // Only 0 and 1 are values of this test. On a malformed answer the caller's number stays as it
    // was, while the interface pointers of the other Gets are set to null.
    DeliverResult(0x00, {0xC9, 0x01, 0x00, 0x02});
    EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &value), kErrMalformedAnswer);
    EXPECT_EQ(value, -1);
    DeliverResult(0x00, {0xC9, 0x00, 0x00});
    EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &value), kErrMalformedAnswer);

    ASSERT_EQ(m_gps->StartOscillatorTest(), S_OK);
    // The value is a signed 16-bit number with the low byte first: 38 FF is 0xFF38, which is -200.
    DeliverResult(0x00, {0xCC, 0x02, 0x00, 0x38, 0xFF});
    EXPECT_EQ(m_gps->GetOscillatorTestResult(0, &value), S_OK);
    EXPECT_EQ(value, -200);
    DeliverResult(0x05, {0xCC, 0x02, 0x00, 0xFF, 0x7F});
    EXPECT_EQ(m_gps->GetOscillatorTestResult(0, &value), S_OK);
    EXPECT_EQ(value, 32767);
    // One payload byte is too few for the 16-bit value.
    DeliverResult(0x00, {0xCC, 0x01, 0x00, 0x38});
    EXPECT_EQ(m_gps->GetOscillatorTestResult(0, &value), kErrMalformedAnswer);

    ASSERT_EQ(m_gps->StartSignalAcquisitionTest(5, 10), S_OK);
    // The payload is a count and then three bytes for each satellite: the id and the level in
    // tenths, low byte first. 9A 01 is 410, so 41.0, and 2C 01 is 300, so 30.0. The length 7 is 1
    // + 2 * 3.
    DeliverResult(0x00, {0xCA, 0x07, 0x00, 0x02, 0x05, 0x9A, 0x01, 0x0C, 0x2C, 0x01});
    ATL::CComPtr<IGpsSignalAcquisitionResults> acquisition;
    ASSERT_EQ(m_gps->GetSignalAcquisitionTestResults(0, &acquisition), S_OK);
    long count = 0;
    acquisition->get_Count(&count);
    ASSERT_EQ(count, 2);
    const struct {
        long svId;
        double cno;
    } satellites[] = {{5, 41.0}, {12, 30.0}};
    for (long i = 0; i < 2; ++i) {
        // The collection counts its items from 1, the table here from 0.
        ATL::CComPtr<IGpsSignalAcquisitionResult> satellite;
        ASSERT_EQ(acquisition->get_Item(i + 1, &satellite), S_OK);
        long svId = 0;
        double cno = 0;
        satellite->get_SvId(&svId);
        satellite->get_CNo(&cno);
        EXPECT_EQ(svId, satellites[i].svId);
        EXPECT_EQ(cno, satellites[i].cno);
    }

    ASSERT_EQ(m_gps->StartSyncTest(1, 2), S_OK);
    // The state is byte 3 and the on-time value starts at byte 4, low byte first: 10 27 is 0x2710,
    // or 10000.
    Bytes syncPacket(32, 0x00);
    syncPacket[0] = 0x14;
    syncPacket[3] = 0x03;
    syncPacket[4] = 0x10;
    syncPacket[5] = 0x27;
    DeliverResult(0x00, syncPacket);
    ATL::CComPtr<IGpsSyncTestResults> sync;
    ASSERT_EQ(m_gps->GetSyncTestResults(0, &sync), S_OK);
    long state = 0;
    double onTime = 0;
    sync->get_State(&state);
    sync->get_OnTime(&onTime);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(onTime, 10000.0);

    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    DeliverResult(0x00, kCwResult);
    ATL::CComPtr<IGpsCwTestResults> cw;
    ASSERT_EQ(m_gps->GetCwTestResults(0, &cw), S_OK);
    ATL::CComPtr<IGpsCwTestPeaks> peaks;
    ASSERT_EQ(cw->get_GpsCwTestWidebandPeaks(&peaks), S_OK);
    peaks->get_Count(&count);
    EXPECT_EQ(count, 1);
    // A second Get hands out the same result again.
    ATL::CComPtr<IGpsCwTestResults> again;
    ASSERT_EQ(m_gps->GetCwTestResults(0, &again), S_OK);
    EXPECT_EQ(again.p, cw.p);
}

TEST_F(GpsIndicationsTest, AFailureStatusOrAnUndecodablePacketIsTheTestsResult)
{
    ASSERT_EQ(m_gps->StartCwTest(nullptr), kErrNullPointer);
    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    // The packet itself would decode, so the failure must come from the status, which decides
    // before the content does.
    DeliverResult(0x04, kCwResult);
    IGpsCwTestResults* cw = reinterpret_cast<IGpsCwTestResults*>(1);
    ExpectFailureWithText(kErrTestFailed, "LS_LTM_TEST_FAILED", [&] { return m_gps->GetCwTestResults(0, &cw); });
    EXPECT_EQ(cw, nullptr);

    Bytes notCw = kCwResult;
    notCw[3] = 0x05;
    DeliverResult(0x00, notCw);
    EXPECT_EQ(m_gps->GetCwTestResults(0, &cw), kErrNotAResultPacket);
    EXPECT_EQ(cw, nullptr);

    ASSERT_EQ(m_gps->StartSignalAcquisitionTest(1, 1), S_OK);
    // Three satellites announced, two in the packet.
    DeliverResult(0x00, {0xCA, 0x07, 0x00, 0x03, 0x05, 0x9A, 0x01, 0x0C, 0x2C, 0x01});
    IGpsSignalAcquisitionResults* acquisition = reinterpret_cast<IGpsSignalAcquisitionResults*>(1);
    EXPECT_EQ(m_gps->GetSignalAcquisitionTestResults(0, &acquisition), kErrMalformedAnswer);
    EXPECT_EQ(acquisition, nullptr);
    // Without a payload there is not even a count, which is malformed. A count of 0, as in the
    // next packet, is a valid result with an empty collection.
    DeliverResult(0x00, {0xCA, 0x00, 0x00});
    EXPECT_EQ(m_gps->GetSignalAcquisitionTestResults(0, &acquisition), kErrMalformedAnswer);
    DeliverResult(0x00, {0xCA, 0x01, 0x00, 0x00});
    ASSERT_EQ(m_gps->GetSignalAcquisitionTestResults(0, &acquisition), S_OK);
    long count = -1;
    acquisition->get_Count(&count);
    EXPECT_EQ(count, 0);
    // The raw pointer owns the reference the successful Get handed out, so it has to be released
    // by hand.
    acquisition->Release();
}

TEST_F(GpsIndicationsTest, OtherMessagesChangeNothing)
{
    ASSERT_EQ(m_gps->StartRxSelfTest(), S_OK);
    // Each variant spoils one field of an otherwise good indication: byte 13 loses its 0x0C, byte
    // 11 announces two blocks instead of one, and byte 17 claims 5 or 0 packet bytes where 4 are
    // present. The last one is well formed, but 0xD2 is not the id of a test result.
    Bytes otherSubBlock = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    otherSubBlock[13] = 0x0B;
    Bytes twoSubBlocks = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    twoSubBlocks[11] = 0x02;
    Bytes pastTheEnd = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    pastTheEnd[17] = 0x05;
    Bytes noPacket = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    noPacket[17] = 0x00;
    Bytes otherPacket = Ai2Indication(0x00, {0xD2, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12});
    std::vector<Bytes> ignored{otherSubBlock, twoSubBlocks, pastTheEnd, noPacket, otherPacket};
    const Bytes full = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    for (size_t length = 1; length < full.size(); ++length)
        ignored.emplace_back(full.begin(), full.begin() + length);
    for (const Bytes& message : ignored)
        m_phone->SendIndication(message);
    // All messages must have gone through the callback before the Get, or a wrongly accepted one
    // could arrive too late to be noticed.
    ASSERT_TRUE(m_phone->WaitDelivered());
    long value = -1;
    // A time-out with no waiting time means the test is still open: none of the messages completed
    // it, not even with an error.
    EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &value), kTestTimedOut);
}

TEST_F(GpsIndicationsTest, TheCallbacksOwnArgumentsMustBeTheLibrarysOneAndThree)
{
    InProcessGps gps = CreateInProcess();
    ASSERT_TRUE(gps);
    ASSERT_EQ(gps->StartRxSelfTest(), S_OK);
    const Bytes message = Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x01});
    // The message is good in itself, so only the third argument, and in the next call only the
    // fourth, can be the reason it is ignored.
    gps->OnDataReceived(message.data(), static_cast<DWORD>(message.size()), 2, 3);
    gps->OnDataReceived(message.data(), static_cast<DWORD>(message.size()), 1, 5);
    gps->OnDataReceived(nullptr, 0, 1, 3);
    long value = -1;
    EXPECT_EQ(gps->GetRxSelfTestResult(0, &value), kTestTimedOut);
    // The length handed over is the bound, not the buffer behind it.
    gps->OnDataReceived(message.data(), static_cast<DWORD>(message.size() - 1), 1, 3);
    // 21 of the 22 bytes were handed over. The missing value byte does lie behind them in memory,
    // but using it would have completed the test.
    EXPECT_EQ(gps->GetRxSelfTestResult(0, &value), kTestTimedOut);
    // The Gets that timed out above do not close the test; the right arguments still complete it.
    gps->OnDataReceived(message.data(), static_cast<DWORD>(message.size()), 1, 3);
    EXPECT_EQ(gps->GetRxSelfTestResult(0, &value), S_OK);
    EXPECT_EQ(value, 1);
}

// Random result packets of every kind, whole or cut: the callback never reads past the message
// and every test ends in a result or a failure code.
TEST_F(GpsIndicationsTest, RandomResultPacketsNeverCrashTheCallback)
{
    InProcessGps gps = CreateInProcess();
    ASSERT_TRUE(gps);
    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(gps->CreateGpsCwTestParameters(&parameters), S_OK);
    CRandomBytes random(31337);
    for (BYTE id : {0xC9, 0xCC, 0x15, 0xCA, 0x14}) {
        for (int i = 0; i < 100; ++i) {
            Bytes packet = random.Some(48);
            // The random first byte is replaced by a result id, so that each packet reaches the
            // decoder of its test instead of being dropped as unknown.
            packet[0] = id;
            // The statuses run from 0 to 8, so both accepted and failing ones meet each kind of
            // packet.
            const Bytes message = Ai2Indication(static_cast<BYTE>(i % 9), packet);
            // Exactly the message's bytes, in a buffer of their own.
            std::vector<BYTE> exact(message.begin(), message.end());
            gps->OnDataReceived(exact.data(), static_cast<DWORD>(exact.size()), 1, 3);
        }
    }
    long value = 0;
    ATL::CComPtr<IGpsCwTestResults> cw;
    ATL::CComPtr<IGpsSignalAcquisitionResults> acquisition;
    ATL::CComPtr<IGpsSyncTestResults> sync;
    // None of these tests was started here. The outcome depends on the random bytes, so the check
    // asks only that the internal pending code does not come out of a Get.
    for (HRESULT hr : {gps->GetRxSelfTestResult(0, &value), gps->GetOscillatorTestResult(0, &value),
                       gps->GetCwTestResults(0, &cw), gps->GetSignalAcquisitionTestResults(0, &acquisition),
                       gps->GetSyncTestResults(0, &sync)})
        EXPECT_NE(hr, kTestPending);
}

TEST_F(GpsIndicationsTest, AWaitThatRunsOutMarksTheTestAndTheNextGetWaitsAgain)
{
    ASSERT_EQ(m_gps->StartSyncTest(1, 1), S_OK);
    ATL::CComPtr<IGpsSyncTestResults> sync;
    ULONGLONG start = Now();
    ExpectFailureWithText(kTestTimedOut, "time-out", [&] { return m_gps->GetSyncTestResults(250, &sync); });
    // The tick count advances in steps of 10 to 16 ms, so a full wait of 250 ms can measure
    // slightly less.
    EXPECT_GE(Now() - start, 240u);
    start = Now();
    EXPECT_EQ(m_gps->GetSyncTestResults(250, &sync), kTestTimedOut);
    // The second Get waits its whole time again; the time-out noted by the first one is not simply
    // returned.
    EXPECT_GE(Now() - start, 240u);

    // A late indication completes the test: the next Get returns it at once.
    Bytes syncPacket(32, 0x00);
    syncPacket[0] = 0x14;
    DeliverResult(0x00, syncPacket);
    start = Now();
    EXPECT_EQ(m_gps->GetSyncTestResults(5000, &sync), S_OK);
    EXPECT_LT(Now() - start, 1000u);
    ASSERT_TRUE(sync);

    // A time-out of 0 ends at once.
    ASSERT_EQ(m_gps->StartSyncTest(1, 1), S_OK);
    start = Now();
    // ATL's operator& expects an empty pointer, and overwriting a held one would lose its
    // reference.
    sync.Release();
    EXPECT_EQ(m_gps->GetSyncTestResults(0, &sync), kTestTimedOut);
    // A negative time-out counts as 0 and does not turn into a huge unsigned wait.
    EXPECT_EQ(m_gps->GetSyncTestResults(-5, &sync), kTestTimedOut);
    EXPECT_LT(Now() - start, 1000u);
}

TEST_F(GpsIndicationsTest, AGetReturnsSoonAfterTheIndicationArrives)
{
    ASSERT_EQ(m_gps->StartOscillatorTest(), S_OK);
    std::thread phone([&] {
        // The delay lets the Get below begin its wait first, so that the arriving indication has
        // to wake it.
        Sleep(150);
        m_phone->SendIndication(Ai2Indication(0x00, {0xCC, 0x02, 0x00, 0x05, 0x00}));
    });
    const ULONGLONG start = Now();
    long value = 0;
    // EXPECT and not ASSERT: an early return would destroy the thread object while it is still
    // joinable, which ends the process.
    EXPECT_EQ(m_gps->GetOscillatorTestResult(5000, &value), S_OK);
    // Far below the 5000 ms allowed, so the Get was ended by the result and not by its time-out.
    EXPECT_LT(Now() - start, 2000u);
    EXPECT_EQ(value, 5);
    phone.join();
}

TEST_F(GpsIndicationsTest, AStartEmptiesItsResultSlot)
{
    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    DeliverResult(0x00, kCwResult);
    ATL::CComPtr<IGpsCwTestResults> cw;
    ASSERT_EQ(m_gps->GetCwTestResults(0, &cw), S_OK);
    cw.Release();

    // A null start empties the slot and leaves the status word: nothing to hand out.
    EXPECT_EQ(m_gps->StartCwTest(nullptr), kErrNullPointer);
    IGpsCwTestResults* out = reinterpret_cast<IGpsCwTestResults*>(1);
    // The status word still says completed, but the slot is empty, and the Get reports this
    // combination as not started.
    ExpectFailureWithText(kTestNotStarted, "not been started", [&] { return m_gps->GetCwTestResults(0, &out); });
    EXPECT_EQ(out, nullptr);

    // A new start waits for the new run.
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    EXPECT_EQ(m_gps->GetCwTestResults(0, &out), kTestTimedOut);
}

// The library's own parameters behind a caller's object that forwards the identity query and,
// while it is asked, runs `during` (another caller's call in the middle of the Start).
class CInterposedParameters final : public CCallerParameters {
public:
    CInterposedParameters(IGpsCwTestParameters* inner, std::function<void()> during)
        : m_inner(inner), m_during(std::move(during))
    {
    }
    // The query for IVxOwnObject is how the Start finds the library's own object behind the
    // interface. Running m_during before forwarding it puts the other call inside the Start, and
    // the inner object's answer then lets the Start go on.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, __uuidof(IVxOwnObject))) {
            m_during();
            return m_inner->QueryInterface(iid, out);
        }
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) &&
            !IsEqualGUID(iid, __uuidof(IGpsCwTestParameters)))
            return E_NOINTERFACE;
        *out = static_cast<IGpsCwTestParameters*>(this);
        // No AddRef is needed: the base class returns fixed counts, and the object lives as long
        // as its scope on the stack.
        return S_OK;
    }

private:
    // Keeps the real parameters alive for as long as queries are forwarded to them.
    ATL::CComPtr<IGpsCwTestParameters> m_inner;
    std::function<void()> m_during;
};

// A CW start empties the slot and sets the test pending in one step: a Get in the middle sees
// the completed run with its result or the new pending one, never a completed run without it.
TEST_F(GpsIndicationsTest, AGetDuringACwStartNeverSeesACompletedRunWithoutItsResult)
{
    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    DeliverResult(0x00, kCwResult);

    HRESULT seen = E_FAIL;
    CInterposedParameters interposed(parameters, [&] {
        ATL::CComPtr<IGpsCwTestResults> cw;
        seen = m_gps->GetCwTestResults(0, &cw);
    });
    ASSERT_EQ(m_gps->StartCwTest(&interposed), S_OK);
    // kTestNotStarted is what an emptied slot with the old completed status would give. Both the
    // old result and a time-out on the new run are allowed.
    EXPECT_NE(seen, kTestNotStarted);
    ATL::CComPtr<IGpsCwTestResults> cw;
    // Once the Start has returned, the old result must be gone.
    EXPECT_EQ(m_gps->GetCwTestResults(0, &cw), kTestTimedOut);
}

TEST_F(GpsIndicationsTest, RunMethodsStartAndCollect)
{
    ATL::CComQIPtr<IGpsTest> gps(m_gps);
    // Also drops the standing answer from SetUp. Matching answers come before queued ones, so it
    // would hide the rejection queued further down.
    m_phone->Reset();
    // Each start's reply is followed by its result.
    m_phone->AnswerNext(Ai2Reply(0x00));
    // The indication is held back until the Start has its reply; sent earlier, it could be wiped
    // out when the Start marks the test pending.
    m_phone->SendIndication(Ai2Indication(0x00, {0xC9, 0x01, 0x00, 0x00}), PHONE_AFTER_NEXT_REPLY);
    long result = -1;
    EXPECT_EQ(gps->RunRxSelfTest(&result), S_OK);
    EXPECT_EQ(result, 0);

    m_phone->AnswerNext(Ai2Reply(0x00));
    m_phone->SendIndication(Ai2Indication(0x00, {0xCA, 0x04, 0x00, 0x01, 0x07, 0x64, 0x00}), PHONE_AFTER_NEXT_REPLY);
    ATL::CComPtr<IGpsSignalAcquisitionResults> acquisition;
    EXPECT_EQ(gps->RunSignalAcquisitionTest(3, 4, &acquisition), S_OK);
    ASSERT_TRUE(acquisition);

    // No indication follows, because a rejected Start ends the Run with its own error before
    // anything is waited for.
    m_phone->AnswerNext(Ai2Reply(0x01));
    ATL::CComPtr<IGpsSyncTestResults> sync;
    ExpectFailureWithText(kErrTestRejected, "LS_LTM_TEST_REJECTED",
                          [&] { return gps->RunSyncTest(1, 4, &sync); });
    EXPECT_FALSE(sync);

    // The start is sent before the result pointer is looked at.
    m_phone->Reset();
    m_phone->AnswerNext(Ai2Reply(0x00));
    EXPECT_EQ(gps->RunRxSelfTest(nullptr), kErrNullPointer);
    EXPECT_EQ(SentPackets(), std::vector<Bytes>{(Bytes{0xCB, 0x00, 0x00})});

    int traces = 0;
    for (const auto& record : m_host->LogRecords())
        if (record.text.find("CGpsTest::RunRxSelfTest") != std::string::npos)
            ++traces;
    EXPECT_EQ(traces, 4);  // entry and exit of both runs
}

// Matches substrings, so the count for "class CGpsCwTestPeak" includes the records of "class
// CGpsCwTestPeaks". Both sides of the comparison below include them alike.
size_t CountRecords(const std::vector<vx::host::LogRecord>& records, const std::string& text)
{
    size_t count = 0;
    for (const auto& record : records)
        if (record.text.find(text) != std::string::npos)
            ++count;
    return count;
}

TEST_F(GpsIndicationsTest, ResultsRacingTheCallerAndTheObjectsReleaseStaySound)
{
    ATL::CComPtr<IGpsCwTestParameters> parameters;
    ASSERT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    parameters.Release();

    std::atomic<bool> done{false};
    // Sends 1000 results while the main thread keeps collecting, so the callback replaces the slot
    // as Gets read from it. done is atomic because the two threads share it, and it is set only
    // after the wait for delivery.
    std::thread phone([&] {
        for (int i = 0; i < 1000; ++i)
            m_phone->SendIndication(Ai2Indication(0x00, kCwResult));
        m_phone->WaitDelivered(20000);
        done = true;
    });
    int collected = 0;
    while (!done) {
        ATL::CComPtr<IGpsCwTestResults> results;
        if (m_gps->GetCwTestResults(0, &results) == S_OK && results) {
            double frequency = 0;
            // The callback may already have put a newer result in the slot; this one must stay
            // usable through the caller's own reference.
            EXPECT_EQ(results->get_WidebandCenterFrequency(&frequency), S_OK);
            ++collected;
        }
    }
    phone.join();
    // Without a single collected result, the loop would have exercised no race at all.
    EXPECT_GT(collected, 0);

    // Released while results keep coming.
    std::thread more([&] {
        for (int i = 0; i < 300; ++i)
            m_phone->SendIndication(Ai2Indication(0x00, kCwResult));
    });
    // Gives the thread a moment to get results under way, so that the release is likely to meet a
    // running callback. TearDown later releases an empty pointer, which does nothing.
    Sleep(1);
    m_gps.Release();
    more.join();
    // Late callbacks can still create and destroy objects, so the log is read only after the
    // remaining indications have been delivered.
    m_phone->WaitDelivered(20000);

    const auto records = m_host->LogRecords();
    // Equal numbers of constructions and destructions show that neither the replaced results nor
    // the released test object leaked.
    for (const char* name : {"class CGpsTest", "class CGpsCwTestResults", "class CGpsCwTestPeaks", "class CGpsCwTestPeak"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CountRecords(records, std::string("Constructing object ") + name),
                  CountRecords(records, std::string("Destroying object ") + name));
    }
}

}  // namespace
}  // namespace gpstest
