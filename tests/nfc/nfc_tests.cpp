// CNfc through COM: the server chosen by the product configuration, the requests each operation
// sends, and what replies and indications make of it.
#include "tests/nfc/nfc_fixture.h"

#include <functional>
#include <random>

using namespace nfctest;
using vx::test::TakeErrorText;

namespace {

// The casts are needed because these values exceed the positive range of the signed 32-bit
// HRESULT.
constexpr HRESULT kErrBadMode = static_cast<HRESULT>(0x84177000);
constexpr HRESULT kErrServerFailure = static_cast<HRESULT>(0x84177001);
constexpr HRESULT kErrUnexpectedMessage = static_cast<HRESULT>(0x84177002);
constexpr HRESULT kErrBadServerType = static_cast<HRESULT>(0x84177003);
constexpr HRESULT kErrProductionRefused = static_cast<HRESULT>(0x84177004);
constexpr HRESULT kErrProductionReply = static_cast<HRESULT>(0x84177005);
constexpr HRESULT kErrProductionIndication = static_cast<HRESULT>(0x84177006);
constexpr HRESULT kErrNormalReply = static_cast<HRESULT>(0x84177007);
constexpr HRESULT kErrNormalIndication = static_cast<HRESULT>(0x84177008);
constexpr HRESULT kErrSwpReply = static_cast<HRESULT>(0x84177009);
constexpr HRESULT kErrFirmware8 = static_cast<HRESULT>(0x8417700A);
constexpr HRESULT kErrFirmware24 = static_cast<HRESULT>(0x8417700B);
constexpr HRESULT kErrFirmware31 = static_cast<HRESULT>(0x8417700E);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x8417700F);
// Expected when the reply comes from a resource other than the one asked.
constexpr HRESULT kErrReplyMismatch = static_cast<HRESULT>(0x8400A00C);
constexpr HRESULT kNoValue = static_cast<HRESULT>(0x80004005);  // E_FAIL: the host's node has no such value

// The phone's reply carries the request id plus one and its indication the id plus two, so these
// four leave room for each other: 0x50-0x52, 0x53-0x55, 0x56-0x58.
constexpr BYTE kProduction = 0x50;
constexpr BYTE kNormal = 0x53;
constexpr BYTE kSwp = 0x56;
constexpr BYTE kFirmware = 0x86;
// The APE server has one request id for both operations; the byte after it selects the SWP test
// (1) or the firmware download (2).
constexpr BYTE kApeRequest = 0x70;

// Bytes 9 on of a sent frame.
Bytes From9(const Bytes& frame)
{
    // Frames of nine bytes or fewer have no payload, and begin() + 9 would run past the end of a
    // shorter one.
    return frame.size() > 9 ? Bytes(frame.begin() + 9, frame.end()) : Bytes();
}

// High byte first: 0x00010203 becomes 00 01 02 03.
Bytes Be32(unsigned long value)
{
    return {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
            static_cast<BYTE>(value)};
}

// SWP indication fields after its status byte: bytes 11-24.
Bytes SwpFields(unsigned long failedStep, BYTE count, unsigned identifier, BYTE reason)
{
    // Index i here is frame byte 11 + i. The failed step therefore lands in bytes 12-15, the count
    // in 19, the identifier in 20-21 and the reason in 24; the rest stay zero.
    Bytes fields(14, 0x00);
    const Bytes step = Be32(failedStep);
    std::copy(step.begin(), step.end(), fields.begin() + 1);
    fields[8] = count;
    fields[9] = static_cast<BYTE>(identifier >> 8);
    fields[10] = static_cast<BYTE>(identifier);
    fields[13] = reason;
    return fields;
}

// Runs each Kel operation the same way: (name, request id, call).
struct Operation {
    const char* name;
    BYTE requestId;
    std::function<HRESULT(INfc*)> call;
};

