// CWwanTests and its two value objects through COM: the antenna test's result message taken in a
// later call, and the reference limits in 16-bit fixed point with 6 fraction bits.
#include <cmath>
#include <limits>
#include <random>

#include "tests/support/code_texts.h"
#include "tests/support/feature_fixture.h"
#include "vx_noncellularwireless.h"

namespace wwantest {
namespace {

using vx::test::Bytes;
using vx::test::BytesAt;
using vx::test::ExpectFailureWithText;
using vx::test::TakeErrorText;

constexpr BYTE kResource = 0x9F;
// Each of these codes has its top bit set, so as a signed HRESULT it is negative and FAILED()
// holds for it.
constexpr HRESULT kErrNoResult = static_cast<HRESULT>(0x84175000);
constexpr HRESULT kErrLimitsRefused = static_cast<HRESULT>(0x84175001);
constexpr HRESULT kErrUnexpectedMessage = static_cast<HRESULT>(0x84175002);
constexpr HRESULT kErrLimitsStatus9 = static_cast<HRESULT>(0x84175003);
constexpr HRESULT kErrLimitsUnreadable = static_cast<HRESULT>(0x84175004);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84175005);

// A message of the WWAN test server: the message id, then `fields` from byte 10.
Bytes Message(BYTE id, const Bytes& fields)
{
    // The two leading payload bytes land at frame bytes 8 and 9, which puts fields[0] at byte 10,
    // where the tests place the status of a result or reply.
    Bytes payload{0x00, id};
    payload.insert(payload.end(), fields.begin(), fields.end());
    return vx::test::Frame(kResource, payload);
}

// The antenna test result: status, count, then 4-byte entries with the value in the last two.
Bytes Result(BYTE status, std::initializer_list<std::pair<BYTE, BYTE>> values)
{
    // The count follows the list, so Result(0, {}) states a count of 0. A message whose count
    // disagrees with its entries has to be built with Message instead.
    Bytes fields{status, static_cast<BYTE>(values.size())};
    // The filler 0xAA, 0xBB makes a reader that takes the wrong half of an entry return a wrong
    // number. The value is high byte first: {0x01, 0x00} stands for 256.
    for (const auto& value : values)
        fields.insert(fields.end(), {0xAA, 0xBB, value.first, value.second});
    return Message(0x10, fields);
}

// Fixture for the tests that need the COM object: m_phone answers and records what is sent, and
// the object under test is created anew in each test, so no result carries over.
class WwanTest : public vx::test::FeatureTest {
protected:
    ATL::CComPtr<IWwanTests> CreateTests() { return Create<IWwanTests>(CLSID_WwanTests); }

    // The antenna test started with the phone answering `message`, then its result.
    HRESULT RunAntennaTest(IWwanTests* tests, const Bytes& message, IWwanAntennaTestResult** result)
    {
        // The answer has to be queued before the start, because it is the start's request that
        // sets it off. The returned HRESULT is that of the result call alone; a failed start is
        // reported by the EXPECT.
        m_phone->AnswerNext(message);
        EXPECT_EQ(tests->StartAntennaTest(1, 2), S_OK);
        return tests->GetAntennaTestResult(result);
    }
};

// The last two bytes of an entry form a signed 16-bit number divided by 64: 0xFFC0 is -64 and
// gives -1.0, 0x7FFF is 32767 and gives 511.984375. With two entries the second one counts: 0x0100
// is 256, so 4.0 and not the first entry's 1.0.
TEST_F(WwanTest, TheAntennaResultIsTheLastEntrysValueInSixtyFourths)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    struct Case {
        Bytes message;
        double value;
    } cases[] = {
        {Result(3, {{0xFF, 0xC0}}), -1.0},
        {Result(3, {{0x00, 0x40}}), 1.0},
        {Result(3, {{0x7F, 0xFF}}), 511.984375},
        {Result(3, {{0x80, 0x00}}), -512.0},
        {Result(3, {{0x00, 0x40}, {0x01, 0x00}}), 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ATL::CComPtr<IWwanAntennaTestResult> result;
        ASSERT_EQ(RunAntennaTest(tests, c.message, &result), S_OK);
        ASSERT_TRUE(result);
        long status = 0;
        double value = 0;
        EXPECT_EQ(result->get_Status(&status), S_OK);
        EXPECT_EQ(result->get_Value(&value), S_OK);
        EXPECT_EQ(status, 3);
        // Exact comparison works here because a multiple of 1/64 in this range has an exact
        // double.
        EXPECT_EQ(value, c.value);
    }
    // Each wait runs with 5000 ms.
    for (DWORD timeout : ReceiveTimeouts())
        EXPECT_EQ(timeout, 5000u);
}

TEST_F(WwanTest, StartAntennaTestSendsBothArgumentsLowBytesSecondFirst)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    EXPECT_EQ(tests->StartAntennaTest(0x1234, 0x56), S_OK);
    const std::vector<Bytes> sent = m_phone->SentFrames();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][3], kResource);
    // From the message id on, 0x56 (second argument) comes before 0x34, the low byte of 0x1234;
    // the high byte 0x12 is dropped. The limit of 100 reaches past the frame, so the comparison
    // also proves that nothing follows.
    EXPECT_EQ(BytesAt(sent[0], 9, 100), (Bytes{0x0F, 0x02, 0x01, 0x0D, 0x04, 0x56, 0x34}));
    // Starting only sends. The wait for the phone belongs to GetAntennaTestResult, so no receive
    // may have run yet.
    EXPECT_TRUE(ReceiveTimeouts().empty());
}

