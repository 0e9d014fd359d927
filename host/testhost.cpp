#include "host/testhost.h"

#include <msxml2.h>
#include <oleauto.h>
#include <olectl.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "atl/atl_ptr.h"

namespace vx {
namespace host {
namespace {

// "Microsoft.XMLDOM" and IXMLDOMDocument2, as Wine's msxml3 serves them.
constexpr CLSID kDomDocumentClsid = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr IID kDomDocument2Iid = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

constexpr int kServiceCount = 5;
constexpr DISPID kIndicationDispid = 1;
constexpr int kWlanSlotCount = 3;

int WlanIndex(WlanSlot slot)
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

bool SameIid(REFIID a, REFIID b) { return InlineIsEqualGUID(a, b) != 0; }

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

    SharedState m_state;

private:
    LONG m_refs = 0;
};

// Hands out a new reference to `object` as IUnknown.
HRESULT HandOut(IUnknown* object, IUnknown** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!object)
        return S_OK;
    return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
}

// ---- events -------------------------------------------------------------------------------------

// A connection point for one dispinterface, part of its container (shares its reference count).
class CEventPoint final : public IConnectionPoint {
public:
    CEventPoint(IUnknown* container, const IID& events) : m_container(container), m_events(events) {}

    // The container's FindConnectionPoint: this point, for its own event interface only.
    HRESULT FindFor(REFIID iid, IConnectionPoint** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!SameIid(iid, m_events))
            return CONNECT_E_NOCONNECTION;
        *out = this;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!SameIid(iid, IID_IUnknown) && !SameIid(iid, IID_IConnectionPoint))
            return E_NOINTERFACE;
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return m_container->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_container->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_events;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out)
            return E_POINTER;
        return m_container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        ATL::CComPtr<IDispatch> events;
        if (FAILED(sink->QueryInterface(m_events, reinterpret_cast<void**>(&events))) || !events)
            return CONNECT_E_CANNOTCONNECT;
        std::lock_guard<std::mutex> guard(m_lock);
        const DWORD next = m_nextCookie++;
        m_sinks.emplace(next, events);
        *cookie = next;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        ATL::CComPtr<IDispatch> removed;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto found = m_sinks.find(cookie);
            if (found == m_sinks.end())
                return CONNECT_E_NOCONNECTION;
            removed = found->second;
            m_sinks.erase(found);
        }
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    long Count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<long>(m_sinks.size());
    }

    // Calls every advised sink, with no lock held (a handler may advise or unadvise).
    void Fire(DISPID dispid, DISPPARAMS& params)
    {
        std::vector<ATL::CComPtr<IDispatch>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& sink : m_sinks)
                sinks.push_back(sink.second);
        }
        for (auto& sink : sinks)
            sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }

    void Clear()
    {
        std::map<DWORD, ATL::CComPtr<IDispatch>> released;
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }

private:
    IUnknown* m_container;
    IID m_events;
    mutable std::mutex m_lock;
    std::map<DWORD, ATL::CComPtr<IDispatch>> m_sinks;
    DWORD m_nextCookie = 1;
};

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

// ---- framework service --------------------------------------------------------------------------

class CLogWriter final : public CHostObject<IVxDiagnosticLogWrite, IVxDiagnosticLogWrite2> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP WriteCategoryText(long level, const char* category, const char* text) override
    {
        LogRecord record;
        record.slot = 7;
        record.typed = false;
        record.level = level;
        record.category = category ? category : "";
        record.text = text ? text : "";
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteText(long level, long flags, const char* name, const char* text) override
    {
        m_state->Record(Typed(7, level, flags, name, text));
        return S_OK;
    }
    STDMETHODIMP WriteValue(long level, long flags, const char* name, long value, const char* text) override
    {
        LogRecord record = Typed(8, level, flags, name, text);
        record.value = value;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteScope(long level, long flags, const char* name, long exit, const char* text) override
    {
        LogRecord record = Typed(9, level, flags, name, text);
        record.value = exit;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteValueLength(long level, long flags, const char* name, long value, unsigned long length,
                                  const char* text) override
    {
        LogRecord record = Typed(10, level, flags, name, text);
        record.value = value;
        record.length = length;
        m_state->Record(std::move(record));
        return S_OK;
    }
    STDMETHODIMP WriteData(long level, long flags, const char* name, long direction, const byte* data,
                           unsigned long length, const char* text) override
    {
        LogRecord record = Typed(11, level, flags, name, text);
        record.value = direction;
        record.length = length;
        if (data && length)
            record.data.assign(data, data + length);
        m_state->Record(std::move(record));
        return S_OK;
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, __uuidof(IVxDiagnosticLogWrite2)))
            return Typed() ? static_cast<IVxDiagnosticLogWrite2*>(this) : nullptr;
        return CHostObject::Find(iid);
    }

private:
    bool Typed() const
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->typedLogWriter;
    }
    static LogRecord Typed(int slot, long level, long flags, const char* name, const char* text)
    {
        LogRecord record;
        record.slot = slot;
        record.level = level;
        record.flags = flags;
        record.name = name ? name : "";
        record.text = text ? text : "";
        return record;
    }
};

