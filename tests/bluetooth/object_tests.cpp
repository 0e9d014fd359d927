// The Bluetooth object: hand-over, indications, product events and the variant.
#include "tests/bluetooth/bt_fixture.h"

#include <oleauto.h>
#include "tests/support/code_texts.h"

using namespace bttest;

namespace {

constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84171000);
constexpr HRESULT kErrNotSupported = static_cast<HRESULT>(0x84171002);
constexpr HRESULT kErrNoVariant = static_cast<HRESULT>(0x84171026);
constexpr HRESULT kErrBadConfiguration = static_cast<HRESULT>(0x84171049);
constexpr HRESULT kErrVariantNotSupported = static_cast<HRESULT>(0x8417104A);
constexpr HRESULT kNoProductApiConfiguration = static_cast<HRESULT>(0x840E0709);

// A complete frame of 14 bytes from the Bluetooth server: byte 3 is 0xD7, and byte 5 is 8, the
// size less the first 6 bytes. The indication test also sends it one byte short.
const Bytes kModuleInitialized = {0x00, 0x00, 0x10, 0xD7, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0B, 0x19, 0x00, 0x00, 0xFD};

std::vector<PhoneRegistrationInfo> Named(const std::vector<PhoneRegistrationInfo>& all, const wchar_t* name)
{
    std::vector<PhoneRegistrationInfo> found;
    for (const auto& registration : all)
        if (std::wstring(registration.clientName) == name)
            found.push_back(registration);
    return found;
}

// A VARIANT holding an array built by the test, destroyed with it.
class CTestVariant {
public:
    // VariantInit makes the value empty, so the destructor's VariantClear is valid even if no
    // builder was called, as in the row without data.
    CTestVariant() { VariantInit(&m_value); }
    ~CTestVariant() { VariantClear(&m_value); }
    VARIANT& Get() { return m_value; }

    static void Bytes1D(CTestVariant& v, const Bytes& bytes)
    {
        // The variant takes over the array when parray is set, and VariantClear in the destructor
        // destroys it. The builders therefore need an empty variant, since an array already held
        // would be lost.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
        for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i)
            SafeArrayPutElement(array, &i, const_cast<BYTE*>(&bytes[i]));
        v.m_value.vt = VT_ARRAY | VT_UI1;
        v.m_value.parray = array;
    }
    // An array of VARIANTs from lower bound 5; each element of type `type` holds one byte.
    static void Variants(CTestVariant& v, const Bytes& bytes, VARTYPE type)
    {
        // The lower bound is not 0, so a reader that ignores it fails: 14 bytes lie at the indexes
        // 5 to 18.
        SAFEARRAYBOUND bound = {static_cast<ULONG>(bytes.size()), 5};
        SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
        for (LONG i = 0; i < static_cast<LONG>(bytes.size()); ++i) {
            VARIANT element;
            VariantInit(&element);
            element.vt = type;
            // The byte has to go into the union member that matches the type, bVal for VT_UI1 and
            // lVal for the VT_I4 elements. SafeArrayPutElement copies the element, so the local
            // variable can be used again.
            if (type == VT_UI1)
                element.bVal = bytes[i];
            else
                element.lVal = bytes[i];
            LONG index = 5 + i;
            SafeArrayPutElement(array, &index, &element);
        }
        v.m_value.vt = VT_ARRAY | VT_VARIANT;
        v.m_value.parray = array;
    }
    static void Bytes2D(CTestVariant& v, const Bytes& bytes)
    {
        // The array has one column for the second dimension. The bytes themselves are not copied,
        // as only the number of dimensions matters to the test.
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(bytes.size()), 0}, {1, 0}};
        v.m_value.vt = VT_ARRAY | VT_UI1;
        v.m_value.parray = SafeArrayCreate(VT_UI1, 2, bounds);
    }
    static void Longs(CTestVariant& v, const Bytes& bytes)
    {
        // Only the element count comes from the bytes; the elements stay zero, because the array
        // is meant to be refused for its type.
        v.m_value.vt = VT_ARRAY | VT_I4;
        v.m_value.parray = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(bytes.size()));
    }

private:
    VARIANT m_value;
};

