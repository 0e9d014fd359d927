// The connection client: one host lookup per object, the default stream on first use, the
// connection-initialised event, the missing stream source, and the release.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/framework/test_feature.h"

namespace frameworktest {
namespace {

// The literal is unsigned with its top bit set, so it needs the cast to the signed HRESULT, where
// it is negative and counts as a failure.
constexpr HRESULT kNoStreamSource = static_cast<HRESULT>(0x840E0006);
// Both expected texts contain the qualified class name with a leading "class", the way MSVC spells
// type names, so renaming CTestFeature or its namespace means changing them too.
const std::wstring kStreamName = L"class frameworktest::CTestFeature";
const std::string kClientName = "CConnectionClientImpl<class frameworktest::CTestFeature>";

// Counts all register calls made so far, including those of streams already closed.
// Registrations() is the other view: the streams open at the moment.
size_t Registers(const vx::test::CStationPhone& phone) { return phone.Calls(PHONE_CALL_REGISTER).size(); }

// The length comes from the byte count alone, so the data is expected without a terminating null:
// the 33 characters of kStreamName take 66 bytes with the two-byte wchar_t of Windows. A
// terminator in the data would become part of the string and fail the comparison.
std::wstring RegisteredName(const vx::test::PhoneCall& call)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(call.data.data()), call.data.size() / sizeof(wchar_t));
}

TEST_F(FrameworkTest, TwoOperationsShareOneStreamAndTheHostIsAskedForTheConnectionOnce)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_phone->AnswerNext(Reply());
    m_phone->AnswerNext(Reply());

    EXPECT_EQ(feature->Exchange(), S_OK);
    EXPECT_EQ(feature->Exchange(), S_OK);

    const auto registers = m_phone->Calls(PHONE_CALL_REGISTER);
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(RegisteredName(registers[0]), kStreamName);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
    EXPECT_EQ(m_host->ServiceRequests(vx::host::Service::Connection), 1);
    EXPECT_EQ(m_host->ConnectionRequests(), 1);
    EXPECT_EQ(m_host->ConnectionEventSinks(), 1);
    EXPECT_EQ(RecordsWithText(*m_host, kClientName + "::InitDefaultStream").size(), 2u);  // entry, exit

    // The connection and the stream are kept per object, not per process: a second feature raises
    // both the connection requests and the registrations from 1 to 2.
    Ptr<CTestFeature> second = CreateFeature();
    m_phone->AnswerNext(Reply());
    EXPECT_EQ(second->Exchange(), S_OK);
    EXPECT_EQ(m_host->ConnectionRequests(), 2);
    EXPECT_EQ(Registers(*m_phone), 2u);
}

TEST_F(FrameworkTest, TheConnectionInitialisedEventMakesTheNextOperationOpenANewStreamOfTheSameName)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_phone->AnswerNext(Reply());
    ASSERT_EQ(feature->Exchange(), S_OK);

    // The event only closes the stream. Nothing is registered again until the next exchange needs
    // a stream, which is why the open registrations are 0 here and the register calls reach 2 only
    // further down.
    m_host->FireConnectionEvent(3, true);

    EXPECT_EQ(m_phone->Registrations().size(), 0u);  // the old stream is gone
    EXPECT_EQ(feature->streamsReleased, 1);
    EXPECT_EQ(feature->streamSources, 1);
    EXPECT_EQ(RecordsWithText(*m_host, kClientName + "::OnConnectionInitialized").size(), 2u);

    m_phone->AnswerNext(Reply());
    ASSERT_EQ(feature->Exchange(), S_OK);
    const auto registers = m_phone->Calls(PHONE_CALL_REGISTER);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(RegisteredName(registers[1]), kStreamName);
    EXPECT_EQ(m_host->ConnectionRequests(), 1);  // the connection stays
}

