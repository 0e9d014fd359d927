// The communication stream over the stand-in station library: registration, send, receive,
// reply matching, time-outs, filters and the method boundary.
#include "tests/stream/stream_test_support.h"

#include <oleauto.h>

#include <stdexcept>

#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"
#include "vx_server/helpers/oza_exception.h"

using namespace streamtest;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;
using Ozm::Communication::CReceiveTimeout;
using Ozm::Communication::CStream;
using Ozm::Communication::kReceiveTimeout;
using vx::host::StreamSourceKind;
using vx::test::CStationPhone;
using vx::test::StationVariant;

namespace {

// Reply flags for the phone's answers. An EKT reply sent with kEcho matches its request, and one
// sent with kOtherTransaction is refused; for a link-layer exchange the difference does not
// matter.
constexpr DWORD kEcho = PHONE_ECHO_OBJECT_ID | PHONE_ECHO_TRANSACTION | PHONE_SET_LENGTH;
constexpr DWORD kOtherTransaction = PHONE_ECHO_OBJECT_ID | PHONE_OTHER_TRANSACTION | PHONE_SET_LENGTH;

// Reduces the records to their call numbers, so one comparison checks both which calls were made
// and their order.
std::vector<DWORD> CallIds(const std::vector<vx::test::PhoneCall>& calls)
{
    std::vector<DWORD> ids;
    for (const auto& c : calls)
        ids.push_back(c.record.call);
    return ids;
}

class StreamTest : public PhoneStreamTest {
protected:
    // Hides the base's two-argument version, so the tests here share one client name and pass at
    // most a capacity.
    std::unique_ptr<CStream> NewStream(DWORD capacity = 1024)
    {
        return PhoneStreamTest::NewStream(L"class CStreamTest", capacity);
    }
    // Reads the id from the phone's first registration, so a stream must be registered when this
    // is called; at(0) throws otherwise. The tests using it keep one stream at a time.
    BYTE ObjectId() const { return m_phone.Registrations().at(0).objectId; }
};

// ---- registration -------------------------------------------------------------------------------

TEST_F(StreamTest, RegistrationPathFollowsTheStreamSource)
{
    // Lives beside the fixture's V4 phone, so the test can see which of the two the stream
    // registered with and that the other was left alone.
    CStationPhone wemb(StationVariant::Wemb);
    // wRp says which phone must receive the registration, and reservedTrace whether the reserved
    // construction path must show up in the log. The last row fixes the precedence: a source
    // offering both interfaces is treated as a provider.
    struct Case {
        StreamSourceKind kind;
        bool wRp;
        bool reservedTrace;
    } const cases[] = {
        {StreamSourceKind::Plain, false, false},
        {StreamSourceKind::Provider, true, false},
        {StreamSourceKind::Reserved, true, true},
        {StreamSourceKind::ProviderAndReserved, true, false},
    };
    // The fixture's own m_source already exists at this point, so it counts on both sides of the
    // final comparison.
    const long liveBefore = vx::host::LiveStreamSourceObjects();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        m_phone.Reset();
        wemb.Reset();
        m_log.Clear();
        ATL::CComPtr<IUnknown> source = MakeSource(c.kind);
        // What the library must have been handed.
        ATL::CComPtr<IUnknown> expected = source;
        if (c.kind == StreamSourceKind::Provider || c.kind == StreamSourceKind::ProviderAndReserved) {
            ATL::CComPtr<IStreamConnectionProvider> provider;
            ASSERT_EQ(source->QueryInterface(IID_IStreamConnectionProvider, reinterpret_cast<void**>(&provider)), S_OK);
            ASSERT_EQ(provider->GetStreamConnection(&expected), S_OK);
        } else if (c.kind == StreamSourceKind::Reserved) {
            ATL::CComPtr<IReservedStreamConnection> reserved;
            ASSERT_EQ(source->QueryInterface(IID_IReservedStreamConnection, reinterpret_cast<void**>(&reserved)), S_OK);
            expected = static_cast<IUnknown*>(reserved.p);
        }

        auto created = TryCreateStream(source, L"class CWlanTx", 1024, &m_log);
        ASSERT_EQ(created.hr, S_OK) << created.location;
        const CStationPhone& used = c.wRp ? wemb : m_phone;
        const CStationPhone& unused = c.wRp ? m_phone : wemb;
        EXPECT_TRUE(unused.Registrations().empty());
        const auto registrations = used.Registrations();
        ASSERT_EQ(registrations.size(), 1u);
        // Compares addresses: the library must receive this very interface pointer, not merely
        // another interface of the same object.
        EXPECT_EQ(registrations[0].connection, expected.p);
        EXPECT_STREQ(registrations[0].clientName, L"class CWlanTx");
        EXPECT_TRUE(registrations[0].objectIdFilter);
        EXPECT_NE(registrations[0].objectId, 0);

        // Registering comes first because the later calls work on the handle it yields; the id is
        // fetched before the filter on it is switched on.
        const auto calls = used.Calls();
        ASSERT_EQ(CallIds(calls), (std::vector<DWORD>{PHONE_CALL_REGISTER, PHONE_CALL_GET_OBJECT_ID,
                                                      PHONE_CALL_ENABLE_OBJECT_ID_FILTER}));
        EXPECT_EQ(calls[0].record.value[0], 9u);
        EXPECT_EQ(calls[2].record.value[0], 1u);
        // A traced scope writes one record on entry and one on exit, so the reserved path leaves
        // two and the other paths none.
        EXPECT_EQ(m_log.WithText("Ozm::Communication::CStream::DoReservedStreamConnectionConstruct").size(),
                  c.reservedTrace ? 2u : 0u);

        const DWORD handle = registrations[0].handle;
        // Destroying the stream must undo the construction: the object id is released first, then
        // the registration, both on the handle kept above. That adds two calls to the three made
        // before.
        created.stream.reset();
        EXPECT_TRUE(used.Registrations().empty());
        const auto after = used.Calls();
        ASSERT_EQ(after.size(), 5u);
        EXPECT_EQ(after[3].record.call, static_cast<DWORD>(PHONE_CALL_RELEASE_OBJECT_ID));
        EXPECT_EQ(after[4].record.call, static_cast<DWORD>(PHONE_CALL_UNREGISTER));
        EXPECT_EQ(after[3].record.handle, handle);
        EXPECT_EQ(after[4].record.handle, handle);
    }
    // The library gave back every reference it took on a connection object.
    EXPECT_EQ(vx::host::LiveStreamSourceObjects(), liveBefore);
}

