// COM classes composed on the layer the way the library's classes are, for the layer's tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "atl/atl.h"
#include "atl_test.h"

// Counts constructions and destructions of the test classes, so tests can see lifetimes.
struct Lifetimes {
    static LONG widgets;
    static LONG listeners;
    static LONG widgetFinalReleases;
};

// A framework-like base that brings its own interface through a chained map.
class CTestBase : public ITestBase {
public:
    COM_MAP_BEGIN(CTestBase)
        COM_MAP_ENTRY(ITestBase)
    COM_MAP_END()

    STDMETHODIMP Ping(long* pings) override
    {
        if (!pings)
            return E_POINTER;
        *pings = ++m_pings;
        return S_OK;
    }

private:
    long m_pings = 0;
};

class CTestWidget : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CTestWidget, &CLSID_TestWidget>,
                    public ATL::ISupportErrorInfoImpl<ITestWidget, ITestWidget2>,
                    public ATL::IConnectionPointContainerImpl<CTestWidget>,
                    public ATL::IConnectionPointImpl<CTestWidget, &DIID__ITestEvents>,
                    public CTestBase,
                    public ATL::IDispatchImpl<ITestWidget2>,
                    public ATL::IDispatchImpl<ITestGadget> {
public:
    COM_MAP_BEGIN(CTestWidget)
        COM_MAP_ENTRY_AS(ITestWidget, ITestWidget2)
        COM_MAP_ENTRY(ITestWidget2)
        COM_MAP_ENTRY_AS(IDispatch, ITestWidget2)
        COM_MAP_ENTRY(ITestGadget)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CTestBase)
    COM_MAP_END()

    CONNECTION_POINT_MAP_BEGIN(CTestWidget)
        CONNECTION_POINT_ENTRY(ATL::IConnectionPointImpl<CTestWidget, &DIID__ITestEvents>)
    CONNECTION_POINT_MAP_END()

    CTestWidget();
    ~CTestWidget();
    HRESULT FinalConstruct();
    void FinalRelease();

    // ITestWidget
    STDMETHODIMP Add(long a, long b, long* sum) override;
    STDMETHODIMP get_Name(BSTR* name) override;  // also ITestGadget::get_Name
    STDMETHODIMP put_Name(BSTR name) override;
    // ITestWidget2
    STDMETHODIMP Fail(long code) override;
    // ITestGadget
    STDMETHODIMP Reset() override;

    // A FinalConstruct result for the next object created (then back to S_OK).
    static HRESULT s_nextFinalConstruct;

private:
    ATL::CComBSTR m_name;
};

// A collection of widgets, created only by the tests (no CLSID).
class CTestWidgets : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                     public ATL::CComCoClass<CTestWidgets>,
                     public ATL::ISupportErrorInfoImpl<ITestWidgets>,
                     public ATL::IInterfaceCollectionImpl<ITestWidgets, ITestWidget> {
public:
    COM_MAP_BEGIN(CTestWidgets)
        COM_MAP_ENTRY(ITestWidgets)
        COM_MAP_ENTRY_AS(IDispatch, ITestWidgets)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP AddWidget(BSTR name) override;
    STDMETHODIMP Clear() override;
};

// Listens to _ITestEvents through an event sink; it is also a container without points.
class CTestListener : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                      public ATL::CComCoClass<CTestListener>,
                      public ATL::IConnectionPointContainerImpl<CTestListener> {
public:
    COM_MAP_BEGIN(CTestListener)
        COM_MAP_ENTRY(IConnectionPointContainer)
    COM_MAP_END()

    CTestListener();
    ~CTestListener();

    void OnIndication(VARIANT message, long resource);
    void OnEvent2() { ++event2; }
    void OnInitialized() { ++initialized; }
    void OnEvent4() { ++event4; }

    int event2 = 0;
    int initialized = 0;
    int event4 = 0;
    std::wstring lastMessage;
    long lastResource = 0;

    ATL::CDispEventSink<CTestListener> events{this, DIID__ITestEvents,
                                              {ATL::SinkEntry<&CTestListener::OnIndication>(1),
                                               ATL::SinkEntry<&CTestListener::OnEvent2>(2),
                                               ATL::SinkEntry<&CTestListener::OnInitialized>(3),
                                               ATL::SinkEntry<&CTestListener::OnEvent4>(4)}};
};

VX_CLASS_NAME(CTestWidget);
VX_CLASS_NAME(CTestWidgets);
VX_CLASS_NAME(CTestListener);

// The test program's own object map: the widget only.
ATL::CObjectMap& TestObjectMap();

// Every test suite starts with COM initialised and no objects alive.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
