// The field encoder's rules, one table per rule.
#include "tests/server_api/server_api_support.h"

#include "vx_server/helpers/encoder.h"

using namespace serverapi_test;
using namespace Ozm::ServerApi;

namespace {

// The context given to the encoder, which each ExpectThrown in these tests also expects back as
// part of the error.
constexpr char kContext[] = "Ozm::ServerApi::Test::Encode()";

// Runs the writes on an encoder of the kind and gives its finished bytes; what it threw otherwise.
struct Result {
    // Stays empty when the encoder threw, because the assignment in Encode is then never reached.
    Bytes bytes;
    Thrown thrown;
};
// GetData runs inside the Catch too, so rules that can be checked only on the finished bytes, such
// as the alignment of a sub block, end up in thrown like those broken by a write.
Result Encode(int kind, const std::function<void(CEncoder&)>& writes)
{
    Result result;
    result.thrown = Catch([&] {
        // The 0x1B comes back as the fourth byte of the header that a kCoderMessage encoder
        // writes; see MessageLengthFitsSixteenBits.
        CEncoder encoder(kContext, CEktVersion(8, 23), kind, 0x1B);
        writes(encoder);
        // Copies the bytes out before the encoder goes away at the end of the lambda.
        result.bytes = *encoder.GetData();
    });
    return result;
}

TEST(Encoder, WriteValueTestsOnly8And16BitWidths)
{
    struct Case {
        // Order 0 writes the high byte first and order 1 the low byte first: 0x1234 becomes "12
        // 34" or "34 12".
        int order;
        unsigned width;
        std::uint32_t value;
        const char* bytes;  // null: 0x84030024 with value and width
    } cases[] = {
        {0, 8, 255, "FF"},
        {0, 8, 256, nullptr},
        {0, 16, 0x1234, "12 34"},
        {1, 16, 0x1234, "34 12"},
        {0, 16, 65536, nullptr},
        {0, 32, 0xFFFFFFFF, "FF FF FF FF"},
        {1, 24, 0x01020304, "04 03 02 01"},
        {0, 24, 0x01020304, "01 02 03 04"},
    };
    // The value is held against the width for 8 and 16 bits, so 256 and 65536, each one past the
    // limit, are refused. Width 24 is not tested and puts out the whole 32-bit value: 0x01020304
    // gives four bytes, not three.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.value));
        const Result r = Encode(kCoderStructure, [&](CEncoder& e) { e.WriteValue(c.order, c.width, c.value); });
        if (c.bytes) {
            ExpectReturned(r.thrown);
            EXPECT_EQ(ToHex(r.bytes), c.bytes);
        } else {
            ExpectThrown(r.thrown, kEncoderFile, kErrValueTooLarge, kContext, c.value, c.width);
        }
    }
}

// The argument counts bits and a remainder under eight is dropped: 20 bits give two zero bytes, 7
// bits give none.
TEST(Encoder, WriteFillTakesWholeBytes)
{
    for (const auto& c : {std::make_pair(7u, ""), std::make_pair(8u, "00"), std::make_pair(20u, "00 00")})
        EXPECT_EQ(ToHex(Encode(kCoderStructure, [&](CEncoder& e) { e.WriteFill(c.first); }).bytes), c.second)
            << c.first;
}

