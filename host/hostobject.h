// What every object of the host stand-in shares: the state behind the control handle, the COM
// base of a host object, and handing out references.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "atl/atl_ptr.h"
#include "host/testhost.h"

namespace vx {
namespace host {
namespace detail {

constexpr int kServiceCount = 5;
constexpr int kWlanSlotCount = 3;

inline int WlanIndex(WlanSlot slot)
{
    switch (slot) {
    case WlanSlot::Transmitter:
        return 0;
    case WlanSlot::Receiver:
        return 1;
    default:
        return 2;
    }
}

inline bool SameIid(REFIID a, REFIID b) { return InlineIsEqualGUID(a, b) != 0; }

// Everything the host's objects share with the control handle. Objects may outlive the handle
// (a feature still holding the connection), so they hold the state, not the handle.
struct CHostState {
    mutable std::mutex lock;

    struct ServiceState {
        enum class Mode { Present, Removed, Failed } mode = Mode::Present;
        HRESULT hr = S_OK;
        long requests = 0;
    } services[kServiceCount];

    bool typedLogWriter = true;
    HRESULT logWriterResult = S_OK;
    std::vector<LogRecord> records;
    std::FILE* echo = nullptr;

    std::wstring configurationFile;
    std::wstring configurationXml;
    long configurationReads = 0;
    HRESULT configurationStepResult[3] = {S_OK, S_OK, S_OK};  // by ConfigurationStep
    HRESULT configurationReadResult = S_OK;
    std::wstring productApiConfigurationFile;
    std::wstring productApiConfigurationXml;
    HRESULT productApiConfigurationResult = S_OK;
    long productApiConfigurationReads = 0;

    bool connectionHasStreamSource = true;
    StreamSourceKind streamSourceKind = StreamSourceKind::Plain;
    HRESULT streamSourceResult = S_OK;
    long connectionRequests = 0;
    long streamSourceRequests = 0;

    HRESULT securityResult = S_OK;
    long securityChecks = 0;
    long lastSecurityCode = -1;
    long securityCheckRequests = 0;

    bool detectionAnswersInterface = true;
    long lastRegistrationFlags = 0;
    HRESULT productTypeResult = S_OK;
    long productTypeRequests = 0;
    std::wstring productTypeText;
    ATL::CComPtr<IUnknown> productObject;
    long productObjectRequests = 0;

    std::vector<long> subscriptions;
    long unsubscribeCalls = 0;

    struct WlanState {
        ATL::CComPtr<IUnknown> object;
        HRESULT hr = S_OK;
        long requests = 0;
    } wlan[kWlanSlotCount];

    void Record(LogRecord record)
    {
        record.threadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> guard(lock);
        if (echo) {
            std::fprintf(echo, "%s\n", FormatLogRecord(record).c_str());
            std::fflush(echo);
        }
        records.push_back(std::move(record));
    }
};

using SharedState = std::shared_ptr<CHostState>;

// IUnknown for the interfaces a host object implements, and an IDispatch without type
// information: the system calls the host's interfaces by slot only. Primary is the object's
// identity; a class that answers more, or less, than Primary, IUnknown and IDispatch says so in
// its own Find.
template <class Primary, class... Others>
class CHostObject : public Primary, public Others... {
public:
    explicit CHostObject(SharedState state) : m_state(std::move(state)) {}
    virtual ~CHostObject() = default;
    CHostObject(const CHostObject&) = delete;
    CHostObject& operator=(const CHostObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        IUnknown* found = Find(iid);
        if (!found)
            return E_NOINTERFACE;
        found->AddRef();
        *out = found;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count)
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** out)
    {
        if (out)
            *out = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
    {
        return DISP_E_MEMBERNOTFOUND;
    }

    STDMETHODIMP Reserved7() { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() { return E_NOTIMPL; }

protected:
    // The interface for iid (IUnknown included), or null.
    virtual IUnknown* Find(REFIID iid)
    {
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IDispatch) || SameIid(iid, __uuidof(Primary)))
            return static_cast<Primary*>(this);
        return nullptr;
    }

    // Counts one request of the system's in the host's state.
    void CountRequest(long CHostState::*requests)
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++((*m_state).*requests);
    }

    // References held on this object, the host's own among them.
    LONG ReferenceCount() const { return InterlockedCompareExchange(const_cast<LONG*>(&m_refs), 0, 0); }

    SharedState m_state;

private:
    LONG m_refs = 0;
};

// Hands out a new reference to `object` as IUnknown.
inline HRESULT HandOut(IUnknown* object, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!object)
        return S_OK;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

// Runs `work` here, or on a new thread of the host's with COM initialised, and waits for it.
template <class Work>
void RunOnHostThread(bool onHostThread, Work work)
{
    if (!onHostThread) {
        work();
        return;
    }
    std::thread thread([&] {
        const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        work();
        if (SUCCEEDED(init))
            CoUninitialize();
    });
    thread.join();
}

}  // namespace detail
}  // namespace host
}  // namespace vx