class CConfigurationNode final : public CHostObject<IVxConfigurationNode> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetText(BSTR xpath, BSTR* value) override
    {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        std::wstring text;
        const HRESULT hr = Read(xpath, text);
        if (FAILED(hr))
            return hr;
        *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *value ? S_OK : E_OUTOFMEMORY;
    }

    STDMETHODIMP GetLong(BSTR xpath, long* value) override
    {
        if (!value)
            return E_POINTER;
        std::wstring text;
        const HRESULT hr = Read(xpath, text);
        if (FAILED(hr))
            return hr;
        const wchar_t* begin = text.c_str();
        while (std::iswspace(*begin))
            ++begin;
        wchar_t* end = nullptr;
        const long parsed = std::wcstol(begin, &end, 0);
        if (end == begin)
            return DISP_E_TYPEMISMATCH;
        while (std::iswspace(*end))
            ++end;
        if (*end != L'\0')
            return DISP_E_TYPEMISMATCH;
        *value = parsed;
        return S_OK;
    }

private:
    // The text of the node at xpath; E_FAIL when there is no configuration or no such node.
    HRESULT Read(BSTR xpath, std::wstring& text)
    {
        std::wstring file, xml;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->configurationReads;
            file = m_state->configurationFile;
            xml = m_state->configurationXml;
        }
        if (!xpath || (file.empty() && xml.empty()))
            return E_FAIL;

        ATL::CComPtr<IXMLDOMDocument2> document;
        HRESULT hr = CoCreateInstance(kDomDocumentClsid, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2Iid,
                                      reinterpret_cast<void**>(&document));
        if (FAILED(hr))
            return hr;
        document->put_async(VARIANT_FALSE);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        if (!file.empty()) {
            VARIANT source;
            VariantInit(&source);
            source.vt = VT_BSTR;
            source.bstrVal = SysAllocString(file.c_str());
            hr = document->load(source, &loaded);
            VariantClear(&source);
        } else {
            BSTR text = SysAllocString(xml.c_str());
            hr = document->loadXML(text, &loaded);
            SysFreeString(text);
        }
        if (FAILED(hr) || loaded != VARIANT_TRUE)
            return E_FAIL;

        BSTR property = SysAllocString(L"SelectionLanguage");
        VARIANT language;
        VariantInit(&language);
        language.vt = VT_BSTR;
        language.bstrVal = SysAllocString(L"XPath");
        document->setProperty(property, language);
        VariantClear(&language);
        SysFreeString(property);

        ATL::CComPtr<IXMLDOMNode> node;
        hr = document->selectSingleNode(xpath, &node);
        if (hr != S_OK || !node)
            return E_FAIL;
        BSTR value = nullptr;
        hr = node->get_text(&value);
        if (FAILED(hr))
            return E_FAIL;
        text.assign(value ? value : L"", value ? SysStringLen(value) : 0);
        SysFreeString(value);
        return S_OK;
    }
};

class CProductConfiguration final : public CHostObject<IVxProductConfiguration> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetConfigurationNode(IUnknown** node) override
    {
        ATL::CComPtr<IUnknown> created(static_cast<IVxConfigurationNode*>(new CConfigurationNode(m_state)));
        return HandOut(created, node);
    }
};

class CConfigurationManager final : public CHostObject<IVxConfigurationManager> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetProductConfiguration(IUnknown** configuration) override
    {
        ATL::CComPtr<IUnknown> created(static_cast<IVxProductConfiguration*>(new CProductConfiguration(m_state)));
        return HandOut(created, configuration);
    }
};

class CFrameworkService final : public CHostObject<IVxFrameworkSubsystem, IFrameworkServices> {
public:
    CFrameworkService(SharedState state, IUnknown* writer) : CHostObject(std::move(state)), m_writer(writer) {}

