// The Yod transmitter: its parameter object, the three starts with their band and channel
// checks, the stop forwarded to the host's transmitter, the tuning values and the power
// calibration.
#include "tests/wlan/fake_transmitter.h"
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

#include <functional>

namespace wlantest {
namespace {

// Drives a Yod transmitter object through its COM interfaces against a fake host and a fake phone,
// and compares the HRESULT, the error text and the bytes of the frames sent. The fixture first
// puts a configuration into the host and then creates the object, so the WLAN type and access type
// chosen there decide the tuning layout and the frame address. Requests need an answer prepared on
// the phone, which the tests set up again after resetting it. Rejected calls are judged by what
// they leave behind: no frame, an untouched result, and sometimes a used-up transaction number,
// which the next request reveals. The stop tests watch a fake transmitter in a host slot instead
// of the phone.
constexpr HRESULT kErrStatus02 = static_cast<HRESULT>(0x84173008);
constexpr HRESULT kErrHtMode = static_cast<HRESULT>(0x8417307F);
constexpr HRESULT kErrGiType = static_cast<HRESULT>(0x84173080);
constexpr HRESULT kErrMcsIndex = static_cast<HRESULT>(0x84173081);
constexpr HRESULT kErrBand = static_cast<HRESULT>(0x8417307E);
constexpr HRESULT kErrSourceMacAddress = static_cast<HRESULT>(0x84173082);
constexpr HRESULT kErrTuningValueCount = static_cast<HRESULT>(0x84173083);
constexpr HRESULT kErrCarrierWaveValue = static_cast<HRESULT>(0x84173084);
// S_FALSE is free for this because the start table expects either S_OK or an error code. The loop
// leaves the case before any check, so a skip can never pass for a result.
constexpr HRESULT kSkip = S_FALSE;  // a case a start cannot be given

// A caller's own packet-error-rate parameters, with values the library's object would refuse.
class CFakeTxPerParameters2 final : public CFakeObject<CFakeTxPerParameters2, IWlanTxPerParameters2> {
public:
    // Together these defaults form a set that a start accepts: channel 1 fits band 0 and the
    // length 1000 is below the limit of 4096. A test can therefore spoil one field and know that
    // the refusal comes from that field.
    long channel = 1, dataRate = 0, preambleMode = 0, packetLength = 1000, packetInterval = 0,
         numberOfFrames = 1000, sequenceNumberingMode = 0, testLoopType = 0, carrierSuppressionMode = 0, band = 0,
         htMode = 0, giType = 0, mcsIndex = 0;
    // Twelve hex digits make the six address bytes. Tests replace the text with 11 or 13
    // characters or a non-hex letter to provoke the address errors.
    std::wstring destinationMacAddress = L"000000000000";
    std::wstring sourceMacAddress = L"000000000000";

// The getter returns the field unchecked, which is how values such as data rate 16 reach a start.
// The putter refuses everything, so the public fields are the way to set a value. The getter
// writes through v without testing it, so v must be valid.
#define FAKE_LONG(Name, member)                                       \
    STDMETHODIMP get_##Name(LONG* v) override                         \
    {                                                                 \
        *v = member;                                                  \
        return S_OK;                                                  \
    }                                                                 \
    STDMETHODIMP put_##Name(LONG) override { return E_NOTIMPL; }
// The string is allocated with its explicit length, so text of a wrong length arrives exactly as
// the test wrote it. Each call makes a new BSTR that the caller has to free.
#define FAKE_TEXT(Name, member)                                                            \
    STDMETHODIMP get_##Name(BSTR* v) override                                              \
    {                                                                                      \
        *v = SysAllocStringLen(member.data(), static_cast<UINT>(member.size()));           \
        return S_OK;                                                                       \
    }                                                                                      \
    STDMETHODIMP put_##Name(BSTR) override { return E_NOTIMPL; }
    FAKE_LONG(Channel, channel)
    FAKE_LONG(DataRate, dataRate)
    FAKE_LONG(PreambleMode, preambleMode)
    FAKE_LONG(PacketLength, packetLength)
    FAKE_LONG(PacketInterval, packetInterval)
    FAKE_LONG(NumberOfFrames, numberOfFrames)
    FAKE_TEXT(DestinationMacAddress, destinationMacAddress)
    FAKE_LONG(SequenceNumberingMode, sequenceNumberingMode)
    FAKE_LONG(TestLoopType, testLoopType)
    FAKE_LONG(CarrierSuppressionMode, carrierSuppressionMode)
    FAKE_LONG(Band, band)
    FAKE_LONG(HtMode, htMode)
    FAKE_LONG(GiType, giType)
    FAKE_LONG(McsIndex, mcsIndex)
    FAKE_TEXT(SourceMacAddress, sourceMacAddress)
#undef FAKE_LONG
#undef FAKE_TEXT
};

ATL::CComPtr<CFakeTxPerParameters2> FakePer()
{
    // CComPtr adds a reference of its own and releases it when the test's pointer goes out of
    // scope.
    return ATL::CComPtr<CFakeTxPerParameters2>(new CFakeTxPerParameters2());
}

// The reply of a tuning read: bytes 12-15 unread, the sub-block id at 16, values from 20.
Bytes TuningReply(BYTE subBlockId, size_t count, BYTE status = 0x00)
{
    // These eight bytes fill positions 12 to 19 of the reply, with the sub-block id fifth, at 16.
    // Moving or dropping one would shift the values away from position 20.
    Bytes fields = {0x00, 0x00, 0x00, 0x01, subBlockId, 0x00, 0x00, 0x00};
    // The values wrap at a byte: i = 36 gives 252, i = 37 gives 259 and is stored as 3. Values
    // above 127 occur too, so a reader that treats the bytes as signed would be noticed.
    for (size_t i = 0; i < count; ++i)
        fields.push_back(static_cast<BYTE>(i * 7));
    // The reply code 0x33 is one above the 0x32 that the read request carries, just as the
    // calibration tests pair 0x40 with 0x41.
    return WlanReply(kModule, 0x33, status, fields);
}

// A one-dimensional VT_I4 array of `count` values i * 3 (or `values` when given).
SAFEARRAY* LongArray(size_t count, const std::vector<long>& values = {})
{
    // A count of 0 is allowed and gives an empty vector, used for the case with no values. The
    // array belongs to the caller, who must call SafeArrayDestroy.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(count));
    LONG* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    // Positions beyond the end of `values` fall back to i * 3, so a shorter list still leaves no
    // element unset.
    for (size_t i = 0; i < count; ++i)
        data[i] = i < values.size() ? values[i] : static_cast<LONG>(i * 3);
    SafeArrayUnaccessData(array);
    return array;
}

// Holds what most of the tests start from. A test that needs another WLAN type or access type
// passes it to CreateYod, and one that stops the transmitter calls PlaceTransmitter as well.
class YodTxTest : public WlanTest {
protected:
    ATL::CComPtr<IWlanYodTx> CreateYod(long wlanType = 1, long accessType = 1)
    {
        // The configuration stays in a fixture member so that tests can read its readCalls counter
        // and tell whether a call got as far as asking for the WLAN type.
        m_configuration = MakeFakeConfiguration(wlanType, accessType);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<IWlanYodTx>(CLSID_WlanYodTx);
    }