// The hostile-message test runs its whole set of damaged frames against each entry, so an
// operation added here is covered there as well. Each call must be repeatable on the same object.
std::vector<Operation> KelOperations()
{
    return {
        {"production mode", kProduction, [](INfc* nfc) { return nfc->SetNfcMode(0, 1000); }},
        {"normal mode", kNormal, [](INfc* nfc) { return nfc->SetNfcMode(1, 1000); }},
        {"swp test",
         kSwp,
         [](INfc* nfc) {
             ATL::CComPtr<INfcSwpTestResults> results;
             const HRESULT hr = nfc->RunSingleWireProtocolTest(1000, &results);
             // A results object must come back exactly when the call succeeds; checked here, it
             // holds for damaged messages too.
             EXPECT_EQ(SUCCEEDED(hr), results != nullptr);
             return hr;
         }},
        {"firmware download", kFirmware,
         [](INfc* nfc) {
             long value = -1;
             return nfc->UpgradeFirmware(VARIANT_TRUE, 1000, &value);
         }},
    };
}

// ---- configuration ----------------------------------------------------------------------------

TEST_F(NfcTest, ServerTypeIsReadBeforeAnythingIsSent)
{
    struct Case {
        const wchar_t* serverType;  // null: no value in the configuration
        HRESULT expected;
        size_t sent;
        const char* text;  // in the error text, or in a level-3 log record when no error text
    };
    // The comparison is exact, including case: "apetest" and "NFC" are refused just like an empty
    // string. A missing value is a different outcome, E_FAIL from the host, whose decimal form
    // -2147467259 appears in the log text.
    const Case cases[] = {
        {L"Nfc", S_OK, 1, nullptr},
        {L"ApeTest", S_OK, 0, nullptr},  // the APE server has no modes to switch
        {L"apetest", kErrBadServerType, 0, "ApeTest"},
        {L"NFC", kErrBadServerType, 0, "ApeTest"},
        {L"", kErrBadServerType, 0, "ApeTest"},
        {nullptr, kNoValue, 0, "Unable to read configuration, -2147467259"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverType ? testing::PrintToString(std::wstring(c.serverType)) : "no value");
        ResetPhone();
        // The log count below must be one per case, so records of earlier cases have to go.
        m_host->ClearLog();
        ATL::CComPtr<INfc> nfc = CreateNfc(c.serverType);
        // Scripted for every case, so a refused server type is shown by the count of sent frames
        // and not by a silent phone.
        Answer(kProduction, KelAnswer(kProduction, 0, 0));
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(nfc->SetNfcMode(0, 1000), c.expected);
        EXPECT_EQ(Sent().size(), c.sent);
        // A bad server type is reported through COM error info, a failed read only through the
        // log.
        if (c.expected == kErrBadServerType)
            EXPECT_NE(TakeErrorText().find(c.text), std::string::npos);
        else if (c.text)
            EXPECT_EQ(LogWith(c.text).size(), 1u);
    }
}

// The service is made to fail only after CreateNfc, because the hand-over in there must still
// succeed. The call then returns the host's code as it is, before any frame goes out.
TEST_F(NfcTest, NoFrameworkServiceIsReturnedUnchanged)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    m_host->FailService(vx::host::Service::Framework, E_ACCESSDENIED);
    EXPECT_EQ(nfc->SetNfcMode(0, 1000), E_ACCESSDENIED);
    EXPECT_TRUE(Sent().empty());
}

// One object is used throughout, so a server type cached at creation or at the first call would
// show up. Mode 5 tells the two apart without any phone traffic: the APE server ignores the mode,
// the Nfc server rejects it.
TEST_F(NfcTest, EachCallReadsTheServerTypeAgain)
{
    ATL::CComPtr<INfc> nfc = CreateNfc(L"ApeTest");
    EXPECT_EQ(nfc->SetNfcMode(5, 1000), S_OK);
    EXPECT_TRUE(Sent().empty());
    SetServerType(L"Nfc");
    EXPECT_EQ(nfc->SetNfcMode(5, 1000), kErrBadMode);
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(TakeErrorText().find("mode"), std::string::npos);
}

// ---- requests -----------------------------------------------------------------------------------

