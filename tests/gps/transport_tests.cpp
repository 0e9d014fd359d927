// AI2 packets to and from the GPS test server: the request frame, the reply's status byte, the
// further AI2 packet of a read, the receive time-out around an exchange and the status table.
#include "tests/gps/gps_fixture.h"

#include <cstdint>

#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

namespace gpstest {
namespace {

using vx::gps::Ai2Exchange;
using vx::gps::Ai2Packet;

// The tests share one in-process GPS object and the phone of the base fixture. A test queues the
// phone's answer first, then makes the exchange, and afterwards looks at the returned status, the
// frames the phone recorded and the COM error text.
class Ai2TransportTest : public GpsTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before the GPS object is made. TearDown goes the other way round
        // and releases the object first, so that it does not outlive what the base fixture takes
        // down.
        GpsTest::SetUp();
        m_gps = CreateInProcess();
        ASSERT_TRUE(m_gps);
    }
    void TearDown() override
    {
        m_gps.Release();
        GpsTest::TearDown();
    }

    HRESULT Send(const Ai2Packet& packet, unsigned char* status)
    {
        // The exchange record is dropped on return, so a test that wants its dumps or its resource
        // name calls MsgIoAi2Packet itself.
        Ai2Exchange exchange;
        return m_gps->MsgIoAi2Packet(packet, status, &exchange);
    }

    // Opens the default stream with one accepted exchange; the phone's queue is empty afterwards.
    BYTE OpenDefaultStream()
    {
        // The answer is queued before Send because request and reply are both over when Send
        // returns. The object id is read last, once the stream exists.
        m_phone->AnswerNext(Ai2Reply(0x00));
        unsigned char status = 0xFF;
        EXPECT_EQ(Send({0x02, 0x01, 0x00, 0x00}, &status), S_OK);
        return DefaultStreamObjectId();
    }

    DWORD ReceiveTimeout()
    {
        DWORD ms = 0;
        EXPECT_GE(m_gps->GetDefaultStream()->GetTimeout(Ozm::Communication::kReceiveTimeout, &ms), 0);
        return ms;
    }

    InProcessGps m_gps;
};

Bytes Counting(size_t n)
{
    // The bytes count up from 0xA0, so they cannot be mistaken for the zero fill bytes: 25 of them
    // run from 0xA0 to 0xB8. The values fit a byte up to n = 96.
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>(0xA0 + i);
    return bytes;
}

