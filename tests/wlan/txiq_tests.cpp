// TX IQ alignment: the values object and its list, the values in use (set and get parameter
// 0x53), the stored values (data item 0x24, one or a list, guarded by the security check) and the
// alignment run on the phone.
#include <functional>

#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

constexpr HRESULT kErrIOffset = static_cast<HRESULT>(0x84173017);
constexpr HRESULT kErrQOffset = static_cast<HRESULT>(0x84173018);
constexpr HRESULT kErrPhase = static_cast<HRESULT>(0x84173019);
constexpr HRESULT kErrGain = static_cast<HRESULT>(0x84173020);
constexpr HRESULT kErrListCount = static_cast<HRESULT>(0x84173056);
constexpr HRESULT kErrListReplyCount = static_cast<HRESULT>(0x84173057);
constexpr HRESULT kErrListReplyShort = static_cast<HRESULT>(0x84173058);

// A caller's own values object, with any values; it tells when it is destroyed.
class CFakeIqValues final : public CFakeObject<CFakeIqValues, IWlanTxIqAlignmentValues> {
public:
    // The getters return these fields with no range check, so a test can offer what the put
    // methods of the real object refuse, such as channel 0 or phase 70000. The defaults match a
    // new real object: channel 1 and zeros.
    long channel = 1, iOffset = 0, qOffset = 0, phase = 0, gain = 0;
    bool gettersFail = false;
    // Points to a flag owned by the test, which must outlive this object because the destructor
    // writes to it. Null means that the test does not follow this object's lifetime.
    bool* destroyed = nullptr;

