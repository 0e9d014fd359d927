// The phone script that the feature tests and the demo rely on, seen through a stream.
#include "tests/stream/stream_test_support.h"

using namespace streamtest;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CStream;
using vx::test::CStationPhone;

namespace {

// Fixture with one open stream beside the base's phone, so a test scripts m_phone and watches the
// result through m_stream.
class PhoneTest : public PhoneStreamTest {
protected:
    void SetUp() override
    {
        PhoneStreamTest::SetUp();
        auto result = TryCreateStream(m_source, L"class CPhoneTest", 1024, &m_log);
        // A fatal failure here makes gtest skip the test body, so the tests use m_stream without a
        // null check.
        ASSERT_EQ(result.hr, S_OK) << result.location;
        m_stream = std::move(result.stream);
    }
    void TearDown() override
    {
        // The stream has to go before the base TearDown, which ends COM on this thread; left to
        // the member's destructor it would outlive CoUninitialize.
        m_stream.reset();
        PhoneStreamTest::TearDown();
    }

    // The reply's byte 9, or -1 when the exchange failed with a time-out.
    int Exchange(BYTE resource)
    {
        auto request = DravikRequest(resource, {0x00, 0x10}, &m_log);
        CDravikMessage reply(&m_log);
        const HRESULT hr = m_stream->SendReceive(*request, reply);
        // Only a time-out becomes -1, a value no byte can have. Any other failure is reported by
        // the check below.
        if (hr == PHONE_E_TIMEOUT)
            return -1;
        EXPECT_EQ(hr, kSuccess);
        return reply.ByteAt(9);
    }

    std::unique_ptr<CStream> m_stream;
};

TEST_F(PhoneTest, MatchingAnswersComeBeforeQueuedOnes)
{
    // The mask keeps byte 3 alone, so the rule fires for resource 0x58 whatever the other three
    // bytes hold. The final 2 limits it to two answers.
    m_phone.AnswerMatching({0x00, 0x00, 0x10, 0x58}, {0x00, 0x00, 0x00, 0xFF}, PhoneMessage(0x58, {0x00, 0xA1}),
                           PHONE_ANSWER_DEFAULT, 2);
    m_phone.AnswerNext(PhoneMessage(0xB2, {0x00, 0xB1}));
    // Takes a place in the queue between 0xB1 and 0xB2, so one exchange times out there.
    m_phone.NoAnswerNext();
    m_phone.AnswerNext(PhoneMessage(0xB2, {0x00, 0xB2}));

    EXPECT_EQ(Exchange(0x58), 0xA1);
    EXPECT_EQ(Exchange(0xB2), 0xB1);
    // Served by the matching rule again, which leaves the queue where it was: "no answer" is still
    // next.
    EXPECT_EQ(Exchange(0x58), 0xA1);
    EXPECT_EQ(Exchange(0x58), -1);  // the matching answer is used up; the queued "no answer" is taken
    EXPECT_EQ(Exchange(0xB2), 0xB2);
    EXPECT_EQ(Exchange(0xB2), -1);
}

// Passed to the hook as its context pointer; it lives on the test's stack and must outlast the
// exchanges.
struct HookState {
    const CStationPhone* phone;
    int calls = 0;
    Bytes lastRequest;
};

// Returns 0 for "no answer", otherwise the reply's size. A size above the capacity means nothing
// was written and asks for another call with more room.
DWORD PHONE_API AnswerWithLongReply(void* context, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity,
                                    DWORD* flags)
{
    HookState& state = *static_cast<HookState*>(context);
    ++state.calls;
    state.lastRequest.assign(request, request + length);
    if (request[3] != 0x54)
        return 0;
    const Bytes answer = PhoneMessage(0x54, Bytes(1992, 0x42));
    // This return must come before the indication is sent, or the repeated call would send it
    // twice.
    if (capacity < answer.size())
        return static_cast<DWORD>(answer.size());
    memcpy(reply, answer.data(), answer.size());
    *flags = PHONE_ECHO_OBJECT_ID | PHONE_SET_LENGTH;
    // Byte 7 of the request is the sender's object id; copying it lets the indication pass the
    // stream's filter.
    state.phone->SendIndication(PhoneMessage(0x54, {0x00, 0x38}, request[7]), PHONE_AFTER_NEXT_REPLY);
    return static_cast<DWORD>(answer.size());
}

TEST_F(PhoneTest, AnswerHookAnswersProgrammatically)
{
    HookState state{&m_phone};
    m_phone.SetAnswerHook(AnswerWithLongReply, &state);

    auto request = DravikRequest(0x54, {0x00, 0x10}, &m_log);
    CDravikMessage reply(&m_log);
    ASSERT_EQ(m_stream->SendReceive(*request, reply), kSuccess);
    EXPECT_EQ(reply.GetSize(), 2000u);
    EXPECT_EQ(reply.ByteAt(1999), 0x42);
    EXPECT_EQ(state.lastRequest, MessageBytes(*request));
    // The indication the hook sent follows its reply.
    CDravikMessage indication(&m_log);
    ASSERT_EQ(m_stream->Wait(indication), kSuccess);
    EXPECT_EQ(indication.ByteAt(9), 0x38);

    EXPECT_EQ(Exchange(0x58), -1);  // the hook gives no answer
    // Two calls for 0x54, the first finding too little room for 8 + 1992 = 2000 bytes, and one for
    // 0x58.
    EXPECT_EQ(state.calls, 3);     // called again with room for the long reply
}

TEST_F(PhoneTest, AnIndicationToTheSenderFollowsTheReplyThroughTheObjectIdFilter)
{
    m_phone.AnswerNext(PhoneMessage(0x54, {0x00, 0x37, 0x00, 0x00}));
    // Queued with another addressee: only the sender's id lets it through the stream's filter.
    m_phone.SendIndication(PhoneMessage(0x54, {0x00, 0x38, 0x05}, 0xEE), PHONE_AFTER_NEXT_REPLY_TO_SENDER);
    // Keeps its addressee 0xEE, so the filter holds it back; byte 10 (0x05 or 0x06) tells the two
    // indications apart.
    m_phone.SendIndication(PhoneMessage(0x54, {0x00, 0x38, 0x06}, 0xEE), PHONE_AFTER_NEXT_REPLY);

    EXPECT_EQ(Exchange(0x54), 0x37);
    CDravikMessage indication(&m_log);
    ASSERT_EQ(m_stream->Wait(indication), kSuccess);
    EXPECT_EQ(indication.ByteAt(10), 0x05);
    CDravikMessage other(&m_log);
    EXPECT_LT(m_stream->Wait(other), 0);
}

TEST_F(PhoneTest, EntryPointsTheSystemNeverCallsAnswerNotImplemented)
{
    typedef HRESULT(WINAPI * HandleOnly)(DWORD);
    for (const char* name : {"LQMCancelSend", "LQMCancelReceive", "LQMClearFilter", "LQMReleaseCallBack"}) {
        SCOPED_TRACE(name);
        // Starts the call record afresh, so exactly one call is expected for each name.
        m_phone.Reset();
        auto entry = reinterpret_cast<HandleOnly>(reinterpret_cast<void*>(GetProcAddress(m_phone.Module(), name)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry(0x100), E_NOTIMPL);
        const auto calls = m_phone.Calls(PHONE_CALL_OTHER);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(std::string(calls[0].data.begin(), calls[0].data.end()), name);
    }
}

}  // namespace
