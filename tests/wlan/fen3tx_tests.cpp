// The Fen3 transmitter: its value objects and collections, the operations it forwards to the
// host's transmitter, and its tuning, power-detector and PA-configuration requests.
#include "tests/wlan/fake_transmitter.h"
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

#include <functional>

namespace wlantest {
namespace {

// Exercises an IWlanFen3Tx COM object between a fake host and a fake phone, from the value objects
// it creates down to the bytes it sends and takes back. General transmitter calls go to the object
// in the host's Transmitter slot, while tuning, power-detector and PA requests become frames that
// m_phone records and answers. A test creates the object with CreateFen3, places a transmitter or
// queues an answer, makes the call, then checks the HRESULT, the error text and the recorded calls
// or frames. Transaction numbers run on from request to request, so the order of calls matters
// wherever bytes are compared.
constexpr HRESULT kErrTxDac = static_cast<HRESULT>(0x84173002);
// Status byte 0x02 has this meaning for the two get requests; the reads, writes and sets tested
// here report it as an unknown status.
constexpr HRESULT kErrStatus02 = static_cast<HRESULT>(0x84173008);
// Status byte 0x04 has this meaning for the two set requests; the others report it as an unknown
// status.
constexpr HRESULT kErrStatus04 = static_cast<HRESULT>(0x84173021);
// The tuning write gives status 0x40 this code of its own, where the other requests report
// kErrRequestFailed.
constexpr HRESULT kErrWriteRefused = static_cast<HRESULT>(0x84173029);
constexpr HRESULT kErrHighPowerDetectorOffset = static_cast<HRESULT>(0x84173064);
constexpr HRESULT kErrRangeLowPower = static_cast<HRESULT>(0x84173067);
constexpr HRESULT kErrCalibratedPower = static_cast<HRESULT>(0x84173068);
// Shared by the PA values of a range and those of the PA configuration object, so the code alone
// does not tell which value was out of 0 to 255.
constexpr HRESULT kErrPaConfigurationValue = static_cast<HRESULT>(0x84173069);
// A write needs 1 to 4 ranges; both 0 and 5 end here.
constexpr HRESULT kErrRangeCount = static_cast<HRESULT>(0x84173070);
// Each range of a write needs 1 to 6 calibration results.
constexpr HRESULT kErrCalibrationCount = static_cast<HRESULT>(0x84173071);
// The sub-block carries one result count for all its ranges, so ranges with different counts
// cannot be expressed and are refused.
constexpr HRESULT kErrCalibrationCountDiffers = static_cast<HRESULT>(0x84173072);
constexpr HRESULT kErrPowerDetectorRange = static_cast<HRESULT>(0x84173075);
// Comes from an object that was created without being handed over to the host, even when a
// transmitter is in place.
constexpr HRESULT kErrNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);

using Ranges = IWlanFen3TxTuningPowerRangeResults;

// Adds a range whose twelve values are base, base + 1, ... (calibrated powers kept within 0 to 19).
HRESULT AddRange(Ranges* ranges, long base)
{
    // The fifth and ninth arguments are the calibrated powers. They stay at 5 and 6 because a
    // value above 19 is refused, so a base of 10 would otherwise send 14 and 18 and a base of 20
    // would fail.
    return ranges->AddPowerRange(base, base + 1, base + 2, base + 3, 5, base + 5, base + 6, base + 7, 6, base + 9,
                                 base + 10, base + 11);
}

// Positions count from 1. The result is null when the range does not exist, so a caller that
// dereferences it directly must have added the range before.
ATL::CComPtr<IWlanFen3PaCalibrationResults> ResultsOf(Ranges* ranges, long position)
{
    ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
    ATL::CComPtr<IWlanFen3PaCalibrationResults> results;
    if (SUCCEEDED(ranges->get_Item(position, &range)) && range)
        range->get_PaCalibrationResults(&results);
    return results;
}

// A read reply: N ranges of C records from `records`, lengths as the module writes them.
Bytes TuningReply(BYTE n, BYTE c, const Bytes& records)
{
    // The data length covers the two count bytes and the records, without the padding. One range
    // with one record has 12 + 6 = 18 record bytes, so data is 20.
    const size_t data = 2 + records.size();
    // The sub-block length adds its own 6 header bytes and rounds up to a multiple of 4: for data
    // 20, (6 + 20 + 3) / 4 * 4 = 28.
    const size_t subBlock = (6 + data + 3) / 4 * 4;
    // The four bytes before the sub-block end in the sub-block count 1. In the finished reply
    // these fields start at byte 12, which puts the count at byte 15, the id 0x63 at byte 16, the
    // two lengths at bytes 18 to 21, N and C at bytes 22 and 23, and the first record at byte 24.
    // Tests that patch or cut a reply depend on these positions.
    Bytes fields = {0x00, 0x00, 0x00, 0x01, 0x63, 0x00, static_cast<BYTE>(subBlock >> 8), static_cast<BYTE>(subBlock),
                    static_cast<BYTE>(data >> 8), static_cast<BYTE>(data), n, c};
    fields.insert(fields.end(), records.begin(), records.end());
    // Adds the padding the rounded length promises, at most 3 zero bytes. With 18 record bytes the
    // fields grow from 30 to 32, and the whole reply is 44 bytes long.
    fields.resize(4 + subBlock, 0x00);
    return WlanReply(kModule, 0x33, 0x00, fields);
}

// One range record (bytes in record order) and its calibration records.
Bytes RangeRecord(const Bytes& range, const std::vector<Bytes>& calibrations)
{
    // The range's 12 bytes come first and its calibration records of 6 bytes follow directly, so a
    // second range would start only after the last record of the first.
    Bytes out = range;
    for (const Bytes& record : calibrations)
        out.insert(out.end(), record.begin(), record.end());
    return out;
}

// Record order differs from the order of AddPowerRange: each calibrated power comes after its
// three PA values. Byte 7 holds the power 5 and byte 11 the channel 14 power 6; the distinct
// numbers make a swapped field show up.
const Bytes kRange = {10, 11, 12, 13, 21, 22, 23, 5, 31, 32, 33, 6};

// The error text names the request and the reply (the three reply inserts), not empty slots.
bool CarriesDumps(const std::string& text)
{
    // Inserts left empty give "request: ;". A text without the word at all also counts as having
    // no dumps.
    return text.find("request: ") != std::string::npos && text.find("request: ;") == std::string::npos;
}

// The id lands at byte 16 of the reply, the length byte 0x08 at byte 17 and the values from byte
// 18. The length stays 8 whatever the content holds, and no padding is added, so the reply is
// shorter than its length byte says and the reader has to cope with that.
Bytes ParameterReply(BYTE subBlockId, const Bytes& content)
{
    Bytes fields = {0x00, 0x00, 0x00, 0x01, subBlockId, 0x08};
    fields.insert(fields.end(), content.begin(), content.end());
    return WlanReply(kModule, 0x3B, 0x00, fields);
}

class Fen3TxTest : public WlanTest {
protected:
    // The configuration goes into the host's slot before the object is created. An accessType of 2
    // sends the requests to kWlanServer instead of kModule; with handOver false the object has no
    // access to the host, and its transmitter calls fail with kErrNoSubsystemAccess.
    ATL::CComPtr<IWlanFen3Tx> CreateFen3(long wlanType = 5, long accessType = 1, bool handOver = true)
    {
        m_configuration = MakeFakeConfiguration(wlanType, accessType);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<IWlanFen3Tx>(CLSID_WlanFen3Tx, handOver);
    }