TEST_F(NfcTest, RequestsAsTheServersExpectThem)
{
    struct Case {
        const wchar_t* serverType;
        std::function<HRESULT(INfc*)> call;
        BYTE resource;
        Bytes from9;
    };
    auto swp = [](INfc* nfc) {
        ATL::CComPtr<INfcSwpTestResults> results;
        return nfc->RunSingleWireProtocolTest(1000, &results);
    };
    // Builds a call for one flag value; the inner lambda captures the flag by value because it
    // outlives this function call.
    auto firmware = [](VARIANT_BOOL flag) {
        return [flag](INfc* nfc) {
            long value = 0;
            return nfc->UpgradeFirmware(flag, 1000, &value);
        };
    };
    // Only VARIANT_TRUE, which is -1, sets the firmware byte. A plain 1 is sent as 0, the same as
    // VARIANT_FALSE.
    const Case cases[] = {
        {L"Nfc", [](INfc* nfc) { return nfc->SetNfcMode(0, 1000); }, kKel, {0x50, 0x00, 0x00}},
        {L"Nfc", [](INfc* nfc) { return nfc->SetNfcMode(1, 1000); }, kKel, {0x53, 0x00, 0x00}},
        {L"Nfc", swp, kKel, {0x56, 0x01, 0x00}},
        {L"Nfc", firmware(VARIANT_TRUE), kKel, {0x86, 0x01, 0x00}},
        {L"Nfc", firmware(1), kKel, {0x86, 0x00, 0x00}},
        {L"Nfc", firmware(VARIANT_FALSE), kKel, {0x86, 0x00, 0x00}},
        {L"ApeTest", swp, kApe, {0x70, 0x01, 0x00}},
        {L"ApeTest", firmware(VARIANT_TRUE), kApe, {0x70, 0x02, 0x00}},
    };
    for (const Case& c : cases) {
        ResetPhone();
        ATL::CComPtr<INfc> nfc = CreateNfc(c.serverType);
        // Fourteen zero bytes after the status are enough for the SWP fields and for the four-byte
        // firmware value, so one answer shape serves all operations.
        for (BYTE id : {kProduction, kNormal, kSwp, kFirmware})
            Answer(id, KelAnswer(id, 0, 0, Bytes(14, 0x00)));
        // The APE server sends a reply and no indication.
        AnswerRaw(kApeRequest, Message(kApe, {0x71, 0x00}));
        EXPECT_EQ(c.call(nfc), S_OK);
        const auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 12u);
        // The length field is 6 for a 12-byte frame, since it counts from byte 6. Bytes 7 and 8
        // are left out of the comparison: they carry the sender and transaction, which the stream
        // chooses.
        EXPECT_EQ(Bytes(sent[0].begin(), sent[0].begin() + 7), (Bytes{0x00, 0x00, 0x10, c.resource, 0x00, 0x06, 0x00}));
        EXPECT_EQ(From9(sent[0]), c.from9);
    }
}

// The null check has to come before the exchange, so that a wrong call leaves the phone untouched.
// Both methods must also set an error text, not just return E_POINTER.
TEST_F(NfcTest, NullOutPointersSendNothing)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(nfc->RunSingleWireProtocolTest(1000, nullptr), E_POINTER);
    EXPECT_NE(TakeErrorText().find("pointer argument is null"), std::string::npos);
    EXPECT_EQ(nfc->UpgradeFirmware(VARIANT_TRUE, 1000, nullptr), E_POINTER);
    EXPECT_NE(TakeErrorText().find("pointer argument is null"), std::string::npos);
    EXPECT_TRUE(Sent().empty());
}

// ---- outcomes -----------------------------------------------------------------------------------

