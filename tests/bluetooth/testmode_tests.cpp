// Transmitter, RF-off, DUT, test and sleep modes: the requests, the reply checks and hostile
// replies.
#include <random>

#include "tests/bluetooth/bt_fixture.h"

using namespace bttest;

namespace {

// The tests keep these codes as literals of their own, so a code renumbered in the tested object
// fails here. The top bit is set, which makes FAILED() true and also puts the literal beyond a
// signed HRESULT, hence the cast.
constexpr HRESULT kErrNotSupported = static_cast<HRESULT>(0x84171002);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84171004);
constexpr HRESULT kErrBadOperationMode = static_cast<HRESULT>(0x84171022);
constexpr HRESULT kErrFailed = static_cast<HRESULT>(0x84171023);
constexpr HRESULT kErrTunnel04 = static_cast<HRESULT>(0x84171024);
constexpr HRESULT kErrTunnel40 = static_cast<HRESULT>(0x84171025);
constexpr HRESULT kErrTxFirst = static_cast<HRESULT>(0x84171027);
constexpr HRESULT kErrTooShort = static_cast<HRESULT>(0x84171028);
constexpr HRESULT kErrTxChannel = static_cast<HRESULT>(0x84171030);
constexpr HRESULT kErrVariantNotSupported = static_cast<HRESULT>(0x8417104A);
constexpr HRESULT kErrCommon = static_cast<HRESULT>(0x8403002E);

// These four requests are what SetOperationMode(4) sends on a `sos` object, in this order. They
// are compared whole, so the trailing zero bytes count too.
const Bytes kEnableDut = {0x30, 0x00, 0x01, 0x18, 0x07, 0x03, 0x00, 0x03, 0x18, 0x00};
const Bytes kScanEnable = {0x30, 0x00, 0x01, 0x18, 0x08, 0x04, 0x00, 0x1A, 0x0C, 0x01, 0x03};
const Bytes kEventFilter = {0x30, 0x00, 0x01, 0x18, 0x0C, 0x06, 0x00, 0x05, 0x0C, 0x03, 0x02, 0x00, 0x02, 0x00, 0x00};
const Bytes kEventMask = {0x30, 0x00, 0x01, 0x18, 0x10, 0x0B, 0x00, 0x01, 0x0C, 0x08, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

class BtModeTest : public BluetoothTest {};

// The frames show that SetTxState packs its arguments in reverse: the low byte of the third, then
// the second, then the first. (7, 78, 0x1234) becomes 34 4E 07, so the 0x12 is not sent.
TEST_F(BtModeTest, TransmitterAndRfOffRequestsOnVariant6)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    Answer(TunnelReply());
    Answer(TunnelReply());
    Answer(TunnelReply());
    EXPECT_EQ(bt->SetTxState(7, 78, 0x1234), S_OK);
    EXPECT_EQ(bt->SetTxState(0, 39, 4), S_OK);
    EXPECT_EQ(bt->SetRfOff(0), S_OK);
    const auto sent = SentFrom9();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Bytes{0x30, 0x00, 0x01, 0x18, 0x0C, 0x06, 0x00, 0x11, 0xFF, 0x03, 0x34, 0x4E, 0x07, 0x00, 0x00}));
    EXPECT_EQ(sent[1], (Bytes{0x30, 0x00, 0x01, 0x18, 0x0C, 0x06, 0x00, 0x11, 0xFF, 0x03, 0x04, 0x27, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sent[2], (Bytes{0x30, 0x00, 0x01, 0x18, 0x08, 0x03, 0x00, 0x14, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(SentResources(), (std::vector<BYTE>{0x58, 0x58, 0x58}));
    EXPECT_EQ(SentTransactions(), (std::vector<BYTE>{0, 1, 2}));
    // Three calls but two checks: SetTxState asks the host each time, SetRfOff does not.
    EXPECT_EQ(m_host->SecurityChecks(), 2);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);
}

// The limits are probed one step outside on both sides: the first argument must lie in 0 to 7, the
// second in 0 to 78.
TEST_F(BtModeTest, TransmitterArgumentsAndVariantsAreCheckedBeforeAnythingIsSent)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    EXPECT_EQ(bt->SetTxState(8, 0, 0), kErrTxFirst);
    EXPECT_EQ(bt->SetTxState(-1, 0, 0), kErrTxFirst);
    EXPECT_EQ(bt->SetTxState(0, 79, 0), kErrTxChannel);
    EXPECT_EQ(bt->SetTxState(0, -1, 0), kErrTxChannel);
    EXPECT_EQ(bt->SetRfOff(1), kErrNotSupported);

    // The host's refusal comes back unchanged. The arguments are valid, so no range check can
    // answer in its place.
    m_host->SetSecurityResult(E_ACCESSDENIED);
    EXPECT_EQ(bt->SetTxState(0, 0, 0), E_ACCESSDENIED);
    m_host->SetSecurityResult(S_OK);

    ATL::CComPtr<IBluetoothLocals6> zevko = Create(L"sos", L"zevko");
    // Both objects use the same host, so the count is compared with the checks made so far. One
    // more check shows that SetTxState asks the host before it refuses the variant.
    const long checks = m_host->SecurityChecks();
    EXPECT_EQ(zevko->SetTxState(0, 0, 0), kErrVariantNotSupported);
    EXPECT_EQ(m_host->SecurityChecks(), checks + 1);
    EXPECT_EQ(zevko->SetRfOff(0), kErrVariantNotSupported);
    EXPECT_EQ(zevko->SetOperationMode(3), kErrVariantNotSupported);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(BtModeTest, DutModeOnVariant6SendsFourTunnelRequestsInOrder)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    // One answer is queued per request, in sending order. The second is a pair because the scan
    // enable may be acknowledged first and finished by a later event.
    Answer(EventReply());
    Answer(Acknowledgement(), EventReply());  // the chip's event after the tunnel's acknowledgement
    Answer(EventReply());
    Answer(EventReply());
    EXPECT_EQ(bt->SetOperationMode(4), S_OK);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{kEnableDut, kScanEnable, kEventFilter, kEventMask}));
    EXPECT_EQ(SentTransactions(), (std::vector<BYTE>{0, 1, 2, 3}));
    long mode = 0;
    EXPECT_EQ(bt->GetOperationMode(&mode), S_OK);
    EXPECT_EQ(mode, 4);
}

