// EEPROM data: the exact read and write requests, the reply checks, the data walk that stays
// inside the reply, and what the values object takes.
#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

constexpr HRESULT kErrCountMismatch = static_cast<HRESULT>(0x84173083);
constexpr HRESULT kErrNotReachable = static_cast<HRESULT>(0x8403002C);

// Read reply: status, filler, one sub-block 0xAC with Id, Offset, DataCount, then the data.
Bytes ReadReply(BYTE resource, BYTE status, unsigned short dataCount, const Bytes& data)
{
    // The fields start at byte 12 of the frame, so the sub-block count 0x01 is byte 15 and the
    // 0xAC is byte 16, the two bytes the broken-reply cases overwrite. The sub-block length stays
    // 0x10 however much data follows, so the 2000-byte read passes only if the data walk does not
    // stop at that length.
    Bytes fields = {0x00, 0x00, 0x00, 0x01, 0xAC, 0x00, 0x00, 0x10, 0x00, 0x05, 0x00, 0x10,
                    static_cast<BYTE>(dataCount >> 8), static_cast<BYTE>(dataCount)};
    fields.insert(fields.end(), data.begin(), data.end());
    return WlanReply(resource, 0x33, status, fields);
}

SAFEARRAY* LongArray(const std::vector<LONG>& values)
{
    // The caller has to destroy the array. An empty vector still gives a real array with no
    // elements, which put_Data accepts, unlike a null one.
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<LONG*>(&values[static_cast<size_t>(i)]));
    return array;
}

// Copies the array out and destroys it, since get_Data leaves it to the caller. A null array and
// an array without elements both come back as an empty vector, so a test cannot tell them apart
// here.
std::vector<LONG> DataOf(IWlanEepromDataValues* values)
{
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(values->get_Data(&array), S_OK);
    std::vector<LONG> data;
    if (!array)
        return data;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    EXPECT_EQ(lower, 0);
    for (LONG i = lower; i <= upper; ++i) {
        LONG value = 0;
        SafeArrayGetElement(array, &i, &value);
        data.push_back(value);
    }
    SafeArrayDestroy(array);
    return data;
}

class WlanEepromTest : public WlanTest {
protected:
    ATL::CComPtr<IWlanEepromData> CreateEeprom(long accessType = 1)
    {
        return CreateWithConfiguration<IWlanEepromData>(CLSID_WlanEepromData, 3, accessType);
    }
    // The count is set apart from the data so that a test can make them disagree. The array is
    // destroyed right after put_Data, so the values object has to hold its own copy.
    ATL::CComPtr<IWlanEepromDataValues> Values(IWlanEepromData* eeprom, long id, long offset, long count,
                                               const std::vector<LONG>& data)
    {
        ATL::CComPtr<IWlanEepromDataValues> values;
        EXPECT_EQ(eeprom->CreateEepromDataValues(&values), S_OK);
        values->put_Id(id);
        values->put_Offset(offset);
        values->put_DataCount(count);
        SAFEARRAY* array = LongArray(data);
        EXPECT_EQ(values->put_Data(&array), S_OK);
        SafeArrayDestroy(array);
        return values;
    }
    static Bytes From9(const Bytes& frame) { return Bytes(frame.begin() + 9, frame.end()); }
};

