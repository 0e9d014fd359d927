// The configuration object's own operations: MAC addresses (the stored one and the MIB entry),
// power save and power state, the reset and the version query; each takes the resource from the
// object's own type query.
#include "tests/wlan/wlan_fixture.h"
#include "tests/wlan/hostile_replies.h"

#include <functional>
#include <random>

#include "vx_noncellularwireless_impl/feature_wlan/wlanversioninformation.h"

namespace wlantest {
namespace {

// This is the standard E_ACCESSDENIED, outside the 0x8417xxxx range of the WLAN codes, so a test
// can tell that the host's refusal came through unchanged and was not replaced by an error of the
// class.
constexpr HRESULT kRefused = static_cast<HRESULT>(0x80070005);
constexpr HRESULT kErrNoMacAddress = static_cast<HRESULT>(0x84173030);
constexpr HRESULT kErrPowerSaveReply = static_cast<HRESULT>(0x84173038);
constexpr HRESULT kErrPowerSaveMode = static_cast<HRESULT>(0x84173039);
constexpr HRESULT kErrPowerState = static_cast<HRESULT>(0x84173040);
constexpr HRESULT kErrNoVersionBlock = static_cast<HRESULT>(0x84173043);
constexpr HRESULT kErrMibLength = static_cast<HRESULT>(0x84173055);

// Reply bytes from 9 on, with byte 8 written by the phone.
Bytes Reply(BYTE resource, const Bytes& from9)
{
    // The payload begins at frame offset 8. The zero holds the place of the transaction number, so
    // the first byte of from9 lands at offset 9.
    Bytes payload{0x00};
    payload.insert(payload.end(), from9.begin(), from9.end());
    return Frame(resource, payload);
}

Bytes MacReply(BYTE resource, BYTE id = 0x44)
{
    // The data follows the status at offset 11, so it starts at 12: the count 1 ends at 15, the
    // sub-block id is at 16, and its length 8 at 17 covers id, length and the six address bytes at
    // 18 to 23.
    return WlanReply(resource, 0x33, 0x00, {0x00, 0x00, 0x00, 0x01, id, 0x08, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
}
Bytes MibReply(BYTE resource, BYTE length = 0x06)
{
    // The address is stored last byte first here, unlike in the MAC reply, so both replies stand
    // for the same 001A2B3C4D5E. The length byte is at offset 13 and the address at 14 to 19.
    return WlanReply(resource, 0x27, 0x00, {0x00, length, 0x5E, 0x4D, 0x3C, 0x2B, 0x1A, 0x00});
}
// The version reply: 0x4F, status, one sub-block 0x43 with 1.2.42, the firmware text and 3.5.
Bytes VersionReply(BYTE resource, const std::string& firmware = "FW1")
{
    // The sub-block starts at offset 12 and its length 0x20 counts all 32 bytes from the id to the
    // end of the frame at 43. The driver version is 01, 02 and the two-byte 00 2A, which is 42.
    Bytes from9 = {0x4F, 0x00, 0x01, 0x43, 0x20, 0x01, 0x02, 0x00, 0x2A, 0x00, 0x00};
    // The text field is fixed at 20 bytes and padded with zeros. A firmware string longer than 20
    // characters would be copied past the end of the vector, so callers must stay within it.
    Bytes text(20, 0x00);
    std::copy(firmware.begin(), firmware.end(), text.begin());
    from9.insert(from9.end(), text.begin(), text.end());
    // The hardware version is stored with the minor number first: 05, 03 reads as 3.5.
    from9.insert(from9.end(), {0x00, 0x00, 0x05, 0x03});
    return Reply(resource, from9);
}

std::string Text(BSTR text)
{
    // A null BSTR gets its own marker, so an expectation can tell it from an empty string. The
    // length comes from SysStringLen and not from a terminator, so an embedded zero would show up
    // in the comparison.
    return text ? ATL::WideToNarrow(std::wstring(text, SysStringLen(text))) : std::string("<null>");
}

class WlanConfigurationTest : public WlanTest {
protected:
    // A configuration object whose type query has been answered (access type 1 by the module,
    // 2 by the WLAN server); the phone's journal starts empty after it.
    ATL::CComPtr<IWlanConfiguration2> CreateConfiguration(long accessType = 1)
    {
        ATL::CComPtr<IWlanConfiguration2> configuration = Create<IWlanConfiguration2>(CLSID_WlanConfiguration);
        const Bytes typeReply = {0x5B, 0x00, 0x01, 0x4A, 0x00, 0x00, 0x01, 0x00, 0x04};
        if (accessType == 2) {
            // The object asks the module first and turns to the WLAN server only when that query
            // stays unanswered, so the silent answer must be queued ahead of the server's reply.
            m_phone->NoAnswerNext();
            m_phone->AnswerNext(Reply(kWlanServer, typeReply));
        } else {
            m_phone->AnswerNext(Reply(kModule, typeReply));
        }
        ATL::CComPtr<IWlanTypeInformation> information;
        EXPECT_EQ(configuration->ReadWlanType(&information), S_OK) << TakeErrorText();
        // Zero is neither access type, so a query that hands out no object also fails the
        // comparison below.
        LONG answered = 0;
        if (information)
            information->get_WlanAccessType(&answered);
        EXPECT_EQ(answered, accessType);
        // This has to be read before Reset empties the journal. The last frame is the one that
        // counts, since access type 2 takes two queries. Reset affects the phone only; the object
        // goes on counting, and the tests expect its next request to carry this number plus one.
        m_lastTransaction = m_phone->SentFrames().back()[8];
        m_phone->Reset();
        return configuration;
    }
    static ATL::CComPtr<IWlanConfiguration> First(IUnknown* configuration)
    {
        // The temporary smart pointer releases its reference at the end of the statement; the
        // returned CComPtr has added its own by then. If the interface is not supported the result
        // is null.
        return ATL::CComQIPtr<IWlanConfiguration>(configuration).p;
    }
    // Frame bytes from 9 on.
    static Bytes From9(const Bytes& frame) { return Bytes(frame.begin() + 9, frame.end()); }

    BYTE m_lastTransaction = 0;
};

// The table holds the request bytes from offset 9, without the resource and the transaction
// number, because these two depend on the access type and on the queries sent before and are
// checked separately.
TEST_F(WlanConfigurationTest, EachSettingSendsItsExactRequestToTheResourceOfTheAccessType)
{
    // The MAC write sends the address in text order inside sub-block 0x44, while the MIB write
    // sends it reversed after its length 6. The first case uses lower-case digits, so both letter
    // cases have to be accepted. The power-save byte is the mode plus one, the power-state byte is
    // 0x18 plus the state.
    const struct {
        const char* what;
        std::function<HRESULT(IWlanConfiguration2*)> run;
        Bytes from9;
    } cases[] = {
        {"MAC write", [](IWlanConfiguration2* c) { return c->WriteMacAddress(ATL::CComBSTR(L"001a2b3c4d5e")); },
         {0x54, 0x34, 0x01, 0x44, 0x08, 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {"MIB write, reversed", [](IWlanConfiguration2* c) { return c->SetMibMacAddress(ATL::CComBSTR(L"001A2B3C4D5E")); },
         {0x54, 0x28, 0x40, 0x00, 0x06, 0x5E, 0x4D, 0x3C, 0x2B, 0x1A, 0x00}},
        {"power save 0", [](IWlanConfiguration2* c) { return c->SetPowerSaveMode(0); }, {0x54, 0x06, 0x01}},
        {"power save 1", [](IWlanConfiguration2* c) { return c->SetPowerSaveMode(1); }, {0x54, 0x06, 0x02}},
        {"power state 0", [](IWlanConfiguration2* c) { return c->SetPowerState(0); }, {0x54, 0x36, 0x18}},
        {"power state 1", [](IWlanConfiguration2* c) { return c->SetPowerState(1); }, {0x54, 0x36, 0x19}},
        {"reset", [](IWlanConfiguration2* c) { return c->ResetWlan(); }, {0x54, 0x14, 0x00}},
    };
    for (const long accessType : {1L, 2L}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", access type " << accessType);
            // A new object for each case gives a known last transaction number and an empty
            // journal, so exactly one frame is expected. The general answers are set up afterwards
            // because CreateConfiguration ends with a Reset of the phone.
            ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration(accessType);
            AnswerAllWlanRequests();

            ASSERT_EQ(c.run(configuration), S_OK) << TakeErrorText();

            const auto frames = m_phone->SentFrames();
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0][3], accessType == 2 ? kWlanServer : kModule);
            // The number is a single byte, so the sum is cast back to BYTE: after 0xFF comes 0x00.
            EXPECT_EQ(frames[0][8], static_cast<BYTE>(m_lastTransaction + 1));
            EXPECT_EQ(From9(frames[0]), c.from9);
        }
    }
}

TEST_F(WlanConfigurationTest, OnlyTheMacWriteIsGuarded)
{
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    AnswerAllWlanRequests();
    m_host->SetSecurityResult(kRefused);

    EXPECT_EQ(configuration->WriteMacAddress(ATL::CComBSTR(L"001A2B3C4D5E")), kRefused);
    // A null address would fail the text check with kErrMacAddress. Getting the refusal instead
    // proves that the security check comes first.
    EXPECT_EQ(configuration->WriteMacAddress(nullptr), kRefused);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(m_host->SecurityChecks(), 2);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);

