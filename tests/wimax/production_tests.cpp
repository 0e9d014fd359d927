// CWiMaxTests' production operations, the reply and status checks of the request layer, and the
// hand-over to the host.
#include <cmath>
#include <limits>
#include <random>

#include "tests/wimax/wimax_fixture.h"

namespace wimaxtest {
namespace {

using vx::test::BytesAt;

// The length comes from SysStringLen rather than from the first zero character, so an embedded
// zero would show up in a comparison. A null BSTR and an empty one both become an empty string
// here, so tests that care about the difference check the pointer first.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

class ProductionTest : public WiMaxTest {};

// The status sits in byte 11 of the reply, the last byte of a 12-byte frame. Statuses 4, 64 and 94
// have codes of their own, 0 is success, and 1 stands for a status without its own code, which
// ends as kErrUnexpectedReply.
TEST_F(ProductionTest, TheReplyStatusGivesItsOwnCodeWithTheResourceNameAndTheReplyDump)
{
    struct Case {
        BYTE status;
        HRESULT expected;
    } cases[] = {{0, S_OK}, {4, kErrStatus4}, {64, kErrStatus64}, {94, kErrStatus94}, {1, kErrUnexpectedReply}};
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Answer(Reply(12, c.status));
        // The error object belongs to the thread and outlives the call that set it. Clearing it
        // keeps the text of the previous row from being taken for the text of this one.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(tests->WriteNvmImage(), c.expected);
        const std::string text = TakeErrorText();
        if (c.expected == S_OK)
            continue;
        // The three inserts are looked for one by one. For this command the request dump is empty,
        // hence "request: ;", while the reply dump must show the header and then the status.
        EXPECT_NE(text.find("resource: Test server;"), std::string::npos) << text;
        EXPECT_NE(text.find("request: ;"), std::string::npos) << text;
        // Bytes are dumped as two lower-case hexadecimal digits, so status 94 is searched for as
        // ",5e" and status 64 as ",40". Together with ",69,00" that pins bytes 9, 10 and 11 of the
        // reply.
        char status[8];
        std::snprintf(status, sizeof status, ",%02x", c.status);
        EXPECT_NE(text.find(std::string("reply: 00,00,10,58,00,06,") ), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(",69,00") + status), std::string::npos) << text;
    }
}

// A reply without a byte 11 counts as success. The status 4 written by Reply is cut off by the
// resize to 11 bytes, so S_OK can only come from reading the absent byte as zero.
TEST_F(ProductionTest, AReplyThatEndsBeforeItsStatusReadsStatusZero)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    Bytes reply = Reply(12, 4);
    reply.resize(11);
    Answer(reply);
    EXPECT_EQ(tests->RunSlowClockConnectivityTest(), S_OK);
}

// The timeout is read anew for each exchange: a change made by put_Timeout applies from the next
// operation on, to the common StopTest as well as to the WiMAX commands.
TEST_F(ProductionTest, EachExchangeRunsWithTheObjectsTimeout)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    long timeout = 0;
    EXPECT_EQ(tests->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 15000);
    AnswerOk();
    EXPECT_EQ(tests->WriteNvmImage(), S_OK);
    EXPECT_EQ(tests->put_Timeout(2000), S_OK);
    AnswerOk();
    EXPECT_EQ(tests->StopTest(), S_OK);  // a common operation
    AnswerOk();
    EXPECT_EQ(tests->RunSlowClockConnectivityTest(), S_OK);
    // There is one entry per exchange, in order: the default of 15000 for the first command and
    // 2000 for the two after the change. Three entries also show that reading and setting the
    // property exchange nothing with the phone.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{15000, 2000, 2000}));
    EXPECT_EQ(tests->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 2000);
    EXPECT_EQ(tests->get_Timeout(nullptr), kErrNullPointer);
}

