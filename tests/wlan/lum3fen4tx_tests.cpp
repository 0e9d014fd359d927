// The Lum3/Fen4 transmitter: the tuning block and its fields, the gains, the burst test with its
// forwarded stop, the power calibration, and the class's own status table.
#include "tests/wlan/fake_transmitter.h"
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace wlantest {
namespace {

constexpr HRESULT kErrStatus02 = static_cast<HRESULT>(0x84173008);
constexpr HRESULT kErrStatus04 = static_cast<HRESULT>(0x84173021);
// A value outside the field's range and an index outside the property's range have separate codes;
// the second takes precedence when both are wrong.
constexpr HRESULT kErrTuningValue = static_cast<HRESULT>(0x8417307A);
constexpr HRESULT kErrTuningIndex = static_cast<HRESULT>(0x8417307B);
// Size of the tuning block without the bytes that precede it in a message. Offsets in these tests
// count from its first byte; the last one used is 175, for Value17 with index 4.
constexpr size_t kBlockSize = 176;

using Tuning = IWlanLum3Fen4TxTuningValues;

// One property of the tuning object, whether it takes an index or not.
struct Accessor {
    // Doubles as the position in kAccessors, counted from one.
    int number;
    bool indexed;
    // Plain properties receive the index too and ignore it, which lets the table-driven tests call
    // all properties through one signature.
    HRESULT (*put)(Tuning*, long index, long value);
    HRESULT (*get)(Tuning*, long index, long* value);
};
// The number is pasted into the method names, so PLAIN(2) yields calls to put_Value2 and
// get_Value2. The lambdas capture nothing and therefore convert to the function pointers of
// Accessor.
#define PLAIN(n)                                                                   \
    Accessor                                                                       \
    {                                                                              \
        n, false, [](Tuning* t, long, long v) { return t->put_Value##n(v); },      \
            [](Tuning* t, long, long* v) { return t->get_Value##n(v); }            \
    }
#define INDEXED(n)                                                                 \
    Accessor                                                                       \
    {                                                                              \
        n, true, [](Tuning* t, long i, long v) { return t->put_Value##n(i, v); },  \
            [](Tuning* t, long i, long* v) { return t->get_Value##n(i, v); }       \
    }
// The order must follow the property numbers without a gap, since Value() finds an entry by
// position. Whether an entry is PLAIN or INDEXED must agree with the interface, or the pasted call
// does not compile.
const Accessor kAccessors[] = {
    PLAIN(1),    PLAIN(2),    PLAIN(3),    PLAIN(4),    PLAIN(5),    PLAIN(6),    INDEXED(7),  INDEXED(8),
    PLAIN(9),    INDEXED(10), PLAIN(11),   INDEXED(12), INDEXED(13), INDEXED(14), INDEXED(15), INDEXED(16),
    INDEXED(17), INDEXED(18), INDEXED(19), PLAIN(20),   PLAIN(21),   PLAIN(22),   PLAIN(23),
};
#undef PLAIN
#undef INDEXED

// Accepts 1 to 23. There is no range check, so a number outside the table would read past it.
const Accessor& Value(int number)
{
    return kAccessors[number - 1];
}

// Where each field sits in the block, written out from the layout rather than from the code's
// table: (property, index) -> offset and width.
struct Place {
    // The width is the space in the block, one or two bytes with the high byte first. It does not
    // always tell how much of a value is kept: Value8 with index 0 occupies two bytes but keeps
    // one.
    int number;
    long index;
    size_t offset;
    size_t width;
};
// Plain properties are listed with index 0. Value8 is irregular and so is spread over the list and
// a loop: index 0 at offset 24, 1 to 4 at 144 to 147, and 5 at 149.
std::vector<Place> EveryPlace()
{
    std::vector<Place> places = {{1, 0, 3, 1},    {2, 0, 20, 2},   {3, 0, 26, 2},   {4, 0, 28, 2},
                                 {5, 0, 30, 2},   {6, 0, 32, 2},   {8, 0, 24, 2},   {8, 5, 149, 1},
                                 {9, 0, 152, 1},  {11, 0, 22, 2},  {20, 0, 128, 2}, {21, 0, 130, 2},
                                 {22, 0, 138, 2}, {23, 0, 140, 2}};
    // Value7 starts at index 2, giving offsets 36, 38 and 40.
    for (long i = 2; i <= 4; ++i)
        places.push_back({7, i, static_cast<size_t>(32 + 2 * i), 2});
    for (long i = 1; i <= 4; ++i)
        places.push_back({8, i, static_cast<size_t>(143 + i), 1});
    // Value10 fills 100 to 127 in steps of two. Value18 and Value19 share groups of four bytes,
    // one group per index: index 1 puts them at 44 and 47, index 14 at 96 and 99.
    for (long i = 1; i <= 14; ++i) {
        places.push_back({10, i, static_cast<size_t>(98 + 2 * i), 2});
        places.push_back({18, i, static_cast<size_t>(40 + 4 * i), 1});
        places.push_back({19, i, static_cast<size_t>(43 + 4 * i), 1});
    }
    for (long i = 1; i <= 7; ++i)
        places.push_back({12, i, static_cast<size_t>(2 + 2 * i), 2});
    // Value13 to Value17 lie side by side in groups of five bytes, one group per index. Index 1
    // covers 156 to 160 and index 4 covers 171 to 175, the end of the block.
    for (int n = 13; n <= 17; ++n)
        for (long i = 1; i <= 4; ++i)
            places.push_back({n, i, static_cast<size_t>(151 + 5 * i + (n - 13)), 1});
    return places;
}

// The block of an untouched tuning object: two fixed leading bytes, then zeros. Tests copy it and
// change the bytes they expect to differ.
Bytes DefaultBlock()
{
    Bytes block(kBlockSize, 0x00);
    block[0] = 0x6E;
    block[1] = 0xB0;
    return block;
}

// Four bytes stand between the status and the block, so a good reply has 180 bytes after its
// status byte. Sub id 0x33 answers the read request 0x32.
Bytes TuningReply(const Bytes& block, BYTE status = 0x00)
{
    Bytes fields = {0x00, 0x00, 0x00, 0x01};
    fields.insert(fields.end(), block.begin(), block.end());
    return WlanReply(kModule, 0x33, status, fields);
}

// The defaults form an acceptable reply. The count and id are parameters so that a test can spoil
// one of them and see the reply refused; the three gains are raw bytes.
Bytes GainReply(BYTE gain1, BYTE gain2, BYTE gain3, BYTE count = 0x01, BYTE id = 0x6F)
{
    return WlanReply(kModule, 0x3B, 0x00, {0x00, 0x00, 0x00, count, id, 0x08, gain1, gain2, gain3});
}

class Lum3Fen4TxTest : public WlanTest {
protected:
    ATL::CComPtr<IWlanLum3Fen4Tx> CreateLum3Fen4(long wlanType = 3, long accessType = 1)
    {
        // The configuration must be in the host's slot before a request is made, because the
        // transmitter asks it for the type then. The defaults lead to the module as resource;
        // access type 2 leads to the WLAN server. The fake stays reachable through
        // m_configuration, where tests read its call count.
        m_configuration = MakeFakeConfiguration(wlanType, accessType);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<IWlanLum3Fen4Tx>(CLSID_WlanLum3Fen4Tx);
    }

    // The block a write of `values` sends.
    Bytes WrittenBlock(IWlanLum3Fen4Tx* tx, Tuning* values)
    {
        // Discards earlier frames and queued answers so that the frame examined is the one of this
        // write. The transmitter's transaction counter is not affected.
        m_phone->Reset();
        AnswerAllWlanRequests();
        EXPECT_EQ(tx->WriteTxTuningValues(values), S_OK) << TakeErrorText();
        const auto frames = m_phone->SentFrames();
        // The empty result differs from any expected block, so the caller's comparison fails
        // instead of frames[0] being read when nothing was sent.
        if (frames.size() != 1)
            return Bytes();
        const Bytes payload = PayloadOf(frames[0]);
        EXPECT_EQ(payload.size(), 4 + kBlockSize);
        // Comparison starts at the second payload byte. The first is the transaction number, which
        // depends on how many requests the same transmitter has already made.
        EXPECT_EQ(Bytes(payload.begin() + 1, payload.begin() + 4), (Bytes{0x54, 0x34, 0x01}));
        return Bytes(payload.begin() + 4, payload.end());
    }
};

// ---- tuning object -------------------------------------------------------------------------

TEST_F(Lum3Fen4TxTest, ANewTuningObjectAnswersZeroAndCarriesTheBlockHeader)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    ATL::CComPtr<Tuning> values;
    ASSERT_EQ(tx->CreateTxTuningValues(&values), S_OK);
    for (const Place& place : EveryPlace()) {
        // Starting from -1 distinguishes a getter that stored zero from one that stored nothing.
        long value = -1;
        EXPECT_EQ(Value(place.number).get(values, place.index, &value), S_OK) << place.number << "/" << place.index;
        EXPECT_EQ(value, 0) << place.number << "/" << place.index;
    }
    // Writing the untouched object shows the two leading bytes, which no property exposes.
    EXPECT_EQ(WrittenBlock(tx, values), DefaultBlock());
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->CreateTxTuningValues(nullptr); });
}

// Sets one field on a fresh object and compares all 176 bytes, so a wrong offset, a swapped byte
// order and a disturbed neighbour all show up. The getter then confirms that reading uses the same
// place as writing.
TEST_F(Lum3Fen4TxTest, EveryTuningFieldTravelsAtItsOffset)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    for (const Place& place : EveryPlace()) {
        SCOPED_TRACE("Value" + std::to_string(place.number) + " index " + std::to_string(place.index));
        ATL::CComPtr<Tuning> values;
        ASSERT_EQ(tx->CreateTxTuningValues(&values), S_OK);
        // A value that fills the field (Value18/19 take 0 to 15, Value8 index 0 keeps a byte).
        const bool nibble = place.number == 18 || place.number == 19;
        // The two bytes of 0xA1B2 differ, which reveals their order, and 0xC3 has its top bit set,
        // which reveals a getter that extends the sign. Value18 and Value19 get 11 because they
        // would refuse either of the others.
        const long value = nibble ? 0x0B : (place.width == 2 ? 0xA1B2 : 0xC3);
        ASSERT_EQ(Value(place.number).put(values, place.index, value), S_OK);
        Bytes expected = DefaultBlock();
        if (place.width == 2) {
            // Value8 reduces what it is given to its low byte, so with index 0 the high byte of
            // the field stays zero and 0xB2 lands in the second one.
            expected[place.offset] = place.number == 8 ? 0x00 : 0xA1;
            expected[place.offset + 1] = 0xB2;
        } else {
            expected[place.offset] = static_cast<BYTE>(value);
        }
        EXPECT_EQ(WrittenBlock(tx, values), expected);
        long read = -1;
        EXPECT_EQ(Value(place.number).get(values, place.index, &read), S_OK);
        EXPECT_EQ(read, place.number == 8 && place.index == 0 ? 0xB2 : value);
    }
}

// One-byte fields such as Value1 take -127 to 255 and two-byte ones such as Value2 take -32767 to
// 65535; negative input is stored as two's complement and read back unsigned, so -127 returns as
// 129. Value18 and Value19 take 0 to 15.
TEST_F(Lum3Fen4TxTest, TuningFieldsCheckIndexThenValue)
{
    struct Case {
        const char* what;
        int number;
        long index;
        long value;
        HRESULT expected;
        // After a refused value the field still holds its initial 0. After a refused index the
        // getter fails too and leaves the caller's -1 untouched.
        long read;  // what the getter answers afterwards (unchanged on a failure)
    };
    // Two properties reduce their input instead of limiting it. Value8 keeps the low byte, so
    // -70000 reads back as 144. Value23 refuses 0 but keeps the low 16 bits of 70000, which is
    // 70000 - 65536 = 4464, or 0x1170.
    const Case cases[] = {
        {"Value1 -1", 1, 0, -1, S_OK, 255},
        {"Value1 255", 1, 0, 255, S_OK, 255},
        {"Value1 -127", 1, 0, -127, S_OK, 0x81},
        {"Value1 -128", 1, 0, -128, kErrTuningValue, 0},
        {"Value1 256", 1, 0, 256, kErrTuningValue, 0},
        {"Value2 -32767", 2, 0, -32767, S_OK, 0x8001},
        {"Value2 65535", 2, 0, 65535, S_OK, 65535},
        {"Value2 -32768", 2, 0, -32768, kErrTuningValue, 0},
        {"Value2 65536", 2, 0, 65536, kErrTuningValue, 0},
        {"Value7 index 1", 7, 1, 5, kErrTuningIndex, -1},
        {"Value7 index 5", 7, 5, 5, kErrTuningIndex, -1},
        {"Value8 index 0", 8, 0, 0x1234, S_OK, 0x34},
        {"Value8 index 5", 8, 5, 0x1234, S_OK, 0x34},
        {"Value8 index 6", 8, 6, 1, kErrTuningIndex, -1},
        {"Value8 index -1", 8, -1, 1, kErrTuningIndex, -1},
        {"Value8 takes any value", 8, 3, -70000, S_OK, static_cast<long>(-70000 & 0xFF)},
        {"Value18 index 14", 18, 14, 15, S_OK, 15},
        {"Value18 16", 18, 14, 16, kErrTuningValue, 0},
        {"Value18 -1", 18, 14, -1, kErrTuningValue, 0},
        {"Value18 index 15 with a valid value", 18, 15, 3, kErrTuningIndex, -1},
        {"Value18 index 0", 18, 0, 3, kErrTuningIndex, -1},
        {"Value19 16", 19, 1, 16, kErrTuningValue, 0},
        {"Value23 0", 23, 0, 0, kErrTuningValue, 0},
        {"Value23 70000", 23, 0, 70000, S_OK, 0x1170},
        {"Value23 65536", 23, 0, 65536, S_OK, 0},
        {"Value13 index 5", 13, 5, 1, kErrTuningIndex, -1},
        {"Value10 index 15", 10, 15, 1, kErrTuningIndex, -1},
        {"Value12 index 8", 12, 8, 1, kErrTuningIndex, -1},
    };
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, so that a value stored by an earlier row cannot pass for the
        // result of this one.
        ATL::CComPtr<Tuning> values;
        ASSERT_EQ(tx->CreateTxTuningValues(&values), S_OK);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(Value(c.number).put(values, c.index, c.value), c.expected);
        // Error text must be present exactly when the setter fails, which is why the thread's
        // error information is cleared just before the call.
        EXPECT_EQ(TakeErrorText().empty(), c.expected == S_OK);
        long read = -1;
        const HRESULT got = Value(c.number).get(values, c.index, &read);
        EXPECT_EQ(got, c.expected == kErrTuningIndex ? kErrTuningIndex : S_OK);
        EXPECT_EQ(read, c.read);
        // A bad index wins over a null out-pointer.
        ExpectFailureWithText(c.expected == kErrTuningIndex ? kErrTuningIndex : kErrNullPointer, "",
                              [&] { return Value(c.number).get(values, c.index, nullptr); });
    }
    // The stored bytes of the edge values.
    ATL::CComPtr<Tuning> values;
    // The getters above could hide a mistake made the same way in both directions, so the bytes
    // themselves are compared here. Setting five values in one object also shows that they do not
    // overwrite each other.
    ASSERT_EQ(tx->CreateTxTuningValues(&values), S_OK);
    ASSERT_EQ(values->put_Value2(-32767), S_OK);
    ASSERT_EQ(values->put_Value8(0, 0x1234), S_OK);
    ASSERT_EQ(values->put_Value8(5, 0x1234), S_OK);
    ASSERT_EQ(values->put_Value18(14, 15), S_OK);
    ASSERT_EQ(values->put_Value23(70000), S_OK);
    Bytes expected = DefaultBlock();
    // -32767 is 0x8001 in 16 bits, stored high byte first.
    expected[20] = 0x80;
    expected[21] = 0x01;
    expected[25] = 0x34;
    expected[149] = 0x34;
    expected[96] = 0x0F;
    expected[140] = 0x11;
    expected[141] = 0x70;
    EXPECT_EQ(WrittenBlock(tx, values), expected);
}

// ---- requests ------------------------------------------------------------------------------

TEST_F(Lum3Fen4TxTest, ReadTuningValuesTakesTheWholeBlock)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4(3, 1);
    Bytes block = DefaultBlock();
    // Each byte holds its own offset, so a value read from the wrong place names that place.
    // Filling begins at 3, the first offset a property uses.
    for (size_t i = 3; i < kBlockSize; ++i)
        block[i] = static_cast<BYTE>(i);
    m_phone->AnswerNext(TuningReply(block));
    ATL::CComPtr<Tuning> values;
    ASSERT_EQ(tx->ReadTxTuningValues(&values), S_OK) << TakeErrorText();
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], kModule);
    // The payload is transaction number, message id, sub id and one argument byte; the read adds
    // nothing else.
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x32, 0x5D}));
    long value = 0;
    ASSERT_EQ(values->get_Value2(&value), S_OK);
    // Value2 sits at offsets 20 and 21, which hold 0x14 and 0x15.
    EXPECT_EQ(value, 0x1415);
    // Written back unchanged, header bytes included.
    m_phone->Reset();
    // The object keeps the received block as it came. Bytes that belong to no property, such as 18
    // and 19, survive the round trip, and so do Value18 and Value19 bytes above 15, since the
    // limit applies to the setter alone.
    EXPECT_EQ(WrittenBlock(tx, values), block);
}

