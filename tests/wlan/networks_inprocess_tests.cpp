// The network objects' own setters, which only the scans reach, and the two lists of the
// network collection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "atl/atl.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlannetwork.h"

namespace wlantest {
namespace {

// CreateInstance hands back an object with a reference count of zero; the CComPtr takes the first
// reference and so owns it. If creation fails the pointer is empty, which is why callers assert on
// it before use.
template <class C>
ATL::CComPtr<ATL::CComObject<C>> MakeObject()
{
    ATL::CComObject<C>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<C>::CreateInstance(&object), S_OK);
    return ATL::CComPtr<ATL::CComObject<C>>(object);
}

// A null BSTR and an empty one both come back as an empty string; isNull is what tells them apart.
std::wstring TextOf(HRESULT (STDMETHODCALLTYPE CWlanNetwork::*get)(BSTR*), CWlanNetwork* network, bool* isNull)
{
    BSTR value = nullptr;
    EXPECT_EQ((network->*get)(&value), S_OK);
    *isNull = value == nullptr;
    // The null case is handled apart because a std::wstring cannot be built from a null pointer.
    // SysStringLen gives the stored length, so a zero inside the text would not cut it short.
    std::wstring text = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
    // The getter's string belongs to the caller; SysFreeString accepts null.
    SysFreeString(value);
    return text;
}

// The table tries one value per fresh object and looks at the result alone. The second half uses
// one object to show that a refused value leaves the earlier one in place.
TEST(WlanNetworkObjects, TheSettersCheckTheirValuesAndKeepTheOldOne)
{
    const struct {
        const char* what;
        std::function<HRESULT(CWlanNetwork&)> set;
        // Unsigned, because codes such as 0x84173032 do not fit a signed 32-bit HRESULT and would
        // be a narrowing error in the braces; the comparison casts them.
        unsigned long expected;
    } cases[] = {
        {"BSSID upper-cased", [](CWlanNetwork& n) { return n.put_BssId(SysAllocString(L"00a1B2c3D4e5")); }, S_OK},
        {"BSSID of 11", [](CWlanNetwork& n) { return n.put_BssId(SysAllocString(L"00A1B2C3D4E")); }, 0x84173032},
        {"BSSID with G", [](CWlanNetwork& n) { return n.put_BssId(SysAllocString(L"00A1B2C3D4EG")); }, 0x84173032},
        {"null BSSID", [](CWlanNetwork& n) { return n.put_BssId(nullptr); }, 0x84173032},
        {"user BSSID of any text", [](CWlanNetwork& n) { return n.putUserBssId(SysAllocString(L"x")); }, S_OK},
        {"null user BSSID", [](CWlanNetwork& n) { return n.putUserBssId(nullptr); }, 0x84173032},
        {"SSID of 32", [](CWlanNetwork& n) { return n.put_SsId(SysAllocString(std::wstring(32, L's').c_str())); }, S_OK},
        {"SSID of 33", [](CWlanNetwork& n) { return n.put_SsId(SysAllocString(std::wstring(33, L's').c_str())); },
         0x84173031},
        {"null SSID", [](CWlanNetwork& n) { return n.put_SsId(nullptr); }, 0x84173034},
        {"channel 0", [](CWlanNetwork& n) { return n.put_Channel(0); }, S_OK},
        {"channel 199", [](CWlanNetwork& n) { return n.put_Channel(199); }, S_OK},
        {"channel 200", [](CWlanNetwork& n) { return n.put_Channel(200); }, 0x84173001},
        {"channel -1", [](CWlanNetwork& n) { return n.put_Channel(-1); }, 0x84173001},
        {"privacy 1", [](CWlanNetwork& n) { return n.put_PrivacyMode(1); }, S_OK},
        {"privacy 2", [](CWlanNetwork& n) { return n.put_PrivacyMode(2); }, 0x84173035},
        {"operating mode 0", [](CWlanNetwork& n) { return n.put_OperatingMode(0); }, S_OK},
        {"operating mode -1", [](CWlanNetwork& n) { return n.put_OperatingMode(-1); }, 0x84173036},
        {"any signal level", [](CWlanNetwork& n) { return n.put_SignalLevel(-5); }, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto network = MakeObject<CWlanNetwork>();
        ASSERT_TRUE(network);
        EXPECT_EQ(c.set(*network), static_cast<HRESULT>(c.expected));
    }

    auto network = MakeObject<CWlanNetwork>();
    bool isNull = false;
    // In a new network the BSSID is null but the SSID is an empty, non-null string.
    EXPECT_EQ(TextOf(&CWlanNetwork::get_BssId, network, &isNull), L"");
    EXPECT_TRUE(isNull);
    EXPECT_EQ(TextOf(&CWlanNetwork::get_SsId, network, &isNull), L"");
    EXPECT_FALSE(isNull);
    ASSERT_EQ(network->put_BssId(SysAllocString(L"00a1B2c3D4e5")), S_OK);
    ASSERT_EQ(network->put_Channel(36), S_OK);
    ASSERT_EQ(network->put_PrivacyMode(1), S_OK);
    // Three refused values follow three accepted ones: "bad" has 3 characters instead of 12, 300
    // is above the highest channel of 199, and privacy mode 3 is above 1. The reads below must
    // still give the accepted values.
    EXPECT_EQ(network->put_BssId(SysAllocString(L"bad")), static_cast<HRESULT>(0x84173032));
    EXPECT_EQ(network->put_Channel(300), static_cast<HRESULT>(0x84173001));
    EXPECT_EQ(network->put_PrivacyMode(3), static_cast<HRESULT>(0x84173035));
    EXPECT_EQ(TextOf(&CWlanNetwork::get_BssId, network, &isNull), L"00A1B2C3D4E5");
    long value = 0;
    EXPECT_EQ(network->get_Channel(&value), S_OK);
    EXPECT_EQ(value, 36);
    EXPECT_EQ(network->get_PrivacyMode(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(network->get_OperatingMode(&value), S_OK);
    // Nothing has set the operating mode on this object, so 1 is its initial value.
    EXPECT_EQ(value, 1);

    // The lambdas hold `network` by reference and run below, while it is still alive. All eleven
    // getters must refuse a null pointer with the same code.
    const std::function<HRESULT()> nullGetters[] = {
        [&] { return network->get_BssId(nullptr); },          [&] { return network->get_SsId(nullptr); },
        [&] { return network->get_Channel(nullptr); },        [&] { return network->get_BasicDataRates(nullptr); },
        [&] { return network->get_SupportedDataRates(nullptr); }, [&] { return network->get_SignalLevel(nullptr); },
        [&] { return network->get_PrivacyMode(nullptr); },    [&] { return network->get_OperatingMode(nullptr); },
        [&] { return network->get_SignalQuality(nullptr); },  [&] { return network->get_SecurityMode(nullptr); },
        [&] { return network->get_SignalLevelPercentage(nullptr); },
    };
    for (const auto& get : nullGetters)
        EXPECT_EQ(get(), static_cast<HRESULT>(0x84173010));
}

TEST(WlanNetworkObjects, ClearEmptiesTheListLastAddedTo)
{
    auto networks = MakeObject<CWlanNetworks>();
    ASSERT_TRUE(networks);
    // Two interfaces of one object, each adding to its own list; Clear acts on state that the two
    // share.
    IWlanNetworks* list = networks;
    IWlanUserNetworks* userList = networks;
    ASSERT_EQ(list->AddNetwork(), S_OK);
    ASSERT_EQ(list->AddNetwork(), S_OK);
    ASSERT_EQ(userList->AddUserNetwork(), S_OK);
    // Positions start at 1: with two networks, 2 is the last, while 3 and 0 both give null.
    EXPECT_NE(networks->NetworkAt(2), nullptr);
    EXPECT_EQ(networks->NetworkAt(3), nullptr);
    EXPECT_EQ(networks->NetworkAt(0), nullptr);
    // Position 1 holds a different object in each list, so the user network was not put into both.
    EXPECT_NE(networks->UserNetworkAt(1), networks->NetworkAt(1));

    long count = 0;
    ASSERT_EQ(userList->Clear(), S_OK);  // the user list, since a user network was added
    userList->get_Count(&count);
    EXPECT_EQ(count, 0);
    list->get_Count(&count);
    EXPECT_EQ(count, 2);
    // The first Clear also turned the target back to the network list: the same call on the same
    // interface now removes the two networks it left before.
    ASSERT_EQ(userList->Clear(), S_OK);  // now the network list
    list->get_Count(&count);
    EXPECT_EQ(count, 0);
    ATL::CComPtr<IWlanNetwork> item;
    // Position 1 is a valid number that the emptied list cannot serve, so it fails with E_FAIL;
    // position 0 is refused as an argument.
    EXPECT_EQ(list->get_Item(1, &item), E_FAIL);
    EXPECT_EQ(list->get_Item(0, &item), E_INVALIDARG);
}

}  // namespace
}  // namespace wlantest
