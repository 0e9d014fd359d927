// The DVB-H requests: the exact frame of each test, the object's counter, the security check of
// the protected operations, the argument checks of tuning and measuring, and the antenna
// calibration's three calls.
#include "tests/dvbh/dvbh_fixture.h"

#include <functional>

namespace dvbhtest {
namespace {

// One row of the frame table: the answer to queue, the call to make and the bytes that must leave.
// In these rows the fifth expected byte counts the bytes from the fourth to the end, 0x08 for the
// detector and 0x14 (20) for tuning, so a row that gains a byte needs that count changed too.
struct GoldenCase {
    const char* what;
    Bytes reply;  // empty: the operation reads none
    std::function<HRESULT(IDvbh3*)> call;
    Bytes expected;  // the frame from byte 9 (byte 8 is the library's transaction id)
};

TEST_F(DvbhTest, EachTestSendsItsFrameToTheTestServer)
{
    const GoldenCase cases[] = {
        {"wide-band detector", DetectorReply(),
         [](IDvbh3* d) {
             LONG value = 0;
             // The argument goes out high byte first: 0x01020304 becomes 01 02 03 04 at the end of
             // the frame.
             return d->CalibrateWidebandDetector(0x01020304, &value);
         },
         {0x60, 0x01, 0x01, 0x60, 0x08, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
        {"AGC", AgcReply(),
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhAgcCalibrationResult> result;
             return d->CalibrateAutomaticGainControl(0xF1F2F3F4, &result);
         },
         {0x60, 0x02, 0x01, 0x60, 0x08, 0x00, 0x00, 0xF1, 0xF2, 0xF3, 0xF4}},
        {"tune at every upper bound", TuneReply(),
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhManualTuneResult> result;
             // Arguments 2 to 11 sit at the largest values accepted and travel as one byte apiece.
             // One more on any of them is refused, as the range test further down shows.
             return d->Tune(0xA1B2C3D4, 3, 2, 2, 3, 1, 4, 4, 1, 1, 3, &result);
         },
         {0x60, 0x03, 0x01, 0x5A, 0x14, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x03, 0x02, 0x02, 0x03, 0x01, 0x04,
          0x04, 0x01, 0x01, 0x03, 0x00, 0x00}},
        {"signal quality at every upper bound, argument 9 = 4 sent as 3", SignalQualityReply(),
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhSignalQualityResult> result;
             // Arguments 1 and 2 take two bytes each, the rest one byte each. Argument 9 is the
             // exception to a plain copy: 4 leaves as 3.
             return d->MeasureSignalQuality(0xABCD, 0x1FFF, 15, 15, 15, 7, 15, 15, 4, 7, &result);
         },
         {0x60, 0x04, 0x01, 0x5B, 0x10, 0xAB, 0xCD, 0x1F, 0xFF, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x0F, 0x03, 0x07,
          0x00, 0x00}},
        {"GSM filter, low byte of the state", GsmFilterReply(), [](IDvbh3* d) { return d->SetGsmFilterState(0x1FF); },
         {0x60, 0x06, 0x01, 0x72, 0x04, 0xFF, 0x00}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Phone and object are both renewed for each row, so the frame count below can be exactly
        // one and no row depends on the one before it.
        m_phone->Reset();
        ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
        // The answer has to be queued before the call, because the call sends its request and
        // reads the reply before it returns.
        m_phone->AnswerNext(c.reply);

        ASSERT_EQ(c.call(dvbh), S_OK) << TakeErrorText();

        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0][3], kResource);
        EXPECT_EQ(BytesAt(frames[0], 9, frames[0].size()), c.expected);
        // Bytes 4 and 5 hold the frame size less the first six bytes, high byte first. The
        // detector frame has 9 + 11 = 20 bytes, so they read 0x00 0x0E.
        const size_t length = frames[0].size() - 6;
        EXPECT_EQ(BytesAt(frames[0], 4, 2), (Bytes{static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)}));
    }
}

