// The field decoder's tests, and strings written by the encoder and read back by the decoder.
#include "tests/server_api/server_api_support.h"

#include "vx_server/helpers/decoder.h"

using namespace serverapi_test;
using namespace Ozm::ServerApi;

namespace {

// Given to each coder and expected back as the first insert of most errors, which ties an error to
// the caller that created the coder.
constexpr char kContext[] = "Ozm::ServerApi::Test::Decode()";
const CEktVersion kVersion(8, 23);

// One row for both directions: text is encoded into a field of size n, compared with written, then
// decoded and compared with readBack. The two strings differ where the encoding loses information.
struct StringCase {
    unsigned type;
    int order;
    bool terminate;
    std::wstring text;
    // Counted in bytes for the one-byte, BCD and UTF-8 forms, but in characters for the two-byte
    // form, where 3 gives a 6-byte field.
    std::size_t n;
    const char* written;   // null: encoding fails with the code below
    std::wstring readBack;
    HRESULT hr;
};

// The encoder is created inside the caught call, so each failure starts from an empty one.
Thrown EncodeFailure(const StringCase& c)
{
    return Catch([&] {
        CEncoder encoder(kContext, kVersion, kCoderStructure);
        encoder.WriteString(c.order, c.type, c.terminate, c.text, c.n);
    });
}

TEST(Strings, WrittenAndReadBackByCharacterType)
{
    const StringCase cases[] = {
        {0, 0, true, L"ABC", 6, "41 42 43 00 00 00", L"ABC", 0},
        {0, 0, true, L"ABCDEF", 6, nullptr, L"", kErrTerminatedTooLong},
        {0, 0, false, L"ABCDEF", 6, "41 42 43 44 45 46", L"ABCDEF", 0},
        {0, 0, false, L"ABCDEFG", 6, nullptr, L"", kErrStringTooLong},
        {1, 0, false, L"123", 2, "12 3F", L"123F", 0},
        {1, 1, false, L"123", 2, "21 F3", L"123F", 0},
        {1, 0, false, L"a b", 2, "AF BF", L"AFBF", 0},
        {1, 0, true, L"12", 2, "12 0F", L"120F", 0},
        {1, 0, false, L"12345", 2, nullptr, L"", kErrBcdTooLong},
        {2, 0, true, L"AB", 3, "00 41 00 42 00 00", L"AB", 0},
        {2, 1, true, L"AB", 3, "41 00 42 00 00 00", L"AB", 0},
        {3, 0, true, L"A\u00E9", 4, "41 C3 A9 00", L"A\u00E9", 0},
        {3, 0, true, L"A\u00E9", 3, nullptr, L"", kErrTerminatedTooLong},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.order) + " " + NarrowForInsert(c.text));
        if (!c.written) {
            ExpectThrown(EncodeFailure(c), kEncoderFile, c.hr, kContext, NarrowForInsert(c.text));
            continue;
        }
        CEncoder encoder(kContext, kVersion, kCoderStructure);
        encoder.WriteString(c.order, c.type, c.terminate, c.text, c.n);
        const Bytes written = *encoder.GetData();
        EXPECT_EQ(ToHex(written), c.written);

        CDecoder decoder(kContext, kVersion, kCoderStructure, written);
        // Starts with other text, which shows that reading replaces the string and does not append
        // to it.
        std::wstring read = L"unchanged";
        decoder.ReadString(c.order, c.type, read, c.n);
        EXPECT_TRUE(read == c.readBack) << NarrowForInsert(read);
        // The whole field is consumed, even when the text ended earlier at a terminator.
        EXPECT_EQ(decoder.GetPosition(), written.size());
    }
}