    ~CFakeIqValues()
    {
        if (destroyed)
            *destroyed = true;
    }
    STDMETHODIMP get_Channel(LONG* v) override { return Get(channel, v); }
    STDMETHODIMP put_Channel(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_IOffset(LONG* v) override { return Get(iOffset, v); }
    STDMETHODIMP put_IOffset(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_QOffset(LONG* v) override { return Get(qOffset, v); }
    STDMETHODIMP put_QOffset(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Phase(LONG* v) override { return Get(phase, v); }
    STDMETHODIMP put_Phase(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Gain(LONG* v) override { return Get(gain, v); }
    STDMETHODIMP put_Gain(LONG) override { return E_NOTIMPL; }

private:
    HRESULT Get(long value, LONG* out)
    {
        // One switch fails the five getters together, and *out stays as the caller left it.
        if (gettersFail)
            return E_FAIL;
        *out = value;
        return S_OK;
    }
};

// The fields are set directly, since the put methods of the fake are not implemented. When the
// result is a temporary handed to a list's Add, the list's own reference is what keeps the object
// alive afterwards.
ATL::CComPtr<CFakeIqValues> FakeIq(long channel, long i, long q, long phase, long gain)
{
    ATL::CComPtr<CFakeIqValues> values(new CFakeIqValues());
    values->channel = channel;
    values->iOffset = i;
    values->qOffset = q;
    values->phase = phase;
    values->gain = gain;
    return values;
}

// Channel, IOffset, QOffset, Phase, Gain of a values object.
std::vector<long> IqOf(IWlanTxIqAlignmentValues* values)
{
    // -99999 lies outside both the signed and the unsigned 16-bit range, so a getter that writes
    // nothing cannot pass for one that returned a value.
    std::vector<long> read(5, -99999);
    values->get_Channel(&read[0]);
    values->get_IOffset(&read[1]);
    values->get_QOffset(&read[2]);
    values->get_Phase(&read[3]);
    values->get_Gain(&read[4]);
    return read;
}

// Twelve bytes, as the 0x0C says: id, length, channel, a zero and four 16-bit values with the high
// byte first. A negative value is passed as its unsigned pattern, for example 0xFFF3 for -13.
Bytes IqSubBlock(BYTE channel, unsigned i, unsigned q, unsigned phase, unsigned gain)
{
    return {0x48, 0x0C, channel, 0x00, static_cast<BYTE>(i >> 8), static_cast<BYTE>(i),
            static_cast<BYTE>(q >> 8), static_cast<BYTE>(q), static_cast<BYTE>(phase >> 8), static_cast<BYTE>(phase),
            static_cast<BYTE>(gain >> 8), static_cast<BYTE>(gain)};
}

// A read reply (0x33 or 0x3B) announcing `count` sub-blocks and carrying `blocks`.
Bytes IqReply(BYTE replySubId, BYTE count, const std::vector<Bytes>& blocks)
{
    // `count` is written as given and not compared with the blocks, so a test can announce 3 and
    // carry 2, or pass a block that is cut short.
    Bytes fields{0x00, 0x00, 0x00, count};
    for (const Bytes& block : blocks)
        fields.insert(fields.end(), block.begin(), block.end());
    return WlanReply(kModule, replySubId, 0x00, fields);
}

// The put methods accept -32768 to 65535 and keep the low 16 bits as a signed number: 65535
// becomes -1, 32768 becomes -32768 and 40000 becomes -25536. A refused value leaves the field at
// its default, 1 for the channel and 0 for the others. The channel must be 1 to 13.
TEST_F(WlanTest, IqValuesTakeBothReadingsOf16BitsAndKeepTheSignedOne)
{
    const struct {
        const char* what;
        HRESULT (STDMETHODCALLTYPE IWlanTxIqAlignmentValues::*put)(long);
        long value;
        HRESULT expected;
        size_t field;  // index in IqOf
        long stored;
    } cases[] = {
        {"channel 13", &IWlanTxIqAlignmentValues::put_Channel, 13, S_OK, 0, 13},
        {"channel 0", &IWlanTxIqAlignmentValues::put_Channel, 0, kErrChannel, 0, 1},
        {"channel 14", &IWlanTxIqAlignmentValues::put_Channel, 14, kErrChannel, 0, 1},
        {"I 65535", &IWlanTxIqAlignmentValues::put_IOffset, 65535, S_OK, 1, -1},
        {"I 32768", &IWlanTxIqAlignmentValues::put_IOffset, 32768, S_OK, 1, -32768},
        {"I 32767", &IWlanTxIqAlignmentValues::put_IOffset, 32767, S_OK, 1, 32767},
        {"I -32768", &IWlanTxIqAlignmentValues::put_IOffset, -32768, S_OK, 1, -32768},
        {"I 65536", &IWlanTxIqAlignmentValues::put_IOffset, 65536, kErrIOffset, 1, 0},
        {"I -32769", &IWlanTxIqAlignmentValues::put_IOffset, -32769, kErrIOffset, 1, 0},
        {"Q 65535", &IWlanTxIqAlignmentValues::put_QOffset, 65535, S_OK, 2, -1},
        {"Q 65536", &IWlanTxIqAlignmentValues::put_QOffset, 65536, kErrQOffset, 2, 0},
        {"phase -1", &IWlanTxIqAlignmentValues::put_Phase, -1, S_OK, 3, -1},
        {"phase -32769", &IWlanTxIqAlignmentValues::put_Phase, -32769, kErrPhase, 3, 0},
        {"gain 40000", &IWlanTxIqAlignmentValues::put_Gain, 40000, S_OK, 4, 40000 - 65536},
        {"gain 70000", &IWlanTxIqAlignmentValues::put_Gain, 70000, kErrGain, 4, 0},
    };
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object per row, because the refused rows expect the default to be still there.
        ATL::CComPtr<IWlanTxIqAlignmentValues> values;
        ASSERT_EQ(tx->CreateTxIqAlignmentValues(&values), S_OK);
        EXPECT_EQ(IqOf(values), (std::vector<long>{1, 0, 0, 0, 0}));
        // Clears the error object of this thread, so a text found after the put was set by that
        // put and is not left over from an earlier row.
        SetErrorInfo(0, nullptr);

        EXPECT_EQ((values->*c.put)(c.value), c.expected);

        EXPECT_EQ(IqOf(values)[c.field], c.stored);
        if (c.expected != S_OK)
            EXPECT_FALSE(TakeErrorText().empty());
    }

    ATL::CComPtr<IWlanTxIqAlignmentValues> values;
    ASSERT_EQ(tx->CreateTxIqAlignmentValues(&values), S_OK);
    for (auto get : {&IWlanTxIqAlignmentValues::get_Channel, &IWlanTxIqAlignmentValues::get_IOffset,
                     &IWlanTxIqAlignmentValues::get_QOffset, &IWlanTxIqAlignmentValues::get_Phase,
                     &IWlanTxIqAlignmentValues::get_Gain})
        ExpectFailureWithText(kErrNullPointer, "null", [&] { return (values->*get)(nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->CreateTxIqAlignmentValues(nullptr); });
    // The list is created through IWlanTx2, another interface of the same object, which CComQIPtr
    // queries for here.
    ATL::CComQIPtr<IWlanTx2> tx2(tx);
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx2->CreateTxIqAlignmentValuesList(nullptr); });
}

// The fakes report their own destruction, which lets the test follow the references. `first` is
// added twice and `second` once, and once the inner block has ended the list alone holds them.
TEST_F(WlanTest, AnIqListKeepsItsElementsInOrderUntilCleared)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
    ASSERT_EQ(tx->CreateTxIqAlignmentValuesList(&list), S_OK);
    bool firstGone = false, secondGone = false;
    {
        ATL::CComPtr<CFakeIqValues> first = FakeIq(3, 0, 0, 0, 0), second = FakeIq(1, 0, 0, 0, 0);
        first->destroyed = &firstGone;
        second->destroyed = &secondGone;
        ASSERT_EQ(list->Add(first), S_OK);
        ASSERT_EQ(list->Add(second), S_OK);
        ASSERT_EQ(list->Add(first), S_OK);  // the same object twice is kept twice
    }
    // The refused null takes no place in the list, as the count of 3 below confirms.
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return list->Add(nullptr); });
    EXPECT_FALSE(firstGone);
    EXPECT_FALSE(secondGone);

    long count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    ATL::CComPtr<IWlanTxIqAlignmentValues> item;
    EXPECT_EQ(list->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(list->get_Item(4, &item), E_FAIL);
    ATL::CComPtr<IUnknown> enumUnknown;
    ASSERT_EQ(list->get__NewEnum(&enumUnknown), S_OK);
    ATL::CComQIPtr<IEnumVARIANT> enumerator(enumUnknown);
    std::vector<long> channels;
    VARIANT element;
    // IEnumVARIANT allows a null fetched count when one element is asked for. The loop ends with
    // the S_FALSE that follows the third element.
    while (enumerator->Next(1, &element, nullptr) == S_OK) {
        EXPECT_EQ(element.vt, VT_DISPATCH);
        ATL::CComQIPtr<IWlanTxIqAlignmentValues> values(element.pdispVal);
        channels.push_back(IqOf(values)[0]);
        // Releases the reference that Next put into the variant. Without it `first` would outlive
        // the Clear below and its flag would stay false.
        VariantClear(&element);
    }
    EXPECT_EQ(channels, (std::vector<long>{3, 1, 3}));

    // Holds the second element from outside the list, so that Clear can destroy the first element
    // but not this one.
    ASSERT_EQ(list->get_Item(2, &item), S_OK);
    // The enumerator goes before Clear, so that nothing but the list and `item` can still hold an
    // element when the flags are checked.
    enumerator.Release();
    enumUnknown.Release();
    ASSERT_EQ(list->Clear(), S_OK);
    // Clear has to release both references taken for `first`, one per entry; a single one left
    // over would keep it alive.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);  // still held here
    item.Release();
    EXPECT_TRUE(secondGone);
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// Both requests carry the same 12-byte sub-block, under 0x3C for the values in use and under 0x34
// for the stored ones. The refused values come from fakes, which skip the checks of the put
// methods, so it is the sending methods that must test the ranges again.
TEST_F(WlanTest, IqValuesAreSentAsOneSubBlockOrRejectedBeforeTheTransactionNumber)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxIqAlignmentValues> values;
    ASSERT_EQ(tx->CreateTxIqAlignmentValues(&values), S_OK);
    // On the wire 65535, kept as -1, becomes FF FF; -32768 becomes 80 00, 0x1234 becomes 12 34 and
    // -2 becomes FF FE.
    values->put_Channel(13);
    values->put_IOffset(65535);
    values->put_QOffset(-32768);
    values->put_Phase(0x1234);
    values->put_Gain(-2);

    ASSERT_EQ(tx->SetUsedTxIqAlignmentValues(values), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->WriteTxIqAlignmentValues(values), S_OK) << TakeErrorText();

    const Bytes block = {0x48, 0x0C, 0x0D, 0x00, 0xFF, 0xFF, 0x80, 0x00, 0x12, 0x34, 0xFF, 0xFE};
    auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    Bytes expected{0x01, 0x54, 0x3C, 0x01};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(PayloadOf(frames[0]), expected);
    expected = {0x02, 0x54, 0x34, 0x01};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(PayloadOf(frames[1]), expected);
    // One check for two requests: the write asks for it, setting the values in use does not.
    EXPECT_EQ(m_host->SecurityChecks(), 1);

    // The row with channel 0 and two bad values fixes the order, with the channel tested first.
    // Getters that fail end in the channel error too, so a channel that cannot be read counts as
    // out of range.
    const struct {
        const char* what;
        ATL::CComPtr<CFakeIqValues> values;
        HRESULT expected;
    } cases[] = {
        {"channel 0", FakeIq(0, 0, 0, 0, 0), kErrChannel},
        {"channel 14", FakeIq(14, 0, 0, 0, 0), kErrChannel},
        {"I -32769", FakeIq(1, -32769, 0, 0, 0), kErrIOffset},
        {"Q 65536", FakeIq(1, 0, 65536, 0, 0), kErrQOffset},
        {"phase 70000", FakeIq(1, 0, 0, 70000, 0), kErrPhase},
        {"gain 70000", FakeIq(1, 0, 0, 0, 70000), kErrGain},
        {"channel checked first", FakeIq(0, 70000, 0, 0, 70000), kErrChannel},
        {"getters that fail", [] { auto v = FakeIq(1, 0, 0, 0, 0); v->gettersFail = true; return v; }(), kErrChannel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* text = c.expected == kErrChannel ? "channel" : "IQ alignment";
        ExpectFailureWithText(c.expected, text, [&] { return tx->SetUsedTxIqAlignmentValues(c.values); });
        ExpectFailureWithText(c.expected, text, [&] { return tx->WriteTxIqAlignmentValues(c.values); });
    }
    ASSERT_EQ(tx->StopTx(), S_OK);
    frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2][8], 3);  // no rejected value took a transaction number
    EXPECT_EQ(tx->SetUsedTxIqAlignmentValues(nullptr), kErrNullPointer);
}