    // May be called after CreateYod, because the object asks for the transmitter slot during
    // StopTx and not at creation. The returned pointer lets the test set the result and count the
    // calls.
    ATL::CComPtr<CFakeTransmitter> PlaceTransmitter(TxInterfaces answers = TxInterfaces::All)
    {
        ATL::CComPtr<CFakeTransmitter> transmitter(new CFakeTransmitter(answers));
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->Unknown());
        return transmitter;
    }
};

// ---- parameter object --------------------------------------------------------------------------

TEST_F(YodTxTest, ParameterObjectStartsWithItsDefaultsAndChecksItsPuts)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    ATL::CComPtr<IWlanYodTxParameters> parameters;
    ASSERT_EQ(yod->CreateTxParameters(&parameters), S_OK);
    using Get = HRESULT (STDMETHODCALLTYPE IWlanYodTxParameters::*)(LONG*);
    using Put = HRESULT (STDMETHODCALLTYPE IWlanYodTxParameters::*)(LONG);
    // Pointers to members let one loop run the same checks over all the listed properties, with
    // the name kept for the failure trace.
    struct Property {
        const char* name;
        Get get;
        Put put;
        long initial;
    };
    // The row order matters: the put cases below pick a property by its index here, so a row
    // inserted in the middle would silently redirect them.
    const Property properties[] = {
        {"Channel", &IWlanYodTxParameters::get_Channel, &IWlanYodTxParameters::put_Channel, 1},
        {"DataRate", &IWlanYodTxParameters::get_DataRate, &IWlanYodTxParameters::put_DataRate, 0},
        {"TestLoopType", &IWlanYodTxParameters::get_TestLoopType, &IWlanYodTxParameters::put_TestLoopType, 0},
        {"Band", &IWlanYodTxParameters::get_Band, &IWlanYodTxParameters::put_Band, 0},
        {"HtMode", &IWlanYodTxParameters::get_HtMode, &IWlanYodTxParameters::put_HtMode, 0},
        {"GiType", &IWlanYodTxParameters::get_GiType, &IWlanYodTxParameters::put_GiType, 0},
        {"McsIndex", &IWlanYodTxParameters::get_McsIndex, &IWlanYodTxParameters::put_McsIndex, 0},
        {"PreambleMode", &IWlanYodTxParameters::get_PreambleMode, &IWlanYodTxParameters::put_PreambleMode, 0},
        {"PowerLevel", &IWlanYodTxParameters::get_PowerLevel, &IWlanYodTxParameters::put_PowerLevel, 1},
        {"PacketInterval", &IWlanYodTxParameters::get_PacketInterval, &IWlanYodTxParameters::put_PacketInterval, 0},
        {"CarrierSuppressionMode", &IWlanYodTxParameters::get_CarrierSuppressionMode,
         &IWlanYodTxParameters::put_CarrierSuppressionMode, 0},
    };
    for (const Property& p : properties) {
        SCOPED_TRACE(p.name);
        // -99 is none of the initial values, so a getter that returns S_OK without writing is
        // caught.
        LONG value = -99;
        EXPECT_EQ((parameters->*p.get)(&value), S_OK);
        EXPECT_EQ(value, p.initial);
        ExpectFailureWithText(kErrNullPointer, "null", [&] { return (parameters->*p.get)(nullptr); });
    }