    // The returned pointer is the same object the host hands out, so a test can set its result and
    // value and read back the calls it recorded. The answers argument decides which IWlanTx
    // versions its QueryInterface grants.
    ATL::CComPtr<CFakeTransmitter> PlaceTransmitter(TxInterfaces answers = TxInterfaces::All)
    {
        ATL::CComPtr<CFakeTransmitter> transmitter(new CFakeTransmitter(answers));
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->Unknown());
        return transmitter;
    }

    // The transaction number the next request carries.
    BYTE NextTransaction(IWlanFen3Tx* tx)
    {
        // Drops earlier frames so that the one sent below is the only one. Queued answers go too,
        // so a caller has to set up its own answers after this call.
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
        tx->CreateFen3PaConfiguration(&configuration);
        EXPECT_EQ(tx->SetFen3PaConfiguration(configuration), S_OK);
        const auto frames = m_phone->SentFrames();
        m_phone->Reset();
        // The payload follows 8 header bytes and begins with the transaction number. Zero stands
        // for a request that did not produce exactly one frame.
        return frames.size() == 1 ? frames[0][8] : 0;
    }
};

// ---- value objects -------------------------------------------------------------------------

TEST_F(Fen3TxTest, ReadWriteObjectsCheckTheirRanges)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    ASSERT_EQ(tx->CreateFen3PowerDetectorControl(&control), S_OK);
    ASSERT_EQ(tx->CreateFen3PaConfiguration(&configuration), S_OK);
    // A row pairs a setter with its getter, because the stored value is checked after a refused
    // put as well as after an accepted one.
    struct Case {
        const char* what;
        std::function<HRESULT(long)> put;
        std::function<HRESULT(long*)> get;
        long value;
        HRESULT expected;
        long stored;
    };
    // The order of the rows matters: "range 10" expects the 9 left by the row before it, which
    // shows that a refused value leaves the old one in place. Likewise "TxDac -1" must come before
    // 255 is stored, as it expects the initial 0.
    const Case cases[] = {
        {"range 9", [&](long v) { return control->put_TxPowerDetectorRange(v); },
         [&](long* v) { return control->get_TxPowerDetectorRange(v); }, 9, S_OK, 9},
        {"range 10", [&](long v) { return control->put_TxPowerDetectorRange(v); },
         [&](long* v) { return control->get_TxPowerDetectorRange(v); }, 10, kErrPowerDetectorRange, 9},
        {"TxDac -1", [&](long v) { return control->put_TxDac(v); }, [&](long* v) { return control->get_TxDac(v); },
         -1, kErrTxDac, 0},
        {"TxDac 255", [&](long v) { return control->put_TxDac(v); }, [&](long* v) { return control->get_TxDac(v); },
         255, S_OK, 255},
        {"detector high 256", [&](long v) { return control->put_TxPowerDetectorHigh(v); },
         [&](long* v) { return control->get_TxPowerDetectorHigh(v); }, 256, static_cast<HRESULT>(0x84173077), 0},
        {"detector low 256", [&](long v) { return control->put_TxPowerDetectorLow(v); },
         [&](long* v) { return control->get_TxPowerDetectorLow(v); }, 256, static_cast<HRESULT>(0x84173076), 0},
        {"PA value 3 256", [&](long v) { return configuration->put_TxPaConfigurationValue3(v); },
         [&](long* v) { return configuration->get_TxPaConfigurationValue3(v); }, 256, kErrPaConfigurationValue, 0},
        {"PA value 1 200", [&](long v) { return configuration->put_TxPaConfigurationValue1(v); },
         [&](long* v) { return configuration->get_TxPaConfigurationValue1(v); }, 200, S_OK, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears error information left by the row before, so that a text found after the put can
        // only come from this put.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.put(c.value), c.expected);
        EXPECT_EQ(TakeErrorText().empty(), c.expected == S_OK);
        // A value no property can hold, so a getter that returns S_OK without writing its result
        // is noticed.
        long stored = -99;
        EXPECT_EQ(c.get(&stored), S_OK);
        EXPECT_EQ(stored, c.stored);
        ExpectFailureWithText(kErrNullPointer, "null", [&] { return c.get(nullptr); });
    }
    // The std::function wrappers give the three lambdas one common type; each lambda has its own
    // type, and the loop could not deduce its list without them.
    for (auto create : {std::function<HRESULT()>([&] { return tx->CreateFen3PaConfiguration(nullptr); }),
                        std::function<HRESULT()>([&] { return tx->CreateFen3PowerDetectorControl(nullptr); }),
                        std::function<HRESULT()>([&] { return tx->CreateFen3TxTuningValues(nullptr); })})
        ExpectFailureWithText(kErrNullPointer, "null", create);
}