TEST_F(ProductionTest, TheSimpleCommandsSendTheirBytes)
{
    // One object runs the three commands in a row, so the frames in Sent() line up with the calls
    // by index.
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerOk(3);
    EXPECT_EQ(tests->WriteNvmImage(), S_OK);
    EXPECT_EQ(tests->RunSlowClockConnectivityTest(), S_OK);
    EXPECT_EQ(tests->StopTest(), S_OK);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // Shared frame layout: the resource is in byte 3, the message id 0x68 in byte 9, the command
    // in byte 10 and its parameter in byte 11. With nothing more to send, the frame ends at 12
    // bytes.
    for (const Bytes& frame : sent) {
        EXPECT_EQ(frame[3], kResource);
        EXPECT_EQ(frame[9], 0x68);
        EXPECT_EQ(frame.size(), 12u);
    }
    EXPECT_EQ(BytesAt(sent[0], 10, 2), (Bytes{0x2C, 0x00}));
    EXPECT_EQ(BytesAt(sent[1], 10, 2), (Bytes{0x2E, 0x00}));
    EXPECT_EQ(BytesAt(sent[2], 10, 2), (Bytes{0x00, 0x00}));
}

TEST_F(ProductionTest, TheLineConnectivityTestSendsItsLineCode)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    const long lines[] = {0, 1, 2, 3, 7, -1};
    const BYTE codes[] = {3, 0, 1, 2, 2, 2};
    for (long line : lines) {
        AnswerOk();
        EXPECT_EQ(tests->RunLineConnectivityTest(line), S_OK);
    }
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 6u);
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(BytesAt(sent[i], 10, 2), (Bytes{0x1E, codes[i]})) << lines[i];
}

TEST_F(ProductionTest, WriteMacAddressSendsTheSixBytesAndTakesItsStatusFromByte18)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // The command bytes 0x22 0x01 are followed by the six address bytes in the order they are
    // written and then two zero bytes, which makes 10 bytes after the 10-byte header and a frame
    // of 20. Both spellings of the digits must give these same bytes.
    const Bytes expected{0x22, 0x01, 0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00};
    for (const wchar_t* text : {L"0011AABBCCDD", L"0011aabbccdd"}) {
        Bytes reply = Reply(19, 0x07);  // byte 11 does not count
        reply[18] = 0x00;
        Answer(reply);
        EXPECT_EQ(tests->WriteMacAddress(ATL::CComBSTR(text)), S_OK);
    }
    // The reverse of the replies above: byte 11 says success and byte 18 says 64. A check of the
    // usual status byte would return S_OK here.
    Bytes refused = Reply(19, 0x00);
    refused[18] = 64;
    Answer(refused);
    EXPECT_EQ(tests->WriteMacAddress(ATL::CComBSTR(L"001E420AFF01")), kErrStatus64);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(BytesAt(sent[0], 10, 10), expected);
    EXPECT_EQ(BytesAt(sent[1], 10, 10), expected);
    EXPECT_EQ(sent[0].size(), 20u);
}

TEST_F(ProductionTest, WriteMacAddressRefusesAnythingButTwelveHexadecimalDigitsAndSendsNothing)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // A null text is treated like any other malformed address and gives kErrOutOfRange, not the
    // kErrNullPointer that a null out-pointer gives elsewhere.
    EXPECT_EQ(tests->WriteMacAddress(nullptr), kErrOutOfRange);
    // The empty text and those of 11 and 13 characters fail on length. The others have exactly 12
    // characters and fail only on a character that is no hexadecimal digit: a G at the end, a G in
    // the second place, and a leading space, which number parsers such as strtoul would skip.
    for (const wchar_t* text : {L"", L"0011AABBCCD", L"0011AABBCCDDE", L"0011AABBCCDG", L"00-11-AA-BB-C", L"1G1111111111",
                                L" 011AABBCCDD"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        ExpectFailureWithText(kErrOutOfRange, "outside its accepted range",
                              [&] { return tests->WriteMacAddress(ATL::CComBSTR(text)); });
    }
    // The address is checked before the exchange, so a refused text must not reach the phone and
    // overwrite what is stored there.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ProductionTest, ReadMacAddressFormatsBytes76To81WhenTheReplyHoldsThemAll)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    struct Case {
        size_t size;
        // The address occupies bytes 76 to 81, so 82 is the smallest size that holds it. At 81
        // bytes one byte is missing and the result is empty rather than a partly filled address;
        // the call itself still succeeds.
        const wchar_t* expected;
    } cases[] = {{76, L""}, {80, L""}, {81, L""}, {82, L"001E420AFF01"}, {124, L"001E420AFF01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The reply is built at full length and cut afterwards, because Put needs the bytes it
        // writes to exist.
        Bytes reply = Reply(124);
        Put(reply, 76, {0x00, 0x1E, 0x42, 0x0A, 0xFF, 0x01});
        reply.resize(c.size);
        Answer(reply);
        BSTR address = nullptr;
        EXPECT_EQ(tests->ReadMacAddress(&address), S_OK);
        // A reply that is too short still hands out an allocated, empty string. Text() would hide
        // a null here, so the pointer is checked before it is used, and the caller frees the
        // string in either case.
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(Text(address), c.expected);
        SysFreeString(address);
    }
    EXPECT_EQ(BytesAt(Sent()[0], 10, 2), (Bytes{0x1A, 0x00}));
    EXPECT_EQ(tests->ReadMacAddress(nullptr), kErrNullPointer);
    // Five replies were read by five requests; the call with the null pointer adds none, so the
    // argument is refused before anything is sent.
    EXPECT_EQ(Sent().size(), 5u);
}

