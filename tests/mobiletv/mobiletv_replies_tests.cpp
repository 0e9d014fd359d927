// The replies a wait and the power-off take: result blocks into results, the status table, the
// common error reply, the inserts of their texts, and hostile replies.
#include "tests/mobiletv/mobiletv_fixture.h"

#include <functional>
#include <random>

namespace mobiletvtest {
namespace {

// The code is unsigned because 0x84178008 doesn't fit a signed 32-bit HRESULT, and a braced
// initialiser refuses the narrowing. It is cast where it is compared.
struct DecodeCase {
    const char* what;
    Bytes fromByte9;
    unsigned long expected;
    ResultValues values;  // on success
};

TEST_F(MobileTvTest, TheWaitTurnsResultBlocksIntoResults)
{
    // After the id 0x61 come the status and the number of blocks. In these rows a block has eight
    // bytes: 0xA5 first, a signed big-endian value in its third and fourth bytes and the number of
    // nested blocks in its last. A nested block has four bytes and ends in its own 16-bit value.
    // In the first row 0x0005 gives 5, 0xFF9C under 0xA6 gives an RSSI of -100, and 0x000A under
    // 0xA7 gives a PER of 10. Values without a nested block stay 0.
    const DecodeCase cases[] = {
        {"one result",
         {0x61, 0x00, 0x01, 0xA5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0xA6, 0x00, 0xFF, 0x9C, 0xA7, 0x00, 0x00,
          0x0A},
         S_OK,
         {{5, -100, 10}}},
        {"two results without nested blocks",
         {0x61, 0x00, 0x02, 0xA5, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xA5, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00,
          0x00},
         S_OK,
         {{1, 0, 0}, {-1, 0, 0}}},
        {"no results", {0x61, 0x00, 0x00}, S_OK, {}},
        {"the later RSSI wins, other nested ids are stepped over",
         {0x61, 0x00, 0x01, 0xA5, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x03, 0xA6, 0x00, 0x00, 0x01, 0xB0, 0x00, 0x12,
          0x34, 0xA6, 0x00, 0x00, 0x02},
         S_OK,
         {{-32768, 2, 0}}},
        {"a block other than 0xA5", {0x61, 0x00, 0x01, 0xA6, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}, 0x84178008, {}},
        {"more nested blocks than the reply holds",
         {0x61, 0x00, 0x01, 0xA5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0xA6, 0x00, 0xFF, 0x9C},
         0x84178008,
         {}},
        {"more blocks than the reply holds",
         {0x61, 0x00, 0x02, 0xA5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00},
         0x84178008,
         {}},
        {"status 3", {0x61, 0x03, 0x00}, 0x84178003, {}},
        {"status 4", {0x61, 0x04, 0x00}, 0x84178006, {}},
        {"status 8", {0x61, 0x08, 0x00}, 0x84178007, {}},
        {"status 0x43", {0x61, 0x43, 0x00}, 0x84178004, {}},
        {"status 0x44", {0x61, 0x44, 0x00}, 0x84178005, {}},
        {"status 0x09", {0x61, 0x09, 0x00}, 0x84178002, {}},
        {"common error 0x14", {0xF0, 0x14, 0x00}, 0x8417800B, {}},
        {"common error 0x01", {0xF0, 0x01, 0x00}, 0x8417800B, {}},
        {"common error 0x02", {0xF0, 0x02, 0x00}, 0x84178009, {}},
        {"another message", {0x62, 0x00, 0x00}, 0x84178009, {}},
    };
    // One object serves all rows, so a refused reply must not spoil the wait of the next row.
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer is queued before the start, whose request triggers it. The start doesn't read
        // it, so it is still there for the wait.
        m_phone->AnswerNext(Reply(c.fromByte9));
        ASSERT_EQ(tv->StartTune(0x01020304), S_OK);
        IMobileTvSignalQualityResults* results = nullptr;
        // Clears what the start may have left, so that the text read below comes from the wait.
        SetErrorInfo(0, nullptr);

        const HRESULT hr = tv->WaitForTuningResults(50, &results);

        EXPECT_EQ(hr, static_cast<HRESULT>(c.expected));
        if (SUCCEEDED(hr)) {
            // Fatal, because the next lines use the pointer.
            ASSERT_NE(results, nullptr);
            EXPECT_EQ(ValuesOf(results), c.values);
            results->Release();
        } else {
            EXPECT_EQ(results, nullptr);
            // The start's resource and request, then what arrived.
            const std::string text = TakeErrorText();
            // The request length 0x000E is 14, the bytes after the first six of a 20-byte frame.
            EXPECT_NE(text.find("(resource: Test server; request: 00,00,10,58,00,0e,00,"), std::string::npos) << text;
            // The tune value 0x01020304 ends the request dump, high byte first, which ties the
            // text to this start.
            EXPECT_NE(text.find(",60,03,01,60,08,00,00,01,02,03,04; reply: 00,00,10,58"), std::string::npos) << text;
        }
    }
}

TEST_F(MobileTvTest, AWaitWithoutAStartTakesWhatArrivesWithEmptyRequestInserts)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    m_phone->AnswerNext(Reply({0x61, 0x00, 0x00}));
    ASSERT_EQ(tv->PowerOff(), S_OK);  // opens the stream; keeps no request strings
    // No start is there to carry an answer, so the message is sent as an indication. It has to
    // come after the power-off, which would otherwise have a second message to read.
    m_phone->SendIndication(AddressedToStream(Reply({0x61, 0x44, 0x00})));
    ATL::CComPtr<IMobileTvSignalQualityResults> results;