TEST_F(Ai2TransportTest, TheRequestCarriesLtmTypeOneSubBlockAndTheFewestFillBytes)
{
    // The type shows up as byte 10 of the frame, 0x04 here. A GPS object without this put sends
    // 0x01 there, as the request dump further down shows.
    ASSERT_EQ(m_gps->put_LtmType(4), S_OK);
    // L counts the whole sub-block: two id bytes, two length bytes, two bytes for n, the packet
    // and the fill, rounded up to a multiple of 4. For n = 3 that is 6 + 3 = 9, rounded up to 12
    // with 3 fill bytes; n = 2 gives 8 and needs none.
    const struct {
        size_t n;
        BYTE length;  // the sub-block length L
        size_t fill;
    } cases[] = {{2, 8, 0}, {3, 12, 3}, {25, 32, 1}, {1, 8, 1}, {4, 12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        m_phone->Reset();
        m_phone->AnswerNext(Ai2Reply(0x00));
        unsigned char status = 0xFF;
        const Bytes packet = Counting(c.n);
        ASSERT_EQ(Send(packet, &status), S_OK);

        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        const Bytes& request = frames[0];
        // Bytes 6 to 8 are copied from the request itself, so the comparison leaves them open.
        // Bytes 4 and 5 are zero until the total size is known.
        Bytes expected{0x00, 0x00, 0x10, 0x54, 0x00, 0x00, request[6], request[7], request[8],
                       0x36, 0x04, 0x01, 0x07, 0x0B, 0x00, c.length, 0x00, static_cast<BYTE>(c.n)};
        expected.insert(expected.end(), packet.begin(), packet.end());
        expected.insert(expected.end(), c.fill, 0x00);
        // The frame length leaves out the first six bytes. For n = 25 the frame has 18 + 25 + 1 =
        // 44 bytes, so the length is 38, or 0x26.
        const size_t length = expected.size() - 6;
        expected[4] = static_cast<BYTE>(length >> 8);
        expected[5] = static_cast<BYTE>(length);
        EXPECT_EQ(request, expected);
        EXPECT_EQ(static_cast<size_t>(c.length), 6 + c.n + c.fill);
    }
}

TEST_F(Ai2TransportTest, TheStatusByteIsReturnedUnjudged)
{
    // Rejected, failed and unknown statuses give S_OK as well: the result tells whether the
    // exchange worked, and GetLtmTestStatusHResult is what turns a status into a code. The start
    // value 0xEE is not in the list, so a status that was not written would show.
    for (BYTE status : {0x00, 0x01, 0x04, 0x07, 0x08, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(status));
        m_phone->AnswerNext(Ai2Reply(status));
        unsigned char received = 0xEE;
        EXPECT_EQ(Send({0xCB, 0x00, 0x00}, &received), S_OK);
        EXPECT_EQ(received, status);
    }
}

TEST_F(Ai2TransportTest, AShortOrForeignReplyFailsWithTheExchangeInItsText)
{
    // 11 bytes: the status byte is there, the reply is still too short.
    m_phone->AnswerNext(ServerMessage({0x37, 0x00}));
    // A refused reply must leave the caller's status alone, so it starts from a value that the
    // reply does not carry.
    unsigned char status = 0xEE;
    ExpectFailureWithText(kErrUnexpectedReply, "GPS test server", [&] { return Send({0xCB, 0x00, 0x00}, &status); });
    EXPECT_EQ(status, 0xEE);

    m_phone->AnswerNext(ServerMessage({0x37, 0x00}));
    Ai2Exchange exchange;
    // The COM error object belongs to the thread and outlives a call. It is cleared first, so that
    // the text read below can only come from this exchange.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(m_gps->MsgIoAi2Packet({0xCB, 0x00, 0x00}, &status, &exchange), kErrUnexpectedReply);
    const std::string text = TakeErrorText();
    EXPECT_NE(text.find("00,00,10,54,00,12"), std::string::npos) << text;  // the request dump
    // L is 0x0c and n is 3. The packet cb,00,00 is followed by three fill bytes, which makes five
    // zeros after cb.
    EXPECT_NE(text.find(",36,01,01,07,0b,00,0c,00,03,cb,00,00,00,00,00"), std::string::npos) << text;
    EXPECT_NE(text.find("00,00,10,54,00,05"), std::string::npos) << text;  // the reply dump
    EXPECT_EQ(exchange.ResourceName(), "GPS test server");

    // Twelve bytes are long enough, so here it is the 0x39 in place of 0x37 that is refused. The
    // 0xF0 reply after it has an error code of its own.
    m_phone->AnswerNext(ServerMessage({0x39, 0x00, 0x00}));
    ExpectFailureWithText(kErrUnexpectedReply, "GPS test server", [&] { return Send({0xCB, 0x00, 0x00}, &status); });

    m_phone->AnswerNext(ServerMessage({0xF0, 0x17, 0x00}));
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(Send({0xCB, 0x00, 0x00}, &status), kErrServerCommonError);
    EXPECT_FALSE(TakeErrorText().empty());
}

TEST_F(Ai2TransportTest, TheExchangeWaitsFiveSecondsLongerAndPutsTheTimeOutBack)
{
    OpenDefaultStream();
    ASSERT_EQ(ReceiveTimeout(), 5000u);

    // The unanswered pass matters as much as the answered one: the old time-out must also come
    // back on the failure path. The phone sees 5000 + 5000 = 10000 in its receive call.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered);
        m_phone->Reset();
        if (answered)
            m_phone->AnswerNext(Ai2Reply(0x00));
        else
            m_phone->NoAnswerNext();
        unsigned char status = 0;
        const HRESULT hr = Send({0xCB, 0x00, 0x00}, &status);
        EXPECT_EQ(SUCCEEDED(hr), answered) << std::hex << hr;
        const auto receives = m_phone->Calls(PHONE_CALL_RECEIVE);
        ASSERT_EQ(receives.size(), 1u);
        EXPECT_EQ(receives[0].record.value[0], 10000u);
        EXPECT_EQ(ReceiveTimeout(), 5000u);
    }

    // A stream with its own time-out shows that the five seconds are added to the current value,
    // and that this value rather than a default is put back: 5200 during the exchange, 200 after
    // it.
    ASSERT_GE(m_gps->GetDefaultStream()->SetTimeout(Ozm::Communication::kReceiveTimeout, 200), 0);
    m_phone->Reset();
    m_phone->NoAnswerNext();
    unsigned char status = 0;
    EXPECT_LT(Send({0xCB, 0x00, 0x00}, &status), 0);
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_RECEIVE).at(0).record.value[0], 5200u);
    EXPECT_EQ(ReceiveTimeout(), 200u);
}