// These writes ask the check even for a null argument: the two null calls count 2, and the four
// denied calls bring it to 6. Once the check denies, null gives E_ACCESSDENIED and no longer the
// null-pointer error. The Gen2 write has the opposite order and refuses null without asking.
TEST_F(WlanTest, TheStoredIqWritesAskTheSecurityCheckEvenBeforeTheirNullTest)
{
    ATL::CComQIPtr<IWlanTx2> tx2(CreateTx());
    ATL::CComQIPtr<IWlanTx> tx(tx2);
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
    ASSERT_EQ(tx2->CreateTxIqAlignmentValuesList(&list), S_OK);
    list->Add(FakeIq(1, 0, 0, 0, 0));

    EXPECT_EQ(tx->WriteTxIqAlignmentValues(nullptr), kErrNullPointer);
    EXPECT_EQ(tx2->WriteTxIqAlignmentValuesList(nullptr), kErrNullPointer);
    EXPECT_EQ(m_host->SecurityChecks(), 2);

    m_host->SetSecurityResult(E_ACCESSDENIED);
    EXPECT_EQ(tx->WriteTxIqAlignmentValues(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(tx2->WriteTxIqAlignmentValuesList(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(tx->WriteTxIqAlignmentValues(FakeIq(1, 0, 0, 0, 0)), E_ACCESSDENIED);
    EXPECT_EQ(tx2->WriteTxIqAlignmentValuesList(list), E_ACCESSDENIED);
    EXPECT_EQ(m_host->SecurityChecks(), 6);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // The values in use are not guarded.
    EXPECT_EQ(tx->SetUsedTxIqAlignmentValues(FakeIq(1, 0, 0, 0, 0)), S_OK);
}

// The channels are added from 13 down to 1 and must leave unsorted. IOffset is the channel and
// QOffset its negative, so the first sub-block carries 13 and 0xFFF3 and the last one 1 and
// 0xFFFF.
TEST_F(WlanTest, AnIqListIsWrittenInItsOwnOrder)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
    ASSERT_EQ(tx->CreateTxIqAlignmentValuesList(&list), S_OK);
    for (long channel = 13; channel >= 1; --channel)
        list->Add(FakeIq(channel, channel, -channel, 0, 1));

    ASSERT_EQ(tx->WriteTxIqAlignmentValuesList(list), S_OK) << TakeErrorText();

    const Bytes payload = PayloadOf(m_phone->SentFrames().at(0));
    // 13 sub-blocks of 12 bytes make 156, and the four bytes in front bring it to 160. The fourth
    // of those, 0x0D, is the number of sub-blocks.
    ASSERT_EQ(payload.size(), 160u);
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{0x01, 0x54, 0x34, 0x0D}));
    EXPECT_EQ(Bytes(payload.begin() + 4, payload.begin() + 16), IqSubBlock(13, 13, 0xFFF3, 0, 1));
    EXPECT_EQ(Bytes(payload.end() - 12, payload.end()), IqSubBlock(1, 1, 0xFFFF, 0, 1));
}

// The number of elements is checked before a transaction number is taken, the elements themselves
// after it. A bad second element stops the whole list, so the valid first one is not sent either.
TEST_F(WlanTest, AnIqListThatCannotBeWrittenSendsNothing)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    AnswerAllWlanRequests();
    // The list comes back as a smart pointer, so the table of cases keeps its lists alive until
    // the test ends. The elements are fakes, which lets values out of range into a list.
    auto listOf = [&](const std::vector<ATL::CComPtr<CFakeIqValues>>& elements) {
        ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
        EXPECT_EQ(tx->CreateTxIqAlignmentValuesList(&list), S_OK);
        for (const auto& element : elements)
            list->Add(element);
        return list;
    };
    // The 14 elements are one fake added 14 times, which is enough because a list counts the same
    // object once per Add.
    const struct {
        const char* what;
        ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
        HRESULT expected;
        const char* text;
        bool takesTransaction;
    } cases[] = {
        {"empty", listOf({}), kErrListCount, "1 to 13 elements", false},
        {"14 elements", listOf(std::vector<ATL::CComPtr<CFakeIqValues>>(14, FakeIq(1, 0, 0, 0, 0))), kErrListCount,
         "1 to 13 elements", false},
        {"a bad second element", listOf({FakeIq(1, 0, 0, 0, 0), FakeIq(1, 0, 0, 0, 70000)}), kErrGain, "gain", true},
        {"an element on channel 0", listOf({FakeIq(0, 0, 0, 0, 0)}), kErrChannel, "channel", true},
    };
    // The number that the closing stop must carry. It starts at 1, and two of the four cases use
    // one up, so the stop is expected to have 3.
    unsigned char expectedTn = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailureWithText(c.expected, c.text, [&] { return tx->WriteTxIqAlignmentValuesList(c.list); });
        if (c.takesTransaction)
            ++expectedTn;
    }
    ASSERT_EQ(tx->StopTx(), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][8], expectedTn);
}