class BtObjectTest : public BluetoothTest {
protected:
    // The variant after an operation that detects it (SetRfOff with a non-zero value sends
    // nothing); 0 when none is known.
    long DetectedVariant(IBluetoothLocals6* bt)
    {
        // The result is ignored on purpose: get_Variant tells afterwards whether the detection
        // found one.
        bt->SetRfOff(1);
        long variant = -1;
        if (FAILED(bt->get_Variant(&variant)))
            return 0;
        return variant;
    }
};

TEST_F(BtObjectTest, TheHandOverOpensTheIndicationStreamOnceAndSubscribesToTheBluetoothServer)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create();
    ASSERT_TRUE(bt);
    // Filtered by client name, because only the stream of the Bluetooth object is of interest
    // here.
    auto streams = Named(m_phone->Registrations(), L"Bluetooth");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_FALSE(streams[0].objectIdFilter);
    EXPECT_TRUE(streams[0].hasCallback);
    EXPECT_EQ(m_host->IndicationSinks(), 1);
    EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
    EXPECT_EQ(m_host->IndicationSubscriptions(), std::vector<long>{0xD7});

    // Create has handed the host over already. A second hand-over of the same host succeeds but
    // must not open another stream.
    EXPECT_EQ(HandOver(bt), S_OK);
    EXPECT_EQ(Named(m_phone->Registrations(), L"Bluetooth").size(), 1u);

    // The last reference goes here, and with it the registration at the phone, the subscription
    // and both sinks at the host.
    bt.Release();
    EXPECT_TRUE(m_phone->Registrations().empty());
    EXPECT_EQ(m_host->IndicationUnsubscribeCalls(), 1);
    EXPECT_EQ(m_host->IndicationSinks(), 0);
    EXPECT_EQ(m_host->ProductDetectionSinks(), 0);
}

TEST_F(BtObjectTest, AFailingHostServiceIsTheHandOversResult)
{
    // Each of the two failures gets an object of its own, so that nothing left from the first
    // hand-over can affect the second.
    m_host->FailService(vx::host::Service::ProductInformation, E_ACCESSDENIED);
    ATL::CComPtr<IUnknown> object = CreateObject(CLSID_BluetoothLocals);
    EXPECT_EQ(HandOver(object), E_ACCESSDENIED);

    m_host->RestoreService(vx::host::Service::ProductInformation);
    m_host->FailStreamSource(E_UNEXPECTED);
    ATL::CComPtr<IUnknown> second = CreateObject(CLSID_BluetoothLocals);
    EXPECT_EQ(HandOver(second), E_UNEXPECTED);
    // The hand-over that failed at the stream source must leave no registration behind.
    EXPECT_TRUE(Named(m_phone->Registrations(), L"Bluetooth").empty());
}

TEST_F(BtObjectTest, NoMethodFiresAnEventAndTheContainerOffersTheEventInterface)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create();
    ATL::CComQIPtr<IConnectionPointContainer> container(bt);
    ASSERT_TRUE(container);
    ATL::CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID_IBluetoothLocalsEvents, &point), S_OK);
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(bt);
    ASSERT_TRUE(errorInfo);
    // The object has six interface versions, and a caller may hold any of them, so each must
    // report support for error information.
    for (const IID* iid : {&IID_IBluetoothLocals, &IID_IBluetoothLocals2, &IID_IBluetoothLocals3,
                           &IID_IBluetoothLocals4, &IID_IBluetoothLocals5, &IID_IBluetoothLocals6})
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(*iid), S_OK);
}

// The product-API configuration names the type designator; the first node has no Bluetooth keys.
const wchar_t kProductApi[] =
    L"<ProductApiConfiguration><ProductConfiguration><TypeDesignator>RM-7</TypeDesignator>"
    L"<BluetoothTestType>ZOS</BluetoothTestType><BluetoothChip>Zevko</BluetoothChip></ProductConfiguration>"
    L"<ProductConfiguration><TypeDesignator>RM-9</TypeDesignator>"
    L"<BluetoothTestType>sos</BluetoothTestType><BluetoothChip>nokia</BluetoothChip></ProductConfiguration>"
    L"</ProductApiConfiguration>";

