// The parts of the value objects that no COM interface reaches: the type information's two puts
// (only the configuration object calls them) and the wider ranges of a parameter object made for
// the Yod transmitter.
#include <gtest/gtest.h>

#include "atl/atl.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxperparameters.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantypeinformation.h"

namespace wlantest {
namespace {

template <class C>
ATL::CComPtr<ATL::CComObject<C>> MakeObject()
{
    ATL::CComObject<C>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<C>::CreateInstance(&object), S_OK);
    return ATL::CComPtr<ATL::CComObject<C>>(object);
}

TEST(WlanValueObjects, TheTypeInformationPutsKeepTheirRangesAndTheOldValue)
{
    const struct {
        bool accessType;
        long value;
        HRESULT expected;
    } cases[] = {
        {false, 0, S_OK},
        {false, 10, S_OK},
        {false, 11, static_cast<HRESULT>(0x84173054)},
        {false, -1, static_cast<HRESULT>(0x84173054)},
        {true, 2, S_OK},
        {true, 0, S_OK},
        {true, 3, static_cast<HRESULT>(0x84173052)},
        {true, -1, static_cast<HRESULT>(0x84173052)},
    };
    auto information = MakeObject<CWlanTypeInformation>();
    ASSERT_TRUE(information);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.accessType ? "access type " : "type ") << c.value);
        LONG before = 0;
        c.accessType ? information->get_WlanAccessType(&before) : information->get_WlanType(&before);

        EXPECT_EQ(c.accessType ? information->put_WlanAccessType(c.value) : information->put_WlanType(c.value),
                  c.expected);

        LONG after = 0;
        c.accessType ? information->get_WlanAccessType(&after) : information->get_WlanType(&after);
        EXPECT_EQ(after, c.expected == S_OK ? c.value : before);
    }
}

TEST(WlanValueObjects, AParameterObjectForTheYodTransmitterTakesTheWiderRanges)
{
    const struct {
        bool channel;
        long value;
        HRESULT expected;
    } cases[] = {
        {true, 0, S_OK},
        {true, 199, S_OK},
        {true, 200, static_cast<HRESULT>(0x84173001)},
        {true, -1, static_cast<HRESULT>(0x84173001)},
        {false, 0, S_OK},
        {false, 4096, S_OK},
        {false, 4097, static_cast<HRESULT>(0x84173012)},
        {false, -1, static_cast<HRESULT>(0x84173012)},
    };
    auto parameters = MakeObject<CWlanTxPerParameters>();
    ASSERT_TRUE(parameters);
    parameters->SetYodRanges(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.channel ? "channel " : "packet length ") << c.value);
        EXPECT_EQ(c.channel ? parameters->put_Channel(c.value) : parameters->put_PacketLength(c.value), c.expected);
    }
}

}  // namespace
}  // namespace wlantest
