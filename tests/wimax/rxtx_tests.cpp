// CWiMaxTests' RX and TX tests, the TX test and connection objects, and the network connection.
#include <cmath>
#include <limits>
#include <random>

#include "tests/wimax/wimax_fixture.h"

namespace wimaxtest {
namespace {

using vx::test::BytesAt;

// The literals lie above 0x7FFFFFFF, so the cast is needed to make them HRESULTs. They become
// negative, which is what FAILED tests for.
constexpr HRESULT kErrCounterTotalZero = static_cast<HRESULT>(0x84176013);
constexpr HRESULT kErrCounterSet = static_cast<HRESULT>(0x84176014);
constexpr HRESULT kErrNoReportBlocks = static_cast<HRESULT>(0x84176015);
constexpr HRESULT kErrBandwidth = static_cast<HRESULT>(0x84176019);

// NaN compares false with everything, so a range check written as "below the minimum or above the
// maximum" would let it through. The tests use it to require checks that refuse it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A caller's own connection parameters: the numbers read fine, the data cannot be read.
class CForeignParameters final : public vx::test::CFakeObject<CForeignParameters, IWiMaxConnectionParameters> {
public:
    STDMETHODIMP get_NapId(LONG* v) override { *v = 1; return S_OK; }
    STDMETHODIMP put_NapId(LONG) override { return S_OK; }
    STDMETHODIMP get_NapIdMask(LONG* v) override { *v = 0; return S_OK; }
    STDMETHODIMP put_NapIdMask(LONG) override { return S_OK; }
    // The frequency and bandwidth are ordinary values, so a refusal by Connect can only be due to
    // the connection data.
    STDMETHODIMP get_Frequency(LONG* v) override { *v = 2500000; return S_OK; }
    STDMETHODIMP put_Frequency(LONG) override { return S_OK; }
    STDMETHODIMP get_Bandwidth(LONG* v) override { *v = 5; return S_OK; }
    STDMETHODIMP put_Bandwidth(LONG) override { return S_OK; }
    // Fails without touching the out-pointer. Connect has to notice this and give up before it
    // sends a frame with data it never got.
    STDMETHODIMP get_ConnectionData(SAFEARRAY**) override { return E_FAIL; }
    STDMETHODIMP put_ConnectionData(SAFEARRAY**) override { return S_OK; }
    STDMETHODIMP get_NspId(LONG* v) override { *v = 0; return S_OK; }
    STDMETHODIMP put_NspId(LONG) override { return S_OK; }
};

// The RX sensitivity report: 0x73 without entries, 0x74 with the three counter pairs.
Bytes RxReport(long rssi, long total, long errors, int pair = 2)
{
    // The counters lie inside the 0x74 block, but the offsets used below count from the start of
    // the whole reply.
    Bytes blocks = ReportBlock(0x73, 8);
    const Bytes counters = ReportBlock(0x74, 132);
    blocks.insert(blocks.end(), counters.begin(), counters.end());
    Bytes reply = ReportReply(rssi, 2, blocks);
    // Pairs are numbered from 1. Each is a 32-bit total followed by its 32-bit error count, so
    // pair 2 takes bytes 72 to 75 and 76 to 79. The pairs not chosen stay zero, which exposes a
    // reader that picks the wrong one.
    const size_t offsets[] = {40, 72, 152};
    const size_t at = offsets[pair - 1];
    // Writes four bytes, high byte first. The conversion to unsigned keeps the shifts well defined
    // for a negative value.
    auto put32 = [&](size_t index, long value) {
        const unsigned long v = static_cast<unsigned long>(value);
        Put(reply, index, {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)});
    };
    put32(at, total);
    put32(at + 4, errors);
    return reply;
}

// Bytes count up from 1, so a shifted, cut or zero-filled copy shows in the comparison. The caller
// owns the array and has to destroy it.
SAFEARRAY* ByteArray(size_t count)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(count));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    for (size_t i = 0; i < count; ++i)
        static_cast<BYTE*>(data)[i] = static_cast<BYTE>(i + 1);
    SafeArrayUnaccessData(array);
    return array;
}

class RxTxTest : public WiMaxTest {
protected:
    // Start exchanges: the start itself and the internal calibration data.
    void AnswerStart()
    {
        // Both replies are needed for a start to succeed: once the start is accepted, the method
        // goes on to read the internal data. The empty status list lets that read pass.
        AnswerOk(1);
        Answer(StatusReply(0, {}));
    }
};

