// A tiny feature class and value class composed on the framework as the library's classes are,
// and the fixture that hands them a stand-in host and a station phone.
#pragma once

#include "tests/support/com_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/station_fixture.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_indicationclient.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

MIDL_INTERFACE("3E0F7C21-8B4D-4C6A-9E15-7A2D5B9C1F01")
ITestFeature : public IUnknown
{
    // One request to resource 0x58 and its reply, on the default stream.
    virtual HRESULT STDMETHODCALLTYPE Exchange() = 0;
    // The same behind the security check.
    virtual HRESULT STDMETHODCALLTYPE ProtectedExchange() = 0;
};
// Repeats the id in numbers for compilers whose __uuidof is built on this macro. It must equal the
// string above, or a query would ask for another interface.
__CRT_UUID_DECL(ITestFeature, 0x3E0F7C21, 0x8B4D, 0x4C6A, 0x9E, 0x15, 0x7A, 0x2D, 0x5B, 0x9C, 0x1F, 0x01)

MIDL_INTERFACE("3E0F7C21-8B4D-4C6A-9E15-7A2D5B9C1F02")
ITestValue : public IUnknown
{
    // A traced method of a value object.
    virtual HRESULT STDMETHODCALLTYPE Touch() = 0;
};
__CRT_UUID_DECL(ITestValue, 0x3E0F7C21, 0x8B4D, 0x4C6A, 0x9E, 0x15, 0x7A, 0x2D, 0x5B, 0x9C, 0x1F, 0x02)

namespace frameworktest {

using Bytes = std::vector<BYTE>;

// Send puts this in link header byte 3 of the request and Reply in byte 3 of the answer, so both
// name one resource.
constexpr BYTE kResource = 0x58;
constexpr char kTagExchange[] = "tests\\framework\\test_feature(1) : Warning: ";
constexpr char kTagSecurity[] = "tests\\framework\\test_feature(2) : Warning: ";

// What the hooks of the test feature saw.
struct ProductEvent {
    // 1 or 2, after the product hook that recorded the event.
    int which;
    bool flag1, flag2, flag3;
    // Held without a reference, so it is good for comparing addresses but may outlive the object.
    IUnknown* product;
    long value;
};

class CTestFeature;
class CTestValue;
class COtherFeature;
class CCountedFeature;
class CLiteValue;
class CStrictFeature;
}  // namespace frameworktest

// These stand at global scope, which is why the namespace is closed and the classes are declared
// ahead of their definitions.
VX_CLASS_NAME(frameworktest::CTestFeature);
VX_CLASS_NAME(frameworktest::CTestValue);
VX_CLASS_NAME(frameworktest::COtherFeature);
VX_CLASS_NAME(frameworktest::CCountedFeature);
VX_CLASS_NAME(frameworktest::CLiteValue);
VX_CLASS_NAME(frameworktest::CStrictFeature);