TEST_F(WwanTest, AMissingOrWrongResultMessageFails)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    ATL::CComPtr<IWwanAntennaTestResult> result;
    EXPECT_EQ(tests->GetAntennaTestResult(&result), kErrNoResult);  // nothing was sent, nothing came
    EXPECT_FALSE(result);

    // Each message breaks one condition and is otherwise plausible. The third states two entries,
    // which need 8 bytes, but holds 6; the last has the right id and a complete entry but comes
    // from resource 0x58.
    struct Case {
        const char* name;
        Bytes message;
    } cases[] = {
        {"count 0", Result(0, {})},
        {"another message", Message(0x11, {0x00, 0x01, 0, 0, 0x00, 0x40})},
        {"entries the message does not hold", Message(0x10, {0x00, 0x02, 0, 0, 0x00, 0x40, 0, 0})},
        {"a result from another resource", vx::test::Frame(0x58, {0x00, 0x10, 0x00, 0x01, 0, 0, 0x00, 0x40})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request dump is that of the StartAntennaTest call before it; its fourth byte, 9f, is
        // kResource.
        ExpectFailureWithText(kErrUnexpectedMessage, "request: 00,00,10,9f", [&] {
            return RunAntennaTest(tests, c.message, &result);
        });
        EXPECT_FALSE(result);
    }
    // After the reset no answer is queued, so the start still succeeds and the failure shows up
    // only in the later result call.
    m_phone->Reset();
    ExpectFailureWithText(kErrNoResult, "No antenna test result", [&] {
        EXPECT_EQ(tests->StartAntennaTest(1, 2), S_OK);
        return tests->GetAntennaTestResult(&result);
    });
    EXPECT_EQ(tests->GetAntennaTestResult(nullptr), kErrNullPointer);
}

TEST_F(WwanTest, AResultBeforeAnyStartHasAnEmptyRequestInsert)
{
    // No StartAntennaTest runs in this test, so there is no antenna request to dump, although
    // GetReferenceLimits has sent a request of its own.
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    // A message that arrives unasked is taken by the wait.
    m_phone->AnswerNext(Message(0x22, {0x00, 0x01}));
    ATL::CComPtr<IWwanReferenceLimits> limits;
    ASSERT_EQ(tests->GetReferenceLimits(&limits), S_OK);  // opens the stream
    const std::vector<PhoneRegistrationInfo> registrations = m_phone->Registrations();
    ASSERT_EQ(registrations.size(), 1u);
    // A count of 0 makes the message fail as unexpected, which is the error whose text carries the
    // request insert.
    Bytes unasked = Result(0, {});
    // Byte 7 takes the object id the stream registered with, so that the message reaches it. The
    // id is known only after the stream has been opened above.
    unasked[7] = registrations[0].objectId;
    m_phone->SendIndication(unasked);
    ATL::CComPtr<IWwanAntennaTestResult> result;
    // Clears the thread's error object, so that the text taken below can only come from the next
    // call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(tests->GetAntennaTestResult(&result), kErrUnexpectedMessage);
    const std::string text = TakeErrorText();
    EXPECT_NE(text.find("request: ;"), std::string::npos) << text;
    EXPECT_NE(text.find("resource: WWAN test server"), std::string::npos) << text;
}

