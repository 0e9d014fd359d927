// CComPtr, CComBSTR, CComVariant and the text conversions: the points where ownership or
// conversion can go wrong.
#include <gtest/gtest.h>

#include "test_classes.h"

namespace {

using ValuesTest = ComTest;

TEST_F(ValuesTest, ComPtrHoldsExactlyOneReference)
{
    // The new object comes without a counted reference: the smart pointers below take and drop
    // their own, and the widget count must then fall to 0 with no Release on raw.
    ATL::CComObject<CTestWidget>* raw = nullptr;
    ASSERT_EQ(ATL::CComObject<CTestWidget>::CreateInstance(&raw), S_OK);
    {
        ATL::CComPtr<IUnknown> first(raw->GetUnknown());
        ATL::CComPtr<IUnknown> copy = first;
        ATL::CComPtr<IUnknown> moved = std::move(copy);
        // A move hands the reference over, so the source must be null; otherwise both pointers
        // would release the same reference.
        EXPECT_EQ(copy.p, nullptr);
        copy = moved;
        copy = copy;  // self-assignment keeps the reference
        ATL::CComQIPtr<ITestGadget> gadget(first);
        ASSERT_TRUE(gadget);
        // The widget's interface map has no ITestWidgets, so the query fails and the pointer stays
        // null.
        ATL::CComQIPtr<ITestWidgets> none(first);
        EXPECT_FALSE(none);
        // Taking the address for an out-parameter drops what was held.
        ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&copy)), S_OK);
        EXPECT_EQ(Lifetimes::widgets, 1);
    }
    EXPECT_EQ(Lifetimes::widgets, 0);
}

TEST_F(ValuesTest, FinalReleaseRunsOnceWhileTheObjectIsWhole)
{
    // The counter runs on through the whole test program, so the test compares with the value at
    // its start instead of with 0.
    LONG before = Lifetimes::widgetFinalReleases;
    ATL::CComPtr<ITestWidget> widget;
    ASSERT_EQ(CTestWidget::CreateInstance(&widget), S_OK);
    EXPECT_EQ(ATL::Module().GetLockCount(), 1);
    widget.Release();
    // CTestWidget::FinalRelease takes and drops a reference itself. A rise of exactly 1 shows that
    // this inner Release did not start a second final release.
    EXPECT_EQ(Lifetimes::widgetFinalReleases, before + 1);
    EXPECT_EQ(Lifetimes::widgets, 0);
    EXPECT_EQ(ATL::Module().GetLockCount(), 0);
}

TEST_F(ValuesTest, BstrOwnsItsCopies)
{
    ATL::CComBSTR text(L"abc");
    ATL::CComBSTR copy = text;
    EXPECT_NE(copy.m_str, text.m_str);
    EXPECT_TRUE(copy == L"abc");
    // Appending to the copy must leave the source at "abc", which holds only if the two have
    // separate buffers.
    copy.Append(L"def");
    EXPECT_TRUE(copy == L"abcdef");
    EXPECT_TRUE(text == L"abc");
    EXPECT_EQ(copy.Length(), 6u);

    // The length is passed because a plain literal would be measured up to its first zero, giving
    // 1 instead of 3.
    ATL::CComBSTR embedded(L"a\0b", 3);
    EXPECT_EQ(embedded.Length(), 3u);
    ATL::CComBSTR embeddedCopy = embedded;
    EXPECT_EQ(embeddedCopy.Length(), 3u) << "a copy must not stop at an embedded zero";

    BSTR out = nullptr;
    ASSERT_EQ(text.CopyTo(&out), S_OK);
    EXPECT_NE(out, text.m_str);
    SysFreeString(out);
    EXPECT_EQ(text.CopyTo(nullptr), E_POINTER);

    ATL::CComBSTR empty;
    EXPECT_TRUE(empty == L"") << "a null BSTR is an empty text";
    EXPECT_EQ(empty.Length(), 0u);
}

TEST_F(ValuesTest, TextsConvertThroughTheAnsiCodePage)
{
    EXPECT_EQ(ATL::NarrowToWide("Station 7"), L"Station 7");
    EXPECT_EQ(ATL::WideToNarrow(L"Station 7"), "Station 7");
    EXPECT_EQ(ATL::NarrowToWide(nullptr), L"");
    EXPECT_EQ(ATL::WideToNarrow(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));

    // A character of the ANSI code page's upper half survives the round trip.
    char upper[2] = {static_cast<char>(0xC4), 0};
    std::wstring wide = ATL::NarrowToWide(upper);
    // Stops the test on a wrong size, since wide[0] is read next.
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_NE(wide[0], L'?');
    EXPECT_EQ(ATL::WideToNarrow(wide), upper);

    ATL::CComBSTR fromNarrow("narrow");
    EXPECT_TRUE(fromNarrow == L"narrow");
    EXPECT_EQ(fromNarrow.ToNarrow(), "narrow");
}

TEST_F(ValuesTest, VariantCopiesDeeplyAndHoldsObjects)
{
    ATL::CComVariant text(L"value");
    ATL::CComVariant copy = text;
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_STREQ(copy.bstrVal, L"value");
    // VARIANT_TRUE is -1, so a bool stored as plain 1 would fail here.
    EXPECT_EQ(ATL::CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(ATL::CComVariant(5L).vt, VT_I4);

    ATL::CComVariant number(L"12");
    ASSERT_EQ(number.ChangeType(VT_I4), S_OK);
    EXPECT_EQ(number.lVal, 12);

    {
        ATL::CComPtr<IDispatch> widget;
        ASSERT_EQ(CTestWidget::CreateInstance(&widget), S_OK);
        ATL::CComVariant holder(widget.p);
        // From here the variant holds the last reference, so the widget must still be alive.
        widget.Release();
        EXPECT_EQ(Lifetimes::widgets, 1);
        VARIANT out;
        VariantInit(&out);
        // Detach moves the content to out and leaves the holder empty. VariantClear then drops the
        // only reference, and the holder's destructor has none left to release.
        ASSERT_EQ(holder.Detach(&out), S_OK);
        EXPECT_EQ(holder.vt, VT_EMPTY);
        VariantClear(&out);
    }
    EXPECT_EQ(Lifetimes::widgets, 0);
}

}  // namespace