TEST_F(NfcTest, ReplyAndIndicationOutcomes)
{
    struct Case {
        const char* name;
        std::function<HRESULT(INfc*)> call;
        nfctest::Answer answer;
        BYTE requestId;
        HRESULT expected;
    };
    auto mode = [](long m) { return [m](INfc* nfc) { return nfc->SetNfcMode(m, 1000); }; };
    auto firmware = [](INfc* nfc) {
        long value = 0;
        return nfc->UpgradeFirmware(VARIANT_TRUE, 1000, &value);
    };
    auto swp = [](INfc* nfc) {
        ATL::CComPtr<INfcSwpTestResults> results;
        return nfc->RunSingleWireProtocolTest(1000, &results);
    };
    nfctest::Answer wrongReplyId = KelAnswer(kProduction, 0, 0);
    // The right reply id would be 0x51; 0x54 belongs to the normal-mode reply.
    wrongReplyId.reply[0] = 0x54;
    nfctest::Answer wrongIndicationId = KelAnswer(kNormal, 0, 0);
    // The right indication id would be 0x55; 0x52 belongs to production mode.
    wrongIndicationId.indication[0] = 0x52;
    // The same status can mean different things in the two messages. Firmware status 24 has its
    // own code in the indication but gives the general server failure in the reply, while 8 maps
    // to one code in both. A firmware status without a code of its own, such as 99, falls back to
    // the server failure. An SWP indication status is a test result, so 9 still returns S_OK. A
    // good firmware status with two value bytes instead of four counts as an unexpected message.
    const Case cases[] = {
        {"production refused", mode(0), KelAnswer(kProduction, 0x17, 0), kProduction, kErrProductionRefused},
        {"production reply 1", mode(0), KelAnswer(kProduction, 0x01, 0), kProduction, kErrProductionReply},
        {"production indication 3", mode(0), KelAnswer(kProduction, 0, 0x03), kProduction, kErrProductionIndication},
        {"production reply id 0x54", mode(0), wrongReplyId, kProduction, kErrUnexpectedMessage},
        {"normal reply 2", mode(1), KelAnswer(kNormal, 0x02, 0), kNormal, kErrNormalReply},
        {"normal indication 1", mode(1), KelAnswer(kNormal, 0, 0x01), kNormal, kErrNormalIndication},
        {"normal indication id", mode(1), wrongIndicationId, kNormal, kErrUnexpectedMessage},
        {"swp reply 4", swp, KelAnswer(kSwp, 0x04, 0), kSwp, kErrSwpReply},
        {"swp indication 9 passes", swp, KelAnswer(kSwp, 0, 0x09, SwpFields(3, 0, 0, 0)), kSwp, S_OK},
        {"firmware reply 24", firmware, KelAnswer(kFirmware, 24, 0), kFirmware, kErrServerFailure},
        {"firmware indication 24", firmware, KelAnswer(kFirmware, 0, 24, Be32(0)), kFirmware, kErrFirmware24},
        {"firmware reply 8", firmware, KelAnswer(kFirmware, 8, 0), kFirmware, kErrFirmware8},
        {"firmware indication 8", firmware, KelAnswer(kFirmware, 0, 8, Be32(0)), kFirmware, kErrFirmware8},
        {"firmware reply 31", firmware, KelAnswer(kFirmware, 31, 0), kFirmware, kErrFirmware31},
        {"firmware indication 99", firmware, KelAnswer(kFirmware, 0, 99, Be32(0)), kFirmware, kErrServerFailure},
        {"firmware value cut short", firmware, KelAnswer(kFirmware, 0, 0, {0x00, 0x01}), kFirmware,
         kErrUnexpectedMessage},
    };
    ATL::CComPtr<INfc> nfc = CreateNfc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPhone();
        Answer(c.requestId, c.answer);
        // TakeErrorText below must see only what this case's call has set.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(nfc), c.expected);
        // Taken right after the call, before anything else can change the thread's error info.
        const std::string text = TakeErrorText();
        if (FAILED(c.expected)) {
            // The three inserts: the resource's name, the request dump, the dump just received.
            char request[32];
            // First seven bytes of the request as dumped in the text: 96 is kKel and 00,06 the
            // length of a 12-byte frame.
            std::snprintf(request, sizeof request, "00,00,10,96,00,06,00");
            EXPECT_NE(text.find(request), std::string::npos) << text;
        }
        // The indication follows only a good reply; nothing else is waited for.
        EXPECT_EQ(ReceiveTimeouts().size(), (c.answer.reply[1] == 0 && c.answer.reply[0] == c.requestId + 1) ? 2u : 1u);
    }
}