TEST_F(Fen3TxTest, CollectionsTestTheirItemsValues)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<Ranges> ranges;
    ASSERT_EQ(tx->CreateFen3TxTuningValues(&ranges), S_OK);
    ASSERT_EQ(AddRange(ranges, 0), S_OK);
    long count = 0;
    ranges->get_Count(&count);
    EXPECT_EQ(count, 1);

    // The values stand in the argument order of AddPowerRange: index 3 is the channel 14 low
    // power, 4 and 8 are the calibrated powers, and 5 is the first PA value. The last row holds
    // the upper limits, 19 for calibrated powers and 255 elsewhere, and is the one row that adds a
    // range.
    const struct {
        const char* what;
        long values[12];
        HRESULT expected;
    } rangeCases[] = {
        {"calibrated power 20", {0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0}, kErrCalibratedPower},
        {"calibrated power ch14 20", {0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}, kErrCalibratedPower},
        {"low power ch14 256", {0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0, 0}, kErrRangeLowPower},
        {"PA value -1", {0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, kErrPaConfigurationValue},
        {"calibrated power 19", {255, 255, 255, 255, 19, 255, 255, 255, 19, 255, 255, 255}, S_OK},
    };
    for (const auto& c : rangeCases) {
        SCOPED_TRACE(c.what);
        long before = 0, after = 0;
        ranges->get_Count(&before);
        const long* v = c.values;
        ExpectFailureWithText(c.expected, "", [&] {
            return ranges->AddPowerRange(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
        });
        ranges->get_Count(&after);
        // A refused range must not be left in the collection half added.
        EXPECT_EQ(after - before, c.expected == S_OK ? 1 : 0);
    }

    ATL::CComPtr<IWlanFen3PaCalibrationResults> results = ResultsOf(ranges, 1);
    ASSERT_TRUE(results);
    ranges->get_Count(&count);
    EXPECT_EQ(count, 2);
    results->get_Count(&count);
    EXPECT_EQ(count, 0);  // a new range's collection is empty
    // The values are the channel, the 11b and 11g DAC offsets, then the high and low power
    // detector offsets. Channels run from 1 to 14 and offsets are signed bytes, from -128 to 127.
    // Each offset has its own error code, so the rows also show which argument was tested.
    const struct {
        long values[5];
        HRESULT expected;
    } addCases[] = {
        {{14, -128, 127, -128, 127}, S_OK},
        {{15, 0, 0, 0, 0}, kErrChannel},
        {{0, 0, 0, 0, 0}, kErrChannel},
        {{1, 0, 0, 128, 0}, kErrHighPowerDetectorOffset},
        {{1, -129, 0, 0, 0}, static_cast<HRESULT>(0x84173062)},
        {{1, 0, 128, 0, 0}, static_cast<HRESULT>(0x84173063)},
        {{1, 0, 0, 0, -129}, static_cast<HRESULT>(0x84173065)},
    };
    for (const auto& c : addCases) {
        const long* v = c.values;
        SCOPED_TRACE(v[0]);
        long before = 0, after = 0;
        results->get_Count(&before);
        EXPECT_EQ(results->Add(v[0], v[1], v[2], v[3], v[4]), c.expected);
        results->get_Count(&after);
        EXPECT_EQ(after - before, c.expected == S_OK ? 1 : 0);
    }
    // The range's collection is live: what is added through one reference shows through another.
    ATL::CComPtr<IWlanFen3PaCalibrationResults> again = ResultsOf(ranges, 1);
    // Comparing the raw pointers shows that the range hands out the same collection object each
    // time, not a copy with equal contents.
    EXPECT_EQ(again.p, results.p);
    ASSERT_EQ(again->Add(3, 1, 2, 3, 4), S_OK);
    results->get_Count(&count);
    // One result came from the accepted first row above and one from the Add through the other
    // reference.
    EXPECT_EQ(count, 2);
    ATL::CComPtr<IWlanFen3PaCalibrationResult> item;
    // Items keep the order in which they were added, so the result for channel 3 is the second
    // one.
    ASSERT_EQ(results->get_Item(2, &item), S_OK);
    long channel = 0;
    item->get_Channel(&channel);
    EXPECT_EQ(channel, 3);
    ATL::CComPtr<IWlanFen3PaCalibrationResult> none;
    // Position 0 is an invalid argument, while a position past the end, here 3 of 2, is a plain
    // failure. The pointer stays null after both, which lets it be passed again: CComPtr's address
    // operator asserts that it is empty.
    EXPECT_EQ(results->get_Item(0, &none), E_INVALIDARG);
    EXPECT_EQ(results->get_Item(3, &none), E_FAIL);
    ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> noRange;
    EXPECT_EQ(ranges->get_Item(0, &noRange), E_INVALIDARG);
    EXPECT_EQ(ranges->get_Item(3, &noRange), E_FAIL);
    EXPECT_EQ(results->Clear(), S_OK);
    results->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// ---- forwarding ----------------------------------------------------------------------------

TEST_F(Fen3TxTest, ForwardedCallsReachTheHostsTransmitterUnchanged)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter();
    // A failure code that no other check in these tests uses, so finding it as the result proves
    // that the forward passes the transmitter's own answer through.
    transmitter->result = static_cast<HRESULT>(0x80041234);
    transmitter->value = 77;
    ATL::CComPtr<CFakeTxPerParameters> parameters(new CFakeTxPerParameters());
    long value = 0;
    IWlanTxPerParameters* createdParameters = nullptr;
    IWlanTxBurstRfGains* gains = nullptr;
    IWlanTxBurstDetectorValues* readings = nullptr;
    // The arguments column lists the numbers alone; a pointer argument such as the null one of
    // StartTxBurstTest does not appear in it.
    const struct {
        const char* method;
        std::function<HRESULT()> call;
        std::vector<long> arguments;
    } cases[] = {
        {"StartTxPer", [&] { return tx->StartTxPer(parameters); }, {}},
        {"StartTxCarrierWave", [&] { return tx->StartTxCarrierWave(9); }, {9}},
        {"StartTxContinuousWave", [&] { return tx->StartTxContinuousWave(3, 4, 2); }, {3, 4, 2}},
        {"StopTx", [&] { return tx->StopTx(); }, {}},
        {"CreateTxPerParameters", [&] { return tx->CreateTxPerParameters(&createdParameters); }, {}},
        {"SetPowerControlValue", [&] { return tx->SetPowerControlValue(-5); }, {-5}},
        {"GetPowerControlValue", [&] { return tx->GetPowerControlValue(&value); }, {}},
        {"GetDetectorValue", [&] { return tx->GetDetectorValue(&value); }, {}},
        {"SetDetectorValue", [&] { return tx->SetDetectorValue(1000); }, {1000}},
        {"CreateTxBurstRfGains", [&] { return tx->CreateTxBurstRfGains(&gains); }, {}},
        {"StartTxBurstTest", [&] { return tx->StartTxBurstTest(11, nullptr); }, {11}},
        {"StopTxBurstTest", [&] { return tx->StopTxBurstTest(&readings); }, {}},
        {"SetLadderControl", [&] { return tx->SetLadderControl(4); }, {4}},
        {"GetLadderControl", [&] { return tx->GetLadderControl(&value); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        transmitter->calls.clear();
        // Without this reset, the 77 written by an earlier getter would satisfy the check of a
        // later getter that wrote nothing.
        value = 0;
        EXPECT_EQ(c.call(), transmitter->result);
        ASSERT_EQ(transmitter->calls.size(), 1u);
        EXPECT_EQ(transmitter->calls[0].method, c.method);
        EXPECT_EQ(transmitter->calls[0].arguments, c.arguments);
        // The three methods whose names begin with "Get" return a number, and it has to arrive
        // even though the call itself reports a failure.
        if (std::string(c.method).find("Get") == 0)
            EXPECT_EQ(value, 77);
    }
    // All 14 calls above failed, yet the transmitter was kept: an error from a forwarded call does
    // not lead to a new lookup.
    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Transmitter), 1);  // looked up once
    // The WLAN service is needed just for the lookup, and its reference must be given back
    // although the transmitter is kept.
    EXPECT_EQ(m_host->WlanServiceReferences(), 0);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // The parameter object passes through as it was given.
    transmitter->calls.clear();
    tx->StartTxPer(parameters);
    // The cast goes through IWlanTxPerParameters because an object with several interfaces can
    // have more than one IUnknown pointer, and the comparison is by address.
    EXPECT_EQ(transmitter->calls.at(0).object, static_cast<IUnknown*>(static_cast<IWlanTxPerParameters*>(parameters)));
}

TEST_F(Fen3TxTest, StartTxPerAloneWritesNoTraceRecords)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    PlaceTransmitter();
    // Counts the log records whose text contains the name, so further text around it does not
    // matter.
    auto records = [&](const char* name) {
        long count = 0;
        for (const auto& record : m_host->LogRecords())
            count += record.text.find(name) != std::string::npos ? 1 : 0;
        return count;
    };
    ASSERT_EQ(tx->StopTx(), S_OK);  // the lookup is done
    // Removes what the first call and its lookup may have logged; otherwise the empty log expected
    // after StartTxPer would say nothing about StartTxPer.
    m_host->ClearLog();
    ASSERT_EQ(tx->StartTxPer(nullptr), S_OK);
    EXPECT_TRUE(m_host->LogRecords().empty());
    ASSERT_EQ(tx->StartTxCarrierWave(1), S_OK);
    // A forward that traces writes two records with its name, which shows that the log works and
    // that the silence of StartTxPer is its own.
    EXPECT_EQ(records("CWlanFen3Tx::StartTxCarrierWave"), 2);
}

