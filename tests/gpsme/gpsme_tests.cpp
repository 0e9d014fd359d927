// The GPS measurement-engine test through COM: its parameter and result objects, the server and
// time-out it takes from the configuration, the request it sends and what it makes of the reply.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/com_error.h"
#include "tests/support/station_fixture.h"
#include "tests/support/typelib_slots.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace {

using Bytes = std::vector<BYTE>;
using vx::test::TakeErrorText;

constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

// All of these codes have the top bit set, so SUCCEEDED is false for each, including
// kTestNotStarted, which TestResultStatus returns for a test without a result. The casts are there
// because the unsigned literals do not fit the signed HRESULT.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84172000);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84172002);
constexpr HRESULT kErrOutOfRange = static_cast<HRESULT>(0x84172006);
constexpr HRESULT kTestNotStarted = static_cast<HRESULT>(0x841720A0);
constexpr HRESULT kErrInputPinResult = static_cast<HRESULT>(0x841720AB);
constexpr HRESULT kErrOutputPinResult = static_cast<HRESULT>(0x841720AC);
constexpr HRESULT kErrGpsServerType = static_cast<HRESULT>(0x841720AD);
constexpr HRESULT kErrNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);

// Byte 3 of a frame names the server. The message ids go with it: 0x54 is asked with 0xA2 and
// answers 0xA3, while 0x58 is asked with 0x6C and answers 0x6D.
constexpr BYTE kGpsServer = 0x54;
constexpr BYTE kTestServer = 0x58;

// A null argument leaves its element out altogether, which is a different case from an element
// with empty text. The values go in unescaped, so they must not contain markup characters.
std::wstring Configuration(const wchar_t* serverType, const wchar_t* timeout = nullptr)
{
    std::wstring xml = L"<ProductConfiguration><GpsConfiguration>";
    if (serverType)
        xml += std::wstring(L"<ServerType>") + serverType + L"</ServerType>";
    if (timeout)
        xml += std::wstring(L"<Timeout>") + timeout + L"</Timeout>";
    return xml + L"</GpsConfiguration></ProductConfiguration>";
}

// A reply frame from `resource`: id, failed word, count, three unread bytes, then `blocks`.
Bytes Reply(BYTE resource, BYTE id, unsigned failed, BYTE count, const Bytes& blocks = {})
{
    // The id sits at offset 9, the failed word at 10 and 11 with the high byte first, the count at
    // 12, and the first block at 16. A failed word of 0x0020 thus becomes 00 20. Bytes 4 and 5
    // stay zero here, while the hand-made short frames put their length minus 6 there.
    Bytes frame{0x00, 0x00, 0x10, resource, 0x00, 0x00, 0x00, 0x00, 0x00, id,
                static_cast<BYTE>(failed >> 8), static_cast<BYTE>(failed), count, 0x00, 0x00, 0x00};
    frame.insert(frame.end(), blocks.begin(), blocks.end());
    return frame;
}

// Drops the ten bytes up to and including the message id. In a request, index 0 and 1 are then the
// test word, index 2 the number of sub-blocks, and index 6 the start of the first one. A frame of
// ten bytes or fewer gives an empty vector, so indexing the result needs a longer frame.
Bytes From10(const Bytes& frame)
{
    return frame.size() > 10 ? Bytes(frame.begin() + 10, frame.end()) : Bytes();
}

// A SAFEARRAY of VT_I4 with the given lower bound; destroyed with the holder.
struct Array {
    // Public so that &holder.array can be passed where the interfaces take SAFEARRAY**. Use a
    // fresh holder for each getter: it must be null beforehand, or the array it held would be
    // overwritten without being destroyed.
    SAFEARRAY* array = nullptr;
    Array() = default;
    explicit Array(SAFEARRAY* a) : array(a) {}
    ~Array()
    {
        if (array)
            SafeArrayDestroy(array);
    }
    // Two holders of one array would both destroy it.
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
};

// The caller owns the returned array, normally by wrapping it in Array. Element i is stored at
// index lower + i, so {7, 8, 9} with a lower bound of 1 occupies indexes 1 to 3.
SAFEARRAY* LongArray(const std::vector<long>& values, LONG lower = 0)
{
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 1, &bound);
    for (size_t i = 0; i < values.size(); ++i) {
        LONG index = lower + static_cast<LONG>(i);
        LONG value = values[i];
        SafeArrayPutElement(array, &index, &value);
    }
    return array;
}

// SafeArrayPutElement makes its own copy of each VARIANT, strings included. The caller therefore
// still has to clear its originals, and may do so as soon as this returns.
SAFEARRAY* VariantArray(const std::vector<VARIANT>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        LONG index = static_cast<LONG>(i);
        SafeArrayPutElement(array, &index, const_cast<VARIANT*>(&values[i]));
    }
    return array;
}

// Reads every element as a LONG, so it suits VT_I4 arrays only. The lower bound is handed back on
// request because the vector itself loses it.
std::vector<long> Elements(SAFEARRAY* array, LONG* lower = nullptr)
{
    std::vector<long> values;
    // With these starting values the loop does not run if the bounds cannot be read, as for a null
    // array. An empty array with lower bound 0 reports -1 as its upper bound and gives an empty
    // vector too.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    if (lower)
        *lower = lo;
    for (LONG i = lo; i <= hi; ++i) {
        LONG value = 0;
        SafeArrayGetElement(array, &i, &value);
        values.push_back(value);
    }
    return values;
}

