// The connectivity tests and the antenna selection: plain requests to the GPS test server and
// the verdict in their reply.
#include "tests/gps/gps_fixture.h"

#include <functional>

namespace gpstest {
namespace {

class GpsConnectivityTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        m_gps = Create<IGpsTest4>();
        // A fatal failure here makes GoogleTest skip the test body, so the tests use m_gps without
        // checking it again.
        ASSERT_TRUE(m_gps);
    }
    void TearDown() override
    {
        m_gps.Release();
        GpsTest::TearDown();
    }

    // The payload (from byte 10) of the only request sent.
    Bytes SentPayload() const
    {
        const auto frames = m_phone->SentFrames();
        EXPECT_EQ(frames.size(), 1u);
        // No frame, or one shorter than ten bytes, gives an empty payload, so a caller's
        // comparison fails instead of the iterators leaving the frame.
        return frames.empty() || frames[0].size() < 10 ? Bytes() : Bytes(frames[0].begin() + 10, frames[0].end());
    }

    ATL::CComPtr<IGpsTest4> m_gps;
};

TEST_F(GpsConnectivityTest, TheConnectivityTestsReportTheVerdictOfTheReply)
{
    // ServerMessage puts its first byte at byte 9, so the verdict of this reply is byte 11: 1
    // passes, 0 fails and 2 is refused as a status. A reply that ends before the verdict counts as
    // failed. For another message id the error text quotes the message, here its bytes 0 to 3 as
    // ServerMessage fills them.
    const struct {
        const char* name;
        Bytes reply;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"passed", ServerMessage({0x3A, 0x00, 0x01}), S_OK, ""},
        {"failed", ServerMessage({0x3A, 0x00, 0x00}), kErrTestFailed, "GPS test server"},
        {"short", ServerMessage({0x3A, 0x00}), kErrTestFailed, "GPS test server"},
        {"status 2", ServerMessage({0x3A, 0x00, 0x02}), kErrStatusNotAccepted, "LS_LTM_TEST_ABORTED"},
        {"another reply", ServerMessage({0x37, 0x00, 0x01}), kErrOtherPacket, "00,00,10,54"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone->Reset();
        m_phone->AnswerNext(c.reply);
        // COM keeps the error object per thread; clearing it means that the text taken below can
        // only come from this call.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(m_gps->RunConnectivityTests(), c.expected);
        const std::string text = TakeErrorText();
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(SentPayload(), (Bytes{0x00, 0x00}));
        EXPECT_EQ(m_phone->SentFrames()[0][9], 0x39);
        EXPECT_EQ(m_phone->SentFrames()[0][3], 0x54);
    }
}

TEST_F(GpsConnectivityTest, TheAntennaSelectionReportsWhetherItWasDone)
{
    // Here the verdict is one byte earlier, at byte 10. The meaning of 0x14 depends on the message
    // id: after 0xA1 it is a status that is not accepted, after 0x3A it gives the code for a
    // server that is not reachable.
    const struct {
        const char* name;
        Bytes reply;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"done", ServerMessage({0xA1, 0x01}), S_OK, ""},
        {"not done", ServerMessage({0xA1, 0x00}), kErrAntennaNotSelected, "antenna"},
        {"short", ServerMessage({0xA1}), kErrAntennaNotSelected, "antenna"},
        {"status 2", ServerMessage({0xA1, 0x02}), kErrStatusNotAccepted, "LS_LTM_TEST_ABORTED"},
        {"status 0x14 in the answer", ServerMessage({0xA1, 0x14}), kErrStatusNotAccepted, "0x14"},
        {"not reachable", ServerMessage({0xF0, 0x01}), kErrServerNotReachable, ""},
        {"0x14 in another reply", ServerMessage({0x3A, 0x14}), kErrServerNotReachable, ""},
        {"common error", ServerMessage({0xF0, 0x17}), kErrUnexpectedReply, "GPS test server"},
        {"another reply", ServerMessage({0x37, 0x00, 0x00}), kErrUnexpectedReply, "GPS test server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone->Reset();
        m_phone->AnswerNext(c.reply);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(m_gps->SelectAntenna(2), c.expected);
        const std::string text = TakeErrorText();
        // Success must leave no error text; the search below cannot show this, because an empty
        // string is found in any text.
        EXPECT_EQ(text.empty(), c.expected == S_OK) << text;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(SentPayload(), (Bytes{0x02, 0x00}));
        EXPECT_EQ(m_phone->SentFrames()[0][9], 0xA0);
    }
}

// Replies cut at every length, from another resource, and random: a failure with a text or
// a verdict, never a crash or a hang.
TEST_F(GpsConnectivityTest, HostileRepliesGiveAFailureWithItsText)
{
    const std::function<HRESULT()> calls[] = {[&] { return m_gps->RunConnectivityTests(); },
                                              [&] { return m_gps->SelectAntenna(1); }};
    std::vector<Bytes> replies;
    const Bytes full = ServerMessage({0x3A, 0x00, 0x01});
    // The whole message has 12 bytes, so this adds 11 prefixes of 1 to 11 bytes.
    for (size_t length = 1; length < full.size(); ++length)
        replies.emplace_back(full.begin(), full.begin() + length);
    Bytes otherResource = full;
    otherResource[3] = 0x58;
    replies.push_back(otherResource);
    // The fixed seed gives the same 48 replies on each run.
    CRandomBytes random(7);
    for (int i = 0; i < 48; ++i)
        replies.push_back(ServerMessage(random.Some(12)));
    for (const auto& call : calls) {
        for (const Bytes& reply : replies) {
            SCOPED_TRACE(testing::Message() << "length " << reply.size());
            m_phone->Reset();
            m_phone->AnswerNext(reply);
            SetErrorInfo(0, nullptr);
            const HRESULT hr = call();
            const std::string text = TakeErrorText();
            // A random reply may hold a good verdict, so success is allowed; of the failures, only
            // the phone's time-out may come without a text.
            if (FAILED(hr) && hr != PHONE_E_TIMEOUT) {
                EXPECT_FALSE(text.empty()) << std::hex << hr;
            }
        }
    }
}

}  // namespace
}  // namespace gpstest