TEST_F(Fen3TxTest, WithoutAUsableTransmitterNothingIsForwarded)
{
    // The rows differ in where the lookup breaks off: the slot is empty, or it holds an object
    // that does not answer for IWlanTx. The caller sees the same error for both.
    const struct {
        const char* what;
        bool place;
        TxInterfaces answers;
    } cases[] = {
        {"no transmitter object", false, TxInterfaces::All},
        {"an object without IWlanTx", true, TxInterfaces::UnknownOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
        ATL::CComPtr<CFakeTransmitter> transmitter(new CFakeTransmitter(c.answers));
        if (c.place)
            m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->Unknown());
        // The host's counter runs on from row to row, so the check below works with the
        // difference.
        const long requests = m_host->WlanRequests(vx::host::WlanSlot::Transmitter);
        // Two calls show that a failed lookup is not remembered: each asks the host again, so a
        // transmitter that appears later can still be found.
        for (int call = 0; call < 2; ++call)
            ExpectFailureWithText(kErrNoTransmitter, "transmitter", [&] { return tx->StopTx(); });
        EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Transmitter) - requests, 2);  // asked every time
        EXPECT_TRUE(transmitter->calls.empty());
        EXPECT_EQ(m_host->WlanServiceReferences(), 0);
        // The own methods still work.
        ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
        ASSERT_EQ(tx->CreateFen3PaConfiguration(&configuration), S_OK);
        // Starts away from 0, so the 0 read below must have been written by the getter.
        long value = -1;
        configuration->get_TxPaConfigurationValue2(&value);
        EXPECT_EQ(value, 0);
        // Empties the slot so that neither the next row nor the part after the loop finds this
        // row's object.
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
    }

    // A new object is needed here, since one that had already found its transmitter would not have
    // to ask the WLAN service again.
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    m_host->RemoveService(vx::host::Service::Wlan);
    ExpectFailureWithText(kErrNoWlanService, "WLAN", [&] { return tx->StopTx(); });
    m_host->RestoreService(vx::host::Service::Wlan);

    ATL::CComPtr<IWlanFen3Tx> orphan = CreateFen3(5, 1, false);
    // With a working transmitter in place, the missing hand-over is the one thing left that can
    // stop the call.
    ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter();
    EXPECT_EQ(orphan->StopTx(), kErrNoSubsystemAccess);
    EXPECT_TRUE(transmitter->calls.empty());
}

TEST_F(Fen3TxTest, ATransmitterWithoutVersionThreeForwardsTheRest)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter(TxInterfaces::NoTx3);
    // StopTx itself does not need version 3. This first call fails because the lookup asks for the
    // versions together and reports the missing one; what it did get is kept, so the same call
    // succeeds next time.
    ExpectFailureWithText(kErrNoTransmitter, "transmitter", [&] { return tx->StopTx(); });
    EXPECT_TRUE(transmitter->calls.empty());
    EXPECT_EQ(tx->StopTx(), S_OK);
    EXPECT_EQ(tx->StartTxBurstTest(3, nullptr), S_OK);
    long value = 0;
    IWlanTxBurstRfGains* gains = nullptr;
    ExpectFailureWithText(kErrNoTransmitter, "transmitter", [&] { return tx->CreateTxBurstRfGains(&gains); });
    ExpectFailureWithText(kErrNoTransmitter, "transmitter", [&] { return tx->SetLadderControl(1); });
    ExpectFailureWithText(kErrNoTransmitter, "transmitter", [&] { return tx->GetLadderControl(&value); });
    // The two successful calls, StopTx and StartTxBurstTest, are the only ones to arrive; the
    // three that need version 3 stop before the transmitter.
    EXPECT_EQ(transmitter->calls.size(), 2u);
    EXPECT_EQ(m_host->WlanServiceReferences(), 0);
}

