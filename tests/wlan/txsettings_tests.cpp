// The transmitter's single values: power level, DAC and ADC as simple commands, and the power
// control, detector and ladder control values as transmitter parameters.
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

// Checks the transmitter's single-value settings by what goes over the wire and what comes back.
// Tests prepare the phone's answers before calling a setter or getter, then compare the result,
// the output value and in some cases the payload of the sent frames. DAC and ADC reads take one
// byte of the reply, while power control, detector and ladder control share a parameter message
// whose sub-block names the value. Bad arguments must fail without sending a frame, and a read
// that fails must leave the caller's variable as it was.
constexpr HRESULT kErrDacValue = static_cast<HRESULT>(0x84173002);
constexpr HRESULT kErrPowerLevel = static_cast<HRESULT>(0x84173003);
constexpr HRESULT kErrAdcValue = static_cast<HRESULT>(0x84173041);

// A get-parameter reply: one 0x50 sub-block naming the parameter, the value in bytes 24-27.
Bytes ParameterReply(BYTE parameterId, Bytes value, BYTE subBlockId = 0x50, BYTE count = 1)
{
    // These fields begin at reply byte 12, so the count lands in byte 15, the sub-block id in 16,
    // the parameter id in 18 and the value in 24. 0x0C equals the twelve bytes from the sub-block
    // id to the end of a four-byte value.
    Bytes fields{0x00, 0x00, 0x00, count, subBlockId, 0x0C, parameterId, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Copied as given, so callers pass four bytes with the most significant first.
    fields.insert(fields.end(), value.begin(), value.end());
    return WlanReply(kModule, 0x3B, 0x00, fields);
}

TEST_F(WlanTest, EachSettingSendsItsValueOrRejectsItBeforeSending)
{
    // The rows sit on both sides of each limit: power level takes 1 to 4, DAC 0 to 255, and ADC 1
    // to 255, so 0 is valid for DAC but not for ADC. Parameter values travel as four bytes, high
    // byte first: 0x12345678 becomes 12 34 56 78 and -1 becomes FF FF FF FF.
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas in the rows cannot capture anything.
        HRESULT (*run)(IWlanTx3*);
        HRESULT expected;
        Bytes payloadAfterTn;  // empty: nothing sent
    } cases[] = {
        {"power level 1", [](IWlanTx3* tx) { return tx->SetPowerLevel(1); }, S_OK, {0x54, 0x12, 0x01}},
        {"power level 4", [](IWlanTx3* tx) { return tx->SetPowerLevel(4); }, S_OK, {0x54, 0x12, 0x04}},
        {"power level 0", [](IWlanTx3* tx) { return tx->SetPowerLevel(0); }, kErrPowerLevel, {}},
        {"power level 5", [](IWlanTx3* tx) { return tx->SetPowerLevel(5); }, kErrPowerLevel, {}},
        {"power level -1", [](IWlanTx3* tx) { return tx->SetPowerLevel(-1); }, kErrPowerLevel, {}},
        {"DAC 0", [](IWlanTx3* tx) { return tx->SetDacValue(0); }, S_OK, {0x54, 0x18, 0x00}},
        {"DAC 255", [](IWlanTx3* tx) { return tx->SetDacValue(255); }, S_OK, {0x54, 0x18, 0xFF}},
        {"DAC 256", [](IWlanTx3* tx) { return tx->SetDacValue(256); }, kErrDacValue, {}},
        {"DAC -1", [](IWlanTx3* tx) { return tx->SetDacValue(-1); }, kErrDacValue, {}},
        {"ADC 0", [](IWlanTx3* tx) { return tx->SetAdcValue(0); }, kErrAdcValue, {}},
        {"ADC 1", [](IWlanTx3* tx) { return tx->SetAdcValue(1); }, S_OK, {0x54, 0x1C, 0x01}},
        {"ADC 255", [](IWlanTx3* tx) { return tx->SetAdcValue(255); }, S_OK, {0x54, 0x1C, 0xFF}},
        {"ADC 256", [](IWlanTx3* tx) { return tx->SetAdcValue(256); }, kErrAdcValue, {}},
        {"ADC -1", [](IWlanTx3* tx) { return tx->SetAdcValue(-1); }, kErrAdcValue, {}},
        {"power control -1", [](IWlanTx3* tx) { return tx->SetPowerControlValue(-1); }, S_OK,
         {0x54, 0x3C, 0x01, 0x50, 0x0C, 0x57, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"detector 0x12345678", [](IWlanTx3* tx) { return tx->SetDetectorValue(0x12345678); }, S_OK,
         {0x54, 0x3C, 0x01, 0x50, 0x0C, 0x54, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78}},
        {"ladder control 0x80000000",
         [](IWlanTx3* tx) { return tx->SetLadderControl(static_cast<long>(0x80000000u)); }, S_OK,
         {0x54, 0x3C, 0x01, 0x50, 0x0C, 0x55, 0, 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x00}},
        {"DAC read", [](IWlanTx3* tx) { long v = 0; return tx->GetDacValue(&v); }, S_OK, {0x54, 0x16, 0x00}},
        {"ADC read", [](IWlanTx3* tx) { long v = 0; return tx->GetAdcValue(&v); }, S_OK, {0x54, 0x1A, 0x00}},
        {"DAC read, null", [](IWlanTx3* tx) { return tx->GetDacValue(nullptr); }, kErrNullPointer, {}},
        {"ADC read, null", [](IWlanTx3* tx) { return tx->GetAdcValue(nullptr); }, kErrNullPointer, {}},
        {"power control read, null", [](IWlanTx3* tx) { return tx->GetPowerControlValue(nullptr); },
         kErrNullPointer, {}},
        {"detector read, null", [](IWlanTx3* tx) { return tx->GetDetectorValue(nullptr); }, kErrNullPointer, {}},
        {"ladder control read, null", [](IWlanTx3* tx) { return tx->GetLadderControl(nullptr); }, kErrNullPointer,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the frames of the previous case; otherwise the checks for no frame or exactly
        // one frame would count them as well.
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComQIPtr<IWlanTx3> tx(CreateTx());
        ASSERT_TRUE(tx);
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(c.run(tx), c.expected);

        const auto frames = m_phone->SentFrames();
        // An empty payload marks a call that must be refused, so there is no frame to compare and
        // the case ends after the check for an error text.
        if (c.payloadAfterTn.empty()) {
            EXPECT_TRUE(frames.empty());
            EXPECT_FALSE(TakeErrorText().empty());
            continue;
        }
        // Has to be an ASSERT because frames[0] is read below; a failure ends the whole test,
        // including the remaining rows.
        ASSERT_EQ(frames.size(), 1u);
        Bytes expected{0x01};
        expected.insert(expected.end(), c.payloadAfterTn.begin(), c.payloadAfterTn.end());
        EXPECT_EQ(PayloadOf(frames[0]), expected);
    }
}

TEST_F(WlanTest, TheSimpleReadsGiveReplyByte12Unsigned)
{
    // Answers are used in the order they are queued, so the DAC, ADC, DAC order here must match
    // the calls below.
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->AnswerNext(WlanReply(kModule, 0x17, 0x00, {0xFE}));
    m_phone->AnswerNext(WlanReply(kModule, 0x1B, 0x00, {0x80}));
    // A reply that ends before byte 12 reads it as 0.
    m_phone->AnswerNext(WlanReply(kModule, 0x17, 0x00));

    // An unsigned byte can never give -1, so a getter that does not write its result is noticed.
    long dac = -1, adc = -1, shortDac = -1;
    ASSERT_EQ(tx->GetDacValue(&dac), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetAdcValue(&adc), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetDacValue(&shortDac), S_OK) << TakeErrorText();

    // Sign extension would turn 0xFE into -2 and 0x80 into -128; the reads must give 254 and 128.
    EXPECT_EQ(dac, 254);
    EXPECT_EQ(adc, 128);
    EXPECT_EQ(shortDac, 0);
}

TEST_F(WlanTest, AParameterReadsBackSignedFromItsOwnSubBlock)
{
    ATL::CComQIPtr<IWlanTx3> tx(CreateTx());
    // Unlike the one-byte reads, the four bytes form a signed number: FF FF FF FE is -2, and 7F FF
    // FF FF is the largest positive value.
    m_phone->AnswerNext(ParameterReply(0x57, {0xFF, 0xFF, 0xFF, 0xFE}));
    m_phone->AnswerNext(ParameterReply(0x54, {0x00, 0x00, 0x12, 0x34}));
    m_phone->AnswerNext(ParameterReply(0x55, {0x7F, 0xFF, 0xFF, 0xFF}));

    long power = 0, detector = 0, ladder = 0;
    ASSERT_EQ(tx->GetPowerControlValue(&power), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetDetectorValue(&detector), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetLadderControl(&ladder), S_OK) << TakeErrorText();

    EXPECT_EQ(power, -2);
    EXPECT_EQ(detector, 0x1234);
    EXPECT_EQ(ladder, 0x7FFFFFFF);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The first payload byte goes up by one with each request on the same transmitter, and the
    // last one is the parameter id, which must match the block in the reply.
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x3A, 0x57}));
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x3A, 0x54}));
    EXPECT_EQ(PayloadOf(frames[2]), (Bytes{0x03, 0x54, 0x3A, 0x55}));
}