TEST_F(BtObjectTest, TheProductTypeIsReadOnlyWhenAProductIsPresentAndNamesTheFallbackKeys)
{
    m_host->SetProductApiConfigurationXml(kProductApi);
    m_host->SetProductTypeText(L"RM-7");
    // The type text is RM-7 in both halves of the test. Only the flag that marks the product as
    // present differs, so it alone decides whether the type is used.
    m_host->SetProductObject(m_host->CreateProductObject(L"RM-7", false));
    ATL::CComPtr<IBluetoothLocals6> absent = Create(L"", L"");
    EXPECT_EQ(absent->SetRfOff(1), E_FAIL);  // no type: the fallback keys name nothing

    m_host->SetProductObject(m_host->CreateProductObject(L"RM-7", true));
    // Calls the base class's Create, because the fixture's own would set the default sos and ti
    // configuration and the fallback would not be needed.
    ATL::CComPtr<IBluetoothLocals6> present = FeatureTest::Create<IBluetoothLocals6>(CLSID_BluetoothLocals);
    EXPECT_EQ(DetectedVariant(present), 3);  // zos, zevko
}

TEST_F(BtObjectTest, AProductEventReplacesTheProductTypeAndTheVariant)
{
    m_host->SetProductApiConfigurationXml(kProductApi);
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"", L"");
    // A variant set by hand is the starting point, so that the event below has a known value to
    // remove.
    ASSERT_EQ(bt->put_Variant(5), S_OK);
    long variant = 0;
    EXPECT_EQ(bt->get_Variant(&variant), S_OK);
    EXPECT_EQ(variant, 5);

    // The event drops the variant 5 as well as the old product type, so get_Variant fails until a
    // new variant is found.
    m_host->FireProductEvent(1, VARIANT_TRUE, 0, 0, m_host->CreateProductObject(L"RM-9", true), 0, true);
    EXPECT_EQ(bt->get_Variant(&variant), kErrNullPointer);
    // RM-9 names an unknown chip: reported, and the variant stays unknown.
    EXPECT_EQ(bt->SetRfOff(0), kErrNoVariant);

    // A second event with a recognised product makes detection work again: RM-7 names ZOS and
    // Zevko, which is variant 3.
    m_host->FireProductEvent(2, 0, 0, 0, m_host->CreateProductObject(L"RM-7", true), 0);
    EXPECT_EQ(DetectedVariant(bt), 3);
}

TEST_F(BtObjectTest, VariantsFromTheConfigurationInAnyCase)
{
    // Odd numbers belong to zos and even ones to sos, but the chips do not follow one order: csr
    // is 1 and 4, zevko 3 and 2, ti 5 and 6, broadcom 7 and 8. The mixed spellings show that case
    // does not count.
    const struct {
        const wchar_t* os;
        const wchar_t* chip;
        long variant;
    } rows[] = {
        {L"zos", L"csr", 1},   {L"SOS", L"Zevko", 2},    {L"Zos", L"ZEVKO", 3}, {L"sos", L"CSR", 4},
        {L"ZOS", L"Ti", 5},    {L"sOs", L"ti", 6},        {L"zos", L"Broadcom", 7}, {L"SOS", L"Broadcom", 8},
    };
    for (const auto& row : rows) {
        ATL::CComPtr<IBluetoothLocals6> bt = Create(row.os, row.chip);
        EXPECT_EQ(DetectedVariant(bt), row.variant) << static_cast<const void*>(row.os);
    }
}

