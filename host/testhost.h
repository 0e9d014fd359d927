// The stand-in host framework: real COM objects behind an ISubsystemAccess, with a control handle
// for tests and the demo.
//
//   auto host = vx::host::CreateTestHost();          // every service present and willing
//   feature->SetSubsystemAccess(host->Access());
//   host->FireConnectionEvent(3);                      // connection initialised anew
//   host->SetSecurityResult(E_ACCESSDENIED);           // refuse protected operations
//   for (const auto& record : host->LogRecords()) ...
//
// The host outlives every object it was handed to. Events are fired with no lock of the host held.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "atl/atl_ptr.h"
#include "host/streamsource.h"
#include "vx_host.h"

namespace vx {
namespace host {

enum class Service { Framework, Connection, ProductInformation, SecurityCheck, Wlan };

// Slots of the WLAN service that hand out objects.
enum class WlanSlot { Transmitter = 9, Receiver = 10, Configuration = 12 };

// The steps from the framework service to the configuration node: IFrameworkServices slot 9 (the
// configuration manager), its slot 7 (the product configuration), that one's slot 10 (the node).
enum class ConfigurationStep { Manager, ProductConfiguration, Node };

struct TestHostOptions {
    // The log writer answers IVxDiagnosticLogWrite2; without it, only IVxDiagnosticLogWrite
    // (whose own slots the system never calls).
    bool typedLogWriter = true;
    // The product configuration: a file, or else this XML text; neither means every read fails.
    std::wstring configurationFile;
    std::wstring configurationXml;
    // The product-API configuration (slot 10 of IVxConfigurationServices): a file, or else this
    // XML text; neither means slot 10 fails with 0x840E0709.
    std::wstring productApiConfigurationFile;
    std::wstring productApiConfigurationXml;
    // The connection answers IStreamSource and hands out stream sources of this kind.
    bool connectionHasStreamSource = true;
    StreamSourceKind streamSourceKind = StreamSourceKind::Plain;
};

// The security-check service's address writer ({FCAF0E79-...} slot 16, host/securitycheck.h).
struct AddressWriterScript {
    bool present = true;           // the security-check service answers {FCAF0E79-...}
    bool answersInterfaces = true;  // the writer answers its two interfaces
    VARIANT_BOOL ready = VARIANT_TRUE;  // slot 9
    HRESULT fillResult = S_OK;          // slot 19; a failure fills nothing
    // What slot 19 leaves in the result array: these bytes, in the array the caller passed when
    // they are eight VT_UI1, else in a new one-dimensional array of resultType in its place.
    std::vector<unsigned char> result = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xC3, 0xD4};
    VARTYPE resultType = VT_UI1;
};

// One slot-19 call: the arguments as the writer read them (empty for an array it could not read).
struct AddressWriterCall {
    unsigned short hardwareWord = 0;
    long values[3] = {};
    std::vector<unsigned char> productData1, productData2, address, resultIn;
};

// One entry the system wrote to the host's log.
struct LogRecord {
    int slot = 0;  // vtable slot of the IVxDiagnosticLogWrite2 method (7..11)
    long level = 0;
    long flags = 0;
    std::string name;
    std::string text;
    long value = 0;        // slot 8, 10: value; slot 9: exit flag; slot 11: direction
    unsigned long length = 0;
    std::vector<unsigned char> data;
    DWORD threadId = 0;
};

// One text line per record, as the demo prints it.
std::string FormatLogRecord(const LogRecord& record);

class CTestHost {
public:
    virtual ~CTestHost() = default;

    // Handed to every object (ISetSubsystemAccess::SetSubsystemAccess); no reference added.
    virtual ISubsystemAccess* Access() = 0;

    // GetSubsystem for the service: S_OK with no object while removed, the HRESULT (and no
    // object) while failed, the service otherwise.
    virtual void RemoveService(Service service) = 0;
    virtual void FailService(Service service, HRESULT hr) = 0;
    virtual void RestoreService(Service service) = 0;
    virtual long ServiceRequests(Service service) const = 0;

    // Framework service: slot 8 (the log writer) fails with hr, or hands out nothing with S_OK.
    virtual void FailLogWriter(HRESULT hr) = 0;
    virtual std::vector<LogRecord> LogRecords() const = 0;
    virtual void ClearLog() = 0;
    virtual void PrintLog(std::FILE* out) const = 0;
    // Records are also printed as they arrive (the demo's verbose mode).
    virtual void EchoLog(std::FILE* out) = 0;