TEST_F(NfcTest, SwpResultCarriesFailedStepAndErrorReason)
{
    struct Case {
        BYTE status;
        BYTE count;
        unsigned identifier;
        unsigned long failedStep, errorReason;
    };
    // The error reason is reported only when the count is not zero and the identifier is 0x000D.
    // The second row fails on the identifier, the last on the count, and both give 0 although 0x21
    // is in the message. The failed step depends on the status alone, so with status 0 it is 0
    // even though the message holds 5.
    const Case cases[] = {
        {0x02, 1, 0x000D, 5, 0x21},
        {0x02, 1, 0x000C, 5, 0},
        {0x00, 1, 0x000D, 0, 0x21},  // no failure status: no failed step, the reason still read
        {0x02, 0, 0x000D, 5, 0},
    };
    ATL::CComPtr<INfc> nfc = CreateNfc();
    for (const Case& c : cases) {
        ResetPhone();
        Answer(kSwp, KelAnswer(kSwp, 0, c.status, SwpFields(5, c.count, c.identifier, 0x21)));
        ATL::CComPtr<INfcSwpTestResults> results;
        ASSERT_EQ(nfc->RunSingleWireProtocolTest(1000, &results), S_OK);
        ASSERT_TRUE(results);
        // Starts at a value no row expects, so a getter that returns S_OK without writing is
        // caught.
        unsigned long failedStep = 99, errorReason = 99;
        EXPECT_EQ(results->get_FailedStep(&failedStep), S_OK);
        EXPECT_EQ(results->get_ErrorReason(&errorReason), S_OK);
        EXPECT_EQ(failedStep, c.failedStep);
        EXPECT_EQ(errorReason, c.errorReason);
    }
}

TEST_F(NfcTest, FirmwareValueAndTheApeServer)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    // The value follows the indication's status byte, high byte first.
    Answer(kFirmware, KelAnswer(kFirmware, 0, 0, Be32(0x00010203)));
    long value = 0;
    EXPECT_EQ(nfc->UpgradeFirmware(VARIANT_TRUE, 1000, &value), S_OK);
    EXPECT_EQ(value, 0x00010203);

    SetServerType(L"ApeTest");
    ResetPhone();
    AnswerRaw(kApeRequest, Message(kApe, {0x71, 0x00}));
    // The APE server returns no value; starting from 7 shows that the call writes 0 and does not
    // leave the variable alone.
    value = 7;
    EXPECT_EQ(nfc->UpgradeFirmware(VARIANT_FALSE, 1000, &value), S_OK);
    EXPECT_EQ(value, 0);
    ATL::CComPtr<INfcSwpTestResults> results;
    EXPECT_EQ(nfc->RunSingleWireProtocolTest(1000, &results), S_OK);
    // With the APE server the results object exists but holds zeros, since its reply has no SWP
    // fields.
    unsigned long failedStep = 9, errorReason = 9;
    results->get_FailedStep(&failedStep);
    results->get_ErrorReason(&errorReason);
    EXPECT_EQ(failedStep, 0u);
    EXPECT_EQ(errorReason, 0u);

    ResetPhone();
    // A nonzero status in the APE reply gives the general server failure.
    AnswerRaw(kApeRequest, Message(kApe, {0x71, 0x03}));
    EXPECT_EQ(nfc->UpgradeFirmware(VARIANT_TRUE, 1000, &value), kErrServerFailure);
    // Replaces the script above. The expected reply id is 0x71, so 0x72 is refused although its
    // status is 0.
    AnswerRaw(kApeRequest, Message(kApe, {0x72, 0x00}));
    // Emptied first, or the check for no result would see the object from the earlier success.
    results.Release();
    EXPECT_EQ(nfc->RunSingleWireProtocolTest(1000, &results), kErrUnexpectedMessage);
    EXPECT_FALSE(results);
}

// ---- time-outs ----------------------------------------------------------------------------------