// The full reply: texts with embedded zero bytes, address, nonce and version.
Bytes DeviceInfoReply()
{
    // Field positions: first text from 12, second from 44, address 76 to 81, nonce 82 to 89,
    // version 90 and 91, third text 92 to 123. The zero inside the first text must be skipped,
    // giving "WMX-1", and the '!' in the very last byte must be joined to "three" across the zeros
    // between them.
    Bytes reply = Reply(124);
    Put(reply, 12, {'W', 'M', 0, 'X', '-', '1'});
    Put(reply, 44, {'R', 'e', 'v', ' ', 'B'});
    Put(reply, 76, {0x00, 0x1E, 0x42, 0x0A, 0xFF, 0x01});
    Put(reply, 82, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    Put(reply, 90, {0x02, 0x1F});
    Put(reply, 92, {'t', 'h', 'r', 'e', 'e'});
    Put(reply, 123, {'!'});
    return reply;
}

// The members stand in the order used by the brace initialisers of the expected rows, so moving
// one means changing the rows as well.
struct DeviceTexts {
    std::wstring text1, text2, address, nonce, version, text3;
};

DeviceTexts ReadTexts(IWiMaxDeviceInfoData* info)
{
    DeviceTexts texts;
    // A table of getter and destination pairs lets the same checks run on each property: success,
    // a string that is not null even when the field was absent, and kErrNullPointer for a null
    // argument.
    std::pair<HRESULT (STDMETHODCALLTYPE IWiMaxDeviceInfoData::*)(BSTR*), std::wstring*> getters[] = {
        {&IWiMaxDeviceInfoData::get_InfoText1, &texts.text1},     {&IWiMaxDeviceInfoData::get_InfoText2, &texts.text2},
        {&IWiMaxDeviceInfoData::get_DeviceAddress, &texts.address}, {&IWiMaxDeviceInfoData::get_LockNonce, &texts.nonce},
        {&IWiMaxDeviceInfoData::get_NvmVersion, &texts.version},    {&IWiMaxDeviceInfoData::get_InfoText3, &texts.text3}};
    for (auto& getter : getters) {
        // Starting from null makes the check below meaningful, since a getter that succeeded
        // without setting its argument would leave the null in place.
        BSTR value = nullptr;
        EXPECT_EQ((info->*getter.first)(&value), S_OK);
        EXPECT_NE(value, nullptr);
        *getter.second = Text(value);
        SysFreeString(value);
        EXPECT_EQ((info->*getter.first)(nullptr), kErrNullPointer);
    }
    return texts;
}

TEST_F(ProductionTest, ReadDeviceInfoFillsTheFieldsTheReplyHoldsWhole)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // Fixed-size fields are taken whole or left empty, texts as far as they go. At 90 bytes the
    // nonce, ending at 89, is complete and the version is not; at 95 the third text has bytes 92
    // to 94 and reads "thr"; at 80 the address lacks two bytes and stays empty.
    struct Case {
        size_t size;
        DeviceTexts expected;
    } cases[] = {
        {124, {L"WMX-1", L"Rev B", L"001E420AFF01", L"0123456789ABCDEF", L"021F", L"three!"}},
        {90, {L"WMX-1", L"Rev B", L"001E420AFF01", L"0123456789ABCDEF", L"", L""}},
        {95, {L"WMX-1", L"Rev B", L"001E420AFF01", L"0123456789ABCDEF", L"021F", L"thr"}},
        {80, {L"WMX-1", L"Rev B", L"", L"", L"", L""}},
        {12, {L"", L"", L"", L"", L"", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes reply = DeviceInfoReply();
        reply.resize(c.size);
        Answer(reply);
        ATL::CComPtr<IWiMaxDeviceInfoData> info;
        ASSERT_EQ(tests->ReadDeviceInfo(&info), S_OK);
        ASSERT_TRUE(info);
        const DeviceTexts texts = ReadTexts(info);
        EXPECT_EQ(texts.text1, c.expected.text1);
        EXPECT_EQ(texts.text2, c.expected.text2);
        EXPECT_EQ(texts.address, c.expected.address);
        EXPECT_EQ(texts.nonce, c.expected.nonce);
        EXPECT_EQ(texts.version, c.expected.version);
        EXPECT_EQ(texts.text3, c.expected.text3);
    }
}

TEST_F(ProductionTest, RunBootIoTestKeepsTheValueEvenWhenTheStatusFails)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // Bytes 12 to 15 carry the value with the high byte first: 00 00 01 02 is 1 * 256 + 2 = 258.
    Bytes reply = Reply(16);
    Put(reply, 12, {0x00, 0x00, 0x01, 0x02});
    Answer(reply);
    long value = 0;
    EXPECT_EQ(tests->RunBootIoTest(&value), S_OK);
    EXPECT_EQ(value, 258);
    // Now the status fails while the value is present. The method stores the value before it
    // reports the status, so the caller gets both. 0x80000001 has its top bit set and therefore
    // arrives as a negative long.
    reply[11] = 4;
    Put(reply, 12, {0x80, 0x00, 0x00, 0x01});
    Answer(reply);
    EXPECT_EQ(tests->RunBootIoTest(&value), kErrStatus4);
    EXPECT_EQ(value, static_cast<long>(0x80000001u));
    EXPECT_EQ(BytesAt(Sent()[0], 10, 2), (Bytes{0x38, 0x00}));
    EXPECT_EQ(tests->RunBootIoTest(nullptr), kErrNullPointer);
    // Two frames for two replies: the call with the null pointer ended before its exchange.
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(ProductionTest, InitializeLineConnectivityTestsSendsTheCalibrationStartWithAnOptionalPreamble)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerOk(3);
    // The second and third arguments, 11 and 22 here and 0 in the later calls, leave no trace in
    // the frame, as sent[0] and sent[2] are compared with the same bytes.
    EXPECT_EQ(tests->InitializeLineConnectivityTests(2600000, 11, 22, VARIANT_FALSE), S_OK);
    EXPECT_EQ(tests->InitializeLineConnectivityTests(2600000, 0, 0, VARIANT_TRUE), S_OK);
    // Only VARIANT_TRUE, which is -1, asks for the preamble. The value 1 counts as false, so this
    // frame must equal the first one.
    EXPECT_EQ(tests->InitializeLineConnectivityTests(2600000, 0, 0, 1), S_OK);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // After the command comes the block count, 3, then the blocks, each with its id first and its
    // length in the fourth byte: 0x75 with 12 bytes, 0x76 with 8 and 0x70 with 20. The frequency
    // 2600000 is 0x27AC40, stored high byte first.
    const Bytes start{0x0A, 0x01, 0x00, 0x00, 0x00, 0x03,
                      0x75, 0x00, 0x00, 0x0C, 0x00, 0x27, 0xAC, 0x40, 0x01, 0x01, 0x05, 0x02,
                      0x76, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00,
                      0x70, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01, 0x00, 0x00};
    // Asking for 100 bytes goes beyond the 46 that are expected, so the comparison also fixes
    // where the frame ends.
    EXPECT_EQ(BytesAt(sent[0], 10, 100), start);
    EXPECT_EQ(BytesAt(sent[2], 10, 100), start);
    Bytes withPreamble = start;
    // The preamble is a block of its own, id 0x8B with 20 bytes, appended behind the others. The
    // count in byte 5 has to rise from 3 to 4 with it.
    withPreamble[5] = 4;
    const Bytes preamble{0x8B, 0x00, 0x00, 0x14, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    withPreamble.insert(withPreamble.end(), preamble.begin(), preamble.end());
    EXPECT_EQ(BytesAt(sent[1], 10, 100), withPreamble);
}

// The temperature detector calibration's exchanges: start, internal data 0, temperature, write.
void AnswerCalibration(WiMaxTest& test, short voltage, BYTE mode, BYTE writeStatus = 0)
{
    // Replies are consumed in the order they are queued, so this order has to follow the order in
    // which the calibration makes its exchanges. A test that stops early leaves the last ones
    // unused.
    test.AnswerOk(1);
    test.Answer(StatusReply(0, {}));
    test.Answer(TemperatureReply(voltage, 200, mode));
    test.Answer(Reply(12, writeStatus));
}

TEST_F(ProductionTest, CalibrateTemperatureDetectorWritesTheRoundedOffsetsHighFirst)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerCalibration(*this, 512, 2);
    ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
    ASSERT_EQ(tests->CalibrateTemperatureDetector(25.0, 3, &result), S_OK);
    ASSERT_TRUE(result);
    double low = 0, high = 0, voltage = 0;
    long mode = 0;
    VARIANT_BOOL valid = VARIANT_FALSE;
    EXPECT_EQ(result->get_LowRangeOffset(&low), S_OK);
    EXPECT_EQ(result->get_HighRangeOffset(&high), S_OK);
    EXPECT_EQ(result->get_HighRangeValid(&valid), S_OK);
    EXPECT_EQ(result->get_Voltage(&voltage), S_OK);
    EXPECT_EQ(result->get_DetectorMode(&mode), S_OK);
    // The high offset lies 591 above the low one: -88 + 591 = 503. The same distance appears in
    // the rounding test, 44.5 and 635.5.
    EXPECT_EQ(low, -88.0);
    EXPECT_EQ(high, 503.0);
    EXPECT_EQ(valid, VARIANT_TRUE);
    EXPECT_EQ(voltage, 512.0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(result->get_LowRangeOffset(nullptr), kErrNullPointer);
    EXPECT_EQ(result->get_HighRangeValid(nullptr), kErrNullPointer);

    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(BytesAt(sent[0], 10, 10), (Bytes{0x0C, 0x00, 0x00, 0x00, 0x00, 0x00}));  // mode 0: one zero byte
    EXPECT_EQ(BytesAt(sent[1], 10, 10), (Bytes{0x0E, 0x00}));
    EXPECT_EQ(BytesAt(sent[2], 10, 10), (Bytes{0x08, 0x00}));
    // In the frame 503 is 01 F7 and comes first; -88 follows as the 16-bit two's complement FF A8.
    EXPECT_EQ(BytesAt(sent[3], 10, 100),
              (Bytes{0x18, 0x01, 0x85, 0x00, 0x00, 0x0C, 0x01, 0xF7, 0xFF, 0xA8, 0x01, 0x00, 0x00, 0x00}));
}

TEST_F(ProductionTest, CalibrateTemperatureDetectorRoundsHalfAwayFromZero)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // V = 256: L = (25 - 19.5 + 0) * 8 = 44; with T = 25.0625 L = 44.5 -> 45, H = 635.5 -> 636.
    AnswerCalibration(*this, 256, 2);
    // 25.0625 is a multiple of one sixteenth, so the product with 8 is an exact half in binary and
    // the result depends on the rounding rule alone. Rounding halves to even would give 44 instead
    // of 45 for the low offset.
    ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
    ASSERT_EQ(tests->CalibrateTemperatureDetector(25.0625, 0, &result), S_OK);
    // The offsets start at byte 16, behind the command, its parameter and the four-byte block
    // header.
    EXPECT_EQ(BytesAt(Sent()[3], 16, 4), (Bytes{0x02, 0x7C, 0x00, 0x2D}));
    // L = -43.5 -> -44 (FF D4), H = 547.5 -> 548 (02 24).
    AnswerCalibration(*this, 256, 2);
    // The negative half tells this rule from adding 0.5 and taking the floor, which would turn
    // -43.5 into -43 instead of -44.
    ASSERT_EQ(tests->CalibrateTemperatureDetector(14.0625, 0, &result), S_OK);
    // Frames accumulate over both calibrations of four exchanges, so index 7 is the second write.
    EXPECT_EQ(BytesAt(Sent()[7], 16, 4), (Bytes{0x02, 0x24, 0xFF, 0xD4}));
}

TEST_F(ProductionTest, CalibrateTemperatureDetectorStopsBeforeTheWriteInAnotherDetectorMode)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerCalibration(*this, 512, 1);
    ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
    ExpectFailureWithText(kErrDetectorMode, "not in mode 2",
                          [&] { return tests->CalibrateTemperatureDetector(25.0, 3, &result); });
    EXPECT_FALSE(result);
    // Start, internal data and temperature were exchanged; the fourth reply was never asked for.
    // In a detector mode other than 2 the phone's stored offsets stay as they are.
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(ProductionTest, CalibrateTemperatureDetectorHandsOutItsResultOnlyWhenTheWriteSucceeds)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerCalibration(*this, 512, 2, 64);
    ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
    EXPECT_EQ(tests->CalibrateTemperatureDetector(25.0, 3, &result), kErrStatus64);
    // The offsets had been computed and sent, four frames in all, but the refused write means they
    // are not in force, so the caller gets the failure and no object.
    EXPECT_FALSE(result);
    EXPECT_EQ(tests->CalibrateTemperatureDetector(25.0, 3, nullptr), kErrNullPointer);
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(ProductionTest, CalibrateTemperatureDetectorRefusesOffsetsSixteenBitsCannotCarry)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    // The offsets grow by 8 per degree, so 8200 alone contributes 65600 and -4200 contributes
    // -33600, both outside the 16-bit range of -32768 to 32767. NaN and infinity must be caught
    // before the conversion to an integer, whose result C++ leaves undefined for them.
    const double temperatures[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   8200.0, -4200.0};
    for (double temperature : temperatures) {
        SCOPED_TRACE(temperature);
        // The unused write reply and the frames of the previous pass are dropped, so the count of
        // 3 below holds for each temperature on its own.
        m_phone->Reset();
        AnswerCalibration(*this, 0, 2);
        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
        EXPECT_EQ(tests->CalibrateTemperatureDetector(temperature, 0, &result), kErrOutOfRange);
        EXPECT_FALSE(result);
        EXPECT_EQ(Sent().size(), 3u);  // no write
    }
}

