// Interface maps, IDispatch over the embedded type library, and ISupportErrorInfo.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

using DispatchTest = ComTest;

ATL::CComPtr<IUnknown> NewWidget()
{
    ATL::CComPtr<IUnknown> widget;
    EXPECT_EQ(CTestWidget::CreateInstance(&widget.p), S_OK);
    return widget;
}

// Returns the pointer for address comparison only. Its reference is already given back, so it
// stays valid just as long as the caller holds the object. A refused query must turn the junk
// start value into null; if it stayed, the caller's comparison with null would fail.
IUnknown* Query(IUnknown* object, REFIID iid, HRESULT expected = S_OK)
{
    IUnknown* found = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&found)), expected);
    // The junk value isn't an object, and calling Release through it would crash.
    if (found && found != reinterpret_cast<IUnknown*>(1))
        found->Release();  // the test still holds the object
    return found;
}

TEST_F(DispatchTest, QueryInterfaceAnswersInMapOrderWithOneIdentity)
{
    ATL::CComPtr<IUnknown> widget = NewWidget();
    // The results are kept exactly as QueryInterface wrote them, without pointer adjustment, so
    // equal values below mean the same vtable pointer and not merely the same object.
    IUnknown* unknown = Query(widget, IID_IUnknown);
    IUnknown* first = Query(widget, IID_ITestWidget);
    IUnknown* second = Query(widget, IID_ITestWidget2);
    IUnknown* dispatch = Query(widget, IID_IDispatch);
    IUnknown* gadget = Query(widget, IID_ITestGadget);

    EXPECT_EQ(unknown, first) << "IUnknown is the first row's pointer";
    EXPECT_EQ(first, second) << "IFoo answered through its derived IFoo2";
    EXPECT_EQ(dispatch, second) << "IDispatch is the chosen dual";
    EXPECT_NE(gadget, dispatch) << "the sibling dual has its own vtable";

    // Every interface, the chained base's included, leads back to the same IUnknown.
    for (REFIID iid : {IID_ITestWidget2, IID_ITestGadget, IID_ISupportErrorInfo, IID_IConnectionPointContainer,
                       IID_ITestBase}) {
        ATL::CComPtr<IUnknown> itf;
        ASSERT_EQ(widget->QueryInterface(iid, reinterpret_cast<void**>(&itf)), S_OK);
        EXPECT_EQ(Query(itf, IID_IUnknown), unknown);
    }
    ATL::CComPtr<ITestBase> base;
    ASSERT_EQ(widget->QueryInterface(IID_ITestBase, reinterpret_cast<void**>(&base)), S_OK);
    long pings = 0;
    // A wrong offset in the chained row would call into another part of the object, so a real call
    // is made and its result checked.
    EXPECT_EQ(base->Ping(&pings), S_OK);
    EXPECT_EQ(pings, 1) << "the chained row points at the base part of this object";

    // A valid interface that the map doesn't list is refused just like IID_NULL, and the output is
    // nulled each time.
    EXPECT_EQ(Query(widget, IID_IConnectionPoint, E_NOINTERFACE), nullptr);
    EXPECT_EQ(Query(widget, IID_ITestWidgets, E_NOINTERFACE), nullptr);
    EXPECT_EQ(Query(widget, IID_NULL, E_NOINTERFACE), nullptr);
    EXPECT_EQ(widget->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

// Rows are tried in order: an earlier row, or an earlier chained map, wins over a later one.
struct FakeInterface : IUnknown {
    // The tag tells which part of a FakeObject answered a lookup.
    explicit FakeInterface(int tag) : tag(tag) {}
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Counts only and never deletes, because the fakes are members of an object on the test's
    // stack.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    int tag;
    // Starts at zero, so after one lookup the sum over the three parts is exactly the number of
    // references the lookup added.
    long refs = 0;
};
struct FakeObject {
    FakeInterface a{1}, b{2}, c{3};
};
// Accessors for the map rows: each turns the object's address into the interface pointer of one
// part. The cast to IUnknown before void* matters, since the test casts back along the same path,
// from void* to IUnknown to FakeInterface.
void* PartA(void* self) { return static_cast<IUnknown*>(&static_cast<FakeObject*>(self)->a); }
void* PartB(void* self) { return static_cast<IUnknown*>(&static_cast<FakeObject*>(self)->b); }
void* PartC(void* self) { return static_cast<IUnknown*>(&static_cast<FakeObject*>(self)->c); }

TEST(ComMap, FirstMatchingRowWins)
{
    // A row with an IID and an accessor answers that interface, a row with only a function passes
    // the request on to another map, and a row of three nulls ends the table.
    static const ATL::ComMapEntry chained[] = {{&IID_ITestGadget, &PartB, nullptr},
                                               {&IID_ITestWidget, &PartC, nullptr},
                                               {nullptr, nullptr, nullptr}};
    // Has to stay free of captures to convert to the plain function pointer a row holds. It can
    // use chained only because that array is static.
    auto chain = [](void* self, REFIID iid, void** out) { return ATL::QueryInterfaceFromMap(self, chained, iid, out); };
    // ITestWidget stops at the first row, giving 1 although the chain and a later row list it too.
    // ITestGadget is found in the chain as 2, before the row that would give 3. The chain doesn't
    // know ITestBase, so the search goes on past it and gives 3. IUnknown is answered by the first
    // row.
    const ATL::ComMapEntry rows[] = {{&IID_ITestWidget, &PartA, nullptr},
                                     {nullptr, nullptr, chain},
                                     {&IID_ITestGadget, &PartC, nullptr},
                                     {&IID_ITestBase, &PartC, nullptr},
                                     {&IID_ITestWidget, &PartB, nullptr},
                                     {nullptr, nullptr, nullptr}};
    struct Case {
        const IID* iid;
        int tag;  // 0: not answered
    } cases[] = {{&IID_IUnknown, 1}, {&IID_ITestWidget, 1}, {&IID_ITestGadget, 2}, {&IID_ITestBase, 3},
                 {&IID_IDispatch, 0}};
    for (const Case& c : cases) {
        // A fresh object for each case, so references from an earlier lookup can't blur the count.
        FakeObject object;
        void* out = reinterpret_cast<void*>(1);
        HRESULT hr = ATL::QueryInterfaceFromMap(&object, rows, *c.iid, &out);
        if (c.tag == 0) {
            EXPECT_EQ(hr, E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        auto* found = static_cast<FakeInterface*>(static_cast<IUnknown*>(out));
        EXPECT_EQ(found->tag, c.tag);
        EXPECT_EQ(object.a.refs + object.b.refs + object.c.refs, 1) << "exactly one reference for the answer";
    }
}

// Looks the name up and then invokes it, the way a script host would. If the name is unknown it
// returns before Invoke and leaves idOut, raised and result untouched. Arguments are passed in
// reading order.
HRESULT CallByName(IDispatch* dispatch, const wchar_t* name, WORD flags, std::initializer_list<ATL::CComVariant> args,
                   VARIANT* result, DISPID* idOut = nullptr, SCODE* raised = nullptr)
{
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    if (idOut)
        *idOut = id;
    // DISPPARAMS wants the last argument first, so the array is filled from its end: for {2, 40}
    // slot 1 gets 2 and slot 0 gets 40. The elements are plain VARIANTs, so nothing is freed twice
    // when the vector goes.
    std::vector<VARIANT> reversed(args.size());
    size_t i = args.size();
    for (const ATL::CComVariant& arg : args)
        reversed[--i] = arg;  // shallow: the list owns the values
    // A property put must pass its new value as an argument named DISPID_PROPERTYPUT; the other
    // calls name none.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &putId : nullptr,
                      static_cast<UINT>(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
    // Zeroed so that the strings freed below are null, which SysFreeString ignores, when the call
    // raised no exception.
    EXCEPINFO exception{};
    UINT argError = 0;
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, &argError);
    if (raised)
        *raised = exception.scode;
    // Strings in a filled EXCEPINFO belong to the caller.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

TEST_F(DispatchTest, InvokeByNameThroughEachDual)
{
    ATL::CComPtr<IUnknown> widget = NewWidget();
    ATL::CComQIPtr<IDispatch> dispatch(widget);
    ATL::CComQIPtr<ITestGadget> gadget(widget);
    ASSERT_TRUE(dispatch && gadget);

    ATL::CComVariant sum;
    DISPID id = 0;
    ASSERT_EQ(CallByName(dispatch, L"Add", DISPATCH_METHOD, {2L, 40L}, &sum, &id), S_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);

    // Written through one dual and read back through its sibling below, which shows that both
    // reach the same stored name.
    ASSERT_EQ(CallByName(dispatch, L"Name", DISPATCH_PROPERTYPUT, {L"left"}, nullptr), S_OK);
    // The sibling's Name has its own dispid but the same implementation behind it.
    ATL::CComVariant name;
    ASSERT_EQ(CallByName(gadget, L"Name", DISPATCH_PROPERTYGET, {}, &name, &id), S_OK);
    EXPECT_EQ(id, 7);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_STREQ(name.bstrVal, L"left");
    ASSERT_EQ(CallByName(gadget, L"Reset", DISPATCH_METHOD, {}, nullptr), S_OK);
    // Emptied first, so the old string is released and can't be mistaken for the new result.
    name.Clear();
    ASSERT_EQ(CallByName(dispatch, L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(SysStringLen(name.bstrVal), 0u);

    // Names of the other dual are not this one's.
    EXPECT_EQ(CallByName(gadget, L"Add", DISPATCH_METHOD, {1L, 2L}, &sum), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(CallByName(dispatch, L"Reset", DISPATCH_METHOD, {}, nullptr), DISP_E_UNKNOWNNAME);
    // A method's failure reaches the caller unchanged, as the raised code of the call.
    SCODE raised = S_OK;
    // The type library's Invoke reports a failing method as DISP_E_EXCEPTION, and the method's own
    // HRESULT travels in the scode of EXCEPINFO.
    EXPECT_EQ(CallByName(dispatch, L"Fail", DISPATCH_METHOD, {static_cast<long>(0x84173010)}, nullptr, nullptr, &raised),
              DISP_E_EXCEPTION);
    EXPECT_EQ(raised, static_cast<SCODE>(0x84173010));
    EXPECT_EQ(CallByName(dispatch, L"Add", DISPATCH_METHOD, {2L}, &sum), DISP_E_BADPARAMCOUNT);

    UINT count = 0;
    EXPECT_EQ(gadget->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ATL::CComPtr<ITypeInfo> info;
    // There is one type info, at index 0, so index 1 is already out of range.
    EXPECT_EQ(gadget->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(gadget->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    // The sibling must describe itself and not the dual that the map picked to answer IDispatch.
    EXPECT_TRUE(IsEqualGUID(attr->guid, IID_ITestGadget));
    info->ReleaseTypeAttr(attr);
    // The IID argument of Invoke is reserved and must be IID_NULL. The null parameters do no harm
    // here because the call is refused for its IID.
    EXPECT_EQ(dispatch->Invoke(1, IID_ITestWidget, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

// A class that implements a dual and its later version as two bases: each IDispatch answers
// with its own interface's type information, and one implementation serves both vtables.
class CTestVersions : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                      public ATL::CComCoClass<CTestVersions>,
                      public ATL::IDispatchImpl<ITestWidget>,
                      public ATL::IDispatchImpl<ITestWidget2> {
public:
    // Both bases lead to ITestWidget and IDispatch, so a plain cast to either would be ambiguous.
    // The rows therefore name the base to go through, and IDispatch goes to the first version.
    COM_MAP_BEGIN(CTestVersions)
        COM_MAP_ENTRY_AS(ITestWidget, ATL::IDispatchImpl<ITestWidget>)
        COM_MAP_ENTRY(ITestWidget2)
        COM_MAP_ENTRY_AS(IDispatch, ATL::IDispatchImpl<ITestWidget>)
    COM_MAP_END()

    STDMETHODIMP Add(long a, long b, long* sum) override
    {
        *sum = a * 100 + b;
        return S_OK;
    }
    STDMETHODIMP get_Name(BSTR* name) override { return ATL::CComBSTR(L"versions").CopyTo(name); }
    STDMETHODIMP put_Name(BSTR) override { return E_NOTIMPL; }
    // Hands the code back as its result, so 0 means success and a negative value is a failure.
    STDMETHODIMP Fail(long code) override { return static_cast<HRESULT>(code); }
};

TEST_F(DispatchTest, EachVersionOfADualDispatchesThroughItsOwnTypeInfo)
{
    ATL::CComPtr<ITestWidget> first;
    ASSERT_EQ(CTestVersions::CreateInstance(&first), S_OK);
    ATL::CComQIPtr<ITestWidget2> second(first);
    ATL::CComQIPtr<IDispatch> dispatch(first);
    ASSERT_TRUE(second && dispatch);
    // Each version is a separate base with its own vtable pointer, so the two addresses differ
    // within one object, and IDispatch shares the first one's.
    EXPECT_NE(static_cast<IUnknown*>(first.p), static_cast<IUnknown*>(second.p));
    EXPECT_EQ(static_cast<IUnknown*>(dispatch.p), static_cast<IUnknown*>(first.p));

    ATL::CComVariant sum;
    // Add is a * 100 + b in this class, so swapped arguments would show: 1 and 2 give 102, not
    // 201, and 3 and 4 give 304 below.
    ASSERT_EQ(CallByName(first, L"Add", DISPATCH_METHOD, {1L, 2L}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 102);
    sum.Clear();
    ASSERT_EQ(CallByName(second, L"Add", DISPATCH_METHOD, {3L, 4L}, &sum), S_OK);
    EXPECT_EQ(sum.lVal, 304);
    EXPECT_EQ(CallByName(first, L"Fail", DISPATCH_METHOD, {1L}, nullptr), DISP_E_UNKNOWNNAME)
        << "the first version has no Fail";
    // Code 0 makes Fail return S_OK, so this checks only that the name resolves and the call
    // arrives.
    EXPECT_EQ(CallByName(second, L"Fail", DISPATCH_METHOD, {0L}, nullptr), S_OK);
}

TEST_F(DispatchTest, SupportsErrorInfoForItsListedInterfacesOnly)
{
    ATL::CComPtr<IUnknown> widget = NewWidget();
    ATL::CComQIPtr<ISupportErrorInfo> support(widget);
    ASSERT_TRUE(support);
    // Being implemented isn't enough: ITestGadget is an interface of the widget but isn't listed
    // for error info, so the answer is S_FALSE, which is not a failure code.
    struct Case {
        const IID* iid;
        HRESULT expected;
    } cases[] = {{&IID_ITestWidget, S_OK}, {&IID_ITestWidget2, S_OK}, {&IID_ITestGadget, S_FALSE},
                 {&IID_IDispatch, S_FALSE}, {&IID_NULL, S_FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*c.iid), c.expected);
}

}  // namespace
