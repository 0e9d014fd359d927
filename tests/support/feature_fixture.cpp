/*
 * Builds and splits phone frames, and gives each feature test a running set-up of COM, phone, host
 * and library. Objects come from the library's exported class factory and get the host's access
 * through HandOver; what they then send or wait for is read back from the phone's call record.
 * Teardown drops the host before the phone and leaves COM last.
 */
#include "tests/support/feature_fixture.h"

#include <algorithm>

namespace vx {
namespace test {

namespace {
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
}  // namespace

// Frame(0x58, {0x00, 0x69}) gives the ten bytes 00 00 10 58 00 00 00 00 00 69.
Bytes Frame(BYTE resource, const Bytes& payload)
{
    // A new message's link header (00 00 10 00 ...) with the resource in byte 3.
    Bytes frame(kLinkHeaderSize + payload.size(), 0x00);
    frame[2] = 0x10;
    frame[3] = resource;
    std::copy(payload.begin(), payload.end(), frame.begin() + kLinkHeaderSize);
    return frame;
}

Bytes PayloadOf(const Bytes& frame)
{
    return frame.size() > kLinkHeaderSize ? Bytes(frame.begin() + kLinkHeaderSize, frame.end()) : Bytes();
}

Bytes BytesAt(const Bytes& frame, size_t offset, size_t count)
{
    if (offset >= frame.size())
        return Bytes();
    // The end is cut to the frame: offset 6 and count 5 in an 8-byte frame give bytes 6 and 7.
    const size_t end = std::min(frame.size(), offset + count);
    return Bytes(frame.begin() + offset, frame.begin() + end);
}

void FeatureTest::SetUp()
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Set only after success, so that TearDown pairs each successful CoInitializeEx, S_FALSE
    // included, with one CoUninitialize.
    m_comInitialized = true;
    m_phone.reset(new CStationPhone(StationVariant::V4));
    m_host = vx::host::CreateTestHost();
    m_library = LoadLibraryW(kLibrary);
    ASSERT_NE(m_library, nullptr);
    // Error information left on this thread by earlier work must not be taken for the test's own.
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

ATL::CComPtr<IUnknown> FeatureTest::CreateObject(REFCLSID clsid)
{
    ATL::CComPtr<IUnknown> object;
    // Asking the export directly means the classes need no COM registration on the test machine.
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_library, "DllGetClassObject"));
    EXPECT_NE(getClassObject, nullptr);
    if (!getClassObject)
        return object;
    ATL::CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (!factory)
        return object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    return object;
}

HRESULT FeatureTest::HandOver(IUnknown* object)
{
    ATL::CComQIPtr<ISetSubsystemAccess> target(object);
    EXPECT_TRUE(target);
    return target ? target->SetSubsystemAccess(m_host->Access()) : E_NOINTERFACE;
}

std::vector<Bytes> FeatureTest::SentPayloads() const
{
    std::vector<Bytes> payloads;
    for (const Bytes& frame : m_phone->SentFrames())
        payloads.push_back(PayloadOf(frame));
    return payloads;
}

std::vector<DWORD> FeatureTest::ReceiveTimeouts() const
{
    std::vector<DWORD> timeouts;
    for (const PhoneCall& call : m_phone->Calls(PHONE_CALL_RECEIVE))
        timeouts.push_back(call.record.value[0]);
    return timeouts;
}

Bytes FeatureTest::AddressedToStream(Bytes frame) const
{
    const std::vector<PhoneRegistrationInfo> registrations = m_phone->Registrations();
    // Byte 7 exists only from 8 bytes on; a shorter frame, or one built before any registration,
    // comes back unchanged.
    if (!registrations.empty() && frame.size() > 7)
        frame[7] = registrations.back().objectId;
    return frame;
}

}  // namespace test
}  // namespace vx
