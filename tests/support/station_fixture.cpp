#include "tests/support/station_fixture.h"

#include <stdexcept>

namespace vx {
namespace test {
namespace {

// Every process that opens this name in the same logon session gets the same mutex.
constexpr wchar_t kLockName[] = L"vx_tests_station_registry";

const wchar_t* FolderName(StationVariant variant)
{
    switch (variant) {
    case StationVariant::V3: return L"v3";
    case StationVariant::V4: return L"v4";
    case StationVariant::V4Only19: return L"v4_19";
    case StationVariant::V5: return L"v5";
    case StationVariant::V5Only19: return L"v5_19";
    case StationVariant::Wemb: return L"wemb";
    case StationVariant::WembNoReservationKey: return L"wemb_nokey";
    }
    // Reached only by a value outside the enumeration; each named variant returns above.
    return L"";
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    // The separator is cut off here, because StationFolder puts its own in front of "station".
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    // Anything beyond ASCII becomes a question mark, which is enough for the exception messages
    // this text goes into.
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

bool IsWemb(StationVariant variant)
{
    return variant == StationVariant::Wemb || variant == StationVariant::WembNoReservationKey;
}

std::wstring StationFolder(StationVariant variant)
{
    return ProgramFolder() + L"\\station\\" + FolderName(variant);
}

std::wstring StationPath(StationVariant variant)
{
    // V5 gives station\v5\cmn_lqm.dll and Wemb gives station\wemb\w_rp.dll, both below the program
    // folder.
    return StationFolder(variant) + (IsWemb(variant) ? L"\\w_rp.dll" : L"\\cmn_lqm.dll");
}

// Creates the key if it is absent and returns the Win32 error code instead of throwing. The
// process needs write access to HKEY_LOCAL_MACHINE.
LONG SetMachineString(const wchar_t* key, const wchar_t* name, const std::wstring& value)
{
    HKEY handle = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // The size is in bytes and includes the terminator: a value of 10 characters is written as 22
    // bytes.
    error = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return error;
}

LONG DeleteMachineValue(const wchar_t* key, const wchar_t* name)
{
    HKEY handle = nullptr;
    // Opens without creating, so a missing key comes back as an error and leaves nothing behind.
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &handle);
    if (error != ERROR_SUCCESS)
        return error;
    error = RegDeleteValueW(handle, name);
    RegCloseKey(handle);
    return error;
}

LONG DeleteMachineKey(const wchar_t* key)
{
    // RegDeleteKeyW refuses a key that still has subkeys, so nested keys must be deleted from the
    // innermost outwards.
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
}

CStationRegistryLock::CStationRegistryLock() : m_mutex(CreateMutexW(nullptr, FALSE, kLockName))
{
    if (!m_mutex)
        throw std::runtime_error("cannot create the station registry lock");
    const DWORD wait = WaitForSingleObject(m_mutex, 60000);
    // An abandoned mutex still passes to this thread: its last owner ended without releasing it,
    // so the wait counts as acquired.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        // The destructor does not run when a constructor throws, so the handle must be closed
        // here.
        CloseHandle(m_mutex);
        throw std::runtime_error("station registry lock not acquired within 60 s");
    }
}

CStationRegistryLock::~CStationRegistryLock()
{
    // A mutex belongs to the thread that waited for it, so the lock must be destroyed on the
    // thread that created it.
    ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
}

// Looks up one export of the loaded module and casts it to F. The cast is unchecked, so F must
// match the export's real signature; a missing name throws with that name in the message.
template <class F>
F CStationPhone::Resolve(const char* name) const
{
    FARPROC proc = GetProcAddress(m_module, name);
    if (!proc)
        throw std::runtime_error(std::string("station stand-in lacks ") + name);
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}

CStationPhone::CStationPhone(StationVariant variant) : m_variant(variant)
{
    // Needs m_variant, which the initializer list has already set. The value is in place before
    // the DLL is loaded.
    PointRegistry(true);
    m_module = LoadLibraryW(StationPath(variant).c_str());
    if (!m_module)
        throw std::runtime_error("cannot load " + Narrow(StationPath(variant)));
    try {
        m_reset = Resolve<PFN_PhoneReset>("PhoneReset");
        m_answerNext = Resolve<PFN_PhoneAnswerNext>("PhoneAnswerNext");
        m_answerMatching = Resolve<PFN_PhoneAnswerMatching>("PhoneAnswerMatching");
        m_setAnswerHook = Resolve<PFN_PhoneSetAnswerHook>("PhoneSetAnswerHook");
        m_sendIndication = Resolve<PFN_PhoneSendIndication>("PhoneSendIndication");
        m_failCall = Resolve<PFN_PhoneFailCall>("PhoneFailCall");
        m_setOptions = Resolve<PFN_PhoneSetOptions>("PhoneSetOptions");
        m_waitDelivered = Resolve<PFN_PhoneWaitDelivered>("PhoneWaitDelivered");
        m_deliveryThreadId = Resolve<PFN_PhoneGetDeliveryThreadId>("PhoneGetDeliveryThreadId");
        m_callCount = Resolve<PFN_PhoneGetCallCount>("PhoneGetCallCount");
        m_getCall = Resolve<PFN_PhoneGetCall>("PhoneGetCall");
        m_getCallData = Resolve<PFN_PhoneGetCallData>("PhoneGetCallData");
        m_registrationCount = Resolve<PFN_PhoneGetRegistrationCount>("PhoneGetRegistrationCount");
        m_getRegistration = Resolve<PFN_PhoneGetRegistration>("PhoneGetRegistration");
    } catch (...) {
        // A single missing export gives up the whole phone; with no destructor run to follow, the
        // module is released here before the exception goes on.
        FreeLibrary(m_module);
        throw;
    }
    // LoadLibraryW may return a module that was already in the process, along with whatever state
    // it holds, so the phone begins with a reset.
    m_reset();
}

CStationPhone::~CStationPhone()
{
    // Must come before FreeLibrary, after which the function pointer may lead to unmapped code.
    m_reset();
    FreeLibrary(m_module);
    if (IsWemb(m_variant))
        DeleteMachineValue(kWembKey, kWembValue);
    else
        DeleteMachineValue(kCmnLqmKey, kCmnLqmValue);
}

// Writes the variant's folder under the key its family uses, with or without a final backslash:
// "...\station\v4\" or "...\station\v4". A later call overwrites the value, so a test can switch
// between both forms.
void CStationPhone::PointRegistry(bool trailingBackslash) const
{
    std::wstring folder = StationFolder(m_variant);
    if (trailingBackslash)
        folder += L"\\";
    const LONG error = IsWemb(m_variant) ? SetMachineString(kWembKey, kWembValue, folder)
                                         : SetMachineString(kCmnLqmKey, kCmnLqmValue, folder);
    if (error != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the station registry value");
}

void CStationPhone::Reset() const
{
    m_reset();
}

void CStationPhone::AnswerNext(const std::vector<BYTE>& reply, DWORD flags) const
{
    if (FAILED(m_answerNext(reply.data(), static_cast<DWORD>(reply.size()), flags)))
        throw std::invalid_argument("PhoneAnswerNext refused the answer");
}

void CStationPhone::NoAnswerNext() const
{
    m_answerNext(nullptr, 0, PHONE_NO_ANSWER);
}

void CStationPhone::AnswerMatching(const std::vector<BYTE>& pattern, const std::vector<BYTE>& mask,
                                   const std::vector<BYTE>& reply, DWORD flags, DWORD times) const
{
    // Only the pattern's length is passed on, so a mask of another size would be misread. An empty
    // mask is allowed and goes through as null.
    if (!mask.empty() && mask.size() != pattern.size())
        throw std::invalid_argument("pattern and mask differ in length");
    if (FAILED(m_answerMatching(pattern.data(), mask.empty() ? nullptr : mask.data(),
                                static_cast<DWORD>(pattern.size()), reply.data(), static_cast<DWORD>(reply.size()),
                                flags, times)))
        throw std::invalid_argument("PhoneAnswerMatching refused the answer");
}

void CStationPhone::SetAnswerHook(PhoneAnswerHook hook, void* context) const
{
    m_setAnswerHook(hook, context);
}

void CStationPhone::SendIndication(const std::vector<BYTE>& bytes, DWORD when) const
{
    if (FAILED(m_sendIndication(bytes.data(), static_cast<DWORD>(bytes.size()), when)))
        throw std::invalid_argument("PhoneSendIndication refused the indication");
}

void CStationPhone::FailCall(DWORD call, HRESULT hr, DWORD count) const
{
    m_failCall(call, hr, count);
}

void CStationPhone::SetOptions(DWORD options) const
{
    m_setOptions(options);
}

bool CStationPhone::WaitDelivered(DWORD timeoutMs) const
{
    // Converts the Win32 BOOL, where any nonzero value means true.
    return m_waitDelivered(timeoutMs) != FALSE;
}

DWORD CStationPhone::DeliveryThreadId() const
{
    return m_deliveryThreadId();
}

// Copies the records in index order, up to the count read at the start; calls recorded during the
// copy may be left out.
std::vector<PhoneCall> CStationPhone::Calls() const
{
    std::vector<PhoneCall> calls;
    const DWORD count = m_callCount();
    for (DWORD i = 0; i < count; ++i) {
        PhoneCall call{};
        // A record that cannot be read ends the list, and those gathered so far are returned.
        if (!m_getCall(i, &call.record))
            break;
        // The buffer takes its size from the record before the bytes are fetched; a call without
        // data keeps an empty vector.
        call.data.resize(call.record.dataLength);
        if (!call.data.empty())
            m_getCallData(i, call.data.data(), static_cast<DWORD>(call.data.size()));
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<PhoneCall> CStationPhone::Calls(DWORD call) const
{
    std::vector<PhoneCall> selected;
    for (PhoneCall& c : Calls())
        if (c.record.call == call)
            selected.push_back(std::move(c));
    return selected;
}

std::vector<std::vector<BYTE>> CStationPhone::SentFrames() const
{
    std::vector<std::vector<BYTE>> frames;
    for (PhoneCall& c : Calls(PHONE_CALL_SEND))
        frames.push_back(std::move(c.data));
    return frames;
}

std::vector<PhoneRegistrationInfo> CStationPhone::Registrations() const
{
    std::vector<PhoneRegistrationInfo> registrations;
    const DWORD count = m_registrationCount();
    for (DWORD i = 0; i < count; ++i) {
        PhoneRegistrationInfo info{};
        if (m_getRegistration(i, &info))
            registrations.push_back(info);
    }
    return registrations;
}

}  // namespace test
}  // namespace vx
