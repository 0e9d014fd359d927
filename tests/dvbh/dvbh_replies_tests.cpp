// The DVB-H test server's replies: the status table with its texts, the common server error,
// each operation's wrong-reply code, the layout checks, and hostile replies to every reading
// operation.
#include "tests/dvbh/dvbh_fixture.h"

#include <functional>
#include <random>

namespace dvbhtest {
namespace {

// An operation that reads a reply; `handedOut` tells whether it gave an object or value out.
struct ReadingOperation {
    const char* name;
    // Operations hand out different interfaces, so a plain bool reports the outcome and each
    // lambda releases what it received.
    std::function<HRESULT(IDvbh3*, bool* handedOut)> call;
    Bytes validReply;
    HRESULT wrongReply;        // the reply's message id is neither 0x61 nor the common error
    bool knowsCommonError;     // 0xF0/0x17 gives 0x8403002E
    bool matchesResource;      // sent and received as one exchange
    // Bytes 12 and 13 hold the block's id and length. So 13 means that the id is enough, 14 that
    // the length must be there too, and 30 that the reply must reach the end of the Fer figure.
    unsigned int zerosFrom;    // replies of this size or longer decode, missing bytes as 0 (0: never)
};

// LayoutCase refers to these entries by position, so a new operation belongs at the end; inserting
// one earlier would run the layout cases against the wrong calls.
std::vector<ReadingOperation> ReadingOperations()
{
    return {
        {"wide-band detector",
         [](IDvbh3* d, bool* out) {
             // There is no object to look at here, so -1 marks a value that the call has not
             // written.
             LONG value = -1;
             const HRESULT hr = d->CalibrateWidebandDetector(1, &value);
             *out = value != -1;
             return hr;
         },
         DetectorReply(), kErrCalibrationReply, true, true, 13},
        {"AGC",
         [](IDvbh3* d, bool* out) {
             // The null start shows afterwards whether the call wrote the pointer. The reference
             // received belongs to the caller, hence the Release below.
             IDvbhAgcCalibrationResult* result = nullptr;
             const HRESULT hr = d->CalibrateAutomaticGainControl(1, &result);
             *out = result != nullptr;
             if (result)
                 result->Release();
             return hr;
         },
         AgcReply(), kErrUnexpectedReply, true, true, 14},
        {"tune",
         [](IDvbh3* d, bool* out) {
             IDvbhManualTuneResult* result = nullptr;
             const HRESULT hr = d->Tune(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result);
             *out = result != nullptr;
             if (result)
                 result->Release();
             return hr;
         },
         TuneReply(), kErrUnexpectedReply, true, true, 14},
        {"signal quality",
         [](IDvbh3* d, bool* out) {
             IDvbhSignalQualityResult* result = nullptr;
             const HRESULT hr = d->MeasureSignalQuality(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result);
             *out = result != nullptr;
             if (result)
                 result->Release();
             return hr;
         },
         SignalQualityReply(), kErrUnexpectedReply, true, true, 30},
        {"GSM filter",
         [](IDvbh3* d, bool* out) {
             *out = false;
             // Only a result code comes back, so handedOut stays false even on success;
             // ExpectSoundOutcome makes an exception for this operation.
             return d->SetGsmFilterState(1);
         },
         GsmFilterReply(), kErrUnexpectedReply, true, true, 13},
        {"antenna wait",
         [](IDvbh3* d, bool* out) {
             // The start's answer is what the wait takes.
             IDvbhAntennaCalibrationResult* result = nullptr;
             // The queued reply is triggered by the start request, but the start does not read it.
             // It stays in the stream until the wait takes it.
             HRESULT hr = d->StartAntennaCalibration(1, 2);
             if (SUCCEEDED(hr))
                 hr = d->WaitAntennaCalibrationResult(100, &result);
             *out = result != nullptr;
             if (result)
                 result->Release();
             return hr;
         },
         AntennaReply(), kErrCalibrationReply, false, false, 0},
        {"antenna read",
         [](IDvbh3* d, bool* out) {
             IDvbhAntennaCalibrationResult* result = nullptr;
             const HRESULT hr = d->ReadAntennaCalibrationResult(1, 2, &result);
             *out = result != nullptr;
             if (result)
                 result->Release();
             return hr;
         },
         AntennaReply(), kErrCalibrationReply, false, false, 0},
    };
}

// Takes the reply by value, so the operation's valid reply stays as it is. The payload starts at
// byte 8, which puts the message id at byte 9 and the status at byte 10. at() throws on a shorter
// reply instead of writing past its end.
Bytes WithMessageId(Bytes reply, BYTE messageId, BYTE byte10)
{
    reply.at(9) = messageId;
    reply.at(10) = byte10;
    return reply;
}

TEST_F(DvbhTest, EachStatusGivesItsCodeWithTheStatusTextAndTheInserts)
{
    struct StatusCase {
        BYTE status;
        unsigned long expected;
        const char* text;
    };
    const StatusCase cases[] = {
        {0x44, 0x84174007, "(invalid command: 0x44)"},   {0x03, 0x84174005, "(unknown status code: 0x3)"},
        {0x99, 0x84174008, "(unknown status code: 0x99)"}, {0x04, 0x8417400C, "(unknown status code: 0x4)"},
        {0x08, 0x84174004, "(unknown status code: 0x8)"},  {0x40, 0x84174003, "(unknown status code: 0x40)"},
        {0x43, 0x84174006, "(unknown status code: 0x43)"}, {0x01, 0x84174008, "(unknown status code: 0x1)"},
    };
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The block is a valid AGC result, so the status alone causes the failure. 0x99 and 0x01
        // have no code of their own and share 0x84174008.
        m_phone->AnswerNext(Reply(c.status, 1, Block(0x5D, {0x00, 0x01, 0x00, 0x02})));
        IDvbhAgcCalibrationResult* result = nullptr;
        // The expected text follows the order of the inserts: status text, resource name, request
        // dump. It stops after the request's first four bytes, the last of which is the test
        // server's resource, 0x58.
        vx::test::ExpectFailureWithText(static_cast<HRESULT>(c.expected), (std::string(c.text) + " (resource: Test server; request: 00,00,10,58").c_str(),
                                           [&] { return dvbh->CalibrateAutomaticGainControl(1, &result); });
        EXPECT_EQ(result, nullptr);
    }
}

TEST_F(DvbhTest, EveryReadingOperationReportsStatusAndWrongMessages)
{
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
        bool handedOut = false;

        m_phone->AnswerNext(WithMessageId(op.validReply, 0x61, 0x44));
        vx::test::ExpectFailureWithText(static_cast<HRESULT>(0x84174007), "(invalid command: 0x44) (resource: Test server;",
                                           [&] { return op.call(dvbh, &handedOut); });
        EXPECT_FALSE(handedOut);

        m_phone->AnswerNext(WithMessageId(op.validReply, 0x62, 0x00));
        vx::test::ExpectFailureWithText(op.wrongReply, "(resource: Test server; request: ",
                                           [&] { return op.call(dvbh, &handedOut); });
        EXPECT_FALSE(handedOut);

        // Byte 10 is a status only after message 0x61; after 0xF0, the value 0x17 marks the common
        // server error. The antenna operations do not know that pair and report it like any other
        // wrong message.
        m_phone->AnswerNext(WithMessageId(op.validReply, 0xF0, 0x17));
        if (op.knowsCommonError) {
            // Clears the thread's error object, so a text found afterwards must come from this
            // call.
            SetErrorInfo(0, nullptr);
            EXPECT_EQ(op.call(dvbh, &handedOut), kErrServerCommonError);
            EXPECT_FALSE(TakeErrorText().empty());
        } else {
            EXPECT_EQ(op.call(dvbh, &handedOut), op.wrongReply);
        }
        EXPECT_FALSE(handedOut);
    }
}