// A deferred 8-bit field between AA and BB, or a 3-bit field at shift 4 over the byte 01.
TEST(Encoder, DeferredAndBitFieldsWriteOverTheirPlaceOnly)
{
    struct Case {
        // The range is signed: three bits take 3 and -4 but refuse 4. The 3 moved up by four bits
        // is 0x30, and over the 01 already there it gives 31.
        unsigned bitCount;  // 0: the whole field
        std::int32_t value;
        const char* bytes;  // null: 0x8403001E with the width (or bit count) and the value
    } cases[] = {
        {0, 2, "AA 02 BB"}, {0, 256, nullptr}, {0, -1, "AA FF BB"}, {0, -128, "AA 80 BB"}, {0, -129, nullptr},
        {3, 3, "31"},       {3, 4, nullptr},   {3, -1, "F1"},       {3, -4, "C1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitCount) + "/" + std::to_string(c.value));
        const Result r = Encode(kCoderStructure, [&](CEncoder& e) {
            if (c.bitCount == 0) {
                e.WriteValue(0, 8, 0xAA);
                // Keeps the place between AA and BB. Resolve fills it after BB is written, so the
                // result also shows that the later byte neither moved nor changed.
                const CDeferredField field = e.ReserveField(0, 8);
                e.WriteValue(0, 8, 0xBB);
                field.Resolve(c.value);
            } else {
                e.WriteValue(0, 8, 0x01);
                // The arguments are byte offset, order, width, value, bit count and shift. The
                // value travels unsigned, so the error for a refused negative carries its 32-bit
                // pattern.
                e.PutField(0, 0, 8, static_cast<std::uint32_t>(c.value), c.bitCount, 4);
            }
        });
        if (c.bytes) {
            ExpectReturned(r.thrown);
            EXPECT_EQ(ToHex(r.bytes), c.bytes);
        } else {
            ExpectThrown(r.thrown, kEncoderFile, kErrFieldOverflow, kContext, c.bitCount ? c.bitCount : 8u,
                         static_cast<std::uint32_t>(c.value));
        }
    }
}

TEST(Encoder, PutFieldStaysInsideTheBytesWritten)
{
    // The error names the last byte index the field needs and the number of bytes written. Here
    // offset 1 needs index 1 while one byte exists.
    ExpectThrown(Encode(kCoderStructure, [](CEncoder& e) { e.WriteValue(0, 8, 1); e.PutField(1, 0, 8, 2); }).thrown,
                 kEncoderFile, kErrFieldOutside, kContext, 1, 1);
    // 32 bits from offset 0 reach index 3, but only two bytes were written.
    ExpectThrown(Encode(kCoderStructure, [](CEncoder& e) { e.WriteValue(0, 16, 1); e.PutField(0, 0, 32, 2); }).thrown,
                 kEncoderFile, kErrFieldOutside, kContext, 3, 2);
    // A field ending exactly on the last written byte is accepted: index 1 of two bytes.
    const Result inside = Encode(kCoderStructure, [](CEncoder& e) { e.WriteValue(0, 16, 0); e.PutField(0, 1, 16, 0x1234); });
    EXPECT_EQ(ToHex(inside.bytes), "34 12");
}

TEST(Encoder, SubBlockLengthIsAlignedAndFitsItsField)
{
    // Writes the byte 07, opens the length field behind it and pads with EE up to the wanted
    // total. GetSize counts the length field as well, so size is that of the whole sub block.
    auto subBlock = [](std::size_t size, unsigned width, int order = 0) {
        return Encode(kCoderSubBlock, [=](CEncoder& e) {
            e.WriteValue(0, 8, 7);
            e.BeginSubBlock(order, width);
            while (e.GetSize() < size)
                e.WriteValue(0, 8, 0xEE);
        });
    };
    ExpectThrown(subBlock(13, 8).thrown, kEncoderFile, kErrSubBlockAlign, kContext, 13);
    // 256 is one more than an 8-bit length can hold; the same size passes below with a 16-bit
    // length, where it reads 01 00.
    ExpectThrown(subBlock(256, 8).thrown, kEncoderFile, kErrSubBlockTooLong, kContext, 256);
    const Result wide = subBlock(256, 16);
    ExpectReturned(wide.thrown);
    ASSERT_EQ(wide.bytes.size(), 256u);
    EXPECT_EQ(ToHex(Bytes(wide.bytes.begin(), wide.bytes.begin() + 4)), "07 01 00 EE");
    const Result little = subBlock(12, 16, 1);
    EXPECT_EQ(ToHex(Bytes(little.bytes.begin(), little.bytes.begin() + 4)), "07 0C 00 EE");
    const Result small = subBlock(12, 8);
    EXPECT_EQ(ToHex(Bytes(small.bytes.begin(), small.bytes.begin() + 3)), "07 0C EE");
    ExpectThrown(Encode(kCoderSubBlock, [](CEncoder& e) { e.BeginSubBlock(0, 32); }).thrown, kEncoderFile,
                 kErrEncodeForm, kContext, "32-bit sub block IDs");
}

TEST(Encoder, MessageLengthFitsSixteenBits)
{
    // WriteFill takes bits, hence the factor 8. The header is already part of GetSize, so size is
    // the total length of the message.
    auto message = [](std::size_t size) {
        return Encode(kCoderMessage, [=](CEncoder& e) { e.WriteFill(static_cast<unsigned>(8 * (size - e.GetSize()))); });
    };
    // The length in the fifth and sixth bytes leaves out the first six bytes: 65541 - 6 = 65535,
    // or FF FF. One byte more no longer fits, and a bare 8-byte header gives 2.
    const Result largest = message(65541);
    ExpectReturned(largest.thrown);
    ASSERT_EQ(largest.bytes.size(), 65541u);
    EXPECT_EQ(ToHex(Bytes(largest.bytes.begin(), largest.bytes.begin() + 8)), "00 00 10 1B FF FF 00 00");
    ExpectThrown(message(65542).thrown, kEncoderFile, kErrMessageTooLong, kContext, 64);
    const Result header = message(8);
    EXPECT_EQ(ToHex(header.bytes), "00 00 10 1B 00 02 00 00");
}

TEST(Encoder, ListsHoldExactlyTheirCount)
{
    const std::vector<std::uint32_t> three = {1, 2, 0x300};
    // The error gives the count asked for, 4, and then the number of values in the list, 3.
    ExpectThrown(Encode(kCoderStructure, [&](CEncoder& e) { e.PutArray(0, 8, three, 4); }).thrown, kEncoderFile,
                 kErrListSize, kContext, 4, 3);
    // The count is right here, but each value must also fit the width, and 0x300 does not fit 8
    // bits.
    ExpectThrown(Encode(kCoderStructure, [&](CEncoder& e) { e.PutArray(0, 8, three, 3); }).thrown, kEncoderFile,
                 kErrValueTooLarge, kContext, 0x300, 8);
    EXPECT_EQ(ToHex(Encode(kCoderStructure, [&](CEncoder& e) { e.PutArray(0, 16, three, 3); }).bytes),
              "00 01 00 02 03 00");
}

TEST(Encoder, EncoderIsLeftEmptyAfterGetData)
{
    CEncoder encoder(kContext, CEktVersion(8, 23), kCoderStructure);
    encoder.WriteValue(0, 8, 1);
    // GetData takes the bytes out of the encoder, so a second call would not return the same data.
    EXPECT_EQ(encoder.GetData()->size(), 1u);
    EXPECT_EQ(encoder.GetSize(), 0u);
}

}  // namespace