// Fixture for tests that load the library and drive its object against a simulated phone and host.
// A test normally creates an object with CreateMeTest, sets its selections, and calls Run, which
// clears the phone's records first. Sent and ReceiveTimeouts therefore describe the latest Run
// only, whereas the host's log keeps growing through the test.
class GpsMeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        m_phone.reset(new vx::test::CStationPhone(vx::test::StationVariant::V4));
        m_host = vx::host::CreateTestHost();
        // The default for every test: server 0x54 and a receive time-out of 2000 ms. Tests may
        // replace it even after creating their object, because the configuration is read during
        // Execute.
        m_host->SetConfigurationXml(Configuration(L"GpsTest", L"2000"));
        m_library = LoadLibraryW(kLibrary);
        ASSERT_NE(m_library, nullptr);
        // The error object belongs to the thread and would outlast a test, so a leftover is
        // dropped before TakeErrorText can pick it up.
        SetErrorInfo(0, nullptr);
    }
    // The host and the phone go before CoUninitialize, so nothing they hold is released after COM
    // has been shut down on this thread. The interface pointers of a test body are locals and are
    // gone by then.
    void TearDown() override
    {
        m_host.reset();
        m_phone.reset();
        CoUninitialize();
    }

    // Asks the DLL's class factory directly, so the class needs no registration. With handOver
    // false the object never receives the host's access object, the state in which creating
    // parameter objects must fail. Failures are EXPECTs because gtest's ASSERT macros cannot be
    // used in a function that returns a value; the caller may get a null pointer.
    ATL::CComPtr<IGpsMeTest2> CreateMeTest(bool handOver = true)
    {
        ATL::CComPtr<IGpsMeTest2> test;
        auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_library, "DllGetClassObject"));
        ATL::CComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(CLSID_GpsMeTest, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (!factory)
            return test;
        EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(IGpsMeTest2), reinterpret_cast<void**>(&test)), S_OK);
        if (test && handOver) {
            ATL::CComQIPtr<ISetSubsystemAccess> target(test);
            EXPECT_EQ(target->SetSubsystemAccess(m_host->Access()), S_OK);
        }
        return test;
    }

    // One Execute with the phone answering `reply` (none when empty).
    HRESULT Run(IGpsMeTest2* test, const Bytes& reply, IGpsMeTestResults** results = nullptr,
                IGpsMeIoPinParameters* ioPins = nullptr, IGpsMeOscillatorOffsetParameters* oscillator = nullptr,
                IGpsMeSignalSnrParameters* snr = nullptr)
    {
        // Clearing the phone's records here is what lets callers look at Sent()[0] after each of
        // several runs.
        m_phone->Reset();
        if (!reply.empty())
            m_phone->AnswerNext(reply);
        else
            m_phone->NoAnswerNext();
        ATL::CComPtr<IGpsMeTestResults> local;
        // Ensures that error text read after this call comes from this Execute and not from an
        // earlier refusal.
        SetErrorInfo(0, nullptr);
        const HRESULT hr = test->Execute(ioPins, oscillator, snr, &local);
        // Checked on every run: a result object is handed out exactly when Execute succeeds.
        EXPECT_EQ(SUCCEEDED(hr), local != nullptr);
        // Detach passes the reference on to the caller; without a results argument the local
        // pointer releases the object. A caller reusing a CComPtr must Release it first, since its
        // operator& expects an empty pointer.
        if (results)
            *results = local.Detach();
        return hr;
    }

    std::vector<Bytes> Sent() const { return m_phone->SentFrames(); }
    // Lists the wait, in milliseconds, of each receive call since the last reset. Comparing it
    // with a one-element vector thus also checks that exactly one receive was made.
    std::vector<DWORD> ReceiveTimeouts() const
    {
        std::vector<DWORD> timeouts;
        for (const auto& call : m_phone->Calls(PHONE_CALL_RECEIVE))
            timeouts.push_back(call.record.value[0]);
        return timeouts;
    }
    // Counts the records that contain the fragment, not its occurrences: a record holding it twice
    // adds one.
    size_t LogCount(const std::string& fragment) const
    {
        size_t count = 0;
        for (const auto& record : m_host->LogRecords())
            count += record.text.find(fragment) != std::string::npos;
        return count;
    }

    std::unique_ptr<vx::test::CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;
    HMODULE m_library = nullptr;
};

// ---- the class ------------------------------------------------------------------------------------

TEST_F(GpsMeTest, InterfacesErrorInfoAndSlots)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ATL::CComQIPtr<IGpsMeTest> first(test);
    ATL::CComPtr<IDispatch> dispatch;
    ASSERT_EQ(test->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    ASSERT_TRUE(first);
    // Both sides must be IDispatch pointers for the comparison to mean anything. The cast picks
    // the base of the IGpsMeTest view, and QueryInterface has to return that same address.
    EXPECT_EQ(static_cast<IDispatch*>(first.p), dispatch.p);  // IDispatch is the IGpsMeTest view
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(test);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IGpsMeTest)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IGpsMeTest2)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(ISetSubsystemAccess)), S_FALSE);

    // The order matters as much as the names, because callers compiled against the interface call
    // by slot. IGpsMeTest2 repeats the six slots and appends its two accessors, so existing
    // positions do not move.
    const std::vector<std::string> six{"SetTest", "SetConfigurationParameter", "CreateIoPinParameters",
                                       "CreateOscillatorOffsetParameters", "CreateSignalSnrParameters", "Execute"};
    EXPECT_EQ(vx::test::TypeLibrarySlots(kLibrary, __uuidof(IGpsMeTest)), vx::test::SlotNames(six));
    std::vector<std::string> second = six;
    second.insert(second.end(), {"get_GpsServerType", "put_GpsServerType"});
    EXPECT_EQ(vx::test::TypeLibrarySlots(kLibrary, __uuidof(IGpsMeTest2)), vx::test::SlotNames(second));
    EXPECT_EQ(vx::test::TypeLibrarySlots(kLibrary, __uuidof(IGpsMeIoPinParameters)),
              vx::test::SlotNames({"put_PinNumbers", "get_PinNumbers", "put_MaskIndexes", "get_MaskIndexes",
                                   "put_Procedures", "get_Procedures"}));
    // Only the number of slots and the first, second and last names are checked here, so a swap
    // among the others would go unnoticed by this test.
    const auto results = vx::test::TypeLibrarySlots(kLibrary, __uuidof(IGpsMeTestResults));
    ASSERT_EQ(results.size(), 22u);
    EXPECT_EQ(results.front(), vx::test::SlotNames({"TestResultStatus"})[0]);
    EXPECT_EQ(results[1], vx::test::SlotNames({"put_SignalLevel"})[0]);
    EXPECT_EQ(results.back(), vx::test::SlotNames({"TestResultValidity"})[0]);
}