TEST_F(WlanEepromTest, TheReadAndWriteRequestsHaveTheirExactBytes)
{
    for (const long accessType : {1L, 2L}) {
        SCOPED_TRACE(accessType);
        // Both passes expect exactly four frames, one read and three writes, so the frames of the
        // first pass must be gone before the second.
        m_phone->Reset();
        ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom(accessType);
        const BYTE resource = accessType == 2 ? kWlanServer : kModule;
        m_phone->AnswerNext(ReadReply(resource, 0x00, 4, {1, 2, 3, 4}));
        ATL::CComPtr<IWlanEepromDataValues> read;
        ASSERT_EQ(eeprom->Read(5, 0x10, 4, &read), S_OK) << TakeErrorText();

        const struct {
            long count;
            std::vector<LONG> data;
            // The block has 10 bytes before its data and is filled with zeros to a multiple of
            // four, and its length byte counts the fill: 10 + 3 is 13, filled to 16 (0x10); 10 + 0
            // is filled to 12 (0x0C); 10 + 2 is 12 already. DataCount keeps the unfilled number.
            // The long 0x133 goes out as its low byte 0x33.
            Bytes from9;
        } writes[] = {
            {3, {0x11, 0x22, 0x133}, {0x54, 0x34, 0x01, 0xAC, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                                      0x11, 0x22, 0x33, 0x00, 0x00, 0x00}},
            {0, {}, {0x54, 0x34, 0x01, 0xAC, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}},
            {2, {0xAA, 0xBB}, {0x54, 0x34, 0x01, 0xAC, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0xAA,
                               0xBB}},
        };
        for (const auto& w : writes) {
            m_phone->AnswerNext(WlanReply(resource, 0x35, 0x00));
            ASSERT_EQ(eeprom->Write(Values(eeprom, 1, 2, w.count, w.data)), S_OK) << TakeErrorText();
        }
        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 4u);
        for (const auto& frame : frames)
            EXPECT_EQ(frame[3], resource);
        // Id 5, offset 0x10 and count 4 end the request as 16-bit values, high byte first.
        EXPECT_EQ(From9(frames[0]), (Bytes{0x54, 0x32, 0x01, 0x00, 0x00, 0x00, 0x01, 0xAB, 0x08, 0x00, 0x05, 0x00,
                                           0x10, 0x00, 0x04}));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(From9(frames[i + 1]), writes[i].from9) << i;
    }
}

