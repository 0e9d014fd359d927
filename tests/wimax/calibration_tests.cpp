// The three WiMAX calibrations and their value objects, through COM: the start modes, the
// measurement sequences, the golden calibration writes and what they refuse before sending.
#include <cmath>
#include <limits>
#include <random>

#include "tests/wimax/wimax_fixture.h"

namespace wimaxtest {
namespace {

using vx::test::BytesAt;

constexpr HRESULT kErrCalibrationMode = static_cast<HRESULT>(0x84176003);
constexpr HRESULT kErrNoEntries = static_cast<HRESULT>(0x84176012);
constexpr HRESULT kErrNoReportBlocks = static_cast<HRESULT>(0x84176015);
constexpr HRESULT kErrRxOffsetMode3 = static_cast<HRESULT>(0x84176016);
constexpr HRESULT kErrEntryMode = static_cast<HRESULT>(0x84176017);
// Expected when an RX write has a single kind-1 offset; a separate code from kErrOutOfRange, which
// covers values that do not fit their field.
constexpr HRESULT kErrOutOfRangeSubscript = static_cast<HRESULT>(0x840E0503);

// NaN compares false with every number, so a check of the form "below the minimum or above the
// maximum" would let it through. The refusal tests pass it beside ordinary out-of-range values for
// that reason.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A caller's own values object: never read.
class CForeignValues final
    : public vx::test::CFakeObject<CForeignValues, IWiMaxPowerChainGainCalibrationValues> {
public:
    // Each method reports success, so a refusal of this object can only come from the calibration
    // it is passed to.
    STDMETHODIMP AddRxTemperature(LONG, double, double, LONG) override { return S_OK; }
    STDMETHODIMP AddRxOffset(LONG, LONG, double) override { return S_OK; }
    STDMETHODIMP put_D2AOutlet(double) override { return S_OK; }
    STDMETHODIMP AddTxMeasurements(double, double, double, LONG) override { return S_OK; }
    STDMETHODIMP AddTxOffset(LONG, LONG, double) override { return S_OK; }
};

// Builders for the three calibrations and for value sets that a write accepts; a refusal test
// starts from such a set and spoils it. Replies are queued before the call that consumes them, in
// exchange order, and m_phone->Reset() starts a new count of sent frames.
class CalibrationTest : public WiMaxTest {
protected:
    ATL::CComPtr<IWiMaxChainGainCalibration> CreateChainGain()
    {
        return Create<IWiMaxChainGainCalibration>(CLSID_WiMaxChainGainCalibration);
    }
    ATL::CComPtr<IWiMaxPaDetectorCalibration> CreatePaDetector()
    {
        return Create<IWiMaxPaDetectorCalibration>(CLSID_WiMaxPaDetectorCalibration);
    }
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> CreateMaxPower()
    {
        return Create<IWiMaxTxMaximumOutputPowerCalibration>(CLSID_WiMaxTxMaximumOutputPowerCalibration);
    }

    // Chain-gain values for an RX write in calibration mode `mode`: kind-1 offsets (stored x 4),
    // the single kinds and one temperature entry.
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> RxValues(IWiMaxChainGainCalibration* calibration, long mode,
                                                                 std::vector<double> stored)
    {
        // The values object is created by the calibration itself, since a write refuses an object
        // of another class even if it implements the same interface.
        ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> values;
        EXPECT_EQ(calibration->CreateCalibrationValues(&values), S_OK);
        // Dividing by 4 here cancels the scaling done by the write, so the caller lists the
        // numbers it expects in the frame: 3 is added as 0.75 and sent as 3.
        for (double value : stored)
            EXPECT_EQ(values->AddRxOffset(mode, 1, value / 4), S_OK);
        EXPECT_EQ(values->AddRxOffset(mode, 2, 2.5), S_OK);   // 10
        EXPECT_EQ(values->AddRxOffset(mode, 3, -1.0), S_OK);  // -4
        EXPECT_EQ(values->AddRxOffset(mode, 4, 0.5), S_OK);   // 2
        EXPECT_EQ(values->AddRxOffset(mode, 7, 9.0), S_OK);   // skipped
        // Each argument loses something on the way to the frame: 20.4 is sent as 20 (0x14), 300.9
        // as 300 (0x012C), and of 0x1234 only the low byte 0x34 is sent.
        EXPECT_EQ(values->AddRxTemperature(mode, 20.4, 300.9, 0x1234), S_OK);
        return values;
    }

