// Message frames: the shared byte buffer, the link header, the length field, header and
// payload access and how failures are reported.
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "tests/messages/message_test_support.h"
#include "vx_common/communicationstream/counting_ptr.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/ozmexception.h"

namespace {

using namespace message_test;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;
using Ozm::Communication::CMessageInterface;

// Tests message frames from the ground up: the counting pointer that shares the byte vector, then
// the bytes, length field and payload of messages built on it. Null arguments, bad header indexes
// and a missing payload come back as these HRESULT codes and are reported with these texts,
// whereas sizes that cannot be met throw std::out_of_range. GetData and GetRawData write the
// length field as a side effect for kinds 3 and 5. Tests that need the bytes as stored therefore
// compare Contents.
constexpr HRESULT kNullPointer = static_cast<HRESULT>(0x8400A002);
constexpr HRESULT kHeaderIndex = static_cast<HRESULT>(0x8400A003);
constexpr HRESULT kNoPayload = static_cast<HRESULT>(0x8400A004);
constexpr char kNullPointerText[] = "A required pointer argument is null";
constexpr char kHeaderIndexText[] = "Header byte index out of range";
constexpr char kNoPayloadText[] = "The message has no payload (fewer than 11 bytes)";

// --- counting_ptr ---

struct Tracked {
    // The counter belongs to the test and must outlive the object, so that it can be read after
    // the deletion it records.
    explicit Tracked(int* deletions) : deletions(deletions) {}
    ~Tracked() { ++*deletions; }
    int* deletions;
    int value = 0;
};

TEST(CountingPtrTest, CopiesShareOnePointeeDeletedWithTheLastHolder)
{
    int deletions = 0;
    {
        counting_ptr<Tracked> first(new Tracked(&deletions));
        {
            counting_ptr<Tracked> second(first);
            counting_ptr<Tracked> third;
            // The third holder starts empty, so this assignment has nothing to release and just
            // adds a holder.
            third = second;
            third->value = 7;
            EXPECT_EQ(first.get(), third.get());
            EXPECT_EQ((*first).value, 7);
        }
        // Two of the three holders are gone here, and the outer one still keeps the object alive.
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
}

TEST(CountingPtrTest, AssignmentReleasesTheHeldPointeeFirst)
{
    int deletionsA = 0;
    int deletionsB = 0;
    counting_ptr<Tracked> a(new Tracked(&deletionsA));
    counting_ptr<Tracked> b(new Tracked(&deletionsB));
    counting_ptr<Tracked> keepB(b);

    // a is the sole holder at this point. An assignment that released its pointee before taking
    // the new one would delete the object, and the write to a->value below would touch freed
    // memory.
    a = a;  // self-assignment changes nothing
    EXPECT_EQ(deletionsA, 0);
    a->value = 1;

    // Drops the last holder of the first object and makes a the third holder of the second, next
    // to b and keepB.
    a = b;
    EXPECT_EQ(deletionsA, 1);
    EXPECT_EQ(a.get(), b.get());
    b = counting_ptr<Tracked>();
    keepB = counting_ptr<Tracked>();
    EXPECT_EQ(deletionsB, 0);  // a still holds it
    a = counting_ptr<Tracked>();
    EXPECT_EQ(deletionsB, 1);
}

TEST(CountingPtrTest, AccessThroughAnEmptyPointerThrowsLogicError)
{
    // A pointer built from null counts as empty just like a default one: get() returns null
    // without throwing, while both ways of dereferencing throw.
    const std::vector<std::pair<const char*, counting_ptr<int>>> empties = {
        {"default", counting_ptr<int>()}, {"null pointee", counting_ptr<int>(nullptr)}};
    for (const auto& empty : empties) {
        SCOPED_TRACE(empty.first);
        EXPECT_EQ(empty.second.get(), nullptr);
        // Caught by hand because the text of the exception is checked as well as its type.
        try {
            (void)*empty.second;
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "use of NULL counting_ptr");
        }
        EXPECT_THROW((void)empty.second.operator->(), std::logic_error);
    }
}

// --- construction, kinds, shared bytes ---

class MessageFrameTest : public MessageTest {};

TEST_F(MessageFrameTest, NewMessagesHoldTheLinkHeaderAndTheirKind)
{
    CDravikMessage dravik(&log);
    CEktMessage ekt(&log);
    // A plain CMessage takes its kind from the caller and starts without bytes, unlike the two
    // derived kinds with their eight-byte header.
    CMessage plain(7, &log);
    const Bytes header = {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};

    EXPECT_EQ(dravik.GetType(), 3u);
    EXPECT_EQ(ekt.GetType(), 5u);
    EXPECT_EQ(plain.GetType(), 7u);
    EXPECT_EQ(Contents(dravik), header);
    EXPECT_EQ(Contents(ekt), header);
    EXPECT_EQ(plain.GetSize(), 0u);
    // GetData works on this empty message because kind 7 has no length field; for kind 3 or 5
    // fewer than six bytes make it throw.
    EXPECT_EQ(plain.GetData()->capacity(), 1024u);
    ExpectNothingReported();
}

TEST_F(MessageFrameTest, GetDataSharesTheBytesAndOutlivesTheMessage)
{
    counting_ptr<Bytes> shared;
    {
        CEktMessage message(&log);
        // The length field is written at this call, while the message has 8 bytes.
        shared = message.GetData();
        (*shared)[3] = 0x58;
        EXPECT_EQ(message.ByteAt(3), 0x58);
        message.ByteAt(9) = 0x54;
        EXPECT_EQ(shared->size(), 10u);
        EXPECT_EQ((*shared)[9], 0x54);
    }
    // Length bytes 4 and 5 still say 2, although the vector has grown to 10 bytes. Growth alone
    // does not refresh the field; that takes another GetData or GetRawData call.
    EXPECT_EQ(*shared, (Bytes{0x00, 0x00, 0x10, 0x58, 0x00, 0x02, 0x00, 0x00, 0x00, 0x54}));
}

// --- length field ---

TEST_F(MessageFrameTest, LengthFieldIsSizeMinusSixModulo65536)
{
    struct Case {
        unsigned int size;
        unsigned char high, low;
    };
    // The field wraps instead of saturating: 65542 - 6 is 65536 and is stored as 0, and 70000 - 6
    // is 0x1116A, of which 0x116A remains.
    const Case cases[] = {
        {8, 0x00, 0x02}, {10, 0x00, 0x04}, {6, 0x00, 0x00}, {262, 0x01, 0x00},
        {65541, 0xFF, 0xFF}, {65542, 0x00, 0x00}, {70000, 0x11, 0x6A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Both accessors must give the same field, so each size is run once through either of
        // them.
        for (int viaRaw = 0; viaRaw < 2; ++viaRaw) {
            CEktMessage message(&log);
            // ByteAt can lengthen a message but not shorten it, so the sizes up to 8 are set on
            // the shared vector. That GetData call has already stored 2, which means the size 6
            // row also shows the field being recomputed.
            if (c.size > 8)
                message.ByteAt(c.size - 1) = 0xEE;
            else
                message.GetData()->resize(c.size);
            if (viaRaw) {
                unsigned int size = 0;
                unsigned char* raw = message.GetRawData(size);
                // The raw pointer leads to the message's own first byte, not to a copy.
                EXPECT_EQ(raw, &message.ByteAt(0));
                EXPECT_EQ(size, c.size);
            } else {
                EXPECT_EQ(message.GetData()->size(), c.size);
            }
            EXPECT_EQ(message.ByteAt(4), c.high);
            EXPECT_EQ(message.ByteAt(5), c.low);
        }
    }
}

TEST_F(MessageFrameTest, LengthFieldIsWrittenOnlyForLinkAndEktKinds)
{
    for (std::uint32_t kind : {3u, 5u, 4u, 0u}) {
        SCOPED_TRACE(kind);
        CMessage message(kind, &log);
        // Nine bytes of 0xAA make an untouched length field visible; where it is written it
        // becomes 9 - 6 = 3.
        message.SetBytes(0, Bytes(9, 0xAA).data(), 9);
        const bool written = kind == 3 || kind == 5;
        const Bytes expected = {0xAA, 0xAA, 0xAA, 0xAA, static_cast<unsigned char>(written ? 0x00 : 0xAA),
                                static_cast<unsigned char>(written ? 0x03 : 0xAA), 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(Sent(message), expected);
    }
}

TEST_F(MessageFrameTest, LengthFieldNeedsSixBytes)
{
    CMessage message(5, &log);
    // With five bytes the high half of the field would fit but the low half would not. The call
    // must throw before writing either, which the unchanged contents below confirm.
    message.SetBytes(0, Bytes(5, 0x01).data(), 5);
    try {
        message.GetData();
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    unsigned int size = 0;
    EXPECT_THROW(message.GetRawData(size), std::out_of_range);
    EXPECT_EQ(Contents(message), Bytes(5, 0x01));

    CMessage other(9, &log);  // no length field: nothing to require
    EXPECT_EQ(other.GetRawData(size), other.GetData()->data());
    EXPECT_EQ(size, 0u);
}

// --- header bytes ---

TEST_F(MessageFrameTest, HeaderBytesInRangeAreWrittenAndGrowTheMessage)
{
    struct Case {
        const char* name;
        std::function<HRESULT(CMessage&)> write;
        Bytes expected;
    };
    // SetHeaderByte reaches bytes 0 to 9 and SetLinkHeaderByte bytes 0 to 7. Writing byte 9 of an
    // eight-byte message also creates byte 8 as zero, and the length becomes 10 - 6 = 4.
    const Case cases[] = {
        {"EKT message id", [](CMessage& m) { return m.SetHeaderByte(9, 0x54); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x54}},
        {"resource", [](CMessage& m) { return m.SetHeaderByte(3, 0x58); },
         {0x00, 0x00, 0x10, 0x58, 0x00, 0x02, 0x00, 0x00}},
        {"last link byte", [](CMessage& m) { return m.SetLinkHeaderByte(7, 0x11); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x00, 0x11}},
        {"transaction id", [](CMessage& m) { return m.SetHeaderByte(8, 0x22); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x03, 0x00, 0x00, 0x22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEktMessage message(&log);
        EXPECT_EQ(c.write(message), Ozm::kOzmSuccess);
        EXPECT_EQ(Sent(message), c.expected);
    }

    CMessage empty(3, &log);
    EXPECT_EQ(empty.SetLinkHeaderByte(3, 0xAA), Ozm::kOzmSuccess);
    // Contents is compared because four bytes are too few for the length field that GetData would
    // write for kind 3.
    EXPECT_EQ(Contents(empty), (Bytes{0x00, 0x00, 0x00, 0xAA}));
    ExpectNothingReported();
}

TEST_F(MessageFrameTest, HeaderIndexOutOfRangeIsReportedAndWritesNothing)
{
    struct Case {
        const char* name;
        std::function<HRESULT(CMessage&)> write;
    };
    // 8 and 10 are the first indexes past the two ranges. 0xFFFFFFFF would turn into 0 if one were
    // added before the comparison.
    const Case cases[] = {
        {"link header byte 8", [](CMessage& m) { return m.SetLinkHeaderByte(8, 0x01); }},
        {"link header byte 200", [](CMessage& m) { return m.SetLinkHeaderByte(200, 0x01); }},
        {"header byte 10", [](CMessage& m) { return m.SetHeaderByte(10, 0x01); }},
        {"header byte 0xFFFFFFFF", [](CMessage& m) { return m.SetHeaderByte(0xFFFFFFFFu, 0x01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDravikMessage message(&log);
        const Bytes before = Contents(message);
        ExpectReported(c.write(message), kHeaderIndex, kHeaderIndexText);
        EXPECT_EQ(Contents(message), before);
    }
}

// --- payload ---

TEST_F(MessageFrameTest, GetPayloadStartsAtByteTenAndNeedsOne)
{
    for (unsigned int size : {11u, 12u, 300u}) {
        SCOPED_TRACE(size);
        CEktMessage message(&log);
        // Writing the last byte brings the message to the wanted size and marks the end of the
        // payload.
        message.ByteAt(size - 1) = 0x5C;
        unsigned char* data = nullptr;
        unsigned int length = 0;
        EXPECT_EQ(message.GetPayload(&data, &length), Ozm::kOzmSuccess);
        // The payload is handed out as a pointer into the message, so writes through it change the
        // message.
        EXPECT_EQ(data, &message.ByteAt(10));
        EXPECT_EQ(length, size - 10);
        EXPECT_EQ(data[length - 1], 0x5C);
    }
    ExpectNothingReported();

    for (unsigned int size : {8u, 10u}) {
        SCOPED_TRACE(size);
        CEktMessage message(&log);
        message.ByteAt(size - 1) = 0;
        // Both outputs start with values that are neither null nor zero, to show that a failing
        // call clears them.
        unsigned char* data = reinterpret_cast<unsigned char*>(&size);
        unsigned int length = 99;
        ExpectReported(message.GetPayload(&data, &length), kNoPayload, kNoPayloadText);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(message.GetSize(), size);
    }
}

TEST_F(MessageFrameTest, GetPayloadRejectsNullArguments)
{
    CEktMessage message(&log);
    // Gives the message three payload bytes, so a null argument is the one remaining cause of
    // failure.
    message.ByteAt(12) = 1;
    unsigned char* data = nullptr;
    unsigned int length = 0;
    ExpectReported(message.GetPayload(nullptr, &length), kNullPointer, kNullPointerText);
    ExpectReported(message.GetPayload(&data, nullptr), kNullPointer, kNullPointerText);
}

TEST_F(MessageFrameTest, SetBytesCopiesAtOffsetAndGrowsWithZeros)
{
    const Bytes data = {0xA1, 0xA2, 0xA3};
    struct Case {
        const char* name;
        std::function<HRESULT(CMessage&)> write;
        Bytes expected;
    };
    // The size becomes the larger of the old size and offset + count: two bytes at 11 make 13,
    // with bytes 8 to 10 filled with zeros. A count of zero still grows the message up to its
    // offset. The link payload starts at byte 8 and the EKT payload at byte 10, and both can be
    // set on a message of either kind.
    const Case cases[] = {
        {"inside", [&](CMessage& m) { return m.SetBytes(2, data.data(), 3); },
         {0x00, 0x00, 0xA1, 0xA2, 0xA3, 0x00, 0x00, 0x00}},
        {"across the end", [&](CMessage& m) { return m.SetBytes(6, data.data(), 3); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3}},
        {"past the end", [&](CMessage& m) { return m.SetBytes(11, data.data(), 2); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0xA2}},
        {"no bytes past the end", [&](CMessage& m) { return m.SetBytes(10, data.data(), 0); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"link payload", [&](CMessage& m) { return m.SetDravikPayload(data.data(), 3); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0xA2, 0xA3}},
        {"EKT payload", [&](CMessage& m) { return m.SetEktPayload(data.data(), 2); },
         {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA1, 0xA2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDravikMessage message(&log);
        EXPECT_EQ(c.write(message), Ozm::kOzmSuccess);
        EXPECT_EQ(Contents(message), c.expected);
    }
    ExpectNothingReported();
}

TEST_F(MessageFrameTest, SetBytesRejectsNullDataAndOffsetsThatWrap)
{
    // Null data is refused even with a count of zero, as the last entry shows.
    const std::function<HRESULT(CMessage&)> nullWrites[] = {
        [](CMessage& m) { return m.SetBytes(0, nullptr, 2); },
        [](CMessage& m) { return m.SetDravikPayload(nullptr, 1); },
        [](CMessage& m) { return m.SetEktPayload(nullptr, 0); },
    };
    for (const auto& write : nullWrites) {
        CEktMessage message(&log);
        ExpectReported(write(message), kNullPointer, kNullPointerText);
        EXPECT_EQ(message.GetSize(), 8u);
    }

    // offset + count past 32 bits must not wrap into a small size and overrun it
    CEktMessage message(&log);
    const unsigned char byte = 1;
    // In 32 bits this sum would be 0 and the next one 1, both below the current size, so no growth
    // would take place. The source is a single byte, so the second call must also throw before it
    // copies.
    EXPECT_THROW(message.SetBytes(0xFFFFFFFFu, &byte, 1), std::out_of_range);
    EXPECT_THROW(message.SetBytes(2, &byte, 0xFFFFFFFFu), std::out_of_range);
    EXPECT_EQ(message.GetSize(), 8u);
}

TEST_F(MessageFrameTest, SetDataCopiesToTheFrontAndNeverShrinks)
{
    struct Case {
        const char* name;
        Bytes data;
        Bytes expected;
    };
    const Case cases[] = {
        {"shorter", {0xB0, 0xB1, 0xB2, 0xB3, 0xB4}, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0x02, 0x00, 0x07}},
        {"same size", Bytes(8, 0xC0), Bytes(8, 0xC0)},
        {"longer", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDravikMessage message(&log);
        // Bytes 5 and 7 get nonzero values so that the shorter row can tell kept bytes from
        // cleared ones.
        message.SetLinkHeaderByte(5, 0x02);
        message.SetLinkHeaderByte(7, 0x07);
        CMessageInterface& asInterface = message;
        asInterface.SetData(c.data);
        EXPECT_EQ(Contents(message), c.expected);
    }

    CDravikMessage message(&log);
    try {
        // Empty data is refused with an exception and not treated as nothing to copy.
        message.SetData(Bytes());
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(message.GetSize(), 8u);
}

TEST_F(MessageFrameTest, ByteAtGrowsWithZerosAndWritesThrough)
{
    CDravikMessage message(&log);
    // Merely reading an index past the end lengthens the message: 20 makes it 21 bytes, the new
    // ones zero.
    EXPECT_EQ(message.ByteAt(20), 0);
    EXPECT_EQ(message.GetSize(), 21u);
    EXPECT_EQ(Contents(message), (Bytes{0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    message.ByteAt(2) = 0x77;
    EXPECT_EQ(message.ByteAt(2), 0x77);
    EXPECT_EQ(message.GetSize(), 21u);

    // Goes to the index equal to the old size, 21, whatever was accessed before.
    message.AppendByte(0x99);
    EXPECT_EQ(message.GetSize(), 22u);
    EXPECT_EQ(message.ByteAt(21), 0x99);

    // index + 1 would wrap to 0
    EXPECT_THROW(message.ByteAt(0xFFFFFFFFu), std::out_of_range);
    EXPECT_EQ(message.GetSize(), 22u);
}

// --- time stamp ---

class BareMessage : public CMessageInterface {
public:
    // Just the functions needed to create an object are overridden; the time stamp pair is left to
    // the interface so that its default behaviour can be observed.
    counting_ptr<Ozm::Communication::ByteVector> GetData() override { return {}; }
    void SetData(const Ozm::Communication::ByteVector&) override {}
    std::uint32_t GetType() const override { return 5; }
};

TEST_F(MessageFrameTest, MessagesKeepTheirTimeStampTheInterfaceDefaultKeepsNone)
{
    CEktMessage message(&log);
    CMessageInterface& asInterface = message;
    EXPECT_EQ(asInterface.GetTimeStamp(), 0u);
    // Uses all eight bytes of the stamp, so a loss of the upper half would show.
    asInterface.SetTimeStamp(0x0123456789ABCDEFull);
    EXPECT_EQ(message.GetTimeStamp(), 0x0123456789ABCDEFull);

    std::unique_ptr<CMessageInterface> bare(new BareMessage);
    // The default setter discards the value, and the getter goes on returning 0.
    bare->SetTimeStamp(42);
    EXPECT_EQ(bare->GetTimeStamp(), 0u);
}

}  // namespace