namespace frameworktest {

// The framework's hooks only count or record here, which lets a test see which of them ran. Real
// traffic comes from Exchange and ProtectedExchange, which share Send.
class CTestFeature : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                     public ATL::CComCoClass<CTestFeature>,
                     public CProductApiFeature<CTestFeature>,
                     public CSecurityCheckClientImpl<CTestFeature>,
                     public CProductDetectionClientImpl<CTestFeature>,
                     public CIndicationClientImpl<CTestFeature, 0>,
                     public ITestFeature {
public:
    // ITestFeature is answered here and the rest by the chained base, where HandOver's query for
    // ISetSubsystemAccess is met. Without the chain the feature could not be handed over.
    COM_MAP_BEGIN(CTestFeature)
        COM_MAP_ENTRY(ITestFeature)
        COM_MAP_CHAIN(CProductApiFeature<CTestFeature>)
    COM_MAP_END()

    void FinalRelease()
    {
        // ATL calls FinalRelease when the last reference goes and before the destructors run, so
        // these releases still find every base class whole.
        ReleaseProductDetection();
        ReleaseIndicationClient();
        ReleaseAllStreams();
    }

    // What InitializeFeature does besides counting.
    static inline bool s_registerForProducts = false;
    static inline bool s_subscribeIndications = false;
    static inline bool s_throwInInitialize = false;

    // The count rises before the throw, so a failing initialisation is counted too. With
    // s_throwInInitialize set, neither registration is reached, whatever the other switches say.
    void InitializeFeature() override
    {
        ++initializeCalls;
        if (s_throwInInitialize)
            throw Ozm::CException("initialisation failed");
        if (s_registerForProducts)
            InitProductDetection();
        if (s_subscribeIndications)
            InitIndicationClient();
    }

    STDMETHODIMP Exchange() override
    {
        // The trace is declared outside the boundary and so ends after MethodBoundary has
        // returned. Send throws on failure, and running it inside the boundary keeps its
        // exceptions from crossing the COM call.
        CTraceScope trace("CTestFeature::Exchange", GetLog());
        return Ozm::MethodBoundary(GetLog(), [&] {
            Send();
            return S_OK;
        });
    }

    STDMETHODIMP ProtectedExchange() override
    {
        CTraceScope trace("CTestFeature::ProtectedExchange", GetLog());
        return Ozm::MethodBoundary(GetLog(), [&] {
            // The result is not looked at: only an exception from the check keeps Send from
            // running.
            CheckSecurity(kTagSecurity);
            Send();
            return S_OK;
        });
    }

    void OnStreamSource(IUnknown* source) override
    {
        // A null source is not counted, so streamSources tells how often a usable one arrived.
        if (source)
            ++streamSources;
    }
    void OnStreamsReleased() override { ++streamsReleased; }
    void OnConnectionEvent2() override { ++event2; }
    void OnConnectionEvent4() override { ++event4; }

    void OnProductEvent1(bool a, bool b, bool c, IUnknown* product, long value) override
    {
        Add(ProductEvent{1, a, b, c, product, value});
    }
    void OnProductEvent2(bool a, bool b, bool c, IUnknown* product, long value) override
    {
        Add(ProductEvent{2, a, b, c, product, value});
    }
    // Returns a copy made under the lock, so a caller can walk it while further events are being
    // added.
    std::vector<ProductEvent> ProductEvents()
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        return m_productEvents;
    }

    // Copies the message out, since the array stays the caller's. A variant that is not a byte
    // array, or cannot be accessed, is still recorded, with empty bytes, so the number of entries
    // equals the number of calls.
    void OnIndicationMsg(VARIANT message, long resource)
    {
        Bytes bytes;
        if (message.vt == (VT_ARRAY | VT_UI1) && message.parray) {
            void* data = nullptr;
            // A successful access locks the array and must be paired with the unaccess below, or
            // the array could not be destroyed later. The size is that of the first dimension:
            // nine elements give nine bytes.
            if (SUCCEEDED(SafeArrayAccessData(message.parray, &data))) {
                const BYTE* first = static_cast<const BYTE*>(data);
                bytes.assign(first, first + message.parray->rgsabound[0].cElements);
                SafeArrayUnaccessData(message.parray);
            }
        }
        // Taken only after the bytes are copied, to keep the hold short.
        std::lock_guard<std::mutex> guard(m_eventLock);
        indications.emplace_back(std::move(bytes), resource);
    }

    int initializeCalls = 0;
    int streamSources = 0;
    int streamsReleased = 0;
    int event2 = 0;
    int event4 = 0;
    std::vector<std::pair<Bytes, long>> indications;

private:
    void Send()
    {
        // The default stream is asked for on each call instead of being kept in a member, and the
        // shared pointer holds it until the exchange is over.
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        Ozm::Communication::CDravikMessage request(GetLog());
        Ozm::Communication::CDravikMessage reply(GetLog());
        Ozm::ThrowIfFailed(request.SetLinkHeaderByte(3, kResource), kTagExchange);
        request.AppendByte(0x01);
        // The reply is received but not examined; the exchange counts as good when SendReceive
        // succeeds.
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagExchange, GetLog());
    }
    void Add(const ProductEvent& event)
    {
        // The same lock as in ProductEvents, since events may be added while a test reads them.
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_productEvents.push_back(event);
    }

    std::mutex m_eventLock;
    std::vector<ProductEvent> m_productEvents;
};

// Other classes with counters of their own.
class COtherFeature : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                      public ATL::CComCoClass<COtherFeature>,
                      public CProductApiFeature<COtherFeature> {
public:
    // Lists the hand-over interface alone, which is enough for HandOver. As the first entry it
    // also serves as the object's IUnknown.
    COM_MAP_BEGIN(COtherFeature)
        COM_MAP_ENTRY(ISetSubsystemAccess)
    COM_MAP_END()
    void FinalRelease() { ReleaseAllStreams(); }
};