    // The host still refuses at this point. Success together with an unchanged count of 2 shows
    // that these calls do not ask it at all.
    EXPECT_EQ(configuration->SetMibMacAddress(ATL::CComBSTR(L"001A2B3C4D5E")), S_OK);
    EXPECT_EQ(configuration->ResetWlan(), S_OK);
    EXPECT_EQ(m_host->SecurityChecks(), 2);
}

TEST_F(WlanConfigurationTest, ABadMacTextUsesATransactionNumberAndSendsNothing)
{
    // The texts cover one digit too few, a character that is not hexadecimal, a null string, one
    // digit too many and no characters.
    const wchar_t* texts[] = {L"001A2B3C4D5", L"001A2B3C4D5G", nullptr, L"001A2B3C4D5E6", L""};
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    for (const bool mib : {false, true}) {
        for (const wchar_t* text : texts) {
            SCOPED_TRACE(testing::Message() << (mib ? "MIB " : "MAC ") << (text ? Text(ATL::CComBSTR(text)) : "null"));
            // The journal is emptied for each text so that it holds just the two resets below; the
            // answers are then set up again.
            m_phone->Reset();
            AnswerAllWlanRequests();
            ATL::CComBSTR address(text);
            // The failing call sends no frame, so its use of a transaction number can only be seen
            // from its neighbours. With a reset before and after it, numbers such as 0x07 and 0x09
            // show that 0x08 was taken in between.
            ASSERT_EQ(configuration->ResetWlan(), S_OK);
            ExpectFailureWithText(kErrMacAddress, "MAC address", [&] {
                return mib ? configuration->SetMibMacAddress(address) : configuration->WriteMacAddress(address);
            });
            ASSERT_EQ(configuration->ResetWlan(), S_OK);
            const auto frames = m_phone->SentFrames();
            ASSERT_EQ(frames.size(), 2u);
            EXPECT_EQ(static_cast<BYTE>(frames[1][8] - frames[0][8]), 2);
        }
    }
}

TEST_F(WlanConfigurationTest, TheAddressesAreReadBackInUpperCase)
{
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration(2);
    // Replies are handed out in the order they were queued, so the two reads below must keep this
    // order.
    m_phone->AnswerNext(MacReply(kWlanServer));
    m_phone->AnswerNext(MibReply(kWlanServer));
    ATL::CComBSTR mac, mib;

    ASSERT_EQ(configuration->ReadMacAddress(&mac), S_OK) << TakeErrorText();
    ASSERT_EQ(configuration->GetMibMacAddress(&mib), S_OK) << TakeErrorText();

    // Equal texts from the two replies show that only the MIB address is turned round on reading.
    EXPECT_EQ(Text(mac), "001A2B3C4D5E");
    EXPECT_EQ(Text(mib), "001A2B3C4D5E");
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(From9(frames[0]), (Bytes{0x54, 0x32, 0x16}));
    EXPECT_EQ(From9(frames[1]), (Bytes{0x54, 0x26, 0x40}));
    EXPECT_EQ(frames[1][3], kWlanServer);
}

TEST_F(WlanConfigurationTest, RepliesWithoutTheirFieldsFailWithTheirCodes)
{
    // Each reply has the expected message and a good status, so the failure has to come from the
    // content check: the sub-block id, the length or the mode value. The two power-save rows share
    // a code and look at different parts of its text, the value with the start of the inserts and
    // the dump of the request bytes 54,04,00.
    const struct {
        const char* what;
        Bytes reply;
        std::function<HRESULT(IWlanConfiguration2*)> run;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"MAC sub-block 0x45", MacReply(kModule, 0x45),
         [](IWlanConfiguration2* c) { ATL::CComBSTR t; return c->ReadMacAddress(&t); }, kErrNoMacAddress,
         "no MAC address"},
        {"MIB length 5", MibReply(kModule, 0x05),
         [](IWlanConfiguration2* c) { ATL::CComBSTR t; return c->GetMibMacAddress(&t); }, kErrMibLength,
         "6 bytes"},
        {"power save 0x00", WlanReply(kModule, 0x05, 0x00, {0x00}),
         [](IWlanConfiguration2* c) { LONG m; return c->GetPowerSaveMode(&m); }, kErrPowerSaveReply,
         "unknown power-save mode 0x00 (resource: "},
        {"power save 0x03", WlanReply(kModule, 0x05, 0x00, {0x03}),
         [](IWlanConfiguration2* c) { LONG m; return c->GetPowerSaveMode(&m); }, kErrPowerSaveReply,
         ",54,04,00"},
    };
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        ExpectFailureWithText(c.expected, c.text, [&] { return c.run(configuration); });
    }
    // The mode on the wire is one higher than the one handed out: 1 reads as 0 and 2 as 1, the
    // reverse of what SetPowerSaveMode sends. Starting from -1 shows that the 0 was really
    // written.
    LONG mode = -1;
    m_phone->AnswerNext(WlanReply(kModule, 0x05, 0x00, {0x01}));
    ASSERT_EQ(configuration->GetPowerSaveMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    m_phone->AnswerNext(WlanReply(kModule, 0x05, 0x00, {0x02}));
    ASSERT_EQ(configuration->GetPowerSaveMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);
}