TEST(Strings, CharactersOutsideTheirForm)
{
    // The inserts are the low byte of the character and its full code: 0x0100 gives 0x00 and 256.
    ExpectThrown(EncodeFailure({0, 0, false, L"\u0100", 2, nullptr, L"", 0}), kEncoderFile, kErrNarrowCharacter,
                 static_cast<unsigned char>(0x00), 256u);
    // UTF-8 has a two-byte form only.
    ExpectThrown(EncodeFailure({3, 0, true, L"\u0800", 4, nullptr, L"", 0}), kEncoderFile, kErrNarrowCharacter,
                 static_cast<unsigned char>(0x00), 0x800u);
    ExpectThrown(EncodeFailure({1, 0, false, L"1G", 2, nullptr, L"", 0}), kEncoderFile, kErrBcdCharacter,
                 static_cast<unsigned char>('G'), 71u);
    ExpectThrown(EncodeFailure({4, 0, false, L"A", 2, nullptr, L"", 0}), kEncoderFile, kErrEncodeForm, kContext,
                 "Unknown character type");
    // Two bytes for a field of two, so missing data cannot be the cause of the error.
    const Bytes data = Hex("41 42");
    ExpectThrown(Catch([&] {
                     CDecoder decoder(kContext, kVersion, kCoderStructure, data);
                     std::wstring text;
                     decoder.ReadString(0, 5, text, 2);
                 }),
                 kDecoderFile, kErrDecodeCharType, kContext, "Unknown character type");
}

TEST(Strings, TerminatorSkipsTheRestOfTheFieldAndDataEndFails)
{
    // The text ends at the 00 after "AB", but the position moves to 6, past 58 59 5A. The last
    // byte, 77, belongs to the next field.
    const Bytes field = Hex("41 42 00 58 59 5A 77");
    CDecoder decoder(kContext, kVersion, kCoderStructure, field);
    std::wstring text;
    decoder.ReadString(0, kChar8Bit, text, 6);
    EXPECT_TRUE(text == L"AB");
    EXPECT_EQ(decoder.GetPosition(), 6u);

    const Bytes shortField = Hex("41 42");
    // A failed read must not change the caller's string, not even with the two characters that
    // were present.
    std::wstring untouched = L"kept";
    ExpectThrown(Catch([&] {
                     CDecoder d(kContext, kVersion, kCoderStructure, shortField);
                     d.ReadString(0, kChar8Bit, untouched, 6);
                 }),
                 kDecoderFile, kErrDataEnd, kContext);
    EXPECT_TRUE(untouched == L"kept");
}