TEST_F(GpsMeTest, SelectionsAndServerType)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    // Tests are numbered 0 to 6, and these two values lie just outside. Configuration parameters
    // run from 0 to 2, which is why 3 is refused below.
    for (long bad : {7L, -1L}) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(test->SetTest(bad, 1), kErrOutOfRange);
        EXPECT_FALSE(TakeErrorText().empty());
    }
    EXPECT_EQ(test->SetConfigurationParameter(3, 1), kErrOutOfRange);
    // Any non-zero value selects and zero deselects. Test 2 is set and cleared again, and test 6
    // is set with 5, which leaves tests 0 and 6. Each test is one bit of the request's word, so
    // 0x01 + 0x40 gives the 0x41 expected below.
    EXPECT_EQ(test->SetTest(0, 1), S_OK);
    EXPECT_EQ(test->SetTest(2, 1), S_OK);
    EXPECT_EQ(test->SetTest(2, 0), S_OK);
    EXPECT_EQ(test->SetTest(6, 5), S_OK);

    long type = -1;
    EXPECT_EQ(test->get_GpsServerType(&type), S_OK);
    EXPECT_EQ(type, 0);
    // The types are 0, 1 and 2. A refused value must leave the stored type alone, so the getter
    // still reports 0.
    EXPECT_EQ(test->put_GpsServerType(3), kErrGpsServerType);
    EXPECT_EQ(test->get_GpsServerType(&type), S_OK);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(test->get_GpsServerType(nullptr), kErrNullPointer);
    EXPECT_FALSE(TakeErrorText().empty());

    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), kErrUnexpectedReply);  // tests selected, none reported
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(From10(Sent()[0]), (Bytes{0x00, 0x41, 0x00, 0x00, 0x00, 0x00}));
    // An examined reply gives the selection up.
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), S_OK);
    // The same empty reply that failed a moment ago now succeeds, because no test is selected any
    // more. The cleared test word in this request shows it.
    EXPECT_EQ(From10(Sent()[0]), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(GpsMeTest, ParameterObjectsAreNewEachTimeAndNeedTheHost)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ATL::CComPtr<IGpsMeIoPinParameters> one, two;
    EXPECT_EQ(test->CreateIoPinParameters(&one), S_OK);
    EXPECT_EQ(test->CreateIoPinParameters(&two), S_OK);
    EXPECT_NE(one.p, two.p);
    EXPECT_EQ(test->CreateIoPinParameters(nullptr), kErrNullPointer);
    // The log proves that two objects were really constructed, not only that two different
    // pointers came back.
    EXPECT_GE(LogCount("Constructing object class CGpsMeIoPinParameters"), 2u);

    // Without the host's access object the creation fails, and the output pointer stays null.
    ATL::CComPtr<IGpsMeTest2> early = CreateMeTest(false);
    ATL::CComPtr<IGpsMeSignalSnrParameters> snr;
    EXPECT_EQ(early->CreateSignalSnrParameters(&snr), kErrNoSubsystemAccess);
    EXPECT_FALSE(snr);
}

// ---- parameter and result lists ------------------------------------------------------------------

