// The security-check, product-detection and indication clients.
#include "tests/framework/test_feature.h"

namespace frameworktest {
namespace {

// The guard runs ahead of everything else in the guarded call: the refusal comes back unchanged
// after one check, with the connection count still 0 and the phone's call list empty. Moving the
// check behind the stream's creation would break both of the latter.
TEST_F(FrameworkTest, ARefusedSecurityCheckFailsWithTheHostsCodeBeforeAnythingIsSent)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_host->SetSecurityResult(E_ACCESSDENIED);

    EXPECT_EQ(feature->ProtectedExchange(), E_ACCESSDENIED);

    EXPECT_TRUE(m_phone->Calls().empty());  // no stream, no frame
    EXPECT_EQ(m_host->ConnectionRequests(), 0);
    EXPECT_EQ(m_host->SecurityChecks(), 1);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);
    EXPECT_EQ(TakeErrorText(), "");
}

// Two counters separate the service object from its answer. The object is requested once and kept,
// while the question is put to the host in each call, so two exchanges give 1 request and 2
// checks. Caching the answer as well would leave the checks at 1 and miss a later refusal.
TEST_F(FrameworkTest, TheSecurityCheckIsFetchedOnceAndAskedForEveryGuardedCall)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // One queued reply for each of the two exchanges below.
    m_phone->AnswerNext(Reply());
    m_phone->AnswerNext(Reply());

    EXPECT_EQ(feature->ProtectedExchange(), S_OK);
    EXPECT_EQ(feature->ProtectedExchange(), S_OK);

    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
    EXPECT_EQ(m_host->SecurityChecks(), 2);
    EXPECT_EQ(m_host->SecurityCheckRequests(), 1);
    EXPECT_EQ(m_host->ServiceRequests(vx::host::Service::SecurityCheck), 1);
}

TEST_F(FrameworkTest, AMissingSecurityServiceFailsTheGuardedCallAndSendsNothing)
{
    Ptr<CTestFeature> feature = CreateFeature();
    m_host->RemoveService(vx::host::Service::SecurityCheck);
    EXPECT_EQ(feature->ProtectedExchange(), E_NOINTERFACE);

    // The same feature now has to report the new code, so the E_NOINTERFACE of the first attempt
    // must not have been remembered; each guarded call after a failed lookup asks the host again.
    m_host->FailService(vx::host::Service::SecurityCheck, static_cast<HRESULT>(0x80040154));
    EXPECT_EQ(feature->ProtectedExchange(), static_cast<HRESULT>(0x80040154));
    EXPECT_TRUE(m_phone->Calls().empty());
}

class ProductDetectionTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The flag is static and takes effect while a feature is being created, so it has to be
        // set before the test body calls CreateFeature.
        CTestFeature::s_registerForProducts = true;
    }
};

TEST_F(ProductDetectionTest, BothEventsReachTheHooksWithTheFlagsAsBools)
{
    Ptr<CTestFeature> feature = CreateFeature();
    ASSERT_EQ(m_host->ProductDetectionSinks(), 1);
    EXPECT_EQ(m_host->LastRegistrationFlags(), 0x1000);

    ATL::CComPtr<IUnknown> product = m_host->CreateProductObject(L"RM-1", true);
    // VARIANT_TRUE is -1, yet the third flag is passed as 1. It must still arrive as true, so the
    // conversion has to test for non-zero; a comparison with VARIANT_TRUE would turn it into
    // false.
    m_host->FireProductEvent(1, VARIANT_TRUE, 0, 1, product, 6, true);
    // The second event covers the other ends of the ranges: a null product and a negative value
    // both have to pass through as they are.
    m_host->FireProductEvent(2, 0, VARIANT_TRUE, 0, nullptr, -5);

    const auto events = feature->ProductEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].which, 1);
    EXPECT_TRUE(events[0].flag1);
    EXPECT_FALSE(events[0].flag2);
    EXPECT_TRUE(events[0].flag3);
    EXPECT_EQ(events[0].product, product.p);
    EXPECT_EQ(events[0].value, 6);
    EXPECT_EQ(events[1].which, 2);
    EXPECT_FALSE(events[1].flag1);
    EXPECT_TRUE(events[1].flag2);
    EXPECT_FALSE(events[1].flag3);
    EXPECT_EQ(events[1].product, nullptr);
    EXPECT_EQ(events[1].value, -5);

    // Repeated initialisation hands back the same object and adds no second sink; otherwise the
    // host would deliver each event twice.
    EXPECT_EQ(feature->InitProductDetection().p, feature->InitProductDetection().p);
    EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
}

