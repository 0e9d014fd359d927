#include "host/testhost.h"

#include <oleauto.h>

#include <cstring>
#include <string>
#include <utility>

#include "host/connection.h"
#include "host/frameworkservice.h"
#include "host/hostobject.h"
#include "host/productinformation.h"
#include "host/securitycheck.h"
#include "host/subsystemaccess.h"
#include "host/wlanservice.h"

namespace vx {
namespace host {
namespace {

using namespace detail;

// Host objects start with zero references, so this pointer takes the first one and becomes an
// owner. The object must be freshly created or kept alive by someone else.
template <class Object>
ATL::CComPtr<Object> Hold(Object* object)
{
    return ATL::CComPtr<Object>(object);
}

class CTestHostImpl final : public CTestHost {
public:
    explicit CTestHostImpl(const TestHostOptions& options) : m_state(std::make_shared<CHostState>())
    {
        // No lock is needed yet, because the objects that share the state are created further
        // down.
        m_state->typedLogWriter = options.typedLogWriter;
        m_state->configurationFile = options.configurationFile;
        m_state->configurationXml = options.configurationXml;
        m_state->connectionHasStreamSource = options.connectionHasStreamSource;
        m_state->streamSourceKind = options.streamSourceKind;
        m_state->productApiConfigurationFile = options.productApiConfigurationFile;
        m_state->productApiConfigurationXml = options.productApiConfigurationXml;

        m_writer = Hold(new CLogWriter(m_state));
        m_connection = Hold(new CConnection(m_state));
        m_detection = Hold(new CProductDetection(m_state));
        m_indications = Hold(new CIndicationSource(m_state));
        m_check = Hold(new CSecurityCheck(m_state));
        m_wlan = Hold(new CWlanService(m_state));

        // The positions must match the identifier table in CSubsystemAccess and the numeric values
        // of Service: position 2, for example, is product information in the table. A swap would
        // hand out the wrong service and apply RemoveService to another one.
        std::vector<ATL::CComPtr<IUnknown>> services(kServiceCount);
        services[0] = Unknown(new CFrameworkService(m_state, Unknown(m_writer.p)));
        services[1] = Unknown(new CConnectionService(m_state, Unknown(m_connection.p)));
        services[2] = Unknown(new CProductInformationService(m_state, Unknown(m_indications.p), Unknown(m_detection.p)));
        services[3] = Unknown(new CSecurityService(m_state, Unknown(m_check.p), m_addressWriter));
        // The same object is held twice by the host: by m_wlan for direct queries and by this
        // entry for the system.
        services[4] = Unknown(m_wlan.p);
        m_access = Hold(new CSubsystemAccess(m_state, std::move(services)));
    }

    ~CTestHostImpl() override
    {
        // Sinks of objects that are gone are dropped; what objects still hold stays valid.
        m_connection->Events().Clear();
        // The sinks go first, so the host no longer keeps the system's objects alive through its
        // event lists.
        m_indications->Events().Clear();
        m_detection->Clear();
        m_access->Clear();
        // Released outside the lock: the last release of an object may call the host again.
        std::vector<ATL::CComPtr<IUnknown>> released;
        // The guard is declared after released, so the unlock comes before the releases. Moving
        // the pointers out also breaks a cycle: a product object made by CreateProductObject holds
        // the state, and the state holds that object once SetProductObject has stored it.
        std::lock_guard<std::mutex> guard(m_state->lock);
        // Surviving objects can still write records through the state. Clearing this stops them
        // from printing to a stream the test may close after the handle is gone.
        m_state->echo = nullptr;
        for (auto& slot : m_state->wlan)
            released.emplace_back(std::move(slot.object));
        released.emplace_back(std::move(m_state->productObject));
    }

    // Returns a borrowed pointer without adding a reference. A caller that keeps it beyond the
    // life of the handle must call AddRef.
    ISubsystemAccess* Access() override { return m_access; }

    // Affects later GetSubsystem calls only; a service pointer the system already holds keeps
    // working.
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
    // Resets the mode alone. The request count carries on, and the old failure code stays in place
    // unread while the mode is Present.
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
    // Returns a copy, so the caller can walk the records while other threads keep logging.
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
        // Works on the copy from LogRecords, so slow output does not hold the state's lock and
        // block threads that log.
        for (const LogRecord& record : LogRecords())
            std::fprintf(out, "%s\n", FormatLogRecord(record).c_str());
    }
    // Applies to records written from now on; earlier ones are not repeated. Null turns the echo
    // off. The stream stays the caller's: it is not closed here and must remain open while it is
    // set.
    void EchoLog(std::FILE* out) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->echo = out;
    }