    struct PutCase {
        size_t property;  // index into properties
        long value;
        HRESULT expected;
        long stored;  // what the getter reads afterwards
    };
    // The rows run in order on one object and build on each other. Channel 199 is stored first, so
    // the refused 200 and -1 must both read back as 199. Channel 199 is also taken while the band
    // is still 0, which shows that the object checks each value alone and not the pair. Power
    // level and packet interval accept negative numbers.
    const PutCase puts[] = {
        {0, 0, S_OK, 0},         {0, 199, S_OK, 199},       {0, 200, kErrChannel, 199},
        {0, -1, kErrChannel, 199}, {6, 7, S_OK, 7},          {6, 8, kErrMcsIndex, 7},
        {1, 9, S_OK, 9},         {1, 16, kErrDataRate, 9},  {3, 3, kErrBand, 0},
        {4, 2, kErrHtMode, 0},   {5, 2, kErrGiType, 0},     {7, 3, S_OK, 3},
        {7, 4, kErrPreambleMode, 3}, {2, 3, kErrTestLoopType, 0}, {10, 2, kErrCarrierSuppression, 0},
        {8, -5, S_OK, -5},       {9, -1, S_OK, -1},
    };
    for (const PutCase& c : puts) {
        const Property& p = properties[c.property];
        SCOPED_TRACE(std::string(p.name) + " := " + std::to_string(c.value));
        // Clears the thread's COM error object, so that text found after the put can only come
        // from that put.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ((parameters->*p.put)(c.value), c.expected);
        EXPECT_EQ(TakeErrorText().empty(), c.expected == S_OK);
        LONG value = -99;
        EXPECT_EQ((parameters->*p.get)(&value), S_OK);
        // A refused put must leave the earlier value in place, not reset or clamp it.
        EXPECT_EQ(value, c.stored);
    }
}

TEST_F(YodTxTest, FactoriesHandOutObjectsWithTheYodRanges)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    EXPECT_EQ(yod->CreateTxPerParameters(nullptr), E_POINTER);
    EXPECT_EQ(yod->CreateTxParameters(nullptr), E_POINTER);

    ATL::CComPtr<IWlanTxPerParameters2> per;
    ASSERT_EQ(yod->CreateTxPerParameters(&per), S_OK);
    // These puts pin the upper limits of this object: channel 199 and length 4096 are still taken,
    // 4097 is not.
    EXPECT_EQ(per->put_Channel(199), S_OK);
    EXPECT_EQ(per->put_PacketLength(4096), S_OK);
    EXPECT_EQ(per->put_PacketLength(4097), kErrPacketLength);

    // The objects trace into the creator's log.
    m_host->ClearLog();
    // The log was emptied just before, so a matching record must stem from this one read. The
    // value itself is not looked at.
    LONG channel = 0;
    per->get_Channel(&channel);
    bool traced = false;
    for (const auto& record : m_host->LogRecords())
        traced = traced || record.text.find("CWlanTxPerParameters::get_Channel") != std::string::npos;
    EXPECT_TRUE(traced);
    // Creating the objects and setting their properties is local work and must not reach the
    // phone.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// ---- starts --------------------------------------------------------------------------------

TEST_F(YodTxTest, EveryStartChecksTheChannelAgainstTheBand)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    // Queries the same object for its second interface, so both pointers act on one transmitter
    // and its state.
    ATL::CComQIPtr<IWlanCw1100Tx> cw1100(yod);
    ASSERT_TRUE(cw1100);
    AnswerAllWlanRequests();
    struct Case {
        long band;
        long channel;
        HRESULT expected;
    };
    // The accepted channels are 1 to 14 in band 0, 0 to 19 in band 1 and 0 to 199 in band 2, and
    // the cases sit on the edges. Channel 0 is thus refused in band 0 but sent in band 1. With
    // band 3 or -1 the band error is reported even though channel 1 would be fine.
    const Case cases[] = {
        {0, 0, kErrChannel}, {0, 15, kErrChannel}, {0, 1, S_OK},    {0, 14, S_OK},         {1, 0, S_OK},
        {1, 19, S_OK},       {1, 20, kErrChannel}, {2, 199, S_OK},  {2, 200, kErrChannel}, {2, -1, kErrChannel},
        {0, -1, kErrChannel}, {3, 1, kErrBand},    {-1, 1, kErrBand},
    };
    // Wraps the different start signatures into one form taking band and channel, so the same
    // cases run against each. The lambdas capture yod and cw1100 by reference and must not outlive
    // this test.
    const std::pair<const char*, std::function<HRESULT(long, long)>> starts[] = {
        {"StartTxPer",
         [&](long band, long channel) {
             ATL::CComPtr<CFakeTxPerParameters2> p = FakePer();
             p->band = band;
             p->channel = channel;
             return yod->StartTxPer(p);
         }},
        {"StartTxCarrierWave", [&](long band, long channel) { return yod->StartTxCarrierWave(band, channel); }},
        {"StartTxCarrierWave of IWlanCw1100Tx",
         [&](long band, long channel) { return cw1100->StartTxCarrierWave(band, channel, 0); }},
        {"StartTxCarrierWave2", [&](long band, long channel) { return yod->StartTxCarrierWave2(band, channel, 0); }},
        {"StartTxContinuousWave",
         [&](long band, long channel) {
             // The parameter object refuses single values out of range, so those cases cannot get
             // as far as the start. What remains are pairs it accepts but the start must judge,
             // such as band 0 with channel 15. The casts to unsigned turn -1 into a huge number,
             // so one comparison covers both ends of the range.
             ATL::CComPtr<IWlanYodTxParameters> p;
             yod->CreateTxParameters(&p);
             // The object itself takes bands 0 to 2 and channels 0 to 199 only.
             if (static_cast<unsigned long>(band) > 2 || static_cast<unsigned long>(channel) > 199)
                 return kSkip;
             // E_UNEXPECTED appears in no case, so a put that fails here shows up as a failed
             // comparison and not as a refused start.
             if (p->put_Band(band) != S_OK || p->put_Channel(channel) != S_OK)
                 return E_UNEXPECTED;
             return yod->StartTxContinuousWave(p);
         }},
    };
    for (const auto& start : starts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(start.first) + ": band " + std::to_string(c.band) + ", channel " +
                         std::to_string(c.channel));
            m_phone->Reset();
            AnswerAllWlanRequests();
            // Taken before the call because the counter keeps growing over all the starts and
            // cases.
            const long typeQueries = m_configuration->readCalls;
            SetErrorInfo(0, nullptr);
            const HRESULT hr = start.second(c.band, c.channel);
            if (hr == kSkip)
                continue;
            EXPECT_EQ(hr, c.expected);
            if (c.expected == S_OK) {
                ASSERT_EQ(m_phone->SentFrames().size(), 1u);
                const Bytes payload = PayloadOf(m_phone->SentFrames()[0]);
                // Payload byte 3 holds the channel as one unsigned byte, so channel 199 must
                // appear as 0xC7.
                EXPECT_EQ(payload.at(3), static_cast<BYTE>(c.channel));
            } else {
                EXPECT_FALSE(TakeErrorText().empty());
                EXPECT_TRUE(m_phone->SentFrames().empty());
                EXPECT_EQ(m_configuration->readCalls, typeQueries);  // stopped before the type query
            }
        }
    }
}

