// The GPS test object's shape: creation, interfaces, their slots, the event point, LtmType and
// the indication stream it opens when the host hands it over.
#include "tests/gps/gps_fixture.h"

#include <ocidl.h>

#include "tests/support/typelib_slots.h"

namespace gpstest {
namespace {

using Names = std::vector<std::string>;

constexpr wchar_t kIndicationStreamName[] = L"GpsTest";
// Nine DWORDs, 36 bytes in all, compared byte for byte with what the phone was given as the
// filter.
constexpr DWORD kIndicationFilter[] = {0x10000001, 3, 0x10000002, 0x54, 0x10000200, 0x10000001, 9, 0x10000002, 0x38};

TEST_F(GpsTest, TheFactoryRefusesAggregationAndANullOutPointer)
{
    // GetModuleHandleW does not load anything, so the library has to be in the process already.
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        GetProcAddress(GetModuleHandleW(kLibrary), "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    ATL::CComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_GpsTest, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

    ATL::CComPtr<IUnknown> outer = CreateObject(false);
    // Starts as a non-null value, so that the null found afterwards proves the factory cleared it.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    // IID_IUnknown is the one interface an aggregating caller may ask for, so the refusal can only
    // come from the outer object. The code is CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)),
              static_cast<HRESULT>(0x80040110));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(GpsTest, TheObjectAnswersItsInterfacesOnOneIdentityAndIDispatchIsTheFirstView)
{
    ATL::CComPtr<IUnknown> object = CreateObject();
    ASSERT_TRUE(object);
    const IID answered[] = {__uuidof(IGpsTest), __uuidof(IGpsTest2), __uuidof(IGpsTest3), __uuidof(IGpsTest4),
                            IID_IDispatch, IID_ISupportErrorInfo, IID_IConnectionPointContainer,
                            __uuidof(ISetSubsystemAccess)};
    // COM compares objects by their IUnknown pointer: each view, asked for IUnknown, must give
    // back the pointer the object was created with.
    for (const IID& iid : answered) {
        ATL::CComPtr<IUnknown> view;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&view)), S_OK);
        ATL::CComPtr<IUnknown> identity;
        // A failed query leaves view null; identity then stays null as well, and the comparison
        // below fails without a crash.
        if (view)
            view->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(identity.p, object.p);
    }
    ATL::CComPtr<IUnknown> other;
    // An interface from elsewhere in the library shows that the object does not simply answer
    // everything.
    EXPECT_EQ(object->QueryInterface(__uuidof(IWlanTx), reinterpret_cast<void**>(&other)), E_NOINTERFACE);

    ATL::CComQIPtr<IGpsTest> first(object);
    ATL::CComQIPtr<IDispatch> dispatch(object);
    // Equal addresses mean that a query for IDispatch yields the IGpsTest view. Late-bound callers
    // therefore reach the first interface's members, which the type information below confirms.
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(first.p));
    ATL::CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, __uuidof(IGpsTest)));
    // The attributes belong to the type information and must go back to it, not to a general free
    // function.
    info->ReleaseTypeAttr(attr);
}

TEST_F(GpsTest, ErrorInformationIsSupportedOnTheFourTestInterfacesOnly)
{
    ATL::CComPtr<ISupportErrorInfo> support = Create<ISupportErrorInfo>();
    ASSERT_TRUE(support);
    for (const IID& iid : {__uuidof(IGpsTest), __uuidof(IGpsTest2), __uuidof(IGpsTest3), __uuidof(IGpsTest4)})
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_OK);
    // S_FALSE is itself a success code, so the test compares the exact value; SUCCEEDED would not
    // tell a yes from a no.
    for (const IID& iid : {IID_IDispatch, IID_IUnknown, __uuidof(ISetSubsystemAccess), __uuidof(IGpsCwTestResults)})
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), S_FALSE);
}

// A sink of IGpsTestEvents that counts every call it gets.
class CCountingSink final : public IDispatch {
public:
    // Counts the four IDispatch methods alone. QueryInterface, AddRef and Release are left out
    // because Advise and Unadvise use them legitimately.
    LONG calls = 0;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        // The event interface is a dispinterface, so its id is answered with the plain IDispatch
        // pointer. Refusing it would make Advise fail.
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) &&
            !IsEqualGUID(iid, DIID_IGpsTestEvents))
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    // Nothing is deleted at zero, since the sink lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return Count(); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Count(); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Count(); }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return Count();
    }
    LONG References() const { return m_refs; }

private:
    HRESULT Count()
    {
        InterlockedIncrement(&calls);
        return E_NOTIMPL;
    }
    // Starts at one for the test itself; a count of one at the end shows that the connection point
    // gave back every reference it took.
    LONG m_refs = 1;
};