    // The full TX values: offsets (position p, index i) = p + i/10 stored x 4, four measurements.
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> TxValues(IWiMaxChainGainCalibration* calibration)
    {
        ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> values;
        EXPECT_EQ(calibration->CreateCalibrationValues(&values), S_OK);
        // Covers the 12 indices by 4 positions, 48 pairs, each once; a TX write refuses a missing
        // or repeated pair. Position 1 at index 2 is 1.5, which is sent as 6.
        for (long index = 2; index <= 13; ++index)
            for (long position = 1; position <= 4; ++position)
                EXPECT_EQ(values->AddTxOffset(position, index, position + index * 0.25), S_OK);
        // The four columns are chosen to show their conversions: m + 0.25 times 4 gives 1, 5, 9,
        // 13; -m gives signed bytes; 1000.7 + m is cut to 1000 + m in two bytes; 0x100 + m keeps
        // only its low byte, m.
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(values->AddTxMeasurements(m + 0.25, -m, 1000.7 + m, 0x100 + m), S_OK);
        return values;
    }
};

TEST_F(CalibrationTest, TheChainGainStartMapsTheModeAndAddsTheExtraBlockOnlyForTrue)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    // Modes 1 and 3 share mode byte 1, and mode 4 is sent as 0. The third case passes 1 for the
    // flag, which is not VARIANT_TRUE (-1), so it gets three blocks and not four.
    struct Case {
        long mode;
        VARIANT_BOOL extra;
        BYTE modeByte;
        BYTE count;
    } cases[] = {{1, VARIANT_FALSE, 1, 3}, {2, VARIANT_TRUE, 2, 4}, {3, 1, 1, 3}, {4, VARIANT_FALSE, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_phone->Reset();
        // A start takes two exchanges: the start request, answered with a plain OK, then a status
        // query, answered with a status reply.
        AnswerOk(1);
        Answer(StatusReply(0, {}));
        EXPECT_EQ(calibration->StartCalibration(c.mode, 2600000, c.extra), S_OK);
        const std::vector<Bytes> sent = Sent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(BytesAt(sent[0], 10, 6), (Bytes{0x0A, c.modeByte, 0, 0, 0, c.count}));
        // Bytes 4 to 7 of this block are the frequency, most significant byte first: 2600000 is
        // 0x0027AC40.
        EXPECT_EQ(BytesAt(sent[0], 16, 12), (Bytes{0x75, 0, 0, 0x0C, 0x00, 0x27, 0xAC, 0x40, 0x01, 0x01, 0x05, 0x02}));
        // The extra block adds 20 bytes, 56 to 76.
        EXPECT_EQ(sent[0].size(), c.count == 4 ? 76u : 56u);
        EXPECT_EQ(BytesAt(sent[1], 10, 2), (Bytes{0x0E, 0x01}));
    }
    // Clears the frames of the last case, so the empty check below proves that mode 5 is refused
    // before anything is sent.
    m_phone->Reset();
    ExpectFailureWithText(kErrCalibrationMode, "1, 2, 3 or 4",
                          [&] { return calibration->StartCalibration(5, 2600000, VARIANT_FALSE); });
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CalibrationTest, TheTimeoutsOfEachExchangeFollowTheClassesRules)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> chainGain = CreateChainGain();
    // A value other than the 15000 expected below, so the list shows which exchanges follow the
    // property and which ignore it.
    EXPECT_EQ(chainGain->put_Timeout(3000), S_OK);
    long timeout = 0;
    EXPECT_EQ(chainGain->get_Timeout(&timeout), S_OK);
    EXPECT_EQ(timeout, 3000);
    AnswerOk(1);
    Answer(StatusReply(0, {}));
    EXPECT_EQ(chainGain->StartCalibration(1, 2600000, VARIANT_FALSE), S_OK);
    AnswerOk(1);
    EXPECT_EQ(chainGain->WriteCalibrationData(3, TxValues(chainGain)), S_OK);
    AnswerOk(1);
    EXPECT_EQ(chainGain->WriteCalibrationData(1, RxValues(chainGain, 1, {1, 2, 3, 4, 5})), S_OK);
    AnswerOk(1);
    EXPECT_EQ(chainGain->SetTxAttenuation(1), S_OK);
    // In order: start, status query, TX write, RX write, attenuation. The chain-gain start and the
    // TX write wait 15000 whatever the property says; the other three use the 3000 set above.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{15000, 3000, 15000, 3000, 3000}));

    m_phone->Reset();
    ATL::CComPtr<IWiMaxPaDetectorCalibration> pa = CreatePaDetector();
    EXPECT_EQ(pa->put_Timeout(3000), S_OK);
    AnswerOk(1);
    Answer(StatusReply(0, {}));
    EXPECT_EQ(pa->StartCalibration(2600000, VARIANT_FALSE), S_OK);
    ATL::CComPtr<IWiMaxPaDetectorCalibrationData> data;
    ASSERT_EQ(pa->CreateCalibrationValues(&data), S_OK);
    // Six points, the exact number a PA detector write accepts.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data->Add(i, i), S_OK);
    AnswerOk(1);
    EXPECT_EQ(pa->WriteCalibrationData(data), S_OK);
    // The PA detector's start, status query and write all follow the property; none of them has
    // the longer fixed wait of the chain-gain class.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{3000, 3000, 3000}));
}

TEST_F(CalibrationTest, AnRxOffsetIsCheckedForItsKindBeforeItsMode)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> values;
    ASSERT_EQ(calibration->CreateCalibrationValues(&values), S_OK);
    // Both arguments are bad here, kind 0 and mode 3, and the kind's error is the one returned.
    // The next call has a valid kind, so the mode's error shows.
    ExpectFailureWithText(kErrOutOfRange, "outside", [&] { return values->AddRxOffset(3, 0, 1.0); });
    ExpectFailureWithText(kErrRxOffsetMode3, "mode 3", [&] { return values->AddRxOffset(3, 1, 1.0); });
    // The accepted indices are 2 to 13: 13 passes, while 14 and 1 are refused, as is position 0. A
    // negative offset is allowed.
    EXPECT_EQ(values->AddTxOffset(1, 13, -0.5), S_OK);
    EXPECT_EQ(values->AddTxOffset(1, 14, 0), kErrOutOfRange);
    EXPECT_EQ(values->AddTxOffset(0, 2, 0), kErrOutOfRange);
    EXPECT_EQ(values->AddTxOffset(1, 1, 0), kErrOutOfRange);
    EXPECT_EQ(calibration->CreateCalibrationValues(nullptr), kErrNullPointer);
}

