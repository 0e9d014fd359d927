/*
 * Builds the surroundings of a feature test: COM, a simulated phone, a test host and the feature
 * library, then objects taken from that library through its class factory. Set-up creates the
 * phone before the host, and tear-down releases the host first. An object is normally given the
 * host's subsystem access right after creation. The free functions build and cut frames around the
 * eight-byte link header.
 */
#include "tests/dvbh/feature_fixture.h"

#include <algorithm>

namespace featuretest {

namespace {
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
constexpr size_t kLinkHeaderSize = 8;
}  // namespace

Bytes Frame(BYTE resource, const Bytes& payload)
{
    // The header starts out as zeros and just bytes 2 and 3 are filled in.
    Bytes frame(kLinkHeaderSize + payload.size(), 0x00);
    frame[2] = 0x10;
    frame[3] = resource;
    std::copy(payload.begin(), payload.end(), frame.begin() + kLinkHeaderSize);
    return frame;
}

Bytes PayloadOf(const Bytes& frame)
{
    return Slice(frame, kLinkHeaderSize, frame.size());
}

Bytes Slice(const Bytes& frame, size_t from, size_t to)
{
    // The end is clamped first, so a range beyond the frame gives a shorter or empty result and no
    // invalid iterator.
    to = std::min(to, frame.size());
    return from < to ? Bytes(frame.begin() + from, frame.begin() + to) : Bytes();
}

void FeatureTest::SetUp()
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    m_comInitialized = true;
    m_phone.reset(new vx::test::CStationPhone(vx::test::StationVariant::V4));
    m_host = vx::host::CreateTestHost();
    m_library = LoadLibraryW(kLibrary);
    ASSERT_NE(m_library, nullptr);
    SetErrorInfo(0, nullptr);
}

void FeatureTest::TearDown()
{
    m_phone->SetAnswerHook(nullptr, nullptr);
    m_host.reset();
    m_phone.reset();
    // The library stays loaded: objects of a failed test may still hold it.
    if (m_comInitialized)
        CoUninitialize();
}

Bytes FeatureTest::AddressedToStream(Bytes frame) const
{
    const auto registrations = m_phone->Registrations();
    // Without a registered stream, or with a frame too short to have a byte 7, the frame comes
    // back unchanged.
    if (!registrations.empty() && frame.size() > 7)
        frame[7] = registrations.back().objectId;
    return frame;
}

std::vector<DWORD> FeatureTest::ReceiveTimeouts() const
{
    std::vector<DWORD> timeouts;
    for (const vx::test::PhoneCall& call : m_phone->Calls(PHONE_CALL_RECEIVE))
        timeouts.push_back(call.record.value[0]);
    return timeouts;
}

ATL::CComPtr<IUnknown> FeatureTest::CreateObject(REFCLSID clsid, bool handOver)
{
    ATL::CComPtr<IUnknown> object;
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_library, "DllGetClassObject"));
    EXPECT_NE(getClassObject, nullptr);
    // ASSERT macros need a void function, so each step here records its failure with EXPECT and
    // returns an empty pointer by hand.
    if (!getClassObject)
        return object;
    ATL::CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (!factory)
        return object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    if (object && handOver) {
        ATL::CComQIPtr<ISetSubsystemAccess> target(object);
        EXPECT_TRUE(target);
        if (target) {
            EXPECT_EQ(target->SetSubsystemAccess(m_host->Access()), S_OK);
        }
    }
    return object;
}

}  // namespace featuretest
