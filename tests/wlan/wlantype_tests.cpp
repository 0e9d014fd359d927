// The WLAN type query of the configuration object, in both forms: the module's answer, the
// fallback to the WLAN server, the raw-type mapping, the cache and its reset on product event 1,
// and the type information object it hands out.
#include "tests/wlan/wlan_fixture.h"

#include <optional>

namespace wlantest {
namespace {

// Both constants leave out the transaction number, which comes first in the payload and depends on
// how many requests the object has sent; a test puts it in front.
const Bytes kTypeRequestAfterTn = {0x5A, 0x01, 0x01, 0x49, 0x00, 0x00, 0x08, 0x00, 0x01, 0x00, 0x01};
const Bytes kServerTypeRequestAfterTn = {0x5A, 0x01, 0x00};

// Reply of the type query: message 0x5B, then the bytes from 10 on.
Bytes TypeReply(BYTE resource, const Bytes& fromByte10)
{
    // The two bytes put in front land at frame bytes 8 and 9, which moves the first byte of the
    // argument to byte 10.
    Bytes payload = fromByte10;
    payload.insert(payload.begin(), {0x00, 0x5B});
    return Frame(resource, payload);
}
// A reply carrying a raw type in the sub-block the query expects.
Bytes TypeReplyWith(BYTE resource, unsigned short raw)
{
    // Byte 10 is the status and byte 11 the number of sub-blocks. The raw type follows at bytes 16
    // and 17, high byte first: 11 becomes 0x00, 0x0B.
    return TypeReply(resource, {0x00, 0x01, 0x4A, 0x00, 0x00, 0x01, static_cast<BYTE>(raw >> 8),
                                static_cast<BYTE>(raw)});
}
// Byte 10 holds the cause, and the outcome of the query depends on it: the tests use 0x01, 0x17
// and 0x22, each with a different result.
Bytes CommonError(BYTE resource, BYTE byte10)
{
    return Frame(resource, {0x00, 0xF0, byte10, 0x00});
}

// Every failure has its text, except the station library's own, which carry none of the system's.
// (A success after a failed fallback may leave that fallback's text behind, as COM allows.)
void ExpectTextOnFailure(HRESULT hr, const std::string& text)
{
    // Takes the expected code, not the one received, so a wrong code is reported by the caller's
    // own comparison. A success is not checked for text at all.
    if (FAILED(hr) && hr != PHONE_E_TIMEOUT) {
        EXPECT_FALSE(text.empty());
    }
    if (hr == PHONE_E_TIMEOUT) {
        EXPECT_EQ(text, "");
    }
}

// A value of -1 means that nothing was reported, since the valid types start at 0.
struct Answer {
    HRESULT hr;
    long wlanType;
    long accessType;  // second form only
};

// Holds one configuration object through both of its interfaces, so a test can mix the two forms
// and see what they share. Script sets up the phone's answers, and the two Read helpers turn a
// call into an Answer that can be compared.
class WlanTypeTest : public WlanTest {
protected:
    void SetUp() override
    {
        WlanTest::SetUp();
        m_configuration1 = Create<IWlanConfiguration>(CLSID_WlanConfiguration);
        // Queried from the first pointer, so both refer to the same object with one cache. The
        // table tests replace one of the two pointers and then use that one alone.
        m_configuration2 = ATL::CComQIPtr<IWlanConfiguration2>(m_configuration1);
        ASSERT_TRUE(m_configuration2);
    }
    void TearDown() override
    {
        // Both references go before the base class takes down the host and COM, which the object's
        // final release may still need.
        m_configuration2.Release();
        m_configuration1.Release();
        WlanTest::TearDown();
    }

    // The phone's answers to the module request and then to the WLAN server request; none means
    // the request goes unanswered.
    void Script(const std::optional<Bytes>& module, const std::optional<Bytes>& server)
    {
        // Also empties the list of sent frames, so counts taken after a Script start at zero. It
        // does not touch the object's cache.
        m_phone->Reset();
        // With nothing queued a request goes unanswered anyway; a queued "no answer" is needed
        // only to let the module miss a WLAN server answer queued behind it.
        if (module)
            m_phone->AnswerNext(*module);
        else if (server)
            m_phone->NoAnswerNext();
        if (server)
            m_phone->AnswerNext(*server);
    }