TEST_F(YodTxTest, StartTxPerSendsEveryFieldCoded)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    AnswerAllWlanRequests();
    ATL::CComPtr<CFakeTxPerParameters2> p = FakePer();
    // The fields get values that differ from one another where possible and mostly from the
    // defaults, so a swapped or forgotten field changes the payload.
    p->channel = 5;
    p->dataRate = 15;
    p->preambleMode = 3;
    p->packetLength = 4096;
    p->packetInterval = 0x01020304;
    p->numberOfFrames = 1000;
    // Upper and lower case digits are mixed on purpose: both must be read as hex, giving 0A 1B 2C
    // 3D 4E 5F.
    p->destinationMacAddress = L"0A1b2C3d4E5f";
    p->sequenceNumberingMode = 1;
    p->testLoopType = 2;
    p->carrierSuppressionMode = 1;
    p->band = 1;
    p->htMode = 1;
    p->giType = 1;
    p->mcsIndex = 7;
    p->sourceMacAddress = L"aabbccddeeff";

    ASSERT_EQ(yod->StartTxPer(p), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], kModule);
    // Numbers go out high byte first: the length 4096 is 10 00 and the frame count 1000 is 00 00
    // 03 E8. Channel, band and MCS index are sent as they are, while the modes are translated to
    // codes, for instance data rate 15 to 0x67 and preamble mode 3 to 0x6B. The first byte is the
    // transaction number.
    const Bytes expected = {0x01, 0x54, 0x2E, 0x05, 0x67, 0x6B, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04,
                            0x00, 0x00, 0x03, 0xE8, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x0A, 0x52,
                            0x21, 0x01, 0x69, 0x6D, 0x07, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(PayloadOf(frames[0]), expected);
}

TEST_F(YodTxTest, StartTxPerRejectsWhatItCannotCode)
{
    struct Case {
        const char* what;
        void (*set)(CFakeTxPerParameters2&);
        HRESULT expected;
        bool usesTransaction;  // found while the payload is filled
    };
    // Each row spoils one field of an otherwise acceptable object. The packet length is checked
    // before a transaction number is taken; the other errors are found later, when the number is
    // already spent.
    const Case cases[] = {
        {"packet length 4097", [](CFakeTxPerParameters2& p) { p.packetLength = 4097; }, kErrPacketLength, false},
        {"data rate 16", [](CFakeTxPerParameters2& p) { p.dataRate = 16; }, kErrDataRate, true},
        {"preamble 4", [](CFakeTxPerParameters2& p) { p.preambleMode = 4; }, kErrPreambleMode, true},
        {"destination of 11", [](CFakeTxPerParameters2& p) { p.destinationMacAddress = L"0A1B2C3D4E5"; },
         kErrMacAddress, true},
        {"destination with G", [](CFakeTxPerParameters2& p) { p.destinationMacAddress = L"0A1B2C3D4E5G"; },
         kErrMacAddress, true},
        {"source of 13", [](CFakeTxPerParameters2& p) { p.sourceMacAddress = L"0A1B2C3D4E5F0"; },
         kErrSourceMacAddress, true},
        {"source with G", [](CFakeTxPerParameters2& p) { p.sourceMacAddress = L"G A1B2C3D4E5"; },
         kErrSourceMacAddress, true},
        {"sequence numbering 2", [](CFakeTxPerParameters2& p) { p.sequenceNumberingMode = 2; },
         kErrSequenceNumbering, true},
        {"test loop 3", [](CFakeTxPerParameters2& p) { p.testLoopType = 3; }, kErrTestLoopType, true},
        {"carrier suppression 2", [](CFakeTxPerParameters2& p) { p.carrierSuppressionMode = 2; },
         kErrCarrierSuppression, true},
        {"HT mode 2", [](CFakeTxPerParameters2& p) { p.htMode = 2; }, kErrHtMode, true},
        {"GI type 2", [](CFakeTxPerParameters2& p) { p.giType = 2; }, kErrGiType, true},
    };
    // One object serves all the rows, so its transaction counter runs on from case to case and the
    // test has to keep count alongside it.
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    AnswerAllWlanRequests();
    BYTE transaction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<CFakeTxPerParameters2> p = FakePer();
        c.set(*p);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(yod->StartTxPer(p), c.expected);
        EXPECT_FALSE(TakeErrorText().empty());
        EXPECT_TRUE(m_phone->SentFrames().empty());
        // Mirrors the object's counter. The packet length row uses no number, so the carrier wave
        // after it is 1. The data rate row then uses up 2 in the failed start, and the following
        // carrier wave is 3.
        transaction = static_cast<BYTE>(transaction + (c.usesTransaction ? 1 : 0));
        // The next request shows whether the failed one took a transaction number.
        ASSERT_EQ(yod->StartTxCarrierWave(0, 1), S_OK);
        ++transaction;
        ASSERT_EQ(m_phone->SentFrames().size(), 1u);
        EXPECT_EQ(m_phone->SentFrames()[0][8], transaction);
    }
    EXPECT_EQ(yod->StartTxPer(nullptr), kErrNullPointer);
}