// This read is lenient. A channel outside 1 to 13 leaves the default 1 in place while the four
// values are still taken, and a reply that ends after the channel leaves the values at 0.
TEST_F(WlanTest, TheIqValuesInUseReadBackSignedAndKeepChannel1ForAChannelOutOfRange)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // The patterns lie at the edges of the signed range: 0x8000 reads as -32768, 0x7FFF as 32767
    // and 0xFFFF as -1.
    m_phone->AnswerNext(IqReply(0x3B, 1, {IqSubBlock(6, 0x8000, 0x7FFF, 0xFFFF, 2)}));
    m_phone->AnswerNext(IqReply(0x3B, 1, {IqSubBlock(0, 1, 2, 3, 4)}));
    // Just three bytes of the sub-block arrive: the id, a length byte that still says 12, and
    // channel 5.
    m_phone->AnswerNext(IqReply(0x3B, 1, {Bytes{0x48, 0x0C, 0x05}}));  // the values did not come

    ATL::CComPtr<IWlanTxIqAlignmentValues> first, second, third;
    ASSERT_EQ(tx->GetUsedTxIqAlignmentValues(&first), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetUsedTxIqAlignmentValues(&second), S_OK) << TakeErrorText();
    ASSERT_EQ(tx->GetUsedTxIqAlignmentValues(&third), S_OK) << TakeErrorText();

    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x3A, 0x53}));
    EXPECT_EQ(IqOf(first), (std::vector<long>{6, -32768, 32767, -1, 2}));
    EXPECT_EQ(IqOf(second), (std::vector<long>{1, 1, 2, 3, 4}));
    EXPECT_EQ(IqOf(third), (std::vector<long>{5, 0, 0, 0, 0}));
}

