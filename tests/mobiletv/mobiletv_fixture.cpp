/*
 * Wraps message bytes into framed replies, reads a results collection back as plain tuples, and
 * fills configuration collections through the object under test. Failed COM calls are recorded as
 * test failures without ending the helper, because the fatal assertions need a function that
 * returns void.
 */
#include "tests/mobiletv/mobiletv_fixture.h"

namespace mobiletvtest {

Bytes Reply(const Bytes& fromByte9)
{
    // Byte 8 of the frame, ahead of the message id at byte 9.
    Bytes payload{0x00};
    payload.insert(payload.end(), fromByte9.begin(), fromByte9.end());
    return Frame(kResource, payload);
}

ResultValues ValuesOf(IMobileTvSignalQualityResults* results)
{
    ResultValues values;
    LONG count = 0;
    EXPECT_EQ(results->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
        ATL::CComPtr<IMobileTvSignalQualityResult> result;
        EXPECT_EQ(results->get_Item(i, &result), S_OK);
        // A missing result is left out, so the list comes out shorter than the count.
        if (!result)
            continue;
        LONG measured = 0, rssi = 0, per = 0;
        EXPECT_EQ(result->get_MeasuredSignals(&measured), S_OK);
        EXPECT_EQ(result->get_Rssi(&rssi), S_OK);
        EXPECT_EQ(result->get_Per(&per), S_OK);
        values.emplace_back(measured, rssi, per);
    }
    return values;
}

ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> MobileTvTest::MakeConfigurations(IMobileTv2* tv,
                                                                                             int count)
{
    ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> configurations;
    EXPECT_EQ(tv->CreateSignalQualityConfigurationCollection(&configurations), S_OK);
    // A null collection ends the loop at once and is returned as null.
    for (int i = 0; i < count && configurations; ++i) {
        ATL::CComPtr<IMobileTvSignalQualityConfiguration> configuration;
        EXPECT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, &configuration), S_OK);
        EXPECT_EQ(configurations->Add(configuration), S_OK);
    }
    return configurations;
}

}  // namespace mobiletvtest