// Status sub-blocks of command 14, reached through the calibration's internal data read: a
// passing list goes on to the temperature read, whose detector mode 1 stops the calibration.
TEST_F(ProductionTest, EveryStatusSubBlockGivesItsOwnResult)
{
    // Builds a block of zeros with its id in byte 0 and the listed bytes set by index. Byte 1 is
    // left zero, so for these ids the reader cannot take the size from the block; it has to know
    // it from the id.
    auto block = [](BYTE id, size_t size, std::initializer_list<std::pair<size_t, BYTE>> bytes) {
        Bytes b(size, 0x00);
        b[0] = id;
        for (auto& byte : bytes)
            b[byte.first] = byte.second;
        return b;
    };
    // A list has an 8-byte header with its length in byte 1 and its block count in byte 7. It is
    // padded up to the stated length but never cut down to it, which lets a row state 16 for a
    // list that really takes 8 + 12 = 20 bytes.
    auto list = [](BYTE length, BYTE count, const Bytes& nested) {
        Bytes b{122, length, 0, 0, 0, 0, 0, count};
        b.insert(b.end(), nested.begin(), nested.end());
        b.resize(std::max<size_t>(b.size(), length), 0x00);
        return b;
    };
    const Bytes ok121 = block(121, 12, {});
    const Bytes bad121 = block(121, 12, {{8, 1}});
    // For id 123, byte 18 says whether it failed and byte 17 which failure it was; 0 to 2 have
    // their own codes and 3 falls back to kErrStatusBlock. Broken structure, such as a wrong
    // length, a block past an end or too high a count, gives that same general code.
    struct Case {
        const char* name;
        BYTE count;
        Bytes blocks;
        HRESULT expected;  // kErrDetectorMode: the list passed
    } cases[] = {
        {"count 0", 0, {}, kErrDetectorMode},
        {"121 passing", 1, ok121, kErrDetectorMode},
        {"121 failing", 1, bad121, kErrStatusBlock121},
        {"two blocks, the second failing", 2, [&] { Bytes b = ok121; b.insert(b.end(), bad121.begin(), bad121.end()); return b; }(),
         kErrStatusBlock121},
        {"123 failure 0", 1, block(123, 20, {{17, 0}, {18, 1}}), kErrStatusFailure0},
        {"123 failure 1", 1, block(123, 20, {{17, 1}, {18, 1}}), kErrStatusFailure1},
        {"123 failure 2", 1, block(123, 20, {{17, 2}, {18, 1}}), kErrStatusFailure2},
        {"123 failure 3", 1, block(123, 20, {{17, 3}, {18, 1}}), kErrStatusBlock},
        {"123 not failed", 1, block(123, 20, {{17, 1}, {18, 0}}), kErrDetectorMode},
        {"125", 1, block(125, 12, {}), kErrStatusBlock},
        {"128 byte 20", 1, block(128, 24, {{20, 1}}), kErrStatusBlock128},
        {"128 byte 21", 1, block(128, 24, {{21, 1}}), kErrStatusBlock128},
        {"129", 1, block(129, 16, {{12, 1}}), kErrStatusBlock129},
        {"122 passing", 1, list(20, 1, ok121), kErrDetectorMode},
        {"122 failing inside", 1, list(20, 1, bad121), kErrStatusBlock121},
        {"122 nested twice", 1, list(28, 1, list(20, 1, bad121)), kErrStatusBlock121},
        {"122 shorter than its header", 1, list(7, 0, {}), kErrStatusBlock},
        {"122 whose block passes its end", 1, list(16, 1, ok121), kErrStatusBlock},
        {"122 counting more than it holds", 1, list(20, 2, ok121), kErrStatusBlock},
        {"122 passing the reply's end", 1, Bytes{122, 40, 0, 0, 0, 0, 0, 0}, kErrStatusBlock},
        {"121 cut by the reply's end", 1, Bytes(ok121.begin(), ok121.begin() + 9), kErrStatusBlock},
        {"more blocks counted than sent", 2, ok121, kErrStatusBlock},
    };
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_phone->Reset();
        AnswerOk(1);
        Answer(StatusReply(c.count, c.blocks));
        // Detector mode 1 is what turns "the list passed" into a visible result: the calibration
        // goes on to this reply and stops there with kErrDetectorMode.
        Answer(TemperatureReply(0, 0, 1));
        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(tests->CalibrateTemperatureDetector(25.0, 0, &result), c.expected);
        const std::string text = TakeErrorText();
        // The text of kErrDetectorMode has no inserts, so the resource name can be expected only
        // from the status failures.
        if (c.expected != kErrDetectorMode) {
            EXPECT_NE(text.find("resource: Test server;"), std::string::npos) << text;
        }
    }
}