TEST_F(WlanConfigurationTest, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    AnswerAllWlanRequests();

    // Modes 2 and -1 lie just outside the accepted range of 0 to 1, one on either side.
    ExpectFailureWithText(kErrPowerSaveMode, "power-save mode", [&] { return configuration->SetPowerSaveMode(2); });
    ExpectFailureWithText(kErrPowerSaveMode, "power-save mode", [&] { return configuration->SetPowerSaveMode(-1); });
    ExpectFailureWithText(kErrPowerState, "power state", [&] { return configuration->SetPowerState(2); });
    EXPECT_EQ(configuration->ReadMacAddress(nullptr), kErrNullPointer);
    EXPECT_EQ(configuration->GetMibMacAddress(nullptr), kErrNullPointer);
    EXPECT_EQ(configuration->GetPowerSaveMode(nullptr), kErrNullPointer);
    EXPECT_EQ(configuration->ReadVersionInfo(nullptr), kErrNullPointer);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // The reset carries the number right after the type query, so none of the refused calls above
    // took one. This differs from a bad MAC text, which does use up a number.
    ASSERT_EQ(configuration->ResetWlan(), S_OK);
    EXPECT_EQ(m_phone->SentFrames().at(0)[8], static_cast<BYTE>(m_lastTransaction + 1));
}