TEST_F(Fen3TxTest, EachForwardGoesThroughItsOwnVersionOfTheTransmitter)
{
    // The order of the values counts, because a method is expected to work when its version is not
    // above the highest one the object answers.
    enum Version { Plain, Two, Three };
    long value = 0;
    IWlanTxPerParameters* createdParameters = nullptr;
    IWlanTxBurstRfGains* gains = nullptr;
    IWlanTxBurstDetectorValues* readings = nullptr;
    // Declared before the table because the lambdas hold it by reference; each round of the outer
    // loop puts a new object into it, and the same table then runs against that.
    ATL::CComPtr<IWlanFen3Tx> tx;
    const struct {
        const char* method;
        Version version;
        std::function<HRESULT()> call;
    } methods[] = {
        {"StartTxPer", Plain, [&] { return tx->StartTxPer(nullptr); }},
        {"StartTxCarrierWave", Plain, [&] { return tx->StartTxCarrierWave(1); }},
        {"StartTxContinuousWave", Plain, [&] { return tx->StartTxContinuousWave(1, 2, 3); }},
        {"StopTx", Plain, [&] { return tx->StopTx(); }},
        {"CreateTxPerParameters", Plain, [&] { return tx->CreateTxPerParameters(&createdParameters); }},
        {"SetPowerControlValue", Plain, [&] { return tx->SetPowerControlValue(1); }},
        {"GetPowerControlValue", Plain, [&] { return tx->GetPowerControlValue(&value); }},
        {"GetDetectorValue", Plain, [&] { return tx->GetDetectorValue(&value); }},
        {"SetDetectorValue", Plain, [&] { return tx->SetDetectorValue(1); }},
        {"CreateTxBurstRfGains", Three, [&] { return tx->CreateTxBurstRfGains(&gains); }},
        {"StartTxBurstTest", Two, [&] { return tx->StartTxBurstTest(1, nullptr); }},
        {"StopTxBurstTest", Two, [&] { return tx->StopTxBurstTest(&readings); }},
        {"SetLadderControl", Three, [&] { return tx->SetLadderControl(1); }},
        {"GetLadderControl", Three, [&] { return tx->GetLadderControl(&value); }},
    };
    // Without IWlanTx3, 11 of the 14 methods work and 3 fail. Without IWlanTx2 the version 3
    // methods fail along with the version 2 ones, which leaves 9.
    const struct {
        const char* what;
        TxInterfaces answers;
        Version highest;  // the last version the object answers
    } transmitters[] = {
        {"without IWlanTx3", TxInterfaces::NoTx3, Two},
        {"without IWlanTx2", TxInterfaces::NoTx2, Plain},
    };
    for (const auto& t : transmitters) {
        SCOPED_TRACE(t.what);
        tx = CreateFen3();
        ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter(t.answers);
        // Uses up the one failing call, so that the first method of the table is not the one to
        // receive it.
        EXPECT_EQ(tx->StopTx(), kErrNoTransmitter);  // the fetch reports the missing version once
        for (const auto& m : methods) {
            SCOPED_TRACE(m.method);
            transmitter->calls.clear();
            if (m.version <= t.highest) {
                EXPECT_EQ(m.call(), S_OK);
                EXPECT_EQ(transmitter->Calls(m.method), 1);
            } else {
                ExpectFailureWithText(kErrNoTransmitter, "transmitter", m.call);
                EXPECT_TRUE(transmitter->calls.empty());
            }
        }
        // Releases the object before the count is taken, so a service reference it had failed to
        // return would still show.
        tx.Release();
        EXPECT_EQ(m_host->WlanServiceReferences(), 0);
    }
}

// ---- write ---------------------------------------------------------------------------------

TEST_F(Fen3TxTest, WriteLaysOutTheSubBlock)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    AnswerAllWlanRequests();
    ATL::CComPtr<Ranges> ranges;
    ASSERT_EQ(tx->CreateFen3TxTuningValues(&ranges), S_OK);
    ASSERT_EQ(AddRange(ranges, 10), S_OK);
    ASSERT_EQ(ResultsOf(ranges, 1)->Add(7, -1, 2, -3, 4), S_OK);
    ASSERT_EQ(tx->WriteFen3TxTuningValues(ranges), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    // 8 header bytes and a payload of 32.
    EXPECT_EQ(frames[0].size(), 40u);
    // After the four message bytes comes the sub-block. Its length 0x1C is 28: 6 header bytes and
    // 20 data bytes, rounded up from 26. The data length 0x14 is the two counts, 12 range bytes
    // and one result of 6 bytes. The negative offsets -1 and -3 go out as 0xFF and 0xFD.
    const Bytes expected = {0x01, 0x54, 0x34, 0x01, 0x63, 0x00, 0x00, 0x1C, 0x00, 0x14, 0x01, 0x01,
                            // the range: the calibrated powers after the configuration values
                            10, 11, 12, 13, 15, 16, 17, 5, 19, 20, 21, 6,
                            // its result, then the padding
                            7, 0xFF, 0x02, 0xFD, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(PayloadOf(frames[0]), expected);

    // Four ranges of six results fill the sub-block exactly.
    m_phone->Reset();
    AnswerAllWlanRequests();
    // After the clear, positions start at 1 again, which is why the results go to range i + 1.
    ranges->Clear();
    for (long i = 0; i < 4; ++i) {
        ASSERT_EQ(AddRange(ranges, i), S_OK);
        for (long j = 1; j <= 6; ++j)
            ASSERT_EQ(ResultsOf(ranges, i + 1)->Add(j, 0, 0, 0, 0), S_OK);
    }
    ASSERT_EQ(tx->WriteFen3TxTuningValues(ranges), S_OK);
    const Bytes payload = PayloadOf(m_phone->SentFrames().at(0));
    ASSERT_EQ(payload.size(), 204u);
    // The largest write allowed: 4 * (12 + 6 * 6) = 192 record bytes and 2 counts give the data
    // length 194, or 0xC2. With the 6 header bytes that is 200, or 0xC8, already a multiple of 4,
    // so nothing is padded.
    EXPECT_EQ(Bytes(payload.begin() + 6, payload.begin() + 12), (Bytes{0x00, 0xC8, 0x00, 0xC2, 0x04, 0x06}));
}

TEST_F(Fen3TxTest, WriteRefusesCountsItCannotSend)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<Ranges> ranges;
    ASSERT_EQ(tx->CreateFen3TxTuningValues(&ranges), S_OK);

    // No range, or five: refused before a transaction number is taken.
    BYTE before = NextTransaction(tx);
    ExpectFailureWithText(kErrRangeCount, "", [&] { return tx->WriteFen3TxTuningValues(ranges); });
    for (long i = 0; i < 5; ++i)
        ASSERT_EQ(AddRange(ranges, i), S_OK);
    ExpectFailureWithText(kErrRangeCount, "", [&] { return tx->WriteFen3TxTuningValues(ranges); });
    // A difference of 1 means that neither refused write took a number. The cast lets the
    // comparison wrap from 255 to 0 as the byte in the frame does.
    EXPECT_EQ(NextTransaction(tx), static_cast<BYTE>(before + 1));

    const struct {
        const char* what;
        // One entry for each range, giving its number of results.
        std::vector<long> counts;
        HRESULT expected;
    } cases[] = {
        {"no result", {0}, kErrCalibrationCount},
        {"seven results", {7}, kErrCalibrationCount},
        {"two then three", {2, 3}, kErrCalibrationCountDiffers},
        {"three then two", {3, 3, 2}, kErrCalibrationCountDiffers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ranges->Clear();
        for (size_t i = 0; i < c.counts.size(); ++i) {
            ASSERT_EQ(AddRange(ranges, 0), S_OK);
            // The remainder keeps the channel within 1 to 14 for any count, so the result count
            // alone can cause the refusal; for seven results the channels are 2 to 8.
            for (long j = 1; j <= c.counts[i]; ++j)
                ASSERT_EQ(ResultsOf(ranges, static_cast<long>(i + 1))->Add(1 + j % 14, 0, 0, 0, 0), S_OK);
        }
        before = NextTransaction(tx);
        // Has to follow NextTransaction, which resets the phone. With answers ready, a write that
        // got past the checks would be seen as a success and a sent frame.
        AnswerAllWlanRequests();
        ExpectFailureWithText(c.expected, "", [&] { return tx->WriteFen3TxTuningValues(ranges); });
        // Checked before NextTransaction runs again, because that would clear the list of frames.
        EXPECT_TRUE(m_phone->SentFrames().empty());
        EXPECT_EQ(NextTransaction(tx), static_cast<BYTE>(before + 2));  // the refused write took one
    }
}

TEST_F(Fen3TxTest, WriteAsksTheSecurityCheckFirst)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    AnswerAllWlanRequests();
    m_host->SetSecurityResult(E_ACCESSDENIED);
    // The null argument is wrong as well, so the access error coming back shows that the security
    // check runs before the argument is looked at.
    EXPECT_EQ(tx->WriteFen3TxTuningValues(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    m_host->SetSecurityResult(S_OK);
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->WriteFen3TxTuningValues(nullptr); });
}

