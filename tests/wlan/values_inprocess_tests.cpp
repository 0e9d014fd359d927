// The parts of the value objects that no COM interface reaches: the type information's two puts
// (only the configuration object calls them) and the wider ranges of a parameter object made for
// the Yod transmitter.
#include <gtest/gtest.h>

#include <cstddef>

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

// A put of one of two properties of a value object.
struct PutCase {
    bool second;  // false: the first property, true: the second
    long value;
    HRESULT expected;
};

// Each put returns its code, and a rejected value leaves the stored one as it was.
//   put: HRESULT(bool second, long value); get: long(bool second)
template <std::size_t N, class Put, class Get>
void CheckPuts(const PutCase (&cases)[N], const char* firstName, const char* secondName, Put&& put, Get&& get)
{
    for (const PutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.second ? secondName : firstName) << " " << c.value);
        const long before = get(c.second);

        EXPECT_EQ(put(c.second, c.value), c.expected);

        EXPECT_EQ(get(c.second), c.expected == S_OK ? c.value : before);
    }
}

TEST(WlanValueObjects, TheTypeInformationPutsKeepTheirRangesAndTheOldValue)
{
    const PutCase cases[] = {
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
    CheckPuts(
        cases, "type", "access type",
        [&](bool accessType, long value) {
            return accessType ? information->put_WlanAccessType(value) : information->put_WlanType(value);
        },
        [&](bool accessType) {
            LONG value = 0;
            accessType ? information->get_WlanAccessType(&value) : information->get_WlanType(&value);
            return static_cast<long>(value);
        });
}

TEST(WlanValueObjects, AParameterObjectForTheYodTransmitterTakesTheWiderRanges)
{
    const PutCase cases[] = {
        {false, 0, S_OK},
        {false, 199, S_OK},
        {false, 200, static_cast<HRESULT>(0x84173001)},
        {false, -1, static_cast<HRESULT>(0x84173001)},
        {true, 0, S_OK},
        {true, 4096, S_OK},
        {true, 4097, static_cast<HRESULT>(0x84173012)},
        {true, -1, static_cast<HRESULT>(0x84173012)},
    };
    auto parameters = MakeObject<CWlanTxPerParameters>();
    ASSERT_TRUE(parameters);
    parameters->SetYodRanges(true);
    CheckPuts(
        cases, "channel", "packet length",
        [&](bool packetLength, long value) {
            return packetLength ? parameters->put_PacketLength(value) : parameters->put_Channel(value);
        },
        [&](bool packetLength) {
            long value = 0;
            packetLength ? parameters->get_PacketLength(&value) : parameters->get_Channel(&value);
            return value;
        });
}

}  // namespace
}  // namespace wlantest