// Builds on ComTest, not on PhoneStreamTest, because the tests here need phones of differing
// variants and create their own.
class StreamConstructionTest : public ComTest {
protected:
    CRecordingLog m_log;
};

TEST_F(StreamConstructionTest, FailuresThrowTheCodeAndLeaveNothingRegistered)
{
    // One row per place where construction can fail. line is the number expected inside the
    // exception's location text, so it must follow the stream's source when lines move there.
    // registered marks the rows that fail after LQMRegister succeeded and so owe an unregister
    // call.
    struct Case {
        const char* name;
        StationVariant variant;
        StreamSourceKind kind;
        DWORD failingCall;  // 0: none
        HRESULT providerResult;
        HRESULT hr;
        int line;
        bool registered;  // LQMRegister succeeded before the failure
    } const cases[] = {
        {"cmn_lqm too old", StationVariant::V3, StreamSourceKind::Plain, 0, S_OK, static_cast<HRESULT>(0x8400A00A),
         304, false},
        {"cmn_lqm register", StationVariant::V4, StreamSourceKind::Plain, PHONE_CALL_REGISTER, S_OK, E_FAIL, 311,
         false},
        {"cmn_lqm object id", StationVariant::V4, StreamSourceKind::Plain, PHONE_CALL_GET_OBJECT_ID, S_OK,
         E_UNEXPECTED, 313, true},
        {"cmn_lqm object-id filter", StationVariant::V4, StreamSourceKind::Plain,
         PHONE_CALL_ENABLE_OBJECT_ID_FILTER, S_OK, E_ACCESSDENIED, 313, true},
        {"provider without connection", StationVariant::Wemb, StreamSourceKind::Provider, 0, E_NOINTERFACE,
         E_NOINTERFACE, 323, false},
        {"w_rp without reservation key", StationVariant::WembNoReservationKey, StreamSourceKind::Provider, 0, S_OK,
         static_cast<HRESULT>(0x8400A006), 326, false},
        {"provider register", StationVariant::Wemb, StreamSourceKind::Provider, PHONE_CALL_REGISTER, S_OK, E_FAIL,
         333, false},
        {"provider object-id filter", StationVariant::Wemb, StreamSourceKind::Provider,
         PHONE_CALL_ENABLE_OBJECT_ID_FILTER, S_OK, E_FAIL, 335, true},
        {"reserved register", StationVariant::Wemb, StreamSourceKind::Reserved, PHONE_CALL_REGISTER, S_OK,
         E_OUTOFMEMORY, 351, false},
        {"reserved object id", StationVariant::Wemb, StreamSourceKind::Reserved, PHONE_CALL_GET_OBJECT_ID, S_OK,
         E_FAIL, 353, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStationPhone phone(c.variant);
        // Rows with 0 fail for another reason: the station variant itself, or the result the
        // provider gives for its connection.
        if (c.failingCall)
            phone.FailCall(c.failingCall, c.hr);
        ATL::CComPtr<IUnknown> source = MakeSource(c.kind, c.providerResult);
        auto result = TryCreateStream(source, L"class CStreamTest", 1024, &m_log);
        EXPECT_EQ(result.hr, c.hr);
        EXPECT_EQ(result.location, Location(c.line));
        EXPECT_FALSE(result.stream);
        EXPECT_TRUE(phone.Registrations().empty());
        const auto calls = phone.Calls();
        // The last call must be an unregister that succeeded. When LQMRegister itself failed there
        // is no registration to undo, so the expected value is false.
        const bool unregistered = !calls.empty() && calls.back().record.call == PHONE_CALL_UNREGISTER &&
                                  calls.back().record.result == S_OK;
        EXPECT_EQ(unregistered, c.registered);
        EXPECT_EQ(phone.DeliveryThreadId(), 0u);
    }
}

TEST_F(StreamConstructionTest, ReceiveBufferIsAllocatedBeforeRegistering)
{
    CStationPhone phone(StationVariant::V4);
    ATL::CComPtr<IUnknown> source = MakeSource(StreamSourceKind::Plain);
    // The capacity is 16 bytes short of 4 GiB and the allocation is expected to fail. The empty
    // call list below shows that this happens before the library is reached, so there is nothing
    // to roll back.
    auto result = TryCreateStream(source, L"class CStreamTest", 0xFFFFFFF0u, &m_log);
    EXPECT_EQ(result.hr, static_cast<HRESULT>(0x8400A00D));
    EXPECT_EQ(result.location, Location(2215));
    EXPECT_TRUE(phone.Calls().empty());
}

// ---- send ---------------------------------------------------------------------------------------

TEST_F(StreamTest, SendWritesTheStreamsHeaderBytes)
{
    // Covers both message kinds with the object-id filter on and off, since the two settings
    // decide independently about byte 8 and byte 7.
    struct Case {
        bool ekt;
        bool objectIdFilter;
    } const cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ekt ? "EKT" : "link layer") + (c.objectIdFilter ? ", filter on" : ", filter off"));
        auto stream = NewStream();
        const BYTE objectId = ObjectId();
        if (!c.objectIdFilter) {
            ASSERT_EQ(stream->EnableObjectIdFilter(false), kSuccess);
        }
        // Drops the calls and log records left by construction and by switching the filter, so the
        // counts below concern this send alone.
        m_phone.Reset();
        m_log.Clear();

        auto request = c.ekt ? EktRequest(0x54, 0x10, {0x01, 0x02}, &m_log) : DravikRequest(0xB2, {0x2A, 0x11}, &m_log);
        // A marker that shows who wrote byte 7 last: with the filter on the stream replaces it by
        // its object id, with the filter off 0x66 must still be there afterwards.
        request->ByteAt(7) = 0x66;
        if (c.ekt)
            request->ByteAt(8) = 0x77;
        // Taken before the send and then patched at bytes 7 and 8, so a change to any other byte
        // makes the comparison fail.
        Bytes expected = MessageBytes(*request);
        DWORD sent = 0;
        ASSERT_EQ(stream->Send(*request, &sent), kSuccess);

        const auto utids = m_phone.Calls(PHONE_CALL_GET_UTID);
        // Only an EKT message carries a transaction id. In a link-layer message byte 8 belongs to
        // the payload, so no id is fetched and the byte stays 0x2A.
        ASSERT_EQ(utids.size(), c.ekt ? 1u : 0u);
        if (c.ekt)
            expected[8] = static_cast<BYTE>(utids[0].record.value[0]);
        expected[7] = c.objectIdFilter ? objectId : 0x66;

        const auto sends = m_phone.Calls(PHONE_CALL_SEND);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].data, expected);
        EXPECT_EQ(MessageBytes(*request), expected);  // the message shares the bytes it handed over
        const DWORD* v = sends[0].record.value;
        // The third value is the send time-out, here still at its default of 5000.
        EXPECT_EQ((std::vector<DWORD>(v, v + 6)), (std::vector<DWORD>{3, 1, 5000, 0, 0, 0}));

        const auto dumps = m_log.WithText("Message sent");
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].level, 2);
        EXPECT_EQ(dumps[0].kind, CLogEntry::kData);
        EXPECT_EQ(dumps[0].direction, CLogEntry::kSent);
        // The dump must hold the bytes as they went out, so it has to be written after the header
        // bytes are filled in.
        EXPECT_EQ(dumps[0].data, expected);
        ExpectScopeRecords("Ozm::Communication::CStream::Send");
    }
}