    // Configuration node by XPath.
    virtual void SetConfigurationXml(const std::wstring& xml) = 0;
    virtual void SetConfigurationFile(const std::wstring& path) = 0;
    virtual long ConfigurationReads() const = 0;
    // The step fails with hr (and hands out nothing); S_OK restores it.
    virtual void FailConfigurationStep(ConfigurationStep step, HRESULT hr) = 0;
    // Every read of the configuration node (not the product-API node) fails with hr; S_OK
    // restores it.
    virtual void FailConfigurationReads(HRESULT hr) = 0;
    // The product-API configuration node of IVxConfigurationServices slot 10; an empty text
    // removes it (slot 10 then fails with 0x840E0709). FailProductApiConfiguration makes slot 10
    // fail with hr instead (S_OK restores it).
    virtual void SetProductApiConfigurationXml(const std::wstring& xml) = 0;
    virtual void SetProductApiConfigurationFile(const std::wstring& path) = 0;
    virtual void FailProductApiConfiguration(HRESULT hr) = 0;
    virtual long ProductApiConfigurationReads() const = 0;

    // Connection service: slot 7 calls, stream sources handed out, event sinks advised.
    virtual long ConnectionRequests() const = 0;
    virtual long StreamSourceRequests() const = 0;
    virtual long ConnectionEventSinks() const = 0;
    virtual void SetStreamSourceKind(StreamSourceKind kind) = 0;
    virtual void FailStreamSource(HRESULT hr) = 0;
    // Fires dispid 2, 3 or 4 of _IConnectionEvents, here or on a thread of the host's (waited for).
    virtual void FireConnectionEvent(DISPID dispid, bool onHostThread = false) = 0;
    // The next Advise on the connection fires dispid on a thread of the host's and waits (up to
    // 5 s) until it has been handled; the events handled in time.
    virtual void FireConnectionEventDuringAdvise(DISPID dispid) = 0;
    virtual long ConnectionEventsHandledDuringAdvise() const = 0;

    // Security check: slot 7 answers this (S_OK allows); the calls and the last code passed.
    virtual void SetSecurityResult(HRESULT hr) = 0;
    virtual long SecurityChecks() const = 0;
    virtual long LastSecurityCode() const = 0;
    virtual long SecurityCheckRequests() const = 0;  // service slot 10 calls

    // The address writer: its script (read at each call) and the slot-19 calls so far.
    virtual void SetAddressWriter(const AddressWriterScript& script) = 0;
    virtual std::vector<AddressWriterCall> AddressWriterCalls() const = 0;

    // Product detection: registered sinks, the flags of the last registration, and the events.
    virtual long ProductDetectionSinks() const = 0;
    virtual long LastRegistrationFlags() const = 0;
    virtual void SetProductDetectionAnswersInterface(bool answers) = 0;
    virtual void FireProductEvent(int which, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3,
                                  IUnknown* product, long value, bool onHostThread = false) = 0;
    // A product object (IVxProductType: slot 7 the type designator, slot 10 present), for
    // SetProductObject and FireProductEvent.
    virtual ATL::CComPtr<IUnknown> CreateProductObject(const std::wstring& typeDesignator, bool present) = 0;
    // Slot 7 of the product detection hands out a new product-type object (IVxProductType, whose
    // slot 7 answers this text and slot 10 present) or fails with the HRESULT set here; slot 8
    // hands out the product object set here, or fails with HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
    // while there is none.
    virtual long ProductTypeRequests() const = 0;
    virtual void FailProductType(HRESULT hr) = 0;
    virtual void SetProductTypeText(const std::wstring& text) = 0;
    virtual long ProductObjectRequests() const = 0;
    virtual void SetProductObject(IUnknown* product) = 0;

    // Indication source: advised sinks, subscribed resources (slot 8), slot 7 calls, and firing
    // dispid 1 with the bytes as a SAFEARRAY of VT_UI1.
    virtual long IndicationSinks() const = 0;
    virtual std::vector<long> IndicationSubscriptions() const = 0;
    virtual long IndicationUnsubscribeCalls() const = 0;
    virtual void FireIndication(const std::vector<unsigned char>& message, long resource,
                                bool onHostThread = false) = 0;
    // The same with the message VARIANT as given (any type or shape); the caller keeps it.
    virtual void FireIndicationVariant(const VARIANT& message, long resource, bool onHostThread = false) = 0;

    // WLAN service: what slots 9, 10 and 12 hand out (with a reference) and answer.
    virtual void SetWlanObject(WlanSlot slot, IUnknown* object, HRESULT hr = S_OK) = 0;
    virtual long WlanRequests(WlanSlot slot) const = 0;
    // References the system holds on the WLAN service object itself (0 when it released them all).
    virtual long WlanServiceReferences() const = 0;
};

std::unique_ptr<CTestHost> CreateTestHost(const TestHostOptions& options = TestHostOptions());

}  // namespace host
}  // namespace vx
