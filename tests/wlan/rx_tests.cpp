// The receiver: the exact request of every test operation, the ranges checked before anything is
// sent, the decoding of each reply (and what a hostile reply does to it), the time-out of the PER
// starts, the guarded RSSI operations and the EKT RSSI reading.
#include "tests/wlan/wlan_fixture.h"
#include "tests/wlan/hostile_replies.h"

#include <functional>
#include <random>

namespace wlantest {
namespace {

// Expected from both Yod starts for the bands 3 and -1; bands 0, 1 and 2 get as far as the channel
// check.
constexpr HRESULT kErrBand = static_cast<HRESULT>(0x8417307E);
// Given both by the put methods of the tuning object and by WriteRssiTuningResult, which checks
// the values it reads again.
constexpr HRESULT kErrTuningValue = static_cast<HRESULT>(0x84173061);
// Expected only where the CLSID_WlanRx receiver reads the RSSI and the reply has status 0x5E; the
// CLSID_WlanLum3Rx receiver reports the same reply as kErrUnknownStatus.
constexpr HRESULT kErrStatus5E = static_cast<HRESULT>(0x8417307D);
// The value of E_ACCESSDENIED. The fake host answers the security check with it, and the guarded
// operations have to return it unchanged.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80070005);

// A full PER reply: counters 1..4 as 32 bits, then six single bytes.
Bytes PerReply(BYTE resource = kModule)
{
    // The fields start at byte 12 of the reply, after the status. The counters are big-endian: the
    // first one, 00 00 01 00, is 256, and a decoder with the wrong byte order would give 65536.
    // The last six bytes are SNR minimum, maximum, current and then the RX level in the same
    // order.
    return WlanReply(resource, 0x23, 0x00,
                     {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x7F, 0xFF, 0xFF,
                      0xFF, 0x0A, 0x14, 0x0F, 0xB0, 0xC0, 0xB8});
}
// A tuning read reply: three filler bytes, one sub-block 0x47 of 8 bytes with A, B, C.
Bytes TuningReply(const Bytes& abc, BYTE count = 0x01, BYTE id = 0x47, BYTE resource = kModule)
{
    // Fields start at byte 12, so the count is at byte 15, the id at 16 and the length at 17. The
    // length 8 covers id, length and the three 16-bit values: A at 18-19, B at 20-21, C at 22-23.
    // The cut lengths used in the tests below rely on these positions.
    Bytes fields = {0x00, 0x00, 0x00, count, id, 0x08};
    fields.insert(fields.end(), abc.begin(), abc.end());
    return WlanReply(resource, 0x33, 0x00, fields);
}
// The EKT RSSI reply: status, three filler bytes, one sub-block 0x6B with the value at 20-23.
Bytes RssiReply(BYTE resource, BYTE status, const Bytes& value = {0xFF, 0xFF, 0xFF, 0xB5}, BYTE id = 0x6B)
{
    // Has the same head as the tuning reply, but two zero bytes follow the length, which moves the
    // 32-bit value to byte 20. The default value FF FF FF B5 is -75 in two's complement.
    Bytes fields = {0x00, 0x00, 0x00, 0x01, id, 0x08, 0x00, 0x00};
    fields.insert(fields.end(), value.begin(), value.end());
    return WlanReply(resource, 0x33, status, fields);
}

// Adds the creation of a configured receiver, the casts to its other interfaces and a look at the
// receive time-outs to the common WLAN fixture.
class WlanRxTest : public WlanTest {
protected:
    // The defaults matter to the tests that omit them: WLAN type 1 makes tuning value B unsigned,
    // and access type 1 sends the requests to kModule instead of kWlanServer.
    ATL::CComPtr<IWlanRx2> CreateRx(long wlanType = 1, long accessType = 1)
    {
        return CreateWithConfiguration<IWlanRx2>(CLSID_WlanRx, wlanType, accessType);
    }
    // The temporary CComQIPtr gives up its reference at the end of the statement, but the returned
    // CComPtr has added its own by then. The result is null if the object lacks the interface.
    static ATL::CComPtr<IWlanYodRx> Yod(IUnknown* rx) { return ATL::CComQIPtr<IWlanYodRx>(rx).p; }
    static ATL::CComPtr<IWlanRxLum3> Lum3(IUnknown* rx) { return ATL::CComQIPtr<IWlanRxLum3>(rx).p; }