TEST_F(WlanConfigurationTest, TheVersionsAreDecodedFromTheirSubBlock)
{
    // The request depends on the access type too: its second byte is 0x4E for the module and 0x00
    // for the WLAN server. The 20-letter firmware fills its field completely and leaves no zero at
    // the end, so the decoder has to stop at the field's length.
    const struct {
        long accessType;
        std::string firmware;
        Bytes from9;
    } cases[] = {
        {1, "FW1", {0x4E, 0x4E, 0x00}},
        {2, "FW1", {0x4E, 0x00, 0x00}},
        {1, "ABCDEFGHIJKLMNOPQRST", {0x4E, 0x4E, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration(c.accessType);
        const BYTE resource = c.accessType == 2 ? kWlanServer : kModule;
        m_phone->AnswerNext(VersionReply(resource, c.firmware));
        ATL::CComPtr<IWlanVersionInformation> versions;

        // The call goes through the base interface here, while the failure test below uses
        // IWlanConfiguration2, so both ways to the method are covered.
        ASSERT_EQ(First(configuration)->ReadVersionInfo(&versions), S_OK) << TakeErrorText();

        ATL::CComBSTR driver, firmware, hardware;
        versions->get_DriverVersion(&driver);
        versions->get_FirmwareVersion(&firmware);
        versions->get_HardwareVersion(&hardware);
        EXPECT_EQ(Text(driver), "1.2.42");
        EXPECT_EQ(Text(firmware), c.firmware);
        EXPECT_EQ(Text(hardware), "3.5");
        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0][3], resource);
        EXPECT_EQ(From9(frames[0]), c.from9);
    }
}