TEST_F(RxTxTest, TheRxSensitivityStartSendsItsBlocks)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerStart();
    // The three start methods take their arguments in different orders. Here it is frequency,
    // preamble, mode; the variant with a bandwidth puts that second; the antenna start has the
    // mode before the preamble.
    ASSERT_EQ(tests->StartRxSensitivityTest(2500000, VARIANT_FALSE, 1), S_OK);
    AnswerStart();
    ASSERT_EQ(tests->StartRxSensitivityTest(2500000, VARIANT_TRUE, 2), S_OK);
    AnswerStart();
    ASSERT_EQ(tests->StartRxSensitivityTest2(2500000, 2, VARIANT_FALSE, 7), S_OK);
    AnswerStart();
    ASSERT_EQ(tests->StartAntennaTest(2500000, 2, VARIANT_TRUE), S_OK);
    const std::vector<Bytes> sent = Sent();
    // Four starts with two exchanges each: the even indexes are the start frames, the odd ones the
    // internal data reads.
    ASSERT_EQ(sent.size(), 8u);
    // Byte 11 is the mode code and byte 15 the number of blocks. The frequency 2500000 is
    // 0x2625A0, and 0x05 0x02 at bytes 26 and 27 belongs to the bandwidth of 5, where a bandwidth
    // of 2 gives 0x02 0x01.
    EXPECT_EQ(BytesAt(sent[0], 10, 18), (Bytes{0x0A, 0x01, 0x00, 0x00, 0x00, 0x03, 0x75, 0x00, 0x00, 0x0C, 0x00, 0x26,
                                               0x25, 0xA0, 0x01, 0x01, 0x05, 0x02}));
    EXPECT_EQ(BytesAt(sent[0], 28, 8), (Bytes{0x76, 0x00, 0x00, 0x08, 0x01, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[0], 36, 4), (Bytes{0x70, 0x00, 0x00, 0x14}));
    EXPECT_EQ(BytesAt(sent[0], 52, 2), (Bytes{0x03, 0x01}));
    // The frame ends where the blocks do: 16 + 12 + 8 + 20 = 56.
    EXPECT_EQ(sent[0].size(), 56u);
    EXPECT_EQ(BytesAt(sent[1], 10, 2), (Bytes{0x0E, 0x01}));
    EXPECT_EQ(BytesAt(sent[2], 10, 6), (Bytes{0x0A, 0x02, 0, 0, 0, 0x04}));
    // The preamble block begins at 56, right behind the three others, and its 20 bytes bring the
    // frame to 76.
    EXPECT_EQ(BytesAt(sent[2], 56, 5), (Bytes{0x8B, 0x00, 0x00, 0x14, 0x01}));
    EXPECT_EQ(sent[2].size(), 76u);
    EXPECT_EQ(BytesAt(sent[4], 10, 2), (Bytes{0x0A, 0x00}));  // mode 7: code 0
    EXPECT_EQ(BytesAt(sent[4], 26, 2), (Bytes{0x02, 0x01}));
    EXPECT_EQ(BytesAt(sent[6], 10, 6), (Bytes{0x0A, 0x02, 0, 0, 0, 0x04}));  // mode before the preamble
    EXPECT_EQ(BytesAt(sent[6], 26, 2), (Bytes{0x05, 0x02}));

    // Clearing the phone makes the empty Sent() below prove that a bandwidth of 3 is refused
    // before any frame goes out.
    m_phone->Reset();
    ExpectFailureWithText(kErrBandwidth, "2 or 5",
                          [&] { return tests->StartRxSensitivityTest2(2500000, 3, VARIANT_FALSE, 1); });
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RxTxTest, OnlyTheRxSensitivityStartsTraceTheRxStartRoutine)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // Runs one start with a fresh log and returns the names traced by the test class, in order.
    // The other records in the log are left out, as they are no part of what is compared.
    auto traced = [&](auto start) {
        m_host->ClearLog();
        AnswerStart();
        EXPECT_EQ(start(), S_OK);
        std::vector<std::string> names;
        for (const auto& record : m_host->LogRecords()) {
            // rfind with position 0 matches only at the very beginning, so a record that merely
            // mentions the class further on is not collected.
            if (record.text.rfind("CWiMaxTests::", 0) == 0)
                names.push_back(record.text);
        }
        return names;
    };
    // Each routine is logged on entry and again on exit, so a call shows up as a pair. The antenna
    // start must show its own pair alone.
    EXPECT_EQ(traced([&] { return tests->StartAntennaTest(2500000, 1, VARIANT_FALSE); }),
              (std::vector<std::string>{"CWiMaxTests::StartAntennaTest", "CWiMaxTests::StartAntennaTest"}));
    // The inner pair lies between the outer two records, which shows StartRxTest running inside
    // the sensitivity start and returning before it.
    EXPECT_EQ(traced([&] { return tests->StartRxSensitivityTest(2500000, VARIANT_FALSE, 1); }),
              (std::vector<std::string>{"CWiMaxTests::StartRxSensitivityTest", "CWiMaxTests::StartRxTest",
                                        "CWiMaxTests::StartRxTest", "CWiMaxTests::StartRxSensitivityTest"}));
}