TEST_F(WlanEepromTest, AReadHandsOutTheBlockThePhoneReturned)
{
    ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom();
    // The pattern wraps at 256, so values above 127 occur: byte 19 is 133 and has to come out as
    // 133, not as a negative long. Neighbouring bytes differ, which makes a shifted walk show.
    Bytes block(2000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    m_phone->AnswerNext(ReadReply(kModule, 0x00, 2000, block));
    ATL::CComPtr<IWlanEepromDataValues> values;

    // The request has Id 0x10 and offset 5 while the reply has Id 5 and offset 0x10, so the checks
    // below pass only when the values come from the reply.
    ASSERT_EQ(eeprom->Read(0x10, 5, 2000, &values), S_OK) << TakeErrorText();

    LONG id = 0, offset = 0, count = 0;
    values->get_Id(&id);
    values->get_Offset(&offset);
    values->get_DataCount(&count);
    EXPECT_EQ(id, 5);  // as the reply has them
    EXPECT_EQ(offset, 0x10);
    EXPECT_EQ(count, 2000);
    const std::vector<LONG> data = DataOf(values);
    ASSERT_EQ(data.size(), 2000u);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_EQ(data[i], static_cast<BYTE>(i * 7)) << i;

    // A negative count reads no data.
    m_phone->AnswerNext(ReadReply(kModule, 0x00, 0x8000, {}));
    ATL::CComPtr<IWlanEepromDataValues> negative;
    ASSERT_EQ(eeprom->Read(0, 0, 0, &negative), S_OK) << TakeErrorText();
    // The count field is a signed 16-bit number: 0x8000 becomes -32768, not 32768, and is handed
    // on unchanged.
    negative->get_DataCount(&count);
    EXPECT_EQ(count, -32768);
    EXPECT_TRUE(DataOf(negative).empty());
}

TEST_F(WlanEepromTest, BrokenRepliesFailAndHandOutNothing)
{
    const Bytes full = ReadReply(kModule, 0x00, 3, {0x11, 0x22, 0x33});
    Bytes otherBlock = full;
    otherBlock[16] = 0xAB;
    Bytes noBlock = full;
    noBlock[15] = 0x00;
    struct Case {
        std::string what;
        Bytes reply;
        HRESULT expected;
    };
    std::vector<Case> cases = {
        {"0xF0 0x01", Frame(kModule, {0x00, 0xF0, 0x01, 0x00}), kErrNotReachable},
        {"0xF0 0x14", Frame(kModule, {0x00, 0xF0, 0x14, 0x00}), kErrNotReachable},
        {"0xF0 0x17", Frame(kModule, {0x00, 0xF0, 0x17, 0x00}), kErrUnexpectedReply},
        {"wrong sub id", WlanReply(kModule, 0x35, 0x00), kErrUnexpectedReply},
        {"status 0x44", ReadReply(kModule, 0x44, 0, {}), static_cast<HRESULT>(0x84173024)},
        {"status 0x7F", ReadReply(kModule, 0x7F, 0, {}), kErrUnknownStatus},
        {"status 0x5E", ReadReply(kModule, 0x5E, 0, {}), static_cast<HRESULT>(0x8417307D)},
        {"another sub-block", otherBlock, kErrReplyContent},
        {"no sub-block", noBlock, kErrReplyContent},
        {"another resource", ReadReply(kWlanServer, 0x00, 0, {}), kErrReplyMismatch},
    };
    // The whole reply has 29 bytes: 12 before the fields, 14 of fields and 3 of data. The cuts run
    // from 12, with no fields left, to 28, where just the last data byte is missing while
    // DataCount still promises 3.
    for (size_t length = 12; length < full.size(); ++length)
        cases.push_back({"cut at " + std::to_string(length), Bytes(full.begin(), full.begin() + length),
                         kErrReplyContent});
    ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        ATL::CComPtr<IWlanEepromDataValues> values;
        // Clears the thread's COM error object, so that text left by the previous case cannot
        // satisfy the check below.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(eeprom->Read(5, 0x10, 3, &values), c.expected);
        EXPECT_FALSE(values);
        if (c.expected != kErrReplyMismatch) {
            EXPECT_FALSE(TakeErrorText().empty());
        }
    }
    // The status text is not part of the EEPROM's reports.
    m_phone->AnswerNext(ReadReply(kModule, 0x7F, 0, {}));
    ATL::CComPtr<IWlanEepromDataValues> values;
    ASSERT_EQ(eeprom->Read(5, 0x10, 3, &values), kErrUnknownStatus);
    EXPECT_EQ(TakeErrorText().find("unknown status code"), std::string::npos);
}

TEST_F(WlanEepromTest, AWriteReplyThatIsNoGoodAnswerIsNoSuccess)
{
    ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom();
    // The count and the data agree, so Write gets past its own block check and the failure has to
    // come from the reply.
    ATL::CComPtr<IWlanEepromDataValues> values = Values(eeprom, 1, 2, 2, {0xAA, 0xBB});
    // Cut before its status byte, the reply has no status to call success.
    ForEachHostileReply(*m_phone, WlanReply(kModule, 0x35, 0x00),
                        [&](const HostileReply&) { ExpectFailedWithText(eeprom->Write(values)); });
}