// A hostile chain of lists is walked in linear time.
TEST_F(ProductionTest, AChainOfOverlappingStatusListsEndsQuickly)
{
    // Each list is nothing but its own 8-byte header and yet claims 255 blocks. Were a list
    // allowed to read on behind its end, each one would walk those after it again, and the work
    // would multiply with every level. Held to its length, the first list has no room for a block
    // and ends the walk.
    Bytes blocks;
    for (int i = 0; i < 30; ++i)
        blocks.insert(blocks.end(), {122, 8, 0, 0, 0, 0, 0, 255});
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    AnswerOk(1);
    Answer(StatusReply(255, blocks));
    ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
    EXPECT_EQ(tests->CalibrateTemperatureDetector(25.0, 0, &result), kErrStatusBlock);
}

TEST_F(ProductionTest, TheHandOverRegistersOnceAsksForTheProductTypeAndTheReleaseUnregisters)
{
    {
        ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
        // The counts are taken right after CreateTests, which already includes the hand-over, so
        // one registration and one product type request are due by then.
        EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
        EXPECT_EQ(m_host->ProductTypeRequests(), 1);
        ATL::CComQIPtr<IConnectionPointContainer> container(tests);
        EXPECT_TRUE(container);
        ATL::CComQIPtr<ISupportErrorInfo> errorInfo(tests);
        ASSERT_TRUE(errorInfo);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWiMaxTests)), S_OK);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWiMaxTests3)), S_OK);
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    }
    // Leaving the inner scope released the pointers to the object, the queried interfaces
    // included. A sink still registered now would mean that the host keeps calling an object that
    // is gone, or that a reference leaked.
    EXPECT_EQ(m_host->ProductDetectionSinks(), 0);

    m_host->FailProductType(E_ACCESSDENIED);
    // Creation and hand-over are done separately here, because the hand-over is expected to fail
    // and its result has to be seen. The request count goes on from the first object, so 2 means
    // that this one did ask.
    ATL::CComPtr<IUnknown> object = CreateObject(CLSID_WiMaxTests);
    EXPECT_EQ(HandOver(object), E_ACCESSDENIED);
    EXPECT_EQ(m_host->ProductTypeRequests(), 2);
}