// On `zos` objects an activation request (03 19) has to succeed before an operation request (09 19
// ...) goes out. The object remembers the activation, and this test follows that memory through
// modes 4, 3 and 5.
TEST_F(BtModeTest, DutModeOnVariant3ActivatesTheMediaFirst)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"zos", L"zevko");
    Answer(ServerReply(0x04));
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(4), S_OK);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{{0x03, 0x19}, {0x09, 0x19, 0x2B}}));
    EXPECT_EQ(SentResources(), (std::vector<BYTE>{0xD7, 0xD7}));

    // The media stays active: the next operation sends only its own request.
    ResetPhone();
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{{0x09, 0x19, 0x01, 0x14}}));

    // Sleep leaves the media: it is activated again.
    ResetPhone();
    // Status 5 would fail mode 3 with 0x84171035. For sleep it still counts as done, so the
    // activation is forgotten.
    Answer(ServerReply(0x0A, 0x05));  // any reply but the common error passes
    EXPECT_EQ(bt->SetOperationMode(5), S_OK);
    Answer(ServerReply(0x04));
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{{0x09, 0x19, 0x01, 0x34}, {0x03, 0x19}, {0x09, 0x19, 0x01, 0x14}}));
}

// The activation is forgotten once sleep has passed, not when it is requested. Forgetting it
// before the reply is checked would make the last call send two frames instead of one.
TEST_F(BtModeTest, SleepAnsweredWithTheCommonErrorKeepsTheMediaActive)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"zos", L"ti");
    Answer(ServerReply(0x04));
    Answer(CommonError(kServer));
    vx::test::ExpectFailureWithText(kErrCommon, "", [&] { return bt->SetOperationMode(5); });
    ResetPhone();
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    EXPECT_EQ(SentFrom9().size(), 1u);
}