    // Receive time-outs of every receive so far, in order.
    std::vector<DWORD> ReceiveTimeouts() const
    {
        // The recorded receive calls carry their time-out in value[0].
        std::vector<DWORD> timeouts;
        for (const auto& call : m_phone->Calls(PHONE_CALL_RECEIVE))
            timeouts.push_back(call.record.value[0]);
        return timeouts;
    }
};

// Each case runs for both access types on a new receiver. The expected payload is the transaction
// number 1 plus the bytes of the table, so a changed byte, a second frame or a wrong resource all
// show up.
TEST_F(WlanRxTest, EachOperationSendsItsExactRequestToTheResourceOfTheAccessType)
{
    const struct {
        const char* what;
        std::function<HRESULT(IWlanRx2*)> run;
        // The payload without its first byte, which is the transaction number. The second byte
        // here is the operation. In the PER starts the channel comes next, then 0x09 for mode 0 or
        // 0x0A for mode 1. The RSSI start has the band first: band 2, channel 199 gives 02 C7.
        Bytes afterTn;
    } cases[] = {
        {"signal quality", [](IWlanRx2* rx) { LONG v; return rx->GetSignalQuality(&v); }, {0x54, 0x00, 0x00}},
        {"signal strength", [](IWlanRx2* rx) { LONG v; return rx->GetSignalStrength(&v); }, {0x54, 0x02, 0x00}},
        {"PER start on 14, mode 1", [](IWlanRx2* rx) { return rx->StartRxPer(14, 1); }, {0x54, 0x1E, 0x0E, 0x0A}},
        {"PER start on 1, mode 0", [](IWlanRx2* rx) { return rx->StartRxPer(1, 0); }, {0x54, 0x1E, 0x01, 0x09}},
        {"Yod PER start",
         [](IWlanRx2* rx) { return Yod(rx)->StartRxPer(1, 19, 0, ATL::CComBSTR(L"001a2b3C4D5e")); },
         {0x54, 0x1E, 0x13, 0x09, 0x01, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"PER results", [](IWlanRx2* rx) { ATL::CComPtr<IWlanRxPerResults> r; return rx->GetRxPerResults(&r); },
         {0x54, 0x22, 0x00}},
        {"stop", [](IWlanRx2* rx) { return rx->StopRx(); }, {0x54, 0x20, 0x00}},
        {"clear", [](IWlanRx2* rx) { return rx->ClearRxPerResult(); }, {0x54, 0x24, 0x00}},
        {"RSSI start, band before channel", [](IWlanRx2* rx) { return Yod(rx)->StartRssi(1, 0); },
         {0x54, 0x46, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"RSSI start on band 2", [](IWlanRx2* rx) { return Yod(rx)->StartRssi(2, 199); },
         {0x54, 0x46, 0x02, 0xC7, 0x00, 0x00, 0x00}},
        {"RSSI result", [](IWlanRx2* rx) { LONG v; return Yod(rx)->GetRssiResult(&v); }, {0x54, 0x48, 0x00}},
        {"tuning write",
         [](IWlanRx2* rx) {
             // The three values sit at different limits to show their encoding as big-endian
             // 16-bit words: 1 becomes 00 01, -32768 becomes 80 00 and 65535 becomes FF FF. The
             // bytes 01 47 08 before them are the count, id and length of the sub-block.
             ATL::CComPtr<IWlanRssiTuningResult> tuning;
             rx->CreateRssiTuningResult(&tuning);
             tuning->put_RssiValueA(1);
             tuning->put_RssiValueB(-32768);
             tuning->put_RssiValueC(65535);
             return rx->WriteRssiTuningResult(tuning);
         },
         {0x54, 0x34, 0x01, 0x47, 0x08, 0x00, 0x01, 0x80, 0x00, 0xFF, 0xFF}},
    };
    for (const long accessType : {1L, 2L}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", access type " << accessType);
            m_phone->Reset();
            AnswerAllWlanRequests();
            // A new receiver for each case starts its transaction numbers at 1 again, which the
            // fixed first byte of the expected payload depends on.
            ATL::CComPtr<IWlanRx2> rx = CreateRx(1, accessType);

            ASSERT_EQ(c.run(rx), S_OK) << TakeErrorText();

            const auto frames = m_phone->SentFrames();
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0][3], accessType == 2 ? kWlanServer : kModule);
            // PayloadOf starts at byte 8 of the frame, so the transaction number is compared as
            // well.
            Bytes expected{0x01};
            expected.insert(expected.end(), c.afterTn.begin(), c.afterTn.end());
            EXPECT_EQ(PayloadOf(frames[0]), expected);
        }
    }
}

// Kept apart from the table of requests because the read succeeds only on a reply that contains
// sub-block 0x47, so it needs a scripted answer. That answer has to name kWlanServer, the resource
// the request goes to with access type 2.
TEST_F(WlanRxTest, TheTuningReadAsksForItemTwentyThree)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx(1, 2);
    m_phone->AnswerNext(TuningReply({0x00, 0x01, 0x00, 0x02, 0x00, 0x03}, 0x01, 0x47, kWlanServer));
    ATL::CComPtr<IWlanRssiTuningResult> tuning;

    ASSERT_EQ(rx->ReadRssiTuningResult(&tuning), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], kWlanServer);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x32, 0x23}));
}

// The refused starts all come before one good request. If any of them had taken a transaction
// number, that request would not carry number 1.
TEST_F(WlanRxTest, ThePerStartRejectsItsArgumentsBeforeUsingATransactionNumber)
{
    const struct {
        const char* what;
        long channel;
        long mode;
        HRESULT expected;
        // Part of the error text that tells which argument was refused. The two mode rows use the
        // channels 14 and 1, both valid, so the mode alone can cause the failure.
        const char* text;
    } cases[] = {
        {"channel 0", 0, 0, kErrChannel, "channel"},
        {"channel 15", 15, 0, kErrChannel, "channel"},
        {"channel -1", -1, 0, kErrChannel, "channel"},
        {"mode 2", 14, 2, kErrSequenceNumbering, "sequence numbering"},
        {"mode -1", 1, -1, kErrSequenceNumbering, "sequence numbering"},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    AnswerAllWlanRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailureWithText(c.expected, c.text, [&] { return rx->StartRxPer(c.channel, c.mode); });
    }
    // The first request that reaches the phone; its byte 8 shows how many numbers were used up
    // before it.
    ASSERT_EQ(rx->StopRx(), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][8], 1);
}