TEST_F(ProductDetectionTest, TheSinkIsUnregisteredAtFinalReleaseAndLateEventsReachNothing)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // This reference keeps the sink alive past its feature, as a host still holding it would. The
    // late call below therefore reaches a living object whose owner is gone, and it has to return
    // S_OK without touching that owner.
    ATL::CComPtr<IProductDetectionEvents2> sink(feature->GetProductDetectionSink());

    feature.Release();

    EXPECT_EQ(m_host->ProductDetectionSinks(), 0);
    EXPECT_EQ(sink->ProductEvent1(VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE, nullptr, 1), S_OK);
}

TEST_F(ProductDetectionTest, TheSinkAnswersOnlyItsOwnInterface)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // Used as a borrowed pointer: it is not released here, and the feature stays alive for the
    // whole test.
    IProductDetectionEvents2* sink = feature->GetProductDetectionSink();
    const struct {
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&__uuidof(IProductDetectionEvents2), S_OK},
        {&IID_IUnknown, S_OK},
        {&IID_NULL, E_NOINTERFACE},
        {&IID_IDispatch, E_NOINTERFACE},
        {&__uuidof(ISetSubsystemAccess), E_NOINTERFACE},
    };
    for (const auto& query : cases) {
        // Starts out non-null so that a refused query has to write null itself; with a null start,
        // a sink that left the output alone would pass unnoticed.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(sink->QueryInterface(*query.iid, &out), query.expected);
        if (query.expected == S_OK) {
            EXPECT_EQ(out, static_cast<void*>(sink));
            // A successful query adds a reference, which is given back here so that the sink's
            // count is the same after each case.
            sink->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // A null output pointer is answered with E_POINTER even for an interface the sink supports, so
    // the pointer is tested before anything is written through it.
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(ProductDetectionTest, ADetectionObjectWithoutItsInterfaceIsAQueryFailure)
{
    // Has to come before CreateFeature, because the fixture's flag makes the feature register
    // during its creation.
    m_host->SetProductDetectionAnswersInterface(false);
    Ptr<CTestFeature> feature = CreateFeature();  // the hook's failure is dropped
    EXPECT_EQ(m_host->ProductDetectionSinks(), 0);

    try {
        feature->InitProductDetection();
        // Reached only when nothing was thrown; without it the test would pass although the
        // expected exception never came.
        ADD_FAILURE() << "no exception";
    } catch (const Ozm::CQueryInterfaceException& e) {
        EXPECT_EQ(e.GetHResult(), E_NOINTERFACE);
        EXPECT_TRUE(InlineIsEqualGUID(e.GetIID(), __uuidof(IProductDetection)));
    }

    // The failed attempts must leave nothing behind in the client: the same feature registers
    // normally once the host answers the interface.
    m_host->SetProductDetectionAnswersInterface(true);
    EXPECT_TRUE(feature->InitProductDetection());
    EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
}

TEST_F(FrameworkTest, IndicationsOfTheHostReachTheFeatureUntilItIsReleased)
{
    // Static and read during creation, so it is set first; the sink count of 1 right after
    // CreateFeature depends on this order.
    CTestFeature::s_subscribeIndications = true;
    Ptr<CTestFeature> feature = CreateFeature();
    ASSERT_EQ(m_host->IndicationSinks(), 1);

    m_host->FireIndication(Bytes{0x01, 0x02, 0x03}, 0xD7, true);

    ASSERT_EQ(feature->indications.size(), 1u);
    EXPECT_EQ(feature->indications[0].first, (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(feature->indications[0].second, 0xD7);
    EXPECT_EQ(feature->InitIndicationClient().p, feature->InitIndicationClient().p);

    // Drops the last reference, and the sink has to be gone from the host by the time this
    // returns.
    feature.Release();
    EXPECT_EQ(m_host->IndicationSinks(), 0);
}

TEST_F(FrameworkTest, TheIndicationClientPassesTheHostsFailureOn)
{
    Ptr<CTestFeature> feature = CreateFeature();
    // Set after creation, so the failure meets the explicit call below. The host's code travels
    // inside the exception, and no sink may remain registered.
    m_host->FailService(vx::host::Service::ProductInformation, E_ACCESSDENIED);
    try {
        feature->InitIndicationClient();
        ADD_FAILURE() << "no exception";
    } catch (const Ozm::CHrException& e) {
        EXPECT_EQ(e.GetHResult(), E_ACCESSDENIED);
    }
    EXPECT_EQ(m_host->IndicationSinks(), 0);
}

}  // namespace
}  // namespace frameworktest
