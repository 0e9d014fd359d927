// Byte and word routines, the fixed-point conversion and the address text parser.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <string>

#include "vx_common/communicationstream/bytevalue.h"

namespace {

// Checks the byte and word helpers, the conversion of a double to 16-bit fixed point and the
// address text parser against known results. The conversion and the parser run over tables, with a
// trace per row so that a failure names its input. The parser writes into an array prefilled with
// 0xEE, which tells a byte it left alone from a zero it wrote.
TEST(ByteValueTest, BytesAndWords)
{
    EXPECT_EQ(MakeWord16(0x12, 0x34), 0x1234);
    EXPECT_EQ(MakeWord16(0xFF, 0xFF), 65535);
    EXPECT_EQ(HighByte(0x1234u), 0x12u);
    // Just the low 8 bits are dropped, so a 32-bit argument keeps 24 bits and is not cut down to
    // one byte.
    EXPECT_EQ(HighByte(0xAABBCCDDu), 0xAABBCCu);
    EXPECT_EQ(LowByte(0x34), 0x34);
    EXPECT_EQ(TopByte(0x12345678), 0x12);
    // -2 is 0xFFFFFFFE; the result must be 0xFF, not a sign-extended -1.
    EXPECT_EQ(TopByte(-2), 0xFF);
    EXPECT_EQ(TopByte(0x00FFFFFF), 0x00);
    EXPECT_EQ(HighWord(0xAABBCCDDu), 0xAABBu);
    EXPECT_EQ(HighWord(0x0000FFFFu), 0x0000u);
}

TEST(ByteValueTest, FixedPointRoundsHalfAwayFromZero)
{
    struct Case {
        double value;
        int bits;
        unsigned int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value is scaled by 2^bits, rounded, and its low 16 bits are kept: -1.5 with 8 bits is
    // -384, which is 0xFE80. Results outside the 32-bit range give 0 and not their own low bits,
    // which for 1e10 would be 0xE400.
    const Case cases[] = {
        {1.5, 8, 0x0180},
        {-1.0, 8, 0xFF00},
        {-1.5, 8, 0xFE80},
        {0.5, 0, 0x0001},
        {-0.5, 0, 0xFFFF},
        {0.49, 0, 0x0000},
        {-0.49, 0, 0x0000},
        {-2.5, 0, 0xFFFD},
        {1.0 / 512, 8, 0x0001},    // 0.5 after scaling
        {-1.0 / 512, 8, 0xFFFF},
        {10.25, 4, 0x00A4},
        {65539.0, 0, 0x0003},      // low 16 bits of a 32-bit result
        {-65539.0, 0, 0xFFFD},
        {1.5, 40, 0x0180},         // bits count modulo 32
        {1.5, -24, 0x0180},
        {2147483647.4, 0, 0xFFFF},
        {2147483647.6, 0, 0x0000},  // rounds out of the 32-bit range
        {-2147483647.0, 0, 0x0001},
        {-2147483649.0, 0, 0x0000},
        {1e10, 0, 0x0000},
        {-1e10, 0, 0x0000},
        {std::ldexp(3.0, -31), 31, 0xFFFD},  // the scale 1 << 31 is the negative 32-bit integer
        {nan, 8, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.bits << " bits");
        EXPECT_EQ(ToFixedPoint16(c.value, c.bits), c.expected);
    }
}

TEST(ByteValueTest, AddressTextParsesSixHexPairs)
{
    struct Case {
        std::wstring text;
        unsigned char bytes[6];
    };
    // Characters are taken in fixed pairs, and a pair's value ends at its first non-digit.
    // "00:A0:C6:12:" splits into 00, :A, 0:, C6, :1 and 2:, giving 0, 0, 0, 0xC6, 0 and 2.
    const Case cases[] = {
        {L"00A0C6123456", {0x00, 0xA0, 0xC6, 0x12, 0x34, 0x56}},
        {L"00a0c6abcdef", {0x00, 0xA0, 0xC6, 0xAB, 0xCD, 0xEF}},
        {L"00A0C6123456789", {0x00, 0xA0, 0xC6, 0x12, 0x34, 0x56}},  // the rest is not read
        {L"1G0000000000", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},     // stops at the first non-digit
        {L"G10000000000", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {L"00:A0:C6:12:", {0x00, 0x00, 0x00, 0xC6, 0x00, 0x02}},      // separators are not skipped
        {L"\u0141\u01420000000000", {0xAB, 0x00, 0x00, 0x00, 0x00, 0x00}},  // low bytes 'A' 'B'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        unsigned char out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ParseMacAddressString(c.text.c_str(), static_cast<unsigned int>(c.text.size()), out), S_OK);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << "byte " << i;
    }
}

TEST(ByteValueTest, AddressTextShorterThanTwelveOrNullFails)
{
    const wchar_t text[] = L"00A0C6123456";
    struct Case {
        const wchar_t* text;
        unsigned int length;
        bool nullOutput;
        HRESULT expected;
    };
    // The two null-text rows fix the order of the checks: length 0 gives E_INVALIDARG, so the
    // length is judged before the pointer.
    const Case cases[] = {
        {text, 11, false, E_INVALIDARG},  // the length counts, not the terminator
        {text, 0, false, E_INVALIDARG},
        {nullptr, 0, false, E_INVALIDARG},
        {nullptr, 12, false, E_POINTER},
        {text, 12, true, E_POINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        unsigned char out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ParseMacAddressString(c.text, c.length, c.nullOutput ? nullptr : out), c.expected);
        for (unsigned char byte : out)
            EXPECT_EQ(byte, 0xEE);
    }
}

}  // namespace
