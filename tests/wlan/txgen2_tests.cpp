// Gen2 TX tuning values: the value objects and their collections, and their transfer as data
// item 0x22 (write with the security check, read back, and the calculation that is not offered).
#include <functional>

#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

constexpr HRESULT kErrCalculateNotSupported = static_cast<HRESULT>(0x84173000);
constexpr HRESULT kErrChannelCount = static_cast<HRESULT>(0x84173025);
constexpr HRESULT kErrPointCount = static_cast<HRESULT>(0x84173026);
constexpr HRESULT kErrDataLength = static_cast<HRESULT>(0x84173027);
constexpr HRESULT kErrPointCountDiffers = static_cast<HRESULT>(0x84173028);

// A values object with the limits 1 to 6 and `points[i]` points on channel i; channel i has the
// frequency 2412 + 5 i, point j of it the values (100 i + j, 200 + j, 300 + j).
ATL::CComPtr<IWlanGen2TxTuningValues> MakeValues(IWlanTx* tx, const std::vector<long>& points)
{
    ATL::CComPtr<IWlanGen2TxTuningValues> values;
    // EXPECT instead of ASSERT, because a gtest ASSERT returns without a value and this function
    // has to return one. A failed creation hands back a null pointer.
    EXPECT_EQ(tx->CreateGen2TxTuningValues(&values), S_OK);
    if (!values)
        return values;
    // Six different values, so that 1, 2, 3, 4, 5, 6 in a sent block also proves the order in
    // which the limits and the detector gain are packed.
    values->put_RfPowerLimitOfdmBpsk(1);
    values->put_RfPowerLimitOfdmQpsk(2);
    values->put_RfPowerLimitOfdm16Qam(3);
    values->put_RfPowerLimitOfdm64Qam(4);
    values->put_RfPowerLimitBarkerCck(5);
    values->put_DetectorGain(6);
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    EXPECT_EQ(values->get_ChannelMeasurements(&channels), S_OK);
    // The size of `points` is the number of channels: {1, 3} makes 2412 with one point and 2417
    // with three. Filling goes through the collections handed out, with no put at the end, so it
    // relies on them being the object's own.
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(channels->AddChannel(2412 + 5 * static_cast<long>(i)), S_OK);
        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> channelPoints;
        // The channel just added is the last one, and items count from 1, hence i + 1.
        EXPECT_EQ(channels->get_Item(static_cast<long>(i + 1), &channel), S_OK);
        EXPECT_EQ(channel->get_RfPowerMeasurementPoints(&channelPoints), S_OK);
        // A count of 0 leaves a channel without points, which the tests of refused writes need.
        for (long j = 0; j < points[i]; ++j)
            EXPECT_EQ(channelPoints->AddPoint(100 * static_cast<long>(i) + j, 200 + j, 300 + j), S_OK);
    }
    return values;
}

// The read reply carrying `block` (the 0x46 sub-block, id first) as its only sub-block.
Bytes Gen2Reply(const Bytes& block)
{
    // The fourth byte is the number of sub-blocks and lands at byte 15 of the reply, so the id of
    // the block is at byte 16.
    Bytes fields{0x00, 0x00, 0x00, 0x01};
    fields.insert(fields.end(), block.begin(), block.end());
    return WlanReply(kModule, 0x33, 0x00, fields);
}

// A 0x46 sub-block as the phone keeps it: `entries` after the six values and the counts.
Bytes Gen2Block(BYTE channels, BYTE points, const Bytes& entries, const Bytes& limits = {11, 12, 13, 14, 15, 16})
{
    // The 8 are the six limits and the two counts. Entries of 28 bytes give a data length of 36;
    // the 6 bytes in front of the data make it 42, and the mask rounds that up to 44.
    const size_t dataLength = 8 + entries.size();
    const size_t subBlockLength = (dataLength + 6 + 3) & ~size_t(3);
    Bytes block{0x46, 0x00, static_cast<BYTE>(subBlockLength >> 8), static_cast<BYTE>(subBlockLength),
                static_cast<BYTE>(dataLength >> 8), static_cast<BYTE>(dataLength)};
    block.insert(block.end(), limits.begin(), limits.end());
    // The counts are written as passed and not derived from the entries, so the caller keeps them
    // in step: 2 channels of 2 points need 2 x 14 bytes of entries.
    block.push_back(channels);
    block.push_back(points);
    block.insert(block.end(), entries.begin(), entries.end());
    block.resize(subBlockLength, 0x00);
    return block;
}