    vx::test::ExpectFailureWithText(static_cast<HRESULT>(0x84178005), "(resource: ; request: ; reply: 00,00,10,58",
                                       [&] { return tv->WaitForSignalQualityMeasureResults(10, &results); });
}

TEST_F(MobileTvTest, PowerOffChecksItsReplyWithItsOwnInsertsAndKeepsTheStartsStrings)
{
    // The start comes first and has a tune value of its own, so its request can be told from the
    // power-off's in the last check.
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    ASSERT_EQ(tv->StartTune(0x0A0B0C0D), S_OK);
    // The power-off accepts status 0 only with a block count of 0: the same reply with a count of
    // 1 is unexpected. After 0xF0 the code 0x14 is a common error, while 0x17 is unexpected. The
    // good reply comes last and shows that the four failures left the object usable.
    const struct {
        Bytes fromByte9;
        unsigned long expected;
    } cases[] = {
        {{0x61, 0x00, 0x01}, 0x84178009}, {{0x61, 0x43, 0x00}, 0x84178004}, {{0xF0, 0x14}, 0x8417800B},
        {{0xF0, 0x17}, 0x84178009},       {{0x61, 0x00, 0x00}, S_OK},
    };
    for (const auto& c : cases) {
        m_phone->AnswerNext(Reply(c.fromByte9));
        // Without this a text from the previous row could satisfy the search.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(tv->PowerOff(), static_cast<HRESULT>(c.expected));
        const std::string text = TakeErrorText();
        if (c.expected != S_OK)
            EXPECT_NE(text.find(",60,07,00; reply: 00,00,10,58"), std::string::npos) << text;
    }
    // The id 0x62 makes the wait fail, and its text must quote the tune request from the top of
    // the test, although five power-offs were sent in between.
    m_phone->SendIndication(AddressedToStream(Reply({0x62})));
    ATL::CComPtr<IMobileTvSignalQualityResults> results;
    vx::test::ExpectFailureWithText(kErrUnexpectedReply, ",60,03,01,60,08,00,00,0a,0b,0c,0d; reply: ",
                                       [&] { return tv->WaitForTuningResults(10, &results); });
}

// ---- hostile replies ---------------------------------------------------------------------------

struct ReadingOperation {
    // Name for the trace output. The last field, matchesResource, is true where the operation
    // refuses a reply whose resource byte differs from that of its request.
    const char* name;
    // Runs the operation once and reports through the flag whether a results object came out. The
    // object is released inside, so callers have nothing to free.
    std::function<HRESULT(IMobileTv2*, bool* handedOut)> call;
    bool matchesResource;
};