TEST_F(StreamTest, EachEktSendTakesAFreshTransactionId)
{
    auto stream = NewStream();
    // Both requests are built alike, so a difference in byte 8 can come only from the ids the
    // stream fetched.
    auto first = EktRequest(0x54, 0x10, {}, &m_log);
    auto second = EktRequest(0x54, 0x10, {}, &m_log);
    ASSERT_EQ(stream->Send(*first), kSuccess);
    ASSERT_EQ(stream->Send(*second), kSuccess);
    const auto utids = m_phone.Calls(PHONE_CALL_GET_UTID);
    ASSERT_EQ(utids.size(), 2u);
    EXPECT_NE(utids[0].record.value[0], utids[1].record.value[0]);
    EXPECT_EQ(first->ByteAt(8), utids[0].record.value[0]);
    EXPECT_EQ(second->ByteAt(8), utids[1].record.value[0]);
}

// ---- time-outs ----------------------------------------------------------------------------------

TEST_F(StreamTest, TimeoutsByKind)
{
    // Kind 0 is the receive time-out and kind 1 the send time-out, as the exchange at the end of
    // this test proves. Both start at 5000.
    auto stream = NewStream();
    DWORD value = 0;
    ASSERT_EQ(stream->GetTimeout(0, &value), kSuccess);
    EXPECT_EQ(value, 5000u);
    ASSERT_EQ(stream->GetTimeout(1, &value), kSuccess);
    EXPECT_EQ(value, 5000u);

    EXPECT_EQ(stream->SetTimeout(0, 250), kSuccess);
    EXPECT_EQ(stream->SetTimeout(1, 1500), kSuccess);
    // There is no kind 2. The call fails with error text and must leave the two stored values
    // alone, which the reads below confirm.
    EXPECT_EQ(stream->SetTimeout(2, 7), static_cast<HRESULT>(0x8400A001));
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(stream->GetTimeout(2, &value), static_cast<HRESULT>(0x8400A001));
    // The pointer is checked before the kind.
    EXPECT_EQ(stream->GetTimeout(2, nullptr), static_cast<HRESULT>(0x8400A002));
    EXPECT_FALSE(TakeErrorText().empty());
    ASSERT_EQ(stream->GetTimeout(0, &value), kSuccess);
    EXPECT_EQ(value, 250u);
    ASSERT_EQ(stream->GetTimeout(1, &value), kSuccess);
    EXPECT_EQ(value, 1500u);

    // Checks that the stored values reach the library and are not swapped: the send must carry
    // 1500 and the receive 250.
    m_phone.Reset();
    m_phone.AnswerNext(PhoneMessage(0xB2, {0x00, 0x55}));
    auto request = DravikRequest(0xB2, {0x00}, &m_log);
    CDravikMessage reply(&m_log);
    ASSERT_EQ(stream->SendReceive(*request, reply), kSuccess);
    const auto sends = m_phone.Calls(PHONE_CALL_SEND);
    const auto receives = m_phone.Calls(PHONE_CALL_RECEIVE);
    ASSERT_EQ(sends.size(), 1u);
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(sends[0].record.value[2], 1500u);
    const DWORD* v = receives[0].record.value;
    EXPECT_EQ((std::vector<DWORD>(v, v + 4)), (std::vector<DWORD>{250, 0, 0, 0}));
}

