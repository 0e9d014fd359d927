/*
 * Finds one of two communication DLLs through the registry, loads it and fills a table of function
 * pointers that callers reach through Functions(). Loading comes before binding: LoadDll sets the
 * module handle, and for cmn_lqm also the product version that decides how many exports are bound.
 * Failures come back as an HRESULT through ReportStreamError, while the buffer constructor throws.
 * The table is valid just as long as the module stays loaded, so both are reset together. The
 * receive buffer at the end is process-heap memory whose pointer and capacity can be changed from
 * outside.
 */
#include "vx_common/communicationstream/lqmdll.h"

#include <string>

#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"

namespace Ozm {
namespace Communication {
namespace {

constexpr REGSAM kRegistryRead = 0x20019;  // KEY_READ
constexpr size_t kMaxRegistryChars = 261;  // longest folder text read from the registry
constexpr size_t kMaxPathChars = MAX_PATH;  // path with its terminator

constexpr char kCmnLqmKeyText[] = "Software\\Zevko\\OZM\\Communication API";
constexpr char kCmnLqmValueText[] = "StreamsDll";
constexpr char kWRpKeyText[] = "SOFTWARE\\Zevko\\Wemb";

// Counts of leading entries in kEntryPointNames, not indices: 19 binds entries 0 to 18, ending
// with LQMSetOnReceivedCallBack, and 21 adds LQMGetRxMessageCount and LQMEnableTimeStamp.
// Inserting a name in the middle of the table would shift what these counts cover.
constexpr size_t kCmnLqmAlwaysBound = 19;
constexpr size_t kCmnLqmFromVersion5 = 21;
constexpr size_t kWRpBound = 22;

// Closes the key on every way out of a function, early error returns included. It is not meant to
// be copied, since two copies would close the same handle.
class CRegistryKey {
public:
    ~CRegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // Lets `&key` serve directly as the output argument of RegOpenKeyExW. Use it once per object:
    // a second open through it would overwrite the first handle without closing it.
    HKEY* operator&() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A string value, always terminated, at most kMaxRegistryChars characters.
LONG ReadRegistryString(HKEY key, const wchar_t* name, std::wstring* value)
{
    // The extra element stays zero whatever the registry writes, because the byte limit passed
    // below is 261 * 2 = 522 and the array holds 262 characters. Longer text makes the query fail
    // instead of being cut.
    wchar_t buffer[kMaxRegistryChars + 1] = {};
    DWORD type = 0;
    DWORD bytes = kMaxRegistryChars * sizeof(wchar_t);
    const LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    if (error != ERROR_SUCCESS)
        return error;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATATYPE;
    // The registry returns a byte count that may or may not include a terminator, so trailing
    // zeros are dropped. A stored "C:\X" with its terminator is 10 bytes, giving 5 characters and
    // then 4.
    size_t length = bytes / sizeof(wchar_t);
    while (length > 0 && buffer[length - 1] == L'\0')
        --length;
    value->assign(buffer, length);
    // Zeros inside the text end it too; otherwise the file name would be joined behind a zero and
    // LoadLibraryExW would see just the folder.
    if (value->find(L'\0') != std::wstring::npos)
        value->resize(value->find(L'\0'));
    return ERROR_SUCCESS;
}

// folder + "\" (when missing) + file; false when the path would not fit in MAX_PATH.
bool JoinPath(const std::wstring& folder, const wchar_t* file, std::wstring* path)
{
    *path = folder;
    // Emptiness is tested first because back() on an empty string is undefined.
    if (path->empty() || path->back() != L'\\')
        *path += L'\\';
    *path += file;
    // Strictly less, so that 259 characters and the terminator fill the 260 elements of a MAX_PATH
    // buffer exactly. GetLibraryPath relies on this when it copies without a further check.
    return path->size() < kMaxPathChars;
}

// Export names in table order, matching the members of LqmEntryPoints.
constexpr const char* kEntryPointNames[kWRpBound] = {
    "LQMRegister",          "LQMUnregister",        "LQMSend",
    "LQMCancelSend",        "LQMReceive",           "LQMClearBuffer",
    "LQMCancelReceive",     "LQMDefineFilter",      "LQMEnableUserFilter",
    "LQMClearFilter",       "LQMSubscribeEvents",   "LQMUnSubscribeEvents",
    "LQMSetOnSentCallBack", "LQMReleaseCallBack",   "LQMGetObjectID",
    "LQMEnableObjectIDFilter", "LQMReleaseObjectID", "LQMGetUTID",
    "LQMSetOnReceivedCallBack", "LQMGetRxMessageCount", "LQMEnableTimeStamp",
    "LQMSetReservationKey",
};

// The cast checks nothing: the pointer type in LqmEntryPoints, calling convention included, has to
// agree with what the DLL exports, or the call corrupts the stack or its arguments.
template <class Pointer>
void Assign(Pointer& target, FARPROC proc)
{
    target = reinterpret_cast<Pointer>(reinterpret_cast<void*>(proc));
}

// The case numbers must follow kEntryPointNames, as Bind uses one index for both. Index 17, for
// example, looks up "LQMGetUTID" and stores it in f.LQMGetUTID; a mismatch would compile and call
// the wrong export.
void AssignEntryPoint(LqmEntryPoints& f, size_t index, FARPROC proc)
{
    switch (index) {
    case 0: Assign(f.LQMRegister, proc); break;
    case 1: Assign(f.LQMUnregister, proc); break;
    case 2: Assign(f.LQMSend, proc); break;
    case 3: Assign(f.LQMCancelSend, proc); break;
    case 4: Assign(f.LQMReceive, proc); break;
    case 5: Assign(f.LQMClearBuffer, proc); break;
    case 6: Assign(f.LQMCancelReceive, proc); break;
    case 7: Assign(f.LQMDefineFilter, proc); break;
    case 8: Assign(f.LQMEnableUserFilter, proc); break;
    case 9: Assign(f.LQMClearFilter, proc); break;
    case 10: Assign(f.LQMSubscribeEvents, proc); break;
    case 11: Assign(f.LQMUnSubscribeEvents, proc); break;
    case 12: Assign(f.LQMSetOnSentCallBack, proc); break;
    case 13: Assign(f.LQMReleaseCallBack, proc); break;
    case 14: Assign(f.LQMGetObjectID, proc); break;
    case 15: Assign(f.LQMEnableObjectIDFilter, proc); break;
    case 16: Assign(f.LQMReleaseObjectID, proc); break;
    case 17: Assign(f.LQMGetUTID, proc); break;
    case 18: Assign(f.LQMSetOnReceivedCallBack, proc); break;
    case 19: Assign(f.LQMGetRxMessageCount, proc); break;
    case 20: Assign(f.LQMEnableTimeStamp, proc); break;
    case 21: Assign(f.LQMSetReservationKey, proc); break;
    default: break;
    }
}

// Clears the table along with the handle, since the pointers lead into code that may be unmapped
// after FreeLibrary. Calling it again on an empty module does nothing harmful: the handle is null
// by then.
void UnloadModule(HMODULE& module, LqmEntryPoints& functions)
{
    if (module)
        FreeLibrary(module);
    module = nullptr;
    functions = LqmEntryPoints();
}

// The first `count` entry points in table order; at the first missing one nothing stays loaded.
HRESULT Bind(HMODULE& module, LqmEntryPoints& functions, size_t count, IDLogInterface* log)
{
    if (!module)
        return ReportStreamError(log, kLqmLoadFailed);
    for (size_t i = 0; i < count; ++i) {
        const FARPROC proc = GetProcAddress(module, kEntryPointNames[i]);
        if (!proc) {
            // The handle is freed before the report, and the caller's members are passed by
            // reference, so IsLoaded() is false after a failed bind.
            UnloadModule(module, functions);
            return ReportStreamError(log, kLqmEntryPointMissing, kEntryPointNames[i]);
        }
        AssignEntryPoint(functions, i, proc);
    }
    return kOzmSuccess;
}

// The flag makes Windows look for the DLL's own dependencies in the DLL's folder rather than in
// that of the executable. It is meant for a full path, which is why the folder is joined first.
HMODULE LoadFromPath(const std::wstring& path)
{
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The high word of the product version's most significant half; false when unreadable.
bool ReadProductMajorVersion(const std::wstring& path, DWORD* major)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(path.c_str(), 0, size, &data[0]))
        return false;
    // VerQueryValueW returns a pointer into `data`, so the version is read out before that buffer
    // goes away. A product version 5.2 has dwProductVersionMS 0x00050002, whose high word is 5.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(&data[0], L"\\", reinterpret_cast<void**>(&info), &length) || length == 0 || !info)
        return false;
    *major = HIWORD(info->dwProductVersionMS);
    return true;
}

}  // namespace

// ---- cmn_lqm.dll --------------------------------------------------------------------------------

CCmnLqmDll::~CCmnLqmDll()
{
    Unload();
}

void CCmnLqmDll::Unload()
{
    UnloadModule(m_module, m_functions);
}

HRESULT CCmnLqmDll::Load()
{
    return MethodBoundary(m_log, [&] {
        // The order matters, because BindFunctions uses both the module and the major version
        // found by LoadDll. ThrowIfFailed leaves the lambda at the first failure, and
        // MethodBoundary turns that into the returned HRESULT.
        ThrowIfFailed(LoadDll(), OZM_STREAM_LOCATION(1740), m_log);
        ThrowIfFailed(BindFunctions(), OZM_STREAM_LOCATION(1741), m_log);
        return kOzmSuccess;
    });
}

HRESULT CCmnLqmDll::LoadDll()
{
    CRegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCmnLqmRegistryKey, 0, kRegistryRead, &key) != ERROR_SUCCESS)
        return ReportStreamError(m_log, kLqmKeyOpenFailed, kCmnLqmKeyText);

