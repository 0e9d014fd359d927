// What every WLAN request shares, seen through the transmitter: the transaction number, the
// resource chosen by the access type, the WLAN type query through the host's WLAN service, and
// the reply and status checks with their error texts.
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

// The name the resource-name table gives a phone resource.
std::string ResourceName(BYTE resource)
{
    // The file is mapped as data, so none of its code runs and its string table can still be read.
    // The resource byte itself is the string id. If the file cannot be loaded or has no such
    // string, the zeroed buffer gives an empty name, and the text expected further down becomes
    // "resource: ;".
    HMODULE table = LoadLibraryExW(L"vx_utility_lib.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char name[128] = {};
    if (table) {
        LoadStringA(table, resource, name, sizeof name);
        // Releasing the table here is fine because LoadStringA has already copied the characters
        // into the local buffer.
        FreeLibrary(table);
    }
    return name;
}

// The transaction number is one byte, raised before use and kept per transmitter object. Request n
// carries n modulo 256: the 255th carries 0xFF, the 256th wraps to 0x00 and the 257th is back at
// 0x01. Zero is therefore an ordinary number after a wrap, though no new transmitter starts with
// it.
TEST_F(WlanTest, TheFirstRequestCarriesTransactionNumberOneAndThe256thCarriesZero)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();

    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(tx->StopTx(), S_OK) << "request " << i + 1;

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 257u);
    EXPECT_EQ(frames[0][8], 0x01);
    EXPECT_EQ(frames[1][8], 0x02);
    EXPECT_EQ(frames[254][8], 0xFF);
    EXPECT_EQ(frames[255][8], 0x00);
    EXPECT_EQ(frames[256][8], 0x01);
}

// Access type 2 selects the WLAN server and the other values tried, including -1 and 3, select the
// module. The pairs are crossed on purpose: WLAN type 1 appears with access 1 and 2 and gives two
// different resources, while type 7 or 0 changes nothing.
TEST_F(WlanTest, TheResourceFollowsTheAccessTypeAloneNeverTheWlanType)
{
    const struct {
        long wlanType;
        long accessType;
        BYTE resource;
    } cases[] = {
        {1, 0, kModule}, {1, 1, kModule}, {1, 2, kWlanServer}, {3, 1, kModule},
        {3, 2, kWlanServer}, {2, 3, kModule}, {7, -1, kModule}, {0, 2, kWlanServer},
    };
    AnswerAllWlanRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.wlanType << ", access " << c.accessType);
        // The phone is shared by all rounds. Clearing it makes frames[0] the request of this
        // round, and the standing answer is then set up again.
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<IWlanTx> tx = CreateTx(c.wlanType, c.accessType);
        ASSERT_EQ(tx->StopTx(), S_OK) << TakeErrorText();
        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        // Byte 3 of the link header holds the resource the request is addressed to.
        EXPECT_EQ(frames[0][3], c.resource);
    }
}

// The transmitter keeps the configuration object but not what it answered: two requests cause one
// fetch from the host and two type queries. A change of access type between two requests thus
// reaches the second one without creating a new transmitter.
TEST_F(WlanTest, TheConfigurationObjectIsFetchedOnceAndAskedForTheTypeOnEveryRequest)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();

    ASSERT_EQ(tx->StopTx(), S_OK);
    ASSERT_EQ(tx->StartTxCarrierWave(3), S_OK);

    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Configuration), 1);
    EXPECT_EQ(m_configuration->readCalls, 2);
}

TEST_F(WlanTest, AFailingTypeQueryIsReturnedUnchangedAndNothingIsSent)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // An arbitrary failure code, different from the ones the transmitter produces itself in these
    // tests, so that seeing it again proves it was passed through. The empty frame list shows that
    // the type query comes before anything is sent.
    const HRESULT refusal = static_cast<HRESULT>(0x84173023);
    m_configuration->result = refusal;

    EXPECT_EQ(tx->StopTx(), refusal);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// The host's WLAN service as the transmitter finds it; each way of not getting a configuration
