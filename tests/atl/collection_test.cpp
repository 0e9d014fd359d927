// The read-only collection over interface pointers and its IEnumVARIANT.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

using CollectionTest = ComTest;

// Every list element becomes one widget, in list order. The expectations here don't stop the
// caller, so each test goes on with whatever was built.
ATL::CComPtr<ITestWidgets> NewCollection(std::initializer_list<const wchar_t*> names)
{
    ATL::CComPtr<ITestWidgets> widgets;
    EXPECT_EQ(CTestWidgets::CreateInstance(&widgets.p), S_OK);
    for (const wchar_t* name : names)
        EXPECT_EQ(widgets->AddWidget(ATL::CComBSTR(name)), S_OK);
    return widgets;
}

// Gives "(none)" for a null item, one without ITestWidget or a failing getter, so a bad item shows
// up as a name mismatch instead of a crash.
std::wstring NameOf(IUnknown* item)
{
    ATL::CComQIPtr<ITestWidget> widget(item);
    ATL::CComBSTR name;
    if (!widget || FAILED(widget->get_Name(&name)))
        return L"(none)";
    return name.ToWString();
}

TEST_F(CollectionTest, ItemIsOneBasedWithItsErrorCodes)
{
    ATL::CComPtr<ITestWidgets> widgets = NewCollection({L"a", L"b"});
    long count = -1;
    ASSERT_EQ(widgets->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(widgets->get_Count(nullptr), E_POINTER);

    // With two items only 1 and 2 are valid. Anything below 1 is a bad argument, while anything
    // past the count is E_FAIL, up to LONG_MAX.
    struct Case {
        long index;
        HRESULT expected;
        const wchar_t* name;
    } cases[] = {{-1, E_INVALIDARG, nullptr}, {0, E_INVALIDARG, nullptr}, {1, S_OK, L"a"},
                 {2, S_OK, L"b"},             {3, E_FAIL, nullptr},       {LONG_MAX, E_FAIL, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The junk value proves that a failing get_Item writes null itself; a null start would
        // hide an untouched output.
        ITestWidget* item = reinterpret_cast<ITestWidget*>(1);
        EXPECT_EQ(widgets->get_Item(c.index, &item), c.expected);
        if (c.name) {
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(NameOf(item), c.name);
            item->Release();
        } else {
            EXPECT_EQ(item, nullptr);
        }
    }
    EXPECT_EQ(widgets->get_Item(1, nullptr), E_POINTER);
}

TEST_F(CollectionTest, ItemCarriesItsOwnReference)
{
    ATL::CComPtr<ITestWidgets> widgets = NewCollection({L"kept"});
    ATL::CComPtr<ITestWidget> item;
    ASSERT_EQ(widgets->get_Item(1, &item), S_OK);
    ASSERT_EQ(widgets->Clear(), S_OK);
    // The collection has let go, so the one widget left lives on the reference get_Item handed
    // out.
    EXPECT_EQ(Lifetimes::widgets, 1);
    EXPECT_EQ(NameOf(item), L"kept");
    item.Release();
    EXPECT_EQ(Lifetimes::widgets, 0);
}

TEST_F(CollectionTest, EnumeratorWalksACopyAndHoldsTheCollection)
{
    ATL::CComPtr<ITestWidgets> widgets = NewCollection({L"a", L"b", L"c"});
    ATL::CComPtr<IUnknown> unknown;
    EXPECT_EQ(widgets->get__NewEnum(nullptr), E_POINTER);
    ASSERT_EQ(widgets->get__NewEnum(&unknown), S_OK);
    ATL::CComQIPtr<IEnumVARIANT> items(unknown);
    ASSERT_TRUE(items);
    // From here items is the only holder of the enumerator, so releasing it later really ends it.
    unknown.Release();

    ASSERT_EQ(widgets->Clear(), S_OK);  // the enumerator keeps its own copy
    widgets.Release();
    EXPECT_EQ(Lifetimes::widgets, 3);

    VARIANT got[2];
    ULONG fetched = 0;
    ASSERT_EQ(items->Next(2, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    for (VARIANT& v : got)
        EXPECT_EQ(v.vt, VT_DISPATCH);
    EXPECT_EQ(NameOf(got[0].pdispVal), L"a");
    EXPECT_EQ(NameOf(got[1].pdispVal), L"b");
    // Each fetched VARIANT owns a reference; leaving one uncleared would keep the final widget
    // count above zero.
    VariantClear(&got[0]);
    VariantClear(&got[1]);

    // Cloned after two of three items. The original then runs to its end, so the clone still
    // yielding "c" shows that positions aren't shared.
    ATL::CComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(items->Clone(&clone), S_OK);
    EXPECT_EQ(items->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(NameOf(got[0].pdispVal), L"c");
    VariantClear(&got[0]);
    EXPECT_EQ(items->Next(1, got, nullptr), S_FALSE);
    // A null count is accepted for one item only, since with more the caller couldn't tell how
    // many arrived.
    EXPECT_EQ(items->Next(2, got, nullptr), E_INVALIDARG);

    // The clone starts where its original stood.
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(NameOf(got[0].pdispVal), L"c");
    VariantClear(&got[0]);
    ASSERT_EQ(clone->Reset(), S_OK);
    // Skipping 3 of 3 lands exactly on the end and still succeeds; one more step is S_FALSE.
    EXPECT_EQ(clone->Skip(3), S_OK);
    EXPECT_EQ(clone->Skip(1), S_FALSE);
    ASSERT_EQ(clone->Reset(), S_OK);
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(NameOf(got[0].pdispVal), L"a");
    VariantClear(&got[0]);

    items.Release();
    clone.Release();
    EXPECT_EQ(Lifetimes::widgets, 0);
}

}  // namespace