// Channel ranges by band: 1 to 14 on band 0, 0 to 19 on band 1 and 0 to 199 on band 2. Channel 0
// is therefore refused on band 0 and accepted on the other two. Both starts have to apply the same
// ranges.
TEST_F(WlanRxTest, TheYodStartsCheckTheChannelAgainstTheBand)
{
    const struct {
        long band;
        long channel;
        HRESULT expected;
    } cases[] = {
        {0, 0, kErrChannel},   {0, 1, S_OK},          {0, 14, S_OK},   {0, 15, kErrChannel},
        {1, 0, S_OK},          {1, 19, S_OK},         {1, 20, kErrChannel}, {2, 0, S_OK},
        {2, 199, S_OK},        {2, 200, kErrChannel}, {2, -1, kErrChannel}, {1, -1, kErrChannel},
        {3, 1, kErrBand},      {-1, 1, kErrBand},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanYodRx> yod = Yod(rx);
    ATL::CComBSTR address(L"001A2B3C4D5E");
    // A running total, since the phone is not reset between the cases. A refused case must leave
    // it as it was.
    size_t expectedFrames = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << ", channel " << c.channel);
        const char* text = c.expected == kErrBand ? "band" : "channel";
        // Clears the thread's COM error object, so that a text left by an earlier case cannot
        // satisfy the search below.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(yod->StartRxPer(c.band, c.channel, 0, address), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_NE(TakeErrorText().find(text), std::string::npos);
        }
        EXPECT_EQ(yod->StartRssi(c.band, c.channel), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_NE(TakeErrorText().find(text), std::string::npos);
        } else {
            // One frame from the PER start and one from the RSSI start.
            expectedFrames += 2;
        }
        EXPECT_EQ(m_phone->SentFrames().size(), expectedFrames);
    }
    // Band and channel are valid here, which leaves mode 2 as the reason for the refusal. The Yod
    // start checks it before sending too.
    EXPECT_EQ(yod->StartRxPer(0, 1, 2, address), kErrSequenceNumbering);
    EXPECT_EQ(m_phone->SentFrames().size(), expectedFrames);
}

// The address is examined after the transaction number has been taken, unlike the channel and mode
// checks. A good request before and after the failure makes the gap visible: their numbers differ
// by 2 instead of 1.
TEST_F(WlanRxTest, ABadYodAddressUsesATransactionNumberAndSendsNothing)
{
    const struct {
        const char* what;
        // The letter G stands once in each half of a hex pair. A conversion that stops at the
        // first bad digit would read "5G" as 5 and "G5" as 0, so both places have to be refused.
        const wchar_t* address;
    } cases[] = {
        {"11 characters", L"001A2B3C4D5"},
        {"13 characters", L"001A2B3C4D5E6"},
        {"null", nullptr},
        {"a G", L"001A2B3C4D5G"},
        {"a G first in its pair", L"001A2B3C4DG5"},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanYodRx> yod = Yod(rx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        AnswerAllWlanRequests();
        ASSERT_EQ(rx->StopRx(), S_OK);
        // A null source leaves the BSTR null, which is how the "null" case reaches the receiver.
        ATL::CComBSTR address(c.address);
        ExpectFailureWithText(kErrMacAddress, "MAC address", [&] { return yod->StartRxPer(0, 1, 0, address); });
        ASSERT_EQ(rx->StopRx(), S_OK);

        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 2u);
        // The receiver outlives the loop, so its numbers keep rising and only their distance can
        // be checked. The subtraction is done in int; the cast brings it back to one byte, so that
        // a step from 255 to 1 would still count as 2.
        EXPECT_EQ(static_cast<BYTE>(frames[1][8] - frames[0][8]), 2);
    }
}

// The stream's own time-out is its default of 5000 ms too, so what shows here is that both
// starts receive with 5000 ms and that the requests after them, a failed start included, still do.
TEST_F(WlanRxTest, BothPerStartsReceiveWithFiveSeconds)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    ATL::CComPtr<IWlanYodRx> yod = Yod(rx);
    AnswerAllWlanRequests();

    ASSERT_EQ(rx->StartRxPer(6, 0), S_OK) << TakeErrorText();
    ASSERT_EQ(rx->StopRx(), S_OK);
    ASSERT_EQ(yod->StartRxPer(2, 100, 1, ATL::CComBSTR(L"0024E8A1B2C3")), S_OK) << TakeErrorText();
    ASSERT_EQ(rx->StopRx(), S_OK);
    m_phone->Reset();
    m_phone->NoAnswerNext();
    // The phone stays silent for this start, so it has to end with the time-out error instead of
    // waiting on.
    EXPECT_EQ(rx->StartRxPer(6, 0), PHONE_E_TIMEOUT);
    AnswerAllWlanRequests();
    ASSERT_EQ(rx->StopRx(), S_OK);

    // The two entries belong to the start that timed out and to the stop after it; the receives
    // before the Reset are no longer in the list.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000, 5000}));
}