TEST_F(GpsTest, ASinkAdvisedOnTheEventPointIsNeverCalled)
{
    ATL::CComPtr<IConnectionPointContainer> container = Create<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    ATL::CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IGpsTestEvents, &point), S_OK);
    CCountingSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);

    ATL::CComQIPtr<IGpsTest> gps(container);
    long type = 0;
    // Setting the property, reading it and a connection event are the occasions given to the
    // object to call the sink.
    gps->put_LtmType(3);
    gps->get_LtmType(&type);
    m_host->FireConnectionEvent(3);

    // The sink must be unadvised before it goes out of scope, or the connection point would keep a
    // pointer to a dead stack object.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(sink.References(), 1);
}

TEST(GpsTypeLibrary, TheTestInterfacesKeepTheirSlots)
{
    // The 22 methods of IGpsTest2 in vtable order. IGpsTest3 and IGpsTest4 each append one, giving
    // 23 and 24. IGpsTest has 17: five Run methods stand where the later interfaces have five
    // Start and Get pairs.
    const Names shared = {"SetReceiverAction", "SetServerMode", "CreateGpsCwTestParameters",
                          "ReadCustomerConfiguration", "WriteCustomerConfiguration", "ReadReceiverConfiguration",
                          "WriteReceiverConfiguration", "SetNmeaOutputControl", "StartRxSelfTest",
                          "GetRxSelfTestResult", "StartOscillatorTest", "GetOscillatorTestResult", "StartCwTest",
                          "GetCwTestResults", "StartSignalAcquisitionTest", "GetSignalAcquisitionTestResults",
                          "StartSyncTest", "GetSyncTestResults", "SetRfAgcLevel", "ReadRfRegister",
                          "put_LtmType", "get_LtmType"};
    Names third = shared;
    third.push_back("RunConnectivityTests");
    Names fourth = third;
    fourth.push_back("SelectAntenna");
    const struct {
        const char* name;
        IID iid;
        Names slots;
    } cases[] = {
        {"IGpsTest", __uuidof(IGpsTest),
         {"SetReceiverAction", "SetServerMode", "RunRxSelfTest", "RunOscillatorTest", "RunCwTest",
          "CreateGpsCwTestParameters", "ReadCustomerConfiguration", "WriteCustomerConfiguration",
          "ReadReceiverConfiguration", "WriteReceiverConfiguration", "SetNmeaOutputControl",
          "RunSignalAcquisitionTest", "RunSyncTest", "SetRfAgcLevel", "ReadRfRegister", "put_LtmType",
          "get_LtmType"}},
        {"IGpsTest2", __uuidof(IGpsTest2), shared},
        {"IGpsTest3", __uuidof(IGpsTest3), third},
        {"IGpsTest4", __uuidof(IGpsTest4), fourth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order counts as much as the names, because compiled clients call by slot number. A
        // method moved or inserted would send them to the wrong one.
        EXPECT_EQ(vx::test::TypeLibrarySlots(kLibrary, c.iid), vx::test::SlotNames(c.slots));
    }
}

TEST_F(GpsTest, LtmTypeTakesOneToFourAndKeepsItsValueOnARefusal)
{
    ATL::CComPtr<IGpsTest> gps = Create<IGpsTest>();
    ASSERT_TRUE(gps);
    long type = 0;
    ASSERT_EQ(gps->get_LtmType(&type), S_OK);
    // A new object starts with 1, before anything was written.
    EXPECT_EQ(type, 1);

    // The cases run in order on one object, so each depends on those before it. After 4 is
    // accepted, the refused 0 must leave 4; after 1 is accepted, the refused 5 and -1 must leave
    // 1.
    const struct {
        long value;
        HRESULT expected;
        long after;
    } cases[] = {{4, S_OK, 4}, {0, kErrOutOfRange, 4}, {1, S_OK, 1}, {5, kErrOutOfRange, 1}, {-1, kErrOutOfRange, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Error information belongs to the thread and would otherwise carry over, so a text found
        // below comes from this call.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(gps->put_LtmType(c.value), c.expected);
        const std::string text = TakeErrorText();
        // Checks both directions: a refusal must set a text, and a success must not.
        EXPECT_EQ(text.empty(), c.expected == S_OK) << text;
        ASSERT_EQ(gps->get_LtmType(&type), S_OK);
        EXPECT_EQ(type, c.after);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return gps->get_LtmType(nullptr); });
}

TEST_F(GpsTest, BothLtmTypeAccessorsTrace)
{
    ATL::CComPtr<IGpsTest2> gps = Create<IGpsTest2>();
    // Drops what creation and hand-over logged, leaving the two calls below.
    m_host->ClearLog();
    long type = 0;
    gps->put_LtmType(2);
    gps->get_LtmType(&type);
    int entries = 0;
    // Searches within the text because the class and method name is only part of a trace record.
    for (const auto& record : m_host->LogRecords())
        if (record.text.find("CGpsTest::put_LtmType") != std::string::npos ||
            record.text.find("CGpsTest::get_LtmType") != std::string::npos)
            ++entries;
    EXPECT_EQ(entries, 4);  // entry and exit of each
}

TEST_F(GpsTest, TheHandOverOpensTheIndicationStreamAndSendsNothing)
{
    ATL::CComPtr<IUnknown> object = CreateObject();
    ASSERT_TRUE(object);

    const auto indication = RegistrationsNamed(kIndicationStreamName);
    ASSERT_EQ(indication.size(), 1u);
    EXPECT_FALSE(indication[0].objectIdFilter);
    EXPECT_TRUE(indication[0].hasCallback);
    // Counted in DWORDs: the 36 bytes compared below are 9 words.
    EXPECT_EQ(indication[0].filterWordCount, 9u);
    const auto filters = m_phone->Calls(PHONE_CALL_DEFINE_FILTER);
    ASSERT_EQ(filters.size(), 1u);
    // The filter must be set on the indication stream's own handle, not just on some stream.
    EXPECT_EQ(filters[0].record.handle, indication[0].handle);
    EXPECT_EQ(filters[0].data, Bytes(reinterpret_cast<const BYTE*>(kIndicationFilter),
                                     reinterpret_cast<const BYTE*>(kIndicationFilter) + sizeof(kIndicationFilter)));
    // One registration in all: the default stream, registered under the class name, is not opened
    // by the hand-over but by the first exchange.
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_REGISTER).size(), 1u);
    EXPECT_TRUE(m_phone->Calls(PHONE_CALL_SEND).empty());
    EXPECT_TRUE(RegistrationsNamed(L"class CGpsTest").empty());

    // A second hand-over keeps the stream it has.
    ATL::CComQIPtr<ISetSubsystemAccess> target(object);
    EXPECT_EQ(target->SetSubsystemAccess(m_host->Access()), S_OK);
    EXPECT_EQ(m_phone->Calls(PHONE_CALL_REGISTER).size(), 1u);

    // Both pointers hold the object, so it is destroyed, and its stream closed, only when the
    // second is released.
    object.Release();
    target.Release();
    EXPECT_TRUE(m_phone->Registrations().empty());
}