// ---- read ----------------------------------------------------------------------------------

TEST_F(Fen3TxTest, ReadBuildsTheRangesInPropertyOrder)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    // The offset bytes are read as signed: 0xFF becomes -1, 0x80 becomes -128 and 0x7F stays 127.
    // The sixth byte of a record has no property and its 0xEE causes no error.
    const Bytes records = RangeRecord(kRange, {{1, 0xFF, 0x80, 0x7F, 0x00, 0xEE}, {14, 1, 2, 3, 4, 0x00}});
    m_phone->AnswerNext(TuningReply(1, 2, records));
    ATL::CComPtr<Ranges> ranges;
    ASSERT_EQ(tx->ReadFen3TxTuningValues(&ranges), S_OK) << TakeErrorText();
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x32, 0x59}));

    ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
    ASSERT_EQ(ranges->get_Item(1, &range), S_OK);
    using Getter = HRESULT (STDMETHODCALLTYPE IWlanFen3TxTuningPowerRangeResult::*)(long*);
    // The expected numbers come from kRange by meaning, not by position: CalibratedPower is its
    // byte 7 and CalibratedPowerCh14 its byte 11.
    const std::pair<Getter, long> properties[] = {
        {&IWlanFen3TxTuningPowerRangeResult::get_RangeHighPower, 10},
        {&IWlanFen3TxTuningPowerRangeResult::get_RangeLowPower, 11},
        {&IWlanFen3TxTuningPowerRangeResult::get_RangeHighPowerCh14, 12},
        {&IWlanFen3TxTuningPowerRangeResult::get_RangeLowPowerCh14, 13},
        {&IWlanFen3TxTuningPowerRangeResult::get_CalibratedPower, 5},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue1, 21},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue2, 22},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue3, 23},
        {&IWlanFen3TxTuningPowerRangeResult::get_CalibratedPowerCh14, 6},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue1Ch14, 31},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue2Ch14, 32},
        {&IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue3Ch14, 33},
    };
    for (const auto& p : properties) {
        long value = -1;
        EXPECT_EQ((range->*p.first)(&value), S_OK);
        EXPECT_EQ(value, p.second);
    }
    ATL::CComPtr<IWlanFen3PaCalibrationResult> first;
    ASSERT_EQ(ResultsOf(ranges, 1)->get_Item(1, &first), S_OK);
    long offsets[4] = {};
    first->get_TxDacOffset11b(&offsets[0]);
    first->get_TxDacOffset11g(&offsets[1]);
    first->get_TxHighPowerDetectorOffset(&offsets[2]);
    first->get_TxLowPowerDetectorOffset(&offsets[3]);
    EXPECT_EQ(offsets[0], -1);
    EXPECT_EQ(offsets[1], -128);
    EXPECT_EQ(offsets[2], 127);
    EXPECT_EQ(offsets[3], 0);

    // Zero ranges are a valid reply and give an empty collection, although a write of zero ranges
    // is refused.
    m_phone->AnswerNext(TuningReply(0, 0, {}));
    ATL::CComPtr<Ranges> empty;
    ASSERT_EQ(tx->ReadFen3TxTuningValues(&empty), S_OK);
    long count = -1;
    empty->get_Count(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(Fen3TxTest, ReadRejectsWhatTheObjectsRefuseOrWhatDidNotCome)
{
    Bytes badPower = kRange;
    // Byte 7 is the calibrated power, and 20 is one above its limit.
    badPower[7] = 20;
    // 44 bytes: the records take bytes 24 to 41 and two padding bytes follow.
    const Bytes full = TuningReply(1, 1, RangeRecord(kRange, {{1, 0, 0, 0, 0, 0}}));
    // The first two replies are well formed, and the error comes from the value object that
    // refuses the number. The others fail in the layout: 24 + 17 bytes lack the last record byte,
    // byte 15 is the sub-block count, byte 16 the id, and a length of 4 in byte 19 cannot hold 20
    // data bytes.
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
        bool dumps;  // the reply inserts
    } cases[] = {
        {"channel 0", TuningReply(1, 1, RangeRecord(kRange, {{0, 0, 0, 0, 0, 0}})), kErrChannel, false},
        {"calibrated power 20", TuningReply(1, 1, RangeRecord(badPower, {{1, 0, 0, 0, 0, 0}})), kErrCalibratedPower,
         false},
        {"records cut short", Bytes(full.begin(), full.begin() + 24 + 17), kErrReplyContent, true},
        {"more ranges than came", TuningReply(3, 1, RangeRecord(kRange, {{1, 0, 0, 0, 0, 0}})), kErrReplyContent, true},
        {"two sub-blocks", [&] { Bytes r = full; r[15] = 2; return r; }(), kErrReplyContent, false},
        {"another sub-block", [&] { Bytes r = full; r[16] = 0x64; return r; }(), kErrReplyContent, false},
        {"shorter than the sub-block id", Bytes(full.begin(), full.begin() + 16), kErrReplyContent, false},
        {"lengths that do not fit", [&] { Bytes r = full; r[19] = 0x04; return r; }(), kErrReplyContent, true},
    };
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        ATL::CComPtr<Ranges> ranges;
        EXPECT_EQ(tx->ReadFen3TxTuningValues(&ranges), c.expected);
        const std::string text = TakeErrorText();
        EXPECT_FALSE(text.empty());
        // The dump column has a meaning just for replies refused because of their content.
        if (c.expected == kErrReplyContent)
            EXPECT_EQ(CarriesDumps(text), c.dumps) << text;
        // A collection that was partly filled before the error must not reach the caller.
        EXPECT_EQ(ranges, nullptr);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->ReadFen3TxTuningValues(nullptr); });
}

