// The mobile TV requests: tune, measure and power-off frames, the checks that refuse a collection
// before anything is sent, the wait's time-out, and the events connection point.
#include "tests/mobiletv/mobiletv_fixture.h"

namespace mobiletvtest {
namespace {

TEST_F(MobileTvTest, StartTuneSendsTheTuneValueAndReceivesNothing)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();

    ASSERT_EQ(tv->StartTune(0x01020304), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 20u);
    EXPECT_EQ(frames[0][3], kResource);
    // Big-endian length of what follows the first six bytes: 20 - 6 = 14.
    EXPECT_EQ(BytesAt(frames[0], 4, 2), (Bytes{0x00, 0x0E}));
    // The message id 0x60 and 0x03, then one block: 0x60, its length of 8, two zero bytes and the
    // tune value, high byte first.
    EXPECT_EQ(BytesAt(frames[0], 9, 11), (Bytes{0x60, 0x03, 0x01, 0x60, 0x08, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}));
    // The answer is left for a later wait. A start that read it would leave that wait with
    // nothing.
    EXPECT_TRUE(m_phone->Calls(PHONE_CALL_RECEIVE).empty());
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_CLEAR_BUFFER).size(), 1u);
}

TEST_F(MobileTvTest, StartMeasureSignalQualitySendsTheCollection)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();

    // A collection without configurations is valid and still sends its own block.
    auto empty = MakeConfigurations(tv, 0);
    ASSERT_EQ(tv->StartMeasureSignalQuality(empty), S_OK) << TakeErrorText();
    auto one = MakeConfigurations(tv, 1);
    ASSERT_EQ(one->put_Signals(2), S_OK);
    ASSERT_EQ(one->put_SampleCount(10), S_OK);
    ASSERT_EQ(tv->StartMeasureSignalQuality(one), S_OK) << TakeErrorText();
    // Putters store any value; only the low byte is sent.
    ATL::CComPtr<IMobileTvSignalQualityConfiguration> item;
    // Changes made through this pointer must show in the next frame, so the collection has to hold
    // the object itself and not a copy.
    ASSERT_EQ(one->get_Item(1, &item), S_OK);
    // The parameters are on a second interface of the same object.
    ATL::CComQIPtr<ICmmbSignalQualityParams> parameters(item);
    ASSERT_TRUE(parameters);
    ASSERT_EQ(parameters->put_Parameter1(0x1FF), S_OK);
    ASSERT_EQ(parameters->put_Parameter8(-2), S_OK);
    // Signals takes two bytes in the frame, so 0x12345 is sent as 0x23, 0x45. The sample count
    // 0x1FF becomes 0xFF.
    ASSERT_EQ(one->put_Signals(0x12345), S_OK);
    ASSERT_EQ(one->put_SampleCount(0x1FF), S_OK);
    ASSERT_EQ(tv->StartMeasureSignalQuality(one), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size(), 20u);
    // The collection's block alone: 0xA4, its length of 8, then zeros for the signals, the sample
    // count and the number of configurations.
    EXPECT_EQ(BytesAt(frames[0], 9, 11), (Bytes{0x60, 0x04, 0x01, 0xA4, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(frames[1].size(), 32u);
    // The length 0x14 is 20: 8 bytes for the collection and 12 for its configuration. Signals 2,
    // sample count 10 and one configuration are followed by 0xA8, its length 0x0C, the eight
    // parameters with their defaults and two zero bytes.
    EXPECT_EQ(BytesAt(frames[1], 12, 20), (Bytes{0xA4, 0x14, 0x00, 0x02, 0x00, 0x00, 0x0A, 0x01, 0xA8, 0x0C,
                                               0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
    // Parameter1 is cut from 0x1FF to 0xFF, and Parameter8 turns from -2 into 0xFE.
    EXPECT_EQ(BytesAt(frames[2], 12, 20), (Bytes{0xA4, 0x14, 0x23, 0x45, 0x00, 0x00, 0xFF, 0x01, 0xA8, 0x0C,
                                               0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFE, 0x00, 0x00}));
}

TEST_F(MobileTvTest, TwentyConfigurationsFitAndTwentyOneAreRefused)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    auto configurations = MakeConfigurations(tv, 20);

    // Twenty is the largest number whose block length fits its single byte: 8 + 12 * 20 = 248,
    // while 21 would need 260.
    ASSERT_EQ(tv->StartMeasureSignalQuality(configurations), S_OK) << TakeErrorText();
    ATL::CComPtr<IMobileTvSignalQualityConfiguration> more;
    ASSERT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, &more), S_OK);
    ASSERT_EQ(configurations->Add(more), S_OK);
    vx::test::ExpectFailureWithText(E_INVALIDARG, "at most 20 configurations",
                                       [&] { return tv->StartMeasureSignalQuality(configurations); });

    // Still one frame: the refused collection sent nothing.
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 20u + 12u * 20u);
    // Byte 13 is the length of the collection's block, and byte 19 its number of configurations.
    EXPECT_EQ(frames[0][13], 248);
    EXPECT_EQ(frames[0][19], 20);
}

TEST_F(MobileTvTest, ACollectionWithAnItemThatCannotBeSentIsRefusedWhole)
{
    struct Case {
        const char* what;
        // Borrowed: the smart pointers below own the objects and outlive the table.
        IMobileTvSignalQualityConfiguration* odd;  // added after a good configuration
        HRESULT expected;
        const char* text;
    };
    // Has the right type, so it passes the type check and fails only when asked for the CMMB
    // parameters.
    ATL::CComPtr<IMobileTvSignalQualityConfiguration> foreignCmmb(new CForeignConfiguration(kCmmb));
    // Lacks those parameters too, yet the expected code is the one for the type. The type must
    // therefore be tested before the interface is asked for.
    ATL::CComPtr<IMobileTvSignalQualityConfiguration> foreignOther(new CForeignConfiguration(0xA7));
    const Case cases[] = {
        {"a null item", nullptr, kErrNullPointer, "pointer argument is null"},
        {"an item without the CMMB parameters", foreignCmmb, E_NOINTERFACE, "does not offer the interface"},
        {"an item of another type", foreignOther, kErrConfigurationType, "must be 0xA8"},
    };
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good item comes first, so the refusal happens at the second one, after one
        // configuration has already been accepted.
        auto configurations = MakeConfigurations(tv, 1);
        // Adding takes even a null item. It is refused only when the collection is to be sent.
        ASSERT_EQ(configurations->Add(c.odd), S_OK);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(tv->StartMeasureSignalQuality(configurations), c.expected);
        EXPECT_NE(vx::test::TakeErrorText().find(c.text), std::string::npos);
    }
    EXPECT_EQ(tv->StartMeasureSignalQuality(nullptr), kErrNullPointer);
    // Covers all the cases at once: no part of a refused collection went out.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(MobileTvTest, PowerOffSendsItsRequestAndTakesAnEmptyReply)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    m_phone->AnswerNext(Reply({0x61, 0x00, 0x00}));

    ASSERT_EQ(tv->PowerOff(), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 12u);
    // The length is 12 - 6 = 6.
    EXPECT_EQ(BytesAt(frames[0], 4, 2), (Bytes{0x00, 0x06}));
    // The message id 0x60 and 0x07, with no blocks after them.
    EXPECT_EQ(BytesAt(frames[0], 9, 3), (Bytes{0x60, 0x07, 0x00}));
    // Unlike a start, the power-off reads its reply itself. It does so once, with a time-out of
    // 5000.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000}));
}