// object gives the same code and text.
TEST_F(WlanTest, WithoutAWlanConfigurationFromTheHostEveryRequestFailsWithTheNoServiceCode)
{
    enum class Setup { NoSubsystemAccess, ServiceRemoved, ServiceFails, NoObject, ObjectFails, WrongObject };
    const Setup setups[] = {Setup::NoSubsystemAccess, Setup::ServiceRemoved, Setup::ServiceFails,
                            Setup::NoObject, Setup::ObjectFails, Setup::WrongObject};
    for (const Setup setup : setups) {
        SCOPED_TRACE(static_cast<int>(setup));
        // The host object outlives a round, so a service removed or made to fail by the previous
        // setup is put back and the slot emptied before the next setup is applied.
        m_host->RestoreService(vx::host::Service::Wlan);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, nullptr);
        // An object of the right family but without IWlanConfiguration2.
        ATL::CComPtr<IWlanTxPerParameters> wrongObject;
        // Decides whether Create gives the new transmitter access to the host's subsystems; one
        // setup withholds it.
        bool handOver = true;
        switch (setup) {
        case Setup::NoSubsystemAccess:
            handOver = false;
            break;
        case Setup::ServiceRemoved:
            m_host->RemoveService(vx::host::Service::Wlan);
            break;
        case Setup::ServiceFails:
            m_host->FailService(vx::host::Service::Wlan, E_FAIL);
            break;
        // Nothing to do: the slot was already set to null at the top of the round.
        case Setup::NoObject:
            break;
        case Setup::ObjectFails:
            // The slot reports a failure of its own, but the caller still gets kErrNoWlanService.
            // The host's E_UNEXPECTED, like the E_FAIL above, is not passed on.
            m_host->SetWlanObject(vx::host::WlanSlot::Configuration, nullptr, E_UNEXPECTED);
            break;
        case Setup::WrongObject: {
            // A second transmitter serves as the source of a real COM object of another kind. It
            // goes into the slot after the helper exists, so it is what the transmitter under test
            // finds there.
            ATL::CComPtr<IWlanTx> helper = CreateTx();
            ASSERT_EQ(helper->CreateTxPerParameters(&wrongObject), S_OK);
            m_host->SetWlanObject(vx::host::WlanSlot::Configuration, wrongObject);
            break;
        }
        }
        ATL::CComPtr<IWlanTx> tx = Create<IWlanTx>(CLSID_WlanTx, handOver);
        // Error information belongs to the thread and survives calls. Clearing it ensures that the
        // text read below was set by this StopTx and not left over from the setup.
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(tx->StopTx(), kErrNoWlanService);
        EXPECT_NE(TakeErrorText().find("no WLAN service"), std::string::npos);
        EXPECT_TRUE(m_phone->SentFrames().empty());
    }
}

// StopTx sends id 0x54 with sub id 0x30, so the matching reply is 0x55 with 0x31. The pair 0xF0
// and 0x17 is recognised as a common error whatever its status byte says, whereas 0xF0 with 0x18
// counts as an unexpected reply. A reply from another resource has its own code.
TEST_F(WlanTest, TheReplyMustCarryTheReplyIdAndTheSubIdPlusOne)
{
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"right", WlanReply(kModule, 0x31, 0x00), S_OK, ""},
        {"wrong sub id", WlanReply(kModule, 0x33, 0x00), kErrUnexpectedReply, "does not answer the request"},
        {"wrong message id", Frame(kModule, {0x00, 0x57, 0x31, 0x00}), kErrUnexpectedReply,
         "does not answer the request"},
        {"common error", Frame(kModule, {0x00, 0xF0, 0x17, 0x00}), kErrServerCommonError, ""},
        {"common error, failure status", Frame(kModule, {0x00, 0xF0, 0x17, 0x40}), kErrServerCommonError, ""},
        {"0xF0 with another sub id", Frame(kModule, {0x00, 0xF0, 0x18, 0x00}), kErrUnexpectedReply,
         "does not answer the request"},
        {"another resource", WlanReply(kWlanServer, 0x31, 0x00), kErrReplyMismatch, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ATL::CComPtr<IWlanTx> tx = CreateTx();
        m_phone->AnswerNext(c.reply);
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(tx->StopTx(), c.expected);
        const std::string text = TakeErrorText();
        if (c.expected != S_OK) {
            EXPECT_FALSE(text.empty());
        }
        // Searching for an empty string succeeds at position 0, so rows with "" place no demand on
        // the wording; for failures the check above still requires some text.
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST_F(WlanTest, TheUnexpectedReplyTextNamesTheResourceAndDumpsRequestAndReply)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->AnswerNext(WlanReply(kModule, 0x33, 0x00));

    ASSERT_EQ(tx->StopTx(), kErrUnexpectedReply);

    const std::string text = TakeErrorText();
    // Byte 7 of the header is assigned at run time, so it is taken from the frame that was sent.
    // The reply carries the same value, which lets one number complete both dumps.
    const unsigned objectId = m_phone->SentFrames().at(0)[7];
    char requestDump[64], replyDump[64];
    // Each dump covers the whole frame of 12 bytes, header included, as two hex digits per byte
    // with commas: 35 characters, well within the buffer. The two differ in the message id (54 and
    // 55) and the sub id (30 and 33).
    snprintf(requestDump, sizeof requestDump, "00,00,10,58,00,06,00,%02x,01,54,30,00", objectId);
    snprintf(replyDump, sizeof replyDump, "00,00,10,58,00,06,00,%02x,01,55,33,00", objectId);
    EXPECT_NE(text.find(requestDump), std::string::npos) << text;
    EXPECT_NE(text.find(replyDump), std::string::npos) << text;
    EXPECT_NE(text.find("resource: " + ResourceName(kModule) + ";"), std::string::npos) << text;
}