// ---- receive ------------------------------------------------------------------------------------

TEST_F(StreamTest, WaitCopiesTheMessageOverTheReplysFront)
{
    auto stream = NewStream();
    const Bytes message = PhoneMessage(0x58, {0x01, 0x02}, ObjectId());
    m_phone.SendIndication(message);
    CDravikMessage reply(&m_log);
    // Writing up to index 11 makes the reply 12 bytes long, two more than the 8 + 2 bytes of the
    // incoming message. Those two must keep 0xEE, because a receive overwrites the front and does
    // not shorten the reply.
    for (unsigned int i = 0; i < 12; ++i)
        reply.ByteAt(i) = 0xEE;
    ASSERT_EQ(stream->Wait(reply), kSuccess);
    ASSERT_EQ(reply.GetSize(), 12u);
    Bytes held;
    for (unsigned int i = 0; i < 12; ++i)
        held.push_back(reply.ByteAt(i));
    Bytes expected = message;
    expected.push_back(0xEE);
    expected.push_back(0xEE);
    EXPECT_EQ(held, expected);
    const auto dumps = m_log.WithText("Message received");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].level, 2);
    EXPECT_EQ(dumps[0].direction, CLogEntry::kReceived);
    // The log shows the ten bytes that arrived, without the two left over in the reply.
    EXPECT_EQ(dumps[0].data, message);
    ExpectScopeRecords("Ozm::Communication::CStream::Wait");
}

