// Handing over the subsystem access: the log attached, the hook run, the lifetime records, and
// what an object can do before.
#include <functional>

#include "tests/framework/test_feature.h"

namespace frameworktest {
namespace {

// Hands a test host's subsystem access to freshly created objects and checks what the object, the
// host's log and the phone saw of it. Create gives an object without access, while CreateFeature
// gives one that has already been through a hand-over, and the tests choose between them to place
// themselves before or after that step. The fixture's host collects log records and can be told to
// fail single lookups. A test that needs another host replaces it before it creates its object.
// Class-wide switches decide how the initialisation hook ends.
constexpr HRESULT kNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);
const std::string kName = "class frameworktest::CTestFeature";

TEST_F(FrameworkTest, HandingOverTheSubsystemAccessAttachesTheLogAndRunsTheHook)
{
    Ptr<CTestFeature> feature = Create<CTestFeature>();
    ASSERT_TRUE(feature);
    // Nothing may be logged at creation. That silence is what lets the count of one below prove
    // that the hand-over wrote the record.
    EXPECT_TRUE(m_host->LogRecords().empty());
    EXPECT_EQ(feature->initializeCalls, 0);

    EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);

    const auto records = m_host->LogRecords();
    ASSERT_EQ(records.size(), 1u);
    // Slot 7 takes plain text, so the text arrives without the "Instance: 0, " prefix that value
    // and data records carry.
    EXPECT_EQ(records[0].slot, 7);
    EXPECT_EQ(records[0].level, vx::level::kTrace);
    EXPECT_EQ(records[0].flags, 32);
    EXPECT_EQ(records[0].name, kName);
    EXPECT_EQ(records[0].text, "Constructing object " + kName);
    EXPECT_EQ(feature->initializeCalls, 1);

    // Drops the test's reference while the host is still alive, so the closing record has
    // somewhere to go. It must also be the last record: nothing may be traced after it.
    feature.Release();
    const auto destroyed = RecordsWithText(*m_host, "Destroying object " + kName);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].level, vx::level::kTrace);
    EXPECT_EQ(m_host->LogRecords().back().text, "Destroying object " + kName);
}

// COM decides whether two interface pointers belong to one object by comparing their IUnknown
// pointers, so the chained map must answer with the same one as the object itself.
TEST_F(FrameworkTest, ISetSubsystemAccessIsAnsweredThroughTheChainedMapWithTheObjectsIdentity)
{
    Ptr<CTestFeature> feature = Create<CTestFeature>();
    ATL::CComPtr<ISetSubsystemAccess> set;
    ASSERT_EQ(feature->QueryInterface(__uuidof(ISetSubsystemAccess), reinterpret_cast<void**>(&set)), S_OK);
    ATL::CComPtr<IUnknown> fromSet, fromFeature;
    set->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromSet));
    feature->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFeature));
    EXPECT_EQ(fromSet.p, fromFeature.p);
    ATL::CComPtr<ITestFeature> back;
    // Queries must also work in reverse: whoever holds only the access interface can still reach
    // the feature's own interface.
    EXPECT_EQ(set->QueryInterface(__uuidof(ITestFeature), reinterpret_cast<void**>(&back)), S_OK);
}

TEST_F(FrameworkTest, WithoutALogWriterTheObjectInitialisesAndTracesNothing)
{
    // The log can be lost at two steps, each with two outcomes: the lookup or the writer request
    // fails, or it succeeds and yields nothing. S_FALSE is a success code, so a check with FAILED
    // alone would miss the last row.
    const struct {
        const char* label;
        std::function<void(vx::host::CTestHost&)> breakLog;
    } cases[] = {
        {"no framework service", [](vx::host::CTestHost& host) { host.RemoveService(vx::host::Service::Framework); }},
        {"framework service fails",
         [](vx::host::CTestHost& host) { host.FailService(vx::host::Service::Framework, E_ACCESSDENIED); }},
        {"log writer fails", [](vx::host::CTestHost& host) { host.FailLogWriter(E_FAIL); }},
        {"no log writer", [](vx::host::CTestHost& host) { host.FailLogWriter(S_FALSE); }},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.label);
        // Each case gets a fresh host, so the previous breakage is gone. It has to be broken
        // before the hand-over, because that is when the writer is fetched.
        m_host = vx::host::CreateTestHost();
        broken.breakLog(*m_host);
        {
            // The inner block ends the object before the log is checked, so a record written on
            // destruction would be caught as well.
            Ptr<CTestFeature> feature = Create<CTestFeature>();
            EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);
            EXPECT_EQ(feature->initializeCalls, 1);
            m_phone->AnswerNext(Reply());
            EXPECT_EQ(feature->Exchange(), S_OK);
        }
        EXPECT_TRUE(m_host->LogRecords().empty());
        EXPECT_EQ(m_phone->SentFrames().size(), 1u);
        // The phone is shared by the cases, unlike the host. Without the reset the second case
        // would count two frames instead of one.
        m_phone->Reset();
    }
}