// Event 3 is the one that costs an object its stream. These two are merely passed on to their
// hooks, so the registration stays open and no release is counted.
TEST_F(FrameworkTest, EventsTwoAndFourReachTheirHooksAndLeaveTheStream)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_phone->AnswerNext(Reply());
    ASSERT_EQ(feature->Exchange(), S_OK);

    m_host->FireConnectionEvent(2);
    m_host->FireConnectionEvent(4, true);

    EXPECT_EQ(feature->event2, 1);
    EXPECT_EQ(feature->event4, 1);
    EXPECT_EQ(m_phone->Registrations().size(), 1u);
    EXPECT_EQ(feature->streamsReleased, 0);
}

// Fires the connection-initialised event on the host's thread while the request is on its way.
DWORD PHONE_API AnswerAfterConnectionInitialised(void* context, const BYTE*, DWORD, BYTE* reply, DWORD capacity,
                                                 DWORD*)
{
    // Runs before the reply is written, so the client handles the event while its own request is
    // still waiting on the stream.
    static_cast<vx::host::CTestHost*>(context)->FireConnectionEvent(3, true);
    const Bytes answer = Reply();
    // With too small a buffer nothing is copied and the size needed is returned, so the reply is
    // never cut short.
    if (capacity < answer.size())
        return static_cast<DWORD>(answer.size());
    std::copy(answer.begin(), answer.end(), reply);
    return static_cast<DWORD>(answer.size());
}

TEST_F(FrameworkTest, AStreamInUseIsNotFreedByTheEventAndGoesWhenTheCallEnds)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_phone->SetAnswerHook(&AnswerAfterConnectionInitialised, m_host.get());

    // The event takes the stream away from the client in the middle of this call, but the call
    // still holds it. It is unregistered when the call lets go, once and not twice, as the counts
    // below check.
    EXPECT_EQ(feature->Exchange(), S_OK);  // the reply still arrives on the stream in use

    EXPECT_EQ(feature->streamsReleased, 1);
    EXPECT_EQ(m_phone->Registrations().size(), 0u);
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_UNREGISTER).size(), 1u);
    // The hook would fire the event again during the next exchange, so it is removed before an
    // ordinary reply is queued.
    m_phone->SetAnswerHook(nullptr, nullptr);
    m_phone->AnswerNext(Reply());
    EXPECT_EQ(feature->Exchange(), S_OK);
    EXPECT_EQ(Registers(*m_phone), 2u);
}

TEST_F(FrameworkTest, FirstCallsAtOnceOpenOneStream)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // A single matching rule serves all six requests, in whatever order the threads send them.
    m_phone->AnswerMatching(Bytes{0x00, 0x00, 0x10, kResource}, Bytes{}, Reply());
    constexpr int kCallers = 6;
    std::atomic<bool> go{false};
    // Calls on one object are not serialised, so only the stream's creation is looked at.
    auto call = [&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Holds each thread until all have been started, so that the first calls overlap;
        // otherwise an early thread could open the stream before the others exist.
        while (!go)
            Sleep(0);
        feature->Exchange();
        CoUninitialize();
    };
    std::vector<std::thread> callers;
    for (int index = 0; index < kCallers; ++index)
        callers.emplace_back(call);
    go = true;
    for (auto& caller : callers)
        caller.join();

    // Six frames over one registration and one connection request: callers that arrive during the
    // creation have to end up on the same stream instead of opening their own.
    EXPECT_EQ(Registers(*m_phone), 1u);
    EXPECT_EQ(m_host->ConnectionRequests(), 1);
    EXPECT_EQ(m_phone->SentFrames().size(), static_cast<size_t>(kCallers));
}

// The client holds no lock while it calls the host: a host whose Advise waits for a
// connection-initialised event, fired on another thread into the same object, is served.
TEST_F(FrameworkTest, AnEventTheHostFiresWhileItAdvisesIsHandledWithoutADeadlock)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // Armed before the first exchange, because that is when the client looks up the connection and
    // registers its event sink. A lock held across that call would block the event's handler,
    // while Advise waits for the handler to finish.
    m_host->FireConnectionEventDuringAdvise(3);
    m_phone->AnswerNext(Reply());

    EXPECT_EQ(feature->Exchange(), S_OK);

    EXPECT_EQ(m_host->ConnectionEventsHandledDuringAdvise(), 1);
    EXPECT_EQ(feature->streamSources, 1);
    EXPECT_EQ(RecordsWithText(*m_host, kClientName + "::OnConnectionInitialized").size(), 2u);
    EXPECT_EQ(m_host->ConnectionRequests(), 1);
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);
}

