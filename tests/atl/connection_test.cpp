// Connection points, their container, and the dispinterface event sink.
#include <gtest/gtest.h>

#include <process.h>

#include <set>

#include "test_classes.h"

namespace {

using ConnectionTest = ComTest;

// A sink that answers the event interface (or not).
class CTestSink : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IDispatch {
public:
    // The event interface is a dispinterface, with no vtable beyond IDispatch, so its IID is
    // answered with the IDispatch pointer. Advise accepts the sink because of this row.
    COM_MAP_BEGIN(CTestSink)
        COM_MAP_ENTRY(IDispatch)
        COM_MAP_ENTRY_IID(DIID__ITestEvents, IDispatch)
    COM_MAP_END()
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

// Same stub methods as CTestSink but no row for the event IID, so QueryInterface for it fails and
// Advise has to refuse the object.
class CNotASink : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>, public IDispatch {
public:
    COM_MAP_BEGIN(CNotASink)
        COM_MAP_ENTRY(IDispatch)
    COM_MAP_END()
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return S_OK; }
};

// The raw object pointer carries no reference of its own. The returned smart pointer holds the
// only one, so the object dies with the caller's last pointer.
template <class T>
ATL::CComPtr<IUnknown> Create()
{
    ATL::CComObject<T>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<T>::CreateInstance(&object), S_OK);
    return ATL::CComPtr<IUnknown>(object->GetUnknown());
}

// Reads all connections with a single Next for four entries and expects S_FALSE, so it works only
// for fewer than four connections; a fourth would turn the result into S_OK and fail the check.
std::set<DWORD> Cookies(IConnectionPoint* point)
{
    ATL::CComPtr<IEnumConnections> connections;
    EXPECT_EQ(point->EnumConnections(&connections), S_OK);
    std::set<DWORD> cookies;
    CONNECTDATA data[4];
    ULONG fetched = 0;
    EXPECT_EQ(connections->Next(4, data, &fetched), S_FALSE);
    for (ULONG i = 0; i < fetched; ++i) {
        cookies.insert(data[i].dwCookie);
        // Every CONNECTDATA comes with a reference on its sink that the caller has to give back.
        data[i].pUnk->Release();
    }
    return cookies;
}

