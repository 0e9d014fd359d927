/*
 * Gives each test COM, a station phone and a fresh test host, and builds the test feature by
 * creating it and then passing it the host's access. HandOver asks for ISetSubsystemAccess by
 * QueryInterface, so an object without it returns that failure unchanged. CreateFeature uses the
 * host and so needs SetUp to have run.
 */
#include "tests/framework/test_feature.h"

#include <oleauto.h>

namespace frameworktest {

HRESULT HandOver(IUnknown* object, ISubsystemAccess* access)
{
    ATL::CComPtr<ISetSubsystemAccess> target;
    const HRESULT hr = object->QueryInterface(__uuidof(ISetSubsystemAccess), reinterpret_cast<void**>(&target));
    if (FAILED(hr))
        return hr;
    return target->SetSubsystemAccess(access);
}

Bytes Reply()
{
    return Bytes{0x00, 0x00, 0x10, kResource, 0x00, 0x00, 0x00, 0x00, 0x02};
}

std::vector<vx::host::LogRecord> RecordsWithText(const vx::host::CTestHost& host, const std::string& text)
{
    std::vector<vx::host::LogRecord> found;
    for (const auto& record : host.LogRecords()) {
        if (record.text == text)
            found.push_back(record);
    }
    return found;
}

void FrameworkTest::SetUp()
{
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_TRUE(SUCCEEDED(init));
    m_comInitialized = true;
    m_phone.reset(new vx::test::CStationPhone(vx::test::StationVariant::V4));
    m_host = vx::host::CreateTestHost();
    // The switches are static and outlive a test, so they are turned off here for each one.
    CTestFeature::s_registerForProducts = false;
    CTestFeature::s_subscribeIndications = false;
    CTestFeature::s_throwInInitialize = false;
}

void FrameworkTest::TearDown()
{
    // COM is closed last, after the host and the phone are gone.
    m_host.reset();
    m_phone.reset();
    if (m_comInitialized)
        CoUninitialize();
}

Ptr<CTestFeature> FrameworkTest::CreateFeature()
{
    Ptr<CTestFeature> feature = Create<CTestFeature>();
    EXPECT_TRUE(feature);
    if (feature) {
        EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);
    }
    return feature;
}

}  // namespace frameworktest