TEST_F(GpsMeTest, ListPropertiesTakeIntegerArraysOnly)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ATL::CComPtr<IGpsMeIoPinParameters> pins;
    ASSERT_EQ(test->CreateIoPinParameters(&pins), S_OK);

    // The lower bound of 1 is deliberate: the list takes over the values but not the bound, so
    // reading it back gives the same three numbers starting at index 0.
    Array first(LongArray({7, 8, 9}, 1));
    ASSERT_EQ(pins->put_PinNumbers(&first.array), S_OK);
    Array read;
    ASSERT_EQ(pins->get_PinNumbers(&read.array), S_OK);
    LONG lower = -1;
    EXPECT_EQ(Elements(read.array, &lower), (std::vector<long>{7, 8, 9}));
    EXPECT_EQ(lower, 0);

    // Elements of a VARIANT array are converted one by one: the 16-bit 2 and the string "3" both
    // end up as integers in the list.
    VARIANT two, three;
    VariantInit(&two);
    VariantInit(&three);
    two.vt = VT_I2;
    two.iVal = 2;
    three.vt = VT_BSTR;
    three.bstrVal = SysAllocString(L"3");
    Array variants(VariantArray({two, three}));
    ASSERT_EQ(pins->put_MaskIndexes(&variants.array), S_OK);
    Array masks;
    ASSERT_EQ(pins->get_MaskIndexes(&masks.array), S_OK);
    EXPECT_EQ(Elements(masks.array), (std::vector<long>{2, 3}));
    VariantClear(&three);

    // Rejected, the list unchanged.
    VARIANT word;
    VariantInit(&word);
    word.vt = VT_BSTR;
    word.bstrVal = SysAllocString(L"pin");
    Array notNumeric(VariantArray({word}));
    VariantClear(&word);
    // An array typed as strings is refused whatever it holds, although a numeric string inside a
    // VARIANT is accepted. Real numbers and a second dimension are refused as well.
    Array reals(SafeArrayCreateVector(VT_R8, 0, 2));
    Array texts(SafeArrayCreateVector(VT_BSTR, 0, 1));
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    Array square(SafeArrayCreate(VT_I4, 2, bounds));
    SAFEARRAY* nothing = nullptr;
    // The last entry is a valid pointer to a null array, which gives E_INVALIDARG. A null
    // SAFEARRAY** is a different error, kErrNullPointer, tested after the loop. Reading the list
    // back after every refusal shows that the values are checked before the old list is given up.
    for (SAFEARRAY** wrong : {&notNumeric.array, &reals.array, &texts.array, &square.array, &nothing}) {
        EXPECT_EQ(pins->put_PinNumbers(wrong), E_INVALIDARG);
        Array after;
        ASSERT_EQ(pins->get_PinNumbers(&after.array), S_OK);
        EXPECT_EQ(Elements(after.array), (std::vector<long>{7, 8, 9}));
    }
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(pins->put_Procedures(nullptr), kErrNullPointer);
    EXPECT_FALSE(TakeErrorText().empty());
    EXPECT_EQ(pins->get_Procedures(nullptr), kErrNullPointer);

    // An empty array, unlike a null one, is a valid value and clears the list.
    Array empty(SafeArrayCreateVector(VT_I4, 0, 0));
    ASSERT_EQ(pins->put_PinNumbers(&empty.array), S_OK);
    Array none;
    ASSERT_EQ(pins->get_PinNumbers(&none.array), S_OK);
    EXPECT_TRUE(Elements(none.array).empty());

    ATL::CComPtr<IGpsMeOscillatorOffsetParameters> oscillator;
    ASSERT_EQ(test->CreateOscillatorOffsetParameters(&oscillator), S_OK);
    double rtc = 0;
    long me = 0;
    EXPECT_EQ(oscillator->put_RtcOscillatorOffsetLimit(1.5), S_OK);
    // 70000 does not fit in 16 bits. The property must still return it whole, even though the
    // request has only two bytes for this limit.
    EXPECT_EQ(oscillator->put_MeOscillatorOffsetLimit(70000), S_OK);
    EXPECT_EQ(oscillator->get_RtcOscillatorOffsetLimit(&rtc), S_OK);
    EXPECT_EQ(oscillator->get_MeOscillatorOffsetLimit(&me), S_OK);
    EXPECT_EQ(rtc, 1.5);
    EXPECT_EQ(me, 70000);
    EXPECT_EQ(oscillator->get_MeOscillatorOffsetLimit(nullptr), kErrNullPointer);
}

// ---- the request ---------------------------------------------------------------------------------

