// Binding of the station communication library: cmn_lqm.dll found through the station
// software's registry key, or w_rp.dll of the sibling station product; and the receive buffer.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "vx_common/dlog.h"

// Location tag of a throw site in the stream's source, as the logs and error texts show it.
#define OZM_STREAM_LOCATION(line) "..\\vx_common\\communicationstream\\ozmcommunicationstream(" #line ") : Warning: "

namespace Ozm {
namespace Communication {

// The library's received-message callback: bytes, length, two further values, context.
typedef HRESULT(WINAPI* LqmReceivedCallback)(const BYTE* data, DWORD length, DWORD value, DWORD kind,
                                             void* context);

typedef HRESULT(WINAPI* PFN_LQMRegister)(IUnknown* connection, DWORD* handle, const WCHAR* clientName, DWORD flags);
typedef HRESULT(WINAPI* PFN_LQMUnregister)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMSend)(DWORD handle, const BYTE* data, DWORD size, DWORD kind, DWORD arg5,
                                     DWORD timeout, DWORD arg7, DWORD arg8, DWORD arg9, DWORD* sent);
typedef HRESULT(WINAPI* PFN_LQMCancelSend)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMReceive)(DWORD handle, BYTE** buffer, DWORD* capacity, DWORD* length, DWORD* value,
                                        DWORD* kind, DWORD timeout, DWORD arg8, DWORD arg9, DWORD arg10);
typedef HRESULT(WINAPI* PFN_LQMClearBuffer)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMCancelReceive)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMDefineFilter)(DWORD handle, const DWORD* words, DWORD count);
typedef HRESULT(WINAPI* PFN_LQMEnableUserFilter)(DWORD handle, BYTE on);
typedef HRESULT(WINAPI* PFN_LQMClearFilter)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMSubscribeEvents)(DWORD handle, DWORD events);
typedef HRESULT(WINAPI* PFN_LQMUnSubscribeEvents)(DWORD handle, DWORD events);
typedef HRESULT(WINAPI* PFN_LQMSetOnSentCallBack)(DWORD handle, void* callback, void* context);
typedef HRESULT(WINAPI* PFN_LQMReleaseCallBack)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMGetObjectID)(DWORD handle, BYTE* objectId);
typedef HRESULT(WINAPI* PFN_LQMEnableObjectIDFilter)(DWORD handle, BYTE on);
typedef HRESULT(WINAPI* PFN_LQMReleaseObjectID)(DWORD handle);
typedef HRESULT(WINAPI* PFN_LQMGetUTID)(BYTE* id);
typedef HRESULT(WINAPI* PFN_LQMSetOnReceivedCallBack)(DWORD handle, LqmReceivedCallback callback, void* context);
typedef HRESULT(WINAPI* PFN_LQMGetRxMessageCount)(DWORD handle, DWORD* count);
typedef HRESULT(WINAPI* PFN_LQMEnableTimeStamp)(DWORD handle, BYTE on);
typedef HRESULT(WINAPI* PFN_LQMSetReservationKey)(DWORD handle, DWORD key);

// The entry points in table order; cmn_lqm binds the first 19 (21 from product major 5), w_rp all 22.
struct LqmEntryPoints {
    PFN_LQMRegister LQMRegister = nullptr;
    PFN_LQMUnregister LQMUnregister = nullptr;
    PFN_LQMSend LQMSend = nullptr;
    PFN_LQMCancelSend LQMCancelSend = nullptr;
    PFN_LQMReceive LQMReceive = nullptr;
    PFN_LQMClearBuffer LQMClearBuffer = nullptr;
    PFN_LQMCancelReceive LQMCancelReceive = nullptr;
    PFN_LQMDefineFilter LQMDefineFilter = nullptr;
    PFN_LQMEnableUserFilter LQMEnableUserFilter = nullptr;
    PFN_LQMClearFilter LQMClearFilter = nullptr;
    PFN_LQMSubscribeEvents LQMSubscribeEvents = nullptr;
    PFN_LQMUnSubscribeEvents LQMUnSubscribeEvents = nullptr;
    PFN_LQMSetOnSentCallBack LQMSetOnSentCallBack = nullptr;
    PFN_LQMReleaseCallBack LQMReleaseCallBack = nullptr;
    PFN_LQMGetObjectID LQMGetObjectID = nullptr;
    PFN_LQMEnableObjectIDFilter LQMEnableObjectIDFilter = nullptr;
    PFN_LQMReleaseObjectID LQMReleaseObjectID = nullptr;
    PFN_LQMGetUTID LQMGetUTID = nullptr;
    PFN_LQMSetOnReceivedCallBack LQMSetOnReceivedCallBack = nullptr;
    PFN_LQMGetRxMessageCount LQMGetRxMessageCount = nullptr;
    PFN_LQMEnableTimeStamp LQMEnableTimeStamp = nullptr;
    PFN_LQMSetReservationKey LQMSetReservationKey = nullptr;
};