    STDMETHODIMP GetDiagnosticLog(IUnknown** writer) override
    {
        if (!writer)
            return E_POINTER;
        *writer = nullptr;
        HRESULT result;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            result = m_state->logWriterResult;
        }
        if (result != S_OK)
            return result;  // a failure, or S_FALSE: nothing handed out
        return HandOut(m_writer, writer);
    }

    STDMETHODIMP GetConfigurationManager(IUnknown** manager) override
    {
        ATL::CComPtr<IUnknown> created(static_cast<IVxConfigurationManager*>(new CConfigurationManager(m_state)));
        return HandOut(created, manager);
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, __uuidof(IFrameworkServices)))
            return static_cast<IFrameworkServices*>(this);
        return CHostObject::Find(iid);
    }

private:
    ATL::CComPtr<IUnknown> m_writer;
};

// ---- connection service -------------------------------------------------------------------------

class CConnection final : public CHostObject<IConnectionPointContainer, IStreamSource> {
public:
    explicit CConnection(SharedState state)
        : CHostObject(std::move(state)),
          m_events(static_cast<IConnectionPointContainer*>(this), DIID__IConnectionEvents)
    {
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        return m_events.FindFor(iid, out);
    }

    STDMETHODIMP GetStreamSource(IUnknown** source) override
    {
        if (!source)
            return E_POINTER;
        *source = nullptr;
        StreamSourceKind kind;
        HRESULT result;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->streamSourceRequests;
            kind = m_state->streamSourceKind;
            result = m_state->streamSourceResult;
        }
        if (FAILED(result))
            return result;
        return CreateStreamSource(kind, source);
    }

    CEventPoint& Events() { return m_events; }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_IConnectionPointContainer))
            return static_cast<IConnectionPointContainer*>(this);
        if (SameIid(iid, __uuidof(IStreamSource)) || SameIid(iid, IID_IDispatch)) {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_state->connectionHasStreamSource)
                return static_cast<IStreamSource*>(this);
        }
        return nullptr;
    }

private:
    CEventPoint m_events;
};

class CConnectionService final : public CHostObject<IVxConnectionSubsystem> {
public:
    CConnectionService(SharedState state, IUnknown* connection)
        : CHostObject(std::move(state)), m_connection(connection)
    {
    }

    STDMETHODIMP GetConnection(IUnknown** connection) override
    {
        CountRequest(&CHostState::connectionRequests);
        return HandOut(m_connection, connection);
    }

private:
    ATL::CComPtr<IUnknown> m_connection;
};

// ---- product-information service ---------------------------------------------------------------

class CProductDetection final : public CHostObject<IProductDetection> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP Register(IProductDetectionEvents2* sink, long flags, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            m_state->lastRegistrationFlags = flags;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        const DWORD next = m_nextCookie++;
        m_sinks.emplace(next, ATL::CComPtr<IProductDetectionEvents2>(sink));
        *cookie = next;
        return S_OK;
    }

    STDMETHODIMP Unregister(DWORD cookie) override
    {
        ATL::CComPtr<IProductDetectionEvents2> removed;
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_sinks.find(cookie);
        if (found == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        removed = found->second;
        m_sinks.erase(found);
        return S_OK;
    }

    long Count() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<long>(m_sinks.size());
    }

    void Fire(int which, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product, long value)
    {
        std::vector<ATL::CComPtr<IProductDetectionEvents2>> sinks;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (auto& sink : m_sinks)
                sinks.push_back(sink.second);
        }
        for (auto& sink : sinks) {
            if (which == 1)
                sink->ProductEvent1(flag1, flag2, flag3, product, value);
            else
                sink->ProductEvent2(flag1, flag2, flag3, product, value);
        }
    }

    void Clear()
    {
        std::map<DWORD, ATL::CComPtr<IProductDetectionEvents2>> released;
        std::lock_guard<std::mutex> guard(m_lock);
        released.swap(m_sinks);
    }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IUnknown))
            return static_cast<IProductDetection*>(this);
        if (SameIid(iid, __uuidof(IProductDetection))) {
            std::lock_guard<std::mutex> guard(m_state->lock);
            if (m_state->detectionAnswersInterface)
                return static_cast<IProductDetection*>(this);
        }
        return nullptr;
    }

private:
    mutable std::mutex m_lock;
    std::map<DWORD, ATL::CComPtr<IProductDetectionEvents2>> m_sinks;
    DWORD m_nextCookie = 1;
};