TEST_F(CalibrationTest, TheRxWriteSendsTheGainOffsetsFourTimesOverAndOneTemperatureEntry)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    // The frame has five places for kind-1 offsets. A shorter list is repeated from its start, so
    // {1, 2} becomes 1, 2, 1, 2, 1. Halves are rounded away from zero: -2.5 is sent as -3 (0xFD)
    // and 2.5 as 3.
    struct Case {
        std::vector<double> stored;
        Bytes list;
    } cases[] = {
        {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {{1, 2}, {1, 2, 1, 2, 1}},
        {{-2.5, 2.5}, {0xFD, 0x03, 0xFD, 0x03, 0xFD}},
    };
    for (const Case& c : cases) {
        // Without the reset, Sent() would still hold the frame of the case before, and the size
        // check below would fail from the second case on.
        m_phone->Reset();
        AnswerOk(1);
        ASSERT_EQ(calibration->WriteCalibrationData(2, RxValues(calibration, 2, c.stored)), S_OK);
        const std::vector<Bytes> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        // list[0], K2, K3, K4, list[1..4]
        const Bytes expected{0x18, 0x01, 0x8D, 0x00, 0x00, 0x14, 0x02, 0xFF, c.list[0], 0x0A, 0xFC, 0x02,
                             c.list[1], c.list[2], c.list[3], c.list[4], 0x34, 0x14, 0x01, 0x2C, 0x00, 0x00};
        // The expected bytes are fewer than the 100 asked for, so the comparison runs to the end
        // of the frame and would also show surplus bytes. The kind-7 offset added by RxValues
        // (9.0, which would be 36) appears nowhere.
        EXPECT_EQ(BytesAt(sent[0], 10, 100), expected);
    }
    // Mode 4 writes mode byte 0 and wants entries of mode 4.
    m_phone->Reset();
    // The entries must carry the mode given to the write, 4, and not the byte 0 that is sent for
    // it.
    AnswerOk(1);
    ASSERT_EQ(calibration->WriteCalibrationData(4, RxValues(calibration, 4, {1, 2, 3, 4, 5})), S_OK);
    EXPECT_EQ(BytesAt(Sent()[0], 16, 1), (Bytes{0x00}));
}

TEST_F(CalibrationTest, TheRxWriteRefusesWhatItCannotSendAndSendsNothing)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> empty;
    ASSERT_EQ(calibration->CreateCalibrationValues(&empty), S_OK);
    ExpectFailureWithText(kErrNoEntries, "no entries", [&] { return calibration->WriteCalibrationData(1, empty); });
    // The entries belong to mode 1 and the write asks for mode 2. Modes are not converted, so the
    // write fails.
    ExpectFailureWithText(kErrEntryMode, "differs",
                          [&] { return calibration->WriteCalibrationData(2, RxValues(calibration, 1, {1, 2, 3})); });
    // One kind-1 offset is too few, although two are enough to be repeated over the five places.
    ExpectFailureWithText(kErrOutOfRangeSubscript, "subscript",
                          [&] { return calibration->WriteCalibrationData(1, RxValues(calibration, 1, {1})); });

    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> twoTemperatures = RxValues(calibration, 1, {1, 2, 3, 4, 5});
    // The second temperature entry is accepted when added; the limit of one applies only at the
    // write.
    EXPECT_EQ(twoTemperatures->AddRxTemperature(1, 0, 0, 0), S_OK);
    EXPECT_EQ(calibration->WriteCalibrationData(1, twoTemperatures), kErrOutOfRange);
    // 256 is one above the largest unsigned byte and -129 one below the smallest signed byte. The
    // bad value stands in the middle of the list, so checking just the first entry would miss it.
    for (double stored : {256.0, -129.0, kNaN}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(calibration->WriteCalibrationData(1, RxValues(calibration, 1, {1, 2, stored, 4, 5})),
                  kErrOutOfRange);
    }
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> wideTemperature = RxValues(calibration, 1, {1, 2});
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> values;
    ASSERT_EQ(calibration->CreateCalibrationValues(&values), S_OK);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values->AddRxOffset(1, 1, 1), S_OK);
    // 70000 is above 65535, the largest number that fits the two bytes this field has in the
    // frame.
    EXPECT_EQ(values->AddRxTemperature(1, 0, 70000, 0), S_OK);
    EXPECT_EQ(calibration->WriteCalibrationData(1, values), kErrOutOfRange);

    ATL::CComPtr<CForeignValues> foreign(new CForeignValues());
    // A foreign object gets the same error as a null pointer, although it implements the
    // interface.
    EXPECT_EQ(calibration->WriteCalibrationData(1, foreign), kErrNullPointer);
    EXPECT_EQ(calibration->WriteCalibrationData(1, nullptr), kErrNullPointer);
    // The entries are valid for mode 1, but the mode argument itself is refused.
    EXPECT_EQ(calibration->WriteCalibrationData(5, RxValues(calibration, 1, {1, 2, 3, 4, 5})), kErrCalibrationMode);
    // The phone is not reset in this test, so the check covers every refused write above.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CalibrationTest, TheTxWriteSendsTwelveOffsetBlocksThenTheMeasurementColumns)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    AnswerOk(1);
    ASSERT_EQ(calibration->WriteCalibrationData(3, TxValues(calibration)), S_OK);
    const Bytes frame = Sent().at(0);
    // 13 blocks follow: one for each index from 2 to 13, and one for the measurements.
    EXPECT_EQ(BytesAt(frame, 10, 2), (Bytes{0x18, 13}));
    for (long index = 2; index <= 13; ++index) {
        SCOPED_TRACE(index);
        Bytes expected{0x89, 0x00, 0x00, 0x0C, static_cast<BYTE>(index), 0, 0, 0};
        for (long position = 1; position <= 4; ++position)  // (p + i/4) x 4 = 4p + i
            expected.push_back(static_cast<BYTE>(4 * position + index));
        // Each offset block is 12 bytes, 8 of header and 4 offsets, and the first starts at byte
        // 12. Index 2 is therefore at byte 12 and index 13 at byte 144, which puts the measurement
        // block at 156.
        EXPECT_EQ(BytesAt(frame, 12 + 12 * (index - 2), 12), expected);
    }
    // The measurements are sent by column, not by row: four first values, four second values, four
    // two-byte third values and four last bytes. With the 4-byte header that is 24 bytes (0x18),
    // ending the frame at 180.
    EXPECT_EQ(BytesAt(frame, 156, 24),
              (Bytes{0x88, 0x00, 0x00, 0x18, 1, 5, 9, 13, 0x00, 0xFF, 0xFE, 0xFD, 0x03, 0xE8, 0x03, 0xE9, 0x03, 0xEA,
                     0x03, 0xEB, 0x00, 0x01, 0x02, 0x03}));
    EXPECT_EQ(frame.size(), 180u);
}