TEST_F(Ai2TransportTest, AFurtherAi2PacketIsTakenFromTheDefaultStream)
{
    const BYTE objectId = OpenDefaultStream();
    const Bytes packet{0xD2, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12};
    const Bytes good = Ai2Indication(0x05, packet, objectId);

    // The variants change single fields of the good message. Offset 9 is the message id, 10 the
    // status, 11 the sub-block count, 12 and 13 the sub-block id and 17 is n; the packet starts at
    // 18.
    Bytes countTwo = good;
    countTwo[11] = 0x02;
    Bytes otherSubBlock = good;
    otherSubBlock[13] = 0x0B;
    Bytes pastTheEnd = good;
    pastTheEnd[17] = static_cast<BYTE>(packet.size() + 1);
    Bytes noPacket = good;
    noPacket[17] = 0x00;
    Bytes reply = good;
    reply[9] = 0x37;
    Bytes commonError = good;
    commonError[9] = 0xF0;
    commonError[10] = 0x17;
    // Seventeen bytes stop right before n, so the message is one byte short of the smallest
    // readable one.
    const Bytes cut(good.begin(), good.begin() + 17);

    const struct {
        const char* name;
        Bytes message;
        HRESULT expected;
    } cases[] = {
        {"17 bytes", cut, kErrNotAnIndication},
        {"a reply", reply, kErrNotAnIndication},
        {"the common error", commonError, kErrServerCommonError},
        {"two sub-blocks", countTwo, kErrIndicationSubBlock},
        {"sub-block 0x070B", otherSubBlock, kErrIndicationSubBlock},
        {"n past the end", pastTheEnd, kErrNotAnIndication},
        {"n = 0", noPacket, kErrNotAnIndication},
        {"status 5", good, S_OK},
    };
    // The phone is not reset between the cases, so a refused message has to be taken off the
    // stream: if it stayed, the next case would read it instead of its own. The good message comes
    // last and shows that the stream is still usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone->SendIndication(c.message);
        // A failure must leave the caller's packet as it was, which the single 0x99 makes visible.
        Ai2Packet received{0x99};
        unsigned char status = 0xEE;
        Ai2Exchange exchange;
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(m_gps->MsgReceiveAi2Packet(&received, &status, &exchange), c.expected);
        const std::string text = TakeErrorText();
        if (c.expected == S_OK) {
            EXPECT_EQ(received, packet);
            EXPECT_EQ(status, 0x05);
            EXPECT_TRUE(text.empty()) << text;
        } else {
            EXPECT_EQ(received, Ai2Packet{0x99});
            EXPECT_FALSE(text.empty());
            if (c.expected != kErrServerCommonError) {
                EXPECT_NE(text.find("GPS test server"), std::string::npos) << text;
            }
        }
        // The dump is filled in for the refused messages too, not only for the accepted one.
        EXPECT_FALSE(exchange.IndicationDump().empty());
    }

    // Nothing waiting: the stream's time-out, and nothing is sent.
    m_phone->Reset();
    Ai2Packet received;
    unsigned char status = 0;
    Ai2Exchange exchange;
    EXPECT_LT(m_gps->MsgReceiveAi2Packet(&received, &status, &exchange), 0);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// The further message cut at every length, from another resource, with a failure status and
// random after a valid header: a failure with a text or a packet inside the message.
TEST_F(Ai2TransportTest, HostileFurtherMessagesGiveAFailureWithItsText)
{
    const BYTE objectId = OpenDefaultStream();
    const Bytes full = Ai2Indication(0x00, {0xD2, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12}, objectId);
    std::vector<Bytes> messages;
    for (size_t length = 8; length < full.size(); ++length)
        messages.emplace_back(full.begin(), full.begin() + length);
    Bytes otherResource = full;
    otherResource[3] = 0x58;
    messages.push_back(otherResource);
    Bytes failureStatus = full;
    // The status is plain data for this call, so 0x04 does not by itself make the read fail. The
    // loop below therefore takes either outcome.
    failureStatus[10] = 0x04;
    messages.push_back(failureStatus);
    CRandomBytes random(4242);
    for (int i = 0; i < 64; ++i) {
        Bytes message = ServerMessage(random.Some(40), objectId);
        // Only messages of at least 18 bytes are patched, so n at offset 17 is present. The fixed
        // bytes carry the random content past the id checks to the checks of the lengths; the odd
        // rounds stay random from offset 9.
        if (i % 2 == 0 && message.size() > 17) {
            message[9] = 0x38;  // an indication header with random content
            message[11] = 0x01;
            message[12] = 0x07;
            message[13] = 0x0C;
        }
        messages.push_back(message);
    }
    for (const Bytes& message : messages) {
        SCOPED_TRACE(testing::Message() << "length " << message.size());
        m_phone->Reset();
        m_phone->SendIndication(message);
        Ai2Packet packet;
        unsigned char status = 0;
        Ai2Exchange exchange;
        SetErrorInfo(0, nullptr);
        const HRESULT hr = m_gps->MsgReceiveAi2Packet(&packet, &status, &exchange);
        const std::string text = TakeErrorText();
        if (SUCCEEDED(hr)) {
            // Success promises a packet that lies inside the message: with 25 bytes received, it
            // can have 7 bytes at most.
            ASSERT_GE(message.size(), 18u);
            EXPECT_FALSE(packet.empty());
            EXPECT_LE(18 + packet.size(), message.size());
        } else if (hr != PHONE_E_TIMEOUT) {
            EXPECT_FALSE(text.empty()) << std::hex << hr;
        }
    }
}