TEST_F(Fen3TxTest, RepliesOfTheReadsSurviveHostileBytes)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ForEachHostileReply(*m_phone, TuningReply(1, 1, RangeRecord(kRange, {{1, 0, 0, 0, 0, 0}})),
                        [&](const HostileReply& c) {
                            ATL::CComPtr<Ranges> ranges;
                            const HRESULT hr = tx->ReadFen3TxTuningValues(&ranges);
                            // Cut in the trailing padding the records are all there.
                            if (c.kind == HostileReply::Truncated && c.length >= 24 + 18) {
                                EXPECT_EQ(hr, S_OK);
                                return;
                            }
                            ExpectFailedWithText(hr);
                            EXPECT_EQ(ranges, nullptr);
                        });
    // 0x64 is the block of the power detector control and 0x65 that of the PA configuration. Both
    // go through the same checks, and the id picks the method.
    for (BYTE id : {BYTE{0x64}, BYTE{0x65}}) {
        ForEachHostileReply(*m_phone, ParameterReply(id, {1, 2, 3, 4}), [&](const HostileReply& c) {
            ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
            ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
            const HRESULT hr =
                id == 0x64 ? tx->GetFen3PowerDetectorControl(&control) : tx->GetFen3PaConfiguration(&configuration);
            // Read at fixed offsets: once the sub-block id came, missing values read as 0.
            if (c.kind == HostileReply::Truncated && c.length >= 17) {
                EXPECT_EQ(hr, S_OK);
                return;
            }
            ExpectFailedWithText(hr);
            EXPECT_EQ(control, nullptr);
            EXPECT_EQ(configuration, nullptr);
        });
    }
}

TEST_F(Fen3TxTest, RequestsWithoutAReplyToDecodeFailOnEveryHostileReply)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    // One range with one result passes the count checks of the write. An empty collection would be
    // refused before anything was sent, and the hostile reply would never be read.
    ATL::CComPtr<Ranges> ranges;
    tx->CreateFen3TxTuningValues(&ranges);
    AddRange(ranges, 0);
    ResultsOf(ranges, 1)->Add(1, 0, 0, 0, 0);
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    tx->CreateFen3PowerDetectorControl(&control);
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    tx->CreateFen3PaConfiguration(&configuration);
    const struct {
        const char* what;
        BYTE replySubId;
        std::function<HRESULT()> run;
    } methods[] = {
        {"write", 0x35, [&] { return tx->WriteFen3TxTuningValues(ranges); }},
        {"set detector control", 0x3D, [&] { return tx->SetFen3PowerDetectorControl(control); }},
        {"set PA configuration", 0x3D, [&] { return tx->SetFen3PaConfiguration(configuration); }},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.what);
        // A reply cut before its status byte carries no status 0.
        ForEachHostileReply(*m_phone, WlanReply(kModule, m.replySubId, 0x00), [&](const HostileReply& h) {
            const HRESULT hr = m.run();
            // Random bytes can happen to form a good reply, and these requests have nothing
            // further to decode that would expose it, so a success is accepted for this kind
            // alone.
            if (SUCCEEDED(hr) && h.kind == HostileReply::Random)
                return;
            ExpectFailedWithText(hr);
        });
    }
}

// ---- power detector control and PA configuration -------------------------------------------

TEST_F(Fen3TxTest, GetAndSetThePowerDetectorControlAndThePaConfiguration)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3(5, 2);
    m_phone->AnswerNext(ParameterReply(0x64, {200, 150, 50, 9}));
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    // The phone answers from the resource the request went to.
    m_phone->Reset();
    // WlanReply builds a frame from kModule; its payload is wrapped again in a frame from
    // kWlanServer, the resource that access type 2 addresses.
    m_phone->AnswerNext(Frame(kWlanServer, PayloadOf(ParameterReply(0x64, {200, 150, 50, 9}))));
    ASSERT_EQ(tx->GetFen3PowerDetectorControl(&control), S_OK) << TakeErrorText();
    long values[4] = {};
    control->get_TxDac(&values[0]);
    control->get_TxPowerDetectorHigh(&values[1]);
    control->get_TxPowerDetectorLow(&values[2]);
    control->get_TxPowerDetectorRange(&values[3]);
    EXPECT_EQ(values[0], 200);
    EXPECT_EQ(values[1], 150);
    EXPECT_EQ(values[2], 50);
    EXPECT_EQ(values[3], 9);
    m_phone->AnswerNext(Frame(kWlanServer, PayloadOf(ParameterReply(0x65, {1, 2, 255}))));
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    ASSERT_EQ(tx->GetFen3PaConfiguration(&configuration), S_OK) << TakeErrorText();
    long value3 = 0;
    configuration->get_TxPaConfigurationValue3(&value3);
    EXPECT_EQ(value3, 255);

    m_phone->AnswerNext(Frame(kWlanServer, PayloadOf(WlanReply(kModule, 0x3D, 0x00))));
    // Sends back the object that was just read, so the values in the frame below have gone through
    // decoding and encoding.
    ASSERT_EQ(tx->SetFen3PowerDetectorControl(control), S_OK) << TakeErrorText();
    m_phone->AnswerNext(Frame(kWlanServer, PayloadOf(WlanReply(kModule, 0x3D, 0x00))));
    ASSERT_EQ(tx->SetFen3PaConfiguration(configuration), S_OK) << TakeErrorText();
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0][3], kWlanServer);
    // The two gets share the message byte 0x3A and differ in the last byte, while the sets share
    // 0x3C and are told apart by the sub-block id. The leading byte counts up from 1 across all
    // four requests.
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x3A, 0x5A}));
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x3A, 0x5B}));
    // The sub-block is 8 bytes long in both sets: id, length and the values, then zeros. Four
    // values leave two zero bytes, three leave three.
    EXPECT_EQ(PayloadOf(frames[2]), (Bytes{0x03, 0x54, 0x3C, 0x01, 0x64, 0x08, 200, 150, 50, 9, 0x00, 0x00}));
    EXPECT_EQ(PayloadOf(frames[3]), (Bytes{0x04, 0x54, 0x3C, 0x01, 0x65, 0x08, 1, 2, 255, 0x00, 0x00, 0x00}));

    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->SetFen3PowerDetectorControl(nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->SetFen3PaConfiguration(nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->GetFen3PowerDetectorControl(nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->GetFen3PaConfiguration(nullptr); });
}