// Every reading method against replies cut at each length, from another resource, and of
// random bytes: a failure or the zeros of a short reply, never a crash; out-pointers stay null
// on failure.
TEST_F(ProductionTest, HostileRepliesToEveryReadingMethodFailOrReadZeros)
{
    ATL::CComPtr<IWiMaxTests3> tests = CreateTests();
    auto readAll = [&](const Bytes& reply) {
        // Eight copies cover the longest run: one exchange for each of the three plain reads and
        // up to four for the calibration.
        m_phone->Reset();
        for (int i = 0; i < 8; ++i)
            Answer(reply);
        BSTR address = nullptr;
        if (FAILED(tests->ReadMacAddress(&address))) {
            EXPECT_EQ(address, nullptr);
        }
        // SysFreeString accepts null, so no branch is needed for the failed case.
        SysFreeString(address);
        ATL::CComPtr<IWiMaxDeviceInfoData> info;
        if (FAILED(tests->ReadDeviceInfo(&info))) {
            EXPECT_FALSE(info);
        }
        long value = 0;
        // The result is not checked, since a short reply may succeed with a zero value and a
        // failing status still delivers one.
        tests->RunBootIoTest(&value);
        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> result;
        if (FAILED(tests->CalibrateTemperatureDetector(25.0, 0, &result))) {
            EXPECT_FALSE(result);
        }
    };
    const Bytes full = DeviceInfoReply();
    for (size_t length = 1; length <= full.size(); ++length)
        readAll(Bytes(full.begin(), full.begin() + length));

    Bytes otherResource = full;
    // Byte 3 is compared with the resource the request went to. A reply from another one is turned
    // down as kErrReplyMismatch, before its content is looked at.
    otherResource[3] = 0x59;
    m_phone->Reset();
    Answer(otherResource);
    BSTR address = nullptr;
    EXPECT_EQ(tests->ReadMacAddress(&address), kErrReplyMismatch);
    EXPECT_EQ(address, nullptr);

    Bytes otherMessage = full;
    // Here the resource is right and the message id in byte 9 is not, which gives a different
    // code, kErrUnexpectedReply.
    otherMessage[9] = 0x6A;
    m_phone->Reset();
    Answer(otherMessage);
    ATL::CComPtr<IWiMaxDeviceInfoData> info;
    EXPECT_EQ(tests->ReadDeviceInfo(&info), kErrUnexpectedReply);
    EXPECT_FALSE(info);

    // The fixed seed makes a failing round repeatable, as the standard defines the sequence of
    // mt19937.
    std::mt19937 random(27);
    for (int round = 0; round < 40; ++round) {
        // Sizes run from 8 to 167 bytes. The lower bound guarantees that byte 3 exists for the
        // assignment below.
        Bytes noise(8 + random() % 160);
        for (BYTE& byte : noise)
            byte = static_cast<BYTE>(random());
        // With a random resource nearly all rounds would end at the mismatch check. Setting the
        // right one lets the noise get further into the reading code.
        noise[3] = kResource;
        readAll(noise);
    }
}

}  // namespace
}  // namespace wimaxtest