TEST(GpsStatusTable, EveryStatusHasItsNameAndCode)
{
    // Statuses 0, 3 and 5 count as success. The failure codes have the top bit set and are written
    // as unsigned literals, hence the casts. 8 and 0xFF stand for values above the named 0 to 7:
    // they share one code and put their number, without a leading zero, into the name.
    const struct {
        unsigned char status;
        const char* name;
        HRESULT hr;
    } cases[] = {
        {0, "LS_LTM_TEST_ACCEPTED", S_OK},
        {1, "LS_LTM_TEST_REJECTED", static_cast<HRESULT>(0x841720A1)},
        {2, "LS_LTM_TEST_ABORTED", static_cast<HRESULT>(0x841720A2)},
        {3, "LS_LTM_TEST_PASSED", S_OK},
        {4, "LS_LTM_TEST_FAILED", static_cast<HRESULT>(0x841720A3)},
        {5, "LS_LTM_TEST_INTERMEDIATE_RESULT", S_OK},
        {6, "LS_LTM_TEST_ERROR_IN_REQ", static_cast<HRESULT>(0x841720A4)},
        {7, "LS_LTM_TEST_NOT_REGISTERED", static_cast<HRESULT>(0x841720A5)},
        {8, "Unknown status code: 0x8", static_cast<HRESULT>(0x841720A6)},
        {0xFF, "Unknown status code: 0xFF", static_cast<HRESULT>(0x841720A6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_EQ(vx::gps::GetLtmTestStatusName(c.status), c.name);
        EXPECT_EQ(vx::gps::GetLtmTestStatusHResult(c.status), c.hr);
    }
}

// A reply cut at every length, with wrong ids and random content after a valid header: a failure
// with a text or an accepted status, never a crash or a hang.
TEST_F(Ai2TransportTest, HostileRepliesGiveAFailureWithItsText)
{
    // The stream is opened first because the loop reads its time-out after failed exchanges too.
    OpenDefaultStream();
    const Bytes full = Ai2Reply(0x00);
    std::vector<Bytes> replies;
    for (size_t length = 1; length < full.size(); ++length)
        replies.emplace_back(full.begin(), full.begin() + length);
    Bytes otherResource = full;
    otherResource[3] = 0x58;
    replies.push_back(otherResource);
    replies.push_back(ServerMessage({0xF0, 0x01, 0x00}));
    CRandomBytes random(12345);
    for (int i = 0; i < 64; ++i)
        replies.push_back(ServerMessage(random.Some(40)));

    for (const Bytes& reply : replies) {
        SCOPED_TRACE(testing::Message() << "length " << reply.size());
        m_phone->Reset();
        m_phone->AnswerNext(reply);
        unsigned char status = 0xEE;
        SetErrorInfo(0, nullptr);
        const HRESULT hr = Send({0xCB, 0x00, 0x00}, &status);
        const std::string text = TakeErrorText();
        if (SUCCEEDED(hr)) {
            // The shortest accepted reply has 12 bytes: nine of header, the 0x37, the status and
            // one more.
            ASSERT_GE(reply.size(), 12u);
            EXPECT_EQ(reply[9], 0x37);
            EXPECT_EQ(status, reply[10]);
        } else {
            // A cut header never reaches the stream: the library's time-out comes as it is.
            if (hr != PHONE_E_TIMEOUT) {
                EXPECT_FALSE(text.empty()) << std::hex << hr;
            }
            EXPECT_EQ(status, 0xEE);
        }
        // If a failed exchange left the raised time-out behind, the next one would add its five
        // seconds on top and wait 15000.
        EXPECT_EQ(ReceiveTimeout(), 5000u);
    }
}

}  // namespace
}  // namespace gpstest