// A message decoder checks its header while it is constructed. It needs at least 8 bytes, the
// expected resource in byte 3, and in bytes 4-5 the number of bytes after the sixth. The last row
// declares 6 but has 14 - 6 = 8. The first row has only one insert, so its second number is
// unused.
TEST(Decoder, LinkHeaderOfAMessage)
{
    struct Case {
        const char* bytes;
        HRESULT hr;
        std::uint32_t first, second;  // the inserts after the context
    } cases[] = {
        {"00 00 10 1B 00 06 00", kErrMessageTooShort, 8, 0},
        {"00 00 10 1C 00 06 00 00 07 14 00 00", kErrWrongResource, 0x1B, 0x1C},
        {"00 00 10 1B 00 06 00 00 07 14 00 00 00 00", kErrWrongLength, 8, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes data = Hex(c.bytes);
        const Thrown thrown = Catch([&] { CDecoder decoder(kContext, kVersion, kCoderMessage, data, 0x1B); });
        if (c.hr == kErrMessageTooShort)
            ExpectThrown(thrown, kDecoderFile, c.hr, kContext, c.first);
        else
            ExpectThrown(thrown, kDecoderFile, c.hr, kContext, c.first, c.second);
    }
    // Bytes 0-2, 6 and 7 are not looked at.
    const Bytes good = Hex("FF FF FF 1B 00 04 FF FF 07 14");
    CDecoder decoder(kContext, kVersion, kCoderMessage, good, 0x1B);
    EXPECT_EQ(decoder.GetPosition(), 8u);
    EXPECT_EQ(decoder.ReadU8(), 0x07);
}

TEST(Decoder, ExpectedValuesAndLengths)
{
    const Bytes data = Hex("05 28 00 01 00 00 01 00 00 00");
    // Each run gets a new decoder at position 0 over the same bytes, so the reads in one check do
    // not affect the next. A sub-block decoder has no link header to check.
    auto run = [&](const std::function<void(CDecoder&)>& reads) {
        return Catch([&] {
            CDecoder decoder(kContext, kVersion, kCoderSubBlock, data);
            reads(decoder);
        });
    };
    ExpectThrown(run([](CDecoder& d) { d.ExpectMessageId(0, 8, 0x14); }), kDecoderFile, kErrWrongMessageId, kContext,
                 0x14, 5);
    ExpectThrown(run([](CDecoder& d) { d.ExpectSubMessageId(0, 8, 0x17); }), kDecoderFile, kErrWrongSubMessageId,
                 kContext, 0x17, 5);
    // This error names only the id that was found, not the expected one.
    ExpectThrown(run([](CDecoder& d) { d.ExpectSubBlockId(0, 8, 1); }), kDecoderFile, kErrWrongSubBlockId, kContext,
                 5);
    // A length of 40 with 10 bytes of data.
    ExpectThrown(run([](CDecoder& d) { d.ReadU8(); d.ReadLength(0, 8); }), kDecoderFile, kErrSubBlockLength,
                 kContext, 40, 10);
    // After the first two bytes, 00 01 00 00 is 65536 with the high byte first, one more than the
    // largest count allowed.
    ExpectThrown(run([](CDecoder& d) { d.ReadU16(0); d.ReadCount(0, 32); }), kDecoderFile, kErrCountTooLarge,
                 65536, 65535);
    ExpectReturned(run([](CDecoder& d) {
        // Skips 48 bits, six bytes, so the count is read from 01 00 00 00; order 1 takes the low
        // byte first, which makes it 1.
        d.Skip(48);
        EXPECT_EQ(d.ReadCount(1, 32), 1u);
    }));
    ExpectReturned(run([](CDecoder& d) {
        EXPECT_EQ(d.ReadValue(1, 16), 0x2805u);
        EXPECT_EQ(d.ReadValue(0, 24), 0x00010000u);
    }));
}

TEST(Decoder, PeekAndSkipAtTheEnd)
{
    const Bytes data = Hex("01 02 03");
    CDecoder decoder(kContext, kVersion, kCoderStructure, data);
    // Peeking leaves the position where it is, so both widths start at the first byte.
    EXPECT_EQ(decoder.PeekId(16), 0x0102u);
    EXPECT_EQ(decoder.PeekId(8), 0x01u);
    EXPECT_EQ(decoder.GetPosition(), 0u);
    decoder.Skip(9);  // two bytes
    EXPECT_EQ(decoder.GetPosition(), 2u);
    // One byte is left at position 2, too few for 16 bits.
    ExpectThrown(Catch([&] { decoder.PeekId(16); }), kDecoderFile, kErrDataEnd, kContext);
    // Skipping past the end stops at the end and does not throw.
    decoder.Skip(800);
    EXPECT_EQ(decoder.GetPosition(), 3u);
    // With nothing left, peeking reports a missing field while reading reports the end of the
    // data.
    ExpectThrown(Catch([&] { decoder.PeekId(8); }), kDecoderFile, kErrNoNextField, kContext);
    ExpectThrown(Catch([&] { decoder.ReadU8(); }), kDecoderFile, kErrDataEnd, kContext);
    EXPECT_EQ(decoder.End(), 3u);
}

TEST(Decoder, SubBlockEndAcceptsOnlyAZeroTail)
{
    // The declared length may exceed the 16 bytes read only if the extra bytes are zero. 0x14 is
    // 20: the first row has zeros in bytes 16-19 and passes, the second ends in 01 and fails. 0x0C
    // is 12, less than was read, and fails too. The FF in the first and third rows lies behind the
    // sub-block and is not checked.
    struct Case {
        const char* bytes;  // id, length, then content; 16 bytes are read
        std::size_t taken;  // 0: 0x84030012 with 16 and the declared length
    } cases[] = {
        {"01 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF", 20},
        {"01 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01", 0},
        {"01 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF", 16},
        {"01 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes data = Hex(c.bytes);
        std::size_t taken = 0;
        const Thrown thrown = Catch([&] {
            CDecoder decoder(kContext, kVersion, kCoderSubBlock, data);
            decoder.ReadU8();
            decoder.ReadLength(0, 8);
            // Fourteen bytes, which with the id and the length make the 16 read.
            decoder.Skip(8 * 14);
            // Not reached when End throws, so taken stays 0 in the failing rows.
            taken = decoder.End();
        });
        if (c.taken) {
            ExpectReturned(thrown);
            EXPECT_EQ(taken, c.taken);
        } else {
            ExpectThrown(thrown, kDecoderFile, kErrSubBlockContent, kContext, 16, data[1]);
        }
    }
}

}  // namespace