class CIndicationSource final : public CHostObject<IVxIndicationSource, IConnectionPointContainer> {
public:
    explicit CIndicationSource(SharedState state)
        : CHostObject(std::move(state)), m_events(static_cast<IVxIndicationSource*>(this), DIID__IIndicationEvents)
    {
    }

    STDMETHODIMP UnsubscribeAll() override
    {
        CountRequest(&CHostState::unsubscribeCalls);
        return S_OK;
    }
    STDMETHODIMP Subscribe(long resource) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->subscriptions.push_back(resource);
        return S_OK;
    }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** out) override
    {
        return m_events.FindFor(iid, out);
    }

    CEventPoint& Events() { return m_events; }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IConnectionPointContainer))
            return static_cast<IConnectionPointContainer*>(this);
        return CHostObject::Find(iid);
    }

private:
    CEventPoint m_events;
};

class CProductInformationService final : public CHostObject<IVxProductInformationSubsystem> {
public:
    CProductInformationService(SharedState state, IUnknown* indications, IUnknown* detection)
        : CHostObject(std::move(state)), m_indications(indications), m_detection(detection)
    {
    }

    STDMETHODIMP GetIndicationSource(IUnknown** source) override { return HandOut(m_indications, source); }
    STDMETHODIMP GetProductDetection(IUnknown** detection) override { return HandOut(m_detection, detection); }

private:
    ATL::CComPtr<IUnknown> m_indications;
    ATL::CComPtr<IUnknown> m_detection;
};

// ---- security-check service ---------------------------------------------------------------------

class CSecurityCheck final : public CHostObject<IVxSecurityCheck> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP CheckAccess(long code) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->securityChecks;
        m_state->lastSecurityCode = code;
        return m_state->securityResult;
    }
};

class CSecurityService final : public CHostObject<IVxSecuritySubsystem> {
public:
    CSecurityService(SharedState state, IUnknown* check) : CHostObject(std::move(state)), m_check(check) {}

    STDMETHODIMP GetSecurityCheck(IUnknown** check) override
    {
        CountRequest(&CHostState::securityCheckRequests);
        return HandOut(m_check, check);
    }

private:
    ATL::CComPtr<IUnknown> m_check;
};

// ---- WLAN service -------------------------------------------------------------------------------

class CWlanService final : public CHostObject<IVxWlanSubsystem> {
public:
    using CHostObject::CHostObject;

    STDMETHODIMP GetTransmitter(IUnknown** transmitter) override { return Slot(WlanSlot::Transmitter, transmitter); }
    STDMETHODIMP GetReceiver(IUnknown** receiver) override { return Slot(WlanSlot::Receiver, receiver); }
    STDMETHODIMP GetConfiguration(IUnknown** configuration) override
    {
        return Slot(WlanSlot::Configuration, configuration);
    }

private:
    HRESULT Slot(WlanSlot slot, IUnknown** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        ATL::CComPtr<IUnknown> object;
        HRESULT hr;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            auto& state = m_state->wlan[WlanIndex(slot)];
            ++state.requests;
            object = state.object;
            hr = state.hr;
        }
        if (FAILED(hr))
            return hr;
        HandOut(object, out);
        return hr;
    }
};

// ---- subsystem access ---------------------------------------------------------------------------

class CSubsystemAccess final : public CHostObject<ISubsystemAccess> {
public:
    CSubsystemAccess(SharedState state, std::vector<ATL::CComPtr<IUnknown>> services)
        : CHostObject(std::move(state)), m_services(std::move(services))
    {
    }

    STDMETHODIMP GetSubsystem(REFGUID serviceId, IUnknown** service) override
    {
        if (!service)
            return E_POINTER;
        *service = nullptr;
        const int index = Index(serviceId);
        if (index < 0)
            return E_NOINTERFACE;
        CHostState::ServiceState state;
        {
            std::lock_guard<std::mutex> guard(m_state->lock);
            ++m_state->services[index].requests;
            state = m_state->services[index];
        }
        switch (state.mode) {
        case CHostState::ServiceState::Mode::Removed:
            return S_OK;
        case CHostState::ServiceState::Mode::Failed:
            return state.hr;
        default:
            return HandOut(m_services[static_cast<std::size_t>(index)], service);
        }
    }