TEST_F(ConnectionTest, AdviseUnadviseAndEnumerate)
{
    ATL::CComPtr<IUnknown> widget = Create<CTestWidget>();
    ATL::CComQIPtr<IConnectionPointContainer> container(widget);
    ASSERT_TRUE(container);
    ATL::CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(IID_ITestWidget, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point.p, nullptr);
    // The refused lookup left point empty, so it is fetched again for the rest of the test.
    ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);

    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualGUID(iid, DIID__ITestEvents));
    ATL::CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
    // Compares COM identity, not raw addresses: the point must lead back to the very object it was
    // found on.
    EXPECT_TRUE(back.IsEqualObject(container));

    ATL::CComPtr<IUnknown> sinkA = Create<CTestSink>(), sinkB = Create<CTestSink>(), wrong = Create<CNotASink>();
    // The 7 in refused shows that a failing Advise overwrites the cookie with 0 instead of leaving
    // it alone.
    DWORD a = 0, b = 0, refused = 7;
    ASSERT_EQ(point->Advise(sinkA, &a), S_OK);
    ASSERT_EQ(point->Advise(sinkB, &b), S_OK);
    EXPECT_EQ(point->Advise(wrong, &refused), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(point->Advise(nullptr, &refused), E_POINTER);
    EXPECT_NE(a, b);
    EXPECT_EQ(Cookies(point), (std::set<DWORD>{a, b}));
    // Goes through ITestWidget to reach the class, as a static_cast from IUnknown can't tell which
    // base it came from. The temporary pointer is gone after this statement, so owner stays valid
    // only because widget holds the object.
    auto* owner = static_cast<CTestWidget*>(static_cast<ITestWidget*>(ATL::CComQIPtr<ITestWidget>(widget).p));
    EXPECT_EQ(owner->GetSinks().size(), 2u);

    ASSERT_EQ(point->Unadvise(a), S_OK);
    // A cookie is good for one Unadvise. The second is refused, and the connection of sinkB must
    // stay untouched.
    EXPECT_EQ(point->Unadvise(a), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(Cookies(point), (std::set<DWORD>{b}));
    ASSERT_EQ(owner->GetSinks().size(), 1u);
    EXPECT_TRUE(owner->GetSinks()[0].IsEqualObject(sinkB));

    ATL::CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* listed[2] = {};
    ULONG fetched = 0;
    // Two slots are offered but the widget has one connection point, hence S_FALSE with one entry.
    // That entry is the same pointer FindConnectionPoint gave, with its own reference to release.
    EXPECT_EQ(points->Next(2, listed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(listed[0], point.p);
    listed[0]->Release();
    // The advised sink still held by the widget is released with it.
}

TEST_F(ConnectionTest, ContainerWithoutPoints)
{
    ATL::CComQIPtr<IConnectionPointContainer> container(Create<CTestListener>());
    ASSERT_TRUE(container);
    ATL::CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), CONNECT_E_NOCONNECTION);
    ATL::CComPtr<IEnumConnectionPoints> points;
    // An object without connection points still hands out a working enumerator, one that is at its
    // end from the start, rather than failing the call.
    ASSERT_EQ(container->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* none = nullptr;
    EXPECT_EQ(points->Next(1, &none, nullptr), S_FALSE);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ConnectionTest, HeldConnectionPointKeepsItsContainerAlive)
{
    ATL::CComPtr<IConnectionPoint> point;
    {
        ATL::CComQIPtr<IConnectionPointContainer> container(Create<CTestWidget>());
        ASSERT_EQ(container->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);
    }
    // Both the container pointer and the one from Create are gone by now, so only the connection
    // point can be keeping the widget alive.
    EXPECT_EQ(Lifetimes::widgets, 1);
    ATL::CComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(point->GetConnectionPointContainer(&container), S_OK);
    container.Release();
    point.Release();
    EXPECT_EQ(Lifetimes::widgets, 0);
}

// Carries arguments and results between the test and its thread. The pointers are borrowed: the
// test owns point and sink and must wait for the thread before it leaves, because the struct
// itself sits on the test's stack.
struct AdviseCall {
    IConnectionPoint* point;
    IUnknown* sink;
    HANDLE started;
    DWORD cookie;
    HRESULT hr;
};

unsigned __stdcall AdviseOnOtherThread(void* argument)
{
    auto* call = static_cast<AdviseCall*>(argument);
    // Signalled just before Advise, so the test's timed wait measures the blocked call and not the
    // thread's start-up.
    SetEvent(call->started);
    call->hr = call->point->Advise(call->sink, &call->cookie);
    return 0;
}

TEST_F(ConnectionTest, AdviseWaitsForTheObjectLock)
{
    ATL::CComPtr<IUnknown> widget = Create<CTestWidget>();
    auto* owner = static_cast<CTestWidget*>(static_cast<ITestWidget*>(ATL::CComQIPtr<ITestWidget>(widget).p));
    ATL::CComPtr<IConnectionPoint> point;
    ASSERT_EQ(ATL::CComQIPtr<IConnectionPointContainer>(widget)->FindConnectionPoint(DIID__ITestEvents, &point), S_OK);
    ATL::CComPtr<IUnknown> sink = Create<CTestSink>();

    // hr starts as E_FAIL, so the S_OK expected later can only have come from the thread's Advise.
    AdviseCall call{point, sink, CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, E_FAIL};
    // Advise has to take this same lock before it changes the sinks. Holding it here must stall
    // the other thread until Unlock.
    owner->Lock();
    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &AdviseOnOtherThread, &call, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(call.started, INFINITE);
    // The timeout is the wanted result: had the thread ended within 100 ms, Advise would have
    // ignored the lock.
    EXPECT_EQ(WaitForSingleObject(thread, 100), static_cast<DWORD>(WAIT_TIMEOUT)) << "advised past the held lock";
    owner->Unlock();
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // Read only after the thread has ended, so hr and cookie need no further synchronisation.
    EXPECT_EQ(call.hr, S_OK);
    CloseHandle(thread);
    CloseHandle(call.started);
    EXPECT_EQ(point->Unadvise(call.cookie), S_OK);
}

// The arguments come in DISPPARAMS order, last parameter first. The vector holds plain VARIANT
// copies that are never cleared, so strings stay owned by the caller's CComVariants, which must
// outlive the call.
HRESULT Fire(IDispatch* sink, DISPID id, std::vector<VARIANT> lastFirst, UINT* argError = nullptr)
{
    DISPPARAMS params{lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
    return sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, argError);
}

TEST_F(ConnectionTest, EventSinkDispatchesByDispidWithFixedParameters)
{
    ATL::CComPtr<IUnknown> widget = Create<CTestWidget>();
    ATL::CComObject<CTestListener>* listener = nullptr;
    ASSERT_EQ(ATL::CComObject<CTestListener>::CreateInstance(&listener), S_OK);
    // Takes the reference that keeps the listener alive; the raw pointer is kept just to reach its
    // fields.
    ATL::CComPtr<IUnknown> holder(listener->GetUnknown());

    // The cookie reads 0xFEFEFEFE while the sink isn't connected, and Unadvise has to bring it
    // back to that value.
    EXPECT_EQ(listener->events.Cookie(), 0xFEFEFEFEu);
    ASSERT_EQ(listener->events.Advise(widget), S_OK);
    EXPECT_NE(listener->events.Cookie(), 0xFEFEFEFEu);
    auto* source = static_cast<CTestWidget*>(static_cast<ITestWidget*>(ATL::CComQIPtr<ITestWidget>(widget).p));
    auto sinks = source->GetSinks();
    ASSERT_EQ(sinks.size(), 1u);
    ATL::CComQIPtr<IDispatch> sink(sinks[0]);
    ASSERT_TRUE(sink);

    // Dispid 3 is fired twice and the others once, so the counts 1, 2, 1 would expose an event
    // routed to the wrong handler.
    EXPECT_EQ(Fire(sink, 2, {}), S_OK);
    EXPECT_EQ(Fire(sink, 3, {}), S_OK);
    EXPECT_EQ(Fire(sink, 3, {}), S_OK);
    EXPECT_EQ(Fire(sink, 4, {}), S_OK);
    EXPECT_EQ(listener->event2, 1);
    EXPECT_EQ(listener->initialized, 2);
    EXPECT_EQ(listener->event4, 1);

    // dispid 1 takes (VARIANT message, long resource); the arguments arrive last first.
    ATL::CComVariant message(L"frame"), resource(L"215");
    // resource is the second parameter and so comes first. It is the string "215", which must be
    // converted to the number 215 before the handler runs.
    EXPECT_EQ(Fire(sink, 1, {resource, message}), S_OK);
    EXPECT_EQ(listener->lastMessage, L"frame");
    EXPECT_EQ(listener->lastResource, 215) << "the long parameter is converted";

    ATL::CComVariant notANumber(L"x");
    UINT argError = 99;
    EXPECT_EQ(Fire(sink, 1, {notANumber, message}, &argError), DISP_E_TYPEMISMATCH);
    // The index counts in the reversed array: the bad value is the second parameter but sits at
    // position 0. The starting 99 shows that it was really written.
    EXPECT_EQ(argError, 0u);
    // The count must match exactly. One argument is too few for dispid 1, which takes two, and too
    // many for dispid 3, which takes none.
    EXPECT_EQ(Fire(sink, 1, {message}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Fire(sink, 3, {message}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Fire(sink, 9, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(listener->initialized, 2) << "a refused call reached a handler";

    ASSERT_EQ(listener->events.Unadvise(widget), S_OK);
    EXPECT_EQ(listener->events.Cookie(), 0xFEFEFEFEu);
    // Asks the source again, because the local sinks vector still holds its own reference and
    // would look unchanged.
    EXPECT_TRUE(source->GetSinks().empty());
    EXPECT_EQ(listener->events.Unadvise(widget), CONNECT_E_NOCONNECTION);
}

TEST_F(ConnectionTest, EventSinkDoesNotKeepItsOwnerAlive)
{
    ATL::CComPtr<IUnknown> widget = Create<CTestWidget>();
    auto* source = static_cast<CTestWidget*>(static_cast<ITestWidget*>(ATL::CComQIPtr<ITestWidget>(widget).p));
    {
        ATL::CComObject<CTestListener>* listener = nullptr;
        ASSERT_EQ(ATL::CComObject<CTestListener>::CreateInstance(&listener), S_OK);
        // holder has the listener's only counted reference, so the end of this block must destroy
        // the listener although the source still has its sink.
        ATL::CComPtr<IUnknown> holder(listener->GetUnknown());
        ASSERT_EQ(listener->events.Advise(widget), S_OK);
    }
    EXPECT_EQ(Lifetimes::listeners, 0) << "the advised sink kept its owner alive";

    // The source still holds the sink; a late event is dropped, not delivered to freed memory.
    auto sinks = source->GetSinks();
    ASSERT_EQ(sinks.size(), 1u);
    ATL::CComQIPtr<IDispatch> sink(sinks[0]);
    EXPECT_EQ(Fire(sink, 3, {}), S_OK);
    EXPECT_GT(ATL::Module().GetLockCount(), 0) << "the held sink's code must stay loaded";
}

}  // namespace