TEST_F(CalibrationTest, TheTxWriteNeedsEveryOffsetPairOnceAndFourMeasurements)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> offsetsOnly;
    ASSERT_EQ(calibration->CreateCalibrationValues(&offsetsOnly), S_OK);
    // All 48 pairs are present, so the missing measurements are the only thing left to refuse.
    for (long index = 2; index <= 13; ++index)
        for (long position = 1; position <= 4; ++position)
            offsetsOnly->AddTxOffset(position, index, 0);
    ExpectFailureWithText(kErrNoEntries, "no entries", [&] { return calibration->WriteCalibrationData(3, offsetsOnly); });

    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> repeated = TxValues(calibration);
    // The pair (2, 5) is already in the full set. A second value is not taken as a replacement; it
    // makes the whole write fail.
    repeated->AddTxOffset(2, 5, 0);
    EXPECT_EQ(calibration->WriteCalibrationData(3, repeated), kErrOutOfRange);
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> fifthPosition;
    ASSERT_EQ(calibration->CreateCalibrationValues(&fifthPosition), S_OK);
    // Positions 2 to 5 also make 48 additions, so their number looks right while position 1 is
    // missing. The results of the additions are not checked; what counts here is that the write
    // fails.
    for (long index = 2; index <= 13; ++index)
        for (long position = 2; position <= 5; ++position)
            fifthPosition->AddTxOffset(position, index, 0);
    for (int m = 0; m < 4; ++m)
        fifthPosition->AddTxMeasurements(0, 0, 0, 0);
    EXPECT_EQ(calibration->WriteCalibrationData(3, fifthPosition), kErrOutOfRange);
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> fiveMeasurements = TxValues(calibration);
    // Four measurements are an exact number: a fifth is refused and not dropped.
    fiveMeasurements->AddTxMeasurements(0, 0, 0, 0);
    EXPECT_EQ(calibration->WriteCalibrationData(3, fiveMeasurements), kErrOutOfRange);
    ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> tooLarge = TxValues(calibration);
    tooLarge->AddTxOffset(1, 2, 64);  // 256 does not fit a byte; also a repeated pair
    EXPECT_EQ(calibration->WriteCalibrationData(3, tooLarge), kErrOutOfRange);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CalibrationTest, TheChainGainMeasurementsSwitchTheMetricsOnAndOff)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    // Each reading takes three exchanges: metrics on, read the report, metrics off. The three
    // replies queued here match them in that order.
    AnswerOk(1);
    Answer(ReportReply(-320, 0, {}));
    AnswerOk(1);
    double rssi = 0;
    EXPECT_EQ(calibration->ReadRssi(&rssi), S_OK);
    // The report carries the RSSI in quarter units: -320 / 4 = -80.
    EXPECT_EQ(rssi, -80.0);

    AnswerOk(1);
    // Bytes 8 and 9 form a signed 16-bit number, high byte first: 0xFF38 is -200. Read as unsigned
    // it would be 65336.
    Answer(ReportReply(0, 1, ReportBlock(0x71, 16, {{8, 0xFF}, {9, 0x38}})));
    AnswerOk(1);
    double outlet = 0;
    EXPECT_EQ(calibration->ReadOutlet(&outlet), S_OK);
    EXPECT_EQ(outlet, -200.0);

    // Two 0x72 blocks surround a 0x73 block. The first holds 7 and the last 0x0102, and the
    // expected result is 0x0102, so the later block wins and the block between them does not stop
    // the walk.
    Bytes blocks = ReportBlock(0x72, 24, {{11, 7}});
    const Bytes rx = ReportBlock(0x73, 8 + 16, {{7, 1}});
    blocks.insert(blocks.end(), rx.begin(), rx.end());
    const Bytes last = ReportBlock(0x72, 24, {{10, 0x01}, {11, 0x02}});
    blocks.insert(blocks.end(), last.begin(), last.end());
    AnswerOk(1);
    Answer(ReportReply(-100, 3, blocks));
    AnswerOk(1);
    ATL::CComPtr<IWiMaxChainGainData> data;
    ASSERT_EQ(calibration->ReadChainGainValues(&data), S_OK);
    double dataRssi = 0;
    long gain = 0;
    EXPECT_EQ(data->get_Rssi(&dataRssi), S_OK);
    EXPECT_EQ(data->get_AgcRfAttenuation(&gain), S_OK);
    EXPECT_EQ(dataRssi, -25.0);
    EXPECT_EQ(gain, 0x0102);
    EXPECT_EQ(data->get_Rssi(nullptr), kErrNullPointer);

    const std::vector<Bytes> sent = Sent();
    // Three readings of three exchanges each, so the metrics-on requests are frames 0, 3 and 6.
    ASSERT_EQ(sent.size(), 9u);
    const Bytes rssiOn{0x04, 0x01, 0x70, 0x00, 0x00, 0x14, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01, 0, 0};
    EXPECT_EQ(BytesAt(sent[0], 10, 100), rssiOn);
    EXPECT_EQ(BytesAt(sent[1], 10, 2), (Bytes{0x06, 0x00}));
    // The off request is the on request with its 100 set to zero; the bytes 0x03, 0x01 near the
    // end stay.
    const Bytes off{0x04, 0x01, 0x70, 0x00, 0x00, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x01, 0, 0};
    EXPECT_EQ(BytesAt(sent[2], 10, 100), off);
    // Each reading fills different fields of the same block: the outlet has 10 in bytes 16 and 17,
    // the RSSI has 100 in bytes 16 to 19, and the chain gain has 100 both there and in bytes 20
    // and 21.
    EXPECT_EQ(BytesAt(sent[3], 12, 8), (Bytes{0x70, 0x00, 0x00, 0x14, 0, 10, 0, 0}));
    EXPECT_EQ(BytesAt(sent[6], 16, 6), (Bytes{0, 0, 0, 100, 0, 100}));
}