    std::wstring folder;
    std::wstring path;
    // A missing value, a wrong type and a path that is too long share one code; JoinPath runs just
    // when the folder was read.
    if (ReadRegistryString(key.Get(), kCmnLqmRegistryValue, &folder) != ERROR_SUCCESS ||
        !JoinPath(folder, kCmnLqmFileName, &path))
        return ReportStreamError(m_log, kLqmStreamsDllReadFailed, kCmnLqmValueText);

    m_module = LoadFromPath(path);
    if (!m_module)
        return ReportStreamError(m_log, kLqmLoadFailed);

    if (!ReadProductMajorVersion(path, &m_majorVersion))
        return ReportStreamError(m_log, kLqmVersionReadFailed);

    // The version can be read only from the file, not before the path is known, and a library
    // below 4 is released again so that no entry point of it can be bound.
    if (m_majorVersion < kMinimumMajorVersion) {
        Unload();
        return ReportStreamError(m_log, kLqmVersionTooOld);
    }
    return kOzmSuccess;
}

HRESULT CCmnLqmDll::BindFunctions()
{
    // Version 4 binds 19 entries, version 5 or later 21. Members beyond the count stay null, and
    // LQMSetReservationKey is null for this library in both cases, so test such a member before
    // calling it.
    const size_t count = m_majorVersion >= kTimeStampMajorVersion ? kCmnLqmFromVersion5 : kCmnLqmAlwaysBound;
    return Bind(m_module, m_functions, count, m_log);
}

