/*
 * Gives the COM test classes their behaviour and the tests their common frame. Constructors and
 * destructors move the counters in Lifetimes with interlocked operations, so a test can see how
 * many widgets and listeners are alive. ComTest compares the module's lock count with zero before
 * and after a test, so an object that outlives its test is noticed there.
 */
#include <gtest/gtest.h>

#include "test_classes.h"

LONG Lifetimes::widgets = 0;
LONG Lifetimes::listeners = 0;
LONG Lifetimes::widgetFinalReleases = 0;

HRESULT CTestWidget::s_nextFinalConstruct = S_OK;

CTestWidget::CTestWidget()
{
    InterlockedIncrement(&Lifetimes::widgets);
}

CTestWidget::~CTestWidget()
{
    InterlockedDecrement(&Lifetimes::widgets);
}

HRESULT CTestWidget::FinalConstruct()
{
    // The planned result is taken and put back to S_OK at once, so a failure set by a test meets
    // one creation and not the next.
    HRESULT hr = s_nextFinalConstruct;
    s_nextFinalConstruct = S_OK;
    return hr;
}

void CTestWidget::FinalRelease()
{
    InterlockedIncrement(&Lifetimes::widgetFinalReleases);
    // Final-release code may take and drop references to the object; that must not destroy it
    // a second time.
    GetUnknown()->AddRef();
    GetUnknown()->Release();
}

STDMETHODIMP CTestWidget::Add(long a, long b, long* sum)
{
    if (!sum)
        return E_POINTER;
    *sum = a + b;
    return S_OK;
}

STDMETHODIMP CTestWidget::get_Name(BSTR* name)
{
    return m_name.CopyTo(name);
}

STDMETHODIMP CTestWidget::put_Name(BSTR name)
{
    m_name = name;
    return S_OK;
}

STDMETHODIMP CTestWidget::Fail(long code)
{
    return static_cast<HRESULT>(code);
}

STDMETHODIMP CTestWidget::Reset()
{
    m_name.Empty();
    return S_OK;
}

STDMETHODIMP CTestWidgets::AddWidget(BSTR name)
{
    ATL::CComPtr<ITestWidget> widget;
    HRESULT hr = CTestWidget::CreateInstance(&widget);
    if (FAILED(hr))
        return hr;
    widget->put_Name(name);
    m_coll.push_back(widget);
    return S_OK;
}

STDMETHODIMP CTestWidgets::Clear()
{
    m_coll.clear();
    return S_OK;
}

CTestListener::CTestListener()
{
    InterlockedIncrement(&Lifetimes::listeners);
}

CTestListener::~CTestListener()
{
    InterlockedDecrement(&Lifetimes::listeners);
}

void CTestListener::OnIndication(VARIANT message, long resource)
{
    lastMessage = message.vt == VT_BSTR ? std::wstring(message.bstrVal) : L"(not a string)";
    lastResource = resource;
}

ATL::CObjectMap& TestObjectMap()
{
    // Built on the first call and kept until the program ends, so each caller works on the same
    // map.
    static ATL::CObjectMap map{
        ATL::ObjectEntry<CTestWidget>(),
    };
    return map;
}

void ComTest::SetUp()
{
    ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ASSERT_EQ(ATL::Module().GetLockCount(), 0) << "an earlier test left objects alive";
}

void ComTest::TearDown()
{
    // The factories go before the lock count is compared, and both steps come before
    // CoUninitialize, while COM is still usable.
    TestObjectMap().ReleaseFactories();
    EXPECT_EQ(ATL::Module().GetLockCount(), 0) << "objects left alive";
    CoUninitialize();
}