// Two sub-blocks are announced, and the single read takes the first and leaves the second alone.
// Channel 0 fails this read, whereas the read of the values in use replaces it with 1.
TEST_F(WlanTest, TheStoredIqValuesReadTheFirstSubBlockAndRejectItsChannel)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // 0xFFF6 is the 16-bit pattern of -10, the gain expected below.
    m_phone->AnswerNext(IqReply(0x33, 2, {IqSubBlock(7, 10, 20, 30, 0xFFF6), IqSubBlock(8, 1, 1, 1, 1)}));
    m_phone->AnswerNext(IqReply(0x33, 1, {IqSubBlock(0, 1, 2, 3, 4)}));

    ATL::CComPtr<IWlanTxIqAlignmentValues> stored;
    ASSERT_EQ(tx->ReadTxIqAlignmentValues(&stored), S_OK) << TakeErrorText();
    EXPECT_EQ(IqOf(stored), (std::vector<long>{7, 10, 20, 30, -10}));
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x32, 0x24}));

    // A start value other than null shows that the rejected read clears the pointer itself.
    IWlanTxIqAlignmentValues* rejected = reinterpret_cast<IWlanTxIqAlignmentValues*>(1);
    ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->ReadTxIqAlignmentValues(&rejected); });
    EXPECT_EQ(rejected, nullptr);
}