// ---- w_rp.dll -----------------------------------------------------------------------------------

CWRpDll::~CWRpDll()
{
    Unload();
}

void CWRpDll::Unload()
{
    UnloadModule(m_module, m_functions);
}

HRESULT CWRpDll::Load()
{
    return MethodBoundary(m_log, [&] {
        ThrowIfFailed(LoadDll(), OZM_STREAM_LOCATION(1999), m_log);
        ThrowIfFailed(BindFunctions(), OZM_STREAM_LOCATION(2000), m_log);
        return kOzmSuccess;
    });
}

HRESULT CWRpDll::GetLibraryPath(wchar_t* path)
{
    if (!path)
        return ReportStreamError(m_log, kWRpPathFailed, static_cast<LONG>(ERROR_INVALID_PARAMETER), kWRpKeyText);
    // Emptied before any lookup, so a caller that gets a failure for a non-null path finds an
    // empty string.
    path[0] = L'\0';

    CRegistryKey key;
    // Registry functions return their error instead of setting the thread's last error, so the
    // returned value is kept and passed on to the report.
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWRpRegistryKey, 0, kRegistryRead, &key);
    if (error != ERROR_SUCCESS)
        return ReportStreamError(m_log, kWRpPathFailed, error, kWRpKeyText);

    std::wstring folder;
    error = ReadRegistryString(key.Get(), kWRpRegistryValue, &folder);
    if (error != ERROR_SUCCESS)
        return ReportStreamError(m_log, kWRpPathFailed, error, kWRpKeyText);

    std::wstring joined;
    if (!JoinPath(folder, kWRpFileName, &joined))
        return ReportStreamError(m_log, kWRpPathFailed, static_cast<LONG>(ERROR_FILENAME_EXCED_RANGE), kWRpKeyText);
    joined.copy(path, joined.size());
    path[joined.size()] = L'\0';
    return S_OK;
}