TEST_F(DvbhTest, AntennaRequestsCarryTheObjectsCounterFromOneAndWrapToZero)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();

    // Of the first argument just the low 16 bits are sent, 0x12345678 as 56 78, while the second
    // goes out in full. No answer is queued, since the start does not read one.
    ASSERT_EQ(dvbh->StartAntennaCalibration(0x12345678, static_cast<LONG>(0x9ABCDEF0)), S_OK) << TakeErrorText();
    // Requests 2 to 255 go unanswered; each still takes its number.
    for (int i = 2; i <= 255; ++i) {
        LONG value = 0;
        // Failure is required here: with nothing queued the request is sent but its read cannot
        // succeed. A call that failed before sending would leave the frame count below short.
        ASSERT_TRUE(FAILED(dvbh->CalibrateWidebandDetector(0, &value)));
    }
    ATL::CComPtr<IDvbhAntennaCalibrationResult> result;
    m_phone->AnswerNext(AntennaReply());
    // This is request 256, and the one-byte counter has wrapped, so the number it carries is 0.
    // The first argument, -1, is cut to FF FF.
    ASSERT_EQ(dvbh->ReadAntennaCalibrationResult(-1, 7, &result), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    // One start, 254 unanswered detector requests and one read make 256 frames.
    ASSERT_EQ(frames.size(), 256u);
    EXPECT_EQ(PayloadOf(frames.front()), (Bytes{0x01, 0x60, 0x05, 0x01, 0x6C, 0x0C, 0x56, 0x78, 0x9A, 0xBC, 0xDE,
                                                0xF0, 0x63, 0x00, 0x00, 0x00}));
    EXPECT_EQ(PayloadOf(frames.back()), (Bytes{0x00, 0x60, 0x05, 0x01, 0x6C, 0x0C, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                                               0x07, 0x64, 0x00, 0x00, 0x00}));
}

// The two reply bytes 0xFF 0xFE must give 65534; a 16-bit signed conversion on the way would give
// -2.
TEST_F(DvbhTest, TheDetectorValueIsWidenedWithoutSign)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    m_phone->AnswerNext(DetectorReply(0xFF, 0xFE));
    LONG value = 0;

    ASSERT_EQ(dvbh->CalibrateWidebandDetector(1, &value), S_OK) << TakeErrorText();

    EXPECT_EQ(value, 65534);
}

TEST_F(DvbhTest, EveryInterfaceReachesTheSameOperation)
{
    ATL::CComPtr<IDvbh3> dvbh3 = CreateDvbh();
    // Both pointers are queried from the one object, so the three calls below run on the same
    // instance and not on three separate ones.
    ATL::CComQIPtr<IDvbh> dvbh(dvbh3);
    ATL::CComQIPtr<IDvbh2> dvbh2(dvbh3);
    ASSERT_TRUE(dvbh && dvbh2);
    // One standing answer serves all three calls, where AnswerNext would have to be repeated
    // before each.
    m_phone->AnswerMatching({}, {}, DetectorReply());
    LONG values[3] = {};

    EXPECT_EQ(dvbh->CalibrateWidebandDetector(5, &values[0]), S_OK);
    EXPECT_EQ(dvbh2->CalibrateWidebandDetector(5, &values[1]), S_OK);
    EXPECT_EQ(dvbh3->CalibrateWidebandDetector(5, &values[2]), S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The comparison begins at byte 9 because byte 8 holds the request number, which moves on with
    // each call on the same object.
    for (const auto& frame : frames)
        EXPECT_EQ(BytesAt(frame, 9, frame.size()), BytesAt(frames[0], 9, frames[0].size()));
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(dvbh3);
    ASSERT_TRUE(errorInfo);
    for (REFIID iid : {__uuidof(IDvbh), __uuidof(IDvbh2), __uuidof(IDvbh3)})
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), S_OK);
    // The S_FALSE answer for a foreign interface shows that the object checks the identifier and
    // does not simply agree to everything.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(DvbhTest, AMethodTracesItsEntryAndExit)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    // Creating the object may log as well, so the log is emptied before the call under test.
    m_host->ClearLog();

    ATL::CComPtr<IDvbhManualTuneResult> result;
    // Argument 2 is 9, above its limit of 3, so the call ends early without needing a phone
    // answer. Both scope records must be written all the same.
    EXPECT_EQ(dvbh->Tune(0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result), static_cast<HRESULT>(0x8417400F));

    std::vector<long> scopes;
    for (const auto& record : m_host->LogRecords()) {
        // Other records may stand in the log, so the filter takes those of this slot with this
        // text; their values must then read 0 and 1 in that order.
        if (record.slot == 9 && record.text == "CDvbh::Tune") {
            EXPECT_EQ(record.name, "class CDvbh");
            scopes.push_back(record.value);
        }
    }
    EXPECT_EQ(scopes, (std::vector<long>{0, 1}));
}

