// The TX burst test: the gain and reading lists, the gain list and the start it sends, and the
// detector readings the stop reads before it stops the transmitter.
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

constexpr HRESULT kErrBurstValue = static_cast<HRESULT>(0x84173048);
constexpr HRESULT kErrGainCount = static_cast<HRESULT>(0x84173059);
constexpr HRESULT kErrReadingCount = static_cast<HRESULT>(0x84173060);

// A caller's gain list whose count and items are chosen, or fail.
class CFakeGains final : public CFakeObject<CFakeGains, IWlanTxBurstRfGains> {
public:
    // The object holds no items: count can be set to 17 without adding anything, and get_Item
    // makes up the value from the index, so a count of 2 stands for the gains 1 and 2.
    long count = 0;
    bool countFails = false;
    bool itemsFail = false;

    STDMETHODIMP get_Count(LONG* value) override
    {
        // Both failing getters return before they touch the out value, so the caller is left with
        // whatever it had there.
        if (countFails)
            return E_FAIL;
        *value = count;
        return S_OK;
    }
    STDMETHODIMP get_Item(LONG index, LONG* value) override
    {
        if (itemsFail)
            return E_FAIL;
        *value = index;
        return S_OK;
    }
    STDMETHODIMP get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP Add(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP Clear() override { return E_NOTIMPL; }
};

// A detector reply: the 0x51 sub-block with n and the readings from byte 20.
Bytes ReadingsReply(BYTE n, const std::vector<unsigned>& readings, BYTE subBlockId = 0x51)
{
    // The length byte covers id, length, n and a zero, then two bytes per reading: 2 readings give
    // 4 + 4 = 8. It follows the readings passed and not n, so a test can announce 3 and carry 2.
    // The fields start at byte 12 of the reply, which puts n at byte 18.
    Bytes fields{0x00, 0x00, 0x00, 0x01, subBlockId, static_cast<BYTE>(4 + 2 * readings.size()), n, 0x00};
    for (unsigned reading : readings) {
        // High byte first. The casts keep 16 bits, so a reading above 65535 would lose its upper
        // part.
        fields.push_back(static_cast<BYTE>(reading >> 8));
        fields.push_back(static_cast<BYTE>(reading));
    }
    return WlanReply(kModule, 0x3B, 0x00, fields);
}

std::vector<long> ValuesOf(IWlanTxBurstDetectorValues* values)
{
    std::vector<long> read;
    long count = 0;
    values->get_Count(&count);
    for (long i = 1; i <= count; ++i) {
        long value = 0;
        values->get_Item(i, &value);
        read.push_back(value);
    }
    return read;
}

// The gains 255, -1 and 0 go in, and 256 between them is refused with a text. The count of 3 and
// the enumerated order 255, -1, 0 prove that the refused value left nothing behind.
TEST_F(WlanTest, BurstListsCheckTheirBoundsAndEnumerateAsVtI4)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    ATL::CComPtr<IWlanTxBurstRfGains> gains;
    ASSERT_EQ(tx->CreateTxBurstRfGains(&gains), S_OK);
    EXPECT_EQ(tx->CreateTxBurstRfGains(nullptr), kErrNullPointer);