HRESULT CWRpDll::LoadDll()
{
    // Sized to the MAX_PATH characters that GetLibraryPath may write, terminator included.
    wchar_t path[kMaxPathChars] = {};
    const HRESULT hr = GetLibraryPath(path);
    if (FAILED(hr))
        return hr;
    m_module = LoadFromPath(path);
    if (!m_module)
        return ReportStreamError(m_log, kLqmLoadFailed);
    return kOzmSuccess;
}

HRESULT CWRpDll::BindFunctions()
{
    return Bind(m_module, m_functions, kWRpBound, m_log);
}

// ---- receive buffer -----------------------------------------------------------------------------

CHeap::CHeap(DWORD capacity, IDLogInterface* log) : m_capacity(capacity), m_heap(GetProcessHeap()), m_log(log)
{
    // HeapAlloc does not set the last error itself, so a value left by some earlier call would
    // otherwise be reported as the cause.
    SetLastError(ERROR_SUCCESS);
    if (m_heap)
        m_buffer = static_cast<BYTE*>(HeapAlloc(m_heap, HEAP_ZERO_MEMORY, capacity));
    if (m_buffer)
        return;

    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS)
        error = ERROR_NOT_ENOUGH_MEMORY;  // HeapAlloc does not always say why
    char* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a new pointer in `text`, hence the cast of its
    // address; LocalFree releases it. When no text is found the pointer stays null and the report
    // carries an empty text. Inserts are ignored because no arguments are supplied for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string systemText = text ? text : "";
    if (text)
        LocalFree(text);
    while (!systemText.empty() && (systemText.back() == '\n' || systemText.back() == '\r'))
        systemText.pop_back();
    // Reported before the throw, since the exception is built from just the location and the code.
    // The destructor does not run for a constructor that throws, but there is no buffer to free
    // here.
    ReportStreamError(m_log, kHeapAllocationFailed, systemText, static_cast<LONG>(error));
    throw CHrException(OZM_STREAM_LOCATION(2215), kHeapAllocationFailed);
}

CHeap::~CHeap()
{
    // The pointer may have been replaced through BufferAddress(), so any replacement must come
    // from this same process heap.
    if (m_buffer)
        HeapFree(m_heap, 0, m_buffer);
}

void CHeap::Clear()
{
    // Uses the current capacity, so whoever changes the buffer through its address has to change
    // the capacity with it.
    if (m_buffer)
        ZeroMemory(m_buffer, m_capacity);
}

}  // namespace Communication
}  // namespace Ozm