TEST_F(YodTxTest, CarrierWaveSendsBandChannelAndTheThirdValue)
{
    // Access type 2 is what changes the address: byte 3 of the frame is then kWlanServer, while
    // the default access type 1 gives kModule in the StartTxPer test.
    ATL::CComPtr<IWlanYodTx> yod = CreateYod(1, 2);
    ATL::CComQIPtr<IWlanCw1100Tx> cw1100(yod);
    AnswerAllWlanRequests();

    ASSERT_EQ(yod->StartTxCarrierWave(1, 7), S_OK);
    // 56 is the highest third value accepted, and the two refused calls below try 57 and -1, just
    // outside the range 0 to 56.
    ASSERT_EQ(cw1100->StartTxCarrierWave(2, 150, 56), S_OK);
    ASSERT_EQ(yod->StartTxCarrierWave2(0, 14, 0x12), S_OK);
    ExpectFailureWithText(kErrCarrierWaveValue, "56", [&] { return cw1100->StartTxCarrierWave(1, 7, 57); });
    ExpectFailureWithText(kErrCarrierWaveValue, "56", [&] { return yod->StartTxCarrierWave2(1, 7, -1); });

    const auto frames = m_phone->SentFrames();
    // Five calls but three frames: the refused ones are stopped before anything is sent.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][3], kWlanServer);
    // The two-argument form sends 0 as the third value. The channel comes before the band in the
    // payload, the reverse of the argument order.
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x2A, 0x07, 0x01, 0x00, 0x00, 0x00}));
    // Channel 150 is 0x96 and the third value 56 is 0x38, placed right after the band.
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x2A, 0x96, 0x02, 0x38, 0x00, 0x00}));
    EXPECT_EQ(PayloadOf(frames[2]), (Bytes{0x03, 0x54, 0x2A, 0x0E, 0x00, 0x12, 0x00, 0x00}));
}

TEST_F(YodTxTest, ContinuousWaveSendsTheParameterObject)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanYodTxParameters> p;
    ASSERT_EQ(yod->CreateTxParameters(&p), S_OK);
    // GiType is the one property left at its default, so the payload also shows how an untouched
    // value is sent.
    ASSERT_EQ(p->put_Band(2), S_OK);
    ASSERT_EQ(p->put_Channel(150), S_OK);
    ASSERT_EQ(p->put_DataRate(15), S_OK);
    ASSERT_EQ(p->put_TestLoopType(1), S_OK);
    ASSERT_EQ(p->put_HtMode(1), S_OK);
    ASSERT_EQ(p->put_McsIndex(3), S_OK);
    ASSERT_EQ(p->put_PreambleMode(2), S_OK);
    ASSERT_EQ(p->put_PowerLevel(-5), S_OK);
    ASSERT_EQ(p->put_PacketInterval(0x0A0B0C0D), S_OK);
    ASSERT_EQ(p->put_CarrierSuppressionMode(1), S_OK);

    ASSERT_EQ(yod->StartTxContinuousWave(p), S_OK) << TakeErrorText();
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return yod->StartTxContinuousWave(nullptr); });

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    // Power level -5 goes out as its low byte 0xFB. GiType 0 is coded 0x6C, where the StartTxPer
    // test gets 0x6D for 1. Data rate 15 gives 0x67 here too, although the fields stand in another
    // order than in that payload.
    const Bytes expected = {0x01, 0x54, 0x2C, 0x96, 0x67, 0x15, 0x02, 0x69, 0x6C, 0x03,
                            0x6A, 0xFB, 0x0A, 0x0B, 0x0C, 0x0D, 0x21, 0x00, 0x00, 0x00};
    EXPECT_EQ(PayloadOf(frames[0]), expected);
}