    EXPECT_EQ(gains->Add(255), S_OK);
    EXPECT_EQ(gains->Add(-1), S_OK);
    ExpectFailureWithText(kErrBurstValue, "burst", [&] { return gains->Add(256); });
    EXPECT_EQ(gains->Add(0), S_OK);
    long count = 0;
    ASSERT_EQ(gains->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    long value = 0;
    EXPECT_EQ(gains->get_Item(2, &value), S_OK);
    EXPECT_EQ(value, -1);
    // Positions start at 1: 0 is an invalid argument, while 4, one past the last of three, is a
    // plain failure.
    EXPECT_EQ(gains->get_Item(0, &value), E_INVALIDARG);
    EXPECT_EQ(gains->get_Item(4, &value), E_FAIL);
    EXPECT_EQ(gains->get_Item(1, nullptr), E_POINTER);
    EXPECT_EQ(gains->get_Count(nullptr), E_POINTER);

    ATL::CComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(gains->get__NewEnum(&enumUnknown), S_OK);
    ATL::CComQIPtr<IEnumVARIANT> enumerator(enumUnknown);
    VARIANT items[4];
    ULONG fetched = 0;
    // Asking for 4 of 3 items gives S_FALSE and fills just the first three variants, so the loop
    // below stops at `fetched`. A VT_I4 owns nothing and needs no VariantClear.
    EXPECT_EQ(enumerator->Next(4, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    const long expected[] = {255, -1, 0};
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(items[i].vt, VT_I4);
        EXPECT_EQ(items[i].lVal, expected[i]);
    }
    ASSERT_EQ(gains->Clear(), S_OK);
    ASSERT_EQ(gains->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// The sub-block length counts id, length byte, count and gains, rounded up to a multiple of 4: 1
// gain gives 3 + 1 = 4, 2 give 5 and so 8, 5 fill 8 exactly, 16 give 19 and so 20. The payload has
// four more bytes in front.
TEST_F(WlanTest, TheGainListIsSentPaddedBeforeTheBurstStarts)
{
    const struct {
        long gains;
        BYTE length;
        size_t payloadSize;
    } cases[] = {{1, 4, 8}, {2, 8, 12}, {5, 8, 12}, {16, 20, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gains);
        m_phone->Reset();
        AnswerAllWlanRequests();
        // A new object per case starts its transaction numbers at 1, which the expected first
        // bytes 0x01 and 0x02 depend on. Resetting the phone alone does not restart them.
        ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
        ATL::CComPtr<IWlanTxBurstRfGains> gains;
        ASSERT_EQ(tx->CreateTxBurstRfGains(&gains), S_OK);
        for (long i = 0; i < c.gains; ++i)
            gains->Add(10 * i + 1);

        ASSERT_EQ(tx->StartTxBurstTest(14, gains), S_OK) << TakeErrorText();

        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 2u);
        Bytes expected{0x01, 0x54, 0x3C, 0x01, 0x52, c.length, static_cast<BYTE>(c.gains)};
        for (long i = 0; i < c.gains; ++i)
            expected.push_back(static_cast<BYTE>(10 * i + 1));
        // Resizing supplies the zero fill: with 2 gains the 9 bytes built so far grow to 12.
        expected.resize(c.payloadSize, 0x00);
        EXPECT_EQ(PayloadOf(frames[0]), expected);
        EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x3E, 0x0E}));
    }
}

// An empty list is valid and skips the 0x3C request. The stop that follows carries number 2, so
// the skipped request did not use up a number either.
TEST_F(WlanTest, ABurstStartWithoutGainsSendsOnlyTheStart)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxBurstRfGains> gains;
    ASSERT_EQ(tx->CreateTxBurstRfGains(&gains), S_OK);

    ASSERT_EQ(tx->StartTxBurstTest(1, gains), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->StopTx(), S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x3E, 0x01}));
    EXPECT_EQ(frames[1][8], 2);
}

// A count of 17, a count that cannot be read, the channels 0 and 15 and a null list are refused
// with no frame sent and no configuration read. A failing get_Count is reported like a wrong
// count, whereas a failing get_Item does not stop the start.
TEST_F(WlanTest, ABurstStartRejectsWhatItCannotSendBeforeAnything)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    AnswerAllWlanRequests();
    ATL::CComPtr<CFakeGains> seventeen(new CFakeGains()), unreadable(new CFakeGains()), one(new CFakeGains());
    seventeen->count = 17;
    unreadable->countFails = true;
    one->count = 1;

    ExpectFailureWithText(kErrGainCount, "16", [&] { return tx->StartTxBurstTest(1, seventeen); });
    ExpectFailureWithText(kErrGainCount, "16", [&] { return tx->StartTxBurstTest(1, unreadable); });
    ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->StartTxBurstTest(0, one); });
    ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->StartTxBurstTest(15, one); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->StartTxBurstTest(1, nullptr); });
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(m_configuration->readCalls, 0);

    // A gain that cannot be read is sent as 0xFF.
    one->itemsFail = true;
    ASSERT_EQ(tx->StartTxBurstTest(1, one), S_OK);
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x3C, 0x01, 0x52, 0x04, 0x01, 0xFF}));
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
    EXPECT_EQ(m_configuration->readCalls, 1);  // one type query for the gain list and the start
}