TEST_F(GpsMeTest, RequestCarriesTheTestWordAndTheSelectedBlocks)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ATL::CComPtr<IGpsMeIoPinParameters> pins;
    ATL::CComPtr<IGpsMeOscillatorOffsetParameters> oscillator;
    ATL::CComPtr<IGpsMeSignalSnrParameters> snr;
    ASSERT_EQ(test->CreateIoPinParameters(&pins), S_OK);
    ASSERT_EQ(test->CreateOscillatorOffsetParameters(&oscillator), S_OK);
    ASSERT_EQ(test->CreateSignalSnrParameters(&snr), S_OK);
    const Bytes ok = Reply(kGpsServer, 0xA3, 0, 0);

    test->SetTest(0, 1);
    test->SetTest(3, 1);
    // The error is expected here: tests are selected and the reply reports none. What counts is
    // the request, whose word is 0x01 + 0x08 = 0x09 for tests 0 and 3. The examined reply also
    // clears that selection, so the later requests in this test carry a zero word.
    EXPECT_EQ(Run(test, ok), kErrUnexpectedReply);
    EXPECT_EQ(From10(Sent()[0]), (Bytes{0x00, 0x09, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Sent()[0][9], 0xA2);
    EXPECT_EQ(Sent()[0][3], kGpsServer);

    oscillator->put_MeOscillatorOffsetLimit(100);
    oscillator->put_RtcOscillatorOffsetLimit(1.5);
    test->SetConfigurationParameter(1, 1);
    EXPECT_EQ(Run(test, ok, nullptr, nullptr, oscillator), S_OK);
    // One sub-block follows the six leading bytes: id 0x0A07 and length 0x0008, which includes the
    // four bytes of id and length. Then come 100 as 0x0064 and 1.5 in 1/256 units, 1.5 * 256 = 384
    // = 0x0180.
    EXPECT_EQ(From10(Sent()[0]),
              (Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x07, 0x00, 0x08, 0x00, 0x64, 0x01, 0x80}));
    // Unlike the test selection, a configuration selection survives an exchange. It has to be
    // switched off by hand, or the next request would carry this block too.
    test->SetConfigurationParameter(1, 0);

    Array numbers(LongArray({5, 6})), masks(LongArray({1, 2})), procedures(LongArray({0x0102, 0x0304}));
    pins->put_PinNumbers(&numbers.array);
    pins->put_MaskIndexes(&masks.array);
    pins->put_Procedures(&procedures.array);
    test->SetConfigurationParameter(0, 1);
    EXPECT_EQ(Run(test, ok, nullptr, pins), S_OK);
    // Block 0x0A06 is 16 bytes long: 4 for id and length, 4 ending in the pin count 2, and 4 for
    // each pin. An entry takes one value from each list: pin 5, mask 1 and procedure 0x0102 become
    // 05 01 01 02.
    EXPECT_EQ(From10(Sent()[0]), (Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x06, 0x00, 0x10, 0x00, 0x00, 0x00,
                                        0x02, 0x05, 0x01, 0x01, 0x02, 0x06, 0x02, 0x03, 0x04}));

    // Lists of 300 are accepted, but the request carries only the first 256 entries. The block is
    // then 8 + 4 * 256 = 1032 = 0x0408 bytes long and its count is 0x0100; the vector also
    // contains the six bytes before the block.
    std::vector<long> many(300, 1);
    Array big1(LongArray(many)), big2(LongArray(many)), big3(LongArray(many));
    pins->put_PinNumbers(&big1.array);
    pins->put_MaskIndexes(&big2.array);
    pins->put_Procedures(&big3.array);
    EXPECT_EQ(Run(test, ok, nullptr, pins), S_OK);
    const Bytes sent = From10(Sent()[0]);
    ASSERT_EQ(sent.size(), 6u + 8 + 4 * 256);
    EXPECT_EQ((Bytes{sent[8], sent[9], sent[12], sent[13]}), (Bytes{0x04, 0x08, 0x01, 0x00}));

    // Three procedures against two pins and two masks: the lists are combined entry by entry, so
    // unequal lengths are refused before anything is sent.
    Array three(LongArray({1, 2, 3}));
    pins->put_Procedures(&three.array);
    Array two1(LongArray({1, 2})), two2(LongArray({1, 2}));
    pins->put_PinNumbers(&two1.array);
    pins->put_MaskIndexes(&two2.array);
    // Needed because Execute is called directly here. Without the reset, Sent would still hold the
    // request of the last Run.
    m_phone->Reset();
    EXPECT_EQ(test->Execute(pins, nullptr, nullptr, nullptr), kErrOutOfRange);
    EXPECT_TRUE(Sent().empty());

    test->SetConfigurationParameter(0, 0);
    test->SetConfigurationParameter(2, 1);
    // A selected block whose parameter object is missing stops the request before it reaches the
    // phone.
    EXPECT_EQ(test->Execute(nullptr, nullptr, nullptr, nullptr), kErrNullPointer);
    EXPECT_TRUE(Sent().empty());
    snr->put_SignalFrequency(0x01020304);
    snr->put_FrequencyOffsetLimit(0x10005);
    snr->put_SignalLevel(-1.0);
    snr->put_SignalLevelOffsetLimit(0.5);
    EXPECT_EQ(Run(test, ok, nullptr, nullptr, nullptr, snr), S_OK);
    // Block 0x0A08: the frequency takes four bytes, and the frequency offset keeps only its low 16
    // bits, so 0x10005 is sent as 00 05. The levels are signed 1/256 units: -1.0 is -256 = 0xFF00
    // and 0.5 is 128 = 0x0080. Two zero bytes fill the block up to its stated length of 16.
    EXPECT_EQ(From10(Sent()[0]), (Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x08, 0x00, 0x10, 0x01, 0x02, 0x03,
                                        0x04, 0x00, 0x05, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00}));
}

// A parameter object that is not the library's own is never read as one.
TEST_F(GpsMeTest, AForeignIoPinObjectCountsAsNone)
{
    // Implements the whole interface, so a caller cannot tell it from the library's own object by
    // QueryInterface for IGpsMeIoPinParameters. Its getters fail and its setters accept
    // everything.
    struct CForeignPins : public IGpsMeIoPinParameters {
        // Starts at 1 for the local variable itself. The object lives on the stack, so Release
        // only counts and never deletes.
        LONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override
        {
            if (InlineIsEqualGUID(iid, IID_IUnknown) || InlineIsEqualGUID(iid, __uuidof(IGpsMeIoPinParameters))) {
                *out = this;
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
        STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
        STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
        {
            return E_NOTIMPL;
        }
        STDMETHODIMP put_PinNumbers(SAFEARRAY**) override { return S_OK; }
        STDMETHODIMP get_PinNumbers(SAFEARRAY**) override { return E_NOTIMPL; }
        STDMETHODIMP put_MaskIndexes(SAFEARRAY**) override { return S_OK; }
        STDMETHODIMP get_MaskIndexes(SAFEARRAY**) override { return E_NOTIMPL; }
        STDMETHODIMP put_Procedures(SAFEARRAY**) override { return S_OK; }
        STDMETHODIMP get_Procedures(SAFEARRAY**) override { return E_NOTIMPL; }
    } foreign;
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    test->SetTest(1, 1);
    test->SetConfigurationParameter(0, 1);
    // The same error as for a null pointer, and again nothing is sent.
    EXPECT_EQ(test->Execute(&foreign, nullptr, nullptr, nullptr), kErrNullPointer);
    EXPECT_TRUE(Sent().empty());
    test->SetConfigurationParameter(0, 0);
    // An empty reply would give S_OK if no test were selected. The error therefore shows that a
    // failure before sending leaves the test selection in place.
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), kErrUnexpectedReply);  // test 1 still selected
}

// ---- the server and the time-out -------------------------------------------------------------------