TEST_F(MobileTvTest, TheWaitUsesTheCallersTimeOutAndPutsTheSavedOneBackOnEveryPath)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    ATL::CComPtr<IMobileTvSignalQualityResults> results;

    m_phone->AnswerNext(Reply({0x61, 0x00, 0x00}));
    ASSERT_EQ(tv->StartTune(1), S_OK);
    EXPECT_EQ(tv->WaitForTuningResults(777, &results), S_OK) << TakeErrorText();  // success
    // The address of an ATL smart pointer may be taken only while it is empty, since debug builds
    // assert it. The failing waits below leave it empty.
    results.Release();
    m_phone->AnswerNext(Reply({0x61, 0x43, 0x00}));
    ASSERT_EQ(tv->StartTune(1), S_OK);
    EXPECT_EQ(tv->WaitForTuningResults(888, &results), static_cast<HRESULT>(0x84178004));  // a reply error
    // The previous wait has used up the only answer and no start follows, so this one runs into
    // its time-out.
    EXPECT_EQ(tv->WaitForSignalQualityMeasureResults(999, &results), PHONE_E_TIMEOUT);     // nothing came
    EXPECT_EQ(results, nullptr);
    // The power-off takes no time-out from its caller, so its read shows which one the waits left
    // in place.
    m_phone->AnswerNext(Reply({0x61, 0x00, 0x00}));
    ASSERT_EQ(tv->PowerOff(), S_OK) << TakeErrorText();

    // Each wait reads with its own value, and the power-off with 5000, as it does when no wait
    // came before, and not with the 999 of the wait that timed out.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{777, 888, 999, 5000}));
}