TEST_F(StreamTest, ReceiveTimeOutIsReturnedUnchangedAndLeavesTheReply)
{
    auto stream = NewStream();
    // Non-zero resource, message id and payload make it visible if a timed-out receive clears or
    // overwrites part of the reply.
    auto reply = EktRequest(0x11, 0x22, {0x33}, &m_log);
    const Bytes before = MessageBytes(*reply);
    EXPECT_EQ(stream->Wait(*reply), PHONE_E_TIMEOUT);
    EXPECT_EQ(MessageBytes(*reply), before);
    EXPECT_TRUE(m_log.WithText("Message received").empty());
}

TEST_F(StreamTest, LongMessageGrowsTheReceiveBuffer)
{
    // Starts with a 16-byte buffer, far too small for the 8 + 2992 = 3000 bytes of the first
    // message.
    auto stream = NewStream(16);
    Bytes payload(2992);
    // The values repeat only after 256 bytes, so a shifted or partly copied message would not
    // compare equal.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<BYTE>(i * 7);
    const Bytes longMessage = PhoneMessage(0x58, payload, ObjectId());
    const Bytes shortMessage = PhoneMessage(0x58, {0x01}, ObjectId());
    m_phone.SendIndication(longMessage);
    m_phone.SendIndication(shortMessage);

    CDravikMessage first(&m_log);
    ASSERT_EQ(stream->Wait(first), kSuccess);
    EXPECT_EQ(MessageBytes(first), longMessage);
    CDravikMessage second(&m_log);
    ASSERT_EQ(stream->Wait(second), kSuccess);
    // The buffer still has room for 3000 bytes, yet the reply must be 9 bytes long: the received
    // length counts, not the buffer's size.
    EXPECT_EQ(MessageBytes(second), shortMessage);

    const auto receives = m_phone.Calls(PHONE_CALL_RECEIVE);
    ASSERT_EQ(receives.size(), 2u);
    // Value 4 is the capacity handed in and value 5 the capacity afterwards. The first receive
    // grows 16 to 3000; the second starts at 3000, so the larger buffer is kept for later
    // receives.
    EXPECT_EQ(receives[0].record.value[4], 16u);
    EXPECT_EQ(receives[0].record.value[5], 3000u);
    EXPECT_EQ(receives[1].record.value[4], 3000u);
    EXPECT_EQ(receives[1].record.value[5], 3000u);
}

TEST_F(StreamTest, ReportedLengthBeyondTheBufferFailsWithoutCopying)
{
    auto stream = NewStream(1024);
    // Makes the library report 3000 bytes while the buffer stays at 1024. The stream has to
    // compare the two before copying, or it would read past the buffer's end.
    m_phone.SetOptions(PHONE_OPTION_NO_GROW);
    m_phone.SendIndication(PhoneMessage(0x58, Bytes(2992, 0x5A), ObjectId()));
    CDravikMessage reply(&m_log);
    const Bytes before = MessageBytes(reply);
    EXPECT_EQ(stream->Wait(reply), kOutOfRange);
    EXPECT_FALSE(TakeErrorText().empty());
    // The failure comes before the reply or the log is touched, so a caller finds its message as
    // it was.
    EXPECT_EQ(MessageBytes(reply), before);
    EXPECT_TRUE(m_log.WithText("Message received").empty());
}

// ---- request and reply --------------------------------------------------------------------------