// The first block byte must be 0x6E, and a block missing just its last byte is refused as well. In
// both cases the failure is kErrReplyContent and the out-pointer stays null, so a caller never
// receives a partly filled object.
TEST_F(Lum3Fen4TxTest, ReadTuningValuesHandsOutNoObjectForAWrongOrShortBlock)
{
    Bytes wrongId = DefaultBlock();
    wrongId[0] = 0x6D;
    Bytes whole = DefaultBlock();
    const Bytes shortReply = [&] {
        Bytes reply = TuningReply(whole);
        reply.pop_back();
        return reply;
    }();
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    for (const Bytes& reply : {TuningReply(wrongId), shortReply}) {
        m_phone->AnswerNext(reply);
        ATL::CComPtr<Tuning> values;
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return tx->ReadTxTuningValues(&values); });
        EXPECT_EQ(values, nullptr);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->ReadTxTuningValues(nullptr); });
}

// The three requests that hand out objects are run against damaged versions of a good reply.
// Whatever the damage, they must fail with a text and leave the out-pointer null. A new smart
// pointer per reply keeps one result from hiding in the next.
TEST_F(Lum3Fen4TxTest, RepliesOfTheReadsSurviveHostileBytes)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    ForEachHostileReply(*m_phone, TuningReply(DefaultBlock()), [&](const HostileReply&) {
        ATL::CComPtr<Tuning> values;
        ExpectFailedWithText(tx->ReadTxTuningValues(&values));
        EXPECT_EQ(values, nullptr);
    });
    ForEachHostileReply(*m_phone, GainReply(0x04, 0xFC, 0x7F), [&](const HostileReply&) {
        ATL::CComPtr<IWlanLum3Fen4TxGainValues> gains;
        ExpectFailedWithText(tx->ReadTxGainValues(&gains));
        EXPECT_EQ(gains, nullptr);
    });
    ForEachHostileReply(*m_phone, WlanReply(kModule, 0x41, 0x00, {0x01, 0x02, 0xFF, 0xFE}), [&](const HostileReply&) {
        ATL::CComPtr<IWlanLum3Fen4TxPowerCalibrationResults> results;
        ExpectFailedWithText(tx->StopPowerCalibration(&results));
        EXPECT_EQ(results, nullptr);
    });
}