TEST_F(NfcTest, CallersTimeoutForTheExchangeThenTheEarlierOne)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    // The APE SWP test leaves the stream's time-out as it finds it: its receive shows it.
    auto streamTimeout = [&]() -> DWORD {
        // Measures the stream's time-out through a real receive. It passes 1 as the caller's
        // time-out, so an answer of 5000 can only come from the stream. It clears the phone's
        // scripts and journal and puts the server type back to Nfc, so a case must read its own
        // time-outs before calling it.
        SetServerType(L"ApeTest");
        ResetPhone();
        AnswerRaw(kApeRequest, Message(kApe, {0x71, 0x00}));
        ATL::CComPtr<INfcSwpTestResults> results;
        EXPECT_EQ(nfc->RunSingleWireProtocolTest(1, &results), S_OK);
        SetServerType(L"Nfc");
        const auto timeouts = ReceiveTimeouts();
        return timeouts.empty() ? 0 : timeouts.back();
    };
    // Base value before any mode switch; each case below must end with the same one.
    EXPECT_EQ(streamTimeout(), 5000u);

    struct Case {
        const char* name;
        std::function<void()> script;
        HRESULT expected;
        size_t receives;
    };
    // The scripts are functions because ResetPhone would wipe answers stored earlier; they run
    // after it. Receives count one for the reply and one more for the indication, so a case that
    // fails at the reply has 1.
    const Case cases[] = {
        {"success", [&] { Answer(kNormal, KelAnswer(kNormal, 0, 0)); }, S_OK, 2},
        {"reply error", [&] { Answer(kNormal, KelAnswer(kNormal, 1, 0)); }, kErrNormalReply, 1},
        {"indication error", [&] { Answer(kNormal, KelAnswer(kNormal, 0, 1)); }, kErrNormalIndication, 2},
        {"receive fails", [&] { m_phone->FailCall(PHONE_CALL_RECEIVE, E_ABORT); }, E_ABORT, 1},
        {"no indication", [&] {
             // The next line replaces this answer under the same id, leaving a good reply 0x54
             // with no indication. The second receive then finds nothing to return.
             Answer(kNormal, KelAnswer(kNormal, 0, 0));
             AnswerRaw(kNormal, Message(kKel, {0x54, 0x00}));
         }, static_cast<HRESULT>(0x8400A00B), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPhone();
        c.script();
        const HRESULT hr = nfc->SetNfcMode(1, 1234);
        // For this row any failure code passes; the value in the table serves only as a marker.
        if (c.expected == static_cast<HRESULT>(0x8400A00B))
            EXPECT_TRUE(FAILED(hr));
        else
            EXPECT_EQ(hr, c.expected);
        // Read before streamTimeout, which resets the phone and its journal.
        const auto timeouts = ReceiveTimeouts();
        EXPECT_EQ(timeouts.size(), c.receives);
        for (DWORD timeout : timeouts)
            EXPECT_EQ(timeout, 1234u);
        // The earlier time-out must be back after success and after each kind of failure, or one
        // failed call would change the waiting time of later ones.
        EXPECT_EQ(streamTimeout(), 5000u);
    }
}

// ---- results object -----------------------------------------------------------------------------

TEST_F(NfcTest, ResultsObjectGettersAndTraceRecords)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    Answer(kSwp, KelAnswer(kSwp, 0, 0x02, SwpFields(7, 1, 0x000D, 0x11)));
    ATL::CComPtr<INfcSwpTestResults> results;
    ASSERT_EQ(nfc->RunSingleWireProtocolTest(1000, &results), S_OK);
    SetErrorInfo(0, nullptr);
    // A null out pointer on the results object has its own code, unlike the E_POINTER of the CNfc
    // methods, and also sets an error text.
    EXPECT_EQ(results->get_FailedStep(nullptr), kErrNullPointer);
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(results->get_ErrorReason(nullptr), kErrNullPointer);
    // The result writes into the creating object's log.
    EXPECT_EQ(LogWith("CNfcSwpTestResults::SetData").size(), 2u);
    // Two records come from the single call above, so a getter that fails still writes both.
    EXPECT_EQ(LogWith("CNfcSwpTestResults::get_FailedStep").size(), 2u);
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(results);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(INfcSwpTestResults)), S_OK);
    // The results object does not offer the hand-over interface, so a client cannot give it a host
    // of its own.
    EXPECT_FALSE(ATL::CComQIPtr<ISetSubsystemAccess>(results));
}

// ---- hostile messages ---------------------------------------------------------------------------