TEST_F(WwanTest, SetReferenceLimitsSendsFixedPointAndChecksTheReply)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    struct Case {
        double limit1, limit2;
        Bytes bytes;
    } cases[] = {
        {1.5, 0.25, {0x00, 0x60, 0x00, 0x10}},
        {-1.0, -0.5, {0xFF, 0xC0, 0xFF, 0xE0}},
        {-512.0, 511.984375, {0x80, 0x00, 0x7F, 0xFF}},
        {0.0078125, -0.0078125, {0x00, 0x01, 0xFF, 0xFF}},  // halves round away from zero
    };
    for (const Case& c : cases) {
        m_phone->Reset();
        m_phone->AnswerNext(Message(0x20, {0x00}));
        EXPECT_EQ(tests->SetReferenceLimits(c.limit1, c.limit2), S_OK);
        const Bytes frame = m_phone->SentFrames().at(0);
        // The sub-block's length byte, 0x08, counts its own id and length bytes too: 2 bytes of
        // header, 4 of limits and the 2 zero bytes checked below.
        EXPECT_EQ(BytesAt(frame, 9, 5), (Bytes{0x1F, 0x00, 0x01, 0x10, 0x08}));
        EXPECT_EQ(BytesAt(frame, 14, 100), (Bytes{c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3], 0x00, 0x00}));
    }
    // Removes the last case's frame, without which the check for no sent frames after the loop
    // would fail.
    m_phone->Reset();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 512.0 would scale to 32768, one more than a signed 16-bit number holds. NaN is listed
    // because every ordered comparison with it is false, so a check that only looks for values
    // below or above the bounds would let it through.
    for (double refused : {512.0, -512.01, nan, std::numeric_limits<double>::infinity()}) {
        ExpectFailureWithText(E_INVALIDARG, "not valid: a reference limit must lie",
                              [&] { return tests->SetReferenceLimits(refused, 0); });
        EXPECT_EQ(tests->SetReferenceLimits(0, refused), E_INVALIDARG);
    }
    // The range check comes before the send: a refused limit in either position leaves the phone
    // untouched.
    EXPECT_TRUE(m_phone->SentFrames().empty());

    m_phone->AnswerNext(Message(0x20, {0x01}));
    ExpectFailureWithText(kErrLimitsRefused, "refused", [&] { return tests->SetReferenceLimits(1, 1); });
    m_phone->AnswerNext(Message(0x22, {0x00}));
    ExpectFailureWithText(kErrUnexpectedMessage, "resource: WWAN test server", [&] {
        return tests->SetReferenceLimits(1, 1);
    });
    // A reply that ends before its status byte has no status to pass.
    m_phone->AnswerNext(Message(0x20, {}));
    ExpectFailureWithText(kErrUnexpectedMessage, "resource: WWAN test server", [&] {
        return tests->SetReferenceLimits(1, 1);
    });
}

TEST_F(WwanTest, GetReferenceLimitsTestsTheCountBeforeTheStatus)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    // Status 0 and count 1, then the sub-block with 0x0060 (96 / 64 = 1.5) and 0xFFC0 (-64 / 64 =
    // -1.0). Its length byte says 8 while 6 bytes are present, and the read still succeeds.
    m_phone->AnswerNext(Message(0x22, {0x00, 0x01, 0x10, 0x08, 0x00, 0x60, 0xFF, 0xC0}));
    ATL::CComPtr<IWwanReferenceLimits> limits;
    ASSERT_EQ(tests->GetReferenceLimits(&limits), S_OK);
    double limit1 = 0, limit2 = 0;
    EXPECT_EQ(limits->get_Limit1(&limit1), S_OK);
    EXPECT_EQ(limits->get_Limit2(&limit2), S_OK);
    EXPECT_EQ(limit1, 1.5);
    EXPECT_EQ(limit2, -1.0);
    // The request ends with the message id at byte 9; it has no fields.
    EXPECT_EQ(m_phone->SentFrames().at(0).size(), 10u);
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return limits->get_Limit1(nullptr); });

    // The fields are status, then count. Status 9 with count 0 is an unexpected message, and only
    // with count 1 does the status choose the error: 9 has its own code, 3 gives the unreadable
    // one. A count of 2 fails even with status 0.
    struct Case {
        Bytes fields;
        HRESULT expected;
    } cases[] = {
        {{0x09, 0x00}, kErrUnexpectedMessage},
        {{0x09, 0x01}, kErrLimitsStatus9},
        {{0x03, 0x01}, kErrLimitsUnreadable},
        {{0x00, 0x02}, kErrUnexpectedMessage},
    };
    for (const Case& c : cases) {
        m_phone->AnswerNext(Message(0x22, c.fields));
        // The successful read above left a pointer here. It has to go before the address is taken
        // again, as CComPtr asserts on a non-null pointer in debug builds, and the check for null
        // below needs it gone.
        limits.Release();
        EXPECT_EQ(tests->GetReferenceLimits(&limits), c.expected);
        EXPECT_FALSE(limits);
    }
    // Status and count are good here, so it is the id 0x20, that of the reply to setting the
    // limits, which makes the read fail.
    m_phone->AnswerNext(Message(0x20, {0x00, 0x01}));
    EXPECT_EQ(tests->GetReferenceLimits(&limits), kErrUnexpectedMessage);
    EXPECT_EQ(tests->GetReferenceLimits(nullptr), kErrNullPointer);
}