// The bytes are chosen with the top bit set where a sign would show: C8 must read as 200, not -56,
// and FF as 255, not -1. The RX levels B0, C0 and B8 do the same inside the PER reply.
TEST_F(WlanRxTest, TheSignalAndPerRepliesAreReadWithoutSign)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    LONG quality = 0, strength = 0;
    m_phone->AnswerNext(WlanReply(kModule, 0x01, 0x00, {0xC8}));
    m_phone->AnswerNext(WlanReply(kModule, 0x03, 0x00, {0xFF}));
    ASSERT_EQ(rx->GetSignalQuality(&quality), S_OK) << TakeErrorText();
    ASSERT_EQ(rx->GetSignalStrength(&strength), S_OK) << TakeErrorText();
    EXPECT_EQ(quality, 200);
    EXPECT_EQ(strength, 255);

    m_phone->AnswerNext(PerReply());
    ATL::CComPtr<IWlanRxPerResults> results;
    ASSERT_EQ(rx->GetRxPerResults(&results), S_OK) << TakeErrorText();
    // Pairs each getter with the value PerReply holds for it, so two swapped fields are noticed.
    // All ten expected values are different.
    const struct {
        HRESULT (STDMETHODCALLTYPE IWlanRxPerResults::*get)(LONG*);
        long expected;
    } fields[] = {
        {&IWlanRxPerResults::get_FramesReceived, 0x100},   {&IWlanRxPerResults::get_FramesLost, 2},
        {&IWlanRxPerResults::get_FcsErrors, 3},            {&IWlanRxPerResults::get_PlcpErrors, 0x7FFFFFFF},
        {&IWlanRxPerResults::get_SnrMinimum, 10},          {&IWlanRxPerResults::get_SnrMaximum, 20},
        {&IWlanRxPerResults::get_SnrCurrent, 15},          {&IWlanRxPerResults::get_RxLevelMinimum, 176},
        {&IWlanRxPerResults::get_RxLevelMaximum, 192},     {&IWlanRxPerResults::get_RxLevelCurrent, 184},
    };
    for (const auto& field : fields) {
        // Starts at a value that no field has, so a getter that returns S_OK without writing is
        // caught.
        LONG value = -1;
        EXPECT_EQ((results.p->*field.get)(&value), S_OK);
        EXPECT_EQ(value, field.expected);
    }
    EXPECT_EQ(results->get_FramesLost(nullptr), kErrNullPointer);
}

// A reply that ends after its status byte is accepted, and the missing fields count as zero. The
// full reply comes first on purpose: values left over from it would appear in the second object.
TEST_F(WlanRxTest, APerReplyOfTwelveBytesGivesTenZerosAndEachCallAFreshObject)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    m_phone->AnswerNext(PerReply());
    m_phone->AnswerNext(WlanReply(kModule, 0x23, 0x00));
    ATL::CComPtr<IWlanRxPerResults> first, second;
    ASSERT_EQ(rx->GetRxPerResults(&first), S_OK);
    ASSERT_EQ(rx->GetRxPerResults(&second), S_OK) << TakeErrorText();

    EXPECT_NE(first.p, second.p);
    for (auto get : {&IWlanRxPerResults::get_FramesReceived, &IWlanRxPerResults::get_PlcpErrors,
                     &IWlanRxPerResults::get_SnrMinimum, &IWlanRxPerResults::get_RxLevelCurrent}) {
        LONG value = -1;
        EXPECT_EQ((second.p->*get)(&value), S_OK);
        EXPECT_EQ(value, 0);
    }
    // The second call must not have changed the object handed out by the first.
    LONG framesReceived = 0;
    first->get_FramesReceived(&framesReceived);
    EXPECT_EQ(framesReceived, 0x100);
}

// B holds 16 bits whose meaning depends on the configured WLAN type. FF 38 is 65336 for type 1 and
// 65336 - 65536 = -200 for type 4. A and C stay unsigned: FF FF is 65535 for both.
TEST_F(WlanRxTest, TuningValueBIsSignedExceptForWlanTypeOne)
{
    const struct {
        long wlanType;
        Bytes abc;
        long a, b, c;
    } cases[] = {
        {4, {0xFF, 0xFF, 0xFF, 0x38, 0x12, 0x34}, 65535, -200, 0x1234},
        {1, {0xFF, 0xFF, 0xFF, 0x38, 0x12, 0x34}, 65535, 65336, 0x1234},
        {3, {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF}, 0, -32768, 65535},
        {2, {0x00, 0x01, 0x7F, 0xFF, 0x00, 0x00}, 1, 32767, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "WLAN type " << c.wlanType);
        // The WLAN type is part of the configuration given at creation, so each case needs its own
        // receiver.
        ATL::CComPtr<IWlanRx2> rx = CreateRx(c.wlanType);
        m_phone->AnswerNext(TuningReply(c.abc));
        ATL::CComPtr<IWlanRssiTuningResult> tuning;

        ASSERT_EQ(rx->ReadRssiTuningResult(&tuning), S_OK) << TakeErrorText();

        LONG a = 0, b = 0, value = 0;
        tuning->get_RssiValueA(&a);
        tuning->get_RssiValueB(&b);
        tuning->get_RssiValueC(&value);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(value, c.c);
    }
}