    void Clear() { m_services.clear(); }

protected:
    IUnknown* Find(REFIID iid) override
    {
        if (SameIid(iid, IID_IUnknown) || SameIid(iid, __uuidof(ISubsystemAccess)))
            return static_cast<ISubsystemAccess*>(this);
        return nullptr;
    }

private:
    static int Index(REFGUID id)
    {
        static const GUID* const kIds[kServiceCount] = {&SUBSYSTEM_Framework, &SUBSYSTEM_Connection,
                                                        &SUBSYSTEM_ProductInformation, &SUBSYSTEM_SecurityCheck,
                                                        &SUBSYSTEM_Wlan};
        for (int index = 0; index < kServiceCount; ++index) {
            if (SameIid(id, *kIds[index]))
                return index;
        }
        return -1;
    }

    std::vector<ATL::CComPtr<IUnknown>> m_services;
};

// ---- the control handle -------------------------------------------------------------------------

template <class Object>
ATL::CComPtr<Object> Hold(Object* object)
{
    return ATL::CComPtr<Object>(object);
}

class CTestHostImpl final : public CTestHost {
public:
    explicit CTestHostImpl(const TestHostOptions& options) : m_state(std::make_shared<CHostState>())
    {
        m_state->typedLogWriter = options.typedLogWriter;
        m_state->configurationFile = options.configurationFile;
        m_state->configurationXml = options.configurationXml;
        m_state->connectionHasStreamSource = options.connectionHasStreamSource;
        m_state->streamSourceKind = options.streamSourceKind;

        m_writer = Hold(new CLogWriter(m_state));
        m_connection = Hold(new CConnection(m_state));
        m_detection = Hold(new CProductDetection(m_state));
        m_indications = Hold(new CIndicationSource(m_state));
        m_check = Hold(new CSecurityCheck(m_state));
        m_wlan = Hold(new CWlanService(m_state));

        std::vector<ATL::CComPtr<IUnknown>> services(kServiceCount);
        services[0] = Unknown(new CFrameworkService(m_state, Unknown(m_writer.p)));
        services[1] = Unknown(new CConnectionService(m_state, Unknown(m_connection.p)));
        services[2] = Unknown(new CProductInformationService(m_state, Unknown(m_indications.p), Unknown(m_detection.p)));
        services[3] = Unknown(new CSecurityService(m_state, Unknown(m_check.p)));
        services[4] = Unknown(m_wlan.p);
        m_access = Hold(new CSubsystemAccess(m_state, std::move(services)));
    }

    ~CTestHostImpl() override
    {
        // Sinks of objects that are gone are dropped; what objects still hold stays valid.
        m_connection->Events().Clear();
        m_indications->Events().Clear();
        m_detection->Clear();
        m_access->Clear();
        // Released outside the lock: the last release of an object may call the host again.
        std::vector<ATL::CComPtr<IUnknown>> released;
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->echo = nullptr;
        for (auto& slot : m_state->wlan)
            released.emplace_back(std::move(slot.object));
    }

    ISubsystemAccess* Access() override { return m_access; }