TEST_F(Fen3TxTest, GetRepliesThatCannotBeTaken)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    // The layout is right but range 10 is above the limit of 9, so the value object's own error
    // comes through instead of kErrReplyContent.
    m_phone->AnswerNext(ParameterReply(0x64, {1, 2, 3, 10}));
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    ExpectFailureWithText(kErrPowerDetectorRange, "", [&] { return tx->GetFen3PowerDetectorControl(&control); });
    EXPECT_EQ(control, nullptr);

    m_phone->AnswerNext(WlanReply(kModule, 0x3B, 0x00));  // 12 bytes: byte 15 reads as 0
    EXPECT_EQ(tx->GetFen3PowerDetectorControl(&control), kErrReplyContent);
    EXPECT_TRUE(CarriesDumps(TakeErrorText()));
    m_phone->AnswerNext(WlanReply(kModule, 0x3B, 0x00));
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    EXPECT_EQ(tx->GetFen3PaConfiguration(&configuration), kErrReplyContent);
    EXPECT_FALSE(CarriesDumps(TakeErrorText()));  // this one has no inserts
    EXPECT_EQ(configuration, nullptr);
    // The sub-block count and length are right here; the id 0x64 where 0x65 belongs is enough for
    // the refusal.
    m_phone->AnswerNext(ParameterReply(0x64, {1, 2, 3}));  // a power detector block where PA is asked
    ExpectFailureWithText(kErrReplyContent, "", [&] { return tx->GetFen3PaConfiguration(&configuration); });
}

TEST_F(Fen3TxTest, EachRequestHasItsOwnStatusTable)
{
    ATL::CComPtr<IWlanFen3Tx> tx = CreateFen3();
    ATL::CComPtr<Ranges> ranges;
    tx->CreateFen3TxTuningValues(&ranges);
    // The write needs a range with a result to get as far as its reply, where the status is looked
    // up.
    AddRange(ranges, 0);
    ResultsOf(ranges, 1)->Add(1, 0, 0, 0, 0);
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    tx->CreateFen3PaConfiguration(&configuration);
    ATL::CComPtr<IWlanFen3PowerDetectorControl> setControl;
    tx->CreateFen3PowerDetectorControl(&setControl);
    // These three stay null throughout, because no call below succeeds, and can therefore be
    // passed again for each status.
    ATL::CComPtr<Ranges> read;
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    ATL::CComPtr<IWlanFen3PaConfiguration> readConfiguration;
    const struct {
        const char* what;
        BYTE replySubId;
        std::function<HRESULT()> call;
        // What the same status byte means to this request. Status 0x02, for instance, is a
        // specific error for the gets and unknown to the sets, and 0x04 is the reverse.
        HRESULT status40, status02, status04;
    } methods[] = {
        {"write", 0x35, [&] { return tx->WriteFen3TxTuningValues(ranges); }, kErrWriteRefused, kErrUnknownStatus,
         kErrUnknownStatus},
        {"read", 0x33, [&] { return tx->ReadFen3TxTuningValues(&read); }, kErrRequestFailed, kErrUnknownStatus,
         kErrUnknownStatus},
        {"get", 0x3B, [&] { return tx->GetFen3PowerDetectorControl(&control); }, kErrRequestFailed, kErrStatus02,
         kErrUnknownStatus},
        {"get PA configuration", 0x3B, [&] { return tx->GetFen3PaConfiguration(&readConfiguration); }, kErrRequestFailed,
         kErrStatus02, kErrUnknownStatus},
        {"set", 0x3D, [&] { return tx->SetFen3PaConfiguration(configuration); }, kErrRequestFailed, kErrUnknownStatus,
         kErrStatus04},
        {"set detector control", 0x3D, [&] { return tx->SetFen3PowerDetectorControl(setControl); }, kErrRequestFailed,
         kErrUnknownStatus, kErrStatus04},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.what);
        // Status 0x44 is in none of the tables, so it must come out as unknown for each request,
        // with its value in the text.
        const std::pair<BYTE, HRESULT> statuses[] = {
            {0x40, m.status40}, {0x02, m.status02}, {0x04, m.status04}, {0x44, kErrUnknownStatus}};
        for (const auto& s : statuses) {
            SCOPED_TRACE(s.first);
            m_phone->AnswerNext(WlanReply(kModule, m.replySubId, s.first));
            ExpectFailureWithText(s.second, s.first == 0x44 ? "(invalid command: 0x44)" : "resource", m.call);
        }
        // The status is 0 but the message byte belongs to another request: for the read, 0x33 + 2
        // is the 0x35 that answers a write. The reply must be refused before its good status is
        // believed.
        m_phone->AnswerNext(WlanReply(kModule, static_cast<BYTE>(m.replySubId + 2), 0x00));
        ExpectFailureWithText(kErrUnexpectedReply, "resource", m.call);
        // A message with 0xF0 as its second payload byte is recognised as the server's common
        // error and is not reported as an unexpected reply.
        m_phone->AnswerNext(Frame(kModule, {0x00, 0xF0, 0x17, 0x00}));
        EXPECT_EQ(m.call(), kErrServerCommonError);
    }
}

}  // namespace
}  // namespace wlantest