// The read has to find a counted sub-block 0x47. The cases break this with another id, with a
// count of 0 although the block's bytes are there, with a count of 1 but no block behind it, and
// with no count at all.
TEST_F(WlanRxTest, ATuningReplyWithoutItsSubBlockFailsAndHandsOutNothing)
{
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"sub-block 0x46", TuningReply({0, 1, 0, 2, 0, 3}, 0x01, 0x46)},
        {"no sub-block counted", TuningReply({0, 1, 0, 2, 0, 3}, 0x00)},
        {"ends after byte 15", Cut(TuningReply({0, 1, 0, 2, 0, 3}), 16)},
        {"ends after byte 11", WlanReply(kModule, 0x33, 0x00)},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        // Declared inside the loop so that each call gets an empty pointer; taking the address of
        // a CComPtr that still holds an object asserts in debug builds.
        ATL::CComPtr<IWlanRssiTuningResult> tuning;
        ExpectFailureWithText(kErrReplyContent, "expected data", [&] { return rx->ReadRssiTuningResult(&tuning); });
        EXPECT_FALSE(tuning);
    }
    // A tuning reply that ends inside the values reads the rest as zeros.
    m_phone->AnswerNext(Cut(TuningReply({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}), 21));
    // The scripted reply keeps bytes 0 to 20: all of A and the high byte of B. B is thus read as
    // 56 00 and C, which is cut off completely, as 0.
    ATL::CComPtr<IWlanRssiTuningResult> tuning;
    ASSERT_EQ(rx->ReadRssiTuningResult(&tuning), S_OK) << TakeErrorText();
    // B and C start at -1 so that the zeros expected in them must come from the read.
    LONG a = 0, b = -1, c = -1;
    tuning->get_RssiValueA(&a);
    tuning->get_RssiValueB(&b);
    tuning->get_RssiValueC(&c);
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0x5600);
    EXPECT_EQ(c, 0);
}

// The receiver reads the values through the interface's getters and cannot rely on the range
// checks of its own tuning object. It therefore has to check again: A and C from 0 to 65535, B
// from -32768 to 65535, which covers both the signed and the unsigned reading of 16 bits.
TEST_F(WlanRxTest, TheTuningWriteTakesAForeignObjectsValuesWithinTheirRanges)
{
    const struct {
        const char* what;
        long a, b, c;
        // Makes the fake's getters fail. The write still goes through with zeros in place of the
        // 7s.
        bool gettersFail;
        HRESULT expected;
        Bytes values;
    } cases[] = {
        {"lowest", 0, -32768, 0, false, S_OK, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
        {"highest", 65535, 65535, 65535, false, S_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"getters that fail count as 0", 7, 7, 7, true, S_OK, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"A 65536", 65536, 0, 0, false, kErrTuningValue, {}},
        {"A -1", -1, 0, 0, false, kErrTuningValue, {}},
        {"B -32769", 0, -32769, 0, false, kErrTuningValue, {}},
        {"B 65536", 0, 65536, 0, false, kErrTuningValue, {}},
        {"C -1", 0, 0, -1, false, kErrTuningValue, {}},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<CFakeRssiTuningResult> tuning(new CFakeRssiTuningResult());
        tuning->a = c.a;
        tuning->b = c.b;
        tuning->c = c.c;
        tuning->gettersFail = c.gettersFail;
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(rx->WriteRssiTuningResult(tuning), c.expected);

        const auto frames = m_phone->SentFrames();
        if (FAILED(c.expected)) {
            EXPECT_NE(TakeErrorText().find("RSSI tuning value"), std::string::npos);
            // A value out of range has to stop the write before a frame is sent.
            EXPECT_TRUE(frames.empty());
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        const Bytes payload = PayloadOf(frames[0]);
        // Skips the transaction number, 54 34 and the three bytes of sub-block head; what remains
        // are the six value bytes.
        EXPECT_EQ(Bytes(payload.begin() + 6, payload.end()), c.values);
    }
}

// Fixes the order of the checks in the guarded operations: the host is asked first, and the
// argument is looked at after it has agreed. With the refusal in place a null argument must yield
// kRefused; once the host allows the call, the same null yields kErrNullPointer.
TEST_F(WlanRxTest, TheGuardedOperationsAskFirstAndARefusalWinsOverANullArgument)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    ATL::CComPtr<IWlanRxLum3> lum3 = Lum3(rx);
    AnswerAllWlanRequests();
    m_host->SetSecurityResult(kRefused);

    EXPECT_EQ(rx->WriteRssiTuningResult(nullptr), kRefused);
    EXPECT_EQ(lum3->ReadRssi(nullptr), kRefused);
    ATL::CComPtr<IWlanRssiTuningResult> tuning;
    // Works despite the refusal, because creating the object asks the host nothing; the count of 4
    // below leaves no room for a further check.
    ASSERT_EQ(rx->CreateRssiTuningResult(&tuning), S_OK);
    EXPECT_EQ(rx->WriteRssiTuningResult(tuning), kRefused);
    LONG rssi = 0;
    EXPECT_EQ(lum3->ReadRssi(&rssi), kRefused);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // Two calls with null and two with a valid argument, one check for each.
    EXPECT_EQ(m_host->SecurityChecks(), 4);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);

    // The other operations are not guarded.
    LONG quality = 0;
    EXPECT_EQ(rx->GetSignalQuality(&quality), S_OK);
    EXPECT_EQ(rx->StartRxPer(1, 0), S_OK);
    EXPECT_EQ(m_host->SecurityChecks(), 4);

    m_host->SetSecurityResult(S_OK);
    EXPECT_EQ(rx->WriteRssiTuningResult(nullptr), kErrNullPointer);
    EXPECT_EQ(lum3->ReadRssi(nullptr), kErrNullPointer);
}