    void SetConfigurationXml(const std::wstring& xml) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->configurationXml = xml;
        // Clearing the other source leaves just one configured after the call, so the last setter
        // wins. SetConfigurationFile does the same in the other direction.
        m_state->configurationFile.clear();
    }
    void SetConfigurationFile(const std::wstring& path) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->configurationFile = path;
        m_state->configurationXml.clear();
    }
    void FailConfigurationStep(ConfigurationStep step, HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // The array has three entries, so the numeric value of step must lie between 0 and 2. Each
        // step keeps its own result, and several can be set to fail at once.
        m_state->configurationStepResult[static_cast<int>(step)] = hr;
    }

    void FailConfigurationReads(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->configurationReadResult = hr;
    }
    void SetProductApiConfigurationXml(const std::wstring& xml) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->productApiConfigurationXml = xml;
        // As with the host configuration, setting the text drops the file and setting the file
        // drops the text.
        m_state->productApiConfigurationFile.clear();
    }
    void SetProductApiConfigurationFile(const std::wstring& path) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->productApiConfigurationFile = path;
        m_state->productApiConfigurationXml.clear();
    }
    void FailProductApiConfiguration(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->productApiConfigurationResult = hr;
    }
    long ProductApiConfigurationReads() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->productApiConfigurationReads;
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
    void FireConnectionEventDuringAdvise(DISPID dispid) override { m_connection->Events().FireDuringNextAdvise(dispid); }
    long ConnectionEventsHandledDuringAdvise() const override
    {
        return m_connection->Events().EventsHandledDuringAdvise();
    }
    void FireConnectionEvent(DISPID dispid, bool onHostThread) override
    {
        // A plain pointer is enough: RunOnHostThread returns after the work is done, and
        // m_connection holds the object until then.
        CConnection* connection = m_connection;
        // With onHostThread the caller waits in a join that does not pump messages. A sink that
        // needs the calling thread's message loop to finish would therefore block both threads.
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
        // Holds -1 until the first check, so a test can combine it with SecurityChecks to tell
        // whether a check has happened.
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->lastSecurityCode;
    }
    long SecurityCheckRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->securityCheckRequests;
    }

    void SetAddressWriter(const AddressWriterScript& script) override
    {
        // The writer script has its own lock; the state's lock would not protect it. The whole
        // script is replaced, while the calls recorded so far are kept.
        std::lock_guard<std::mutex> guard(m_addressWriter->lock);
        m_addressWriter->script = script;
    }
    std::vector<AddressWriterCall> AddressWriterCalls() const override
    {
        std::lock_guard<std::mutex> guard(m_addressWriter->lock);
        return m_addressWriter->calls;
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
        // Keeps the product alive for the whole event, even if a sink causes other references to
        // be dropped. A null product is passed on as null.
        ATL::CComPtr<IUnknown> held(product);
        RunOnHostThread(onHostThread, [=] { detection->Fire(which, flag1, flag2, flag3, held, value); });
    }
    ATL::CComPtr<IUnknown> CreateProductObject(const std::wstring& typeDesignator, bool present) override
    {
        // The object is independent of the host's current product: it becomes that only through
        // SetProductObject. It can also be passed to FireProductEvent directly. The returned
        // pointer holds its first reference.
        return ATL::CComPtr<IUnknown>(static_cast<IVxProductType*>(new CProductType(m_state, typeDesignator, present)));
    }
    long ProductTypeRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->productTypeRequests;
    }
    void FailProductType(HRESULT hr) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->productTypeResult = hr;
    }
    void SetProductTypeText(const std::wstring& text) override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // An empty text also makes the host's product type objects report that no product is
        // present.
        m_state->productTypeText = text;
    }
    long ProductObjectRequests() const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->productObjectRequests;
    }
    void SetProductObject(IUnknown* product) override
    {
        // Takes the new reference before the lock. The swap exchanges bare pointers without
        // touching any count, after which this variable holds the old product and releases it once
        // the guard is gone. Passing null removes the product, and GetProductObject then answers
        // ERROR_NOT_FOUND.
        ATL::CComPtr<IUnknown> replaced(product);
        std::lock_guard<std::mutex> guard(m_state->lock);
        std::swap(m_state->productObject.p, replaced.p);
    }

    long IndicationSinks() const override { return m_indications->Events().Count(); }
    std::vector<long> IndicationSubscriptions() const override
    {
        // The copy keeps call order and duplicates, and UnsubscribeAll does not shorten it.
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
        // Capturing by reference is valid because the work finishes before this method returns, on
        // either thread. The array is built and cleared on the thread that fires.
        RunOnHostThread(onHostThread, [&] {
            SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(message.size()));
            // Without memory for the array the event is not fired, and the caller gets no sign of
            // it.
            if (!bytes)
                return;
            void* data = nullptr;
            if (SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
                // The data pointer of an empty vector may be null, which memcpy does not permit
                // even for zero bytes. An empty message still fires, with an array of no elements.
                if (!message.empty())
                    std::memcpy(data, message.data(), message.size());
                SafeArrayUnaccessData(bytes);
            }
            VARIANT arguments[2];
            VariantInit(&arguments[0]);
            VariantInit(&arguments[1]);
            // DISPPARAMS lists arguments in reverse. For a two-byte message and resource 7, entry
            // 0 holds 7 and entry 1 the array, so the sink sees the message as its first
            // parameter.
            arguments[0].vt = VT_I4;  // last argument first
            arguments[0].lVal = resource;
            arguments[1].vt = VT_ARRAY | VT_UI1;
            arguments[1].parray = bytes;
            DISPPARAMS params = {arguments, nullptr, 2, 0};
            indications->Events().Fire(kIndicationDispid, params);
            // The variant owns the array, so this frees it; a separate SafeArrayDestroy would free
            // it twice. The integer argument holds nothing to release.
            VariantClear(&arguments[1]);
        });
    }

    // Sends a message of whatever variant type the test supplies, so a sink can be tried with
    // something other than a byte array.
    void FireIndicationVariant(const VARIANT& message, long resource, bool onHostThread) override
    {
        CIndicationSource* indications = m_indications;
        RunOnHostThread(onHostThread, [&] {
            VARIANT arguments[2];
            VariantInit(&arguments[0]);
            VariantInit(&arguments[1]);
            arguments[0].vt = VT_I4;  // last argument first
            arguments[0].lVal = resource;
            // The sinks receive a copy, which is cleared after the event while the caller keeps
            // the original. If copying fails, no event is fired.
            if (FAILED(VariantCopy(&arguments[1], const_cast<VARIANT*>(&message))))
                return;
            DISPPARAMS params = {arguments, nullptr, 2, 0};
            indications->Events().Fire(kIndicationDispid, params);
            VariantClear(&arguments[1]);
        });
    }

    void SetWlanObject(WlanSlot slot, IUnknown* object, HRESULT hr) override
    {
        // Holds the previous object past the assignment below, so its last release happens after
        // the guard has unlocked and its destructor may call the host.
        ATL::CComPtr<IUnknown> old;
        std::lock_guard<std::mutex> guard(m_state->lock);
        auto& state = m_state->wlan[WlanIndex(slot)];
        old = state.object;
        // Object and result are stored under the same lock, so a request that reads both under it
        // cannot see a new object with an old result. Null empties the slot.
        state.object = object;
        state.hr = hr;
    }
    long WlanRequests(WlanSlot slot) const override
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->wlan[WlanIndex(slot)].requests;
    }
    long WlanServiceReferences() const override { return m_wlan->OutstandingReferences(); }