TEST_F(WlanTest, AParameterReplyWithoutTheRequestedBlockFailsAndLeavesTheValue)
{
    // Each row departs in one respect from a reply that GetDetectorValue would accept: parameter
    // 0x57 instead of 0x54, a count of 2 or 0 although one block follows, or sub-block id 0x51.
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"another parameter's block", ParameterReply(0x57, {0, 0, 0, 1})},
        {"two sub-blocks", ParameterReply(0x54, {0, 0, 0, 1}, 0x50, 2)},
        {"no sub-block", ParameterReply(0x54, {0, 0, 0, 1}, 0x50, 0)},
        {"another sub-block id", ParameterReply(0x54, {0, 0, 0, 1}, 0x51)},
    };
    // One transmitter serves all the rows, so a refused reply must not stop the next request from
    // being sent and answered.
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        long value = 77;
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return tx->GetDetectorValue(&value); });
        EXPECT_EQ(value, 77);
    }
}

TEST_F(WlanTest, ParameterReadsSurviveHostileReplies)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // The starting reply is valid and carries 5, so finding 77 afterwards shows that nothing from
    // a damaged variant reached the caller.
    ForEachHostileReply(*m_phone, ParameterReply(0x57, {0x00, 0x00, 0x00, 0x05}), [&](const HostileReply&) {
        long value = 77;
        ExpectFailedWithText(tx->GetPowerControlValue(&value));
        EXPECT_EQ(value, 77);
    });
}

TEST_F(WlanTest, SimpleReadsSurviveHostileRepliesAndReadMissingBytesAsZero)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // The intact reply is 13 bytes long, with 0x42 as byte 12. Cut to 12 bytes it still holds the
    // status byte but no value, so the read succeeds and gives 0.
    ForEachHostileReply(*m_phone, WlanReply(kModule, 0x1B, 0x00, {0x42}), [&](const HostileReply& c) {
        long value = 77;
        const HRESULT hr = tx->GetAdcValue(&value);
        // From the status byte on the reply is accepted; a value byte that did not come reads as 0.
        if (c.kind == HostileReply::Truncated && c.length >= 12) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(value, 0);
            // Leaves the lambda for this reply alone; the loop goes on with the next one.
            return;
        }
        ExpectFailedWithText(hr);
        EXPECT_EQ(value, 77);
    });
}

}  // namespace
}  // namespace wlantest