// The wait sends nothing itself, so the request part of the text stays empty and the resource name
// has to come from the reply.
TEST_F(DvbhTest, TheWaitNamesTheRepliesResourceAndNoRequest)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    // No answer is queued, hence the timeout. The call is needed all the same, because the
    // indication below is addressed to the stream it opens.
    ASSERT_EQ(dvbh->SetGsmFilterState(0), PHONE_E_TIMEOUT);  // opens the stream
    m_phone->SendIndication(AddressedToStream(WithMessageId(AntennaReply(), 0x61, 0x43)));
    ATL::CComPtr<IDvbhAntennaCalibrationResult> result;

    vx::test::ExpectFailureWithText(static_cast<HRESULT>(0x84174006), "(unknown status code: 0x43) (resource: Test server; request: ; reply: 00,00,10,58",
                                       [&] { return dvbh->WaitAntennaCalibrationResult(10, &result); });
}

struct LayoutCase {
    const char* what;
    size_t operation;  // index into ReadingOperations()
    Bytes reply;
};

TEST_F(DvbhTest, RepliesTooShortOrWithoutTheExpectedBlockAreRefused)
{
    // Each reply keeps message 0x61 and status 0, so only the layout can fail. The antenna block
    // must have length 8 exactly: bodies of five and seven bytes give 7 and 9. Cut to 17 bytes,
    // the reply still holds the three values at bytes 14 to 16, but it is refused because the
    // whole block would end at 20 bytes.
    const LayoutCase cases[] = {
        {"detector: no sub-block", 0, Reply(0x00, 0)},
        {"detector: other block", 0, Reply(Block(0x5D, {0x00, 0x01}))},
        {"AGC: 13 bytes", 1, Frame(kResource, {0x00, 0x61, 0x00, 0x01, 0x5D})},
        {"AGC: count 0", 1, Reply(0x00, 0, Block(0x5D, {0x00, 0x01, 0x00, 0x02}))},
        {"tune: the signal-quality block", 2, Reply(Block(0x5F, {0x00, 0x0C, 0x3E, 0x01, 0x02}))},
        {"signal quality: 29 bytes", 3, BytesAt(SignalQualityReply(), 0, 29)},
        {"GSM filter: the request's block", 4, Reply(Block(0x72, {0x00, 0x00}))},
        {"GSM filter: count 0", 4, Reply(0x00, 0, Block(0x73, {0x00, 0x00}))},
        {"wait: two blocks", 5, Reply(0x00, 2, Block(0x6D, {1, 2, 3, 0, 0, 0}))},
        {"wait: length 7", 5, Reply(Block(0x6D, {1, 2, 3, 0, 0}))},
        {"wait: other block", 5, Reply(Block(0x6C, {1, 2, 3, 0, 0, 0}))},
        {"wait: the block ends early", 5, BytesAt(AntennaReply(), 0, 17)},
        {"read: count 0", 6, Reply(0x00, 0, Block(0x6D, {1, 2, 3, 0, 0, 0}))},
        {"read: length 9", 6, Reply(Block(0x6D, {1, 2, 3, 0, 0, 0, 0}))},
    };
    const std::vector<ReadingOperation> operations = ReadingOperations();
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        // Starts as true, so the check below passes only if the lambda has cleared it.
        bool handedOut = true;
        vx::test::ExpectFailureWithText(kErrReplyLayout, "(resource: Test server;",
                                           [&] { return operations[c.operation].call(dvbh, &handedOut); });
        EXPECT_FALSE(handedOut);
    }
}

