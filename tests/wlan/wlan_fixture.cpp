/*
 * Builds the surroundings in which the tests run the WLAN classes: COM, a phone, a host and the
 * loaded library, with objects made through the library's class factory. A test first chooses the
 * configuration's answer and what the phone replies, then creates its object, which is handed the
 * host's subsystem access on request. Replies are either queued by the test or produced by a hook
 * that reads a status shared across the file. Teardown runs in a fixed order, so that objects held
 * by the host are released while the host still exists.
 */
#include "tests/wlan/wlan_fixture.h"

#include <algorithm>
#include <cstring>

namespace wlantest {

namespace {
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);


// The hook is a plain function registered without a context, so the status reaches it through this
// variable. It keeps its value until AnswerAllWlanRequests sets another.
BYTE g_answerStatus = 0x00;

// Answers every WLAN test request (message 0x54) from its own resource.
DWORD PHONE_API AnswerWlanRequest(void*, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity, DWORD*)
{
    // Byte 9 is the message and byte 10 the sub id, so a frame needs at least 11 bytes before both
    // can be read.
    if (length < 11 || request[9] != 0x54)
        return 0;
    // The reply goes out under the resource the request was sent to, with the sub id one higher:
    // request 0x30 is answered with 0x31.
    const Bytes answer = WlanReply(request[3], static_cast<BYTE>(request[10] + 1), g_answerStatus);
    // When the buffer is too small nothing is written, and the size returned is the one needed.
    if (answer.size() > capacity)
        return static_cast<DWORD>(answer.size());
    std::memcpy(reply, answer.data(), answer.size());
    return static_cast<DWORD>(answer.size());
}

class CFakeTypeInformation final : public CFakeObject<CFakeTypeInformation, IWlanTypeInformation> {
public:
    CFakeTypeInformation(long wlanType, long accessType) : m_wlanType(wlanType), m_accessType(accessType) {}

    STDMETHODIMP get_WlanType(LONG* value) override
    {
        *value = m_wlanType;
        return S_OK;
    }
    STDMETHODIMP get_WlanAccessType(LONG* value) override
    {
        *value = m_accessType;
        return S_OK;
    }

private:
    long m_wlanType;
    long m_accessType;
};
}  // namespace

Bytes WlanReply(BYTE resource, BYTE replySubId, BYTE status, const Bytes& fields)
{
    // The leading 0x00 sits where a request carries its transaction number; the message follows at
    // frame byte 9, the sub id at 10 and the status at 11.
    Bytes payload{0x00, 0x55, replySubId, status};
    payload.insert(payload.end(), fields.begin(), fields.end());
    return Frame(resource, payload);
}

STDMETHODIMP CFakeWlanConfiguration::ReadWlanType(IWlanTypeInformation** information)
{
    // Counted before the result is looked at, so calls that are made to fail count as well.
    ++readCalls;
    if (result != S_OK)
        return result;
    *information = new CFakeTypeInformation(wlanType, accessType);
    (*information)->AddRef();
    return S_OK;
}

ATL::CComPtr<CFakeWlanConfiguration> MakeFakeConfiguration(long wlanType, long accessType, HRESULT result)
{
    ATL::CComPtr<CFakeWlanConfiguration> configuration(new CFakeWlanConfiguration());
    configuration->wlanType = wlanType;
    configuration->accessType = accessType;
    configuration->result = result;
    return configuration;
}

STDMETHODIMP CFakeTxPerParameters::get_DestinationMacAddress(BSTR* value)
{
    // A failing getter leaves the caller's pointer untouched; on success the caller owns the
    // string and has to free it.
    if (gettersFail)
        return E_FAIL;
    *value = SysAllocStringLen(destinationMacAddress.data(), static_cast<UINT>(destinationMacAddress.size()));
    return S_OK;
}

void WlanTest::SetUp()
{
    // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread;
    // that too needs its CoUninitialize, hence the flag set next.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    m_comInitialized = true;
    m_phone.reset(new vx::test::CStationPhone(vx::test::StationVariant::V4));
    m_host = vx::host::CreateTestHost();
    m_library = LoadLibraryW(kLibrary);
    ASSERT_NE(m_library, nullptr);
    // Error information belongs to the thread, so text left by an earlier test could otherwise be
    // taken for this one's.
    SetErrorInfo(0, nullptr);
}

void WlanTest::TearDown()
{
    m_phone->SetAnswerHook(nullptr, nullptr);
    // The objects the WLAN service holds go while the host still serves them: their final
    // release writes to the host's log and unregisters from its product detection.
    for (auto slot : {vx::host::WlanSlot::Transmitter, vx::host::WlanSlot::Receiver, vx::host::WlanSlot::Configuration})
        m_host->SetWlanObject(slot, nullptr);
    m_configuration.Release();
    m_host.reset();
    m_phone.reset();
    // The library stays loaded: objects of a failed test may still hold it.
    if (m_comInitialized)
        CoUninitialize();
}

// Goes straight to the library's exported entry point, so no class needs to be registered. Each
// failing step records an expectation and returns a null pointer, because a function with a return
// value cannot use the ASSERT macros.
ATL::CComPtr<IUnknown> WlanTest::CreateObject(REFCLSID clsid, bool handOver)
{
    ATL::CComPtr<IUnknown> object;
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_library, "DllGetClassObject"));
    EXPECT_NE(getClassObject, nullptr);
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

ATL::CComPtr<IWlanTx> WlanTest::CreateTx(long wlanType, long accessType)
{
    // The member keeps its own reference beside the host's, so a test can still change the answer
    // or read readCalls after the transmitter exists.
    m_configuration = MakeFakeConfiguration(wlanType, accessType);
    m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
    return Create<IWlanTx>(CLSID_WlanTx);
}

void WlanTest::AnswerAllWlanRequests(BYTE status)
{
    g_answerStatus = status;
    m_phone->SetAnswerHook(&AnswerWlanRequest, nullptr);
}

}  // namespace wlantest