TEST_F(MobileTvTest, NullOutPointersAndWrongTypesAreRefused)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    EXPECT_EQ(tv->WaitForTuningResults(1, nullptr), kErrNullPointer);
    EXPECT_EQ(tv->WaitForSignalQualityMeasureResults(1, nullptr), kErrNullPointer);
    EXPECT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, nullptr), kErrNullPointer);
    // This method answers a null pointer with the general E_POINTER, not with the mobile TV code
    // of the calls above.
    EXPECT_EQ(tv->CreateSignalQualityConfigurationCollection(nullptr), E_POINTER);
    // The type is tested first, and the out-pointer stays as the caller left it.
    IMobileTvSignalQualityConfiguration* untouched = reinterpret_cast<IMobileTvSignalQualityConfiguration*>(0x1);
    // The pointer 0x1 is only a marker to compare with and must never be used or released.
    vx::test::ExpectFailureWithText(kErrConfigurationType, "0xA8",
                                       [&] { return tv->CreateSignalQualityConfiguration(0xA7, &untouched); });
    EXPECT_EQ(untouched, reinterpret_cast<IMobileTvSignalQualityConfiguration*>(0x1));
    // With both arguments wrong the type's code wins, which fixes the order of the two checks.
    EXPECT_EQ(tv->CreateSignalQualityConfiguration(0xA7, nullptr), kErrConfigurationType);
    // A wait without an out-pointer must fail before it reads, or it would take a message that it
    // can't hand out.
    EXPECT_TRUE(m_phone->Calls(PHONE_CALL_RECEIVE).empty());
}

// A sink that answers the events interface.
class CEventsSink final : public IDispatch {
public:
    // Answers the events interface besides IUnknown and IDispatch, because Advise asks a sink for
    // the interface of its connection point.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!InlineIsEqualGUID(iid, IID_IUnknown) && !InlineIsEqualGUID(iid, IID_IDispatch) &&
            !InlineIsEqualGUID(iid, DIID_IMobileTvEvents)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // The caller gets a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Only counts and never deletes, since the sink lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Any event at all is counted, whichever its dispatch id.
        ++invoked;
        return S_OK;
    }
    // The one reference stands for the test itself, so the count is 1 again when everyone else has
    // let go.
    ULONG refs = 1;
    int invoked = 0;
};

TEST_F(MobileTvTest, TheEventsConnectionPointTakesSinksAndFiresNothing)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    ATL::CComQIPtr<IConnectionPointContainer> container(tv);
    ASSERT_TRUE(container);
    ATL::CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IMobileTvEvents, &point), S_OK);
    // Declared after the object under test and so destroyed before it. Unadvise has to run first,
    // or the connection point would keep a pointer to a dead sink.
    CEventsSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    // A complete start and wait, so that an event fired by either would reach the sink.
    m_phone->AnswerNext(Reply({0x61, 0x00, 0x00}));
    EXPECT_EQ(tv->StartTune(5), S_OK);
    ATL::CComPtr<IMobileTvSignalQualityResults> results;
    EXPECT_EQ(tv->WaitForTuningResults(10, &results), S_OK);

    EXPECT_EQ(sink.invoked, 0);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    // Back to the test's own reference: Unadvise released all that Advise had taken.
    EXPECT_EQ(sink.refs, 1u);
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(tv);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IMobileTv)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IMobileTv2)), S_OK);
    // Only the two mobile TV interfaces are listed as giving error information. Others get
    // S_FALSE, which is still a success code, so the exact value is compared.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IConnectionPointContainer), S_FALSE);
}

}  // namespace
}  // namespace mobiletvtest