TEST_F(FrameworkTest, ASecondHandOverAttachesTheLogAgainWithTheSameNameAndInstance)
{
    // CreateFeature has done the first hand-over already, so the one below is the second and the
    // expected counts are two.
    Ptr<CTestFeature> feature = CreateFeature();
    const long instance = feature->GetInstanceNumber();

    EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);

    const auto records = RecordsWithText(*m_host, "Constructing object " + kName);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, kName);
    // The hook runs again on each hand-over, so a hook has to bear being run more than once on the
    // same object.
    EXPECT_EQ(feature->initializeCalls, 2);
    EXPECT_EQ(feature->GetInstanceNumber(), instance);
    // The number belongs to the object and is passed on to the wrapper; attaching again must not
    // draw a new one.
    EXPECT_EQ(feature->GetLogWrapper().GetInstanceNumber(), instance);
}

TEST_F(FrameworkTest, AFailingInitialisationHookStillLetsTheHandOverSucceed)
{
    // The hook throws, yet the caller gets S_OK and the log is attached. The call count shows that
    // the hook was really entered.
    CTestFeature::s_throwInInitialize = true;
    Ptr<CTestFeature> feature = Create<CTestFeature>();
    EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);
    EXPECT_EQ(feature->initializeCalls, 1);
    EXPECT_EQ(RecordsWithText(*m_host, "Constructing object " + kName).size(), 1u);
}

TEST_F(FrameworkTest, AClassThatOptsInFailsTheHandOverWithItsInitialisationFailure)
{
    // The success pass shows that opting in does no harm by itself; the second pass shows that the
    // hook's code comes back unchanged.
    for (HRESULT result : {S_OK, static_cast<HRESULT>(0x80004005)}) {
        CStrictFeature::s_initializeResult = result;
        Ptr<CStrictFeature> feature = Create<CStrictFeature>();
        EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), result);
        // The access and the log stay set.
        EXPECT_TRUE(feature->HasSubsystemAccess());
        EXPECT_TRUE(feature->GetLogWrapper().HasWriter());
    }
    // The result is shared by the whole class and outlives this test, so a later strict object
    // would fail its hand-over without this line.
    CStrictFeature::s_initializeResult = S_OK;
}

TEST_F(FrameworkTest, BeforeTheHandOverAPhoneOperationFailsWithNoSubsystemAccessAndSendsNothing)
{
    Ptr<CTestFeature> feature = Create<CTestFeature>();

    // Exchange reports the missing access as a return code, while GetSubsystemAccess, called
    // directly below, lets the exception out.
    EXPECT_EQ(feature->Exchange(), kNoSubsystemAccess);

    EXPECT_NE(TakeErrorText().find("subsystem access"), std::string::npos);
    // An empty call list shows that the operation stopped before it reached the phone, not after a
    // failed send.
    EXPECT_TRUE(m_phone->Calls().empty());
    EXPECT_TRUE(m_host->LogRecords().empty());
    EXPECT_THROW(feature->GetSubsystemAccess(), Ozm::CHrException);
}

TEST_F(FrameworkTest, AValueObjectOnTheLiteBaseTakesTheSubsystemAccessItself)
{
    Ptr<CLiteValue> value = Create<CLiteValue>();
    EXPECT_EQ(value->Touch(), kNoSubsystemAccess);
    EXPECT_TRUE(m_host->LogRecords().empty());

    EXPECT_EQ(HandOver(value->GetUnknown(), m_host->Access()), S_OK);
    EXPECT_EQ(value->initializeCalls, 1);
    EXPECT_EQ(value->Touch(), S_OK);

    const auto records = m_host->LogRecords();
    // One record comes from the hand-over and two from the single successful Touch. The refused
    // Touch before it left none.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "Constructing object class frameworktest::CLiteValue");
    EXPECT_EQ(records[1].text, "CLiteValue::Touch");
    EXPECT_EQ(records[2].text, "CLiteValue::Touch");
}