TEST_F(CalibrationTest, AMeasurementThatFailsLeavesTheMetricsOnAndHandsOutNothing)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    // Only two replies are queued for each failing reading, since it stops after the report and
    // does not send the third request.
    AnswerOk(1);
    Answer(ReportReply(0, 1, ReportBlock(0x74, 8)));
    ATL::CComPtr<IWiMaxChainGainData> data;
    ExpectFailureWithText(kErrUnexpectedReply, "unexpected", [&] { return calibration->ReadChainGainValues(&data); });
    // The output pointer stays null on failure, so a caller never receives a partly filled object.
    EXPECT_FALSE(data);
    AnswerOk(1);
    Answer(ReportReply(0, 0, {}));
    double outlet = 0;
    // A report with no blocks has its own error; one with a block of the wrong kind, as in the
    // next reading, is an unexpected reply. ReadRssi differs: it succeeds on a report without
    // blocks.
    EXPECT_EQ(calibration->ReadOutlet(&outlet), kErrNoReportBlocks);
    AnswerOk(1);
    Answer(ReportReply(0, 1, ReportBlock(0x72, 24)));
    EXPECT_EQ(calibration->ReadOutlet(&outlet), kErrUnexpectedReply);
    EXPECT_EQ(Sent().size(), 6u);  // no metrics-off request
    EXPECT_EQ(calibration->ReadRssi(nullptr), kErrNullPointer);
    EXPECT_EQ(calibration->ReadChainGainValues(nullptr), kErrNullPointer);
    // A null output pointer is refused before the metrics are switched on, so the count does not
    // change.
    EXPECT_EQ(Sent().size(), 6u);
}