// A null argument and an object from elsewhere end in the same null-pointer code. Both are refused
// before the type query and before anything is sent, as the two counters at the end show.
TEST_F(Lum3Fen4TxTest, WriteTuningValuesTakesOnlyTheLibrarysObjects)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    // Answers are ready so that a write that got past the argument check would complete and leave
    // a frame behind.
    AnswerAllWlanRequests();
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->WriteTxTuningValues(nullptr); });
    // Any COM object will do as a foreign one: only its QueryInterface is ever called.
    ATL::CComPtr<CFakeTransmitter> foreign(new CFakeTransmitter());
    // The cast forces a pointer of the wrong kind past the compiler. The transmitter has to find
    // out through QueryInterface before it uses any tuning method on it.
    ExpectFailureWithText(kErrNullPointer, "null", [&] {
        return tx->WriteTxTuningValues(reinterpret_cast<Tuning*>(foreign->Unknown()));
    });
    EXPECT_TRUE(foreign->calls.empty());
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(m_configuration->readCalls, 0);
}

// The channel is checked before the type query, and a refused call uses up no transaction number:
// after three refusals the first accepted request still carries 0x01. The channel travels as the
// last payload byte, 14 as 0x0E.
TEST_F(Lum3Fen4TxTest, BurstTestTakesChannelsOneToFourteen)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    AnswerAllWlanRequests();
    for (long channel : {0L, 15L, -1L})
        ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->StartTxBurstTest(channel); });
    EXPECT_EQ(m_configuration->readCalls, 0);
    ASSERT_EQ(tx->StartTxBurstTest(14), S_OK);
    ASSERT_EQ(tx->StartTxBurstTest(1), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x3E, 0x0E}));
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x3E, 0x01}));
}

