// The configuration, the result and both collections, as the station meets them.
#include "tests/mobiletv/mobiletv_fixture.h"

#include "atl/atl.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvconfiguration.h"

namespace mobiletvtest {
namespace {

using Getter = HRESULT (STDMETHODCALLTYPE ICmmbSignalQualityParams::*)(LONG*);
using Putter = HRESULT (STDMETHODCALLTYPE ICmmbSignalQualityParams::*)(LONG);
// Pointers to the getters in parameter order, entry 0 for Parameter1. The comparison of the
// defaults depends on this order.
const Getter kGetters[] = {
    &ICmmbSignalQualityParams::get_Parameter1, &ICmmbSignalQualityParams::get_Parameter2,
    &ICmmbSignalQualityParams::get_Parameter3, &ICmmbSignalQualityParams::get_Parameter4,
    &ICmmbSignalQualityParams::get_Parameter5, &ICmmbSignalQualityParams::get_Parameter6,
    &ICmmbSignalQualityParams::get_Parameter7, &ICmmbSignalQualityParams::get_Parameter8,
};
// The putters in the same order, so that one loop can try them all.
const Putter kPutters[] = {
    &ICmmbSignalQualityParams::put_Parameter1, &ICmmbSignalQualityParams::put_Parameter2,
    &ICmmbSignalQualityParams::put_Parameter3, &ICmmbSignalQualityParams::put_Parameter4,
    &ICmmbSignalQualityParams::put_Parameter5, &ICmmbSignalQualityParams::put_Parameter6,
    &ICmmbSignalQualityParams::put_Parameter7, &ICmmbSignalQualityParams::put_Parameter8,
};

TEST_F(MobileTvTest, AFreshConfigurationIsCmmbWithItsDefaults)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    ATL::CComPtr<IMobileTvSignalQualityConfiguration> configuration;
    ASSERT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, &configuration), S_OK);
    ATL::CComQIPtr<ICmmbSignalQualityParams> parameters(configuration);
    ASSERT_TRUE(parameters);

    LONG type = 0;
    EXPECT_EQ(configuration->get_Type(&type), S_OK);
    EXPECT_EQ(type, kCmmb);
    // Set back to 0 so that the second interface has to write the type itself.
    type = 0;
    EXPECT_EQ(parameters->get_Type(&type), S_OK);
    EXPECT_EQ(type, kCmmb);
    std::vector<long> values;
    // Goes through the raw pointer because the smart pointer has no operator for member pointers.
    // The start value -1 is no default, so a getter that wrote nothing would show.
    for (Getter get : kGetters) {
        LONG value = -1;
        EXPECT_EQ((parameters.p->*get)(&value), S_OK);
        values.push_back(value);
    }
    // Parameter3 and Parameter7 start as 1, the others as 0.
    EXPECT_EQ(values, (std::vector<long>{0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(parameters->put_Parameter1(0x1FF), S_OK);
    LONG value = 0;
    EXPECT_EQ(parameters->get_Parameter1(&value), S_OK);
    // The whole value is stored. It is cut to a byte only when it is sent.
    EXPECT_EQ(value, 0x1FF);
    EXPECT_EQ(configuration->get_Type(nullptr), kErrNullPointer);
    EXPECT_EQ(parameters->get_Type(nullptr), kErrNullPointer);
    EXPECT_EQ(parameters->get_Parameter5(nullptr), kErrNullPointer);
}

TEST(MobileTvConfiguration, AConfigurationOfAnotherTypeRefusesEveryCmmbMember)
{
    ATL::CComObject<CMobileTvSignalQualityConfiguration>* created = nullptr;
    // Built directly, because CreateSignalQualityConfiguration refuses any type but 0xA8 and so
    // can't make this object.
    ASSERT_EQ(ATL::CComObject<CMobileTvSignalQualityConfiguration>::CreateInstance(&created), S_OK);
    // CreateInstance returns the object with a reference count of 0. This first reference keeps it
    // alive and frees it at the end, so it must be taken before any other interface is asked for.
    ATL::CComPtr<IUnknown> holder(created->GetUnknown());
    created->SetType(0xA7);
    ATL::CComQIPtr<IMobileTvSignalQualityConfiguration> configuration(holder);
    ATL::CComQIPtr<ICmmbSignalQualityParams> parameters(holder);
    ASSERT_TRUE(configuration && parameters);

    LONG type = 0;
    EXPECT_EQ(configuration->get_Type(&type), S_OK);
    EXPECT_EQ(type, 0xA7);
    // Cleared so that the write before the refusal can be seen.
    type = 0;
    EXPECT_EQ(parameters->get_Type(&type), kErrNotCmmb);
    EXPECT_EQ(type, 0xA7);  // written before the refusal
    for (Getter get : kGetters) {
        // Reuses the variable for the type, as only the code matters here.
        EXPECT_EQ((parameters.p->*get)(&type), kErrNotCmmb);
        EXPECT_EQ((parameters.p->*get)(nullptr), kErrNotCmmb);  // the type is tested first
    }
    for (Putter put : kPutters)
        EXPECT_EQ((parameters.p->*put)(5), kErrNotCmmb);
}

TEST_F(MobileTvTest, TheConfigurationCollectionAddsClearsAndIndexesFromOne)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> configurations;
    ASSERT_EQ(tv->CreateSignalQualityConfigurationCollection(&configurations), S_OK);
    // Starts at -1, so the zeros expected below must have been written by the getters.
    LONG signals = -1, samples = -1, count = -1;
    EXPECT_EQ(configurations->get_Signals(&signals), S_OK);
    EXPECT_EQ(configurations->get_SampleCount(&samples), S_OK);
    EXPECT_EQ(configurations->get_Count(&count), S_OK);
    EXPECT_EQ(signals, 0);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(count, 0);

    ATL::CComPtr<IMobileTvSignalQualityConfiguration> first, second, item;
    ASSERT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, &first), S_OK);
    ASSERT_EQ(tv->CreateSignalQualityConfiguration(kCmmb, &second), S_OK);
    ASSERT_EQ(configurations->Add(first), S_OK);
    ASSERT_EQ(configurations->Add(second), S_OK);
    EXPECT_EQ(configurations->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(configurations->get_Item(1, &item), S_OK);
    // The same pointer comes back, so the collection hands out the object that was added and not a
    // copy.
    EXPECT_EQ(item, first);
    // Emptied before its address is passed again. The two failing calls must leave it empty.
    item.Release();
    // Index 0 is an invalid argument, while an index past the end, 3 of 2, is a plain failure.
    EXPECT_EQ(configurations->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(configurations->get_Item(3, &item), E_FAIL);
    // The null item is stored without complaint, so Clear has to cope with it as well as with the
    // two real ones.
    EXPECT_EQ(configurations->Add(nullptr), S_OK);
    EXPECT_EQ(configurations->Clear(), S_OK);
    EXPECT_EQ(configurations->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(configurations->get_Signals(nullptr), kErrNullPointer);
    EXPECT_EQ(configurations->get_SampleCount(nullptr), kErrNullPointer);
}

TEST_F(MobileTvTest, TheResultsCollectionIndexesFromOneAndItsResultsRefuseNull)
{
    ATL::CComPtr<IMobileTv2> tv = CreateMobileTv();
    // One block with no nested blocks: enough for a collection of exactly one result.
    m_phone->AnswerNext(Reply({0x61, 0x00, 0x01, 0xA5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00}));
    ASSERT_EQ(tv->StartTune(1), S_OK);
    ATL::CComPtr<IMobileTvSignalQualityResults> results;
    ASSERT_EQ(tv->WaitForTuningResults(10, &results), S_OK) << TakeErrorText();

    ATL::CComPtr<IMobileTvSignalQualityResult> result;
    // With one result, 0 and 2 lie just outside the range and give the same two codes as in the
    // configuration collection.
    EXPECT_EQ(results->get_Item(0, &result), E_INVALIDARG);
    EXPECT_EQ(results->get_Item(2, &result), E_FAIL);
    ASSERT_EQ(results->get_Item(1, &result), S_OK);
    EXPECT_EQ(result->get_Rssi(nullptr), kErrNullPointer);
    EXPECT_EQ(result->get_Per(nullptr), kErrNullPointer);
    EXPECT_EQ(result->get_MeasuredSignals(nullptr), kErrNullPointer);
    ATL::CComQIPtr<ISetSubsystemAccess> access(result);
    // The query leaves the pointer null when the interface is missing. Neither a result nor its
    // collection may offer this one.
    EXPECT_FALSE(access);
    ATL::CComQIPtr<ISetSubsystemAccess> collectionAccess(results);
    EXPECT_FALSE(collectionAccess);
}

}  // namespace
}  // namespace mobiletvtest