class CCountedFeature : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                        public ATL::CComCoClass<CCountedFeature>,
                        public CProductApiFeature<CCountedFeature> {
public:
    COM_MAP_BEGIN(CCountedFeature)
        COM_MAP_ENTRY(ISetSubsystemAccess)
    COM_MAP_END()
    void FinalRelease() { ReleaseAllStreams(); }
};

// A feature whose hand-over returns the failure of its initialisation.
class CStrictFeature : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                       public ATL::CComCoClass<CStrictFeature>,
                       public CProductApiFeature<CStrictFeature> {
public:
    COM_MAP_BEGIN(CStrictFeature)
        COM_MAP_ENTRY(ISetSubsystemAccess)
    COM_MAP_END()
    void FinalRelease() { ReleaseAllStreams(); }

    static constexpr bool kHandOverReturnsInitializeFailure = true;
    // FrameworkTest::SetUp does not reset this one, so a test that changes it has to put S_OK
    // back.
    static inline HRESULT s_initializeResult = S_OK;

    // S_OK passes through; a failure code is thrown and so ends the initialisation.
    void InitializeFeature() override { Ozm::ThrowIfFailed(s_initializeResult, kTagExchange); }
};

// A value object that traces into its creator's log.
class CTestValue : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                   public ATL::CComCoClass<CTestValue>,
                   public CDiagnosticLogClientLite,
                   public ITestValue {
public:
    // ISetSubsystemAccess is not in the map, so HandOver on this object returns E_NOINTERFACE.
    COM_MAP_BEGIN(CTestValue)
        COM_MAP_ENTRY(ITestValue)
    COM_MAP_END()

    STDMETHODIMP Touch() override
    {
        CTraceScope trace("CTestValue::Touch", GetLog());
        return S_OK;
    }
};

// A value object that reaches the host itself.
class CLiteValue : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                   public ATL::CComCoClass<CLiteValue>,
                   public CProductApiFeatureLite<CLiteValue>,
                   public ITestValue {
public:
    // The chain adds the base's interfaces to ITestValue, unlike CTestValue, whose map ends with
    // its own.
    COM_MAP_BEGIN(CLiteValue)
        COM_MAP_ENTRY(ITestValue)
        COM_MAP_CHAIN(CProductApiFeatureLite<CLiteValue>)
    COM_MAP_END()

    void InitializeFeature() override { ++initializeCalls; }

    STDMETHODIMP Touch() override
    {
        CTraceScope trace("CLiteValue::Touch", GetLog());
        return Ozm::MethodBoundary(GetLog(), [&] {
            // The access itself is not used; Touch returns S_OK unless getting it throws.
            GetSubsystemAccess();
            return S_OK;
        });
    }

    int initializeCalls = 0;
};

// Points to the CComObject and not to an interface, so a test can read the counters and other
// public members of C directly.
template <class C>
using Ptr = ATL::CComPtr<ATL::CComObject<C>>;

// A new object of class C with one reference.
template <class C>
Ptr<C> Create()
{
    // CreateInstance hands out an object with a count of zero. Wrapping it in Ptr adds the first
    // reference; a raw pointer passed on from here would have no owner.
    ATL::CComObject<C>* object = nullptr;
    if (FAILED(ATL::CComObject<C>::CreateInstance(&object)))
        return nullptr;
    return Ptr<C>(object);
}

// Hands the host's subsystem access to an object through its COM interface.
HRESULT HandOver(IUnknown* object, ISubsystemAccess* access);

// The description of the thread's COM error information (empty when none); clears it.
using vx::test::TakeErrorText;

// A reply from the test resource.
Bytes Reply();

// Compares the whole text, not a part of it, and returns copies in log order; no match gives an
// empty vector.
std::vector<vx::host::LogRecord> RecordsWithText(const vx::host::CTestHost& host, const std::string& text);

// COM for the test thread, a fresh host, and the station phone (cmn_lqm, version 4).
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A test feature handed the host's subsystem access.
    Ptr<CTestFeature> CreateFeature();

    // Declared before the host, so that destruction in reverse order also takes the host first, as
    // TearDown does.
    std::unique_ptr<vx::test::CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;
    // Set once CoInitializeEx has succeeded. S_FALSE, for a thread already initialised, is a
    // success too and needs its own CoUninitialize. TearDown also runs after a failed SetUp and
    // must then leave COM alone.
    bool m_comInitialized = false;
};

}  // namespace frameworktest