// Status 4 lets the operation go on but is not remembered as an activation, so two calls send four
// frames and need four queued answers.
TEST_F(BtModeTest, MediaStatus4CountsAsSuccessButIsAskedForAgain)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"zos", L"csr");
    Answer(ServerReply(0x04, 4));
    Answer(ServerReply(0x0A));
    Answer(ServerReply(0x04, 4));
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{{0x03, 0x19}, {0x09, 0x19, 0x01, 0x14}, {0x03, 0x19},
                                               {0x09, 0x19, 0x01, 0x14}}));
}

// The mode is stored after its range check but before the variant check: 3 fails and is still read
// back, while 7 leaves the 3 in place.
TEST_F(BtModeTest, OperationModesStoreTheModeFirstAndGetOperationModeSendsNothing)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    EXPECT_EQ(bt->SetOperationMode(3), kErrVariantNotSupported);  // test mode needs zos
    long mode = -1;
    EXPECT_EQ(bt->GetOperationMode(&mode), S_OK);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(bt->SetOperationMode(7), kErrBadOperationMode);
    EXPECT_EQ(bt->GetOperationMode(&mode), S_OK);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(bt->SetOperationMode(0), S_OK);
    EXPECT_EQ(bt->GetOperationMode(nullptr), static_cast<HRESULT>(0x84171000));
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Each row goes through SetRfOff, whose reply must be 0x31 followed by a status byte. The object
// is reused, so a failed call must leave it able to run the next exchange.
TEST_F(BtModeTest, TunnelStatusesAndForeignReplies)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    const struct {
        Bytes reply;
        HRESULT expected;
        const char* text;
    } rows[] = {
        {TunnelReply(0x00), S_OK, nullptr},
        {TunnelReply(0x04), kErrTunnel04, "0x04"},
        {TunnelReply(0x40), kErrTunnel40, "refused"},
        {TunnelReply(0x01), kErrFailed, "31,01"},
        {CommonError(kTunnel), kErrCommon, ""},
        {Reply(kTunnel, {0x32, 0x00}), kErrUnexpectedReply, "not answer"},
        // Ends before its status byte: no status 0 to pass.
        {Reply(kTunnel, {0x31}), kErrTooShort, "31"},
    };
    for (const auto& row : rows) {
        Answer(row.reply);
        if (row.text)
            vx::test::ExpectFailureWithText(row.expected, row.text, [&] { return bt->SetRfOff(0); });
        else
            EXPECT_EQ(bt->SetRfOff(0), row.expected);
    }
}

TEST_F(BtModeTest, ServerStatusesMapToTheirCodes)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"zos", L"ti");
    // Activates the media once, so that each reply queued below meets a mode 3 request and not an
    // activation.
    Answer(ServerReply(0x04));
    Answer(ServerReply(0x0A));
    ASSERT_EQ(bt->SetOperationMode(3), S_OK);
    for (int status = 0; status <= 18; ++status) {
        // The codes follow the status in two runs with a jump between them: status 9 gives
        // 0x84171039, status 10 gives 0x84171040 and not 0x8417103A, and status 16 gives
        // 0x84171046. 17 and 18 have no code of their own.
        const HRESULT expected = status == 0   ? S_OK
                                 : status <= 9 ? static_cast<HRESULT>(0x84171030 + status)
                                 : status <= 16 ? static_cast<HRESULT>(0x84171040 + status - 10)
                                                : kErrFailed;
        Answer(ServerReply(0x0A, static_cast<BYTE>(status)));
        if (expected == S_OK)
            EXPECT_EQ(bt->SetOperationMode(3), S_OK);
        else
            vx::test::ExpectFailureWithText(expected, "resource", [&] { return bt->SetOperationMode(3); });
    }
    Answer(Reply(kServer, {0x0A, 0x00}));  // 11 bytes
    vx::test::ExpectFailureWithText(kErrTooShort, "too short", [&] { return bt->SetOperationMode(3); });
    // A wrong first byte gives the general failure here, whereas the tunnel reports it as an
    // unexpected reply.
    Answer(ServerReply(0x0B));
    vx::test::ExpectFailureWithText(kErrFailed, "0b,00,00", [&] { return bt->SetOperationMode(3); });
    Answer(CommonError(kServer));
    EXPECT_EQ(bt->SetOperationMode(3), kErrCommon);
}