TEST_F(GpsTest, AFailingStreamSourceStillCompletesTheHandOver)
{
    // Must come before CreateObject, since the stream source is used during the hand-over.
    m_host->FailStreamSource(E_FAIL);
    ATL::CComPtr<IUnknown> object = CreateObject();
    ASSERT_TRUE(object);
    EXPECT_TRUE(m_phone->Registrations().empty());
    ATL::CComQIPtr<IGpsTest> gps(object);
    long type = 0;
    // LtmType needs no stream, so the object stays usable for it even though nothing is
    // registered.
    EXPECT_EQ(gps->get_LtmType(&type), S_OK);
}

TEST_F(GpsTest, TheConnectionEventDropsTheDefaultStreamOnly)
{
    // MsgIoAi2Packet is not among the COM methods, so the test works on the class itself.
    InProcessGps gps = CreateInProcess();
    ASSERT_TRUE(gps);
    m_phone->AnswerMatching({}, {}, Ai2Reply(0x00));
    vx::gps::Ai2Exchange exchange;
    unsigned char status = 0xFF;
    // This first exchange opens the default stream; without it there would be nothing for the
    // event to drop.
    ASSERT_EQ(gps->MsgIoAi2Packet({0x02, 0x01, 0x00, 0x03}, &status, &exchange), S_OK);
    const auto indicationBefore = RegistrationsNamed(kIndicationStreamName);
    const auto defaultBefore = RegistrationsNamed(L"class CGpsTest");
    ASSERT_EQ(indicationBefore.size(), 1u);
    ASSERT_EQ(defaultBefore.size(), 1u);

    m_host->FireConnectionEvent(3);
    EXPECT_TRUE(RegistrationsNamed(L"class CGpsTest").empty());
    // The dropped stream is no lasting failure: the next exchange opens another and succeeds.
    ASSERT_EQ(gps->MsgIoAi2Packet({0x02, 0x01, 0x00, 0x03}, &status, &exchange), S_OK);

    const auto indicationAfter = RegistrationsNamed(kIndicationStreamName);
    const auto defaultAfter = RegistrationsNamed(L"class CGpsTest");
    ASSERT_EQ(indicationAfter.size(), 1u);
    ASSERT_EQ(defaultAfter.size(), 1u);
    // Counts alone could not tell a stream that was kept from one closed and opened again. The
    // same handle shows that the indication stream survived, and a different handle shows that the
    // default stream is a new registration.
    EXPECT_EQ(indicationAfter[0].handle, indicationBefore[0].handle);
    EXPECT_NE(defaultAfter[0].handle, defaultBefore[0].handle);

    gps.Release();
    EXPECT_TRUE(m_phone->Registrations().empty());
}

}  // namespace
}  // namespace gpstest
