// The GPS value and result objects: the CW, signal-acquisition and sync results with their
// decoders, the CW parameters and the two receiver configurations with their packets.
#include "tests/gps/gps_fixture.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include "tests/support/typelib_slots.h"
#include "vx_common/ownobject.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscustomerconfiguration.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestparameters.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestresults.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsreceiverconfiguration.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpssignalacquisitionresults.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpssynctestresults.h"

namespace gpstest {
namespace {

using Names = std::vector<std::string>;
// NaN compares false with any number, so a check written as "below the minimum or above the
// maximum" would let it through. The range tables use it to show that the puts refuse it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tests make value objects directly, without a GPS object or an exchange. An object gets the
// test host's subsystem access from Make unless the test asks for one without it.
class GpsValuesTest : public GpsTest {
protected:
    template <class C>
    ATL::CComPtr<ATL::CComObject<C>> Make(bool handOver = true)
    {
        // CreateInstance hands out an object with a reference count of zero, and the CComPtr below
        // takes the first reference. The checks are EXPECTs because an ASSERT cannot return from a
        // function with a result; a failed creation gives a null pointer.
        ATL::CComObject<C>* object = nullptr;
        EXPECT_EQ(ATL::CComObject<C>::CreateInstance(&object), S_OK);
        ATL::CComPtr<ATL::CComObject<C>> held(object);
        if (held && handOver) {
            EXPECT_EQ(held->SetSubsystemAccess(m_host->Access()), S_OK);
        }
        return held;
    }
};

// ---- CW test results -------------------------------------------------------------------

// 15 len len 04 01 xx 01 xx, the wideband block, the narrowband block (with its noise values).
Bytes CwPacket(const Bytes& wideband, const Bytes& narrowband)
{
    // The header takes eight bytes and the blocks follow without a gap, so the narrowband block
    // has no fixed offset: it starts at 8 plus the size of the wideband block.
    Bytes packet(8 + wideband.size() + narrowband.size(), 0x00);
    const BYTE header[] = {0x15, 0x00, 0x00, 0x04, 0x01, 0x00, 0x01, 0x00};
    std::copy(std::begin(header), std::end(header), packet.begin());
    std::copy(wideband.begin(), wideband.end(), packet.begin() + 8);
    std::copy(narrowband.begin(), narrowband.end(), packet.begin() + 8 + wideband.size());
    // The length leaves out the id and the two length bytes. The full packet below has 8 + 12 + 26
    // = 46 bytes, so it is 43, or 0x2B. Only the low byte is set, which holds for packets of up to
    // 258 bytes.
    packet[1] = static_cast<BYTE>(packet.size() - 3);
    return packet;
}

Bytes NoiseValues()
{
    Bytes noise;
    for (unsigned i = 0; i < 9; ++i) {
        // The values are tenths in two bytes, low byte first: i = 0 gives 100, stored as 0x64
        // 0x00, and i = 8 gives 188, stored as 0xBC 0x00.
        const unsigned raw = 100 + 11 * i;  // 10.0, 11.1, ... 18.8
        noise.push_back(static_cast<BYTE>(raw));
        noise.push_back(static_cast<BYTE>(raw >> 8));
    }
    return noise;
}

// Two wideband peaks, one narrowband peak and the noise values.
Bytes FullCwPacket()
{
    // A block is a peak count, a signed 24-bit frequency with its low byte first, and four bytes
    // for a peak: index and SNR in tenths. Here the count is 1, the frequency 0x800000, the lowest
    // 24-bit value, the index 3 and the SNR 0x0064, or 10.0. The noise values come after the
    // peaks.
    Bytes narrowband{0x01, 0x00, 0x00, 0x80, 0x03, 0x00, 0x64, 0x00};
    const Bytes noise = NoiseValues();
    narrowband.insert(narrowband.end(), noise.begin(), noise.end());
    // The wideband frequency bytes FF FF FF are -1, the smallest step below zero. The peaks are
    // index 7 with 0x012D = 301 tenths and index 9 with 0x00C8 = 200 tenths.
    return CwPacket({0x02, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x2D, 0x01, 0x09, 0x00, 0xC8, 0x00}, narrowband);
}

struct PeakValue {
    long index;
    double snr;
};

std::vector<PeakValue> PeaksOf(IGpsCwTestPeaks* peaks)
{
    // A null collection or a failing count gives an empty list. A peak that cannot be fetched
    // stays in the list as -1 and -1.0, so the list keeps the length that the collection reported
    // and the comparison fails on the entry.
    std::vector<PeakValue> values;
    long count = 0;
    if (!peaks || peaks->get_Count(&count) != S_OK)
        return values;
    for (long i = 1; i <= count; ++i) {
        ATL::CComPtr<IGpsCwTestPeak> peak;
        PeakValue value{-1, -1.0};
        if (peaks->get_Item(i, &peak) == S_OK) {
            peak->get_Index(&value.index);
            peak->get_Snr(&value.snr);
        }
        values.push_back(value);
    }
    return values;
}

// What a result object shows: the two frequencies and the first and last noise values as
// their HRESULTs (and values), and the peaks.
struct CwView {
    // The results start as E_FAIL, so a field that was not filled in cannot pass for S_OK or for
    // an absent value.
    HRESULT wideband = E_FAIL, narrowband = E_FAIL, noise0 = E_FAIL, noise8 = E_FAIL;
    double widebandValue = 0, narrowbandValue = 0, noise0Value = 0, noise8Value = 0;
    std::vector<PeakValue> widebandPeaks, narrowbandPeaks;
};

CwView ViewOf(IGpsCwTestResults* results)
{
    CwView view;
    view.wideband = results->get_WidebandCenterFrequency(&view.widebandValue);
    view.narrowband = results->get_NarrowbandCenterFrequency(&view.narrowbandValue);
    view.noise0 = results->get_CarrierAverageNoise(0, &view.noise0Value);
    view.noise8 = results->get_CarrierAverageNoise(8, &view.noise8Value);
    ATL::CComPtr<IGpsCwTestPeaks> peaks;
    EXPECT_EQ(results->get_GpsCwTestWidebandPeaks(&peaks), S_OK);
    view.widebandPeaks = PeaksOf(peaks);
    // The pointer is released before it is used as an output again: the address operator of
    // CComPtr expects an empty pointer, and the first collection's reference would be lost
    // otherwise.
    peaks.Release();
    EXPECT_EQ(results->get_GpsCwTestNarrowbandPeaks(&peaks), S_OK);
    view.narrowbandPeaks = PeaksOf(peaks);
    return view;
}

void ExpectNew(const CwView& view)
{
    // An absent value is an error of its own and not a zero, so that a caller can tell it from a
    // measured 0.0. The collections are there in this state, only without entries.
    EXPECT_EQ(view.wideband, kErrValueAbsent);
    EXPECT_EQ(view.narrowband, kErrValueAbsent);
    EXPECT_EQ(view.noise0, kErrValueAbsent);
    EXPECT_TRUE(view.widebandPeaks.empty());
    EXPECT_TRUE(view.narrowbandPeaks.empty());
}

TEST_F(GpsValuesTest, ACwPacketWithoutBlocksGivesEmptyCollectionsAndNoValues)
{
    auto results = Make<CGpsCwTestResults>();
    // Two zero counts are the whole content. A block without peaks has no frequency bytes either,
    // and a narrowband block without peaks has no noise values, which leaves 8 + 1 + 1 = 10 bytes.
    ASSERT_EQ(results->SetPacketData(CwPacket({0x00}, {0x00})), S_OK);
    ASSERT_EQ(CwPacket({0x00}, {0x00}).size(), 10u);
    ExpectNew(ViewOf(results));
    ExpectFailureWithText(kErrValueAbsent, "not hold", [&] {
        double value = 0;
        return results->get_WidebandCenterFrequency(&value);
    });
}

TEST_F(GpsValuesTest, ACwPacketGivesItsFrequenciesPeaksAndNoise)
{
    auto results = Make<CGpsCwTestResults>();
    ASSERT_EQ(results->SetPacketData(FullCwPacket()), S_OK);
    const CwView view = ViewOf(results);
    EXPECT_EQ(view.wideband, S_OK);
    EXPECT_NEAR(view.widebandValue, -9.756e-7, 1e-10);
    // One step is 16.368 / 2^24, so the raw -1 gives about -9.756e-7. The narrowband value is
    // -2^23 steps, which is half of 16.368 with a minus sign: -8.184.
    EXPECT_DOUBLE_EQ(view.widebandValue, -16.368 / 16777216.0);
    EXPECT_EQ(view.narrowband, S_OK);
    EXPECT_DOUBLE_EQ(view.narrowbandValue, -8.184);
    ASSERT_EQ(view.widebandPeaks.size(), 2u);
    EXPECT_EQ(view.widebandPeaks[0].index, 7);
    // The SNR is held as a float: 30.1 rounded to a float and widened again is 30.100000381469727.
    // The 20.0 and 10.0 of the other peaks are exact in a float and come back unchanged.
    EXPECT_EQ(view.widebandPeaks[0].snr, 30.100000381469727);
    EXPECT_EQ(view.widebandPeaks[1].index, 9);
    EXPECT_EQ(view.widebandPeaks[1].snr, 20.0);
    ASSERT_EQ(view.narrowbandPeaks.size(), 1u);
    EXPECT_EQ(view.narrowbandPeaks[0].index, 3);
    EXPECT_EQ(view.narrowbandPeaks[0].snr, 10.0);
    EXPECT_EQ(view.noise0, S_OK);
    EXPECT_DOUBLE_EQ(view.noise0Value, 10.0);
    EXPECT_EQ(view.noise8, S_OK);
    EXPECT_DOUBLE_EQ(view.noise8Value, 18.8);

    double value = 0;
    // The noise index runs from 0 to 8, unlike the peak collections, which count from 1.
    EXPECT_EQ(results->get_CarrierAverageNoise(9, &value), kErrOutOfRange);
    EXPECT_EQ(results->get_CarrierAverageNoise(-1, &value), kErrOutOfRange);
    EXPECT_EQ(results->get_CarrierAverageNoise(0, nullptr), kErrNullPointer);
    EXPECT_EQ(results->get_WidebandCenterFrequency(nullptr), kErrNullPointer);
    EXPECT_EQ(results->get_GpsCwTestWidebandPeaks(nullptr), kErrNullPointer);
}

TEST_F(GpsValuesTest, APacketThatIsNoCwResultOrEndsEarlyChangesNothing)
{
    const Bytes full = FullCwPacket();
    std::vector<Bytes> refused;
    // The cuts leave the length byte at 43, so it no longer agrees with the size. They end in the
    // header, in the blocks and between the noise values.
    for (size_t length = 0; length < full.size(); ++length)
        refused.emplace_back(full.begin(), full.begin() + length);
    Bytes syncId = full;
    syncId[0] = 0x14;
    refused.push_back(syncId);
    // Bytes 3, 4 and 6 must be 04, 01 and 01; with 02 in any of them the packet is no CW result.
    // Bytes 5 and 7 are the open ones of the header and are not tried.
    for (size_t at : {3u, 4u, 6u}) {
        Bytes fixed = full;
        fixed[at] = 0x02;
        refused.push_back(fixed);
    }
    // A count past the end of an otherwise whole packet.
    refused.push_back(CwPacket({0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00}, {0x00}));

    for (const Bytes& packet : refused) {
        SCOPED_TRACE(testing::Message() << "length " << packet.size());
        // A fresh object for each packet makes the check below meaningful: a peak or a frequency
        // taken over before the refusal would show, and nothing can be left from an earlier
        // packet.
        auto results = Make<CGpsCwTestResults>();
        ExpectFailureWithText(kErrNotAResultPacket, "result packet", [&] { return results->SetPacketData(packet); });
        ExpectNew(ViewOf(results));
    }
}

TEST_F(GpsValuesTest, ThePeakCollectionCountsIndexesFromOneAndEnumeratesInOrder)
{
    auto results = Make<CGpsCwTestResults>();
    ASSERT_EQ(results->SetPacketData(FullCwPacket()), S_OK);
    ATL::CComPtr<IGpsCwTestPeaks> peaks;
    ASSERT_EQ(results->get_GpsCwTestWidebandPeaks(&peaks), S_OK);
    long count = 0;
    ASSERT_EQ(peaks->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    ATL::CComPtr<IGpsCwTestPeak> peak;
    // Index 0 lies before the first entry and 3 behind the last of the two. The two misses have
    // different results, and they are the general COM codes rather than the library's own.
    EXPECT_EQ(peaks->get_Item(0, &peak), E_INVALIDARG);
    EXPECT_EQ(peaks->get_Item(3, &peak), E_FAIL);
    EXPECT_EQ(peaks->get_Count(nullptr), E_POINTER);

    ATL::CComPtr<IUnknown> enumeratorObject;
    ASSERT_EQ(peaks->get__NewEnum(&enumeratorObject), S_OK);
    ATL::CComQIPtr<IEnumVARIANT> enumerator(enumeratorObject);
    ASSERT_TRUE(enumerator);
    std::vector<long> indexes;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    // Next takes one entry at a time and answers S_FALSE at the end, which stops the loop.
    while (enumerator->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        // The smart pointer takes a reference of its own, so the peak stays valid when
        // VariantClear drops the one held by the variant. An entry of another type would leave it
        // null and put -1 into the list.
        ATL::CComQIPtr<IGpsCwTestPeak> entry(item.pdispVal);
        long index = -1;
        if (entry)
            entry->get_Index(&index);
        indexes.push_back(index);
        VariantClear(&item);
    }
    EXPECT_EQ(indexes, (std::vector<long>{7, 9}));

    // The same collection with a new reference on every call.
    ATL::CComPtr<IGpsCwTestPeaks> again;
    ASSERT_EQ(results->get_GpsCwTestWidebandPeaks(&again), S_OK);
    // The raw pointers are compared: peaks that a client already holds belong to the same
    // collection object that the getter gives out later.
    EXPECT_EQ(again.p, peaks.p);
}

TEST_F(GpsValuesTest, APeakNeedsItsCollectionsSubsystemAccess)
{
    // An added peak is an object of its own and is given the collection's access. Without one
    // AddPeak fails before it adds, so the count stays 0 instead of showing a peak that cannot be
    // used.
    auto lonely = Make<CGpsCwTestPeaks>(false);
    EXPECT_EQ(lonely->AddPeak(1, 2.5f), kErrNoSubsystemAccess);
    long count = -1;
    lonely->get_Count(&count);
    EXPECT_EQ(count, 0);

    auto peaks = Make<CGpsCwTestPeaks>();
    EXPECT_EQ(peaks->AddPeak(1, 2.5f), S_OK);
    peaks->get_Count(&count);
    EXPECT_EQ(count, 1);
}

// Without a subsystem access a CW result never made its collections: their getters fail and
// hand out nothing.
TEST_F(GpsValuesTest, ACwResultWithoutSubsystemAccessHandsOutNoCollection)
{
    auto results = Make<CGpsCwTestResults>(false);
    // The pointer starts as 1, so the check sees that the failing getter writes a null. It is a
    // raw pointer on purpose: a CComPtr would call Release on that address if the getter left it
    // alone.
    IGpsCwTestPeaks* peaks = reinterpret_cast<IGpsCwTestPeaks*>(1);
    EXPECT_EQ(results->get_GpsCwTestWidebandPeaks(&peaks), kErrNoSubsystemAccess);
    EXPECT_EQ(peaks, nullptr);
    peaks = reinterpret_cast<IGpsCwTestPeaks*>(1);
    EXPECT_EQ(results->get_GpsCwTestNarrowbandPeaks(&peaks), kErrNoSubsystemAccess);
    EXPECT_EQ(peaks, nullptr);
}

// ---- signal-acquisition and sync results -------------------------------------------------

TEST_F(GpsValuesTest, SignalAcquisitionResultsKeepTheOrderTheyWereAddedIn)
{
    auto results = Make<CGpsSignalAcquisitionResults>();
    long count = -1;
    ASSERT_EQ(results->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    // The satellite numbers go in as 12 and then 5, so a collection sorted by number would give
    // itself away.
    EXPECT_EQ(results->AddResult(12, 30.0), S_OK);
    EXPECT_EQ(results->AddResult(5, 41.5), S_OK);
    ASSERT_EQ(results->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    const struct {
        long svId;
        double cno;
    } expected[] = {{12, 30.0}, {5, 41.5}};
    for (long i = 0; i < 2; ++i) {
        ATL::CComPtr<IGpsSignalAcquisitionResult> result;
        // The array counts from 0 and the collection from 1: round 0 reads item 1 and expects 12
        // with 30.0.
        ASSERT_EQ(results->get_Item(i + 1, &result), S_OK);
        long svId = 0;
        double cno = 0;
        EXPECT_EQ(result->get_SvId(&svId), S_OK);
        EXPECT_EQ(result->get_CNo(&cno), S_OK);
        EXPECT_EQ(svId, expected[i].svId);
        EXPECT_EQ(cno, expected[i].cno);
        EXPECT_EQ(result->get_SvId(nullptr), kErrNullPointer);
    }

    auto lonely = Make<CGpsSignalAcquisitionResults>(false);
    // As with the peaks, an entry cannot be added without the access, and the failed call leaves
    // the count at 0.
    EXPECT_EQ(lonely->AddResult(1, 1.0), kErrNoSubsystemAccess);
    lonely->get_Count(&count);
    EXPECT_EQ(count, 0);
}

struct SyncView {
    // The fields start at -1 because a new sync result reads as zeros. A getter that wrote nothing
    // would otherwise look like a correct zero.
    long state = -1;
    double times[5] = {-1, -1, -1, -1, -1};
};

SyncView ViewOf(IGpsSyncTestResults* results)
{
    SyncView view;
    results->get_State(&view.state);
    results->get_OnTime(&view.times[0]);
    results->get_StartTime(&view.times[1]);
    results->get_CodeSyncTime(&view.times[2]);
    results->get_BitSyncTime(&view.times[3]);
    results->get_FrameSyncTime(&view.times[4]);
    return view;
}

// The packet has 32 bytes, so its length is 29, or 0x1D. Byte 3 is the state, and five 32-bit
// times follow from offset 4 with the low byte first; 10 27 00 00 is 10000. The last eight bytes
// hold 1 to 8, so a decoder that read a time from the wrong place would not find a zero there.
const Bytes kSyncPacket{0x14, 0x1D, 0x00, 0x02, 0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00,
                        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 1,    2,    3,    4,    5,    6,    7,    8};

TEST_F(GpsValuesTest, TheSyncPacketGivesItsStateAndUnsignedTimes)
{
    auto results = Make<CGpsSyncTestResults>();
    ASSERT_EQ(results->SetPacketData(kSyncPacket), S_OK);
    const SyncView view = ViewOf(results);
    EXPECT_EQ(view.state, 2);
    EXPECT_EQ(view.times[0], 10000.0);
    // This time and the one two lines down have their top bit set. Read as signed numbers they
    // would be -2147483648 and -1.
    EXPECT_EQ(view.times[1], 2147483648.0);
    EXPECT_EQ(view.times[2], 1.0);
    EXPECT_EQ(view.times[3], 4294967295.0);
    EXPECT_EQ(view.times[4], 0.0);
    EXPECT_EQ(results->get_FrameSyncTime(nullptr), kErrNullPointer);
}

TEST_F(GpsValuesTest, ARefusedSyncPacketKeepsTheZeros)
{
    // State 5 is refused although the rest of the packet is whole, so the state is judged before a
    // time is stored: the times below are still zero.
    Bytes stateFive = kSyncPacket;
    stateFive[3] = 5;
    Bytes otherId = kSyncPacket;
    otherId[0] = 0x15;
    std::vector<Bytes> refused{stateFive, otherId};
    // The cuts from 24 bytes up still hold the state and the five times, but they are refused too.
    // The packet has to be there to its end, not just up to the last value used.
    for (size_t length = 0; length < kSyncPacket.size(); ++length)
        refused.emplace_back(kSyncPacket.begin(), kSyncPacket.begin() + length);
    for (const Bytes& packet : refused) {
        SCOPED_TRACE(testing::Message() << "length " << packet.size());
        auto results = Make<CGpsSyncTestResults>();
        ExpectFailureWithText(kErrNotAResultPacket, "result packet", [&] { return results->SetPacketData(packet); });
        const SyncView view = ViewOf(results);
        EXPECT_EQ(view.state, 0);
        for (double time : view.times)
            EXPECT_EQ(time, 0.0);
    }
}

// ---- CW test parameters ------------------------------------------------------------------

TEST_F(GpsValuesTest, CwParameterCountsTakeZeroTo255AndWindowsAreStoredAsTrueOrFalse)
{
    auto parameters = Make<CGpsCwTestParameters>();
    // A new object has both windows off and the four counts at zero.
    EXPECT_EQ(parameters->GetWidebandHanningWindow(), VARIANT_FALSE);
    EXPECT_EQ(parameters->GetNarrowbandHanningWindow(), VARIANT_FALSE);
    EXPECT_EQ(parameters->GetWidebandPeaks(), 0);
    EXPECT_EQ(parameters->GetWidebandAdjacentSamples(), 0);
    EXPECT_EQ(parameters->GetNarrowbandPeaks(), 0);
    EXPECT_EQ(parameters->GetNarrowbandAdjacentSamples(), 0);

    ASSERT_EQ(parameters->put_NarrowbandHanningWindow(1), S_OK);
    // A put of 1 comes back as VARIANT_TRUE, which is -1. The two configurations do the opposite
    // and store a set flag as 1.
    EXPECT_EQ(parameters->GetNarrowbandHanningWindow(), VARIANT_TRUE);
    // The window is switched on first, so the false read below is the result of the put and not
    // the start value.
    ASSERT_EQ(parameters->put_WidebandHanningWindow(VARIANT_TRUE), S_OK);
    ASSERT_EQ(parameters->put_WidebandHanningWindow(0), S_OK);
    EXPECT_EQ(parameters->GetWidebandHanningWindow(), VARIANT_FALSE);

    // The four counts share one rule, so the table pairs each put with its getter and the loop
    // runs the same steps on them. A pair that crossed two counts would test neither properly.
    const struct {
        const char* name;
        std::function<HRESULT(long)> put;
        std::function<long()> get;
    } counts[] = {
        {"wideband peaks", [&](long v) { return parameters->put_WidebandPeaks(v); },
         [&] { return parameters->GetWidebandPeaks(); }},
        {"wideband samples", [&](long v) { return parameters->put_WidebandAdjacentSamples(v); },
         [&] { return parameters->GetWidebandAdjacentSamples(); }},
        {"narrowband peaks", [&](long v) { return parameters->put_NarrowbandPeaks(v); },
         [&] { return parameters->GetNarrowbandPeaks(); }},
        {"narrowband samples", [&](long v) { return parameters->put_NarrowbandAdjacentSamples(v); },
         [&] { return parameters->GetNarrowbandAdjacentSamples(); }},
    };
    for (const auto& count : counts) {
        SCOPED_TRACE(count.name);
        // 255 is stored first, so the refused 256 and -1 have something to destroy: the value read
        // after them must still be 255. Zero is tried last because it is also the start value and
        // would prove nothing on a new object.
        EXPECT_EQ(count.put(255), S_OK);
        EXPECT_EQ(count.get(), 255);
        ExpectFailureWithText(kErrOutOfRange, "range", [&] { return count.put(256); });
        ExpectFailureWithText(kErrOutOfRange, "range", [&] { return count.put(-1); });
        EXPECT_EQ(count.get(), 255);
        EXPECT_EQ(count.put(0), S_OK);
        EXPECT_EQ(count.get(), 0);
    }
}

TEST_F(GpsValuesTest, OnlyTheLibrarysOwnParameterAndConfigurationObjectsAreRecognised)
{
    auto parameters = Make<CGpsCwTestParameters>();
    auto customer = Make<CGpsCustomerConfiguration>();
    auto receiver = Make<CGpsReceiverConfiguration>();
    // OwnObjectOf goes from a COM pointer back to the C++ object. It must return the very object
    // for the right class and null for another, even when that other class is one of the library's
    // own: a wrong match would treat the memory of one class as the other.
    EXPECT_EQ(vx::OwnObjectOf<CGpsCwTestParameters>(parameters->GetUnknown()), parameters.p);
    EXPECT_EQ(vx::OwnObjectOf<CGpsCustomerConfiguration>(customer->GetUnknown()), customer.p);
    EXPECT_EQ(vx::OwnObjectOf<CGpsReceiverConfiguration>(receiver->GetUnknown()), receiver.p);
    EXPECT_EQ(vx::OwnObjectOf<CGpsCustomerConfiguration>(receiver->GetUnknown()), nullptr);
    EXPECT_EQ(vx::OwnObjectOf<CGpsCwTestParameters>(customer->GetUnknown()), nullptr);
}

// ---- configurations ----------------------------------------------------------------------

// One property of a configuration, put and read back as a double.
struct Property {
    const char* name;
    std::function<HRESULT(double)> put;
    std::function<double()> get;
};

template <class I>
Property DoubleProperty(const char* name, I* object, HRESULT (STDMETHODCALLTYPE I::*put)(double),
                        HRESULT (STDMETHODCALLTYPE I::*get)(double*))
{
    // The functions copy the plain object pointer and take no reference, so the configuration must
    // live longer than the property list. The start value -12345 shows a getter that does not
    // write.
    return {name, [=](double v) { return (object->*put)(v); }, [=] {
                double v = -12345;
                (object->*get)(&v);
                return v;
            }};
}

template <class I>
Property LongProperty(const char* name, I* object, HRESULT (STDMETHODCALLTYPE I::*put)(LONG),
                      HRESULT (STDMETHODCALLTYPE I::*get)(LONG*))
{
    // The cast drops fractions and is undefined for NaN or a value outside a LONG, so cases for
    // these properties use whole numbers in range. NaN belongs to the double properties only.
    return {name, [=](double v) { return (object->*put)(static_cast<LONG>(v)); }, [=] {
                LONG v = -12345;
                (object->*get)(&v);
                return static_cast<double>(v);
            }};
}

template <class I>
Property FlagProperty(const char* name, I* object, HRESULT (STDMETHODCALLTYPE I::*put)(VARIANT_BOOL),
                      HRESULT (STDMETHODCALLTYPE I::*get)(VARIANT_BOOL*))
{
    return {name, [=](double v) { return (object->*put)(static_cast<VARIANT_BOOL>(v)); }, [=] {
                // The start value is neither 0, 1 nor -1, so an unwritten flag differs from both
                // ways of storing a true.
                VARIANT_BOOL v = 12345;
                (object->*get)(&v);
                return static_cast<double>(v);
            }};
}

// The value read back has its own field because it can differ from the one put: a flag put as -1
// reads as 1, and an elevation mask of 10.0 reads as 9.84375. Refused cases carry 0 there, which
// is not looked at.
struct RangeCase {
    const char* property;
    double value;
    bool accepted;
    double readBack;  // when accepted
};

void CheckRanges(const std::vector<Property>& properties, const std::vector<RangeCase>& cases)
{
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " " << c.value);
        // The property is found by its name. The assertion stops the check at a name that is in no
        // list, such as a misspelt one, instead of calling through a null pointer.
        const Property* property = nullptr;
        for (const Property& p : properties)
            if (std::string(p.name) == c.property)
                property = &p;
        ASSERT_NE(property, nullptr);
        // The cases run in order on one object, so this is whatever the last accepted case left.
        // After 655.35, the refused 655.36 must still read 655.35.
        const double before = property->get();
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(property->put(c.value), c.accepted ? S_OK : kErrOutOfRange);
        const std::string text = TakeErrorText();
        // A text is there exactly when the put was refused: a success must not leave one behind
        // either.
        EXPECT_EQ(text.empty(), c.accepted) << text;
        EXPECT_EQ(property->get(), c.accepted ? c.readBack : before);
    }
}

std::vector<Property> CustomerProperties(IGpsCustomerConfiguration* c)
{
    using I = IGpsCustomerConfiguration;
    // The names must match those in the range cases letter for letter. A property listed here
    // without a case is not tested, so a new one needs its entry in both places.
    return {
        DoubleProperty("OscillatorQuality", c, &I::put_OscillatorQuality, &I::get_OscillatorQuality),
        DoubleProperty("OscillatorFrequency", c, &I::put_OscillatorFrequency, &I::get_OscillatorFrequency),
        LongProperty("TimeStampPolarity", c, &I::put_TimeStampPolarity, &I::get_TimeStampPolarity),
        FlagProperty("PaBlankingControl", c, &I::put_PaBlankingControl, &I::get_PaBlankingControl),
        LongProperty("PaBlankingSignalPolarity", c, &I::put_PaBlankingSignalPolarity, &I::get_PaBlankingSignalPolarity),
        LongProperty("MaximumClockAcceleration", c, &I::put_MaximumClockAcceleration, &I::get_MaximumClockAcceleration),
        DoubleProperty("CNoRfFrontEndLoss", c, &I::put_CNoRfFrontEndLoss, &I::get_CNoRfFrontEndLoss),
        FlagProperty("WatchdogControl", c, &I::put_WatchdogControl, &I::get_WatchdogControl),
        FlagProperty("AutosleepControl", c, &I::put_AutosleepControl, &I::get_AutosleepControl),
        LongProperty("Uart2BaudRate", c, &I::put_Uart2BaudRate, &I::get_Uart2BaudRate),
        DoubleProperty("PrmAdjustment", c, &I::put_PrmAdjustment, &I::get_PrmAdjustment),
        LongProperty("UtcLeapSeconds", c, &I::put_UtcLeapSeconds, &I::get_UtcLeapSeconds),
        FlagProperty("CalibrationControl", c, &I::put_CalibrationControl, &I::get_CalibrationControl),
        FlagProperty("PpsOutput", c, &I::put_PpsOutput, &I::get_PpsOutput),
        LongProperty("PpsPolarity", c, &I::put_PpsPolarity, &I::get_PpsPolarity),
    };
}

TEST_F(GpsValuesTest, CustomerConfigurationPutsKeepTheirRanges)
{
    auto configuration = Make<CGpsCustomerConfiguration>();
    // The limits follow the packet fields. The quality is in hundredths in 16 bits, up to 65535 /
    // 100 = 655.35, and the front-end loss in tenths in a byte, up to 25.5. PrmAdjustment is a
    // signed 32-bit fraction in steps of 2^-32: -0.5 is the lowest value, while 0.5 would be 2^31
    // and no longer fits, so the range is open at the top.
    const std::vector<RangeCase> cases = {
        {"OscillatorQuality", 0.0, true, 0.0},
        {"OscillatorQuality", 655.35, true, 655.35},
        {"OscillatorQuality", 655.36, false, 0},
        {"OscillatorQuality", -0.01, false, 0},
        {"OscillatorQuality", kNaN, false, 0},
        {"OscillatorFrequency", 4294967295.0, true, 4294967295.0},
        {"OscillatorFrequency", 4294967296.0, false, 0},
        {"OscillatorFrequency", -1.0, false, 0},
        {"OscillatorFrequency", kNaN, false, 0},
        {"TimeStampPolarity", 1, true, 1},
        {"TimeStampPolarity", 2, false, 0},
        {"TimeStampPolarity", -1, false, 0},
        {"PaBlankingControl", -1, true, 1},
        {"PaBlankingControl", 0, true, 0},
        {"PaBlankingSignalPolarity", 1, true, 1},
        {"PaBlankingSignalPolarity", 2, false, 0},
        {"MaximumClockAcceleration", 65535, true, 65535},
        {"MaximumClockAcceleration", 65536, false, 0},
        {"MaximumClockAcceleration", -1, false, 0},
        {"CNoRfFrontEndLoss", 25.5, true, 25.5},
        {"CNoRfFrontEndLoss", 25.6, false, 0},
        {"CNoRfFrontEndLoss", -0.1, false, 0},
        {"WatchdogControl", 5, true, 1},
        {"AutosleepControl", VARIANT_TRUE, true, 1},
        {"Uart2BaudRate", 9, true, 9},
        {"Uart2BaudRate", 10, false, 0},
        {"Uart2BaudRate", -1, false, 0},
        {"PrmAdjustment", -0.5, true, -0.5},
        {"PrmAdjustment", 0.4999, true, 0.4999},
        {"PrmAdjustment", 0.5, false, 0},
        {"PrmAdjustment", -0.5001, false, 0},
        {"PrmAdjustment", kNaN, false, 0},
        {"UtcLeapSeconds", 255, true, 255},
        {"UtcLeapSeconds", 256, false, 0},
        {"UtcLeapSeconds", -1, false, 0},
        {"CalibrationControl", 1, true, 1},
        {"PpsOutput", -1, true, 1},
        {"PpsPolarity", 1, true, 1},
        {"PpsPolarity", 2, false, 0},
    };
    // The doubles come back as they were put, such as 0.4999: the object keeps the value itself
    // and scales it only when it writes a packet.
    CheckRanges(CustomerProperties(configuration), cases);

    double value = 0;
    EXPECT_EQ(configuration->get_OscillatorQuality(nullptr), kErrNullPointer);
    EXPECT_EQ(configuration->GetPacketData(nullptr), kErrNullPointer);
    (void)value;
}

Bytes CustomerPacket()
{
    // The packet has 27 bytes and a length of 24, or 0x18. Numbers have their low byte first:
    // 0x0096 is 150 hundredths, or 1.5, and 0x7B is 123 tenths, or 12.3. The PrmAdjustment bytes
    // give 0x80000000, which is -2^31 steps of 2^-32, or -0.5.
    return {0xDC, 0x18, 0x00, 0x00,
            0x96, 0x00,              // OscillatorQuality 1.5
            0x40, 0x42, 0x0F, 0x00,  // OscillatorFrequency 1000000
            0x01, 0x07, 0x01,        // polarity 1, blanking on (stored 1), signal polarity 1
            0x34, 0x12,              // MaximumClockAcceleration 0x1234
            0x7B,                    // CNoRfFrontEndLoss 12.3
            0x01, 0x00, 0x05,        // watchdog, autosleep, UART 2 code 5
            0x00, 0x00, 0x00, 0x80,  // PrmAdjustment -0.5
            0x12, 0x01, 0x01, 0x01};
}

TEST_F(GpsValuesTest, ACustomerPacketReadIsWrittenBackFieldForField)
{
    auto configuration = Make<CGpsCustomerConfiguration>();
    Bytes packet;
    ASSERT_EQ(configuration->GetPacketData(&packet), S_OK);
    // A new object writes a whole packet with zeros in its fields. The id is 0xDD, not the 0xDC of
    // a packet that is read.
    Bytes empty(27, 0x00);
    empty[0] = 0xDD;
    empty[1] = 0x18;
    EXPECT_EQ(packet, empty);

    const Bytes read = CustomerPacket();
    ASSERT_EQ(configuration->SetPacketData(read), S_OK);
    double quality = 0, loss = 0, prm = 0;
    VARIANT_BOOL blanking = 0;
    configuration->get_OscillatorQuality(&quality);
    configuration->get_CNoRfFrontEndLoss(&loss);
    configuration->get_PrmAdjustment(&prm);
    configuration->get_PaBlankingControl(&blanking);
    EXPECT_DOUBLE_EQ(quality, 1.5);
    EXPECT_DOUBLE_EQ(loss, 12.3);
    EXPECT_EQ(prm, -0.5);
    EXPECT_EQ(blanking, 1);

    // The buffer holds a stray byte before the call. It must be gone afterwards: the packet
    // replaces the old content and is not appended to it.
    Bytes written{0x55};
    ASSERT_EQ(configuration->GetPacketData(&written), S_OK);
    // Apart from the id, the packet comes back as it was read. The scaled values survive the way
    // through a double and back: 12.3 becomes 123 again and not 122.
    Bytes expected = read;
    expected[0] = 0xDD;
    expected[11] = 0x01;  // a flag goes back as 1
    EXPECT_EQ(written, expected);

    // Scaled doubles are truncated: 0.29 gives 28 hundredths.
    ASSERT_EQ(configuration->put_OscillatorQuality(0.29), S_OK);
    ASSERT_EQ(configuration->GetPacketData(&written), S_OK);
    EXPECT_EQ(written[4], 28);
    EXPECT_EQ(written[5], 0);
}

TEST_F(GpsValuesTest, AMalformedCustomerPacketStopsAtItsFirstBadField)
{
    Bytes badUart = CustomerPacket();
    // Byte 18 is the UART 2 code, and 10 is one above the highest accepted one.
    badUart[18] = 10;
    auto configuration = Make<CGpsCustomerConfiguration>();
    ExpectFailureWithText(kErrConfigurationPacket, "malformed", [&] { return configuration->SetPacketData(badUart); });
    double quality = 0;
    // The variables start with values that the object does not hold, so the zeros checked below
    // were really read.
    VARIANT_BOOL autosleep = 5;
    long uart = -1, acceleration = 0, leap = -1;
    configuration->get_OscillatorQuality(&quality);
    configuration->get_MaximumClockAcceleration(&acceleration);
    configuration->get_AutosleepControl(&autosleep);
    configuration->get_Uart2BaudRate(&uart);
    configuration->get_UtcLeapSeconds(&leap);
    // There is no way back to the state before the call: the fields in front of the bad one keep
    // the packet's values. After a failure the object is a mixture, and a caller who needs the old
    // settings has to keep a copy.
    EXPECT_DOUBLE_EQ(quality, 1.5);
    EXPECT_EQ(acceleration, 0x1234);
    EXPECT_EQ(autosleep, 0);
    EXPECT_EQ(uart, 0);  // not taken, nor anything after it
    EXPECT_EQ(leap, 0);

    Bytes shortPacket = CustomerPacket();
    shortPacket.pop_back();
    // This packet has its full 27 bytes and only the length byte is wrong, so the length is
    // checked against the expected 24 as well as the size of the data.
    Bytes shortLength = CustomerPacket();
    shortLength[1] = 23;
    Bytes otherId = CustomerPacket();
    // 0xDD is the id that this very object writes. A written packet therefore cannot be fed
    // straight back in.
    otherId[0] = 0xDD;
    const struct {
        const char* name;
        Bytes packet;
        // The id is judged before the length: an empty packet has no id and counts as another
        // packet, while a cut one with the right id counts as malformed.
        HRESULT expected;
    } cases[] = {{"26 bytes", shortPacket, kErrConfigurationPacket},
                 {"length 23", shortLength, kErrConfigurationPacket},
                 {"id 0xDD", otherId, kErrOtherPacket},
                 {"empty", {}, kErrOtherPacket}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case: these four packets are refused before the first field, so
        // the quality is still 0.0 and not the 1.5 from the packet.
        auto fresh = Make<CGpsCustomerConfiguration>();
        ExpectFailureWithText(c.expected, "GPS", [&] { return fresh->SetPacketData(c.packet); });
        double value = -1;
        fresh->get_OscillatorQuality(&value);
        EXPECT_EQ(value, 0.0);
    }
}

std::vector<Property> ReceiverProperties(IGpsReceiverConfiguration* r)
{
    using I = IGpsReceiverConfiguration;
    // As with the customer configuration, the names tie these entries to the range cases, and the
    // object has to outlive the list.
    return {
        FlagProperty("DgpsCorrections", r, &I::put_DgpsCorrections, &I::get_DgpsCorrections),
        LongProperty("DgpsMaximumInterval", r, &I::put_DgpsMaximumInterval, &I::get_DgpsMaximumInterval),
        LongProperty("ServerMode", r, &I::put_ServerMode, &I::get_ServerMode),
        FlagProperty("UseFdic", r, &I::put_UseFdic, &I::get_UseFdic),
        LongProperty("AltitudeHoldMode", r, &I::put_AltitudeHoldMode, &I::get_AltitudeHoldMode),
        LongProperty("MaximumClockFrequencyUncertainty", r, &I::put_MaximumClockFrequencyUncertainty,
                     &I::get_MaximumClockFrequencyUncertainty),
        LongProperty("MaximumClockAcceleration", r, &I::put_MaximumClockAcceleration, &I::get_MaximumClockAcceleration),
        LongProperty("MaximumUserAcceleration", r, &I::put_MaximumUserAcceleration, &I::get_MaximumUserAcceleration),
        DoubleProperty("ElevationMask", r, &I::put_ElevationMask, &I::get_ElevationMask),
        LongProperty("PdopMask", r, &I::put_PdopMask, &I::get_PdopMask),
        LongProperty("PdopMask2d", r, &I::put_PdopMask2d, &I::get_PdopMask2d),
        LongProperty("TimestampEventEdge", r, &I::put_TimestampEventEdge, &I::get_TimestampEventEdge),
        LongProperty("OperationalMode", r, &I::put_OperationalMode, &I::get_OperationalMode),
    };
}

TEST_F(GpsValuesTest, ReceiverConfigurationPutsKeepTheirRangesAndQuantiseTheElevationMask)
{
    auto configuration = Make<CGpsReceiverConfiguration>();
    // The elevation mask is a signed byte in steps of 90 / 128 = 0.703125 degrees, cut towards
    // zero. 10.0 is 14.2 steps and becomes 14, or 9.84375; -0.5 is less than one step and becomes
    // 0. -90.0 is -128 steps and fits, but 90.0 would be 128 and does not. 1e300 has to be refused
    // before it is turned into an integer.
    const std::vector<RangeCase> cases = {
        {"DgpsCorrections", -1, true, 1},
        {"DgpsMaximumInterval", 255, true, 255},
        {"DgpsMaximumInterval", 256, false, 0},
        {"ServerMode", 1, true, 1},
        {"ServerMode", 2, false, 0},
        {"UseFdic", 3, true, 1},
        {"AltitudeHoldMode", 4, true, 4},
        {"AltitudeHoldMode", 5, false, 0},
        {"AltitudeHoldMode", -1, false, 0},
        {"MaximumClockFrequencyUncertainty", 65535, true, 65535},
        {"MaximumClockFrequencyUncertainty", 65536, false, 0},
        {"MaximumClockAcceleration", 0, true, 0},
        {"MaximumClockAcceleration", -1, false, 0},
        {"MaximumUserAcceleration", 65536, false, 0},
        {"ElevationMask", 10.0, true, 9.84375},
        {"ElevationMask", -90.0, true, -90.0},
        {"ElevationMask", 89.9, true, 89.296875},
        {"ElevationMask", -0.5, true, 0.0},
        {"ElevationMask", 90.0, false, 0},
        {"ElevationMask", -90.01, false, 0},
        {"ElevationMask", kNaN, false, 0},
        {"ElevationMask", 1e300, false, 0},
        {"PdopMask", 255, true, 255},
        {"PdopMask", 256, false, 0},
        {"PdopMask2d", -1, false, 0},
        {"TimestampEventEdge", 1, true, 1},
        {"TimestampEventEdge", 2, false, 0},
        {"OperationalMode", 2, true, 2},
        {"OperationalMode", 3, false, 0},
    };
    CheckRanges(ReceiverProperties(configuration), cases);
}

Bytes ReceiverPacket()
{
    // The unread bytes are filled with values other than zero, so a decoder that took one of them
    // would show it. The three 16-bit values at offsets 10 to 15 are 10000, 1000 and 100, low byte
    // first, and the elevation byte 0xFF is -1 as a signed byte.
    return {0x04, 0x18, 0x00, 0x00,
            0x01, 0x1E, 0x01,  // DGPS on, interval 30, server mode 1
            0xAA,              // not read
            0x01, 0x03,        // FDIC on, altitude hold 3
            0x10, 0x27, 0xE8, 0x03, 0x64, 0x00,
            0xFF,  // elevation mask -1 step
            0x0C,  // PDOP mask 12
            0xBB,  // not read
            0x08, 0x01,
            0xCC, 0xDD, 0xEE, 0xFF,  // not read
            0x02,                    // operational mode 2
            0x99};                   // not read
}

TEST_F(GpsValuesTest, ValueObjectsTraceIntoTheHostThatWasHandedToThem)
{
    auto configuration = Make<CGpsCustomerConfiguration>();
    // This object was given no host. Its put must still work: tracing is an extra, and only the
    // record of the call is missing.
    auto quiet = Make<CGpsReceiverConfiguration>(false);
    // The log is cleared after both objects are made, so that records from handing over the access
    // are not in the way.
    m_host->ClearLog();
    configuration->put_OscillatorQuality(1.0);
    Bytes packet;
    configuration->GetPacketData(&packet);
    EXPECT_EQ(quiet->put_PdopMask(3), S_OK);
    int entries = 0;
    for (const auto& record : m_host->LogRecords()) {
        // The object without a host must not trace into some other host, such as one shared by the
        // whole library.
        EXPECT_EQ(record.text.find("CGpsReceiverConfiguration"), std::string::npos) << record.text;
        if (record.text.find("CGpsCustomerConfiguration::put_OscillatorQuality") != std::string::npos ||
            record.text.find("CGpsCustomerConfiguration::GetPacketData") != std::string::npos)
            ++entries;
    }
    // The two traced calls leave four records between them, so a change in how a call is traced
    // changes this number.
    EXPECT_EQ(entries, 4);
}

TEST_F(GpsValuesTest, AReceiverPacketIsReadIgnoringTheUnusedBytesAndWrittenWithZerosThere)
{
    auto configuration = Make<CGpsReceiverConfiguration>();
    Bytes packet;
    ASSERT_EQ(configuration->GetPacketData(&packet), S_OK);
    Bytes empty(27, 0x00);
    // The written id is 0x08 while a packet that is read has 0x04. As with the customer
    // configuration, the two directions are not interchangeable.
    empty[0] = 0x08;
    empty[1] = 0x18;
    EXPECT_EQ(packet, empty);

    ASSERT_EQ(configuration->SetPacketData(ReceiverPacket()), S_OK);
    double mask = 0;
    long uncertainty = 0, mode = 0;
    configuration->get_ElevationMask(&mask);
    configuration->get_MaximumClockFrequencyUncertainty(&uncertainty);
    configuration->get_OperationalMode(&mode);
    // The byte 0xFF is -1 step of 0.703125. Read as unsigned it would be 255 steps, far above 90
    // degrees.
    EXPECT_EQ(mask, -0.703125);
    EXPECT_EQ(uncertainty, 10000);
    EXPECT_EQ(mode, 2);

    ASSERT_EQ(configuration->GetPacketData(&packet), S_OK);
    Bytes expected = ReceiverPacket();
    // The expected packet is the one read, with the other id and zeros at the seven unread
    // offsets. The object does not remember those bytes, so they cannot be passed through.
    expected[0] = 0x08;
    for (size_t unused : {7u, 18u, 21u, 22u, 23u, 24u, 26u})
        expected[unused] = 0x00;
    EXPECT_EQ(packet, expected);

    ASSERT_EQ(configuration->put_ElevationMask(10.0), S_OK);
    ASSERT_EQ(configuration->GetPacketData(&packet), S_OK);
    // 10.0 is 14 steps, or 0x0E. The -90.0 below is -128 steps, whose signed byte is 0x80, the
    // lowest there is.
    EXPECT_EQ(packet[16], 0x0E);
    ASSERT_EQ(configuration->put_ElevationMask(-90.0), S_OK);
    ASSERT_EQ(configuration->GetPacketData(&packet), S_OK);
    EXPECT_EQ(packet[16], 0x80);
}

TEST_F(GpsValuesTest, AReceiverPacketWithABadEnumeratedByteKeepsTheFieldsBeforeIt)
{
    Bytes badAltitude = ReceiverPacket();
    // Byte 9 is the altitude hold mode, and 5 is one above its highest value.
    badAltitude[9] = 5;
    auto configuration = Make<CGpsReceiverConfiguration>();
    ExpectFailureWithText(kErrConfigurationPacket, "malformed",
                          [&] { return configuration->SetPacketData(badAltitude); });
    VARIANT_BOOL dgps = 0, fdic = 0;
    long interval = 0, server = 0, altitude = -1, uncertainty = -1;
    configuration->get_DgpsCorrections(&dgps);
    configuration->get_DgpsMaximumInterval(&interval);
    configuration->get_ServerMode(&server);
    configuration->get_UseFdic(&fdic);
    configuration->get_AltitudeHoldMode(&altitude);
    configuration->get_MaximumClockFrequencyUncertainty(&uncertainty);
    // The fields are taken in packet order up to the bad byte. The four in front of it have the
    // packet's values, while the altitude mode and the uncertainty behind it still have the zeros
    // of a new object.
    EXPECT_EQ(dgps, 1);
    EXPECT_EQ(interval, 30);
    EXPECT_EQ(server, 1);
    EXPECT_EQ(fdic, 1);
    EXPECT_EQ(altitude, 0);
    EXPECT_EQ(uncertainty, 0);

    Bytes badMode = ReceiverPacket();
    // Byte 25 is the last one read. With the error there, all the other fields have already been
    // taken over.
    badMode[25] = 3;
    auto other = Make<CGpsReceiverConfiguration>();
    EXPECT_EQ(other->SetPacketData(badMode), kErrConfigurationPacket);
    long edge = 0, mode = -1;
    other->get_TimestampEventEdge(&edge);
    other->get_OperationalMode(&mode);
    EXPECT_EQ(edge, 1);  // everything before byte 25 was taken
    EXPECT_EQ(mode, 0);

    // The object that was filled halfway is used again. That does no harm, as only the result
    // codes are checked: the wrong id is told apart from a packet that is one byte short.
    Bytes otherId = ReceiverPacket();
    otherId[0] = 0x08;
    EXPECT_EQ(other->SetPacketData(otherId), kErrOtherPacket);
    Bytes shortPacket = ReceiverPacket();
    shortPacket.resize(26);
    EXPECT_EQ(other->SetPacketData(shortPacket), kErrConfigurationPacket);
}

// Every packet decoder, fed cut, foreign and random packets: a failure with its text or a
// success, never a crash.
TEST_F(GpsValuesTest, HostilePacketsNeverCrashADecoder)
{
    const struct {
        const char* name;
        Bytes valid;
        // Each call decodes into a new object, so what one packet leaves behind cannot decide how
        // the next one is handled.
        std::function<HRESULT(const Bytes&)> decode;
    } decoders[] = {
        {"CW", FullCwPacket(), [&](const Bytes& p) { return Make<CGpsCwTestResults>()->SetPacketData(p); }},
        {"sync", kSyncPacket, [&](const Bytes& p) { return Make<CGpsSyncTestResults>()->SetPacketData(p); }},
        {"customer", CustomerPacket(),
         [&](const Bytes& p) { return Make<CGpsCustomerConfiguration>()->SetPacketData(p); }},
        {"receiver", ReceiverPacket(),
         [&](const Bytes& p) { return Make<CGpsReceiverConfiguration>()->SetPacketData(p); }},
    };
    CRandomBytes random(99);
    for (const auto& decoder : decoders) {
        SCOPED_TRACE(decoder.name);
        std::vector<Bytes> packets;
        // The cuts start with the empty packet, where even the id byte is missing.
        for (size_t length = 0; length < decoder.valid.size(); ++length)
            packets.emplace_back(decoder.valid.begin(), decoder.valid.begin() + length);
        for (int i = 0; i < 64; ++i) {
            Bytes scrambled = decoder.valid;
            // Byte 0 keeps the right id. With a random one nearly all these packets would be
            // turned away at the id and the checks behind it would hardly be reached.
            for (size_t b = 1; b < scrambled.size(); ++b)
                scrambled[b] = random.Next();
            packets.push_back(scrambled);
        }
        Bytes wrongId = decoder.valid;
        // Flipping the top bit turns 0x15 into 0x95, 0x14 into 0x94, 0xDC into 0x5C and 0x04 into
        // 0x84; none of them is an id that one of the four decoders takes.
        wrongId[0] ^= 0x80;
        packets.push_back(wrongId);
        for (const Bytes& packet : packets) {
            SetErrorInfo(0, nullptr);
            const HRESULT hr = decoder.decode(packet);
            const std::string text = TakeErrorText();
            if (FAILED(hr)) {
                EXPECT_FALSE(text.empty()) << std::hex << hr;
            }
            // Random content may happen to be valid, so success is allowed too. Any other code
            // would mean that an error came up from somewhere other than the decoder's own checks.
            EXPECT_TRUE(hr == S_OK || hr == kErrNotAResultPacket || hr == kErrConfigurationPacket ||
                        hr == kErrOtherPacket)
                << std::hex << hr;
        }
        // The undamaged packet is decoded at the end. It proves that the refusals above come from
        // the damage and not from a decoder that refuses everything.
        EXPECT_EQ(decoder.decode(decoder.valid), S_OK);
    }
}

TEST_F(GpsValuesTest, EachValueObjectSupportsErrorInformationForItsOwnInterfaceOnly)
{
    const struct {
        const char* name;
        // Make's result is a temporary, but this pointer takes its own reference before the
        // temporary goes, so the objects live as long as the table.
        ATL::CComPtr<ISupportErrorInfo> support;
        IID own;
    } objects[] = {
        {"parameters", Make<CGpsCwTestParameters>().p, __uuidof(IGpsCwTestParameters)},
        {"CW results", Make<CGpsCwTestResults>().p, __uuidof(IGpsCwTestResults)},
        {"peaks", Make<CGpsCwTestPeaks>().p, __uuidof(IGpsCwTestPeaks)},
        {"peak", Make<CGpsCwTestPeak>().p, __uuidof(IGpsCwTestPeak)},
        {"satellite", Make<CGpsSignalAcquisitionResult>().p, __uuidof(IGpsSignalAcquisitionResult)},
        {"satellites", Make<CGpsSignalAcquisitionResults>().p, __uuidof(IGpsSignalAcquisitionResults)},
        {"sync", Make<CGpsSyncTestResults>().p, __uuidof(IGpsSyncTestResults)},
        {"customer", Make<CGpsCustomerConfiguration>().p, __uuidof(IGpsCustomerConfiguration)},
        {"receiver", Make<CGpsReceiverConfiguration>().p, __uuidof(IGpsReceiverConfiguration)},
    };
    for (const auto& object : objects) {
        SCOPED_TRACE(object.name);
        ASSERT_TRUE(object.support);
        EXPECT_EQ(object.support->InterfaceSupportsErrorInfo(object.own), S_OK);
        // S_FALSE is the COM answer for an interface without error information. It is a success
        // code, so the check has to compare the exact value and not use SUCCEEDED.
        EXPECT_EQ(object.support->InterfaceSupportsErrorInfo(__uuidof(IGpsTest)), S_FALSE);
        ATL::CComPtr<IUnknown> view;
        EXPECT_EQ(object.support->QueryInterface(object.own, reinterpret_cast<void**>(&view)), S_OK);
        // The pointer must be empty before its address is passed out again, or the first reference
        // would be lost. It is typed as IUnknown although it holds another interface, which is
        // fine as long as it is only released.
        view.Release();
        // The way to hand over a subsystem access has to be reachable through COM too, not only
        // through the C++ class as in Make.
        EXPECT_EQ(object.support->QueryInterface(__uuidof(ISetSubsystemAccess), reinterpret_cast<void**>(&view)), S_OK);
    }
}

TEST(GpsTypeLibrary, TheValueInterfacesKeepTheirSlots)
{
    // The put comes before the get of the same property, so PpsOutput and PpsPolarity give
    // put_PpsOutput, get_PpsOutput, put_PpsPolarity, get_PpsPolarity. The two configurations
    // follow this pattern throughout.
    const auto properties = [](std::initializer_list<const char*> names) {
        Names slots;
        for (const char* name : names) {
            slots.push_back(std::string("put_") + name);
            slots.push_back(std::string("get_") + name);
        }
        return slots;
    };
    // Compiled COM clients call a method by its position in the interface, not by its name.
    // Moving, inserting or removing one would send them to the wrong method, so the lists here fix
    // the order as well as the names. The CW parameters list only puts: the getters used in the
    // tests above belong to the class and are not part of the interface.
    const struct {
        const char* name;
        IID iid;
        Names slots;
    } cases[] = {
        {"IGpsCwTestParameters", __uuidof(IGpsCwTestParameters),
         {"put_WidebandHanningWindow", "put_WidebandPeaks", "put_WidebandAdjacentSamples",
          "put_NarrowbandHanningWindow", "put_NarrowbandPeaks", "put_NarrowbandAdjacentSamples"}},
        {"IGpsCwTestResults", __uuidof(IGpsCwTestResults),
         {"get_WidebandCenterFrequency", "get_GpsCwTestWidebandPeaks", "get_NarrowbandCenterFrequency",
          "get_GpsCwTestNarrowbandPeaks", "get_CarrierAverageNoise"}},
        {"IGpsCwTestPeaks", __uuidof(IGpsCwTestPeaks), {"get_Count", "get_Item", "get__NewEnum"}},
        {"IGpsCwTestPeak", __uuidof(IGpsCwTestPeak), {"get_Index", "get_Snr"}},
        {"IGpsSignalAcquisitionResult", __uuidof(IGpsSignalAcquisitionResult), {"get_SvId", "get_CNo"}},
        {"IGpsSignalAcquisitionResults", __uuidof(IGpsSignalAcquisitionResults),
         {"get_Count", "get_Item", "get__NewEnum"}},
        {"IGpsSyncTestResults", __uuidof(IGpsSyncTestResults),
         {"get_State", "get_OnTime", "get_StartTime", "get_CodeSyncTime", "get_BitSyncTime", "get_FrameSyncTime"}},
        {"IGpsCustomerConfiguration", __uuidof(IGpsCustomerConfiguration),
         properties({"OscillatorQuality", "OscillatorFrequency", "TimeStampPolarity", "PaBlankingControl",
                     "PaBlankingSignalPolarity", "MaximumClockAcceleration", "CNoRfFrontEndLoss", "WatchdogControl",
                     "AutosleepControl", "Uart2BaudRate", "PrmAdjustment", "UtcLeapSeconds", "CalibrationControl",
                     "PpsOutput", "PpsPolarity"})},
        {"IGpsReceiverConfiguration", __uuidof(IGpsReceiverConfiguration),
         properties({"DgpsCorrections", "DgpsMaximumInterval", "ServerMode", "UseFdic", "AltitudeHoldMode",
                     "MaximumClockFrequencyUncertainty", "MaximumClockAcceleration", "MaximumUserAcceleration",
                     "ElevationMask", "PdopMask", "PdopMask2d", "TimestampEventEdge", "OperationalMode"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order comes from the type library itself, so a change made there shows up here even
        // when the C++ classes still compile.
        EXPECT_EQ(vx::test::TypeLibrarySlots(kLibrary, c.iid), vx::test::SlotNames(c.slots));
    }
}

}  // namespace
}  // namespace gpstest