TEST_F(YodTxTest, BothInterfacesShareOneTransactionCounter)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    ATL::CComQIPtr<IWlanCw1100Tx> cw1100(yod);
    AnswerAllWlanRequests();
    long result = 0;
    ASSERT_EQ(yod->StartTxCarrierWave(0, 1), S_OK);
    ASSERT_EQ(cw1100->StartTxCarrierWave(0, 1, 0), S_OK);
    // Calibration is mixed in with the carrier waves to show that the number is drawn per request,
    // whatever the interface or the kind of request.
    ASSERT_EQ(cw1100->StartPowerCalibration(1, &result), S_OK);
    ASSERT_EQ(yod->StopPowerCalibration(1, &result), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][8], i + 1);
}

// ---- stop ----------------------------------------------------------------------------------

TEST_F(YodTxTest, StopTxIsForwardedToTheHostsTransmitter)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter();

    EXPECT_EQ(yod->StopTx(), S_OK);
    // Changed between the two stops, so the second one proves that the result is passed through on
    // each call and not remembered from the first.
    transmitter->result = E_ABORT;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(yod->StopTx(), E_ABORT);  // the transmitter's own result, no text added
    EXPECT_TRUE(TakeErrorText().empty());

    EXPECT_EQ(transmitter->Calls("StopTx"), 2);
    EXPECT_EQ(transmitter->calls.size(), 2u);
    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Transmitter), 1);  // fetched once
    // The object keeps the transmitter for later stops but must give the WLAN service back once it
    // has fetched it.
    EXPECT_EQ(m_host->WlanServiceReferences(), 0);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(YodTxTest, StopTxWithoutAUsableTransmitter)
{
    struct Case {
        const char* what;
        void (*prepare)(vx::host::CTestHost&, ATL::CComPtr<CFakeTransmitter>&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"no WLAN service",
         [](vx::host::CTestHost& host, ATL::CComPtr<CFakeTransmitter>&) {
             host.RemoveService(vx::host::Service::Wlan);
         },
         kErrNoWlanService},
        {"no transmitter object", [](vx::host::CTestHost&, ATL::CComPtr<CFakeTransmitter>&) {}, kErrNoTransmitter},
        {"an object without IWlanTx",
         [](vx::host::CTestHost& host, ATL::CComPtr<CFakeTransmitter>& tx) {
             tx = new CFakeTransmitter(TxInterfaces::UnknownOnly);
             host.SetWlanObject(vx::host::WlanSlot::Transmitter, tx->Unknown());
         },
         kErrNoTransmitter},
        {"a slot that fails",
         [](vx::host::CTestHost& host, ATL::CComPtr<CFakeTransmitter>&) {
             host.SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr, E_FAIL);
         },
         kErrNoTransmitter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, since one that had already obtained a transmitter would go
        // on using it and hide the failure.
        ATL::CComPtr<IWlanYodTx> yod = CreateYod();
        ATL::CComPtr<CFakeTransmitter> transmitter;
        // Runs after CreateYod, which itself puts the configuration into the host, so the case
        // alters only what StopTx will find.
        c.prepare(*m_host, transmitter);
        for (int call = 0; call < 2; ++call) {  // asked again on every call
            SetErrorInfo(0, nullptr);
            EXPECT_EQ(yod->StopTx(), c.expected);
            EXPECT_TRUE(TakeErrorText().empty());
        }
        // Only the row with UnknownOnly creates a transmitter; in the other rows the pointer stays
        // null and there are no calls to count.
        if (transmitter) {
            EXPECT_TRUE(transmitter->calls.empty());
        }
        EXPECT_EQ(m_host->WlanServiceReferences(), 0);
        // The host is shared by all the rows, so the service and the empty slot are put back
        // before the next one.
        m_host->RestoreService(vx::host::Service::Wlan);
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
    }
}

TEST_F(YodTxTest, ATransmitterWithoutVersionTwoIsHeldAfterTheFirstStop)
{
    // Both variants lack one of the newer interfaces but still offer the plain stop, and both must
    // behave alike.
    for (TxInterfaces answers : {TxInterfaces::NoTx2, TxInterfaces::NoTx3}) {
        ATL::CComPtr<IWlanYodTx> yod = CreateYod();
        ATL::CComPtr<CFakeTransmitter> transmitter = PlaceTransmitter(answers);
        // The host's request counter is not reset between the two rounds, so the check below
        // compares the difference.
        const long requests = m_host->WlanRequests(vx::host::WlanSlot::Transmitter);
        // The first stop reports that there is no transmitter, yet the object keeps what it
        // fetched. The next two stops reach the transmitter without a second request to the host,
        // so three calls give two stops and one request.
        EXPECT_EQ(yod->StopTx(), kErrNoTransmitter);
        EXPECT_EQ(transmitter->Calls("StopTx"), 0);
        EXPECT_EQ(yod->StopTx(), S_OK);
        EXPECT_EQ(yod->StopTx(), S_OK);
        EXPECT_EQ(transmitter->Calls("StopTx"), 2);
        EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Transmitter) - requests, 1);
        EXPECT_EQ(m_host->WlanServiceReferences(), 0);
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
    }
}

TEST_F(YodTxTest, StopTxWithoutSubsystemAccess)
{
    m_configuration = MakeFakeConfiguration(1, 1);
    // Calls Create directly because CreateYod has no way to pass the false.
    ATL::CComPtr<IWlanYodTx> yod = Create<IWlanYodTx>(CLSID_WlanYodTx, false);
    ExpectFailureWithText(static_cast<HRESULT>(0x840E0005), "", [&] { return yod->StopTx(); });
}