// ---- the host's security check ----------------------------------------------------------------

struct GuardCase {
    const char* what;
    std::function<HRESULT(IDvbh3*)> call;
};

// Three of the four rows pass a null out pointer. They must return E_ACCESSDENIED and not the
// null-pointer code, which proves that the security check runs first.
TEST_F(DvbhTest, ARefusedSecurityCheckStopsTheProtectedOperationsBeforeTheirPointerTest)
{
    const GuardCase cases[] = {
        {"wide-band detector", [](IDvbh3* d) { return d->CalibrateWidebandDetector(1, nullptr); }},
        {"AGC", [](IDvbh3* d) { return d->CalibrateAutomaticGainControl(1, nullptr); }},
        {"antenna start", [](IDvbh3* d) { return d->StartAntennaCalibration(1, 2); }},
        {"antenna read", [](IDvbh3* d) { return d->ReadAntennaCalibrationResult(1, 2, nullptr); }},
    };
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    m_host->SetSecurityResult(E_ACCESSDENIED);
    long checks = 0;
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);

        EXPECT_EQ(c.call(dvbh), E_ACCESSDENIED);

        // The running count demands exactly one check per call: a second check, or a skipped one,
        // fails in the row that caused it.
        EXPECT_EQ(m_host->SecurityChecks(), ++checks);
        EXPECT_EQ(m_host->LastSecurityCode(), 3);
    }
    // A refusal must come before any traffic: the phone has seen no frame from the four calls.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// The host is set to refuse, yet all four calls must succeed. A security check added to one of
// them would surface as E_ACCESSDENIED.
TEST_F(DvbhTest, TheOtherOperationsNeverAskTheSecurityCheck)
{
    const GuardCase cases[] = {
        {"GSM filter", [](IDvbh3* d) { return d->SetGsmFilterState(1); }},
        {"tune",
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhManualTuneResult> result;
             return d->Tune(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result);
         }},
        {"signal quality",
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhSignalQualityResult> result;
             return d->MeasureSignalQuality(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result);
         }},
        {"antenna wait",
         [](IDvbh3* d) {
             ATL::CComPtr<IDvbhAntennaCalibrationResult> result;
             return d->WaitAntennaCalibrationResult(10, &result);
         }},
    };
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    m_host->SetSecurityResult(E_ACCESSDENIED);
    // Replies pair with the cases by index, so both lists must keep the same order. The wait has
    // to stay at index 3, where the loop delivers its message in another way.
    const Bytes replies[] = {GsmFilterReply(), TuneReply(), SignalQualityReply(), AntennaReply()};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (i == 3)
            m_phone->SendIndication(AddressedToStream(replies[i]));  // the wait takes what has arrived on the open stream
        else
            m_phone->AnswerNext(replies[i]);
        EXPECT_EQ(cases[i].call(dvbh), S_OK) << TakeErrorText();
    }
    // Two counters are read, so a check that was merely requested from the host would be noticed
    // as well.
    EXPECT_EQ(m_host->SecurityChecks(), 0);
    EXPECT_EQ(m_host->SecurityCheckRequests(), 0);
}

// ---- argument checks ---------------------------------------------------------------------------

struct TuneArguments {
    const char* what;
    LONG a[10];  // arguments 2 to 11
    unsigned long expected;
    const char* text;
};