long Value(IWlanGen2TxTuningValues* values, HRESULT (STDMETHODCALLTYPE IWlanGen2TxTuningValues::*get)(long*))
{
    // The -1 shows through if the getter writes nothing. Taking the getter as a member pointer
    // lets this one helper read the six plain values.
    long value = -1;
    EXPECT_EQ((values->*get)(&value), S_OK);
    return value;
}

long CountOf(IWlanGen2TxTuningValues* values)
{
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    // A result of -1 means that the collection could not be had, as opposed to 0 for an empty one.
    long count = -1;
    if (SUCCEEDED(values->get_ChannelMeasurements(&channels)))
        channels->get_Count(&count);
    return count;
}

// Frequency and the (RfPower, PaDetectorValue, PowerControlValue) of every point of channel
// `index`, as one flat list.
std::vector<long> ChannelContent(IWlanGen2TxTuningValues* values, long index)
{
    std::vector<long> content;
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
    values->get_ChannelMeasurements(&channels);
    // A missing channel gives an empty list and no test failure, so a test that compares two such
    // lists has to check the channel count first.
    if (!channels || FAILED(channels->get_Item(index, &channel)))
        return content;
    long frequency = 0, count = 0;
    channel->get_Frequency(&frequency);
    content.push_back(frequency);
    channel->get_RfPowerMeasurementPoints(&points);
    points->get_Count(&count);
    for (long j = 1; j <= count; ++j) {
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> point;
        long a = 0, b = 0, c = 0;
        points->get_Item(j, &point);
        point->get_RfPower(&a);
        point->get_PaDetectorValue(&b);
        point->get_PowerControlValue(&c);
        // Three numbers per point follow the frequency, so a channel with 3 points gives 1 + 9 =
        // 10 entries.
        content.insert(content.end(), {a, b, c});
    }
    return content;
}

TEST_F(WlanTest, ANewGen2ObjectHoldsZerosAndOneOwnedChannelCollection)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    ATL::CComPtr<IWlanGen2TxTuningValues> values;
    ASSERT_EQ(tx->CreateGen2TxTuningValues(&values), S_OK);

    for (auto get : {&IWlanGen2TxTuningValues::get_RfPowerLimitOfdmBpsk, &IWlanGen2TxTuningValues::get_RfPowerLimitOfdmQpsk,
                     &IWlanGen2TxTuningValues::get_RfPowerLimitOfdm16Qam, &IWlanGen2TxTuningValues::get_RfPowerLimitOfdm64Qam,
                     &IWlanGen2TxTuningValues::get_RfPowerLimitBarkerCck, &IWlanGen2TxTuningValues::get_DetectorGain})
        EXPECT_EQ(Value(values, get), 0);
    // Two calls must return the same interface pointer and not two copies. That is why the channel
    // added through `first` further down counts in `values` without any put.
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> first, second;
    ASSERT_EQ(values->get_ChannelMeasurements(&first), S_OK);
    ASSERT_EQ(values->get_ChannelMeasurements(&second), S_OK);
    EXPECT_EQ(first.p, second.p);
    long count = -1;
    EXPECT_EQ(first->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);

    // Any value goes in, and a channel added through the handed-out collection belongs to the object.
    ASSERT_EQ(values->put_DetectorGain(-70000), S_OK);
    EXPECT_EQ(Value(values, &IWlanGen2TxTuningValues::get_DetectorGain), -70000);
    ASSERT_EQ(first->AddChannel(2412), S_OK);
    EXPECT_EQ(CountOf(values), 1);
    EXPECT_EQ(tx->CreateGen2TxTuningValues(nullptr), kErrNullPointer);
    // Creating and filling a values object is local work that sends nothing to the phone.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// MakeValues starts the RfPower of a channel at 100 times its zero-based index, so the second