std::vector<ReadingOperation> ReadingOperations()
{
    // The tune start carries the answer that the wait then takes.
    auto wait = [](bool tuning) {
        // The choice is captured by value because the outer call has returned by the time this
        // runs.
        return [tuning](IMobileTv2* tv, bool* out) {
            IMobileTvSignalQualityResults* results = nullptr;
            // The measurement wait is also fed by a tune start, since either wait takes whatever
            // message comes next.
            HRESULT hr = tv->StartTune(1);
            if (SUCCEEDED(hr))
                hr = tuning ? tv->WaitForTuningResults(10, &results)
                            : tv->WaitForSignalQualityMeasureResults(10, &results);
            *out = results != nullptr;
            // Released whatever the code was, so an object handed out along with a failure is
            // reported and still not leaked.
            if (results)
                results->Release();
            return hr;
        };
    };
    return {
        {"tuning wait", wait(true), false},
        {"measurement wait", wait(false), false},
        {"power off",
         [](IMobileTv2* tv, bool* out) {
             *out = false;
             // There is no out-pointer here, so the flag stays false even on success.
             return tv->PowerOff();
         },
         true},
    };
}

TEST_F(MobileTvTest, TruncatedRepliesFail)
{
    // One result with one nested block, so the cuts also fall inside the block and inside the
    // nested value.
    const Bytes full = Reply({0x61, 0x00, 0x01, 0xA5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0xA6, 0x00, 0xFF,
                              0x9C});
    const Bytes empty = Reply({0x61, 0x00, 0x00});
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
        // The power-off refuses a reply that has blocks, so its valid reply is the empty one.
        const Bytes& valid = op.matchesResource ? empty : full;
        // Tries each proper prefix from one byte up to one byte short of the whole.
        for (size_t length = 1; length < valid.size(); ++length) {
            m_phone->AnswerNext(BytesAt(valid, 0, length));
            // Starts as true, so the operation has to write false itself for the check to pass.
            bool handedOut = true;
            SetErrorInfo(0, nullptr);
            const HRESULT hr = op.call(tv, &handedOut);
            EXPECT_TRUE(FAILED(hr)) << length;
            EXPECT_FALSE(handedOut) << length;
        }
        // The whole reply must still succeed on the same object. This shows that the cut was what
        // failed, and that the failures left nothing behind.
        m_phone->AnswerNext(valid);
        bool handedOut = false;
        EXPECT_EQ(op.call(tv, &handedOut), S_OK) << TakeErrorText();
    }
}

TEST_F(MobileTvTest, AReplyFromAnotherResourceFailsOnlyThePowerOff)
{
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
        Bytes reply = Reply({0x61, 0x00, 0x00});
        // Byte 3 holds the resource: 0x59 in place of 0x58, with the rest of the reply valid.
        reply[3] = 0x59;
        m_phone->AnswerNext(reply);
        bool handedOut = false;
        // The waits take the next message as it comes.
        EXPECT_EQ(op.call(tv, &handedOut), op.matchesResource ? kErrReplyMismatch : S_OK);
    }
}

TEST_F(MobileTvTest, RandomRepliesNeverCrashAndNeverHandOutOnFailure)
{
    // The fixed seed gives the same replies in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const ReadingOperation& op : ReadingOperations()) {
        SCOPED_TRACE(op.name);
        ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
        for (int round = 0; round < 150; ++round) {
            // Between 1 and 48 bytes. The first is byte 8 of the frame, so the indexes 1, 2 and 3
            // below are the message id, the status and the block count.
            Bytes payload(1 + random() % 48);
            for (BYTE& b : payload)
                b = static_cast<BYTE>(random());
            // Pure noise would nearly always stop at the message id. Two rounds in three get the
            // right id, every second one status 0, and every fourth a count from 0 to 3. Round 4
            // gets all three, so its random blocks are really parsed, while round 0 keeps its
            // random id.
            if (round % 3 != 0 && payload.size() > 1)
                payload[1] = 0x61;
            if (round % 2 == 0 && payload.size() > 2)
                payload[2] = 0x00;
            if (round % 4 == 0 && payload.size() > 3)
                payload[3] = static_cast<BYTE>(random() % 4);
            // The resource is right in every round, so the power-off gets past its resource check
            // to the payload.
            m_phone->AnswerNext(Frame(kResource, payload));
            bool handedOut = false;
            const HRESULT hr = op.call(tv, &handedOut);
            // Both outcomes are allowed. What is checked is that they agree with the out-pointer:
            // nothing on failure, an object after a successful wait.
            if (FAILED(hr))
                EXPECT_FALSE(handedOut);
            else if (!op.matchesResource)
                EXPECT_TRUE(handedOut);
        }
    }
}

}  // namespace
}  // namespace mobiletvtest