// The phone would answer any request, so a missing null check would show as a sent frame as well
// as a wrong result.
TEST_F(WlanRxTest, NullOutPointersAreRejectedBeforeAnythingIsSent)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    ATL::CComPtr<IWlanYodRx> yod = Yod(rx);
    AnswerAllWlanRequests();

    EXPECT_EQ(rx->GetSignalQuality(nullptr), kErrNullPointer);
    EXPECT_EQ(rx->GetSignalStrength(nullptr), kErrNullPointer);
    EXPECT_EQ(rx->GetRxPerResults(nullptr), kErrNullPointer);
    EXPECT_EQ(rx->ReadRssiTuningResult(nullptr), kErrNullPointer);
    EXPECT_EQ(rx->CreateRssiTuningResult(nullptr), kErrNullPointer);
    EXPECT_EQ(yod->GetRssiResult(nullptr), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Uses the same operation 0x32 as the tuning read but asks for item 0x5C instead of 0x23, and the
// value comes back in sub-block 0x6B.
TEST_F(WlanRxTest, TheRssiReadingIsAnEktRequestForItemFiveC)
{
    for (const long accessType : {1L, 2L}) {
        SCOPED_TRACE(accessType);
        m_phone->Reset();
        ATL::CComPtr<IWlanRx2> rx = CreateRx(1, accessType);
        // The reply must come from the resource that was asked; a different one is refused with
        // kErrReplyMismatch.
        const BYTE resource = accessType == 2 ? kWlanServer : kModule;
        m_phone->AnswerNext(RssiReply(resource, 0x00));
        LONG rssi = 0;

        ASSERT_EQ(Lum3(rx)->ReadRssi(&rssi), S_OK) << TakeErrorText();

        EXPECT_EQ(rssi, -75);
        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0][3], resource);
        // Byte 8 is the stream's transaction id.
        const Bytes payload = PayloadOf(frames[0]);
        // The first payload byte is left out of the comparison because it does not come from the
        // receiver's own counter.
        EXPECT_EQ(Bytes(payload.begin() + 1, payload.end()), (Bytes{0x54, 0x32, 0x5C}));
    }
}

// The result is a big-endian 32-bit value right after the status. FF FF FF B5 gives -75, and 00 00
// 01 02 gives 258, which confirms the byte order for a positive value.
TEST_F(WlanRxTest, TheMeasuredRssiIsSigned)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    m_phone->AnswerNext(WlanReply(kModule, 0x49, 0x00, {0xFF, 0xFF, 0xFF, 0xB5}));
    m_phone->AnswerNext(WlanReply(kModule, 0x49, 0x00, {0x00, 0x00, 0x01, 0x02}));
    LONG first = 0, second = 0;
    ASSERT_EQ(Yod(rx)->GetRssiResult(&first), S_OK) << TakeErrorText();
    ASSERT_EQ(Yod(rx)->GetRssiResult(&second), S_OK) << TakeErrorText();
    EXPECT_EQ(first, -75);
    EXPECT_EQ(second, 0x102);
}