TEST_F(GpsMeTest, ServerAndTimeoutFromTheConfiguration)
{
    struct Case {
        const wchar_t* serverType;
        const wchar_t* timeout;
        long gpsServerType;
        BYTE resource;
        DWORD receiveTimeout;
    };
    // Type 0 takes the server from the configuration, 1 means 0x58 and 2 means 0x54, whatever
    // ServerType says. Only the exact text ApeTest leads to 0x58: different case or a trailing
    // space falls back to 0x54. Types 1 and 2 ignore the configured 250 and wait 5000 ms.
    const Case cases[] = {
        {L"ApeTest", L"250", 0, kTestServer, 250},
        {L"apetest", L"250", 0, kGpsServer, 250},
        {L"ApeTest ", nullptr, 0, kGpsServer, 5000},  // no Timeout: the stream's own
        {L"", L"3000", 0, kGpsServer, 3000},
        {L"ApeTest", L"250", 2, kGpsServer, 5000},  // configuration not read: Timeout as it was
        {L"GpsTest", L"250", 1, kTestServer, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.serverType)));
        // A new object for each row, because a Timeout that an object has read stays with it and
        // would carry over into the next row.
        ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
        m_host->SetConfigurationXml(Configuration(c.serverType, c.timeout));
        ASSERT_EQ(test->put_GpsServerType(c.gpsServerType), S_OK);
        const long readsBefore = m_host->ConfigurationReads();
        const BYTE replyId = c.resource == kTestServer ? 0x6D : 0xA3;
        EXPECT_EQ(Run(test, Reply(c.resource, replyId, 0, 0)), S_OK);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0][3], c.resource);
        EXPECT_EQ(Sent()[0][9], c.resource == kTestServer ? 0x6C : 0xA2);
        EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{c.receiveTimeout}));
        // Reads as an equivalence: the number of configuration reads stays the same exactly when
        // the type is not 0.
        EXPECT_EQ(m_host->ConfigurationReads() == readsBefore, c.gpsServerType != 0);
        // The stream's time-out is back: the next exchange on server 2 waits its 5000 ms.
        test->put_GpsServerType(2);
        EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), S_OK);
        // After a type 0 exchange the object still applies the Timeout it read then, even though
        // type 2 does not read the configuration. The first row thus expects 250 again, while rows
        // that started with type 1 or 2 expect 5000.
        EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{c.gpsServerType == 0 ? c.receiveTimeout : 5000u}));
    }
}

// The exchange's own time-out goes back to the stream on every exit: a later configuration
// without Timeout takes the stream's value, 5000 ms, and not the 250 of the exchange before.
TEST_F(GpsMeTest, TheStreamsTimeoutIsBackAfterEveryExchange)
{
    struct Case {
        const char* name;
        std::vector<long> tests;
        bool selectSnrBlock;
        Bytes reply;
    };
    // Each row leaves Execute at a different point: after decoding, on a wrong id, inside a pin
    // block, on a frame that ends before the id, without any reply, and before sending because the
    // SNR object is null. An empty reply makes Run tell the phone not to answer.
    const Case cases[] = {
        {"success", {0}, false, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x00, 0x00, 0x08, 0x01, 0x80, 0xFF, 0xFE})},
        {"wrong reply id", {0}, false, Reply(kGpsServer, 0x6D, 0, 0)},
        {"input pins of 8 bytes", {3}, false, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x03, 0x00, 0x08, 0, 0, 0, 0})},
        {"nine bytes", {0}, false, Bytes{0x00, 0x00, 0x10, kGpsServer, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"no reply", {0}, false, Bytes()},
        {"null parameter object", {}, true, Reply(kGpsServer, 0xA3, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
        m_host->SetConfigurationXml(Configuration(L"GpsTest", L"250"));
        for (long t : c.tests)
            test->SetTest(t, 1);
        test->SetConfigurationParameter(2, c.selectSnrBlock ? 1 : 0);
        const HRESULT hr = Run(test, c.reply);
        // The row's name decides the expected outcome, so renaming "success" would change the
        // test.
        EXPECT_EQ(SUCCEEDED(hr), std::string(c.name) == "success");

        // Some of these failures keep the selection. Without clearing it, the empty reply below
        // would be refused for missing results and the SNR block would again lack its object.
        for (long t : c.tests)
            test->SetTest(t, 0);
        test->SetConfigurationParameter(2, 0);
        m_host->SetConfigurationXml(Configuration(L"GpsTest"));
        EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), S_OK);
        EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000}));
    }
}

// Each of the three failures must come back as the HRESULT of Execute, with no request sent.
TEST_F(GpsMeTest, ConfigurationFailuresAreLoggedAndReturned)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    // The ServerType element is left out altogether. The log prints the HRESULT as a signed
    // decimal: -2147467259 is 0x80004005, E_FAIL.
    m_host->SetConfigurationXml(Configuration(nullptr, L"250"));
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), E_FAIL);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(LogCount("Unable to read configuration, -2147467259"), 1u);

    m_host->SetConfigurationXml(Configuration(L"ApeTest"));
    // Fails access to the configuration node itself, which has its own log text; -2147024891 is
    // 0x80070005, E_ACCESSDENIED.
    m_host->FailConfigurationStep(vx::host::ConfigurationStep::Node, E_ACCESSDENIED);
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), E_ACCESSDENIED);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(LogCount("No configuration! -2147024891"), 1u);
    // Lifts the first injected failure so that the next error can only stem from the framework
    // service.
    m_host->FailConfigurationStep(vx::host::ConfigurationStep::Node, S_OK);

    m_host->FailService(vx::host::Service::Framework, E_UNEXPECTED);
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0, 0)), E_UNEXPECTED);
    EXPECT_TRUE(Sent().empty());
}