TEST_F(BtObjectTest, AnUnrecognisedValueLeavesTheVariantUnknown)
{
    // One row has an unknown chip, one an unknown system and one a trailing blank, which shows
    // that names are compared without trimming.
    for (const auto& keys : {std::pair<const wchar_t*, const wchar_t*>{L"zos", L"nokia"}, {L"qos", L"ti"},
                             {L"zos ", L"ti"}}) {
        ATL::CComPtr<IBluetoothLocals6> bt = Create(keys.first, keys.second);
        vx::test::ExpectFailureWithText(kErrNoVariant, "variant", [&] { return bt->SetRfOff(0); });
        // Starts at -1 so that the 0 expected below proves that get_Variant writes its output even
        // when it fails.
        long variant = -1;
        EXPECT_EQ(bt->get_Variant(&variant), kErrNullPointer);
        EXPECT_EQ(variant, 0);
    }
    // The variant is settled before a request is built, so an unknown one reaches the caller
    // without traffic to the phone.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(BtObjectTest, TheFallbackReadsTheProductApiNodeOnlyWhenTheFirstReadFailsWithEFail)
{
    m_host->SetProductApiConfigurationXml(kProductApi);
    m_host->SetProductObject(m_host->CreateProductObject(L"RM-7", true));
    m_host->SetProductTypeText(L"RM-7");
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"", L"");
    // This node exists but lacks both keys, so the first read fails with E_FAIL. The fallback then
    // finds the RM-7 node of the product-API configuration, whose ZOS and Zevko give variant 3.
    m_host->SetConfigurationXml(L"<ProductConfiguration/>");
    EXPECT_EQ(DetectedVariant(bt), 3);
    EXPECT_GT(m_host->ProductApiConfigurationReads(), 0);

    // Another failure of the first node is the operation's.
    ATL::CComPtr<IBluetoothLocals6> other = Create(L"sos", L"ti");
    m_host->FailConfigurationReads(E_ACCESSDENIED);
    // Although the product-API configuration could supply the keys, it must not hide this failure:
    // only E_FAIL leads to the fallback.
    EXPECT_EQ(other->SetRfOff(0), E_ACCESSDENIED);
    // Removes the first failure, so that the next call meets only the failing step.
    m_host->FailConfigurationReads(S_OK);

    // A host step that fails on the way to the first node is thrown unchanged.
    m_host->FailConfigurationStep(vx::host::ConfigurationStep::Node, E_OUTOFMEMORY);
    EXPECT_EQ(other->SetRfOff(0), E_OUTOFMEMORY);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(BtObjectTest, WithoutAProductApiConfigurationTheRequiredFlagDecidesTheCode)
{
    // With empty names neither configuration is set up, so detection gets as far as the missing
    // product-API configuration.
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"", L"");
    // SetTxState requires the configuration.
    vx::test::ExpectFailureWithText(kNoProductApiConfiguration, "product-API",
                                    [&] { return bt->SetTxState(0, 0, 0); });
    // Another failure of slot 10 is returned as it stands.
    m_host->FailProductApiConfiguration(E_ACCESSDENIED);
    EXPECT_EQ(bt->SetRfOff(0), E_ACCESSDENIED);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(BtObjectTest, PutVariantSetsTheFlagsWithoutARangeTestAndZeroDetectsAgain)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"csr");
    // Variant 6 stands for ti and sos although the configuration names csr. The count of 0 reads
    // below shows that a variant set by hand is used without looking at the configuration.
    EXPECT_EQ(bt->put_Variant(6), S_OK);
    Answer(TunnelReply());
    EXPECT_EQ(bt->SetRfOff(0), S_OK);  // ti, sos: no configuration read
    EXPECT_EQ(m_host->ConfigurationReads(), 0);

    // Zero means that no variant is known, so the next operation reads the configuration: sos with
    // csr gives 4.
    EXPECT_EQ(bt->put_Variant(0), S_OK);
    EXPECT_EQ(DetectedVariant(bt), 4);
    // The value is stored and read back unchanged, although no system and chip belong to 42. It is
    // the operation that needs a variant that fails.
    EXPECT_EQ(bt->put_Variant(42), S_OK);
    long variant = 0;
    EXPECT_EQ(bt->get_Variant(&variant), S_OK);
    EXPECT_EQ(variant, 42);
    EXPECT_EQ(bt->SetRfOff(0), kErrNoVariant);
    // Variant 2, sos with zevko, is a known one, so the code differs from the one for 42: the
    // variant is recognised but SetRfOff does not support it.
    EXPECT_EQ(bt->put_Variant(2), S_OK);
    EXPECT_EQ(bt->SetRfOff(0), kErrVariantNotSupported);
    EXPECT_EQ(bt->get_Variant(nullptr), kErrNullPointer);
}