TEST_F(FrameworkTest, AConnectionWithoutAStreamSourceFailsEveryOperationWithItsText)
{
    vx::host::TestHostOptions options;
    options.connectionHasStreamSource = false;
    // The host is replaced before the feature is created, so the feature works with the one that
    // has no stream source.
    m_host = vx::host::CreateTestHost(options);
    Ptr<CTestFeature> feature = CreateFeature();

    // The second pass shows that the failure is reported anew: each call returns the code, leaves
    // its text and adds an error record, giving 2 records. The connection itself is kept, so it is
    // still requested only once.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(feature->Exchange(), kNoStreamSource);
        EXPECT_NE(TakeErrorText().find("stream source"), std::string::npos);
    }
    const auto errors = m_host->LogRecords();
    size_t errorRecords = 0;
    for (const auto& record : errors) {
        if (record.slot == 8 && record.level == vx::level::kError && record.value == kNoStreamSource)
            ++errorRecords;
    }
    EXPECT_EQ(errorRecords, 2u);
    EXPECT_TRUE(m_phone->Calls().empty());
    EXPECT_EQ(m_host->ConnectionRequests(), 1);
}

TEST_F(FrameworkTest, FailuresOfTheHostsConnectionCallsComeBackUnchanged)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_host->FailStreamSource(E_ACCESSDENIED);
    EXPECT_EQ(feature->Exchange(), E_ACCESSDENIED);

    // A fresh object is needed, since the first one may already hold its connection and would not
    // look the service up again. The stream source is still failing at this point, yet the
    // service's code comes back, so the connection lookup comes first.
    Ptr<CTestFeature> other = CreateFeature();
    m_host->FailService(vx::host::Service::Connection, static_cast<HRESULT>(0x80040155));
    EXPECT_EQ(other->Exchange(), static_cast<HRESULT>(0x80040155));
    EXPECT_TRUE(m_phone->Calls().empty());

    m_host->RestoreService(vx::host::Service::Connection);
    // S_OK clears the failure set earlier. With both obstacles gone the same object succeeds, so
    // neither failure may be cached in it.
    m_host->FailStreamSource(S_OK);
    m_phone->AnswerNext(Reply());
    EXPECT_EQ(other->Exchange(), S_OK);
}

TEST_F(FrameworkTest, FinalReleaseDropsTheStreamAndTheConnectionOnlyWhereThereAreAny)
{
    {
        // The inner scope brings on the final release before the counts are read. Releasing an
        // unused object must not fetch a connection just to give it up.
        Ptr<CTestFeature> idle = CreateFeature();
    }
    EXPECT_EQ(m_host->ConnectionRequests(), 0);
    EXPECT_EQ(m_host->ConnectionEventSinks(), 0);
    EXPECT_TRUE(m_phone->Calls().empty());

    {
        Ptr<CTestFeature> busy = CreateFeature();
        m_phone->AnswerNext(Reply());
        ASSERT_EQ(busy->Exchange(), S_OK);
        EXPECT_EQ(m_host->ConnectionEventSinks(), 1);
    }
    EXPECT_EQ(m_host->ConnectionEventSinks(), 0);
    EXPECT_EQ(m_phone->Registrations().size(), 0u);
    // Two records, entry and exit, for each of the two objects make 4: the method runs for the
    // idle object as well and has to cope with having no stream.
    EXPECT_EQ(RecordsWithText(*m_host, kClientName + "::ReleaseAllStreams").size(), 4u);  // both objects
}

}  // namespace
}  // namespace frameworktest