TEST_F(WwanTest, TheValueObjectsAreCreatableAndStartAtZero)
{
    ATL::CComPtr<IWwanAntennaTestResult> result = Create<IWwanAntennaTestResult>(CLSID_WwanAntennaTestResult, false);
    ATL::CComPtr<IWwanReferenceLimits> limits = Create<IWwanReferenceLimits>(CLSID_WwanReferenceLimits, false);
    ASSERT_TRUE(result && limits);
    // The variables start at -1 so that a getter which returns S_OK without writing would be
    // noticed.
    long status = -1;
    double value = -1, limit1 = -1, limit2 = -1;
    EXPECT_EQ(result->get_Status(&status), S_OK);
    EXPECT_EQ(result->get_Value(&value), S_OK);
    EXPECT_EQ(limits->get_Limit1(&limit1), S_OK);
    EXPECT_EQ(limits->get_Limit2(&limit2), S_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(limit1, 0.0);
    EXPECT_EQ(limit2, 0.0);
    EXPECT_EQ(result->get_Status(nullptr), kErrNullPointer);
    EXPECT_EQ(result->get_Value(nullptr), kErrNullPointer);
    EXPECT_EQ(limits->get_Limit2(nullptr), kErrNullPointer);
    ATL::CComQIPtr<ISupportErrorInfo> info(result);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(__uuidof(IWwanAntennaTestResult)), S_OK);
}

TEST_F(WwanTest, OnlyTheResultMethodTraces)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    // Drops what creating the object logged, so that only the two calls below are counted.
    m_host->ClearLog();
    m_phone->AnswerNext(Result(0, {{0x00, 0x40}}));
    EXPECT_EQ(tests->StartAntennaTest(1, 2), S_OK);
    ATL::CComPtr<IWwanAntennaTestResult> result;
    EXPECT_EQ(tests->GetAntennaTestResult(&result), S_OK);
    int traces = 0;
    for (const auto& record : m_host->LogRecords()) {
        // Records that mention Stream are left out; those remaining must name
        // GetAntennaTestResult, so a record from StartAntennaTest would fail the test.
        if (record.text.find("CWwanTests::") != std::string::npos && record.text.find("Stream") == std::string::npos) {
            EXPECT_NE(record.text.find("CWwanTests::GetAntennaTestResult"), std::string::npos) << record.text;
            ++traces;
        }
    }
    // One call of GetAntennaTestResult writes two records.
    EXPECT_EQ(traces, 2);
}

// The message errors read the resource name, the request dump and the message dump.
TEST(WwanCodeTexts, EveryWwanCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrNoResult, 0),
        VX_CODE_TEXT(kErrLimitsRefused, 3),
        VX_CODE_TEXT(kErrUnexpectedMessage, 3),
        VX_CODE_TEXT(kErrLimitsStatus9, 3),
        VX_CODE_TEXT(kErrLimitsUnreadable, 3),
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(E_INVALIDARG, 1),  // the limits' range
    };
    vx::test::ExpectCodeTexts("vx_noncellularwireless_lib.dll", rows);
}

// Result and limits messages cut at every length and of random bytes.
TEST_F(WwanTest, HostileMessagesFailAndHandOutNothing)
{
    ATL::CComPtr<IWwanTests> tests = CreateTests();
    // Feeds the same bytes to both readers. A message that happens to be accepted is fine; what
    // must hold is that a failing call leaves the out pointer null.
    auto readAll = [&](const Bytes& message) {
        m_phone->Reset();
        ATL::CComPtr<IWwanAntennaTestResult> result;
        if (FAILED(RunAntennaTest(tests, message, &result))) {
            EXPECT_FALSE(result);
        }
        Bytes reply = message;
        // Sets the id the limits reader expects, so that the bytes after it get parsed; messages
        // of 9 bytes or fewer have no id byte to change.
        if (reply.size() > 9)
            reply[9] = 0x22;
        m_phone->AnswerNext(reply);
        ATL::CComPtr<IWwanReferenceLimits> limits;
        if (FAILED(tests->GetReferenceLimits(&limits))) {
            EXPECT_FALSE(limits);
        }
    };
    const Bytes full = Result(0, {{0x01, 0x02}, {0x03, 0x04}});
    // The upper bound is included, so the uncut message runs through the readers as well.
    for (size_t length = 1; length <= full.size(); ++length)
        readAll(Bytes(full.begin(), full.begin() + length));
    // The fixed seed gives the same messages on each run, so a failure can be repeated.
    std::mt19937 random(141);
    for (int round = 0; round < 40; ++round) {
        // Sizes run from 8 to 67 bytes, so byte 3 exists for the resource written below.
        Bytes noise(8 + random() % 60);
        for (BYTE& byte : noise)
            byte = static_cast<BYTE>(random());
        noise[3] = kResource;
        readAll(noise);
    }
}

}  // namespace
}  // namespace wwantest