// Each gain is a signed byte divided by four: 0x04 gives 1.0, 0xFC is -4 and gives -1.0, and 0x7F
// is 127 and gives 31.75. Quarters are exact in binary, so the doubles can be compared for
// equality.
TEST_F(Lum3Fen4TxTest, GainsAreSignedQuarterUnits)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    m_phone->AnswerNext(GainReply(0x04, 0xFC, 0x7F));
    ATL::CComPtr<IWlanLum3Fen4TxGainValues> gains;
    ASSERT_EQ(tx->ReadTxGainValues(&gains), S_OK) << TakeErrorText();
    double gain1 = 0, gain2 = 0, gain3 = 0;
    ASSERT_EQ(gains->get_Gain1(&gain1), S_OK);
    ASSERT_EQ(gains->get_Gain2(&gain2), S_OK);
    ASSERT_EQ(gains->get_Gain3(&gain3), S_OK);
    EXPECT_EQ(gain1, 1.0);
    EXPECT_EQ(gain2, -1.0);
    EXPECT_EQ(gain3, 31.75);
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return gains->get_Gain1(nullptr); });
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x3A, 0x5E}));

    // The first reply has a wrong count and the second a wrong id, each with otherwise valid
    // contents. Either one is enough to refuse the reply and hand out no object.
    for (const Bytes& reply : {GainReply(1, 2, 3, 0x02), GainReply(1, 2, 3, 0x01, 0x6E)}) {
        m_phone->AnswerNext(reply);
        ATL::CComPtr<IWlanLum3Fen4TxGainValues> none;
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return tx->ReadTxGainValues(&none); });
        EXPECT_EQ(none, nullptr);
    }
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->ReadTxGainValues(nullptr); });
}