TEST_F(WlanConfigurationTest, AVersionReplyThatIsNotOneFailsAndHandsOutNothing)
{
    // Each variant changes one byte of a good reply: the sub-block id at 12, the count at 11 or
    // the status at 10. With the count at zero the block's bytes are still there, so the decoder
    // must go by the count and not by what follows it.
    Bytes noBlock = VersionReply(kModule);
    noBlock[12] = 0x42;
    Bytes noCount = VersionReply(kModule);
    noCount[11] = 0x00;
    Bytes failed = VersionReply(kModule);
    failed[10] = 0x40;
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"common error", Reply(kModule, {0xF0, 0x17, 0x00}), kErrServerCommonError, ""},
        {"another message", Reply(kModule, {0x55, 0x4F, 0x00}), kErrUnexpectedReply, "does not answer"},
        {"another sub-block", noBlock, kErrNoVersionBlock, "no version information"},
        {"no sub-block", noCount, kErrNoVersionBlock, "no version information"},
        {"failure status", failed, kErrRequestFailed, "request failed"},
    };
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        ATL::CComPtr<IWlanVersionInformation> versions;
        // Error information is kept per thread. Clearing it first ensures that the text found
        // below was set by this call and not left over from the previous case.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(configuration->ReadVersionInfo(&versions), c.expected);
        EXPECT_FALSE(TakeErrorText().empty());
        EXPECT_FALSE(versions);
    }
}

// Every reply decoder of the class against a broken or hostile phone: cut at every length, the
// wrong resource or sub id, a failure status, random bytes. Fixed layouts read zeros where a
// reply ends early; every failure has a text and leaves the out-pointer null.
TEST_F(WlanConfigurationTest, HostileRepliesGiveAFailureOrZerosNeverACrash)
{
    using Decoder = HostileDecoder<IWlanConfiguration2>;
    // Wraps a getter that hands out a BSTR in the form the decoder table needs. The calling
    // convention is part of the pointer's type and has to match the COM method's, which matters on
    // 32-bit x86.
    auto text = [](HRESULT (STDMETHODCALLTYPE IWlanConfiguration2::*get)(BSTR*)) {
        return [get](IWlanConfiguration2* c, bool* outNull) {
            BSTR value = nullptr;
            const HRESULT hr = (c->*get)(&value);
            *outNull = value == nullptr;
            // The string belongs to the caller and is freed after the null check. SysFreeString
            // accepts null, so the failure path needs no branch.
            SysFreeString(value);
            return hr;
        };
    };
    // The numbers 17, 14 and 13 are each one past the byte that the class checks in that reply:
    // the MAC sub-block id at 16, the MIB length at 13 and the version sub-block id at 12. The
    // last two numbers are the offsets of the sub id and the status, which sit one byte earlier in
    // the version reply. Power save hands out a number, so its function leaves the null flag
    // alone.
    const Decoder decoders[] = {
        {"MAC address", MacReply(kModule), 17, 10, 11, text(&IWlanConfiguration2::ReadMacAddress)},
        {"MIB address", MibReply(kModule), 14, 10, 11, text(&IWlanConfiguration2::GetMibMacAddress)},
        {"power save", WlanReply(kModule, 0x05, 0x00, {0x02}), 0, 10, 11,
         [](IWlanConfiguration2* c, bool*) { LONG m; return c->GetPowerSaveMode(&m); }},
        {"versions", VersionReply(kModule), 13, 9, 10,
         [](IWlanConfiguration2* c, bool* outNull) {
             ATL::CComPtr<IWlanVersionInformation> v;
             const HRESULT hr = c->ReadVersionInfo(&v);
             *outNull = !v;
             return hr;
         }},
    };
    // The fixed seed makes the random replies the same on each run, so a failure can be repeated.
    std::mt19937 random(14);
    // One object serves all decoders, so a broken reply must not leave it in a state that disturbs
    // the reads after it.
    ATL::CComPtr<IWlanConfiguration2> configuration = CreateConfiguration();
    // Random bytes never carry the version reply's id either.
    auto notVersionReply = [](Bytes& noise) { noise[9] = static_cast<BYTE>(noise[9] == 0x4F ? 0x4E : noise[9]); };
    // The last argument adjusts the random frames: an id of 0x4F at offset 9 becomes 0x4E, so that
    // noise cannot pass for a version reply.
    for (const auto& d : decoders)
        RunHostileDecoder<IWlanConfiguration2>(*m_phone, configuration, d, random, 50, false, notVersionReply);
}