    Answer ReadFirstForm()
    {
        // Starts at -1 so that a call which returns S_OK without storing a type shows up as a
        // wrong value.
        LONG type = -1;
        const HRESULT hr = m_configuration1->ReadWlanType(&type);
        return {hr, type, -1};
    }
    Answer ReadSecondForm()
    {
        ATL::CComPtr<IWlanTypeInformation> information;
        const HRESULT hr = m_configuration2->ReadWlanType(&information);
        Answer answer{hr, -1, -1};
        // The values are read only from a successful call. Whatever else is returned, the out
        // pointer has to be still null.
        if (hr == S_OK && information) {
            information->get_WlanType(&answer.wlanType);
            information->get_WlanAccessType(&answer.accessType);
        } else {
            EXPECT_FALSE(information);
        }
        return answer;
    }

    ATL::CComPtr<IWlanConfiguration> m_configuration1;
    ATL::CComPtr<IWlanConfiguration2> m_configuration2;
};

// One phone behaviour with the result expected from each form. An empty optional stands for a
// request that gets no answer, and `frames` is the number of requests the second form sends.
struct TypeCase {
    const char* what;
    std::optional<Bytes> module;
    std::optional<Bytes> server;
    Answer second;
    Answer first;  // the first form gives the same type unless stated
    size_t frames;
};

// A status from the module settles the query with one frame, even when it is a failure. A common
// error, another message, silence or a wrong resource leads to a second request, to the WLAN
// server. If that fails too, cause 0x01 still yields type 1 with access type 1, while cause 0x22
// and the other message report the module's error; after silence the server's own result counts.
// Status 0x40 differs by sender: from the module it is an error, from the server it means type 2.
const TypeCase kTypeCases[] = {
    {"module type 7", TypeReplyWith(kModule, 7), {}, {S_OK, 7, 1}, {S_OK, 7, -1}, 1},
    {"module type 10, the last, stays 10", TypeReplyWith(kModule, 10), {}, {S_OK, 10, 1}, {S_OK, 10, -1}, 1},
    {"module type 11 maps to 0", TypeReplyWith(kModule, 0x000B), {}, {S_OK, 0, 1}, {S_OK, 0, -1}, 1},
    {"module type 0xFFFF maps to 2", TypeReplyWith(kModule, 0xFFFF), {}, {S_OK, 2, 1}, {S_OK, 2, -1}, 1},
    {"module type 0 stays 0", TypeReplyWith(kModule, 0), {}, {S_OK, 0, 1}, {S_OK, 0, -1}, 1},
    {"module without a type query is type 1", TypeReply(kModule, {0x46}), {}, {S_OK, 1, 1}, {S_OK, 1, -1}, 1},
    {"module reply without the sub-block", TypeReply(kModule, {0x00, 0x01, 0x4B, 0x00, 0x00, 0x01, 0x00, 0x05}), {},
     {kErrReplyContent, -1, -1}, {kErrReplyContent, -1, -1}, 1},
    {"module reply with two sub-blocks", TypeReply(kModule, {0x00, 0x02, 0x4A, 0x00, 0x00, 0x01, 0x00, 0x05}), {},
     {kErrReplyContent, -1, -1}, {kErrReplyContent, -1, -1}, 1},
    {"module status 0x40", TypeReply(kModule, {0x40}), {}, {kErrRequestFailed, -1, -1},
     {kErrRequestFailed, -1, -1}, 1},
    {"module status 0x04", TypeReply(kModule, {0x04}), {}, {static_cast<HRESULT>(0x84173021), -1, -1},
     {static_cast<HRESULT>(0x84173021), -1, -1}, 1},
    {"module status 0x44", TypeReply(kModule, {0x44}), {}, {static_cast<HRESULT>(0x84173024), -1, -1},
     {static_cast<HRESULT>(0x84173024), -1, -1}, 1},
    {"module status 0x7F", TypeReply(kModule, {0x7F}), {}, {kErrUnknownStatus, -1, -1}, {kErrUnknownStatus, -1, -1},
     1},
    {"not at the module, no WLAN server", CommonError(kModule, 0x01), {}, {S_OK, 1, 1}, {S_OK, 1, -1}, 2},
    {"not at the module, WLAN server type 5", CommonError(kModule, 0x01), TypeReplyWith(kWlanServer, 5),
     {S_OK, 5, 2}, {S_OK, 5, -1}, 2},
    {"not at the module, WLAN server fails", CommonError(kModule, 0x01), TypeReply(kWlanServer, {0x01}),
     {S_OK, 1, 1}, {S_OK, 1, -1}, 2},
    {"other common error, no WLAN server", CommonError(kModule, 0x22), {}, {kErrTypeQueryRefused, -1, -1},
     {kErrTypeQueryRefused, -1, -1}, 2},
    {"other common error, WLAN server type 3", CommonError(kModule, 0x22), TypeReplyWith(kWlanServer, 3),
     {S_OK, 3, 2}, {S_OK, 3, -1}, 2},
    {"other message, no WLAN server", Frame(kModule, {0x00, 0x99, 0x00, 0x00}), {}, {kErrUnexpectedReply, -1, -1},
     {kErrUnexpectedReply, -1, -1}, 2},
    {"other message, WLAN server type 8", Frame(kModule, {0x00, 0x99, 0x00, 0x00}), TypeReplyWith(kWlanServer, 8),
     {S_OK, 8, 2}, {S_OK, 8, -1}, 2},
    {"no module answer, WLAN server type 9", {}, TypeReplyWith(kWlanServer, 9), {S_OK, 9, 2}, {S_OK, 9, -1}, 2},
    {"module answers from the wrong resource, WLAN server type 4", TypeReplyWith(kWlanServer, 1),
     TypeReplyWith(kWlanServer, 4), {S_OK, 4, 2}, {S_OK, 4, -1}, 2},
    {"no module answer, no WLAN server", {}, {}, {PHONE_E_TIMEOUT, -1, -1}, {PHONE_E_TIMEOUT, -1, -1}, 2},
    {"no module answer, WLAN server common error", {}, CommonError(kWlanServer, 0x17),
     {kErrServerCommonError, -1, -1}, {kErrServerCommonError, -1, -1}, 2},
    {"no module answer, WLAN server other message", {}, Frame(kWlanServer, {0x00, 0x99, 0x00}),
     {kErrUnexpectedReply, -1, -1}, {kErrUnexpectedReply, -1, -1}, 2},
    {"no module answer, WLAN server without sub-blocks", {},
     TypeReply(kWlanServer, {0x00, 0x00, 0x4A, 0x00, 0x00, 0x00, 0x00, 0x05}), {S_OK, 2, 2}, {S_OK, 2, -1}, 2},
    {"no module answer, WLAN server status 0x40", {}, TypeReply(kWlanServer, {0x40}), {S_OK, 2, 2},
     {S_OK, 2, -1}, 2},
    {"no module answer, WLAN server fails", {}, TypeReply(kWlanServer, {0x01}), {kErrRequestFailed, -1, -1},
     {kErrRequestFailed, -1, -1}, 2},
};

TEST_F(WlanTypeTest, TheSecondFormReportsTypeAndAccessTypeByHowThePhoneAnswered)
{
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since a type cached by an earlier success would be answered
        // without sending a frame.
        ATL::CComPtr<IWlanConfiguration2> configuration = Create<IWlanConfiguration2>(CLSID_WlanConfiguration);
        Script(c.module, c.server);
        // A success may leave error text behind, which must not be taken for the text of the next
        // case.
        SetErrorInfo(0, nullptr);

        m_configuration2 = configuration;
        const Answer answer = ReadSecondForm();

        EXPECT_EQ(answer.hr, c.second.hr);
        EXPECT_EQ(answer.wlanType, c.second.wlanType);
        EXPECT_EQ(answer.accessType, c.second.accessType);
        const std::string text = TakeErrorText();
        ExpectTextOnFailure(c.second.hr, text);
        // Two frames prove that the WLAN server was asked, even where the result comes from the
        // module's error.
        EXPECT_EQ(m_phone->SentFrames().size(), c.frames);
    }
}

TEST_F(WlanTypeTest, TheFirstFormReportsTheTypeAndAsksTheWlanServerAfterTheCommonError)
{
    // Runs the same table as the second form, with a new object per case for the same reason. The
    // number of frames is not compared here.
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.what);
        m_configuration1 = Create<IWlanConfiguration>(CLSID_WlanConfiguration);
        Script(c.module, c.server);
        SetErrorInfo(0, nullptr);