TEST_F(RxTxTest, TheRxSensitivityResultTakesTheChosenCounterPair)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // Reading a result takes three exchanges: switch the metrics on, fetch the report, switch the
    // metrics off.
    AnswerOk(1);
    Answer(RxReport(-260, 1000, 5));
    AnswerOk(1);
    ATL::CComPtr<IWiMaxRxSensitivityTestData> data;
    ASSERT_EQ(tests->GetRxSensitivityTestResult(2, 100, 1000, &data), S_OK);
    double ber = 0, rssi = 0;
    EXPECT_EQ(data->get_Ber(&ber), S_OK);
    EXPECT_EQ(data->get_Rssi(&rssi), S_OK);
    // 5 errors in 1000 is 0.005, which binary cannot hold exactly, hence the tolerant comparison.
    // The level is reported in quarters, so -260 / 4 = -65 is exact and compared as such.
    EXPECT_DOUBLE_EQ(ber, 0.005);
    EXPECT_EQ(rssi, -65.0);
    EXPECT_EQ(data->get_Ber(nullptr), kErrNullPointer);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The second and third arguments go into the first frame as 32-bit values, high byte first:
    // 100 and 1000, the latter as 00 00 03 E8. The closing frame carries zeros in the same places.
    EXPECT_EQ(BytesAt(sent[0], 16, 10), (Bytes{0, 0, 0, 100, 0, 0, 0x03, 0xE8, 0, 0}));
    EXPECT_EQ(BytesAt(sent[2], 16, 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Pairs 1 and 3 get their own numbers, 50 of 200, whose quotient 0.25 is exact. Their offsets
    // are not evenly spaced with pair 2, so each has to be checked.
    for (int pair : {1, 3}) {
        AnswerOk(1);
        Answer(RxReport(0, 200, 50, pair));
        AnswerOk(1);
        // The old object has to go first, because taking the address of the smart pointer lets the
        // call overwrite it without a release.
        data.Release();
        ASSERT_EQ(tests->GetRxSensitivityTestResult(pair, 1, 1, &data), S_OK);
        EXPECT_EQ(data->get_Ber(&ber), S_OK);
        EXPECT_EQ(ber, 0.25);
    }

    m_phone->Reset();
    data.Release();
    // Values on both sides of 1 to 3 are refused, and refused before the metrics are switched on,
    // as the empty Sent() below shows.
    ExpectFailureWithText(kErrCounterSet, "1, 2 or 3", [&] { return tests->GetRxSensitivityTestResult(4, 1, 1, &data); });
    EXPECT_EQ(tests->GetRxSensitivityTestResult(0, 1, 1, &data), kErrCounterSet);
    EXPECT_EQ(tests->GetRxSensitivityTestResult(1, 1, 1, nullptr), kErrNullPointer);
    EXPECT_TRUE(Sent().empty());

    // Just two replies are queued from here on: a failing report ends the method at once, and
    // there is no third exchange to answer.
    AnswerOk(1);
    // A total of 0 would make the error rate a division by zero, so it has a code of its own.
    // Unlike the plain commands, its text contains the bytes of the request.
    Answer(RxReport(0, 0, 0));
    ExpectFailureWithText(kErrCounterTotalZero, "total is 0 (resource: Test server; request: 00,00,10,58,00,06,",
                          [&] { return tests->GetRxSensitivityTestResult(2, 1, 1, &data); });
    EXPECT_FALSE(data);
    AnswerOk(1);
    // 0x71 is no block that a sensitivity report may contain, although the TX result reads its
    // power from one.
    Answer(ReportReply(0, 1, ReportBlock(0x71, 16)));
    EXPECT_EQ(tests->GetRxSensitivityTestResult(2, 1, 1, &data), kErrUnexpectedReply);
    AnswerOk(1);
    Answer(ReportReply(0, 0, {}));
    EXPECT_EQ(tests->GetRxSensitivityTestResult(2, 1, 1, &data), kErrNoReportBlocks);
    // Pair 3 has its total in bytes 152 to 155. Cut to 155 bytes, the reply lacks the last of
    // them, and a partly present counter must fail instead of being read with a zero in it.
    Bytes cut = RxReport(0, 1000, 5, 3);
    cut.resize(155);
    AnswerOk(1);
    Answer(cut);
    EXPECT_EQ(tests->GetRxSensitivityTestResult(3, 1, 1, &data), kErrUnexpectedReply);
    EXPECT_FALSE(data);
    // Four failing calls with two frames each.
    EXPECT_EQ(Sent().size(), 8u);  // metrics stay on after each failure
}

TEST_F(RxTxTest, TheAntennaResultIsTheRssiInQuarters)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerOk(1);
    // The report has no blocks at all. That is enough here, because the level is read from the
    // part before them, whereas the sensitivity result fails with kErrNoReportBlocks. -321 / 4 =
    // -80.25.
    Answer(ReportReply(-321, 0, {}));
    AnswerOk(1);
    double rssi = 0;
    EXPECT_EQ(tests->GetAntennaTestResult(&rssi), S_OK);
    EXPECT_EQ(rssi, -80.25);
    EXPECT_EQ(tests->GetAntennaTestResult(nullptr), kErrNullPointer);
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(RxTxTest, TxTestValuesHoldTheirDefaultsAndRefuseValuesOutsideTheirRanges)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    ATL::CComPtr<IWiMaxTxTestValues> values;
    ASSERT_EQ(tests->CreateTxTestValues(&values), S_OK);
    // The start values differ from the expected defaults, for instance -1 where 0 is due and true
    // where false is due, so a getter that writes nothing is noticed.
    long frequency = 0, testMode = -1, bandwidth = 0, modulation = 0, powerControl = 0;
    double tpc = -1, attenuation = 0;
    VARIANT_BOOL preamble = VARIANT_TRUE;
    EXPECT_EQ(values->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(values->get_TestMode(&testMode), S_OK);
    EXPECT_EQ(values->get_Bandwidth(&bandwidth), S_OK);
    EXPECT_EQ(values->get_TxModulationType(&modulation), S_OK);
    EXPECT_EQ(values->get_PowerControlMode(&powerControl), S_OK);
    EXPECT_EQ(values->get_TpcPower(&tpc), S_OK);
    EXPECT_EQ(values->get_Attenuation(&attenuation), S_OK);
    EXPECT_EQ(values->get_UsePreAmble(&preamble), S_OK);
    EXPECT_EQ(frequency, 2500000);
    EXPECT_EQ(testMode, 0);
    EXPECT_EQ(bandwidth, 5);
    EXPECT_EQ(modulation, 1);
    EXPECT_EQ(powerControl, 1);
    EXPECT_EQ(tpc, 0.0);
    EXPECT_EQ(attenuation, 32.0);
    EXPECT_EQ(preamble, VARIANT_FALSE);
    EXPECT_EQ(values->get_Frequency(nullptr), kErrNullPointer);
    EXPECT_EQ(values->get_UsePreAmble(nullptr), kErrNullPointer);

    struct LongCase {
        long value;
        // Both ends, 2496000 and 2690000, are themselves accepted; one step outside is refused.
        HRESULT expected;
    } frequencies[] = {{2495999, kErrOutOfRange}, {2496000, S_OK}, {2690000, S_OK}, {2690001, kErrOutOfRange}};
    for (const LongCase& c : frequencies) {
        EXPECT_EQ(values->put_Frequency(c.value), c.expected) << c.value;
        EXPECT_EQ(values->get_Frequency(&frequency), S_OK);
        EXPECT_EQ(frequency, c.expected == S_OK ? c.value : frequency);
    }
    // A refused value must leave the property as it was, at the 2690000 accepted last.
    EXPECT_EQ(values->put_Frequency(1), kErrOutOfRange);
    EXPECT_EQ(values->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(frequency, 2690000);
    struct DoubleCase {
        // The setters are called through member pointers, so one table serves both properties.
        // Limits are inclusive: -160 to 120 for the power and 0 to 260 for the attenuation.
        HRESULT (STDMETHODCALLTYPE IWiMaxTxTestValues::*put)(double);
        double value;
        HRESULT expected;
    } doubles[] = {
        {&IWiMaxTxTestValues::put_TpcPower, -160.5, kErrOutOfRange}, {&IWiMaxTxTestValues::put_TpcPower, -160, S_OK},
        {&IWiMaxTxTestValues::put_TpcPower, 120, S_OK},              {&IWiMaxTxTestValues::put_TpcPower, 120.25, kErrOutOfRange},
        {&IWiMaxTxTestValues::put_TpcPower, kNaN, kErrOutOfRange},   {&IWiMaxTxTestValues::put_Attenuation, -0.25, kErrOutOfRange},
        {&IWiMaxTxTestValues::put_Attenuation, 0, S_OK},             {&IWiMaxTxTestValues::put_Attenuation, 260, S_OK},
        {&IWiMaxTxTestValues::put_Attenuation, 260.5, kErrOutOfRange}, {&IWiMaxTxTestValues::put_Attenuation, kNaN, kErrOutOfRange},
    };
    for (const DoubleCase& c : doubles)
        EXPECT_EQ((values->*c.put)(c.value), c.expected) << c.value;
    // The last accepted values must have survived the refused ones that came after them in the
    // table.
    EXPECT_EQ(values->get_TpcPower(&tpc), S_OK);
    EXPECT_EQ(values->get_Attenuation(&attenuation), S_OK);
    EXPECT_EQ(tpc, 120.0);
    EXPECT_EQ(attenuation, 260.0);

    // 1 is not VARIANT_TRUE and is stored as false, the same rule as for the preamble argument of
    // the start methods.
    EXPECT_EQ(values->put_UsePreAmble(1), S_OK);
    EXPECT_EQ(values->get_UsePreAmble(&preamble), S_OK);
    EXPECT_EQ(preamble, VARIANT_FALSE);
    EXPECT_EQ(values->put_UsePreAmble(VARIANT_TRUE), S_OK);
    EXPECT_EQ(values->get_UsePreAmble(&preamble), S_OK);
    EXPECT_EQ(preamble, VARIANT_TRUE);
    // This setter takes an unsupported bandwidth without complaint; it is StartTxTest that refuses
    // it.
    EXPECT_EQ(values->put_Bandwidth(3), S_OK);
    EXPECT_EQ(tests->CreateTxTestValues(nullptr), kErrNullPointer);
}

TEST_F(RxTxTest, TheTxStartFollowsThePowerControlModeAndTheTestMode)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    ATL::CComPtr<IWiMaxTxTestValues> values;
    ASSERT_EQ(tests->CreateTxTestValues(&values), S_OK);
    AnswerStart();
    ASSERT_EQ(tests->StartTxTest(values), S_OK);
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // With the defaults the start has four blocks: the three of an RX start and 0x77, which is
    // present because the power control mode is 1.
    EXPECT_EQ(BytesAt(sent[0], 10, 6), (Bytes{0x0A, 0x01, 0, 0, 0, 0x04}));
    EXPECT_EQ(BytesAt(sent[0], 56, 8), (Bytes{0x77, 0x00, 0x00, 0x08, 0x00, 0x00, 0x19, 0x00}));
    EXPECT_EQ(sent[0].size(), 64u);
    EXPECT_EQ(BytesAt(sent[1], 10, 2), (Bytes{0x0E, 0x01}));

    // Power control mode 0: no 119, then the attenuation, then the internal data.
    m_phone->Reset();
    EXPECT_EQ(values->put_PowerControlMode(0), S_OK);
    EXPECT_EQ(values->put_UsePreAmble(VARIANT_TRUE), S_OK);
    // One more exchange than before, as the attenuation is sent between the start and the internal
    // data read.
    AnswerOk(2);
    Answer(StatusReply(0, {}));
    ASSERT_EQ(tests->StartTxTest(values), S_OK);
    sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The count is still 4, though for another reason: 0x77 has gone and the preamble block 0x8B
    // has come in, at the same position 56.
    EXPECT_EQ(BytesAt(sent[0], 15, 1), (Bytes{0x04}));
    EXPECT_EQ(BytesAt(sent[0], 56, 1), (Bytes{0x8B}));
    // The default attenuation of 32 goes out as the 16-bit value 00 20.
    EXPECT_EQ(BytesAt(sent[1], 10, 6), (Bytes{0x3A, 0x00, 0x20, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[2], 10, 2), (Bytes{0x0E, 0x01}));

    // The OFDM test: command 48, no preamble, 112 with 0x01, then 119, 138 and 140.
    m_phone->Reset();
    EXPECT_EQ(values->put_TestMode(1), S_OK);
    EXPECT_EQ(values->put_PowerControlMode(1), S_OK);
    // -1.75 shows how the power is converted: it appears in the 0x77 block as FF FF, which is -1.
    // The fraction is cut off towards zero, neither rounded to -2 nor scaled.
    EXPECT_EQ(values->put_TpcPower(-1.75), S_OK);
    EXPECT_EQ(values->put_TxModulationType(3), S_OK);
    EXPECT_EQ(values->put_Bandwidth(2), S_OK);
    AnswerStart();
    ASSERT_EQ(tests->StartTxTest(values), S_OK);
    sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // Command 48 has its block count directly in byte 11, here 5. The preamble is still switched
    // on from the step before, yet no 0x8B block may appear in this test mode.
    EXPECT_EQ(BytesAt(sent[0], 10, 100),
              (Bytes{0x30, 0x05, 0x75, 0x00, 0x00, 0x0C, 0x00, 0x26, 0x25, 0xA0, 0x01, 0x01, 0x02, 0x01,
                     0x70, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01, 0x00, 0x00,
                     0x77, 0x00, 0x00, 0x08, 0xFF, 0xFF, 0x19, 0x00, 0x8A, 0x00, 0x00, 0x08, 0x02, 0, 0, 0,
                     0x8C, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00, 0x00}));

    m_phone->Reset();
    // The bandwidth is checked when the test starts, and before the first frame is sent.
    EXPECT_EQ(values->put_Bandwidth(3), S_OK);
    ExpectFailureWithText(kErrBandwidth, "2 or 5", [&] { return tests->StartTxTest(values); });
    EXPECT_EQ(tests->StartTxTest(nullptr), kErrNullPointer);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RxTxTest, AFailingAttenuationAfterTheStartIsReturned)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    ATL::CComPtr<IWiMaxTxTestValues> values;
    ASSERT_EQ(tests->CreateTxTestValues(&values), S_OK);
    EXPECT_EQ(values->put_PowerControlMode(0), S_OK);
    // The start is accepted and the attenuation, which follows it in power control mode 0, gets
    // status 4. Two frames in the end mean that the internal data is no longer read after this
    // failure.
    AnswerOk(1);
    Answer(Reply(12, 4));
    EXPECT_EQ(tests->StartTxTest(values), kErrStatus4);
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(RxTxTest, TheTxResultWalksTheReport)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // The voltage is in bytes 4 and 5 of the 0x7F block, high byte first: 01 2C is 300. The power
    // is in byte 15 of the 0x71 block in quarters: 92 / 4 = 23. Placing 0x71 last forces the walk
    // to step over 0x72 and 0x73 by their lengths.
    Bytes blocks = ReportBlock(0x7F, 8, {{4, 0x01}, {5, 0x2C}});
    for (const Bytes& block : {ReportBlock(0x72, 24), ReportBlock(0x73, 24, {{7, 1}}), ReportBlock(0x71, 16, {{15, 92}})})
        blocks.insert(blocks.end(), block.begin(), block.end());
    AnswerOk(1);
    Answer(ReportReply(0, 4, blocks));
    AnswerOk(1);
    ATL::CComPtr<IWiMaxTxTestResults> result;
    ASSERT_EQ(tests->GetTxTestResult(&result), S_OK);
    double voltage = 0, power = 0;
    EXPECT_EQ(result->get_PaDetVoltage(&voltage), S_OK);
    EXPECT_EQ(result->get_TxPower(&power), S_OK);
    EXPECT_EQ(voltage, 300.0);
    EXPECT_EQ(power, 23.0);
    EXPECT_EQ(result->get_TxPower(nullptr), kErrNullPointer);
    // The caller has no say in the metrics settings here; the method sends fixed ones, unlike the
    // RX result, which takes them from its arguments.
    EXPECT_EQ(BytesAt(Sent()[0], 16, 10), (Bytes{0, 10, 0, 0, 0, 0, 0, 0, 0, 10}));

    // In order: a block id with no place in a TX report, a report without blocks, a count higher
    // than the blocks present, and a last block cut by four bytes. The first has a usable 0x7F
    // block in front, and the method must still fail as a whole.
    struct Case {
        Bytes reply;
        HRESULT expected;
    } failures[] = {
        {ReportReply(0, 2, [] { Bytes b = ReportBlock(0x7F, 8); Bytes c = ReportBlock(0x74, 8); b.insert(b.end(), c.begin(), c.end()); return b; }()),
         kErrUnexpectedReply},
        {ReportReply(0, 0, {}), kErrNoReportBlocks},
        {ReportReply(0, 2, ReportBlock(0x71, 16)), kErrUnexpectedReply},  // the second block is missing
        {[] { Bytes r = ReportReply(0, 1, ReportBlock(0x72, 24)); r.resize(r.size() - 4); return r; }(), kErrUnexpectedReply},
    };
    for (const Case& c : failures) {
        AnswerOk(1);
        Answer(c.reply);
        // Emptying the pointer first makes the check after the call show what this call did, not
        // what an earlier one left behind.
        result.Release();
        EXPECT_EQ(tests->GetTxTestResult(&result), c.expected);
        EXPECT_FALSE(result);
    }
    EXPECT_EQ(tests->GetTxTestResult(nullptr), kErrNullPointer);
}

TEST_F(RxTxTest, AttenuationAndTpcAreSentUnscaled)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerOk(3);
    // The whole part is sent as 16 bits: 260 is 01 04, and 10.9 becomes 00 0A with its fraction
    // cut off.
    EXPECT_EQ(tests->SetTxAttenuation(260), S_OK);
    EXPECT_EQ(tests->SetTxAttenuation(10.9), S_OK);
    // The first value travels as one signed byte, so -40 is D8, and the second as 16 bits, 120
    // being 00 78.
    EXPECT_EQ(tests->SetTpc(-40, 120), S_OK);
    for (double refused : {260.5, -1.0, kNaN})
        EXPECT_EQ(tests->SetTxAttenuation(refused), kErrOutOfRange);
    EXPECT_EQ(tests->SetTpc(-40.5, 0), kErrOutOfRange);
    EXPECT_EQ(tests->SetTpc(25.5, 0), kErrOutOfRange);
    EXPECT_EQ(tests->SetTpc(0, -160.5), kErrOutOfRange);
    EXPECT_EQ(tests->SetTpc(kNaN, 0), kErrOutOfRange);
    EXPECT_EQ(tests->SetTpc(0, kNaN), kErrOutOfRange);
    const std::vector<Bytes> sent = Sent();
    // Only the three accepted calls have sent a frame; the refused ones were stopped by their
    // range checks.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(BytesAt(sent[0], 10, 10), (Bytes{0x3A, 0x01, 0x04, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[1], 10, 10), (Bytes{0x3A, 0x00, 0x0A, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[2], 10, 10), (Bytes{0x10, 0xD8, 0x00, 0x78, 0, 0}));
}