// Codes of library loading and the receive buffer.
constexpr HRESULT kLqmLoadFailed = static_cast<HRESULT>(0x8400A005);
constexpr HRESULT kLqmEntryPointMissing = static_cast<HRESULT>(0x8400A006);
constexpr HRESULT kLqmKeyOpenFailed = static_cast<HRESULT>(0x8400A007);
constexpr HRESULT kLqmStreamsDllReadFailed = static_cast<HRESULT>(0x8400A008);
constexpr HRESULT kLqmVersionReadFailed = static_cast<HRESULT>(0x8400A009);
constexpr HRESULT kLqmVersionTooOld = static_cast<HRESULT>(0x8400A00A);
constexpr HRESULT kHeapAllocationFailed = static_cast<HRESULT>(0x8400A00D);
constexpr HRESULT kWRpPathFailed = static_cast<HRESULT>(0x8400A00E);

constexpr wchar_t kCmnLqmRegistryKey[] = L"Software\\Zevko\\OZM\\Communication API";
constexpr wchar_t kCmnLqmRegistryValue[] = L"StreamsDll";
constexpr wchar_t kCmnLqmFileName[] = L"cmn_lqm.dll";
constexpr wchar_t kWRpRegistryKey[] = L"SOFTWARE\\Zevko\\Wemb";
constexpr wchar_t kWRpRegistryValue[] = L"InstPath";
constexpr wchar_t kWRpFileName[] = L"w_rp.dll";

// cmn_lqm.dll: needs product major version 4 or more.
class CCmnLqmDll {
public:
    static constexpr DWORD kMinimumMajorVersion = 4;
    static constexpr DWORD kTimeStampMajorVersion = 5;  // binds entry points 20 and 21 too

    explicit CCmnLqmDll(IDLogInterface* log = nullptr) : m_log(log) {}
    virtual ~CCmnLqmDll();
    CCmnLqmDll(const CCmnLqmDll&) = delete;
    CCmnLqmDll& operator=(const CCmnLqmDll&) = delete;

    void SetLog(IDLogInterface* log) { m_log = log; }

    // LoadDll, then BindFunctions; 0x04000000 or the failure, its text set.
    HRESULT Load();
    HRESULT LoadDll();
    HRESULT BindFunctions();
    void Unload();

    bool IsLoaded() const { return m_module != nullptr; }
    DWORD GetProductMajorVersion() const { return m_majorVersion; }
    const LqmEntryPoints& Functions() const { return m_functions; }

private:
    LqmEntryPoints m_functions;
    HMODULE m_module = nullptr;
    DWORD m_majorVersion = 0;
    IDLogInterface* m_log;
};

// w_rp.dll: all 22 entry points, no version check.
class CWRpDll {
public:
    explicit CWRpDll(IDLogInterface* log = nullptr) : m_log(log) {}
    virtual ~CWRpDll();
    CWRpDll(const CWRpDll&) = delete;
    CWRpDll& operator=(const CWRpDll&) = delete;

    void SetLog(IDLogInterface* log) { m_log = log; }

    HRESULT Load();
    // path: MAX_PATH characters. S_OK or 0x8400A00E.
    HRESULT GetLibraryPath(wchar_t* path);
    HRESULT LoadDll();
    HRESULT BindFunctions();
    void Unload();

    bool IsLoaded() const { return m_module != nullptr; }
    const LqmEntryPoints& Functions() const { return m_functions; }

private:
    LqmEntryPoints m_functions;
    HMODULE m_module = nullptr;
    IDLogInterface* m_log;
};

// The stream's receive buffer: zeroed process-heap memory. The library may grow it (HeapReAlloc on
// the process heap) through the addresses of its pointer and capacity.
class CHeap {
public:
    // Throws Ozm::CHrException 0x8400A00D (text set) when the buffer cannot be allocated.
    CHeap(DWORD capacity, IDLogInterface* log);
    virtual ~CHeap();
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    void Clear();

    BYTE* Buffer() const { return m_buffer; }
    DWORD Capacity() const { return m_capacity; }
    BYTE** BufferAddress() { return &m_buffer; }
    DWORD* CapacityAddress() { return &m_capacity; }

private:
    DWORD m_capacity;
    HANDLE m_heap;
    BYTE* m_buffer = nullptr;
    IDLogInterface* m_log;
};

}  // namespace Communication
}  // namespace Ozm