// All arguments but the tested one are 0, a value inside each range, so the code returned can be
// blamed on one argument. The last row breaks two at once and fixes the order of the tests.
// Arguments 7 and 8 share a code and a text.
TEST_F(DvbhTest, TuneRefusesEachArgumentOutsideItsRangeBeforeAnythingIsSent)
{
    const TuneArguments cases[] = {
        {"2 = 4", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x8417400F, "Tuning argument two"},
        {"3 = 3", {0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, 0x84174010, "Tuning argument three"},
        {"4 = 3", {0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, 0x84174011, "Tuning argument four"},
        {"5 = 4", {0, 0, 0, 4, 0, 0, 0, 0, 0, 0}, 0x84174012, "Tuning argument five"},
        {"6 = 2", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0}, 0x84174013, "Tuning argument six"},
        {"6 negative", {0, 0, 0, 0, -1, 0, 0, 0, 0, 0}, 0x84174013, "Tuning argument six"},
        {"7 = 5", {0, 0, 0, 0, 0, 5, 0, 0, 0, 0}, 0x84174014, "seven or eight"},
        {"8 = 5", {0, 0, 0, 0, 0, 0, 5, 0, 0, 0}, 0x84174014, "seven or eight"},
        {"9 = 2", {0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 0x84174015, "Tuning argument nine"},
        {"10 = 2", {0, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 0x84174016, "Tuning argument ten"},
        {"11 = 4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, 0x84174017, "Tuning argument eleven"},
        {"11 negative", {0, 0, 0, 0, 0, 0, 0, 0, 0, LONG_MIN}, 0x84174017, "Tuning argument eleven"},
        {"2 = 4 and 3 = 7: the first wins", {4, 7, 0, 0, 0, 0, 0, 0, 0, 0}, 0x8417400F, "Tuning argument two"},
    };
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    for (const TuneArguments& c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer starts as null and must still be null afterwards, so no result object may be
        // handed out along with a failure.
        IDvbhManualTuneResult* result = nullptr;
        vx::test::ExpectFailureWithText(static_cast<HRESULT>(c.expected), c.text, [&] {
            return dvbh->Tune(7, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7], c.a[8], c.a[9],
                              &result);
        });
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // The refusals took no number from the counter.
    ASSERT_EQ(dvbh->StartAntennaCalibration(0, 0), S_OK);
    // Number 1 on this first real request shows that validation ends before a number is taken.
    EXPECT_EQ(m_phone->SentFrames().at(0).at(8), 0x01);
}

// One refused call of MeasureSignalQuality, with element i standing for argument i + 2.
struct MeasureArguments {
    const char* what;
    LONG a[9];  // arguments 2 to 10
    unsigned long expected;
    const char* text;
};

// The upper limits here are the values the frame table sends successfully, plus one: 0x1FFF passes
// and 0x2000 does not. Argument 9 has a gap instead of a plain range, so both 3 and 5 are refused
// while 4 is accepted. With 9 and 10 wrong together, the code for 10 is returned.
TEST_F(DvbhTest, MeasureSignalQualityRefusesEachArgumentOutsideItsRangeTestingNineLast)
{
    const MeasureArguments cases[] = {
        {"2 = 0x2000", {0x2000, 0, 0, 0, 0, 0, 0, 0, 0}, 0x84174018, "Signal-quality argument two"},
        {"2 negative", {-1, 0, 0, 0, 0, 0, 0, 0, 0}, 0x84174018, "Signal-quality argument two"},
        {"3 = 16", {0, 16, 0, 0, 0, 0, 0, 0, 0}, 0x84174019, "Signal-quality argument three"},
        {"4 = 16", {0, 0, 16, 0, 0, 0, 0, 0, 0}, 0x8417401A, "Signal-quality argument four"},
        {"5 = 16", {0, 0, 0, 16, 0, 0, 0, 0, 0}, 0x8417401B, "Signal-quality argument five"},
        {"6 = 8", {0, 0, 0, 0, 8, 0, 0, 0, 0}, 0x8417401C, "Signal-quality argument six"},
        {"7 = 16", {0, 0, 0, 0, 0, 16, 0, 0, 0}, 0x8417401D, "Signal-quality argument seven"},
        {"8 = 16", {0, 0, 0, 0, 0, 0, 16, 0, 0}, 0x8417401E, "Signal-quality argument eight"},
        {"9 = 3", {0, 0, 0, 0, 0, 0, 0, 3, 0}, 0x84174020, "Signal-quality argument nine"},
        {"9 = 5", {0, 0, 0, 0, 0, 0, 0, 5, 0}, 0x84174020, "Signal-quality argument nine"},
        {"9 negative", {0, 0, 0, 0, 0, 0, 0, -4, 0}, 0x84174020, "Signal-quality argument nine"},
        {"10 = 8", {0, 0, 0, 0, 0, 0, 0, 0, 8}, 0x8417401F, "Signal-quality argument ten"},
        {"9 = 3 and 10 = 8: ten is tested first", {0, 0, 0, 0, 0, 0, 0, 3, 8}, 0x8417401F,
         "Signal-quality argument ten"},
    };
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    for (const MeasureArguments& c : cases) {
        SCOPED_TRACE(c.what);
        IDvbhSignalQualityResult* result = nullptr;
        vx::test::ExpectFailureWithText(static_cast<HRESULT>(c.expected), c.text, [&] {
            return dvbh->MeasureSignalQuality(7, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5], c.a[6], c.a[7],
                                              c.a[8], &result);
        });
        EXPECT_EQ(result, nullptr);
    }
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(DvbhTest, MeasureSignalQualitySendsArgumentNineMapped)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    // The order matters: an entry's position is also the byte it must be sent as, so 0, 1, 2 and 4
    // leave as 0, 1, 2 and 3.
    const LONG accepted[] = {0, 1, 2, 4};
    for (LONG value : accepted) {
        m_phone->AnswerNext(SignalQualityReply());
        ATL::CComPtr<IDvbhSignalQualityResult> result;
        ASSERT_EQ(dvbh->MeasureSignalQuality(0, 0, 0, 0, 0, 0, 0, 0, value, 0, &result), S_OK) << value;
    }
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 4u);
    // Byte 24 is where argument 9 lies: 9 bytes before the compared part plus 15 within it.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].at(24), i) << accepted[i];
}

// The pointer test must also come before the range tests. The tuning row passes 9 for every ranged
// argument and the signal-quality row passes 3 for argument 9, and both still have to report the
// null pointer.
TEST_F(DvbhTest, NullOutPointersAreRefusedBeforeAnythingIsSent)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    const GuardCase cases[] = {
        {"wide-band detector", [](IDvbh3* d) { return d->CalibrateWidebandDetector(1, nullptr); }},
        {"AGC", [](IDvbh3* d) { return d->CalibrateAutomaticGainControl(1, nullptr); }},
        {"antenna wait", [](IDvbh3* d) { return d->WaitAntennaCalibrationResult(1, nullptr); }},
        {"antenna read", [](IDvbh3* d) { return d->ReadAntennaCalibrationResult(1, 2, nullptr); }},
        {"tune", [](IDvbh3* d) { return d->Tune(1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, nullptr); }},
        {"signal quality", [](IDvbh3* d) { return d->MeasureSignalQuality(1, 0, 0, 0, 0, 0, 0, 0, 3, 0, nullptr); }},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        vx::test::ExpectFailureWithText(kErrNullPointer, "pointer argument is null", [&] { return c.call(dvbh); });
    }
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // The wait sends nothing even when it works, so the empty frame list alone would not cover it.
    // The absence of receive calls does.
    EXPECT_TRUE(m_phone->Calls(PHONE_CALL_RECEIVE).empty());
}

// ---- the antenna calibration -------------------------------------------------------------------

TEST_F(DvbhTest, AntennaCalibrationStartsWaitsWithTheCallersTimeOutAndReads)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    m_phone->AnswerNext(AntennaReply(0x29, 0x01, 0x23));  // the start's result, waiting in the stream

    // The start returns after sending and leaves its result unread. The wait then collects it from
    // the same open stream, so these two calls must stay in this order on one object.
    ASSERT_EQ(dvbh->StartAntennaCalibration(600, 0x10000), S_OK) << TakeErrorText();
    ATL::CComPtr<IDvbhAntennaCalibrationResult> waited;
    ASSERT_EQ(dvbh->WaitAntennaCalibrationResult(1234, &waited), S_OK) << TakeErrorText();
    m_phone->AnswerNext(AntennaReply(0xFF, 0xFF, 0xFE));
    ATL::CComPtr<IDvbhAntennaCalibrationResult> read;
    // Reading is a full exchange of its own: it sends a second frame and takes the answer queued
    // just above.
    ASSERT_EQ(dvbh->ReadAntennaCalibrationResult(600, 0x10000, &read), S_OK) << TakeErrorText();

    LONG rssi = 0, alignment = 0;
    EXPECT_EQ(waited->get_Rssi(&rssi), S_OK);
    EXPECT_EQ(waited->get_AlignmentValue(&alignment), S_OK);
    EXPECT_EQ(rssi, 0x29);
    EXPECT_EQ(alignment, 0x0123);
    read->get_Rssi(&rssi);
    read->get_AlignmentValue(&alignment);
    EXPECT_EQ(rssi, 255);
    // The alignment bytes 0xFF 0xFE are widened without sign, giving 65534.
    EXPECT_EQ(alignment, 65534);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    // Start and read share their frame layout; byte 20 tells them apart.
    EXPECT_EQ(frames[0].at(20), 0x63);
    EXPECT_EQ(frames[1].at(20), 0x64);
    // The read carries number 2 directly after the start's 1, so the wait between them took none.
    EXPECT_EQ(frames[1].at(8), 0x02);
    // The wait ran with the caller's time-out; the read with the stream's, put back.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{1234, 5000}));
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_CLEAR_BUFFER).size(), 2u);  // the start and the read, not the wait
}