TEST_F(Lum3Fen4TxTest, WriteTxGainValueSendsTruncatedQuarterUnits)
{
    const struct {
        double gain;
        BYTE sent;
    } cases[] = {{1.3, 0x05}, {-0.1, 0x00}, {-0.3, 0xFF}, {-1.0, 0xFC}, {64.0, 0x00}, {1.25, 0x05}, {31.75, 0x7F}};
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    AnswerAllWlanRequests();
    for (const auto& c : cases)
        ASSERT_EQ(tx->WriteTxGainValue(c.gain), S_OK) << c.gain;
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), std::size(cases));
    // The requests share one transmitter, so the transaction number is the row's position plus
    // one.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(PayloadOf(frames[i]), (Bytes{static_cast<BYTE>(i + 1), 0x54, 0x3C, 0x01, 0x6F, 0x08, cases[i].sent,
                                               0x00, 0x00, 0x00, 0x00, 0x00}))
            << cases[i].gain;

    m_phone->Reset();
    // The accepted writes have already queried the type, so the refused ones are compared with
    // this count and not with zero.
    const long typeQueries = m_configuration->readCalls;
    // Values that do not fit a 32-bit integer after multiplication are refused before the type
    // query. 536870912 is the boundary: four times it is 2147483648, one more than the largest
    // such integer. NaN and the infinities are refused in the same way.
    for (double gain : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 1e12, 536870912.0})
        ExpectFailureWithText(E_INVALIDARG, "gain", [&] { return tx->WriteTxGainValue(gain); });
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(m_configuration->readCalls, typeQueries);
}

