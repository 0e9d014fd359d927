// What no COM interface of the transmitter's value objects shows: which log their records go to.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "vx_common/dlog.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2rfpowermeasurementpoints.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningchannelmeasurement.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningvalues.h"

namespace wlantest {
namespace {

// Keeps the names of the entry records written to it.
class CEntryLog : public IDLogInterface {
public:
    // Both named variants drop their extra arguments and end in Log, so a record is kept the same
    // way whichever call the object uses.
    void LogCategory(int level, const char*, const CLogEntry& entry) override { Log(level, entry); }
    void Log(int, const CLogEntry& entry) override
    {
        // Records that are not entries are dropped; the tests compare whole vectors, so one extra
        // text would fail them.
        if (entry.IsEntry())
            entries.push_back(entry.Text());
    }
    void LogInstance(int level, const char*, long, const CLogEntry& entry) override { Log(level, entry); }

    std::vector<std::string> entries;
};

// CreateInstance hands back an object without a reference, and the CComPtr built from it takes the
// first one. If creation fails, the expectation is recorded and the returned pointer is null.
template <class C>
ATL::CComPtr<ATL::CComObject<C>> MakeObject()
{
    ATL::CComObject<C>* object = nullptr;
    EXPECT_EQ(ATL::CComObject<C>::CreateInstance(&object), S_OK);
    return ATL::CComPtr<ATL::CComObject<C>>(object);
}

TEST(WlanTxValueLogs, ItemsTakeTheirCollectionsLogAndBuiltInCollectionsNone)
{
    auto log = std::make_shared<CEntryLog>();
    auto values = MakeObject<CWlanGen2TxTuningValues>();
    ASSERT_TRUE(values);
    values->SetLogInterface(log);

    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    ASSERT_EQ(values->get_ChannelMeasurements(&channels), S_OK);
    ASSERT_EQ(channels->AddChannel(2412), S_OK);  // the collection made with the object traces nothing
    // The comparison covers order and count, so an entry from AddChannel after the getter's would
    // fail here.
    EXPECT_EQ(log->entries, (std::vector<std::string>{"CWlanGen2TxTuningValues::get_ChannelMeasurements"}));

    auto points = MakeObject<CWlanGen2RfPowerMeasurementPoints>();
    points->SetLogInterface(log);
    // The log is shared by all three parts of the test, so the entry of the first part has to go.
    log->entries.clear();
    ASSERT_EQ(points->AddPoint(1, 2, 3), S_OK);
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> point;
    ASSERT_EQ(points->get_Item(1, &point), S_OK);
    long value = 0;
    ASSERT_EQ(point->get_RfPower(&value), S_OK);
    ASSERT_EQ(points->Clear(), S_OK);
    // AddPoint is expected to fill its item through the three puts, which leave entries only if
    // the item has the log before its values are set. get_Item(1), which fetches that first point,
    // leaves no entry.
    EXPECT_EQ(log->entries, (std::vector<std::string>{
                                "CWlanGen2RfPowerMeasurementPoints::AddPoint",
                                "CWlanGen2RfPowerMeasurementPoint::put_RfPower",
                                "CWlanGen2RfPowerMeasurementPoint::put_PaDetectorValue",
                                "CWlanGen2RfPowerMeasurementPoint::put_PowerControlValue",
                                "CWlanGen2RfPowerMeasurementPoint::get_RfPower",
                                "CWlanGen2RfPowerMeasurementPoints::Clear",
                            }));

    auto channelList = MakeObject<CWlanGen2TxTuningChannelMeasurements>();
    channelList->SetLogInterface(log);
    ASSERT_EQ(channelList->AddChannel(5180), S_OK);
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
    ASSERT_EQ(channelList->get_Item(1, &channel), S_OK);
    // Clearing after AddChannel and get_Item limits the comparison to what the item itself writes.
    log->entries.clear();
    long frequency = 0;
    ASSERT_EQ(channel->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(frequency, 5180);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"CWlanGen2TxTuningChannelMeasurement::get_Frequency"}));
}

}  // namespace
}  // namespace wlantest