// For the scan enable an event is final, an acknowledgement leads to a second wait, and any other
// reply tried here is refused. The DUT enable follows stricter rules and has its own table.
TEST_F(BtModeTest, TheChipsEventDecidesTheHciCommands)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    // DUT enable passes; the scan enable fails in each way: the sequence ends with 0x84171004,
    // a stream failure (the second wait finding nothing) is returned as it stands.
    const struct {
        Bytes reply;
        Bytes after;
        HRESULT expected;
    } rows[] = {
        {EventReply(0x01), {}, kErrUnexpectedReply},  // byte 21 non-zero
        {Acknowledgement(), EventReply(0x0C), kErrUnexpectedReply},
        {Acknowledgement(), {}, PHONE_E_TIMEOUT},
        {TunnelReply(0x00), {}, kErrUnexpectedReply},  // neither final nor an acknowledgement
    };
    for (const auto& row : rows) {
        ResetPhone();
        Answer(EventReply());
        Answer(row.reply, row.after);  // without `after`, the second wait finds nothing
        EXPECT_EQ(bt->SetOperationMode(4), row.expected);
        // The DUT enable and the scan enable went out; the event filter and event mask must not
        // follow a failure.
        EXPECT_EQ(SentFrom9().size(), 2u);
    }

    // The DUT enable itself: no second wait, length and event tested.
    const struct {
        Bytes reply;
        HRESULT expected;
    } dut[] = {
        {Acknowledgement(), kErrFailed},
        {Reply(kTunnel, {0x31, 0x00}), kErrTooShort},
        {EventReply(0x02), kErrFailed},
        {CommonError(kTunnel), kErrCommon},
    };
    // The acknowledgement that makes the scan enable wait again is a failure here. One sent frame
    // shows that the scan enable was not started.
    for (const auto& row : dut) {
        ResetPhone();
        Answer(row.reply);
        EXPECT_EQ(bt->SetOperationMode(4), row.expected);
        EXPECT_EQ(SentFrom9().size(), 1u);
    }
}

// Every reply cut at every length, and random bytes: a failure, never a crash or a hang.
TEST_F(BtModeTest, HostileRepliesGiveFailures)
{
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    ATL::CComPtr<IBluetoothLocals6> zos = Create(L"zos", L"ti");
    ASSERT_EQ(zos->put_Variant(5), S_OK);
    // Takes `zos` past its activation, so the cut replies below reach the reading of the mode 3
    // answer.
    Answer(ServerReply(0x04));
    Answer(ServerReply(0x0A));
    ASSERT_EQ(zos->SetOperationMode(3), S_OK);

    const Bytes tunnel = Reply(0x59, {0x31, 0x00});  // from another resource
    EXPECT_TRUE(FAILED((Answer(tunnel), sos->SetRfOff(0))));
    const Bytes event = EventReply();
    // The full length is left out because it would be a valid reply. The DUT enable gets a whole
    // answer each round, so the cut one meets the scan enable.
    for (size_t length = 1; length < event.size(); ++length) {
        Answer(EventReply());
        Answer(Bytes(event.begin(), event.begin() + length));
        EXPECT_TRUE(FAILED(sos->SetOperationMode(4))) << length;
    }
    const Bytes server = ServerReply(0x0A);
    for (size_t length = 1; length < server.size(); ++length) {
        Answer(Bytes(server.begin(), server.begin() + length));
        EXPECT_TRUE(FAILED(zos->SetOperationMode(3))) << length;
    }
    // The fixed seed repeats the same noise on each run. Lengths run from 4 to 43 bytes, and the
    // results are ignored because the calls only have to return.
    std::mt19937 random(24);
    for (int i = 0; i < 50; ++i) {
        Bytes noise(4 + random() % 40);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        Answer(noise);
        sos->SetRfOff(0);
        Answer(noise);
        zos->SetOperationMode(3);
    }
}

}  // namespace