// Start and stop use the same sub id, 0x40, and differ in the last byte, 0x0F and 0x10. The start
// needs no data in its reply. The stop reads two unsigned 16-bit results with the high byte first:
// 01 02 is 258, and FF FE is 65534, not -2.
TEST_F(Lum3Fen4TxTest, PowerCalibrationStopHandsOutBothResults)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    m_phone->AnswerNext(WlanReply(kModule, 0x41, 0x00));
    ASSERT_EQ(tx->StartPowerCalibration(), S_OK) << TakeErrorText();
    m_phone->AnswerNext(WlanReply(kModule, 0x41, 0x00, {0x01, 0x02, 0xFF, 0xFE}));
    ATL::CComPtr<IWlanLum3Fen4TxPowerCalibrationResults> results;
    ASSERT_EQ(tx->StopPowerCalibration(&results), S_OK) << TakeErrorText();
    long result1 = 0, result2 = 0;
    ASSERT_EQ(results->get_Result1(&result1), S_OK);
    ASSERT_EQ(results->get_Result2(&result2), S_OK);
    EXPECT_EQ(result1, 258);
    EXPECT_EQ(result2, 65534);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x40, 0x0F}));
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x40, 0x10}));
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->StopPowerCalibration(nullptr); });

    // The start writes no records of its own, only those of the message it sends.
    m_host->ClearLog();
    m_phone->AnswerNext(WlanReply(kModule, 0x41, 0x00));
    ASSERT_EQ(tx->StartPowerCalibration(), S_OK);
    // The search covers all record texts, so a mention of the start method anywhere would count.
    // The second flag guards against an empty log satisfying the first check.
    bool ownRecord = false, messageRecord = false;
    for (const auto& record : m_host->LogRecords()) {
        ownRecord = ownRecord || record.text.find("CWlanLum3Fen4Tx::StartPowerCalibration") != std::string::npos;
        messageRecord =
            messageRecord || record.text.find("CWlanLum3Fen4Tx::SendPowerCalibrationMessage") != std::string::npos;
    }
    EXPECT_FALSE(ownRecord);
    EXPECT_TRUE(messageRecord);
}