TEST_F(DvbhTest, AFailedWaitPutsTheSavedTimeOutBack)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    // A non-null marker that is never dereferenced. It lets the test see that a failing call
    // writes null to the out pointer and does not leave the caller's old value there.
    IDvbhAntennaCalibrationResult* result = reinterpret_cast<IDvbhAntennaCalibrationResult*>(0x1);

    // Nothing has been queued, so the wait runs into its time-out and the phone library's own code
    // is returned unchanged.
    EXPECT_EQ(dvbh->WaitAntennaCalibrationResult(250, &result), PHONE_E_TIMEOUT);
    EXPECT_EQ(result, nullptr);
    // The next exchange waits the stream's own 5000 ms again, after a status error as well.
    LONG value = 0;
    m_phone->AnswerNext(DetectorReply());
    ASSERT_EQ(dvbh->CalibrateWidebandDetector(0, &value), S_OK) << TakeErrorText();
    m_phone->AnswerNext(Reply(0x03, 0));  // the start's result, a status error
    ASSERT_EQ(dvbh->StartAntennaCalibration(0, 0), S_OK) << TakeErrorText();
    EXPECT_EQ(dvbh->WaitAntennaCalibrationResult(300, &result), static_cast<HRESULT>(0x84174005));
    m_phone->AnswerNext(DetectorReply());
    ASSERT_EQ(dvbh->CalibrateWidebandDetector(0, &value), S_OK) << TakeErrorText();
    // Five calls have been made but there are four receives, because the start performs none.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{250, 5000, 300, 5000}));
    // The reset empties the recorded calls while the object and its stream live on, so the next
    // comparison covers just the two calls that follow.
    m_phone->Reset();

    m_phone->AnswerNext(GsmFilterReply());
    ASSERT_EQ(dvbh->SetGsmFilterState(0), S_OK) << TakeErrorText();
    m_phone->AnswerNext(DetectorReply());
    ASSERT_EQ(dvbh->CalibrateWidebandDetector(0, &value), S_OK) << TakeErrorText();
    // The GSM filter switch sets 5000 for itself and leaves it.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000, 5000}));
}

}  // namespace
}  // namespace dvbhtest