// channel has 100 to 102. Points that landed in the wrong channel's collection would be noticed by
// that.
TEST_F(WlanTest, Gen2ChannelsAndPointsAreAddedAndReadThroughTheirCollections)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    ATL::CComPtr<IWlanGen2TxTuningValues> values = MakeValues(tx, {1, 3});
    EXPECT_EQ(ChannelContent(values, 1), (std::vector<long>{2412, 0, 200, 300}));
    EXPECT_EQ(ChannelContent(values, 2), (std::vector<long>{2417, 100, 200, 300, 101, 201, 301, 102, 202, 302}));

    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    ASSERT_EQ(values->get_ChannelMeasurements(&channels), S_OK);
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> item;
    EXPECT_EQ(channels->get_Item(0, &item), E_INVALIDARG);
    // The same `item` is passed again and used later. CComPtr's operator& asserts in debug builds
    // that the pointer is null, so a failing get_Item must leave it empty.
    EXPECT_EQ(channels->get_Item(3, &item), E_FAIL);
    // The collection methods return the plain E_POINTER for a null argument, while the getters of
    // the value objects return kErrNullPointer with a text.
    EXPECT_EQ(channels->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(channels->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(channels->get__NewEnum(nullptr), E_POINTER);

    // The enumerator hands out the items in order as VT_DISPATCH.
    ATL::CComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(channels->get__NewEnum(&enumUnknown), S_OK);
    ATL::CComQIPtr<IEnumVARIANT> enumerator(enumUnknown);
    ASSERT_TRUE(enumerator);
    VARIANT items[3];
    ULONG fetched = 0;
    // One item more than present is asked for, so the result is S_FALSE and the third variant must
    // not be read.
    EXPECT_EQ(enumerator->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(items[i].vt, VT_DISPATCH);
        // The smart pointer takes a reference of its own, so the one in the variant still has to
        // be released by the VariantClear at the end of the pass.
        ATL::CComQIPtr<IWlanGen2TxTuningChannelMeasurement> channel(items[i].pdispVal);
        long frequency = 0;
        ASSERT_TRUE(channel);
        channel->get_Frequency(&frequency);
        EXPECT_EQ(frequency, 2412 + 5 * static_cast<long>(i));
        VariantClear(&items[i]);
    }

    // Clear empties the collection; an item still held stays readable.
    ASSERT_EQ(channels->get_Item(2, &item), S_OK);
    ASSERT_EQ(channels->Clear(), S_OK);
    EXPECT_EQ(CountOf(values), 0);
    long frequency = 0;
    EXPECT_EQ(item->get_Frequency(&frequency), S_OK);
    EXPECT_EQ(frequency, 2417);
    // Clearing a collection that is already empty is no error.
    EXPECT_EQ(channels->Clear(), S_OK);
}

TEST_F(WlanTest, Gen2GettersRejectANullOutPointerWithTheirText)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    ATL::CComPtr<IWlanGen2TxTuningValues> values = MakeValues(tx, {1});
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> point;
    values->get_ChannelMeasurements(&channels);
    channels->get_Item(1, &channel);
    channel->get_RfPowerMeasurementPoints(&points);
    points->get_Item(1, &point);

    // std::function gives the differing lambdas one type, so that they fit in one array. They
    // capture by reference and use the pointers fetched above when the loop runs them.
    const std::function<HRESULT()> calls[] = {
        [&] { return values->get_RfPowerLimitOfdmBpsk(nullptr); },
        [&] { return values->get_DetectorGain(nullptr); },
        [&] { return values->get_ChannelMeasurements(nullptr); },
        [&] { return channel->get_Frequency(nullptr); },
        [&] { return channel->get_RfPowerMeasurementPoints(nullptr); },
        [&] { return point->get_RfPower(nullptr); },
        [&] { return point->get_PaDetectorValue(nullptr); },
        [&] { return point->get_PowerControlValue(nullptr); },
    };
    for (const auto& call : calls)
        ExpectFailureWithText(kErrNullPointer, "null", call);

    // The casts bring five interface types to IUnknown, because a braced list needs one element
    // type. Both queries then run the same way for the values object, the two collections, the
    // channel and the point.
    for (IUnknown* object : {static_cast<IUnknown*>(values), static_cast<IUnknown*>(channels),
                             static_cast<IUnknown*>(channel), static_cast<IUnknown*>(points),
                             static_cast<IUnknown*>(point)}) {
        ATL::CComQIPtr<ISupportErrorInfo> errorInfo(object);
        ATL::CComQIPtr<IDispatch> dispatch(object);
        // ASSERT here, since the pointer is dereferenced below; a failed query leaves a CComQIPtr
        // null.
        ASSERT_TRUE(errorInfo);
        EXPECT_TRUE(dispatch);
        // Asked about the foreign IWlanTx, the objects answer S_FALSE; the point answers S_OK for
        // its own interface further down. COM clients use this answer to decide whether the error
        // object of the thread belongs to the call that failed.
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTx)), S_FALSE);
    }
    ATL::CComQIPtr<ISupportErrorInfo> pointInfo(point);
    EXPECT_EQ(pointInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanGen2RfPowerMeasurementPoint)), S_OK);
}