    void RemoveService(Service service) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->services[Index(service)].mode = CHostState::ServiceState::Mode::Removed;
    }
    void FailService(Service service, HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        auto& state = m_state->services[Index(service)];
        state.mode = CHostState::ServiceState::Mode::Failed;
        state.hr = hr;
    }
    void RestoreService(Service service) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->services[Index(service)].mode = CHostState::ServiceState::Mode::Present;
    }
    long ServiceRequests(Service service) const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->services[Index(service)].requests;
    }

    void FailLogWriter(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->logWriterResult = hr;
    }
    std::vector<LogRecord> LogRecords() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->records;
    }
    void ClearLog() override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->records.clear();
    }
    void PrintLog(std::FILE* out) const override
    {
        for (const LogRecord& record : LogRecords())
            std::fprintf(out, "%s\n", FormatLogRecord(record).c_str());
    }
    void EchoLog(std::FILE* out) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->echo = out;
    }

    void SetConfigurationXml(const std::wstring& xml) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->configurationXml = xml;
        m_state->configurationFile.clear();
    }
    void SetConfigurationFile(const std::wstring& path) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->configurationFile = path;
        m_state->configurationXml.clear();
    }
    long ConfigurationReads() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->configurationReads;
    }

    long ConnectionRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->connectionRequests;
    }
    long StreamSourceRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->streamSourceRequests;
    }
    long ConnectionEventSinks() const override { return m_connection->Events().Count(); }
    void SetStreamSourceKind(StreamSourceKind kind) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->streamSourceKind = kind;
    }
    void FailStreamSource(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->streamSourceResult = hr;
    }
    void FireConnectionEvent(DISPID dispid, bool onHostThread) override
    {
        CConnection* connection = m_connection;
        RunOnHostThread(onHostThread, [connection, dispid] {
            DISPPARAMS params = {nullptr, nullptr, 0, 0};
            connection->Events().Fire(dispid, params);
        });
    }

    void SetSecurityResult(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->securityResult = hr;
    }
    long SecurityChecks() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->securityChecks;
    }
    long LastSecurityCode() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->lastSecurityCode;
    }
    long SecurityCheckRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->securityCheckRequests;
    }

    long ProductDetectionSinks() const override { return m_detection->Count(); }
    long LastRegistrationFlags() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->lastRegistrationFlags;
    }
    void SetProductDetectionAnswersInterface(bool answers) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->detectionAnswersInterface = answers;
    }
    void FireProductEvent(int which, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3, IUnknown* product,
                          long value, bool onHostThread) override
    {
        CProductDetection* detection = m_detection;
        RunOnHostThread(onHostThread, [=] { detection->Fire(which, flag1, flag2, flag3, product, value); });
    }

    long IndicationSinks() const override { return m_indications->Events().Count(); }
    std::vector<long> IndicationSubscriptions() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->subscriptions;
    }
    long IndicationUnsubscribeCalls() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->unsubscribeCalls;
    }
    void FireIndication(const std::vector<unsigned char>& message, long resource, bool onHostThread) override
    {
        CIndicationSource* indications = m_indications;
        RunOnHostThread(onHostThread, [&] {
            SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(message.size()));
            if (!bytes)
                return;
            void* data = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
                if (!message.empty())
                    std::memcpy(data, message.data(), message.size());
                SafeArrayUnaccessData(bytes);
            }
            VARIANT arguments[2];
            VariantInit(&arguments[0]);
            VariantInit(&arguments[1]);
            arguments[0].vt = VT_I4;  // last argument first
            arguments[0].lVal = resource;
            arguments[1].vt = VT_ARRAY | VT_UI1;
            arguments[1].parray = bytes;
            DISPPARAMS params = {arguments, nullptr, 2, 0};
            indications->Events().Fire(kIndicationDispid, params);
            VariantClear(&arguments[1]);
        });
    }

    void SetWlanObject(WlanSlot slot, IUnknown* object, HRESULT hr) override
    {
        ATL::CComPtr<IUnknown> old;
        std::lock_guard<std::mutex> guard(m_state->lock);
        auto& state = m_state->wlan[WlanIndex(slot)];
        old = state.object;
        state.object = object;
        state.hr = hr;
    }
    long WlanRequests(WlanSlot slot) const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->wlan[WlanIndex(slot)].requests;
    }

private:
    template <class Object>
    static ATL::CComPtr<IUnknown> Unknown(Object* object)
    {
        ATL::CComPtr<IUnknown> unknown;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        return unknown;
    }
    static int Index(Service service) { return static_cast<int>(service); }

    SharedState m_state;
    ATL::CComPtr<CLogWriter> m_writer;
    ATL::CComPtr<CConnection> m_connection;
    ATL::CComPtr<CProductDetection> m_detection;
    ATL::CComPtr<CIndicationSource> m_indications;
    ATL::CComPtr<CSecurityCheck> m_check;
    ATL::CComPtr<CWlanService> m_wlan;
    ATL::CComPtr<CSubsystemAccess> m_access;
};

}  // namespace

std::string FormatLogRecord(const LogRecord& record)
{
    std::string line = "[" + std::to_string(record.level) + "] ";
    if (!record.typed) {
        line += "(" + record.category + ") " + record.text;
        return line;
    }
    if (!record.name.empty())
        line += record.name + ": ";
    switch (record.slot) {
    case 8: {
        char value[16];
        std::snprintf(value, sizeof(value), "0x%08lX", static_cast<unsigned long>(record.value));
        line += record.text + " (" + value + ")";
        break;
    }
    case 9:
        line += (record.value ? "<- " : "-> ") + record.text;
        break;
    case 10:
        line += record.text + " (" + std::to_string(record.value) + ", " + std::to_string(record.length) + ")";
        break;
    case 11: {
        line += record.text + (record.value == 2 ? " >>" : " <<");
        char byte[4];
        for (unsigned char value : record.data) {
            std::snprintf(byte, sizeof(byte), " %02x", value);
            line += byte;
        }
        break;
    }
    default:
        line += record.text;
        break;
    }
    return line;
}

std::unique_ptr<CTestHost> CreateTestHost(const TestHostOptions& options)
{
    return std::unique_ptr<CTestHost>(new CTestHostImpl(options));
}

}  // namespace host
}  // namespace vx