TEST_F(StreamTest, ReplyMatching)
{
    // One exchange. A case may run several on the same stream, to show whether something
    // remembered from an earlier exchange affects the next.
    struct Step {
        bool ekt;
        BYTE requestResource;
        BYTE replyResource;
        DWORD replyFlags;
        HRESULT hr;
    };
    // A reply must repeat the request's resource in byte 3, and for EKT also its transaction id in
    // byte 8. The mixed rows check that the transaction comparison does not outlive its exchange:
    // after an EKT exchange, a link-layer reply with another byte 8 must still be accepted.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } const cases[] = {
        {"link layer, same resource", {{false, 0xB2, 0xB2, kEcho, kSuccess}}},
        {"link layer, other resource", {{false, 0xB2, 0x58, kEcho, kReplyMismatch}}},
        {"link layer, byte 8 is payload", {{false, 0x58, 0x58, kOtherTransaction, kSuccess}}},
        {"EKT, same transaction", {{true, 0x54, 0x54, kEcho, kSuccess}}},
        {"EKT, other transaction", {{true, 0x54, 0x54, kOtherTransaction, kReplyMismatch}}},
        {"EKT, other resource", {{true, 0x54, 0x58, kEcho, kReplyMismatch}}},
        {"link layer after an EKT exchange",
         {{true, 0x54, 0x54, kEcho, kSuccess}, {false, 0xB2, 0xB2, kOtherTransaction, kSuccess}}},
        {"link layer after a failed EKT exchange",
         {{true, 0x54, 0x54, kOtherTransaction, kReplyMismatch}, {false, 0x58, 0x58, kEcho, kSuccess}}},
        {"EKT after link layer", {{false, 0x58, 0x58, kOtherTransaction, kSuccess}, {true, 0x54, 0x54, kEcho, kSuccess}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = NewStream();
        for (const Step& step : c.steps) {
            // Clears the script and the call record between steps while the stream, and whatever
            // it remembers, lives on.
            m_phone.Reset();
            m_phone.AnswerNext(PhoneMessage(step.replyResource, {0x00, 0x55, 0x01, 0x00}), step.replyFlags);
            auto request = step.ekt ? EktRequest(step.requestResource, 0x54, {0x00}, &m_log)
                                    : DravikRequest(step.requestResource, {0x07, 0x54, 0x00}, &m_log);
            std::unique_ptr<CMessage> reply;
            if (step.ekt)
                reply = std::make_unique<CEktMessage>(&m_log);
            else
                reply = std::make_unique<CDravikMessage>(&m_log);
            EXPECT_EQ(stream->SendReceive(*request, *reply), step.hr);
            // The old input is cleared first, and a transaction id is fetched for EKT only. A
            // mismatch shows the same calls as a success, because it is found after the receive.
            EXPECT_EQ(CallIds(m_phone.Calls()),
                      (step.ekt ? std::vector<DWORD>{PHONE_CALL_CLEAR_BUFFER, PHONE_CALL_GET_UTID, PHONE_CALL_SEND,
                                                     PHONE_CALL_RECEIVE}
                                : std::vector<DWORD>{PHONE_CALL_CLEAR_BUFFER, PHONE_CALL_SEND, PHONE_CALL_RECEIVE}));
            // Holds for mismatches too: the refused reply has already been copied into the
            // caller's message, so the HRESULT alone tells whether its content may be used.
            EXPECT_EQ(reply->ByteAt(3), step.replyResource);
            const std::wstring text = TakeErrorText();
            // A mismatch leaves COM error text and a success leaves none. Taking the text also
            // clears it, so one step cannot colour the next.
            EXPECT_EQ(text.empty(), step.hr == kSuccess) << Narrow(text);
        }
    }
}

TEST_F(StreamTest, SendReceiveDiscardsWhatArrivedBefore)
{
    auto stream = NewStream();
    // Has the same resource as the coming answer and the stream's own object id, so it would pass
    // as the reply. Without the clearing step, byte 9 would read 0x99 instead of 0x55.
    m_phone.SendIndication(PhoneMessage(0x58, {0x00, 0x99}, ObjectId()));
    m_phone.AnswerNext(PhoneMessage(0x58, {0x00, 0x55}));
    auto request = DravikRequest(0x58, {0x00}, &m_log);
    CDravikMessage reply(&m_log);
    ASSERT_EQ(stream->SendReceive(*request, reply), kSuccess);
    EXPECT_EQ(reply.ByteAt(9), 0x55);
    const auto clears = m_phone.Calls(PHONE_CALL_CLEAR_BUFFER);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].record.value[0], 1u);
}

TEST_F(StreamTest, SendReceiveStopsAtTheFailingStep)
{
    // calls lists what may be seen up to and including the failing step. A further entry would
    // mean the exchange went on after an error.
    struct Case {
        const char* name;
        bool ekt;
        DWORD failingCall;  // 0: the phone does not answer
        HRESULT hr;
        std::vector<DWORD> calls;
    } const cases[] = {
        {"clear buffer", false, PHONE_CALL_CLEAR_BUFFER, E_FAIL, {PHONE_CALL_CLEAR_BUFFER}},
        {"transaction id", true, PHONE_CALL_GET_UTID, E_UNEXPECTED, {PHONE_CALL_CLEAR_BUFFER, PHONE_CALL_GET_UTID}},
        {"send", false, PHONE_CALL_SEND, E_ACCESSDENIED, {PHONE_CALL_CLEAR_BUFFER, PHONE_CALL_SEND}},
        {"no answer", false, 0, PHONE_E_TIMEOUT, {PHONE_CALL_CLEAR_BUFFER, PHONE_CALL_SEND, PHONE_CALL_RECEIVE}},
    };
    // Shared by the rows on purpose: a failed exchange must leave the stream usable for the next
    // one.
    auto stream = NewStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone.Reset();
        if (c.failingCall) {
            m_phone.FailCall(c.failingCall, c.hr);
            // With an answer waiting, an exchange that ignored the failure would succeed and be
            // noticed. The "no answer" row queues nothing, so its receive times out.
            m_phone.AnswerNext(PhoneMessage(0x58, {0x00, 0x55}));
        }
        auto request = c.ekt ? EktRequest(0x58, 0x54, {}, &m_log) : DravikRequest(0x58, {0x00}, &m_log);
        CEktMessage reply(&m_log);
        EXPECT_EQ(stream->SendReceive(*request, reply), c.hr);
        EXPECT_EQ(CallIds(m_phone.Calls()), c.calls);
        // The size of a fresh message, which shows that nothing was copied into the reply.
        EXPECT_EQ(reply.GetSize(), 8u);
    }
}