// A channel takes 2 bytes of frequency and 6 per point, after 8 bytes of limits and counts. For 2
// x 3 the data length is 8 + 2 x 20 = 48; the 6 bytes before the data make 54, rounded up to 56,
// and four leading bytes bring the payload to 60. For 13 x 25 it is 8 + 13 x 152 = 1984, then 1992
// and 1996.
TEST_F(WlanTest, AGen2WriteSendsItsBlockPaddedToFourBytes)
{
    const struct {
        const char* what;
        std::vector<long> points;
        size_t payloadSize;
        unsigned subBlockLength;
        unsigned dataLength;
    } cases[] = {
        {"1 x 1", {1}, 28, 24, 16},
        {"2 x 3", {3, 3}, 60, 56, 48},
        {"13 x 25", std::vector<long>(13, 25), 1996, 1992, 1984},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<IWlanTx> tx = CreateTx();
        ATL::CComPtr<IWlanGen2TxTuningValues> values = MakeValues(tx, c.points);
        // The host's counter is not set back between the cases, so the test compares the
        // difference.
        const long checksBefore = m_host->SecurityChecks();

        ASSERT_EQ(tx->WriteGen2TxTuningValues(values), S_OK) << TakeErrorText();

        EXPECT_EQ(m_host->SecurityChecks(), checksBefore + 1);
        EXPECT_EQ(m_host->LastSecurityCode(), 3);
        const Bytes payload = PayloadOf(m_phone->SentFrames().at(0));
        ASSERT_EQ(payload.size(), c.payloadSize);
        // After the transaction number come the write request 0x34 with one sub-block and the id
        // 0x46. Both lengths follow with the high byte first: 1992 is 7 x 256 + 200.
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 6), (Bytes{0x01, 0x54, 0x34, 0x01, 0x46, 0x00}));
        EXPECT_EQ(payload[6] * 256u + payload[7], c.subBlockLength);
        EXPECT_EQ(payload[8] * 256u + payload[9], c.dataLength);
        EXPECT_EQ(Bytes(payload.begin() + 10, payload.begin() + 16), (Bytes{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(payload[16], c.points.size());
        // One byte holds the point count for the whole block, which is why the channels of a block
        // must agree on it.
        EXPECT_EQ(payload[17], c.points[0]);
        // The data starts at payload byte 10, so the fill starts at 10 + dataLength: for 1 x 1
        // these are the bytes 26 and 27.
        for (size_t i = 10 + c.dataLength; i < payload.size(); ++i)
            EXPECT_EQ(payload[i], 0x00) << i;
    }

    // The smallest one, byte for byte.
    m_phone->Reset();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    ASSERT_EQ(tx->WriteGen2TxTuningValues(MakeValues(tx, {1})), S_OK);
    // 0x18 and 0x10 are the lengths 24 and 16. After the two counts, 0x096C is the frequency 2412,
    // followed by RfPower 0, PaDetectorValue 200 (0x00C8), PowerControlValue 300 (0x012C) and two
    // fill bytes.
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)),
              (Bytes{0x01, 0x54, 0x34, 0x01, 0x46, 0x00, 0x00, 0x18, 0x00, 0x10, 1, 2, 3, 4, 5, 6, 0x01, 0x01,
                     0x09, 0x6C, 0x00, 0x00, 0x00, 0xC8, 0x01, 0x2C, 0x00, 0x00}));
}