// The default answer flags lose the echo bit and gain the one for a different number. The request
// still succeeds, so replies are matched by resource, message id and sub id, not by transaction
// number.
TEST_F(WlanTest, AReplyWithAnotherTransactionNumberIsAccepted)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->AnswerNext(WlanReply(kModule, 0x31, 0x00),
                        (PHONE_ANSWER_DEFAULT & ~PHONE_ECHO_TRANSACTION) | PHONE_OTHER_TRANSACTION);

    EXPECT_EQ(tx->StopTx(), S_OK) << TakeErrorText();
}

// Known status bytes map to individual codes; others share kErrUnknownStatus and show the byte in
// the text without padding, so 0x01 appears as 0x1. A null text marks the success row, for which
// no error information may be set.
TEST_F(WlanTest, EveryStatusByteGivesItsCodeAndTheOthersTheStatusText)
{
    const struct {
        BYTE status;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {0x00, S_OK, nullptr},
        {0x40, kErrRequestFailed, "reports that the request failed"},
        {0x5E, static_cast<HRESULT>(0x8417307D), "status 0x5E"},
        {0x02, static_cast<HRESULT>(0x84173008), "status 0x02"},
        {0x04, static_cast<HRESULT>(0x84173021), "status 0x04"},
        {0x44, static_cast<HRESULT>(0x84173024), "does not know the command"},
        {0x16, static_cast<HRESULT>(0x84173042), "status 0x16"},
        {0x7F, kErrUnknownStatus, "unexpected status (unknown status code: 0x7F)"},
        {0x01, kErrUnknownStatus, "unexpected status (unknown status code: 0x1)"},
        {0xFF, kErrUnknownStatus, "unexpected status (unknown status code: 0xFF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << static_cast<int>(c.status));
        ATL::CComPtr<IWlanTx> tx = CreateTx();
        m_phone->AnswerNext(WlanReply(kModule, 0x31, c.status));
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(tx->StopTx(), c.expected);
        const std::string text = TakeErrorText();
        if (!c.text) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // The request dump follows as an insert in every status text.
        EXPECT_NE(text.find(",54,30,00"), std::string::npos) << text;
    }
}

// The station's time-out code reaches the caller unchanged. One frame was sent, so the failure
// arises while waiting for the answer and not before the request.
TEST_F(WlanTest, AStreamFailureIsReturnedWithNothingReadFromTheReply)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->NoAnswerNext();

    EXPECT_EQ(tx->StopTx(), PHONE_E_TIMEOUT);
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);
}

// Scope records of the given name, in order, as (level, exit flag).
std::vector<std::pair<long, long>> Scopes(const vx::host::CTestHost& host, const std::string& name)
{
    std::vector<std::pair<long, long>> scopes;
    for (const auto& record : host.LogRecords()) {
        // Slot 9 holds the scope records. The class name is checked here as well, so each caller
        // also verifies it for the scopes it asks about.
        if (record.slot == 9 && record.text == name) {
            EXPECT_EQ(record.name, "class CWlanTx");
            scopes.emplace_back(record.level, record.value);
        }
    }
    return scopes;
}

TEST_F(WlanTest, ARequestTracesTheMethodAndEachSharedRoutineAndLogsTheErrorText)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->AnswerNext(WlanReply(kModule, 0x31, 0x7F));
    // Records written while the transmitter was created are dropped, leaving those of the one
    // request.
    m_host->ClearLog();

    ASSERT_EQ(tx->StopTx(), kErrUnknownStatus);

    // Exactly one entry (flag 0) and one exit (flag 1), both at level 3. The request fails in the
    // status check, so this also shows that a routine left through an error still records its
    // exit.
    const std::vector<std::pair<long, long>> entryAndExit = {{3, 0}, {3, 1}};
    for (const char* name : {"CWlanTx::StopTx", "CWlanTx::GetWlanType", "CWlanTx::CheckResponseMessage",
                             "CWlanTx::CheckMessageStatus"})
        EXPECT_EQ(Scopes(*m_host, name), entryAndExit) << name;
    bool errorLogged = false;
    for (const auto& record : m_host->LogRecords()) {
        // Slot 8 at level 1 holds logged errors with the result code as value. If several records
        // match, the last one decides.
        if (record.slot == 8 && record.level == 1 && record.value == kErrUnknownStatus)
            errorLogged = record.text.find("(unknown status code: 0x7F)") != std::string::npos;
    }
    EXPECT_TRUE(errorLogged);
}

}  // namespace
}  // namespace wlantest