TEST_F(DvbhTest, ASignalQualityReplyDecodesEveryFigureAndSkipsByte27)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    Bytes reply = SignalQualityReply();
    // Byte 27 lies between Esr at byte 26 and Fer at bytes 28 and 29. The odd value would show up
    // if either were read from the wrong place.
    reply.at(27) = 0xEE;
    m_phone->AnswerNext(reply);
    ATL::CComPtr<IDvbhSignalQualityResult> result;

    ASSERT_EQ(dvbh->MeasureSignalQuality(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &result), S_OK) << TakeErrorText();

    using Q = IDvbhSignalQualityResult;
    // The getters stand in the order of the expected values below, so moving one means moving its
    // value too.
    HRESULT (STDMETHODCALLTYPE Q::*getters[])(LONG*) = {
        &Q::get_MeasuredSignals, &Q::get_ValidLockInfo, &Q::get_LockInfo, &Q::get_Wrssi, &Q::get_Rssi,
        &Q::get_Vber,           &Q::get_Ber,           &Q::get_TsPer,    &Q::get_Esr,   &Q::get_Fer,
        &Q::get_Mfer,           &Q::get_Syt,           &Q::get_Nlt};
    std::vector<long> values;
    for (auto getter : getters) {
        LONG value = -1;
        EXPECT_EQ((result.p->*getter)(&value), S_OK);
        values.push_back(value);
    }
    // The block's body starts at byte 14 and two-byte figures come high byte first: 03 E8 gives
    // 1000, four single bytes follow, then 00 14 gives 20. The last pair, 00 10, gives 16.
    EXPECT_EQ(values, (std::vector<long>{1000, 1, 2, 0x3A, 0x3C, 20, 15, 2, 5, 1, 3, 4, 16}));
    EXPECT_EQ(result->get_Ber(nullptr), kErrNullPointer);
}

TEST_F(DvbhTest, AReplyThatPassedItsSizeTestReadsMissingFieldsAsZero)
{
    ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
    // 30 bytes is the shortest size accepted. Fer ends at byte 29 and is complete, while Mfer, Syt
    // and Nlt lie beyond the cut.
    m_phone->AnswerNext(BytesAt(SignalQualityReply(), 0, 30));
    ATL::CComPtr<IDvbhSignalQualityResult> quality;
    ASSERT_EQ(dvbh->MeasureSignalQuality(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, &quality), S_OK) << TakeErrorText();
    LONG value = -1;
    quality->get_Fer(&value);
    EXPECT_EQ(value, 1);  // the last bytes received
    quality->get_Mfer(&value);
    EXPECT_EQ(value, 0);  // 3 in the whole reply
    quality->get_Nlt(&value);
    EXPECT_EQ(value, 0);

    // These 14 bytes hold the block's id and its length of 6 but none of the four body bytes,
    // which is just enough for the AGC size test.
    m_phone->AnswerNext(Frame(kResource, {0x00, 0x61, 0x00, 0x01, 0x5D, 0x06}));
    ATL::CComPtr<IDvbhAgcCalibrationResult> agc;
    ASSERT_EQ(dvbh->CalibrateAutomaticGainControl(1, &agc), S_OK) << TakeErrorText();
    agc->get_RfAgc(&value);
    EXPECT_EQ(value, 0);
}