TEST_F(WlanTest, AnIqListReadsEverySubBlockTheReplyHolds)
{
    ATL::CComQIPtr<IWlanTx2> tx(CreateTx());
    m_phone->AnswerNext(IqReply(0x33, 2, {IqSubBlock(1, 1, 2, 3, 4), IqSubBlock(11, 0xFFFF, 0, 0, 0)}));

    ATL::CComPtr<IWlanTxIqAlignmentValuesList> list;
    ASSERT_EQ(tx->ReadTxIqAlignmentValuesList(&list), S_OK) << TakeErrorText();

    long count = 0;
    list->get_Count(&count);
    ASSERT_EQ(count, 2);
    ATL::CComPtr<IWlanTxIqAlignmentValues> first, second;
    list->get_Item(1, &first);
    list->get_Item(2, &second);
    EXPECT_EQ(IqOf(first), (std::vector<long>{1, 1, 2, 3, 4}));
    EXPECT_EQ(IqOf(second), (std::vector<long>{11, -1, 0, 0, 0}));

    // More than 13 announced is a count error, and fewer bytes than the announced sub-blocks need
    // is a short reply. None announced, or another id, is a content error: Bytes(12, 0x50) has its
    // full 12 bytes, so it is not short, but it starts with 0x50 instead of 0x48.
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
    } cases[] = {
        {"3 announced, 2 present", IqReply(0x33, 3, {IqSubBlock(1, 0, 0, 0, 0), IqSubBlock(2, 0, 0, 0, 0)}),
         kErrListReplyShort},
        {"the last one cut", IqReply(0x33, 1, {Bytes{0x48, 0x0C, 0x01, 0x00, 0x00}}), kErrListReplyShort},
        {"14 announced", IqReply(0x33, 14, {IqSubBlock(1, 0, 0, 0, 0)}), kErrListReplyCount},
        {"none announced", IqReply(0x33, 0, {IqSubBlock(1, 0, 0, 0, 0)}), kErrReplyContent},
        {"a second sub-block of another id", IqReply(0x33, 2, {IqSubBlock(1, 0, 0, 0, 0), Bytes(12, 0x50)}),
         kErrReplyContent},
        {"a channel out of range", IqReply(0x33, 2, {IqSubBlock(1, 0, 0, 0, 0), IqSubBlock(14, 0, 0, 0, 0)}),
         kErrChannel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        IWlanTxIqAlignmentValuesList* read = reinterpret_cast<IWlanTxIqAlignmentValuesList*>(1);
        ExpectFailureWithText(c.expected, c.expected == kErrChannel ? "channel" : "resource",
                              [&] { return tx->ReadTxIqAlignmentValuesList(&read); });
        // Several rows begin with a good sub-block, and even then no partly filled list is handed
        // out.
        EXPECT_EQ(read, nullptr);
    }
}