TEST_F(RxTxTest, ConnectionParametersHoldTheirValuesAndConnectionData)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    ATL::CComPtr<IWiMaxConnectionParameters> parameters;
    ASSERT_EQ(tests->CreateConnectionParameters(&parameters), S_OK);
    long frequency = 0, bandwidth = 0;
    EXPECT_EQ(parameters->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(parameters->get_Bandwidth(&bandwidth), S_OK);
    EXPECT_EQ(frequency, 2500000);
    EXPECT_EQ(bandwidth, 5);
    EXPECT_EQ(parameters->put_Frequency(2496000), S_OK);
    EXPECT_EQ(parameters->put_Frequency(2690000), S_OK);
    EXPECT_EQ(parameters->put_Frequency(2495999), kErrOutOfRange);
    EXPECT_EQ(parameters->put_Frequency(2690001), kErrOutOfRange);
    EXPECT_EQ(parameters->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(frequency, 2690000);
    for (auto getter : {&IWiMaxConnectionParameters::get_NapId, &IWiMaxConnectionParameters::get_NapIdMask,
                        &IWiMaxConnectionParameters::get_Frequency, &IWiMaxConnectionParameters::get_Bandwidth,
                        &IWiMaxConnectionParameters::get_NspId})
        EXPECT_EQ((parameters->*getter)(nullptr), kErrNullPointer);
    EXPECT_EQ(parameters->get_ConnectionData(nullptr), kErrNullPointer);

    // The order matters: 255 comes last, and that is the array the refused calls further down must
    // leave in place.
    for (size_t count : {15u, 0u, 255u}) {
        SAFEARRAY* array = ByteArray(count);
        EXPECT_EQ(parameters->put_ConnectionData(&array), S_OK);
        // The caller's array is destroyed before the data is read back, so the object must have
        // made its own copy.
        SafeArrayDestroy(array);
        SAFEARRAY* back = nullptr;
        ASSERT_EQ(parameters->get_ConnectionData(&back), S_OK);
        ASSERT_NE(back, nullptr);
        // The start values are impossible results. An empty array has bounds 0 and -1, so the
        // upper one starts at -2 to tell it from a bound that was not set.
        LONG lower = -1, upper = -2;
        SafeArrayGetLBound(back, 1, &lower);
        SafeArrayGetUBound(back, 1, &upper);
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, static_cast<LONG>(count) - 1);
        // An empty array has no last byte to look at. For the others it equals the count, since
        // ByteArray counts up from 1.
        if (count) {
            BYTE* bytes = nullptr;
            SafeArrayAccessData(back, reinterpret_cast<void**>(&bytes));
            EXPECT_EQ(bytes[count - 1], static_cast<BYTE>(count));
            SafeArrayUnaccessData(back);
        }
        SafeArrayDestroy(back);
    }
    // Refused: the stored 255 bytes stay.
    SAFEARRAY* tooLong = ByteArray(256);
    // Too many bytes is a matter of range and gives kErrOutOfRange. The arrays after it have the
    // wrong shape, which gives E_INVALIDARG.
    EXPECT_EQ(parameters->put_ConnectionData(&tooLong), kErrOutOfRange);
    SafeArrayDestroy(tooLong);
    SAFEARRAY* longs = SafeArrayCreateVector(VT_I4, 0, 4);
    ExpectFailureWithText(E_INVALIDARG, "not valid: the connection data must be",
                          [&] { return parameters->put_ConnectionData(&longs); });
    SafeArrayDestroy(longs);
    // The element type is right here and only the second dimension is wrong, so the two conditions
    // are tested apart.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_UI1, 2, bounds);
    EXPECT_EQ(parameters->put_ConnectionData(&square), E_INVALIDARG);
    SafeArrayDestroy(square);
    SAFEARRAY* none = nullptr;
    // A valid pointer to a null array is an invalid value, while a null pointer to the array is a
    // missing argument; the codes differ.
    EXPECT_EQ(parameters->put_ConnectionData(&none), E_INVALIDARG);
    EXPECT_EQ(parameters->put_ConnectionData(nullptr), kErrNullPointer);
    SAFEARRAY* kept = nullptr;
    ASSERT_EQ(parameters->get_ConnectionData(&kept), S_OK);
    LONG upper = 0;
    SafeArrayGetUBound(kept, 1, &upper);
    EXPECT_EQ(upper, 254);
    SafeArrayDestroy(kept);
}