TEST_F(WlanEepromTest, AWriteIsRefusedBeforeSendingWhenItsBlockIsWrong)
{
    ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom();
    // Any request would be answered, so a write that slips past its check shows up as a success,
    // and the largest allowed write at the end gets its reply.
    AnswerAllWlanRequests();
    ExpectFailureWithText(kErrCountMismatch, "EEPROM data count",
                          [&] { return eeprom->Write(Values(eeprom, 1, 2, 4, {1, 2, 3})); });
    EXPECT_EQ(eeprom->Write(nullptr), kErrNullPointer);
    ATL::CComPtr<IWlanEepromDataValues> values;
    EXPECT_EQ(eeprom->Read(1, 2, 3, nullptr), kErrNullPointer);
    // A caller's own implementation of the interface is not one of ours.
    class CForeignValues final : public CFakeObject<CForeignValues, IWlanEepromDataValues> {
    public:
        STDMETHODIMP get_Id(LONG* v) override { *v = 1; return S_OK; }
        STDMETHODIMP put_Id(LONG) override { return S_OK; }
        STDMETHODIMP get_Offset(LONG* v) override { *v = 0; return S_OK; }
        STDMETHODIMP put_Offset(LONG) override { return S_OK; }
        STDMETHODIMP get_DataCount(LONG* v) override { *v = 0; return S_OK; }
        STDMETHODIMP put_DataCount(LONG) override { return S_OK; }
        STDMETHODIMP get_Data(SAFEARRAY** d) override { *d = SafeArrayCreateVector(VT_I4, 0, 0); return S_OK; }
        STDMETHODIMP put_Data(SAFEARRAY**) override { return S_OK; }
    };
    ATL::CComPtr<IWlanEepromDataValues> foreign(new CForeignValues());
    // The foreign object is consistent, with count 0 and an empty array, so it is not the count
    // check that refuses it. It gets the same error as a null pointer.
    EXPECT_EQ(eeprom->Write(foreign), kErrNullPointer);

    // The block length is a 16-bit field: 10 + 65523 is 65533, which the fill takes to 65536, one
    // more than fits. With one long less it is 10 + 65522 = 65532, already a multiple of four.
    std::vector<LONG> big(65523, 0x5A);
    ExpectFailureWithText(E_INVALIDARG, "65,522", [&] { return eeprom->Write(Values(eeprom, 1, 0, 65523, big)); });
    EXPECT_TRUE(m_phone->SentFrames().empty());

    big.pop_back();
    ASSERT_EQ(eeprom->Write(Values(eeprom, 1, 0, 65522, big)), S_OK) << TakeErrorText();
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 22u + 65522u);
    EXPECT_EQ(frames[0][14], 0xFF);  // length 65532, no fill
    EXPECT_EQ(frames[0][15], 0xFC);
}

TEST_F(WlanEepromTest, TheValuesObjectTakesOnlyOneDimensionalLongArrays)
{
    ATL::CComPtr<IWlanEepromData> eeprom = CreateEeprom();
    // Count 7 with three longs is accepted here: the values object does not compare the two, Write
    // does.
    ATL::CComPtr<IWlanEepromDataValues> values = Values(eeprom, 0, 0, 7, {7, 8, 9});
    EXPECT_TRUE(DataOf(values) == (std::vector<LONG>{7, 8, 9}));

    for (const VARTYPE type : {VT_UI1, VT_I2, VT_R8, VT_BSTR, VT_VARIANT}) {
        SCOPED_TRACE(type);
        SAFEARRAY* array = SafeArrayCreateVector(type, 0, 2);
        ExpectFailureWithText(E_INVALIDARG, "one-dimensional", [&] { return values->put_Data(&array); });
        SafeArrayDestroy(array);
    }
    // Two by two longs: the element type is right, so the number of dimensions alone has to cause
    // the refusal.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* twoDimensions = SafeArrayCreate(VT_I4, 2, bounds);
    EXPECT_EQ(values->put_Data(&twoDimensions), E_INVALIDARG);
    SafeArrayDestroy(twoDimensions);
    SAFEARRAY* none = nullptr;
    EXPECT_EQ(values->put_Data(&none), E_INVALIDARG);
    EXPECT_EQ(values->put_Data(nullptr), E_INVALIDARG);
    EXPECT_TRUE(DataOf(values) == (std::vector<LONG>{7, 8, 9}));

    // Unlike a null array, one without elements is taken and replaces the data. DataCount keeps
    // the 7 set before.
    SAFEARRAY* empty = LongArray({});
    EXPECT_EQ(values->put_Data(&empty), S_OK);
    SafeArrayDestroy(empty);
    EXPECT_TRUE(DataOf(values).empty());
    LONG count = 0;
    values->get_DataCount(&count);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(values->get_Id(nullptr), kErrNullPointer);
    EXPECT_EQ(values->get_Data(nullptr), kErrNullPointer);
    EXPECT_EQ(eeprom->CreateEepromDataValues(nullptr), E_POINTER);
}

}  // namespace
}  // namespace wlantest