// The reply brings four 16-bit values and no channel, so the 6 in the result is the channel that
// was passed in.
TEST_F(WlanTest, AlignTxIqRunsOnTheChannelAndReadsTheSignedResult)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    // In the order I, Q, phase, gain: 0x8000 is -32768, 0x0010 is 16, 0xFFFF is -1 and 0x0100 is
    // 256.
    m_phone->AnswerNext(WlanReply(kModule, 0x39, 0x00, {0x80, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0x01, 0x00}));

    ATL::CComPtr<IWlanTxIqAlignmentValues> aligned;
    ASSERT_EQ(tx->AlignTxIq(6, &aligned), S_OK) << TakeErrorText();

    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x38, 0x06}));
    EXPECT_EQ(IqOf(aligned), (std::vector<long>{6, -32768, 16, -1, 256}));

    ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->AlignTxIq(14, &aligned); });
    ExpectFailureWithText(kErrChannel, "channel", [&] { return tx->AlignTxIq(0, &aligned); });
    // Still the one frame of the first alignment: the channels 14 and 0 were refused before
    // anything was sent.
    EXPECT_EQ(m_phone->SentFrames().size(), 1u);

    // A null out-pointer is noticed only once the alignment has run.
    m_phone->AnswerNext(WlanReply(kModule, 0x39, 0x00, Bytes(8, 0x00)));
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return tx->AlignTxIq(1, nullptr); });
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

TEST_F(WlanTest, IqReadsSurviveHostileReplies)
{
    ATL::CComQIPtr<IWlanTx2> tx2(CreateTx());
    ATL::CComQIPtr<IWlanTx> tx(tx2);
    const struct {
        const char* what;
        Bytes good;
        // For the values in use, 17 bytes is the shortest reply that still includes the sub-block
        // id at byte 16. For the alignment, 12 is where the values would begin, so a reply without
        // any of them still reads as four zeros.
        size_t zerosFrom;  // a reply cut from here on reads the missing values as 0; 0: never
        // IUnknown** gives the four reads one signature although their out types differ. The cast
        // inside each lambda restores the type that the method expects.
        std::function<HRESULT(IUnknown**)> read;
    } cases[] = {
        {"values in use", IqReply(0x3B, 1, {IqSubBlock(2, 1, 2, 3, 4)}), 17,
         [&](IUnknown** out) { return tx->GetUsedTxIqAlignmentValues(reinterpret_cast<IWlanTxIqAlignmentValues**>(out)); }},
        {"stored values", IqReply(0x33, 1, {IqSubBlock(2, 1, 2, 3, 4)}), 0,
         [&](IUnknown** out) { return tx->ReadTxIqAlignmentValues(reinterpret_cast<IWlanTxIqAlignmentValues**>(out)); }},
        {"stored list", IqReply(0x33, 2, {IqSubBlock(2, 1, 2, 3, 4), IqSubBlock(3, 1, 2, 3, 4)}), 0,
         [&](IUnknown** out) {
             return tx2->ReadTxIqAlignmentValuesList(reinterpret_cast<IWlanTxIqAlignmentValuesList**>(out));
         }},
        {"alignment", WlanReply(kModule, 0x39, 0x00, {0, 1, 0, 2, 0, 3, 0, 4}), 12,
         [&](IUnknown** out) { return tx->AlignTxIq(4, reinterpret_cast<IWlanTxIqAlignmentValues**>(out)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForEachHostileReply(*m_phone, c.good, [&](const HostileReply& h) {
            // The 1 stands for a stale pointer, which a failing read has to replace with null.
            IUnknown* out = reinterpret_cast<IUnknown*>(1);
            const HRESULT hr = c.read(&out);
            // Truncation alone is excused, and only from zerosFrom on; for the stored values and
            // the stored list, where it is 0, a reply cut at any length must fail.
            if (c.zerosFrom && h.kind == HostileReply::Truncated && h.length >= c.zerosFrom) {
                EXPECT_EQ(hr, S_OK);
                ASSERT_NE(out, nullptr);
                // `out` is a plain pointer, so the reference that came with the successful read
                // has to be given back by hand.
                out->Release();
                return;
            }
            ExpectFailedWithText(hr);
            EXPECT_EQ(out, nullptr);
        });
    }
}

}  // namespace
}  // namespace wlantest