        const Answer answer = ReadFirstForm();

        EXPECT_EQ(answer.hr, c.first.hr);
        // What the out value holds after a failure is left open, so it is compared only on
        // success.
        if (c.first.hr == S_OK) {
            EXPECT_EQ(answer.wlanType, c.first.wlanType);
        }
        ExpectTextOnFailure(c.first.hr, TakeErrorText());
    }
}

TEST_F(WlanTypeTest, TheCommonErrorFailsTheSecondFormButSendsTheFirstToTheWlanServer)
{
    // Cause 0x17 is tested apart from the table because the forms disagree on it. The second form
    // stops after one frame, with the server's answer still queued.
    Script(CommonError(kModule, 0x17), TypeReplyWith(kWlanServer, 6));
    const Answer second = ReadSecondForm();
    EXPECT_EQ(second.hr, kErrServerCommonError);
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);

    // Scripting again drops the answer left over from the second form and restarts the count, so
    // the two frames below both belong to the first form.
    Script(CommonError(kModule, 0x17), TypeReplyWith(kWlanServer, 6));
    const Answer first = ReadFirstForm();
    EXPECT_EQ(first.hr, S_OK);
    EXPECT_EQ(first.wlanType, 6);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

TEST_F(WlanTypeTest, TheQueriesSendTheirRequestsWithTheObjectsTransactionNumbers)
{
    // A silent module makes one call send both requests, so both can be checked together.
    Script(std::nullopt, TypeReplyWith(kWlanServer, 5));
    ASSERT_EQ(ReadSecondForm().hr, S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][3], kModule);
    // The module's request carries number 1 and the server's number 2: the object counts its
    // requests in one sequence, whichever resource they go to.
    Bytes module{0x01};
    module.insert(module.end(), kTypeRequestAfterTn.begin(), kTypeRequestAfterTn.end());
    EXPECT_EQ(PayloadOf(frames[0]), module);
    EXPECT_EQ(frames[1][3], kWlanServer);
    Bytes server{0x02};
    server.insert(server.end(), kServerTypeRequestAfterTn.begin(), kServerTypeRequestAfterTn.end());
    EXPECT_EQ(PayloadOf(frames[1]), server);
}