// Status 0x40 in a reply fails its request. The first round fails the gain list (0x3D answers
// 0x3C); the second accepts it and fails the start (0x3F answers 0x3E). The frame counts 1 and 2
// tell how far the sequence got.
TEST_F(WlanTest, AFailingGainListOrStartFailsTheBurstStart)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    ATL::CComPtr<CFakeGains> gains(new CFakeGains());
    gains->count = 2;

    m_phone->AnswerNext(WlanReply(kModule, 0x3D, 0x40));
    ExpectFailureWithText(kErrRequestFailed, "failed", [&] { return tx->StartTxBurstTest(3, gains); });
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);  // no start after a failed gain list

    m_phone->Reset();
    m_phone->AnswerNext(WlanReply(kModule, 0x3D, 0x00));
    m_phone->AnswerNext(WlanReply(kModule, 0x3F, 0x40));
    ExpectFailureWithText(kErrRequestFailed, "failed", [&] { return tx->StartTxBurstTest(3, gains); });
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

TEST_F(WlanTest, StoppingTheBurstReadsItsReadingsThenStopsTheTransmitter)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    std::vector<unsigned> sixteen;
    // 0xFFF0 to 0xFFFF have the top bit set: taken as signed 16-bit numbers they would come back
    // as -16 to -1 instead of 65520 to 65535.
    for (unsigned i = 0; i < 16; ++i)
        sixteen.push_back(0xFFF0 + i);
    m_phone->AnswerNext(ReadingsReply(16, sixteen));
    m_phone->AnswerNext(WlanReply(kModule, 0x31, 0x00));

    ATL::CComPtr<IWlanTxBurstDetectorValues> readings;
    ASSERT_EQ(tx->StopTxBurstTest(&readings), S_OK) << TakeErrorText();

    EXPECT_EQ(ValuesOf(readings), std::vector<long>(sixteen.begin(), sixteen.end()));
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PayloadOf(frames[0]), (Bytes{0x01, 0x54, 0x3A, 0x58}));
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x02, 0x54, 0x30, 0x00}));

    // A readings list refuses what no detector reports.
    EXPECT_EQ(readings->Add(65535), S_OK);
    // The entry above was the 17th and went in, so Add limits the value and not the number of
    // entries. 65536 is the first value that needs more than 16 bits.
    EXPECT_EQ(readings->Add(65536), kErrBurstValue);
}

// A reading count outside 1 to 16 has its own error; a reply that holds less than it announces, or
// another sub-block, is a content error. The reply cut to 19 bytes ends with n at byte 18, before
// its one reading.
TEST_F(WlanTest, BurstReadingsThatCannotBeTakenGiveNoListAndNoStop)
{
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
    } cases[] = {
        {"no readings", ReadingsReply(0, {}), kErrReadingCount},
        {"17 readings", ReadingsReply(17, std::vector<unsigned>(17, 1)), kErrReadingCount},
        {"3 announced, 2 present", ReadingsReply(3, {1, 2}), kErrReplyContent},
        {"19 bytes", [] { Bytes b = ReadingsReply(1, {5}); b.resize(19); return b; }(), kErrReplyContent},
        {"another sub-block", ReadingsReply(1, {5}, 0x50), kErrReplyContent},
    };
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        m_phone->AnswerNext(c.reply);
        // The pointer starts as 1, so the null found afterwards must have been written by the
        // call. A caller that releases whatever is not null depends on that.
        IWlanTxBurstDetectorValues* readings = reinterpret_cast<IWlanTxBurstDetectorValues*>(1);
        ExpectFailureWithText(c.expected, "resource", [&] { return tx->StopTxBurstTest(&readings); });
        EXPECT_EQ(readings, nullptr);
        // The one frame is the request for the readings: when they cannot be taken, no 0x30 stop
        // follows.
        EXPECT_EQ(m_phone->SentFrames().size(), 1u);
    }

    // The readings came, the stop failed: still no list.
    m_phone->Reset();
    m_phone->AnswerNext(ReadingsReply(1, {5}));
    m_phone->AnswerNext(WlanReply(kModule, 0x31, 0x40));
    IWlanTxBurstDetectorValues* readings = reinterpret_cast<IWlanTxBurstDetectorValues*>(1);
    ExpectFailureWithText(kErrRequestFailed, "failed", [&] { return tx->StopTxBurstTest(&readings); });
    EXPECT_EQ(readings, nullptr);
    EXPECT_EQ(tx->StopTxBurstTest(nullptr), kErrNullPointer);

    ForEachHostileReply(*m_phone, ReadingsReply(2, {7, 8}), [&](const HostileReply&) {
        IWlanTxBurstDetectorValues* hostile = reinterpret_cast<IWlanTxBurstDetectorValues*>(1);
        ExpectFailedWithText(tx->StopTxBurstTest(&hostile));
        EXPECT_EQ(hostile, nullptr);
    });
}

}  // namespace
}  // namespace wlantest