// ---- tuning values -------------------------------------------------------------------------

TEST_F(YodTxTest, ReadTxTuningValuesByWlanType)
{
    struct Case {
        long wlanType;
        BYTE itemId;
        BYTE subBlockId;
        size_t count;
    };
    // The WLAN type selects the item id in the request, the sub-block id expected in the reply and
    // the number of values. Types 0, 2 and 3 share one layout, and the write tests show type 1
    // with the same id 0x7F and count 192.
    const Case cases[] = {
        {10, 0x6E, 0xA3, 912}, {7, 0x66, 0x80, 800}, {0, 0x65, 0x7F, 192}, {2, 0x65, 0x7F, 192}, {3, 0x65, 0x7F, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("WLAN type " + std::to_string(c.wlanType));
        // A new object per type also restarts the transaction numbers, which is why each request
        // is expected to begin with 0x01.
        ATL::CComPtr<IWlanYodTx> yod = CreateYod(c.wlanType);
        m_phone->Reset();
        m_phone->AnswerNext(TuningReply(c.subBlockId, c.count));
        SAFEARRAY* values = nullptr;
        ASSERT_EQ(yod->ReadTxTuningValues(&values), S_OK) << TakeErrorText();
        ASSERT_NE(values, nullptr);
        VARTYPE type = VT_EMPTY;
        SafeArrayGetVartype(values, &type);
        EXPECT_EQ(type, VT_I4);
        EXPECT_EQ(SafeArrayGetDim(values), 1u);
        LONG lower = -1, upper = -1;
        SafeArrayGetLBound(values, 1, &lower);
        SafeArrayGetUBound(values, 1, &upper);
        EXPECT_EQ(lower, 0);
        // The upper bound is inclusive, so 912 values must end at index 911.
        EXPECT_EQ(upper, static_cast<LONG>(c.count) - 1);
        LONG* data = nullptr;
        SafeArrayAccessData(values, reinterpret_cast<void**>(&data));
        // Each reply byte must be widened as unsigned: index 36 has to read 252, not -4.
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(data[i], static_cast<LONG>(static_cast<BYTE>(i * 7))) << i;
        SafeArrayUnaccessData(values);
        // The returned array belongs to the caller, so the test destroys it.
        SafeArrayDestroy(values);
        EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x32, c.itemId}));
    }
}

TEST_F(YodTxTest, ReadTxTuningValuesRejectsAReplyWithoutAllValues)
{
    // The first row has the right number of values but the id of another type's block; the other
    // two have the right id and too few values. Id and count are thus tested apart.
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"another sub-block id", TuningReply(0x7F, 912)},
        {"one value short", TuningReply(0xA3, 911)},
        {"no values", TuningReply(0xA3, 0)},
    };
    // Type 10 expects sub-block 0xA3 with 912 values, which is what the rows deviate from.
    ATL::CComPtr<IWlanYodTx> yod = CreateYod(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        SAFEARRAY* values = nullptr;
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return yod->ReadTxTuningValues(&values); });
        // On failure no partly filled array may be handed out, as the caller would not know to
        // free it.
        EXPECT_EQ(values, nullptr);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return yod->ReadTxTuningValues(nullptr); });
}

TEST_F(YodTxTest, ReadTxTuningValuesSurvivesHostileReplies)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    // The starting reply suits the default type 1, with id 0x7F and 192 values, so a failure comes
    // from the alteration and not from the layout.
    ForEachHostileReply(*m_phone, TuningReply(0x7F, 192), [&](const HostileReply&) {
        SAFEARRAY* values = nullptr;
        ExpectFailedWithText(yod->ReadTxTuningValues(&values));
        EXPECT_EQ(values, nullptr);
    });
}

TEST_F(YodTxTest, WriteTxTuningValuesSendsOneSubBlockOfLowBytes)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod(1);
    AnswerAllWlanRequests();
    std::vector<long> values(192, 0x11);
    // Values are not range-checked but cut to their low byte: 256 is sent as 0x00, 511 and -1 as
    // 0xFF.
    values[0] = 256;
    values[1] = 511;
    values[191] = -1;
    SAFEARRAY* array = LongArray(192, values);
    ASSERT_EQ(yod->WriteTxTuningValues(array), S_OK) << TakeErrorText();
    SafeArrayDestroy(array);

    const Bytes payload = PayloadOf(m_phone->SentFrames().at(0));
    // Eight leading bytes and one byte for each of the 192 values.
    ASSERT_EQ(payload.size(), 200u);
    // The first ten bytes are the eight leading ones and the first two values. Of the leading
    // ones, 0x7F is the sub-block id for this type and 0xC4 is 196, four more than the number of
    // values.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 10),
              (Bytes{0x01, 0x54, 0x34, 0x01, 0x7F, 0x00, 0x00, 0xC4, 0x00, 0xFF}));
    EXPECT_EQ(payload[10], 0x11);
    EXPECT_EQ(payload[199], 0xFF);
}