TEST_F(WlanTypeTest, EachFormAsksOnceAndThenAnswersFromTheCache)
{
    // One answer is queued, so a second request would meet silence and the repeated call would
    // fail instead of returning 7.
    Script(TypeReplyWith(kModule, 7), std::nullopt);
    ASSERT_EQ(ReadSecondForm().hr, S_OK);
    const Answer cached = ReadSecondForm();
    EXPECT_EQ(cached.hr, S_OK);
    EXPECT_EQ(cached.wlanType, 7);
    EXPECT_EQ(cached.accessType, 1);
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);

    // The other form keeps its own flag and asks the phone once.
    m_phone->AnswerNext(TypeReplyWith(kModule, 4));
    // The first call takes the queued 4; the second has nothing queued and must come from the
    // cache. Together with the second form's single request that makes two frames.
    EXPECT_EQ(ReadFirstForm().wlanType, 4);
    EXPECT_EQ(ReadFirstForm().wlanType, 4);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
    // One stored type: the second form now reports what the first one found.
    EXPECT_EQ(ReadSecondForm().wlanType, 4);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

TEST_F(WlanTypeTest, ProductEventOneMakesBothFormsAskAgainAndEventTwoChangesNothing)
{
    // The second argument serves here simply as the next queued answer: each form asks the module
    // once, so both answers are module replies.
    Script(TypeReplyWith(kModule, 7), TypeReplyWith(kModule, 7));
    ASSERT_EQ(ReadFirstForm().hr, S_OK);
    ASSERT_EQ(ReadSecondForm().hr, S_OK);
    ASSERT_EQ(m_phone->SentFrames().size(), 2u);

    // Nothing is queued any more, so a form that asked again after this event would get no answer
    // and the count would rise above two.
    m_host->FireProductEvent(2, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, 0, 0);
    EXPECT_EQ(ReadFirstForm().wlanType, 7);
    EXPECT_EQ(ReadSecondForm().wlanType, 7);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);

    // Clears the flags of both forms. The answers queued next are used up in order: the first form
    // takes 9 from the module, the second meets silence and then takes 3 from the WLAN server.
    m_host->FireProductEvent(1, VARIANT_TRUE, 0, 0, 0, 0, true);
    m_phone->AnswerNext(TypeReplyWith(kModule, 9));
    m_phone->NoAnswerNext();
    m_phone->AnswerNext(TypeReplyWith(kWlanServer, 3));
    EXPECT_EQ(ReadFirstForm().wlanType, 9);
    // The second form asks although the first has just stored 9, because each form has its own
    // flag. Its answer comes from the server, hence access type 2.
    const Answer second = ReadSecondForm();
    EXPECT_EQ(second.wlanType, 3);
    EXPECT_EQ(second.accessType, 2);
    // Two frames from before the event, one for the first form and two for the second.
    EXPECT_EQ(m_phone->SentFrames().size(), 5u);
}