// A channel count outside 1 to 13 is refused before a transaction number is taken, trouble with
// the points after it. The first channel sets the point count: {0, 0} fails on the count itself,
// {2, 0} on the difference. 256 points would make just 8 + 2 + 1536 = 1546 data bytes, yet their
// count does not fit its byte. 13 x 26 fails on length, 8 + 13 x 158 = 2062.
TEST_F(WlanTest, AGen2BlockThatCannotBeWrittenSendsNothing)
{
    const struct {
        const char* what;
        std::vector<long> points;
        HRESULT expected;
        bool takesTransaction;
    } cases[] = {
        {"no channels", {}, kErrChannelCount, false},
        {"14 channels", std::vector<long>(14, 1), kErrChannelCount, false},
        {"a first channel without points", {0, 0}, kErrPointCount, true},
        {"256 points", {256}, kErrPointCount, true},
        {"13 x 26 (2062 bytes)", std::vector<long>(13, 26), kErrDataLength, true},
        {"2 then 3 points", {2, 3}, kErrPointCountDiffers, true},
        {"2 then 0 points", {2, 0}, kErrPointCountDiffers, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<IWlanTx> tx = CreateTx();
        ATL::CComPtr<IWlanGen2TxTuningValues> values = MakeValues(tx, c.points);
        const long checksBefore = m_host->SecurityChecks();

        ExpectFailureWithText(c.expected, "Gen2", [&] { return tx->WriteGen2TxTuningValues(values); });

        EXPECT_EQ(m_host->SecurityChecks(), checksBefore + 1);
        // The stop serves as a probe: its frame is the one that was sent, and its number is 2 if
        // the refused write used one up, otherwise 1.
        ASSERT_EQ(tx->StopTx(), S_OK);
        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0][8], c.takesTransaction ? 2 : 1);
    }
}

// A null object is refused while the check count is still 0. A denied check passes its own HRESULT
// to the caller and ends the write before a frame is sent or the configuration is read.
TEST_F(WlanTest, AGen2WriteAsksTheSecurityCheckAfterTheNullTest)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanGen2TxTuningValues> values = MakeValues(tx, {1});

    EXPECT_EQ(tx->WriteGen2TxTuningValues(nullptr), kErrNullPointer);
    EXPECT_EQ(m_host->SecurityChecks(), 0);
    m_host->SetSecurityResult(E_ACCESSDENIED);
    EXPECT_EQ(tx->WriteGen2TxTuningValues(values), E_ACCESSDENIED);
    EXPECT_EQ(m_host->SecurityChecks(), 1);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(m_configuration->readCalls, 0);
}

TEST_F(WlanTest, AWrittenGen2BlockReadsBackWhole)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    // 6 channels of 55 points: data length 8 + 6 x 332 = 2000.
    ATL::CComPtr<IWlanGen2TxTuningValues> written = MakeValues(tx, std::vector<long>(6, 55));
    ASSERT_EQ(tx->WriteGen2TxTuningValues(written), S_OK) << TakeErrorText();
    const Bytes sent = m_phone->SentFrames().at(0);
    // `sent` is the whole frame, with 8 bytes ahead of the payload, so the data length from
    // payload bytes 8 and 9 is found at 16 and 17.
    ASSERT_EQ(sent[16] * 256 + sent[17], 2000);
    m_phone->Reset();
    // The sub-block begins at byte 12, after the 8 leading bytes, the transaction number, 0x54,
    // the request id and the sub-block count. Gen2Reply puts its own count in front, so the phone
    // answers with exactly the block it was sent.
    m_phone->AnswerNext(Gen2Reply(Bytes(sent.begin() + 12, sent.end())));

    ATL::CComPtr<IWlanGen2TxTuningValues> read;
    ASSERT_EQ(tx->ReadGen2TxTuningValues(&read), S_OK) << TakeErrorText();

    // The read carries number 2: Reset empties the phone's record of frames but does not restart
    // the numbering of `tx`.
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x02, 0x54, 0x32, 0x22}));
    EXPECT_EQ(Value(read, &IWlanGen2TxTuningValues::get_RfPowerLimitOfdmBpsk), 1);
    EXPECT_EQ(Value(read, &IWlanGen2TxTuningValues::get_DetectorGain), 6);
    // Asserted before the comparison, since two missing channels would compare equal as empty
    // lists.
    ASSERT_EQ(CountOf(read), 6);
    for (long i = 1; i <= 6; ++i)
        EXPECT_EQ(ChannelContent(read, i), ChannelContent(written, i)) << i;
}

