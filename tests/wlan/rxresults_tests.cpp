// The PER result object's internal setters, which only the receiver calls.
#include <gtest/gtest.h>

#include "atl/atl.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxresults.h"

namespace wlantest {
namespace {

// Creates the result object directly, checks that its ten properties start at zero, then writes
// each through the class's setter and reads it back through the COM interface. Both sides are
// reached through member pointers in one table, so every property gets the same checks.
TEST(WlanRxResults, ThePerSettersTakeAnyValueAndTheGettersHandItBack)
{
    ATL::CComObject<CWlanRxPerResults>* object = nullptr;
    ASSERT_EQ(ATL::CComObject<CWlanRxPerResults>::CreateInstance(&object), S_OK);
    // CreateInstance returns an object with a reference count of zero. This pointer takes the
    // first reference, and the raw pointer is usable only while it is held.
    ATL::CComPtr<IWlanRxPerResults> results(object);
    const struct {
        HRESULT (CWlanRxPerResults::*put)(long);
        HRESULT (STDMETHODCALLTYPE IWlanRxPerResults::*get)(long*);
        long value;
    } fields[] = {
        {&CWlanRxPerResults::put_FramesReceived, &IWlanRxPerResults::get_FramesReceived, -1},
        {&CWlanRxPerResults::put_FramesLost, &IWlanRxPerResults::get_FramesLost, 0x7FFFFFFF},
        {&CWlanRxPerResults::put_FcsErrors, &IWlanRxPerResults::get_FcsErrors, 3},
        {&CWlanRxPerResults::put_PlcpErrors, &IWlanRxPerResults::get_PlcpErrors, 4},
        {&CWlanRxPerResults::put_SnrMinimum, &IWlanRxPerResults::get_SnrMinimum, 5},
        {&CWlanRxPerResults::put_SnrMaximum, &IWlanRxPerResults::get_SnrMaximum, 256},
        {&CWlanRxPerResults::put_SnrCurrent, &IWlanRxPerResults::get_SnrCurrent, 7},
        {&CWlanRxPerResults::put_RxLevelMinimum, &IWlanRxPerResults::get_RxLevelMinimum, 8},
        {&CWlanRxPerResults::put_RxLevelMaximum, &IWlanRxPerResults::get_RxLevelMaximum, -9},
        {&CWlanRxPerResults::put_RxLevelCurrent, &IWlanRxPerResults::get_RxLevelCurrent, 10},
    };
    for (const auto& field : fields) {
        // Starting from -1 shows that the getter itself writes the zero.
        long value = -1;
        EXPECT_EQ((results.p->*field.get)(&value), S_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ((results.p->*field.get)(nullptr), static_cast<HRESULT>(0x84173010));
    }
    // All setters run before any value is read again. The values all differ, so a setter that
    // stored into another property's field would be noticed.
    for (const auto& field : fields)
        EXPECT_EQ((object->*field.put)(field.value), S_OK);
    for (const auto& field : fields) {
        long value = 0;
        EXPECT_EQ((results.p->*field.get)(&value), S_OK);
        EXPECT_EQ(value, field.value);
    }
    EXPECT_FALSE(ATL::CComQIPtr<ISetSubsystemAccess>(results));
}

}  // namespace
}  // namespace wlantest