// ---- the reply ---------------------------------------------------------------------------------------

TEST_F(GpsMeTest, ReplyDecodesIntoTheResult)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ATL::CComPtr<IGpsMeTestResults> results;

    test->SetTest(0, 1);
    // Block 0x1300 holds the level in 1/256 units, 0x0180 = 384 / 256 = 1.5, and the offset as a
    // signed 16-bit number, 0xFFFE = -2. Bit 0 of the failed word marks test 0 as failed, yet
    // Execute returns S_OK: a failed test is a result, not an error of the exchange.
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0x0001, 1, {0x13, 0x00, 0x00, 0x08, 0x01, 0x80, 0xFF, 0xFE}),
                  &results),
              S_OK);
    double level = 0;
    long offset = 0, failed = -1, invalid = -1;
    results->get_SignalLevel(&level);
    results->get_FrequencyOffset(&offset);
    EXPECT_EQ(level, 1.5);
    EXPECT_EQ(offset, -2);
    EXPECT_EQ(results->TestResultStatus(0, &failed), S_OK);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(results->TestResultValidity(0, &invalid), S_OK);
    EXPECT_EQ(invalid, 0);

    // Tests 0 and 5, failed word 0x0020, results of both; then the pins of test 3.
    test->SetTest(0, 1);
    test->SetTest(5, 1);
    test->SetTest(3, 1);
    // Block ids do not follow the test numbers: test 5 answers in 0x1304, test 3 in 0x1303. The
    // pin block has a count of 2 at its fifth and sixth bytes, then four bytes per pin with the
    // outcome first and the pin number second. So 01 04 is pin 4 with outcome 1, and 00 09 is pin
    // 9 with outcome 0.
    const Bytes blocks{0x13, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x13, 0x04, 0x00, 0x08, 0x00, 0x07, 0x00, 0x00,
                       0x13, 0x03, 0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00};
    // Empties the pointer, as taking the address of a CComPtr that still holds an object asserts
    // in ATL.
    results.Release();
    EXPECT_EQ(Run(test, Reply(kGpsServer, 0xA3, 0x0020, 3, blocks), &results), S_OK);
    struct Row {
        long test;
        HRESULT status;
        long failed;
        long invalid;
    };
    // Bit 5 of 0x0020 marks test 5 as failed. Tests 1 and 6 have no result: their status call
    // fails and leaves -1 in the output, while the validity call succeeds and reports 1, meaning
    // not valid.
    const Row rows[] = {{0, S_OK, 0, 0}, {5, S_OK, 1, 0}, {3, S_OK, 0, 0},
                        {1, kTestNotStarted, -1, 1}, {6, kTestNotStarted, -1, 1}};
    for (const Row& row : rows) {
        long f = -1, i = -1;
        EXPECT_EQ(results->TestResultStatus(row.test, &f), row.status) << row.test;
        EXPECT_EQ(f, row.failed) << row.test;
        EXPECT_EQ(results->TestResultValidity(row.test, &i), S_OK);
        EXPECT_EQ(i, row.invalid) << row.test;
    }
    for (long bad : {7L, -1L}) {
        long f = 0;
        EXPECT_EQ(results->TestResultStatus(bad, &f), kErrOutOfRange);
        EXPECT_EQ(results->TestResultValidity(bad, &f), kErrOutOfRange);
    }
    EXPECT_EQ(results->TestResultStatus(0, nullptr), kErrNullPointer);
    long rom = 0;
    results->get_RomChecksumStatus(&rom);
    EXPECT_EQ(rom, 7);
    Array pins, outcomes;
    results->get_InputPinNumbers(&pins.array);
    results->get_InputPinTestResults(&outcomes.array);
    EXPECT_EQ(Elements(pins.array), (std::vector<long>{4, 9}));
    EXPECT_EQ(Elements(outcomes.array), (std::vector<long>{1, 0}));

    // The result object writes no records and answers only its three interfaces.
    EXPECT_EQ(LogCount("CGpsMeTestResults"), 0u);
    EXPECT_FALSE(ATL::CComQIPtr<ISetSubsystemAccess>(results));
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(results->get_SignalLevel(nullptr), kErrNullPointer);
    EXPECT_FALSE(TakeErrorText().empty());
}

