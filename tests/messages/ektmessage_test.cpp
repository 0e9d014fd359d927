// The EKT builder's bytes, its bounds, the reader over received messages and the typed reads.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "tests/messages/message_test_support.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/ozmexception.h"

namespace {

using namespace message_test;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

// Drives EktMessageEx in both its roles, as a builder that appends payload to a new message and as
// a reader constructed over a received one, and compares the resulting bytes. In either role the
// payload starts at byte 10, after the eight link header bytes, the transaction id and the message
// id. A builder needs BeginSubBlocks to place a count byte before AddSubBlock can raise it; a
// reader is told the payload offsets of the count and of the first sub-block. Receive supplies the
// nine bytes before the message id, so the second byte a test passes is payload offset 0.
class EktMessageTest : public MessageTest {
protected:
    // A received EKT message: object id 0x11, transaction id 0x22, then message id and payload.
    void Receive(CMessage& message, unsigned char resource, const Bytes& fromMessageId)
    {
        Bytes bytes(9 + fromMessageId.size());
        const unsigned char linkHeader[9] = {0x00, 0x00, 0x10, resource, 0x00, 0x00, 0x00, 0x11, 0x22};
        std::copy(linkHeader, linkHeader + 9, bytes.begin());
        std::copy(fromMessageId.begin(), fromMessageId.end(), bytes.begin() + 9);
        // SetData does not shrink a message, but nine or more bytes exceed the eight a new
        // CEktMessage holds, so the message ends up exactly as long as this vector. Length bytes 4
        // and 5 stay zero.
        message.SetData(bytes);
    }
};

// --- builder ---

TEST_F(EktMessageTest, BuilderWritesHeaderFieldsAndSubBlocksByteExact)
{
    // The payload column holds just the bytes from offset 10 on; the ten bytes before it are
    // worked out in the loop.
    struct Case {
        const char* name;
        std::function<void(EktMessageEx&)> build;
        Bytes payload;
    };
    const Case cases[] = {
        {"no appends", [](EktMessageEx&) {}, {}},
        {"two bytes",
         [](EktMessageEx& m) {
             m.AddU8(0x32);
             m.AddU8(0x5C);
         },
         {0x32, 0x5C}},
        {"16 and 32 bits big-endian",
         [](EktMessageEx& m) {
             m.AddU16(0x1234);
             m.AddU32(0xDEADBEEF);
         },
         {0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF}},
        {"8-bit sub-block with three words",
         [](EktMessageEx& m) {
             m.BeginSubBlocks();
             // The sub-block length covers its own header: id and length take 2 bytes and the
             // three words 6, which makes 8. The builder writes the length it is given, and the
             // caller appends the content.
             m.AddSubBlock(0xAB, 8);
             m.AddU16(0x0102);
             m.AddU16(0x0304);
             m.AddU16(0xFFFE);
         },
         {0x01, 0xAB, 0x08, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE}},
        {"16-bit sub-block header",
         [](EktMessageEx& m) {
             m.BeginSubBlocks();
             // This header takes four bytes: the id, a zero byte and the length in 16 bits, high
             // byte first.
             m.AddSubBlock16(0x10, 0x0104);
         },
         {0x01, 0x10, 0x00, 0x01, 0x04}},
        {"sub-block with a 16-bit id",
         [](EktMessageEx& m) {
             m.BeginSubBlocks();
             // Here the id fills both leading bytes, so the header is again four bytes long but
             // has no zero byte.
             m.AddSubBlockId16(0xF004, 0x0108);
         },
         {0x01, 0xF0, 0x04, 0x01, 0x08}},
        {"fixed field, then two sub-blocks with fill",
         [](EktMessageEx& m) {
             m.AddU8(0x07);
             m.BeginSubBlocks();
             m.AddSubBlock(0x01, 4);
             m.AddU8(0xAA);
             m.AddFill();
             // Length 8 is made up of the four header bytes, three fill bytes and 0xBB. The count
             // at the second payload byte has reached 2 by now, although it was written before
             // either sub-block.
             m.AddSubBlock16(0x02, 8);
             m.AddFill(3);
             m.AddU8(0xBB);
         },
         {0x07, 0x02, 0x01, 0x04, 0xAA, 0x00, 0x02, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0xBB}},
        {"fill of zero or less appends nothing",
         [](EktMessageEx& m) {
             m.AddFill(-3);
             m.AddFill(0);
             m.AddU8(0x01);
         },
         {0x01}},
        {"a second count byte takes the later sub-blocks",
         [](EktMessageEx& m) {
             m.BeginSubBlocks();
             m.AddSubBlock(0x01, 2);
             // The first count byte stays at 1 from here on, while the new one, at payload offset
             // 3, rises to 2.
             m.BeginSubBlocks();
             m.AddSubBlock(0x02, 2);
             m.AddSubBlock(0x03, 2);
         },
         {0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0x03, 0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first argument ends up in byte 9 as the message id and the second in byte 3 as the
        // resource.
        EktMessageEx message(0x54, 0x58, &log);
        c.build(message);
        // The length field is the message size minus six, so the ten leading bytes contribute 4.
        // Three words in an 8-bit sub-block make 9 payload bytes and a field of 0x000D.
        const unsigned int length = 4 + static_cast<unsigned int>(c.payload.size());
        Bytes expected = {0x00, 0x00, 0x10, 0x58, static_cast<unsigned char>(length >> 8),
                          static_cast<unsigned char>(length), 0x00, 0x00, 0x00, 0x54};
        expected.insert(expected.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(message.GetType(), 5u);
        EXPECT_EQ(Sent(message), expected);
    }
    ExpectNothingReported();
}

TEST_F(EktMessageTest, BuilderMessageIsCompleteAfterEveryAppend)
{
    EktMessageEx message(0x01, 0x1B, &log);
    EXPECT_EQ(message.GetSize(), 10u);
    message.BeginSubBlocks();
    // The count byte exists as soon as it is begun and reads zero until a sub-block is added.
    EXPECT_EQ(Contents(message).back(), 0x00);
    unsigned char* count = message.AddSubBlock(0x05, 3);
    // the count byte in the message, not only in the builder
    EXPECT_EQ(message.ByteAt(10), 0x01);
    // Ten leading bytes, the count byte and the two bytes of sub-block header make 13.
    EXPECT_EQ(message.GetSize(), 13u);
    message.AddU8(0x66);
    EXPECT_EQ(message.GetSize(), 14u);
    EXPECT_EQ(message.ByteAt(13), 0x66);

    // the count byte's address stays valid however much follows
    message.AddFill(4000);
    // Both kinds of sub-block return the address of the current count byte. If the 4000 bytes
    // appended in between had moved the storage, the pointer kept from the first call would no
    // longer be valid to read.
    EXPECT_EQ(message.AddSubBlock16(0x06, 4), count);
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(message.ByteAt(10), 0x02);
    EXPECT_EQ(message.GetSubBlockCount(), 2);
}

TEST_F(EktMessageTest, SubBlockWithoutCountByteThrowsAndAppendsNothing)
{
    const std::function<void(EktMessageEx&)> adds[] = {
        [](EktMessageEx& m) { m.AddSubBlock(0xAB, 8); },
        [](EktMessageEx& m) { m.AddSubBlock16(0x10, 0x0104); },
    };
    for (const auto& add : adds) {
        EktMessageEx message(0x54, 0x58, &log);
        message.AddU8(0x32);
        // Taken after one ordinary append, so the comparison below shows that neither an id nor a
        // length was written before the throw.
        const Bytes before = Contents(message);
        EXPECT_THROW(add(message), std::logic_error);
        EXPECT_EQ(Contents(message), before);
    }
}

TEST_F(EktMessageTest, PayloadStopsAt65536BytesWithNothingPartlyAppended)
{
    struct Case {
        const char* name;
        int filled;
        std::function<void(EktMessageEx&)> append;
    };
    // Each append is one step too large for the 65536-byte payload. Two bytes on top of 65535
    // would make 65537, so neither is written and the size stays 65545.
    const Case cases[] = {
        {"byte on a full payload", 65536, [](EktMessageEx& m) { m.AddU8(1); }},
        {"fill on a full payload", 65536, [](EktMessageEx& m) { m.AddFill(); }},
        {"16 bits into one free byte", 65535, [](EktMessageEx& m) { m.AddU16(0x0102); }},
        {"32 bits into three free bytes", 65533, [](EktMessageEx& m) { m.AddU32(0x01020304); }},
        {"fill larger than the buffer", 0, [](EktMessageEx& m) { m.AddFill(65537); }},
        {"count byte on a full payload", 65536, [](EktMessageEx& m) { m.BeginSubBlocks(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EktMessageEx message(0x54, 0x58, &log);
        message.AddFill(c.filled);
        EXPECT_THROW(c.append(message), std::out_of_range);
        EXPECT_EQ(message.GetSize(), 10u + c.filled);
    }

    EktMessageEx full(0x54, 0x58, &log);
    // The exact limit must still work: 65535 bytes of fill and one more byte fill the payload, and
    // the last one sits at 10 + 65535 = 65545.
    full.AddFill(65535);
    full.AddU8(0x7F);
    EXPECT_EQ(full.GetSize(), 65546u);
    EXPECT_EQ(full.ByteAt(65545), 0x7F);
}

TEST_F(EktMessageTest, SubBlockHeaderBeyondTheBufferDoesNotCountItself)
{
    EktMessageEx message(0x54, 0x58, &log);
    message.BeginSubBlocks();
    // The count byte and this fill use 65535 bytes, leaving one free where the header needs four.
    // The count may rise only once the header fits; otherwise it would announce a sub-block that
    // is not there.
    message.AddFill(65534);
    EXPECT_THROW(message.AddSubBlock16(0x10, 4), std::out_of_range);
    EXPECT_EQ(message.GetSubBlockCount(), 0);
    EXPECT_EQ(message.ByteAt(10), 0x00);
    EXPECT_EQ(message.GetSize(), 65545u);
}

// --- reader ---

TEST_F(EktMessageTest, ReaderCopiesPayloadMessageIdAndResourceOnly)
{
    CEktMessage received(&log);
    Receive(received, 0x58, {0x55, 0x01, 0x02, 0x03});
    // 0 and 1 are offsets into the payload: the count is its first byte and the first sub-block id
    // its second.
    EktMessageEx reply(received, 0, 1, &log);

    EXPECT_EQ(reply.GetType(), 5u);
    // Object id 0x11 and transaction id 0x22 come out as zero. The length is recomputed as 13 - 6
    // = 7, although the received field held zero.
    EXPECT_EQ(Sent(reply), (Bytes{0x00, 0x00, 0x10, 0x58, 0x00, 0x07, 0x00, 0x00, 0x00, 0x55, 0x01, 0x02, 0x03}));
    EXPECT_EQ(reply.GetSubBlockCount(), 0x01);
    EXPECT_EQ(reply.GetSubBlockId(0), 0x02);
    ExpectNothingReported();
}

TEST_F(EktMessageTest, ReaderWithoutPayloadHoldsAnEmptyOne)
{
    for (unsigned int size : {8u, 9u, 10u}) {
        SCOPED_TRACE(size);
        CEktMessage received(&log);
        received.SetLinkHeaderByte(3, 0x58);
        // At size 9 the last byte is the transaction id, which the reader does not take over. Just
        // at size 10 does 0x55 land in the message id.
        if (size > 8)
            received.ByteAt(size - 1) = 0x55;
        EktMessageEx reply(received, 0, 0, &log);

        EXPECT_EQ(received.GetSize(), size);  // reading it did not lengthen it
        const unsigned char messageId = size == 10 ? 0x55 : 0x00;
        EXPECT_EQ(Contents(reply), (Bytes{0x00, 0x00, 0x10, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, messageId}));
        EXPECT_EQ(reply.GetSubBlockCount(), 0);
        EXPECT_EQ(reply.GetSubBlockId(0), -1);
        EXPECT_THROW(reply.GetU32(0), std::out_of_range);
        ExpectNothingReported();  // a short reply is not reported as an error here
    }
}

TEST_F(EktMessageTest, ReaderRejectsAPayloadLargerThanItsBuffer)
{
    CEktMessage received(&log);
    // Writing this index lengthens the message to 65547 bytes, a payload of 65537 and one more
    // than the reader accepts.
    received.ByteAt(10 + 65536) = 1;
    EXPECT_THROW(EktMessageEx(received, 0, 1, &log), std::out_of_range);

    CEktMessage largest(&log);
    largest.ByteAt(10 + 65535) = 0x42;
    // Offsets of -1 stand for a payload read without a count or sub-blocks.
    EktMessageEx reply(largest, -1, -1, &log);
    EXPECT_EQ(reply.GetSize(), 65546u);
    EXPECT_EQ(reply.GetU32(65532), 0x42u);
}

TEST_F(EktMessageTest, SubBlockIdsWalkTheLengthBytesInsideThePayload)
{
    // payload: 5 fixed bytes, count 3 at offset 5; sub-blocks at 6 (length 12), 18 (length 4),
    // 22 (length 3, running past the end)
    Bytes payload = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0x03, 0xA1, 0x0C};
    // Pads the first sub-block to offset 6 + 12 = 18, where the walk must find the second.
    payload.resize(18, 0xEE);
    payload.insert(payload.end(), {0xB2, 0x04, 0xEE, 0xEE, 0xC3, 0x03});
    Bytes fromMessageId = {0x55};
    fromMessageId.insert(fromMessageId.end(), payload.begin(), payload.end());

    struct Case {
        int countIndex, firstOffset, index;
        int count, id;
    };
    // The walk adds the length byte of each sub-block passed: 6 + 12 = 18, 18 + 4 = 22, then 22 +
    // 3 = 25, outside the 24 bytes. A negative index acts as 0. First offset -7 would be the
    // resource byte in the header, yet it yields -1. Ids do not depend on the count, so a bad
    // count index gives count 0 but still finds 0xA1.
    const Case cases[] = {
        {5, 6, 0, 3, 0xA1},  {5, 6, -4, 3, 0xA1}, {5, 6, 1, 3, 0xB2}, {5, 6, 2, 3, 0xC3},
        {5, 6, 3, 3, -1},    // the walk lands past the payload
        {5, 6, 4, 3, -1},    // its length byte lies past the payload
        {5, -1, 0, 3, -1},   {5, -1, 1, 3, -1},   {5, -1, 7, 3, -1},
        {5, 24, 0, 3, -1},   {5, -7, 0, 3, -1},   // first sub-block offset outside the payload
        {-1, 6, 0, 0, 0xA1}, {24, 6, 0, 0, 0xA1}, // count index outside the payload
        {0, 3, 0, 0xF0, 0xF3},
        {0, 3, 1, 0xF0, -1},                      // length byte 0xF4 at 4 walks to 247: outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.countIndex << "/" << c.firstOffset << "/" << c.index);
        CEktMessage received(&log);
        Receive(received, 0x58, fromMessageId);
        EktMessageEx reply(received, c.countIndex, c.firstOffset, &log);
        EXPECT_EQ(reply.GetSubBlockCount(), c.count);
        EXPECT_EQ(reply.GetSubBlockId(c.index), c.id);
    }
}

TEST_F(EktMessageTest, SubBlockOfLengthZeroKeepsTheWalkInPlace)
{
    CEktMessage received(&log);
    Receive(received, 0x58, {0x55, 0x01, 0x7A, 0x00});
    EktMessageEx reply(received, 0, 1, &log);
    EXPECT_EQ(reply.GetSubBlockId(1), 0x7A);
    // A length of zero adds nothing per step, so even the largest index stays on the first id. The
    // count of 1 does not limit the index.
    EXPECT_EQ(reply.GetSubBlockId(0x7FFFFFFF), 0x7A);
}

TEST_F(EktMessageTest, GetU32ReadsBigEndianInsideThePayloadOnly)
{
    CEktMessage received(&log);
    Receive(received, 0x58, {0x55, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
    EktMessageEx reply(received, -1, -1, &log);

    EXPECT_EQ(reply.GetU32(0), 0x00123456u);
    // Offset 2 is the last that fits, since 2 + 4 equals the six payload bytes.
    EXPECT_EQ(reply.GetU32(2), 0x3456789Au);
    // 0x7FFFFFFF is included because adding 4 to it overflows an int, so a check written as a
    // plain sum could let it pass.
    for (int offset : {3, 6, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(offset);
        EXPECT_THROW(reply.GetU32(offset), std::out_of_range);
    }
}

// --- typed reads of any message ---

TEST_F(EktMessageTest, TypedReadsCountFromTheMessageIdAndReadZerosPastTheEnd)
{
    // message id 0x55, then FF FE 12 34 56 78
    const Bytes fromMessageId = {0x55, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78};
    struct Case {
        const char* name;
        // long long holds an unsigned 32-bit result such as 0xFFFE1234 as well as a negative
        // 16-bit one, so one column serves both.
        std::function<long long(CMessage&)> read;
        long long value;
    };
    // Offset 0 is message byte 9, so -6 reaches back to byte 3, the resource. The message ends
    // after offset 6, which is why U16At there pairs 0x78 with a zero and gives 0x7800.
    const Case cases[] = {
        {"U8At 0 is the message id", [](CMessage& m) { return U8At(m, 0); }, 0x55},
        {"U8At 1", [](CMessage& m) { return U8At(m, 1); }, 0xFF},
        {"U16At", [](CMessage& m) { return U16At(m, 1); }, 65534},
        {"I16At negative", [](CMessage& m) { return I16At(m, 1); }, -2},
        {"I16At positive", [](CMessage& m) { return I16At(m, 3); }, 0x1234},
        {"U32At", [](CMessage& m) { return U32At(m, 1); }, 0xFFFE1234ll},
        {"U32At high byte set", [](CMessage& m) { return U32At(m, 3); }, 0x12345678ll},
        {"U16At across the end", [](CMessage& m) { return U16At(m, 6); }, 0x7800},
        {"U32At past the end", [](CMessage& m) { return U32At(m, 40); }, 0},
        {"U8At behind the message id", [](CMessage& m) { return U8At(m, -6); }, 0x58},
        {"member names", [](CMessage& m) { return EktMessageEx::U16At(m, 3) + EktMessageEx::I16At(m, 1); }, 0x1232},
        {"member U8At and U32At",
         [](CMessage& m) { return EktMessageEx::U8At(m, 2) * 0x100000000ll + EktMessageEx::U32At(m, 3); },
         0xFE12345678ll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new message per row, because a read past the end lengthens the one it is given.
        CEktMessage message(&log);
        Receive(message, 0x58, fromMessageId);
        EXPECT_EQ(c.read(message), c.value);
    }

    CEktMessage message(&log);
    Receive(message, 0x58, fromMessageId);
    EXPECT_EQ(U32At(message, 5), 0x56780000u);
    EXPECT_EQ(message.GetSize(), 9u + 5 + 4);  // lengthened by the read
    // -9 is the first byte of the message; -10 lies before it and cannot be met by growing.
    EXPECT_THROW(U8At(message, -10), std::out_of_range);
}

TEST_F(EktMessageTest, ReadStringSkipsZeroBytes)
{
    struct Case {
        int offset, count;
        std::string text;
    };
    // bytes 10.. : 41 00 42 43 00 44
    const Case cases[] = {
        {10, 5, "ABC"}, {10, 6, "ABCD"}, {11, 2, "B"}, {12, 0, ""}, {12, -4, ""},
        {14, 4, "D"},  // past the end reads zeros
        {3, 1, "X"},   // absolute offset, not from the message id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "/" << c.count);
        CEktMessage message(&log);
        // The resource is a printable letter so that the row with absolute offset 3 has text to
        // find.
        Receive(message, 'X', {0x55, 0x41, 0x00, 0x42, 0x43, 0x00, 0x44});
        EXPECT_EQ(ReadString(message, c.offset, c.count), c.text);
        EXPECT_EQ(EktMessageEx::ReadString(message, c.offset, c.count), c.text);
    }
}

}  // namespace