TEST_F(WlanTypeTest, AFailedQueryLeavesTheCacheAsItWas)
{
    // Status 0x40 from the module ends the query without asking the server, so each call in this
    // test sends one frame.
    Script(TypeReply(kModule, {0x40}), std::nullopt);
    ASSERT_EQ(ReadSecondForm().hr, kErrRequestFailed);
    m_phone->AnswerNext(TypeReplyWith(kModule, 5));
    // Had the failure marked the type as known, this call would not have sent the second frame
    // that is counted below.
    EXPECT_EQ(ReadSecondForm().wlanType, 5);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);

    // The same check after a reset: the type 5 found before must not return when the new query
    // fails, and the call after the failure has to ask once more.
    m_host->FireProductEvent(1, 0, 0, 0, 0, 0);
    m_phone->AnswerNext(TypeReply(kModule, {0x44}));
    EXPECT_EQ(ReadSecondForm().hr, static_cast<HRESULT>(0x84173024));
    m_phone->AnswerNext(TypeReplyWith(kModule, 6));
    EXPECT_EQ(ReadSecondForm().wlanType, 6);
}

TEST_F(WlanTypeTest, TheSecondFormHandsOutANewObjectOnEveryCall)
{
    Script(TypeReplyWith(kModule, 7), std::nullopt);
    ATL::CComPtr<IWlanTypeInformation> first, second;
    ASSERT_EQ(m_configuration2->ReadWlanType(&first), S_OK);
    // Answered from the cache, as the one queued reply is used up; what is cached is the type and
    // not the object.
    ASSERT_EQ(m_configuration2->ReadWlanType(&second), S_OK);
    // Both objects are still held here, so different addresses cannot come from one being freed
    // and its memory used again.
    EXPECT_NE(first.p, second.p);
}