// The EKT reply check of both receiver classes: their status rows differ only for 0x5E.
TEST_F(WlanRxTest, TheRssiReadingsStatusCheckHasItsOwnTable)
{
    const struct {
        // Rows with a null text merely require that some error text is set. The texts print the
        // status in hex without a leading zero, so 0x02 appears as 0x2. A reply with 0xF0 counts
        // as the common error when 0x17 follows it, but not when 0x01 does.
        const char* what;
        Bytes reply;
        HRESULT rx;
        HRESULT lum3;
        const char* text;
    } cases[] = {
        {"0x40", RssiReply(kModule, 0x40), kErrRequestFailed, kErrRequestFailed, "request failed"},
        {"0x5E", RssiReply(kModule, 0x5E), kErrStatus5E, kErrUnknownStatus, nullptr},
        {"0x44", RssiReply(kModule, 0x44), kErrUnknownStatus, kErrUnknownStatus, "(invalid command: 0x44)"},
        {"0x02", RssiReply(kModule, 0x02), kErrUnknownStatus, kErrUnknownStatus, "(unknown status code: 0x2)"},
        {"0x16", RssiReply(kModule, 0x16), kErrUnknownStatus, kErrUnknownStatus, "(unknown status code: 0x16)"},
        {"common error", Frame(kModule, {0x00, 0xF0, 0x17, 0x00}), kErrServerCommonError, kErrServerCommonError,
         nullptr},
        {"0xF0 with another sub id", Frame(kModule, {0x00, 0xF0, 0x01, 0x00}), kErrUnexpectedReply,
         kErrUnexpectedReply, "does not answer the request"},
        {"wrong sub id", WlanReply(kModule, 0x35, 0x00), kErrUnexpectedReply, kErrUnexpectedReply,
         "does not answer the request"},
        {"another sub-block", RssiReply(kModule, 0x00, {1, 2, 3, 4}, 0x6A), kErrReplyContent,
         kErrReplyContent, "expected data"},
        {"another resource", RssiReply(kWlanServer, 0x00), kErrReplyMismatch, kErrReplyMismatch, nullptr},
    };
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    ATL::CComPtr<IWlanLum3Rx> lum3 = CreateWithConfiguration<IWlanLum3Rx>(CLSID_WlanLum3Rx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Plays the same reply to both classes in turn, first to the CLSID_WlanRx receiver and
        // then to the CLSID_WlanLum3Rx one. Each needs its own scripted answer.
        for (const bool ownClass : {true, false}) {
            m_phone->AnswerNext(c.reply);
            // A marker that must survive: a failed reading leaves the caller's variable alone.
            LONG rssi = 12345;
            SetErrorInfo(0, nullptr);
            EXPECT_EQ(ownClass ? Lum3(rx)->ReadRssi(&rssi) : lum3->ReadRssi(&rssi), ownClass ? c.rx : c.lum3);
            EXPECT_EQ(rssi, 12345);
            const std::string text = TakeErrorText();
            EXPECT_FALSE(text.empty());
            if (c.text) {
                EXPECT_NE(text.find(c.text), std::string::npos) << text;
            }
        }
    }
}

// Every reply decoder against what a broken or hostile phone sends: cut at every length, the
// wrong resource or sub id, a failure status and random bytes. Failures come with a text and
// leave out-pointers null; the fixed-layout replies read zeros where they end early.
TEST_F(WlanRxTest, HostileRepliesGiveAFailureOrZerosNeverACrash)
{
    using Decoder = HostileDecoder<IWlanRx2>;
    // Each row pairs a good reply, the starting point for the damage, with a call that decodes it.
    // Calls that hand out an object also report whether the pointer stayed null; those that give a
    // plain number ignore that argument, except for the RSSI reading.
    const Decoder decoders[] = {
        {"signal quality", WlanReply(kModule, 0x01, 0x00, {0xC8}), 12, 10, 11,
         [](IWlanRx2* rx, bool*) { LONG v = 0; return rx->GetSignalQuality(&v); }},
        {"PER results", PerReply(), 12, 10, 11,
         [](IWlanRx2* rx, bool* outNull) {
             ATL::CComPtr<IWlanRxPerResults> r;
             const HRESULT hr = rx->GetRxPerResults(&r);
             *outNull = !r;
             return hr;
         }},
        {"tuning read", TuningReply({0, 1, 0, 2, 0, 3}), 17, 10, 11,
         [](IWlanRx2* rx, bool* outNull) {
             ATL::CComPtr<IWlanRssiTuningResult> r;
             const HRESULT hr = rx->ReadRssiTuningResult(&r);
             *outNull = !r;
             return hr;
         }},
        {"RSSI result", WlanReply(kModule, 0x49, 0x00, {0xFF, 0xFF, 0xFF, 0xB5}), 12, 10, 11,
         [](IWlanRx2* rx, bool*) { LONG v = 0; return Yod(rx)->GetRssiResult(&v); }},
        {"RSSI reading", RssiReply(kModule, 0x00), 0, 10, 11,
         [](IWlanRx2* rx, bool* outNull) {
             // There is no pointer to look at here, so an untouched marker stands for "nothing
             // handed out".
             LONG v = 12345;
             const HRESULT hr = Lum3(rx)->ReadRssi(&v);
             *outNull = v == 12345;
             return hr;
         }},
    };
    // The fixed seed makes the random replies the same in each run, so a failure can be repeated.
    // The decoders share the generator, and moving or adding a row changes the bytes the later
    // rows get.
    std::mt19937 random(13);
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    for (const auto& d : decoders)
        RunHostileDecoder<IWlanRx2>(*m_phone, rx, d, random, 40, true);
}