// Runs one reply per row, checks the outcome, and then sends a second request to see whether the
// test selection survived the first.
TEST_F(GpsMeTest, ReplyRules)
{
    struct Case {
        const char* name;
        std::vector<long> tests;
        Bytes reply;
        HRESULT expected;
        bool selectionKept;
    };
    // One reported result is enough even if it belongs to an unselected test; none at all is an
    // error once a test is selected. Lengths are checked against the data: five pin entries would
    // need 8 + 5 * 4 = 28 bytes in a block of 16. Only the nine-byte frame, which ends before the
    // id at offset 9, keeps the selection; the other rejected replies use it up.
    const Case cases[] = {
        {"only an unselected result", {0}, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x01, 0x00, 0x08, 0, 1, 0, 0}), S_OK,
         false},
        {"no test, no result", {}, Reply(kGpsServer, 0xA3, 0, 0), S_OK, false},
        {"wrong reply id", {0}, Reply(kGpsServer, 0x6D, 0, 0), kErrUnexpectedReply, false},
        {"sub-block 0x1307", {0}, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x07, 0x00, 0x08, 0, 0, 0, 0}),
         kErrUnexpectedReply, false},
        {"input pins of 8 bytes", {3}, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x03, 0x00, 0x08, 0, 0, 0, 0}),
         kErrInputPinResult, false},
        {"output pins of 8 bytes", {4}, Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x06, 0x00, 0x08, 0, 0, 0, 0}),
         kErrOutputPinResult, false},
        {"pin entries past the end", {3},
         Reply(kGpsServer, 0xA3, 0, 1, {0x13, 0x03, 0x00, 0x10, 0x00, 0x05, 0x00, 0x00, 1, 2, 0, 0}),
         kErrUnexpectedReply, false},
        {"count past the sub-blocks", {0}, Reply(kGpsServer, 0xA3, 0, 3, {0x13, 0x00, 0x00, 0x08, 0, 0, 0, 0}),
         kErrUnexpectedReply, false},
        {"nine bytes", {0}, Bytes{0x00, 0x00, 0x10, kGpsServer, 0x00, 0x03, 0x00, 0x00, 0x00}, kErrUnexpectedReply,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
        for (long t : c.tests)
            test->SetTest(t, 1);
        EXPECT_EQ(Run(test, c.reply), c.expected);
        // The error text quotes the start of the reply as hexadecimal bytes, here up to the server
        // 0x54. It has to be taken before the next Run, which clears the error object.
        if (FAILED(c.expected)) {
            EXPECT_NE(TakeErrorText().find("00,00,10,54"), std::string::npos);
        }
        // Whether the selection is still there shows in the next request's test word.
        Run(test, Reply(kGpsServer, 0xA3, 0, 0));
        EXPECT_EQ(From10(Sent()[0])[1] != 0, c.selectionKept && !c.tests.empty());
    }
}

// Each server's reply is checked against its own ids; a reply from another resource is the
// stream's failure, which keeps the selection and hands nothing out.
TEST_F(GpsMeTest, TheReplyMustComeFromTheServerAsked)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    ASSERT_EQ(test->put_GpsServerType(1), S_OK);
    test->SetTest(0, 1);
    // The frame comes from the right server, 0x58, but carries the id 0xA3 that belongs to 0x54.
    // This counts as an examined reply and uses up the selection, so test 0 is selected again
    // below.
    EXPECT_EQ(Run(test, Reply(kTestServer, 0xA3, 0, 1, {0x13, 0x00, 0x00, 0x08, 0, 0, 0, 0})), kErrUnexpectedReply);
    EXPECT_NE(TakeErrorText().find("00,00,10,58"), std::string::npos);

    ASSERT_EQ(test->put_GpsServerType(2), S_OK);
    test->SetTest(0, 1);
    // Now the resource is wrong: 0x54 was asked and 0x58 answers. The error is a different one
    // from the wrong id above.
    EXPECT_EQ(Run(test, Reply(kTestServer, 0xA3, 0, 1, {0x13, 0x00, 0x00, 0x08, 0, 0, 0, 0})),
              static_cast<HRESULT>(0x8400A00C));
    Run(test, Reply(kGpsServer, 0xA3, 0, 0));
    EXPECT_EQ(From10(Sent()[0])[1], 0x01);  // test 0 still selected
}

TEST_F(GpsMeTest, HostileRepliesFailCleanly)
{
    ATL::CComPtr<IGpsMeTest2> test = CreateMeTest();
    // A valid 48-byte reply: a 16-byte head and blocks of 8, 16 and 8 bytes for tests 0, 3 and 6.
    // It must pass as it stands, or the failures of its shortened copies would prove nothing.
    const Bytes full = Reply(kGpsServer, 0xA3, 0, 3,
                             {0x13, 0x00, 0x00, 0x08, 0x01, 0x80, 0xFF, 0xFE, 0x13, 0x03, 0x00, 0x10, 0x00, 0x02,
                              0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x13, 0x05, 0x00, 0x08,
                              0x00, 0x01, 0x00, 0x00});
    // Called before each exchange, since an examined reply clears the selection and every reply
    // should meet the same state.
    auto selectAll = [&] {
        test->SetTest(0, 1);
        test->SetTest(3, 1);
        test->SetTest(6, 1);
    };
    selectAll();
    ASSERT_EQ(Run(test, full), S_OK);
    // Tries every proper prefix, from 1 to 47 bytes, and each must be refused.
    for (size_t length = 1; length < full.size(); ++length) {
        selectAll();
        Bytes cut(full.begin(), full.begin() + length);
        // Keeps the length field in step with the cut: 20 bytes get 20 - 6 = 14 = 0x000E. The
        // field exists only from six bytes on, and below that the unsigned subtraction would wrap
        // around.
        if (length >= 6) {
            cut[4] = static_cast<BYTE>((length - 6) >> 8);
            cut[5] = static_cast<BYTE>(length - 6);
        }
        EXPECT_TRUE(FAILED(Run(test, cut))) << length;
    }
    // With a fixed seed the generator gives the same sequence on every run, so a failing round can
    // be repeated.
    std::mt19937 random(3125);
    for (int round = 0; round < 200; ++round) {
        selectAll();
        Bytes noise(9 + random() % 60);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        noise[3] = kGpsServer;
        noise[9] = 0xA3;
        noise[12] = static_cast<BYTE>(random() % 5);
        Run(test, noise);  // a result or a failure, never a crash
    }
    // After all that the stream still waits the configured 2000 ms.
    selectAll();
    // The full reply is decoded once more by the same object, which shows that the refused ones
    // left nothing behind that disturbs a later exchange.
    EXPECT_EQ(Run(test, full), S_OK);
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{2000}));
}

}  // namespace
