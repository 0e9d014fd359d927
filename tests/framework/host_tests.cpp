// What the features rely on of the stand-in host beyond the framework: the configuration read by
// XPath, services that are missing or fail, and the WLAN service's objects.
#include <cstdio>

#include "tests/framework/test_feature.h"
#include "vx_common/configurationnode.h"

namespace frameworktest {
namespace {

// Drives the test host directly, without a feature in between for the greater part, to pin down
// the behaviour other tests build on. A test sets the host's state, asks its access for a service
// by id, queries the typed interface and compares the returned code, the object and the host's
// request counters. OpenNode and ReadText do this for the configuration, which the host can be
// given as text or as a file. One test leaves the last reference to an object with the host to
// check its teardown.
const wchar_t kConfiguration[] =
    L"<?xml version=\"1.0\"?>"
    L"<ProductConfiguration>"
    L"<GpsConfiguration><ServerType>Ai2</ServerType><Timeout>1500</Timeout></GpsConfiguration>"
    L"<NfcConfiguration><ServerType>Nfc</ServerType></NfcConfiguration>"
    L"</ProductConfiguration>";

// Without a result pointer, a code other than S_OK fails the test; with one, judging it is left to
// the caller. The node can be null in both cases, since the checks in here do not stop the test.
ATL::CComPtr<IVxConfigurationNode> OpenNode(vx::host::CTestHost& host, HRESULT* result = nullptr)
{
    ATL::CComPtr<IUnknown> framework;
    EXPECT_EQ(host.Access()->GetSubsystem(SUBSYSTEM_Framework, &framework), S_OK);
    ATL::CComPtr<IVxConfigurationNode> node;
    const HRESULT hr = vx::framework::OpenConfigurationNode(framework, &node);
    if (result)
        *result = hr;
    else
        EXPECT_EQ(hr, S_OK);
    return node;
}

// Writes the code through result without a check, so it must not be null. A missing value comes
// back as an empty string, and only the code tells it from an empty text.
std::wstring ReadText(IVxConfigurationNode* node, const wchar_t* xpath, HRESULT* result)
{
    ATL::CComBSTR path(xpath);
    BSTR value = nullptr;
    *result = node->GetText(path, &value);
    // Takes the length stored with the BSTR instead of looking for a terminator, so embedded nulls
    // are kept.
    std::wstring text = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
    // The string belongs to the caller after the call. SysFreeString accepts null, so the failed
    // read needs no branch.
    SysFreeString(value);
    return text;
}

class HostTest : public FrameworkTest {};

TEST_F(HostTest, TheConfigurationNodeReadsTextsAndIntegersByXPath)
{
    m_host->SetConfigurationXml(kConfiguration);
    ATL::CComPtr<IVxConfigurationNode> node = OpenNode(*m_host);
    ASSERT_TRUE(node);

    // Starts as a failure so that the S_OK below must have been written by the read.
    HRESULT hr = E_FAIL;
    EXPECT_EQ(ReadText(node, L"/ProductConfiguration/GpsConfiguration/ServerType", &hr), L"Ai2");
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(ReadText(node, L"/ProductConfiguration/NfcConfiguration/ServerType", &hr), L"Nfc");

    long timeout = 0;
    EXPECT_EQ(node->GetLong(ATL::CComBSTR(L"/ProductConfiguration/GpsConfiguration/Timeout"), &timeout), S_OK);
    EXPECT_EQ(timeout, 1500);

    // The XML has no such element, and both kinds of read report that with E_FAIL.
    ReadText(node, L"/ProductConfiguration/BluetoothConfiguration/Chip", &hr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(node->GetLong(ATL::CComBSTR(L"/ProductConfiguration/BluetoothConfiguration/Chip"), &timeout), E_FAIL);
    // The element exists but holds "Ai2", which is not a number. The exact code is left open, and
    // the next check shows that failed reads leave the caller's 1500 alone.
    EXPECT_TRUE(FAILED(node->GetLong(ATL::CComBSTR(L"/ProductConfiguration/GpsConfiguration/ServerType"), &timeout)));
    EXPECT_EQ(timeout, 1500);
}

TEST_F(HostTest, TheConfigurationComesFromAFileAndWithoutOneEveryReadFails)
{
    // The node is opened before there is a configuration, and the same node reads the file later.
    // Reads therefore follow the host's current configuration, not its state at opening.
    ATL::CComPtr<IVxConfigurationNode> node = OpenNode(*m_host);
    HRESULT hr = S_OK;
    ReadText(node, L"/ProductConfiguration/GpsConfiguration/ServerType", &hr);
    EXPECT_EQ(hr, E_FAIL);

    wchar_t folder[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    // GetTempPathW ends its result with a backslash, so the file name can be appended directly.
    const std::wstring path = std::wstring(folder) + L"vx_framework_test_configuration.xml";
    std::FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    // The XML declaration names no encoding, and UTF-8 is what a parser assumes then. Binary mode
    // keeps these bytes as they are.
    const std::string text = ATL::WideToNarrow(kConfiguration, -1, CP_UTF8);
    std::fwrite(text.data(), 1, text.size(), file);
    // Closing flushes the text to disk, which has to happen before the host opens the file.
    std::fclose(file);

    m_host->SetConfigurationFile(path);
    EXPECT_EQ(ReadText(node, L"/ProductConfiguration/GpsConfiguration/Timeout", &hr), L"1500");
    EXPECT_EQ(hr, S_OK);
    DeleteFileW(path.c_str());
}

TEST_F(HostTest, ServicesCanBeMissingOrFailAndUnknownIdsAreRefused)
{
    ATL::CComPtr<IUnknown> service;
    m_host->RemoveService(vx::host::Service::Wlan);
    // A removed service still answers S_OK, only with a null object, so callers have to test the
    // pointer as well as the code.
    EXPECT_EQ(m_host->Access()->GetSubsystem(SUBSYSTEM_Wlan, &service), S_OK);
    EXPECT_FALSE(service);

    m_host->FailService(vx::host::Service::Wlan, E_ACCESSDENIED);
    EXPECT_EQ(m_host->Access()->GetSubsystem(SUBSYSTEM_Wlan, &service), E_ACCESSDENIED);
    EXPECT_FALSE(service);

    EXPECT_EQ(m_host->Access()->GetSubsystem(IID_IUnknown, &service), E_NOINTERFACE);
    // The missing and the failing request both count; the one with the unknown id does not.
    EXPECT_EQ(m_host->ServiceRequests(vx::host::Service::Wlan), 2);

    HRESULT hr = S_OK;
    m_host->FailService(vx::host::Service::Framework, E_FAIL);
    ATL::CComPtr<IUnknown> framework;
    EXPECT_EQ(m_host->Access()->GetSubsystem(SUBSYSTEM_Framework, &framework), E_FAIL);
    ATL::CComPtr<IVxConfigurationNode> node;
    // The failed lookup left framework null, and the node helper answers that with E_POINTER. The
    // host's E_FAIL is seen only by a caller who checks the lookup itself.
    hr = vx::framework::OpenConfigurationNode(framework, &node);
    EXPECT_EQ(hr, E_POINTER);
    EXPECT_FALSE(node);
}

TEST_F(HostTest, TheWlanServiceHandsOutTheChosenObjects)
{
    Ptr<CTestValue> transmitter = Create<CTestValue>();
    Ptr<CTestValue> configuration = Create<CTestValue>();
    m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->GetUnknown());
    m_host->SetWlanObject(vx::host::WlanSlot::Configuration, configuration->GetUnknown());
    // The third argument is the code the slot returns, here together with no object.
    m_host->SetWlanObject(vx::host::WlanSlot::Receiver, nullptr, E_NOTIMPL);

    ATL::CComPtr<IUnknown> service;
    ASSERT_EQ(m_host->Access()->GetSubsystem(SUBSYSTEM_Wlan, &service), S_OK);
    ATL::CComQIPtr<IVxWlanSubsystem> wlan(service);
    ASSERT_TRUE(wlan);
    ATL::CComPtr<IUnknown> object;
    EXPECT_EQ(wlan->GetTransmitter(&object), S_OK);
    EXPECT_EQ(object.p, transmitter->GetUnknown());
    EXPECT_EQ(wlan->GetConfiguration(&object), S_OK);
    EXPECT_EQ(object.p, configuration->GetUnknown());
    EXPECT_EQ(wlan->GetReceiver(&object), E_NOTIMPL);
    EXPECT_FALSE(object);
    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Configuration), 1);
}

// Has no check after the teardown: the test passes by getting through the host's destruction while
// the object calls back into it.
TEST_F(HostTest, AnObjectOnlyTheHostStillHoldsIsReleasedWhileTheHostGoes)
{
    // Has to be set before the feature is created, so that its hand-over registers the sink
    // counted below.
    CTestFeature::s_registerForProducts = true;
    {
        Ptr<CTestFeature> feature = CreateFeature();
        ASSERT_EQ(m_host->ProductDetectionSinks(), 1);
        // The host now holds a reference of its own, so the object outlives the block and its last
        // release falls to the host.
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, feature->GetUnknown());
    }
    m_host.reset();  // its final release calls the host being torn down
}