TEST_F(WlanTypeTest, BothFormsRejectANullOutPointerAndSendNothing)
{
    // The pointer is checked before the phone is asked, which the empty list of frames at the end
    // confirms for both forms.
    EXPECT_EQ(m_configuration1->ReadWlanType(static_cast<LONG*>(nullptr)), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    EXPECT_EQ(m_configuration2->ReadWlanType(static_cast<IWlanTypeInformation**>(nullptr)), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(WlanTypeTest, TheTypeInformationIsReadOnlyAndChecksItsOutPointers)
{
    Script(TypeReplyWith(kModule, 7), std::nullopt);
    ATL::CComPtr<IWlanTypeInformation> information;
    ASSERT_EQ(m_configuration2->ReadWlanType(&information), S_OK);

    EXPECT_EQ(information->get_WlanType(nullptr), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    EXPECT_EQ(information->get_WlanAccessType(nullptr), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);

    ATL::CComPtr<IUnknown> answer;
    EXPECT_EQ(information->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&answer)), S_OK);
    // The pointer has to be empty before its address is passed again, or the reference it holds
    // would be overwritten and lost.
    answer.Release();
    EXPECT_EQ(information->QueryInterface(__uuidof(ISetSubsystemAccess), reinterpret_cast<void**>(&answer)),
              E_NOINTERFACE);
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(information);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTypeInformation)), S_OK);
    // S_FALSE is the regular answer for an interface whose errors carry no information from this
    // object; it is not a failure code.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanConfiguration2)), S_FALSE);
}

TEST_F(WlanTypeTest, TheConfigurationAnswersItsInterfacesAndTheHostsHandOver)
{
    ATL::CComPtr<IUnknown> answer;
    EXPECT_EQ(m_configuration1->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&answer)), S_OK);
    // IDispatch has the same address as IWlanConfiguration, so it is answered through the first
    // form's interface and not through the second's.
    EXPECT_EQ(answer.p, static_cast<IUnknown*>(m_configuration1.p));
    answer.Release();
    EXPECT_EQ(m_configuration1->QueryInterface(__uuidof(ISetSubsystemAccess), reinterpret_cast<void**>(&answer)),
              S_OK);
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(m_configuration1);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanConfiguration)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanConfiguration2)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTx)), S_FALSE);
    // Being handed the host's access has registered this one object with product detection exactly
    // once; the reset on event 1 depends on that.
    EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
}

// The transmitter asks the configuration object that the host's WLAN service hands out, and
// sees its cache and its reset.
TEST_F(WlanTypeTest, TheTransmitterSendsWhereTheConfigurationFoundTheWlanServer)
{
    // The real configuration object goes into the slot, not the fake, so the transmitter's type
    // query runs through the same cache as in the tests above.
    m_host->SetWlanObject(vx::host::WlanSlot::Configuration, m_configuration2);
    ATL::CComPtr<IWlanTx> tx = Create<IWlanTx>(CLSID_WlanTx);
    // Silence from the module and type 3 from the server give access type 2, which sends the
    // transmitter to the WLAN server.
    Script(std::nullopt, TypeReplyWith(kWlanServer, 3));
    m_phone->AnswerNext(WlanReply(kWlanServer, 0x31, 0x00));
    m_phone->AnswerNext(WlanReply(kWlanServer, 0x31, 0x00));

    // The first stop triggers the type query with its two requests. The second finds the type
    // cached and sends just its own frame, which makes four.
    ASSERT_EQ(tx->StopTx(), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->StopTx(), S_OK) << TakeErrorText();

    auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 4u);  // type query at the module, at the WLAN server, then two stops
    EXPECT_EQ(frames[2][3], kWlanServer);
    // The transmitter numbers its requests itself: its first one carries 1, although the
    // configuration object has already used 1 and 2.
    EXPECT_EQ(PayloadOf(frames[2]), (Bytes{0x01, 0x54, 0x30, 0x00}));
    EXPECT_EQ(frames[3][3], kWlanServer);

    // The transmitter is not told anything by the test; it must notice the reset by asking the
    // configuration object again on its next call.
    m_host->FireProductEvent(1, 0, 0, 0, 0, 0);
    m_phone->AnswerNext(TypeReplyWith(kModule, 3));
    m_phone->AnswerNext(WlanReply(kModule, 0x31, 0x00));
    ASSERT_EQ(tx->StopTx(), S_OK) << TakeErrorText();
    frames = m_phone->SentFrames();
    // Four frames from before, one type query that the module answers at once, and one stop. The
    // stop now goes to the module, so the earlier destination was not kept.
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[5][3], kModule);
}

}  // namespace
}  // namespace wlantest