private:
    // Asks the object itself for IUnknown, which settles the pointer for classes with several
    // bases. The query adds the reference that owns a newly created object; for one that is
    // already held it adds another.
    template <class Object>
    static ATL::CComPtr<IUnknown> Unknown(Object* object)
    {
        ATL::CComPtr<IUnknown> unknown;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
        return unknown;
    }
    // Used to index services directly, so the values of Service must run from 0 to kServiceCount -
    // 1.
    static int Index(Service service) { return static_cast<int>(service); }

    // Declared first, so it exists before the objects built on it and is destroyed after them.
    // Objects that outlive the handle have their own share of it.
    SharedState m_state;
    SharedWriterState m_addressWriter = std::make_shared<CAddressWriterState>();
    ATL::CComPtr<CLogWriter> m_writer;
    ATL::CComPtr<CConnection> m_connection;
    ATL::CComPtr<CProductDetection> m_detection;
    ATL::CComPtr<CIndicationSource> m_indications;
    ATL::CComPtr<CSecurityCheck> m_check;
    ATL::CComPtr<CWlanService> m_wlan;
    ATL::CComPtr<CSubsystemAccess> m_access;
};

}  // namespace

std::unique_ptr<CTestHost> CreateTestHost(const TestHostOptions& options)
{
    // Deleting through the base pointer runs the destructor above, because the base declares its
    // destructor virtual.
    return std::unique_ptr<CTestHost>(new CTestHostImpl(options));
}

}  // namespace host
}  // namespace vx