// ---- hostile replies ---------------------------------------------------------------------------

void ExpectSoundOutcome(const ReadingOperation& op, HRESULT hr, bool handedOut, size_t length, bool mayDecode)
{
    // A failure is accepted at any length as long as nothing was handed out. A success is accepted
    // only where the caller allows decoding.
    if (FAILED(hr)) {
        EXPECT_FALSE(handedOut) << length;
        return;
    }
    EXPECT_TRUE(mayDecode) << "length " << length << " decoded";
    // The GSM filter has nothing to hand out, and the detector's value is judged only by differing
    // from -1, so neither has to report one.
    if (op.name != std::string("GSM filter") && op.name != std::string("wide-band detector"))
        EXPECT_TRUE(handedOut) << length;
}

TEST_F(DvbhTest, TruncatedRepliesFailOrDecodeTheDocumentedZeros)
{
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
        for (size_t length = 1; length < op.validReply.size(); ++length) {
            m_phone->AnswerNext(BytesAt(op.validReply, 0, length));
            bool handedOut = false;
            SetErrorInfo(0, nullptr);
            const HRESULT hr = op.call(dvbh, &handedOut);
            // For the AGC, lengths 1 to 13 must fail and 14 to 17 may decode. The antenna
            // operations have zerosFrom 0, so each cut reply must fail.
            ExpectSoundOutcome(op, hr, handedOut, length, op.zerosFrom != 0 && length >= op.zerosFrom);
            // Each failure has to leave an error text, except a timeout.
            if (FAILED(hr) && hr != PHONE_E_TIMEOUT)
                EXPECT_FALSE(TakeErrorText().empty()) << length;
        }
        // The whole reply goes to the same object, which shows that the cut ones left nothing
        // behind to spoil the next exchange.
        m_phone->AnswerNext(op.validReply);
        bool handedOut = false;
        EXPECT_EQ(op.call(dvbh, &handedOut), S_OK) << TakeErrorText();
    }
}

TEST_F(DvbhTest, ARepliesResourceMattersOnlyWhereTheReplyAnswersTheRequest)
{
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
        Bytes reply = op.validReply;
        // Byte 3 is the resource, 0x58 in the valid replies. Where request and reply form one
        // exchange, the difference gives the mismatch code and not the operation's wrong-reply
        // code.
        reply[3] = 0x59;
        m_phone->AnswerNext(reply);
        bool handedOut = false;
        const HRESULT hr = op.call(dvbh, &handedOut);
        if (op.matchesResource) {
            EXPECT_EQ(hr, kErrReplyMismatch);
            EXPECT_FALSE(handedOut);
        } else {
            // The antenna wait and read take the next message as it comes.
            EXPECT_EQ(hr, S_OK) << TakeErrorText();
        }
    }
}

TEST_F(DvbhTest, RandomRepliesNeverCrashAndNeverHandOutOnFailure)
{
    // The fixed seed gives the same replies on each run, so a failing round can be repeated.
    std::mt19937 random(20240601);
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IDvbh3> dvbh = CreateDvbh();
        for (int round = 0; round < 150; ++round) {
            const size_t length = 9 + random() % 40;
            Bytes payload(length - 8);
            for (BYTE& b : payload)
                b = static_cast<BYTE>(random());
            // Mostly replies of the right message, so the deeper checks are reached.
            if (round % 3 != 0)
                payload[1] = 0x61;
            // This is the status, byte 10 of the frame. With 0 there, a reply gets past the status
            // test to the block checks.
            if (round % 2 == 0 && payload.size() > 2)
                payload[2] = 0x00;
            m_phone->AnswerNext(Frame(kResource, payload));
            bool handedOut = false;
            const HRESULT hr = op.call(dvbh, &handedOut);
            // Decoding is allowed at any length here, because random bytes can happen to form a
            // valid reply.
            ExpectSoundOutcome(op, hr, handedOut, length, true);
        }
    }
}

}  // namespace
}  // namespace dvbhtest