// Follows one tuning object through its life: zeros when new, range checks on each put, a refused
// put that keeps the old value, and its COM interfaces.
TEST_F(WlanRxTest, TheResultObjectsGetNoLogAndCheckTheirRanges)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    ATL::CComPtr<IWlanRssiTuningResult> tuning;
    ASSERT_EQ(rx->CreateRssiTuningResult(&tuning), S_OK);
    // Drops what the creation of the receiver and of the object logged, so the records looked at
    // later come from the calls below.
    m_host->ClearLog();

    LONG value = -1;
    for (auto get : {&IWlanRssiTuningResult::get_RssiValueA, &IWlanRssiTuningResult::get_RssiValueB,
                     &IWlanRssiTuningResult::get_RssiValueC}) {
        EXPECT_EQ((tuning.p->*get)(&value), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ((tuning.p->*get)(nullptr), kErrNullPointer);
    }
    const struct {
        HRESULT (STDMETHODCALLTYPE IWlanRssiTuningResult::*put)(LONG);
        HRESULT (STDMETHODCALLTYPE IWlanRssiTuningResult::*get)(LONG*);
        long value;
        HRESULT expected;
    } puts[] = {
        {&IWlanRssiTuningResult::put_RssiValueA, &IWlanRssiTuningResult::get_RssiValueA, 65535, S_OK},
        {&IWlanRssiTuningResult::put_RssiValueA, &IWlanRssiTuningResult::get_RssiValueA, -1, kErrTuningValue},
        {&IWlanRssiTuningResult::put_RssiValueA, &IWlanRssiTuningResult::get_RssiValueA, 65536, kErrTuningValue},
        {&IWlanRssiTuningResult::put_RssiValueB, &IWlanRssiTuningResult::get_RssiValueB, -32768, S_OK},
        {&IWlanRssiTuningResult::put_RssiValueB, &IWlanRssiTuningResult::get_RssiValueB, 65535, S_OK},
        {&IWlanRssiTuningResult::put_RssiValueB, &IWlanRssiTuningResult::get_RssiValueB, -32769, kErrTuningValue},
        {&IWlanRssiTuningResult::put_RssiValueB, &IWlanRssiTuningResult::get_RssiValueB, 65536, kErrTuningValue},
        {&IWlanRssiTuningResult::put_RssiValueC, &IWlanRssiTuningResult::get_RssiValueC, 0, S_OK},
        {&IWlanRssiTuningResult::put_RssiValueC, &IWlanRssiTuningResult::get_RssiValueC, -1, kErrTuningValue},
    };
    // The rows build on each other because they share one object. After A was set to 65535, the
    // refused -1 and 65536 must both leave 65535 in place.
    for (const auto& p : puts) {
        SCOPED_TRACE(p.value);
        LONG before = 0;
        (tuning.p->*p.get)(&before);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ((tuning.p->*p.put)(p.value), p.expected);
        LONG after = 0;
        (tuning.p->*p.get)(&after);
        if (p.expected == S_OK) {
            EXPECT_EQ(after, p.value);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_NE(TakeErrorText().find("RSSI tuning value"), std::string::npos);
        }
    }
    // Nothing of the result object reached the host's log.
    for (const auto& record : m_host->LogRecords())
        EXPECT_EQ(record.text.find("CWlanRssiTuningResult"), std::string::npos) << record.text;

    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(tuning);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanRssiTuningResult)), S_OK);
    // S_FALSE is a success code, so the result has to be compared exactly; SUCCEEDED would not
    // tell it from S_OK.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanRx)), S_FALSE);
    // QueryInterface for this interface has to fail on the tuning object, which leaves the smart
    // pointer null.
    EXPECT_FALSE(ATL::CComQIPtr<ISetSubsystemAccess>(tuning));
}

// Sends one request through each of the five interfaces. If they led to separate objects or
// counters, the transaction numbers would not run from 1 to 5 in the order of the calls.
TEST_F(WlanRxTest, TheReceiverAnswersItsFiveInterfacesWithOneTransactionCounter)
{
    ATL::CComPtr<IWlanRx2> rx = CreateRx();
    AnswerAllWlanRequests();
    ATL::CComQIPtr<IWlanRx> plain(rx);
    ATL::CComQIPtr<IWlanLum3Rx> lum3Rx(rx);
    ATL::CComPtr<IWlanYodRx> yod = Yod(rx);
    ASSERT_TRUE(plain && lum3Rx && yod && Lum3(rx));

    ASSERT_EQ(plain->StopRx(), S_OK);
    ASSERT_EQ(rx->StopRx(), S_OK);
    ASSERT_EQ(lum3Rx->StopRx(), S_OK);
    ASSERT_EQ(Lum3(rx)->ClearRxPerResult(), S_OK);
    ASSERT_EQ(yod->StopRx(), S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][8], i + 1);

    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(rx);
    ASSERT_TRUE(errorInfo);
    for (const IID& iid : {__uuidof(IWlanRx), __uuidof(IWlanRx2), __uuidof(IWlanRxLum3), __uuidof(IWlanLum3Rx),
                           __uuidof(IWlanYodRx)})
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), S_OK);
    // IDispatch can be queried, as the next lines show, but it is not listed as a source of error
    // information.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    ATL::CComPtr<IDispatch> dispatch;
    ASSERT_EQ(rx->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // The casts are plain conversions to a base and query nothing, so this compares the interface
    // pointers themselves: the IDispatch handed out must be the one belonging to IWlanRx, not that
    // of another of the five interfaces.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(plain.p));
}

}  // namespace
}  // namespace wlantest