// Callers of subsystems 3 to 7 and the error traces rely on where each lookup failure is placed.
TEST_F(FrameworkTest, EachFailedHostLookupIsThrownWithTheHostsCodeAndItsOwnLocation)
{
    // Differs from the fixed codes in the table, so finding it in the exception shows that the
    // host's own result was passed on.
    const HRESULT kRefused = static_cast<HRESULT>(0x80040155);
    // Each row breaks one lookup, makes the call that needs it and names the code and the place
    // expected. The location is compared as a whole, including the number in parentheses, so a
    // throw reported from elsewhere fails its row even when the code is right.
    const struct {
        const char* label;
        bool handOver;
        std::function<void(vx::host::CTestHost&)> breakHost;
        std::function<void(CTestFeature&)> call;
        HRESULT expected;
        const char* location;
    } cases[] = {
        {"no subsystem access", false, [](vx::host::CTestHost&) {},
         [](CTestFeature& f) { f.GetSubsystemAccess(); }, kNoSubsystemAccess,
         "vx_common\\isetsubsystemaccessimpl.h(90) : Warning: "},
        {"connection service", true,
         [&](vx::host::CTestHost& h) { h.FailService(vx::host::Service::Connection, kRefused); },
         [](CTestFeature& f) { f.GetConnection(); }, kRefused, "vx_common\\vx_connectionclient.h(212) : Warning: "},
        {"no stream source interface", true, [](vx::host::CTestHost&) {},
         [](CTestFeature& f) { f.GetStreamSource(); }, static_cast<HRESULT>(0x840E0006),
         "vx_common\\vx_connectionclient.h(199) : Warning: "},
        {"stream source slot", true, [](vx::host::CTestHost& h) { h.FailStreamSource(E_ACCESSDENIED); },
         [](CTestFeature& f) { f.GetStreamSource(); }, E_ACCESSDENIED,
         "vx_common\\vx_connectionclient.h(202) : Warning: "},
        {"security-check service", true,
         [&](vx::host::CTestHost& h) { h.FailService(vx::host::Service::SecurityCheck, kRefused); },
         [](CTestFeature& f) { f.GetSecurityCheck(); }, kRefused, "vx_securitycheck_impl.h(89) : Warning: "},
        {"product-information service", true,
         [&](vx::host::CTestHost& h) { h.FailService(vx::host::Service::ProductInformation, kRefused); },
         [](CTestFeature& f) { f.InitProductDetection(); }, kRefused,
         "vx_productinformation_clientimpl\\vx_productdetectionclient.h(208) : Warning: "},
        {"product detection without its interface", true,
         [](vx::host::CTestHost& h) { h.SetProductDetectionAnswersInterface(false); },
         [](CTestFeature& f) { f.InitProductDetection(); }, E_NOINTERFACE,
         "vx_productinformation_clientimpl\\vx_productdetectionclient.h(220) : Warning: "},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.label);
        vx::host::TestHostOptions options;
        // The connection's shape is fixed when the host is created, so it is derived from the
        // expected code: 0x840E0006 gives a connection without the interface, E_ACCESSDENIED one
        // that has it. Another row with that first code would lose the interface too.
        options.connectionHasStreamSource = failure.expected != static_cast<HRESULT>(0x840E0006);
        m_host = vx::host::CreateTestHost(options);
        // The access is handed over while the host still works; only then is the lookup broken, so
        // the failure belongs to the call under test.
        Ptr<CTestFeature> feature = failure.handOver ? CreateFeature() : Create<CTestFeature>();
        ASSERT_TRUE(feature);
        failure.breakHost(*m_host);
        try {
            failure.call(*feature);
            // Reached only if the call returned normally. It records the failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "no exception";
        } catch (const Ozm::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), failure.expected);
            EXPECT_STREQ(e.what(), failure.location);
        }
        // Called for its effect only: the text left by this row is taken before the next one
        // starts.
        TakeErrorText();
    }
}

}  // namespace
}  // namespace frameworktest