// The puts are the class's own: only the configuration object fills the versions.
TEST(WlanVersionInformation, ThePutsTakeOverTheirStringsAndTheGettersHandOutCopies)
{
    ATL::CComObject<CWlanVersionInformation>* object = nullptr;
    // CreateInstance returns the object with a reference count of zero. The smart pointer below
    // takes the first reference and keeps the object alive; the raw pointer is kept only to reach
    // the puts, which the interface does not offer.
    ASSERT_EQ(ATL::CComObject<CWlanVersionInformation>::CreateInstance(&object), S_OK);
    ATL::CComPtr<IWlanVersionInformation> versions(object);
    // Each property refuses a null string with a code of its own, so the three rows also catch a
    // put that reports the code of another property.
    const struct {
        HRESULT (CWlanVersionInformation::*put)(BSTR);
        HRESULT (STDMETHODCALLTYPE IWlanVersionInformation::*get)(BSTR*);
        HRESULT refusal;
    } properties[] = {
        {&CWlanVersionInformation::put_DriverVersion, &IWlanVersionInformation::get_DriverVersion,
         static_cast<HRESULT>(0x84173044)},
        {&CWlanVersionInformation::put_FirmwareVersion, &IWlanVersionInformation::get_FirmwareVersion,
         static_cast<HRESULT>(0x84173045)},
        {&CWlanVersionInformation::put_HardwareVersion, &IWlanVersionInformation::get_HardwareVersion,
         static_cast<HRESULT>(0x84173046)},
    };
    for (const auto& p : properties) {
        // The variable starts with a value that is not a BSTR, so the null expected below proves
        // that the getter writes its out-pointer even when the property is unset.
        BSTR fresh = reinterpret_cast<BSTR>(&object);  // overwritten, never freed
        EXPECT_EQ((versions.p->*p.get)(&fresh), S_OK);
        EXPECT_EQ(fresh, nullptr);  // unset: null
        EXPECT_EQ((versions.p->*p.get)(nullptr), kErrNullPointer);

        // The object takes ownership of the string, so the test must not free it. The null put
        // that follows is refused and has to leave this value in place, as the reads below
        // confirm.
        EXPECT_EQ((object->*p.put)(SysAllocString(L"1.2")), S_OK);
        EXPECT_EQ((object->*p.put)(nullptr), p.refusal);
        BSTR first = nullptr, second = nullptr;
        EXPECT_EQ((versions.p->*p.get)(&first), S_OK);
        EXPECT_EQ((versions.p->*p.get)(&second), S_OK);
        // Different pointers mean that each caller gets a copy to free. The second is read after
        // the first has been freed, which would go wrong if they shared memory.
        EXPECT_NE(first, second);
        EXPECT_EQ(Text(first), "1.2");
        SysFreeString(first);
        EXPECT_EQ(Text(second), "1.2");
        SysFreeString(second);
        // A replaced string is freed by the object; the new one is its own.
        EXPECT_EQ((object->*p.put)(SysAllocString(L"4.5.6")), S_OK);
        BSTR third = nullptr;
        EXPECT_EQ((versions.p->*p.get)(&third), S_OK);
        EXPECT_EQ(Text(third), "4.5.6");
        SysFreeString(third);
    }
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(versions);
    ASSERT_TRUE(errorInfo);
    // A client asks this before it trusts the thread's error information. The object answers S_OK
    // for its own interface and S_FALSE for one it does not report errors for.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanVersionInformation)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanConfiguration)), S_FALSE);
}

}  // namespace
}  // namespace wlantest