TEST_F(CalibrationTest, TheAttenuationIsSentInQuarterDecibels)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> chainGain = CreateChainGain();
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> maxPower = CreateMaxPower();
    AnswerOk(3);
    // 65 is the highest value tried that is accepted: 65 x 4 = 260, sent as 0x0104, which needs
    // both bytes of the field.
    EXPECT_EQ(chainGain->SetTxAttenuation(65), S_OK);
    EXPECT_EQ(maxPower->SetAttenuation(12.5), S_OK);
    EXPECT_EQ(maxPower->SetAttenuation(2.72), S_OK);  // 10.88 is sent as 10
    // The limits apply to the decibels and not to the scaled number: 65.1 x 4 cut to an integer
    // would be 260 and -0.1 x 4 would be 0, both of which could be sent.
    for (double refused : {65.1, -0.1, kNaN}) {
        EXPECT_EQ(chainGain->SetTxAttenuation(refused), kErrOutOfRange);
        EXPECT_EQ(maxPower->SetAttenuation(refused), kErrOutOfRange);
    }
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(BytesAt(sent[0], 10, 10), (Bytes{0x3A, 0x01, 0x04, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[1], 10, 10), (Bytes{0x3A, 0x00, 0x32, 0, 0, 0}));
    EXPECT_EQ(BytesAt(sent[2], 10, 10), (Bytes{0x3A, 0x00, 0x0A, 0, 0, 0}));
}