// This class knows fewer status bytes than CWlanTx. There 0x44, 0x16 and 0x5E have codes of their
// own; here all three give kErrUnknownStatus, with 0x44 set apart by its wording alone. A change
// to one table must not be carried over to the other unexamined.
TEST_F(Lum3Fen4TxTest, StatusTableOfTheClass)
{
    const struct {
        BYTE status;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {0x40, kErrRequestFailed, "resource"},
        {0x02, kErrStatus02, "resource"},
        {0x04, kErrStatus04, "resource"},
        {0x44, kErrUnknownStatus, "(invalid command: 0x44)"},
        {0x16, kErrUnknownStatus, "(unknown status code: 0x16)"},
        {0x5E, kErrUnknownStatus, "(unknown status code: 0x5E)"},
    };
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Sub id 0x3F answers the burst test's 0x3E, and channel 6 is valid, so the call gets as
        // far as the status check.
        m_phone->AnswerNext(WlanReply(kModule, 0x3F, c.status));
        ExpectFailureWithText(c.expected, c.text, [&] { return tx->StartTxBurstTest(6); });
    }
}

// Five calls yield four frames because creating a tuning object is local. The numbers 1 to 4 run
// on across different methods, and access type 2 directs each request to the WLAN server even with
// WLAN type 1.
TEST_F(Lum3Fen4TxTest, RequestsShareOneCounterAndFollowTheAccessType)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4(1, 2);
    AnswerAllWlanRequests();
    ATL::CComPtr<Tuning> values;
    ASSERT_EQ(tx->CreateTxTuningValues(&values), S_OK);
    ASSERT_EQ(tx->StartTxBurstTest(3), S_OK);
    ASSERT_EQ(tx->WriteTxTuningValues(values), S_OK);
    ASSERT_EQ(tx->WriteTxGainValue(2.0), S_OK);
    ASSERT_EQ(tx->StartPowerCalibration(), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i][3], kWlanServer);
        EXPECT_EQ(frames[i][8], i + 1);
    }
}