TEST_F(NfcTest, HostileRepliesAndIndicationsFailCleanly)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    // The fixed seed makes the noise the same on every run, so a failure can be repeated.
    std::mt19937 random(20261226);
    for (const Operation& operation : KelOperations()) {
        SCOPED_TRACE(operation.name);
        // The undamaged exchange; each step below changes one thing about it. With two payload
        // bytes the reply is 11 bytes long, so the first loop tries lengths 1 to 10.
        const nfctest::Answer good = KelAnswer(operation.requestId, 0, 0, Bytes(14, 0x00));
        const Bytes reply = Message(kKel, good.reply);
        const Bytes indication = Message(kKel, good.indication);
        // Replies and indications cut at every length.
        for (size_t length = 1; length < reply.size(); ++length) {
            // Length 0 is not tried, because the hook takes an empty reply as no answer at all.
            ResetPhone();
            AnswerRaw(operation.requestId, Bytes(reply.begin(), reply.begin() + length), indication);
            EXPECT_TRUE(FAILED(operation.call(nfc)));
        }
        // Stops before 11, the first length that holds both the id (byte 9) and the status (byte
        // 10). Longer cuts may lose only operation data and are not required to fail here.
        for (size_t length = 1; length < 11; ++length) {
            ResetPhone();
            AnswerRaw(operation.requestId, reply, Bytes(indication.begin(), indication.begin() + length));
            EXPECT_TRUE(FAILED(operation.call(nfc))) << length;
        }
        // Another resource; random bytes.
        ResetPhone();
        nfctest::Answer elsewhere = good;
        // Only the reply moves to the other resource, so the mismatch must be found before the
        // indication matters.
        elsewhere.replyResource = 0x58;
        Answer(operation.requestId, elsewhere);
        EXPECT_EQ(operation.call(nfc), kErrReplyMismatch);
        for (int round = 0; round < 20; ++round) {
            ResetPhone();
            // From 9 to 38 bytes: never less than a header, so index 3 and begin() + 9 below stay
            // valid, and at 9 the payload is empty.
            Bytes noise(9 + random() % 30);
            for (BYTE& b : noise)
                b = static_cast<BYTE>(random());
            // Keeps the resource right, and the hook sets the length and byte 7, so the noise gets
            // past those checks and reaches the code that reads the payload.
            noise[3] = kKel;
            AnswerRaw(operation.requestId, Message(kKel, Bytes(noise.begin() + 9, noise.end())), noise);
            operation.call(nfc);  // any outcome but a crash
        }
    }
}

}  // namespace

namespace {

// Fails the three steps to the configuration one at a time. In each case the host's code must come
// back unchanged, be logged once and stop the call before anything is sent. The number in the text
// is E_ACCESSDENIED, 0x80070005, as a signed decimal.
TEST_F(NfcTest, AConfigurationThatCannotBeReachedIsLoggedAndReturned)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    for (auto step : {vx::host::ConfigurationStep::Manager, vx::host::ConfigurationStep::ProductConfiguration,
                      vx::host::ConfigurationStep::Node}) {
        m_host->ClearLog();
        m_host->FailConfigurationStep(step, E_ACCESSDENIED);
        EXPECT_EQ(nfc->SetNfcMode(0, 1000), E_ACCESSDENIED);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(LogWith("No configuration! -2147024891").size(), 1u);
        // Lifts the failure, so the next round fails at its own step and not at this one.
        m_host->FailConfigurationStep(step, S_OK);
    }
}

}  // namespace

namespace {

// The hand-over registers for product detection and asks for the product type once; a failure of
// that does not fail the hand-over.
TEST_F(NfcTest, HandOverAsksTheProductTypeOnce)
{
    ATL::CComPtr<INfc> nfc = CreateNfc();
    EXPECT_EQ(m_host->ProductTypeRequests(), 1);
    EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
    // Set between the two objects: the first hand-over succeeds in full, the second meets the
    // failure and must still return S_OK.
    m_host->FailProductType(E_FAIL);
    ATL::CComPtr<INfc> second = CreateNfc();  // expects S_OK from SetSubsystemAccess
    // One request for each hand-over; the failed one is counted but not repeated.
    EXPECT_EQ(m_host->ProductTypeRequests(), 2);
    // Both objects must be gone before the sinks are counted, since the registration ends with the
    // object's life.
    nfc.Release();
    second.Release();
    EXPECT_EQ(m_host->ProductDetectionSinks(), 0);
}

}  // namespace