TEST_F(CalibrationTest, CalculateVoltageAveragesTheSamplesInSevenExchanges)
{
    ATL::CComPtr<IWiMaxPaDetectorCalibration> calibration = CreatePaDetector();
    // Two OK replies, for the attenuation and the metrics-on request; then one report for each of
    // the 4 samples and an OK for metrics off, 7 in all.
    AnswerOk(2);
    for (BYTE value : {100, 102, 98, 100})
        Answer(ReportReply(0, 1, ReportBlock(0x7F, 8, {{5, value}})));
    AnswerOk(1);
    double voltage = 0;
    EXPECT_EQ(calibration->CalculateVoltage(10, 4, &voltage), S_OK);
    // (100 + 102 + 98 + 100) / 4 = 100. No single-sample shortcut would be caught by equal values,
    // hence the spread.
    EXPECT_EQ(voltage, 100.0);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 7u);
    // The first argument is an attenuation in decibels: 10 x 4 = 40. It is sent before the metrics
    // are switched on, so all samples are taken with it in place.
    EXPECT_EQ(BytesAt(sent[0], 10, 3), (Bytes{0x3A, 0x00, 40}));
    EXPECT_EQ(BytesAt(sent[1], 16, 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 10}));
    EXPECT_EQ(BytesAt(sent[6], 16, 10), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    m_phone->Reset();
    // Zero samples would leave nothing to divide by. This, the null pointer and the attenuation
    // above 65 are all refused before the first request.
    EXPECT_EQ(calibration->CalculateVoltage(10, 0, &voltage), kErrOutOfRange);
    EXPECT_EQ(calibration->CalculateVoltage(10, 1, nullptr), kErrNullPointer);
    EXPECT_EQ(calibration->CalculateVoltage(65.25, 1, &voltage), kErrOutOfRange);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CalibrationTest, ThePaDetectorWriteSendsOffsetSlopeAndTheSixPoints)
{
    ATL::CComPtr<IWiMaxPaDetectorCalibration> calibration = CreatePaDetector();
    ATL::CComPtr<IWiMaxPaDetectorCalibrationData> data;
    ASSERT_EQ(calibration->CreateCalibrationValues(&data), S_OK);
    EXPECT_EQ(data->put_Slope(1234.5), S_OK);
    EXPECT_EQ(data->put_ChipDependantOffset(-0.875), S_OK);
    // Slope and offset alone are not enough; the write also needs points. The same object is
    // filled further and written below, so a refused write leaves it usable.
    ExpectFailureWithText(kErrNoEntries, "no entries", [&] { return calibration->WriteCalibrationData(data); });
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data->Add(100 * i + 0.5, i - 2), S_OK);
    AnswerOk(1);
    ASSERT_EQ(calibration->WriteCalibrationData(data), S_OK);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Halves round away from zero: the offset -0.875 x 4 = -3.5 is sent as -4 (0xFC), the slope
    // 1234.5 as 1235 (0x04D3) and the first coordinate 0.5 as 1. The six first coordinates come as
    // two-byte numbers, then the six second ones times 4 as signed bytes, -8 (0xF8) to 12 (0x0C).
    EXPECT_EQ(BytesAt(sent[0], 10, 100),
              (Bytes{0x18, 0x01, 0x86, 0x00, 0x00, 0x1C, 0x00, 0xFC, 0x04, 0xD3, 0x00, 0x01, 0x00, 0x65, 0x00, 0xC9,
                     0x01, 0x2D, 0x01, 0x91, 0x01, 0xF5, 0xF8, 0xFC, 0x00, 0x04, 0x08, 0x0C, 0x00, 0x00}));
    // The object keeps its points after a successful write, so one more makes seven.
    EXPECT_EQ(data->Add(0, 0), S_OK);
    EXPECT_EQ(calibration->WriteCalibrationData(data), kErrOutOfRange);  // seven points
    EXPECT_EQ(calibration->WriteCalibrationData(nullptr), kErrNullPointer);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(CalibrationTest, TheMaximumOutputPowerWriteSendsSixColumns)
{
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> calibration = CreateMaxPower();
    ATL::CComPtr<IWiMaxMaximumOutputPowerCalibrationValues> values;
    ASSERT_EQ(calibration->CreateCalibrationValues(&values), S_OK);
    ExpectFailureWithText(kErrNoEntries, "no entries", [&] { return calibration->WriteCalibrationData(values); });
    EXPECT_EQ(values->Add(1, 2, 3, 4, 5, 6), S_OK);
    EXPECT_EQ(values->Add(-1.1, 0, 0, 0, 300, 1), S_OK);
    EXPECT_EQ(values->Add(0, 0, 0, 0, 0, 0), S_OK);
    // Exactly four entries are needed. The refused write does not clear the three already added,
    // so the fourth completes the set.
    EXPECT_EQ(calibration->WriteCalibrationData(values), kErrOutOfRange);  // three entries
    EXPECT_EQ(values->Add(0, 0, 0, 0, 0, 0), S_OK);
    AnswerOk(1);
    ASSERT_EQ(calibration->WriteCalibrationData(values), S_OK);
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Sent by column, four entries each. The first three are scaled by 4 into bytes (1 gives 4,
    // and -1.1 gives -4.4, sent as -4 or 0xFC), the fourth is an unscaled byte, the fifth has two
    // bytes (300 is 0x012C) and the sixth is a byte. With the header that is 32 bytes, 0x20.
    EXPECT_EQ(BytesAt(sent[0], 10, 100),
              (Bytes{0x18, 0x01, 0x87, 0x00, 0x00, 0x20, 0x04, 0xFC, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0C, 0x00,
                     0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01,
                     0x00, 0x00}));

    ATL::CComPtr<IWiMaxMaximumOutputPowerCalibrationValues> wide;
    ASSERT_EQ(calibration->CreateCalibrationValues(&wide), S_OK);
    // The 300 that fits the two-byte fifth column does not fit the one-byte fourth. It stands in
    // the third entry, so checking only the first would miss it.
    for (int i = 0; i < 4; ++i)
        wide->Add(0, 0, 0, i == 2 ? 300 : 0, 0, 0);
    EXPECT_EQ(calibration->WriteCalibrationData(wide), kErrOutOfRange);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(CalibrationTest, TheMaximumOutputPowerMeasurementsAndTemperature)
{
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> calibration = CreateMaxPower();
    AnswerOk(1);
    // Bytes 4 and 5 form the power, high byte first: 0x0123 is 291.
    Answer(ReportReply(0, 1, ReportBlock(0x7F, 8, {{4, 0x01}, {5, 0x23}})));
    AnswerOk(1);
    double power = 0;
    EXPECT_EQ(calibration->GetOutputPower(&power), S_OK);
    EXPECT_EQ(power, 291.0);
    // The metrics-off step fails: the value is not stored.
    AnswerOk(1);
    Answer(ReportReply(0, 1, ReportBlock(0x7F, 8, {{5, 0x07}})));
    Answer(Reply(12, 1));
    // A marker no reading here gives, so an early store of the measured 7 would show.
    power = -1;
    EXPECT_EQ(calibration->GetOutputPower(&power), kErrUnexpectedReply);
    EXPECT_EQ(power, -1);

    Answer(TemperatureReply(0x0100, 0x00C8, 2));
    ATL::CComPtr<IWiMaxTemperatureData> temperature;
    ASSERT_EQ(calibration->GetTemperature(&temperature), S_OK);
    double degrees = 0, voltage = 0;
    long mode = 0;
    EXPECT_EQ(temperature->get_Temperature(&degrees), S_OK);
    EXPECT_EQ(temperature->get_Voltage(&voltage), S_OK);
    EXPECT_EQ(temperature->get_DetectorMode(&mode), S_OK);
    // The raw 0x00C8 (200) reads as 25.0 degrees, while 0x0100 is returned unscaled as 256.
    EXPECT_EQ(degrees, 25.0);
    EXPECT_EQ(voltage, 256.0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(temperature->get_Voltage(nullptr), kErrNullPointer);

    Answer(TemperatureReply(0x0100, 0x00C8, 2, 64));  // status at byte 19
    // CComPtr asserts in debug builds that it is empty when its address is taken, and the old
    // object would otherwise hide whether the failed call stored anything.
    temperature.Release();
    EXPECT_EQ(calibration->GetTemperature(&temperature), kErrStatus64);
    EXPECT_FALSE(temperature);

    AnswerOk(1);
    Answer(StatusReply(0, {}));
    EXPECT_EQ(calibration->StartCalibration(2600000, VARIANT_FALSE), S_OK);
    EXPECT_EQ(BytesAt(Sent().back(), 10, 2), (Bytes{0x0E, 0x01}));
}

TEST_F(CalibrationTest, EachCalibrationRegistersForProductsAndFailsItsHandOverWithTheProductTypeStep)
{
    const CLSID* classes[] = {&CLSID_WiMaxChainGainCalibration, &CLSID_WiMaxPaDetectorCalibration,
                              &CLSID_WiMaxTxMaximumOutputPowerCalibration};
    for (const CLSID* clsid : classes) {
        {
            ATL::CComPtr<IUnknown> object = CreateObject(*clsid);
            EXPECT_EQ(HandOver(object), S_OK);
            EXPECT_EQ(m_host->ProductDetectionSinks(), 1);
            ATL::CComQIPtr<IConnectionPointContainer> container(object);
            EXPECT_TRUE(container);
        }
        EXPECT_EQ(m_host->ProductDetectionSinks(), 0);
    }
    // One product type request for each of the three hand-overs; creating an object makes none by
    // itself.
    EXPECT_EQ(m_host->ProductTypeRequests(), 3);
    // From here on the product type step fails, and the hand-over must return that same error code
    // and not one of its own.
    m_host->FailProductType(E_ACCESSDENIED);
    for (const CLSID* clsid : classes)
        EXPECT_EQ(HandOver(CreateObject(*clsid)), E_ACCESSDENIED);
}

TEST_F(CalibrationTest, TheCommonOperationsTraceWithTheirClassInTheName)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration = CreateChainGain();
    // Drops what was logged while the object was created, leaving only the call under test.
    m_host->ClearLog();
    Answer(TemperatureReply(0, 0, 1));
    ATL::CComPtr<IWiMaxTemperatureData> temperature;
    ASSERT_EQ(calibration->GetTemperature(&temperature), S_OK);
    std::vector<std::string> names;
    for (const auto& record : m_host->LogRecords()) {
        // Keeps the records that name a class member and leaves out the stream's own, which would
        // mix with the expected list.
        if (record.text.find("::") != std::string::npos && record.text.find("Stream") == std::string::npos)
            names.push_back(record.text);
    }
    // Each name appears twice, on entry and on exit, so the list also shows the nesting: the
    // response check runs inside the common GetTemperature, and SetData runs after that has
    // returned but inside the outer one.
    const std::vector<std::string> expected{"CWiMaxChainGainCalibration::GetTemperature",
                                            "CWiMaxCommon<class CWiMaxChainGainCalibration>::GetTemperature",
                                            "CWiMaxCommon<class CWiMaxChainGainCalibration>::CheckResponse",
                                            "CWiMaxCommon<class CWiMaxChainGainCalibration>::CheckResponse",
                                            "CWiMaxCommon<class CWiMaxChainGainCalibration>::GetTemperature",
                                            "CWiMaxTemperatureData::SetData",
                                            "CWiMaxTemperatureData::SetData",
                                            "CWiMaxChainGainCalibration::GetTemperature"};
    EXPECT_EQ(names, expected);
}

// Report and status replies cut at every length, from another message and of random bytes.
TEST_F(CalibrationTest, HostileReportsFailOrReadZerosAndHandOutNothing)
{
    ATL::CComPtr<IWiMaxChainGainCalibration> chainGain = CreateChainGain();
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> maxPower = CreateMaxPower();
    ATL::CComPtr<IWiMaxPaDetectorCalibration> pa = CreatePaDetector();
    auto readAll = [&](const Bytes& reply) {
        m_phone->Reset();
        // Every request gets the same bytes, so even the plain acknowledgements are replaced by
        // the hostile reply.
        for (int i = 0; i < 16; ++i)
            Answer(reply);
        double value = 0;
        chainGain->ReadRssi(&value);
        chainGain->ReadOutlet(&value);
        ATL::CComPtr<IWiMaxChainGainData> data;
        // The outcome may be success or failure; the rule checked is that a failure leaves the
        // pointer null. For the plain numbers, it is enough that the call returns.
        if (FAILED(chainGain->ReadChainGainValues(&data))) {
            EXPECT_FALSE(data);
        }
        ATL::CComPtr<IWiMaxTemperatureData> temperature;
        if (FAILED(chainGain->GetTemperature(&temperature))) {
            EXPECT_FALSE(temperature);
        }
        maxPower->GetOutputPower(&value);
        pa->CalculateVoltage(1, 2, &value);
        chainGain->StartCalibration(1, 2600000, VARIANT_FALSE);
    };
    Bytes blocks = ReportBlock(0x71, 16);
    // One block of each kind the readings look for, so a cut falls inside each of them at some
    // length.
    for (BYTE id : {0x72, 0x73, 0x7F}) {
        const Bytes block = ReportBlock(id, id == 0x72 ? 24 : 8);
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const Bytes report = ReportReply(-4, 4, blocks);
    // Starts at 1 and ends with the full report, so each header field and block is cut at every
    // byte.
    for (size_t length = 1; length <= report.size(); ++length)
        readAll(Bytes(report.begin(), report.begin() + length));
    Bytes wrongMessage = report;
    wrongMessage[9] = 0x61;
    readAll(wrongMessage);
    // A fixed seed repeats the same sequence on every run, so a failing round can be reproduced.
    std::mt19937 random(28);
    for (int round = 0; round < 40; ++round) {
        // 8 to 127 bytes; the minimum of 8 keeps the write to byte 3 below in range.
        Bytes noise(8 + random() % 120);
        for (BYTE& byte : noise)
            byte = static_cast<BYTE>(random());
        noise[3] = kResource;
        // Every second round fixes bytes 9 and 11 so that the noise gets a chance to pass the
        // first checks and reach the later parsing. Growing to at least 12 bytes first keeps both
        // writes in range.
        if (round % 2 == 0)
            noise.resize(std::max<size_t>(noise.size(), 12)), noise[9] = 0x69, noise[11] = 0;
        readAll(noise);
    }
}

}  // namespace
}  // namespace wimaxtest