TEST_F(RxTxTest, ConnectSendsTheParametersAndFifteenDataBytes)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    ATL::CComPtr<IWiMaxConnectionParameters> parameters;
    ASSERT_EQ(tests->CreateConnectionParameters(&parameters), S_OK);
    // Four different bytes make the byte order visible in the frame.
    EXPECT_EQ(parameters->put_NapId(0x01020304), S_OK);
    EXPECT_EQ(parameters->put_NapIdMask(0x00FFFFFF), S_OK);
    EXPECT_EQ(parameters->put_NspId(7), S_OK);
    // The frame always has room for 15 data bytes. Fewer are filled up with zeros, and of 20 only
    // the first 15 are sent, although the parameters object accepts up to 255.
    for (size_t count : {0u, 14u, 15u, 20u}) {
        SCOPED_TRACE(count);
        SAFEARRAY* array = ByteArray(count);
        EXPECT_EQ(parameters->put_ConnectionData(&array), S_OK);
        SafeArrayDestroy(array);
        m_phone->Reset();
        AnswerOk(1);
        ASSERT_EQ(tests->Connect(parameters), S_OK);
        const Bytes frame = Sent().at(0);
        EXPECT_EQ(BytesAt(frame, 10, 22), (Bytes{0x42, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x26,
                                                 0x25, 0xA0, 0, 0, 0, 5, 0, 0, 0, 2}));
        Bytes data(15, 0x00);
        for (size_t i = 0; i < std::min<size_t>(count, 15); ++i)
            data[i] = static_cast<BYTE>(i + 1);
        EXPECT_EQ(BytesAt(frame, 32, 15), data);
        // One zero byte separates the data from the NspId, which takes bytes 48 to 51 and ends the
        // frame at 52.
        EXPECT_EQ(BytesAt(frame, 47, 5), (Bytes{0x00, 0, 0, 0, 7}));
        EXPECT_EQ(frame.size(), 52u);
    }
    m_phone->Reset();
    EXPECT_EQ(parameters->put_Bandwidth(10), S_OK);
    AnswerOk(1);
    ASSERT_EQ(tests->Connect(parameters), S_OK);
    // The 32-bit value behind the bandwidth depends on it: 2 for a bandwidth of 5, 1 for 10.
    EXPECT_EQ(BytesAt(Sent()[0], 24, 8), (Bytes{0, 0, 0, 10, 0, 0, 0, 1}));

    m_phone->Reset();
    ATL::CComPtr<CForeignParameters> foreign(new CForeignParameters());
    // The foreign object's failed read is reported as kErrNullPointer, the same as a missing
    // parameters object, and nothing is sent in either case.
    EXPECT_EQ(tests->Connect(foreign), kErrNullPointer);
    EXPECT_EQ(tests->Connect(nullptr), kErrNullPointer);
    EXPECT_TRUE(Sent().empty());

    AnswerOk(1);
    ASSERT_EQ(tests->Disconnect(), S_OK);
    // Disconnect uses the layout of Connect with 1 in byte 11 and zeros for the parameters, apart
    // from the 5 and the 2. The 16 + 4 added zeros stand for the data with its separator and the
    // NspId, so the frame is as long as that of Connect.
    Bytes expected{0x42, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2};
    expected.resize(expected.size() + 16 + 4, 0x00);
    EXPECT_EQ(BytesAt(Sent()[0], 10, 100), expected);
}