TEST_F(HostTest, ProductDetectionHandsOutProductTypeObjectsAndTheProductObject)
{
    ATL::CComPtr<IUnknown> service;
    ASSERT_EQ(m_host->Access()->GetSubsystem(SUBSYSTEM_ProductInformation, &service), S_OK);
    ATL::CComQIPtr<IVxProductInformationSubsystem> information(service);
    ASSERT_TRUE(information);
    ATL::CComPtr<IUnknown> detectionObject;
    ASSERT_EQ(information->GetProductDetection(&detectionObject), S_OK);
    ATL::CComQIPtr<IProductDetection> detection(detectionObject);
    ASSERT_TRUE(detection);

    m_host->SetProductTypeText(L"RM-123");
    ATL::CComPtr<IUnknown> typeObject;
    ASSERT_EQ(detection->GetProductTypeObject(&typeObject), S_OK);
    ATL::CComQIPtr<IVxProductType> productType(typeObject);
    ASSERT_TRUE(productType);
    ATL::CComBSTR text;
    EXPECT_EQ(productType->GetProductType(&text), S_OK);
    EXPECT_EQ(std::wstring(text, text.Length()), L"RM-123");

    m_host->FailProductType(E_ACCESSDENIED);
    // Empties the pointer, so that the null check after the failed request says something about
    // that request.
    typeObject.Release();
    EXPECT_EQ(detection->GetProductTypeObject(&typeObject), E_ACCESSDENIED);
    EXPECT_FALSE(typeObject);
    // The refused request is counted like the successful one.
    EXPECT_EQ(m_host->ProductTypeRequests(), 2);

    ATL::CComPtr<IUnknown> product;
    // With no product set the host returns an error, unlike a removed service, which gives S_OK
    // and null.
    EXPECT_EQ(detection->GetProductObject(&product), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
    EXPECT_FALSE(product);
    // The host hands out whatever object it is given, so the product type object can stand in for
    // a product.
    m_host->SetProductObject(productType);
    EXPECT_EQ(detection->GetProductObject(&product), S_OK);
    EXPECT_TRUE(product);
    EXPECT_EQ(m_host->ProductObjectRequests(), 2);
    m_host->SetProductObject(nullptr);
}

}  // namespace
}  // namespace frameworktest