TEST_F(YodTxTest, WriteTxTuningValuesTakesExactlyTheTypesCount)
{
    struct Case {
        long wlanType;
        size_t count;
        HRESULT expected;
    };
    // The count must match exactly: type 1 refuses 191 and 193, and type 10 refuses 192 even
    // though that is right for type 1.
    const Case cases[] = {
        {1, 191, kErrTuningValueCount}, {1, 193, kErrTuningValueCount}, {10, 912, S_OK},
        {10, 192, kErrTuningValueCount}, {7, 800, S_OK},                 {7, 0, kErrTuningValueCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.wlanType) + ", " + std::to_string(c.count) + " values");
        ATL::CComPtr<IWlanYodTx> yod = CreateYod(c.wlanType);
        m_phone->Reset();
        AnswerAllWlanRequests();
        SAFEARRAY* array = LongArray(c.count);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(yod->WriteTxTuningValues(array), c.expected);
        SafeArrayDestroy(array);
        if (c.expected == S_OK) {
            // For type 10 this means 920 bytes, for type 7 it means 808.
            EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)).size(), c.count + 8);
            continue;
        }
        EXPECT_NE(TakeErrorText(), "");
        EXPECT_TRUE(m_phone->SentFrames().empty());
        // Shows that the count is checked after the transaction number has been taken, since the
        // object is new and the carrier wave already gets 2.
        ASSERT_EQ(yod->StartTxCarrierWave(0, 1), S_OK);
        EXPECT_EQ(m_phone->SentFrames().at(0)[8], 2);  // the failed write used number 1
    }
}

TEST_F(YodTxTest, WriteTxTuningValuesTakesOnlyAVectorOfLongs)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod(1);
    AnswerAllWlanRequests();
    // Each dimension has 192 elements, the count type 1 wants, so the number of dimensions is the
    // only reason to refuse this array.
    SAFEARRAYBOUND square[2] = {{192, 0}, {192, 0}};
    // The vectors likewise have the right count and differ only in the element type. Numbers of
    // another type are refused, not converted.
    SAFEARRAY* arrays[] = {
        SafeArrayCreateVector(VT_UI1, 0, 192),
        SafeArrayCreateVector(VT_VARIANT, 0, 192),
        SafeArrayCreateVector(VT_R8, 0, 192),
        SafeArrayCreate(VT_I4, 2, square),
    };
    for (SAFEARRAY* array : arrays) {
        ExpectFailureWithText(E_INVALIDARG, "one-dimensional", [&] { return yod->WriteTxTuningValues(array); });
        SafeArrayDestroy(array);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return yod->WriteTxTuningValues(nullptr); });
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // The form of the array is checked before the configuration is asked for the WLAN type, so
    // nothing has been read at this point.
    EXPECT_EQ(m_configuration->readCalls, 0);
}

// ---- power calibration ---------------------------------------------------------------------

TEST_F(YodTxTest, PowerCalibrationResultFollowsTheStatus)
{
    struct Case {
        bool start;
        BYTE status;
        HRESULT expected;
        long result;
    };
    // Status 0x40 counts as success with result 1 and 0x00 as success with result 0. On any of the
    // error statuses here the result must keep the 77 put in beforehand.
    const Case cases[] = {
        {true, 0x40, S_OK, 1}, {true, 0x00, S_OK, 0}, {false, 0x40, S_OK, 1},
        {false, 0x00, S_OK, 0}, {true, 0x02, kErrStatus02, 77}, {false, 0x7F, kErrUnknownStatus, 77},
    };
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    BYTE transaction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start ? "start" : "stop") + ", status " + std::to_string(c.status));
        m_phone->Reset();
        m_phone->AnswerNext(WlanReply(kModule, 0x41, c.status));
        long result = 77;
        SetErrorInfo(0, nullptr);
        // 0x1FF does not fit a byte and is not refused: only its low byte 0xFF is sent. Start and
        // stop use the same request and differ in the byte after 0x40, 0x0F for start and 0x10 for
        // stop.
        EXPECT_EQ(c.start ? yod->StartPowerCalibration(0x1FF, &result) : yod->StopPowerCalibration(3, &result),
                  c.expected);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(TakeErrorText().empty(), c.expected == S_OK);
        // The number is advanced inside the expected payload, so it runs from 1 to 6 over the
        // cases; requests answered with an error status use one as well.
        EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)),
                  (Bytes{++transaction, 0x54, 0x40, static_cast<BYTE>(c.start ? 0x0F : 0x10),
                         static_cast<BYTE>(c.start ? 0xFF : 0x03), 0x00, 0x00, 0x00}));
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return yod->StartPowerCalibration(1, nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return yod->StopPowerCalibration(1, nullptr); });
    m_phone->Reset();
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(YodTxTest, PowerCalibrationSurvivesHostileReplies)
{
    ATL::CComPtr<IWlanYodTx> yod = CreateYod();
    // The unaltered reply has status 0x00, which would give S_OK and result 0, so both the return
    // value and the 77 reveal a damaged reply that was taken as good.
    ForEachHostileReply(*m_phone, WlanReply(kModule, 0x41, 0x00), [&](const HostileReply& c) {
        long result = 77;
        const HRESULT hr = yod->StartPowerCalibration(1, &result);
        // Status 0x40 is the calibrated answer; a reply without its status byte is none.
        if (c.kind == HostileReply::FailureStatus) {
            // This kind is the exception among the altered replies: a changed status is still a
            // well-formed answer here, so success and result 1 are expected.
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(result, 1);
            return;
        }
        ExpectFailedWithText(hr);
        EXPECT_EQ(result, 77);
    });
}

}  // namespace
}  // namespace wlantest