// ---- filters ------------------------------------------------------------------------------------

TEST_F(StreamTest, MessageFilterWordsSelectBytes3And9)
{
    auto stream = NewStream();
    // The indications below carry object id 0. With this filter on they would be held back by byte
    // 7, and the test would say nothing about the message filter.
    ASSERT_EQ(stream->EnableObjectIdFilter(false), kSuccess);
    ASSERT_EQ(stream->DefineFilter(kGpsFilter, 9), kSuccess);
    const auto defines = m_phone.Calls(PHONE_CALL_DEFINE_FILTER);
    ASSERT_EQ(defines.size(), 1u);
    EXPECT_EQ(defines[0].record.value[0], 9u);
    // The nine words must arrive unchanged, so they are compared as 36 raw bytes.
    EXPECT_EQ(defines[0].data, Bytes(reinterpret_cast<const BYTE*>(kGpsFilter),
                                     reinterpret_cast<const BYTE*>(kGpsFilter) + sizeof(kGpsFilter)));

    // The filter wants 0x54 in byte 3 and 0x38 in byte 9, both at once. The second and third rows
    // each break one condition; the last message is 9 bytes long and ends at byte 8, so it has no
    // byte 9 to compare and must not get through.
    struct Case {
        const char* name;
        Bytes message;
        bool delivered;
    } const cases[] = {
        {"GPS indication", PhoneMessage(0x54, {0x00, 0x38, 0x01}), true},
        {"other message id", PhoneMessage(0x54, {0x00, 0x39, 0x01}), false},
        {"other resource", PhoneMessage(0x58, {0x00, 0x38, 0x01}), false},
        {"too short for byte 9", PhoneMessage(0x54, {0x00}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone.SendIndication(c.message);
        CDravikMessage received(&m_log);
        EXPECT_EQ(stream->Wait(received), c.delivered ? kSuccess : PHONE_E_TIMEOUT);
        if (c.delivered) {
            EXPECT_EQ(MessageBytes(received), c.message);
        }
    }

    // Lacks the word that stands before 0x54 in kGpsFilter. The library's E_INVALIDARG must come
    // back from the stream unchanged.
    const DWORD malformed[] = {0x10000001, 3, 0x54};
    EXPECT_EQ(stream->DefineFilter(malformed, 3), E_INVALIDARG);
}

TEST_F(StreamTest, ObjectIdFilterSelectsByte7)
{
    auto stream = NewStream();
    const BYTE own = ObjectId();
    // The cast wraps 255 to 0, so the value differs from the stream's own id in any case.
    const BYTE other = static_cast<BYTE>(own + 1);
    struct Case {
        bool filterOn;
        BYTE byte7;
        bool delivered;
    } const cases[] = {{true, own, true}, {true, other, false}, {false, other, true}, {false, own, true}};
    // The same stream is switched back and forth, so the setting must take effect on the next
    // message and not just at construction. With the filter off, both ids get through.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.filterOn) + "/" + std::to_string(c.byte7));
        ASSERT_EQ(stream->EnableObjectIdFilter(c.filterOn), kSuccess);
        EXPECT_EQ(m_phone.Registrations().at(0).objectIdFilter, c.filterOn ? TRUE : FALSE);
        m_phone.SendIndication(PhoneMessage(0x58, {0x00, 0x01}, c.byte7));
        CDravikMessage received(&m_log);
        EXPECT_EQ(stream->Wait(received), c.delivered ? kSuccess : PHONE_E_TIMEOUT);
    }
    // The object id is fetched once, at construction.
    EXPECT_EQ(m_phone.Calls(PHONE_CALL_GET_OBJECT_ID).size(), 1u);
}

// ---- method boundary ----------------------------------------------------------------------------

// A message whose byte hand-over throws.
class CThrowingMessage : public Ozm::Communication::CMessageInterface {
public:
    // Takes a plain function pointer; the lambdas in the tests capture nothing and so convert to
    // it.
    explicit CThrowingMessage(void (*raise)()) : m_raise(raise) {}
    counting_ptr<Ozm::Communication::ByteVector> GetData() override
    {
        m_raise();
        // Reached only if the function returns; it is there because the method needs a return
        // value.
        return counting_ptr<Ozm::Communication::ByteVector>();
    }
    // Throws on the receiving side as GetData does on the sending side, so one object tests both
    // directions.
    void SetData(const Ozm::Communication::ByteVector&) override { m_raise(); }
    std::uint32_t GetType() const override { return 5; }

private:
    void (*m_raise)();
};

TEST_F(StreamTest, BoundaryMapsWhatMessagesThrow)
{
    // Which HRESULT each kind of exception becomes at the stream's methods. A server-API exception
    // keeps the code it carries. std::out_of_range derives from std::logic_error, so the stream
    // has to tell it apart first; otherwise it would end as 0x840E0504 rather than kOutOfRange.
    struct Case {
        const char* name;
        void (*raise)();
        HRESULT hr;
    } const cases[] = {
        {"server-API exception",
         [] { throw Ozm::ServerApi::CException("oza_impl(12) : Warning: ", 0x84030010, "field out of range"); },
         static_cast<HRESULT>(0x84030010)},
        {"out of range", [] { throw std::out_of_range("invalid vector<T> subscript"); }, kOutOfRange},
        {"logic error", [] { throw std::logic_error("use of NULL counting_ptr"); }, static_cast<HRESULT>(0x840E0504)},
        {"other standard exception", [] { throw std::runtime_error("x"); }, static_cast<HRESULT>(0x840E0001)},
        {"not a standard exception", [] { throw 42; }, static_cast<HRESULT>(0x840E0003)},
    };
    auto stream = NewStream();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CThrowingMessage message(c.raise);
        EXPECT_EQ(stream->Send(message), c.hr);
        EXPECT_FALSE(TakeErrorText().empty());
        // Wait hands over bytes only when a message has arrived. Without this indication it would
        // time out and SetData would not run.
        m_phone.SendIndication(PhoneMessage(0x58, {0x00}, ObjectId()));
        EXPECT_EQ(stream->Wait(message), c.hr);
        EXPECT_FALSE(TakeErrorText().empty());
    }
    // The send path asks the message for its bytes before it calls the library, so a throwing
    // message leaves no send behind.
    EXPECT_TRUE(m_phone.Calls(PHONE_CALL_SEND).empty());
}