// Report replies cut at every length, from another message and of random bytes.
TEST_F(RxTxTest, HostileReportsFailOrReadZerosAndHandOutNothing)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    auto readAll = [&](const Bytes& reply) {
        m_phone->Reset();
        // Nine copies are enough for three methods with at most three exchanges each.
        for (int i = 0; i < 9; ++i)
            Answer(reply);
        ATL::CComPtr<IWiMaxRxSensitivityTestData> rx;
        if (FAILED(tests->GetRxSensitivityTestResult(2, 1, 1, &rx))) {
            EXPECT_FALSE(rx);
        }
        ATL::CComPtr<IWiMaxTxTestResults> tx;
        if (FAILED(tests->GetTxTestResult(&tx))) {
            EXPECT_FALSE(tx);
        }
        double rssi = 0;
        // There is no object to check for, and a short report may count as success with a zero
        // level, so the result is left alone.
        tests->GetAntennaTestResult(&rssi);
    };
    const Bytes rxReport = RxReport(-4, 100, 1, 3);
    // Starting at 1 and including the full size, this cuts through the header, the block headers
    // and the counters in turn.
    for (size_t length = 1; length <= rxReport.size(); ++length)
        readAll(Bytes(rxReport.begin(), rxReport.begin() + length));
    Bytes blocks = ReportBlock(0x71, 16);
    const Bytes pa = ReportBlock(0x7F, 8);
    blocks.insert(blocks.end(), pa.begin(), pa.end());
    const Bytes txReport = ReportReply(0, 2, blocks);
    for (size_t length = 1; length <= txReport.size(); ++length)
        readAll(Bytes(txReport.begin(), txReport.begin() + length));
    std::mt19937 random(29);
    for (int round = 0; round < 40; ++round) {
        Bytes noise(8 + random() % 200);
        for (BYTE& byte : noise)
            byte = static_cast<BYTE>(random());
        noise[3] = kResource;
        // Noise can be as short as 8 bytes, so bytes 9 and 11 are set only if they exist. With the
        // message id of an answer and status zero, the longer samples get past the first checks
        // and reach the walk over the report blocks.
        if (noise.size() > 11) {
            noise[9] = 0x69;
            noise[11] = 0;
        }
        readAll(noise);
    }
}

}  // namespace
}  // namespace wimaxtest