// No sign is extended: the bytes 0xFF and 0x80 read as 255 and 128, the pairs 0x8000 and 0xFFFE as
// 32768 and 65534. A reply with 0 channels is a good read, although a write with 0 channels is
// refused.
TEST_F(WlanTest, AGen2ReadTakesUnsignedValuesAndAnEmptyChannelList)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    m_phone->AnswerNext(Gen2Reply(Gen2Block(0, 0, {}, {0xFF, 0x80, 1, 2, 3, 4})));
    m_phone->AnswerNext(Gen2Reply(Gen2Block(1, 1, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0xFF, 0xFE})));

    ATL::CComPtr<IWlanGen2TxTuningValues> empty, one;
    ASSERT_EQ(tx->ReadGen2TxTuningValues(&empty), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->ReadGen2TxTuningValues(&one), S_OK) << TakeErrorText();

    EXPECT_EQ(CountOf(empty), 0);
    EXPECT_EQ(Value(empty, &IWlanGen2TxTuningValues::get_RfPowerLimitOfdmBpsk), 255);
    EXPECT_EQ(Value(empty, &IWlanGen2TxTuningValues::get_RfPowerLimitOfdmQpsk), 128);
    EXPECT_EQ(Value(empty, &IWlanGen2TxTuningValues::get_DetectorGain), 4);
    EXPECT_EQ(ChannelContent(one, 1), (std::vector<long>{65535, 32768, 1, 65534}));
}

TEST_F(WlanTest, AGen2ReplyWithoutItsWholeBlockFailsWithNoObject)
{
    // 2 channels of 2 points take 14 bytes each, so the data length is 36 and the sub-block length
    // 44. The counts sit at bytes 28 and 29, the entries fill bytes 30 to 57 and two fill bytes
    // end the reply at 60.
    const Bytes good = Gen2Reply(Gen2Block(2, 2, Bytes(2 * 14, 0x01)));
    Bytes shortSubBlock = good;
    // The low length byte drops from 44 to 40, while the data needs 36 + 6 = 42.
    shortSubBlock[19] = static_cast<BYTE>(shortSubBlock[19] - 4);  // shorter than data length + 6
    Bytes moreChannels = good;
    // Three channels would need 42 bytes of entries where 28 are present.
    moreChannels[28] = 3;  // announces a channel that is not there
    Bytes morePoints = good;
    // With 3 points a channel takes 20 bytes, so the two channels would need 40 of the 28 present.
    morePoints[29] = 3;
    const struct {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"sub-block shorter than its data", shortSubBlock},
        {"more channels than present", moreChannels},
        {"more points than present", morePoints},
        {"cut inside the last entry", Bytes(good.begin(), good.begin() + 30 + 2 * 14 - 1)},
        {"two sub-blocks", [&] { Bytes b = good; b[15] = 2; return b; }()},
        {"another sub-block", [&] { Bytes b = good; b[16] = 0x48; return b; }()},
    };
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        // Starting from 1 proves that the failing read itself sets the pointer to null.
        IWlanGen2TxTuningValues* read = reinterpret_cast<IWlanGen2TxTuningValues*>(1);
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return tx->ReadGen2TxTuningValues(&read); });
        EXPECT_EQ(read, nullptr);
    }

    // A reply cut to 58 or 59 bytes has lost nothing but fill, so it must still give both
    // channels. The other altered replies must fail with a text and leave the pointer null.
    ForEachHostileReply(*m_phone, good, [&](const HostileReply& c) {
        ATL::CComPtr<IWlanGen2TxTuningValues> read;
        const HRESULT hr = tx->ReadGen2TxTuningValues(&read);
        // The fill after the last entry is not needed.
        if (c.kind == HostileReply::Truncated && c.length >= 30 + 2 * 14) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(CountOf(read), 2);
            return;
        }
        ExpectFailedWithText(hr);
        EXPECT_EQ(read.p, nullptr);
    });
    EXPECT_EQ(tx->ReadGen2TxTuningValues(nullptr), kErrNullPointer);
}

// The refusal does not depend on the arguments: a null output gives the same not-supported error
// and not the null-pointer one, and a valid output keeps its VT_I4 with 9.
TEST_F(WlanTest, CalculatingGen2ValuesIsNotOfferedAndLeavesItsArgumentsAlone)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    VARIANT input, output;
    VariantInit(&input);
    input.vt = VT_I4;
    input.lVal = 5;
    VariantInit(&output);
    output.vt = VT_I4;
    output.lVal = 9;

    ExpectFailureWithText(kErrCalculateNotSupported, "not supported",
                          [&] { return tx->CalculateGen2TxTuningValues(input, &output); });
    ExpectFailureWithText(kErrCalculateNotSupported, "not supported",
                          [&] { return tx->CalculateGen2TxTuningValues(input, nullptr); });

    EXPECT_EQ(output.vt, VT_I4);
    EXPECT_EQ(output.lVal, 9);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

}  // namespace
}  // namespace wlantest