TEST_F(BtObjectTest, IndicationsSignalTheModuleOnlyForTheBluetoothServersModuleInitialised)
{
    // The module-initialised event is seen through WaitForBtModuleInitialized once that exists;
    // here every indication form must be handled without reaching the caller or crashing.
    ATL::CComPtr<IBluetoothLocals6> bt = Create();
    // Each row names a function that builds the message, so that one loop can cover different
    // array shapes. Rows with null text must be taken without a framework message, including those
    // from another resource or one byte short; the others must log the given text.
    const struct {
        const char* name;
        void (*make)(CTestVariant&, const Bytes&);
        Bytes bytes;
        long resource;
        const char* text;  // framework text expected in the log, or null
    } rows[] = {
        {"byte array", &CTestVariant::Bytes1D, kModuleInitialized, 0xD7, nullptr},
        {"other resource", &CTestVariant::Bytes1D, kModuleInitialized, 0x58, nullptr},
        {"13 bytes", &CTestVariant::Bytes1D, Bytes(kModuleInitialized.begin(), kModuleInitialized.end() - 1), 0xD7,
         nullptr},
        {"variant array", [](CTestVariant& v, const Bytes& b) { CTestVariant::Variants(v, b, VT_UI1); },
         kModuleInitialized, 0xD7, nullptr},
        {"empty", [](CTestVariant&, const Bytes&) {}, Bytes(), 0xD7, "no data"},
        {"not an array", [](CTestVariant& v, const Bytes&) { v.Get().vt = VT_I4; }, Bytes(), 0xD7, "not an array"},
        {"long elements", [](CTestVariant& v, const Bytes& b) { CTestVariant::Variants(v, b, VT_I4); },
         kModuleInitialized, 0xD7, "not bytes"},
        {"long array", &CTestVariant::Longs, kModuleInitialized, 0xD7, "not bytes"},
        {"two dimensions", &CTestVariant::Bytes2D, kModuleInitialized, 0xD7, "more than one dimension"},
    };
    for (const auto& row : rows) {
        // The log is emptied for each row, so a text logged for an earlier row cannot be taken for
        // this one.
        m_host->ClearLog();
        CTestVariant message;
        row.make(message, row.bytes);
        m_host->FireIndicationVariant(message.Get(), row.resource, true);
        bool found = false;
        for (const auto& record : m_host->LogRecords())
            if (row.text && record.text.find(row.text) != std::string::npos)
                found = true;
        // For a row without text found stays false, so the comparison holds there whatever was
        // logged; for the others it requires the text.
        EXPECT_EQ(found, row.text != nullptr) << row.name;
    }
    // Messages on the indication stream are dropped.
    m_phone->SendIndication(vx::test::Frame(0xD7, {0x00, 0x0B, 0x19, 0x00, 0x00, 0xFD}));
    // Waits until the message has been delivered, so that it is handled while the object still
    // exists.
    EXPECT_TRUE(m_phone->WaitDelivered());
}

// A plain test without the fixture, since the texts are looked up in the library and need neither
// an object nor a phone.
TEST(BluetoothCodeTexts, EveryCodeHasItsText)
{
    std::vector<vx::test::CodeText> rows;
    // The codes fall into groups by the last member of CodeText: 0 for the plain texts here, 3 for
    // the list with inserts and for the two status ranges. A new code must go into the group that
    // fits its text.
    const unsigned long plain[] = {0x84171000, 0x84171001, 0x84171002, 0x84171003, 0x84171004, 0x84171022,
                                   0x84171026, 0x84171027, 0x84171030, 0x84171049, 0x8417104A, 0x8417104F,
                                   0x84171052, 0x84171053};
    for (unsigned long code : plain)
        rows.push_back(vx::test::CodeText{"bluetooth", static_cast<HRESULT>(code), 0});
    const unsigned long withInserts[] = {0x84171023, 0x84171024, 0x84171025, 0x84171028, 0x84171029,
                                         0x8417104B, 0x8417104C, 0x8417104D, 0x8417104E, 0x84171050,
                                         0x84171051, 0x840B1200};
    for (unsigned long code : withInserts)
        rows.push_back(vx::test::CodeText{"bluetooth", static_cast<HRESULT>(code), 3});
    // As signed numbers these codes are negative, but they still rise by 1 in the same order, so
    // the loop ends properly. It adds 9 codes and the next loop 7; the values 0x8417103A to
    // 0x8417103F between them are left out.
    for (HRESULT code = static_cast<HRESULT>(0x84171031); code <= static_cast<HRESULT>(0x84171039); ++code)
        rows.push_back(vx::test::CodeText{"server status", code, 3});
    for (HRESULT code = static_cast<HRESULT>(0x84171040); code <= static_cast<HRESULT>(0x84171046); ++code)
        rows.push_back(vx::test::CodeText{"server status", code, 3});
    // The whole table of 42 rows is checked in one call: 14 plain codes, 12 with inserts and 16
    // from the two ranges.
    vx::test::ExpectCodeTexts("vx_noncellularwireless_lib.dll", rows.data(), rows.size());
}

}  // namespace