TEST_F(StreamTest, ServerApiExceptionBecomesErrorInfoAndRecord)
{
    auto stream = NewStream();
    // Removes the records of construction, so the search below sees what the failing send wrote.
    m_log.Clear();
    CThrowingMessage message(
        [] { throw Ozm::ServerApi::CException("oza_impl(12) : Warning: ", 0x84030010, "field out of range"); });
    EXPECT_EQ(stream->Send(message), static_cast<HRESULT>(0x84030010));

    ATL::CComPtr<IErrorInfo> info;
    // Reads the error object directly because TakeErrorText returns the description alone, and the
    // source is checked here as well. The exception's text becomes the description and its
    // location the source.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr;
    BSTR source = nullptr;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_STREQ(description, L"field out of range");
    EXPECT_STREQ(source, L"oza_impl(12) : Warning: ");
    SysFreeString(description);
    SysFreeString(source);

    const auto records = m_log.WithText("field out of range");
    // The exception is logged exactly once, at level 1, as a value record carrying the code.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, 1);
    EXPECT_EQ(records[0].kind, CLogEntry::kValue);
    // On Windows long has 32 bits, so the code appears as a negative number and the cast is needed
    // for the comparison.
    EXPECT_EQ(records[0].value, static_cast<long>(0x84030010));
}

}  // namespace

// An operation's own receive time-out is set for the exchange and put back on every path.
TEST_F(StreamTest, ReceiveTimeoutGuardPutsTheSavedValueBack)
{
    auto stream = NewStream();
    ASSERT_EQ(stream->SetTimeout(kReceiveTimeout, 1234), kSuccess);
    DWORD value = 0;
    {
        // The guard stores the current 1234 and sets 10000 for as long as it is in force.
        CReceiveTimeout timeout(*stream, 10000, "here");
        EXPECT_EQ(timeout.Saved(), 1234u);
        ASSERT_EQ(stream->GetTimeout(kReceiveTimeout, &value), kSuccess);
        EXPECT_EQ(value, 10000u);
        timeout.Restore("there");
        ASSERT_EQ(stream->GetTimeout(kReceiveTimeout, &value), kSuccess);
        EXPECT_EQ(value, 1234u);
        // The guard has already restored, so its destructor must do nothing when the block ends. A
        // second restore would replace 77 with 1234.
        ASSERT_EQ(stream->SetTimeout(kReceiveTimeout, 77), kSuccess);  // restored once, not again
    }
    ASSERT_EQ(stream->GetTimeout(kReceiveTimeout, &value), kSuccess);
    EXPECT_EQ(value, 77u);

    try {
        CReceiveTimeout timeout(*stream, 250, "here");
        // Unwinding destroys the guard before the handler runs, so the 250 it set must be gone and
        // 77 back, without a call to Restore.
        throw std::runtime_error("the exchange failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(stream->GetTimeout(kReceiveTimeout, &value), kSuccess);
    EXPECT_EQ(value, 77u);
}