// ---- forwarded stop ------------------------------------------------------------------------

TEST_F(Lum3Fen4TxTest, StopTxBurstTestIsForwarded)
{
    // Stopping the burst test sends nothing itself. It fetches the transmitter from the host's
    // WLAN service and calls its StopTx, whose result, success or E_ABORT, is returned unchanged.
    ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
    ATL::CComPtr<CFakeTransmitter> transmitter(new CFakeTransmitter());
    m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->Unknown());
    EXPECT_EQ(tx->StopTxBurstTest(), S_OK);
    transmitter->result = E_ABORT;
    EXPECT_EQ(tx->StopTxBurstTest(), E_ABORT);
    EXPECT_EQ(transmitter->Calls("StopTx"), 2);
    // Each call must release the service it obtained; a count above zero would mean a leaked
    // reference.
    EXPECT_EQ(m_host->WlanServiceReferences(), 0);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Each row breaks one link on the way to the transmitter: the service, the object in the slot, or
// the interface asked of it. Without the service the code is kErrNoWlanService; the other two
// share kErrNoTransmitter.
TEST_F(Lum3Fen4TxTest, StopTxBurstTestWithoutAUsableTransmitterSaysWhy)
{
    const struct {
        const char* what;
        bool removeService;
        TxInterfaces answers;
        // When false, the fake exists but is not put in the host's slot, so the service has no
        // transmitter to offer.
        bool place;
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"no WLAN service", true, TxInterfaces::All, true, kErrNoWlanService, "WLAN"},
        {"no transmitter object", false, TxInterfaces::All, false, kErrNoTransmitter, "transmitter"},
        {"an object without IWlanTx", false, TxInterfaces::UnknownOnly, true, kErrNoTransmitter, "transmitter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ATL::CComPtr<IWlanLum3Fen4Tx> tx = CreateLum3Fen4();
        ATL::CComPtr<CFakeTransmitter> transmitter(new CFakeTransmitter(c.answers));
        if (c.place)
            m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter->Unknown());
        if (c.removeService)
            m_host->RemoveService(vx::host::Service::Wlan);
        ExpectFailureWithText(c.expected, c.text, [&] { return tx->StopTxBurstTest(); });
        // The fake must not have been called, even in the row where it sits in the slot but does
        // not offer IWlanTx.
        EXPECT_TRUE(transmitter->calls.empty());
        // References must also be given back when the call fails halfway, after the service was
        // obtained.
        EXPECT_EQ(m_host->WlanServiceReferences(), 0);
        // The host is shared by all rows, so the service is put back and the slot emptied before
        // the next one.
        m_host->RestoreService(vx::host::Service::Wlan);
        m_host->SetWlanObject(vx::host::WlanSlot::Transmitter, nullptr);
    }
}

}  // namespace
}  // namespace wlantest
