// A station variant loaded with its simulated phone, for tests that create streams.
//
//   vx::test::CStationPhone phone(vx::test::StationVariant::V4);  // registry now points at bin\station\v4
//   phone.AnswerNext({0x00, 0x00, 0x10, 0x58, 0, 0, 0, 0, 0x01});
//   ... create a stream on a stream source (host/streamsource.h) and use it ...
//   EXPECT_EQ(phone.SentFrames().size(), 1u);
//
// While a CStationPhone lives, the registry value the binding reads for its library ("StreamsDll"
// for cmn_lqm.dll, "InstPath" for w_rp.dll) names its folder, and no other test process can change
// it (a named mutex serialises the test programs that ctest runs in parallel). The phone is reset on
// construction and destruction. The module stays loaded, so the stream's LoadLibrary on the same path
// reaches the same phone.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "station/phone_api.h"

namespace vx {
namespace test {

enum class StationVariant {
    V3,                    // cmn_lqm.dll, product major 3
    V4,                    // cmn_lqm.dll, product major 4
    V4Only19,              // major 4 without LQMGetRxMessageCount and LQMEnableTimeStamp
    V5,                    // cmn_lqm.dll, product major 5
    V5Only19,              // major 5 without LQMGetRxMessageCount and LQMEnableTimeStamp
    Wemb,                  // w_rp.dll
    WembNoReservationKey,  // w_rp.dll without LQMSetReservationKey
};

constexpr wchar_t kCmnLqmKey[] = L"Software\\Zevko\\OZM\\Communication API";
constexpr wchar_t kCmnLqmValue[] = L"StreamsDll";
constexpr wchar_t kWembKey[] = L"SOFTWARE\\Zevko\\Wemb";
constexpr wchar_t kWembValue[] = L"InstPath";

bool IsWemb(StationVariant variant);
// The variant's folder beside the running test program, without a trailing backslash.
std::wstring StationFolder(StationVariant variant);
std::wstring StationPath(StationVariant variant);  // folder and file name

// HKLM helpers; they return the registry error code.
LONG SetMachineString(const wchar_t* key, const wchar_t* name, const std::wstring& value);
LONG DeleteMachineValue(const wchar_t* key, const wchar_t* name);
LONG DeleteMachineKey(const wchar_t* key);

// Holds the cross-process lock on the station registry values (recursive within a thread).
class CStationRegistryLock {
public:
    CStationRegistryLock();
    ~CStationRegistryLock();
    CStationRegistryLock(const CStationRegistryLock&) = delete;
    CStationRegistryLock& operator=(const CStationRegistryLock&) = delete;

private:
    HANDLE m_mutex;
};

struct PhoneCall {
    PhoneCallRecord record;
    std::vector<BYTE> data;
};

class CStationPhone {
public:
    // Throws std::runtime_error when the variant cannot be loaded.
    explicit CStationPhone(StationVariant variant);
    ~CStationPhone();
    CStationPhone(const CStationPhone&) = delete;
    CStationPhone& operator=(const CStationPhone&) = delete;

    StationVariant Variant() const { return m_variant; }
    HMODULE Module() const { return m_module; }

    // Rewrites the registry value with or without a trailing backslash on the folder.
    void PointRegistry(bool trailingBackslash) const;

    void Reset() const;
    void AnswerNext(const std::vector<BYTE>& reply, DWORD flags = PHONE_ANSWER_DEFAULT) const;
    void NoAnswerNext() const;
    // pattern/mask compared from byte 0; an empty mask compares every pattern byte.
    void AnswerMatching(const std::vector<BYTE>& pattern, const std::vector<BYTE>& mask,
                        const std::vector<BYTE>& reply, DWORD flags = PHONE_ANSWER_DEFAULT,
                        DWORD times = 0) const;
    void SetAnswerHook(PhoneAnswerHook hook, void* context) const;
    void SendIndication(const std::vector<BYTE>& bytes, DWORD when = PHONE_NOW) const;
    void FailCall(DWORD call, HRESULT hr, DWORD count = 1) const;
    void SetOptions(DWORD options) const;
    bool WaitDelivered(DWORD timeoutMs = 5000) const;
    DWORD DeliveryThreadId() const;

    std::vector<PhoneCall> Calls() const;
    std::vector<PhoneCall> Calls(DWORD call) const;  // only that function's
    std::vector<std::vector<BYTE>> SentFrames() const;
    std::vector<PhoneRegistrationInfo> Registrations() const;

private:
    template <class F>
    F Resolve(const char* name) const;

    StationVariant m_variant;
    CStationRegistryLock m_lock;
    HMODULE m_module = nullptr;

    PFN_PhoneReset m_reset = nullptr;
    PFN_PhoneAnswerNext m_answerNext = nullptr;
    PFN_PhoneAnswerMatching m_answerMatching = nullptr;
    PFN_PhoneSetAnswerHook m_setAnswerHook = nullptr;
    PFN_PhoneSendIndication m_sendIndication = nullptr;
    PFN_PhoneFailCall m_failCall = nullptr;
    PFN_PhoneSetOptions m_setOptions = nullptr;
    PFN_PhoneWaitDelivered m_waitDelivered = nullptr;
    PFN_PhoneGetDeliveryThreadId m_deliveryThreadId = nullptr;
    PFN_PhoneGetCallCount m_callCount = nullptr;
    PFN_PhoneGetCall m_getCall = nullptr;
    PFN_PhoneGetCallData m_getCallData = nullptr;
    PFN_PhoneGetRegistrationCount m_registrationCount = nullptr;
    PFN_PhoneGetRegistration m_getRegistration = nullptr;
};

}  // namespace test
}  // namespace vx
