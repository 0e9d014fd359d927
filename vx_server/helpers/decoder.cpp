/*
 * Reads the fields of a message, sub-block or structure in wire order and throws at the first one
 * that does not fit the layout. The reads share m_position, which ReadU8 moves byte by byte after
 * a bounds test; wider integers, ids, lengths, counts and strings are built on it. A message
 * starts behind its tested link header. For a sub-block, ReadLength has to run before End, because
 * End compares the position with the length stored there.
 */
#include "vx_server/helpers/decoder.h"

namespace Ozm {
namespace ServerApi {
namespace {

constexpr char kLocationMessageTooShort[] = OZA_DECODER_LOCATION(88);
constexpr char kLocationWrongResource[] = OZA_DECODER_LOCATION(93);
constexpr char kLocationWrongLength[] = OZA_DECODER_LOCATION(99);
constexpr char kLocationDataEnd[] = OZA_DECODER_LOCATION(131);
constexpr char kLocationWrongMessageId[] = OZA_DECODER_LOCATION(186);
constexpr char kLocationWrongSubMessageId[] = OZA_DECODER_LOCATION(198);
constexpr char kLocationWrongSubBlockId[] = OZA_DECODER_LOCATION(210);
constexpr char kLocationSubBlockLength[] = OZA_DECODER_LOCATION(225);
constexpr char kLocationCountTooLarge[] = OZA_DECODER_LOCATION(238);
constexpr char kLocationNoNextField[] = OZA_DECODER_LOCATION(251);
constexpr char kLocationUnknownCharType[] = OZA_DECODER_LOCATION(318);
constexpr char kLocationSubBlockContent[] = OZA_DECODER_LOCATION(376);

constexpr std::size_t kResourceByte = 3;
constexpr std::size_t kLengthByte = 4;
// Bytes of a message that its length field leaves out: a 12-byte message carries 6.
constexpr std::size_t kLinkHeaderOverhead = 6;
constexpr std::uint32_t kMaxCount = 65535;

wchar_t HexDigit(unsigned value)
{
    return static_cast<wchar_t>(value < 10 ? L'0' + value : L'A' + (value - 10));
}

}  // namespace

CDecoder::CDecoder(const char* context, const CEktVersion& version, int kind, const ByteVector& data,
                   unsigned resource)
    : CCoderBase(context, version, kind), m_data(data)
{
    if (kind != kCoderMessage)
        return;
    const std::size_t size = data.size();
    // Has to come first: it keeps the header bytes below readable and the subtraction of
    // kLinkHeaderOverhead from wrapping.
    if (size < Communication::kLinkHeaderSize)
        ThrowError(kLocationMessageTooShort, kErrMessageTooShort, context, Communication::kLinkHeaderSize);
    if (data[kResourceByte] != resource)
        ThrowError(kLocationWrongResource, kErrWrongResource, context, resource, data[kResourceByte]);
    // Big-endian whatever byte order the fields use: 0x01 0x02 gives 258, which fits a message of
    // 264 bytes.
    const std::size_t lengthField = (static_cast<std::size_t>(data[kLengthByte]) << 8) | data[kLengthByte + 1];
    if (lengthField != size - kLinkHeaderOverhead)
        ThrowError(kLocationWrongLength, kErrWrongLength, context, size - kLinkHeaderOverhead, lengthField);
    m_position = Communication::kLinkHeaderSize;
}

std::uint8_t CDecoder::ReadU8()
{
    if (m_position >= m_data.size())
        ThrowError(kLocationDataEnd, kErrDataEnd, GetContext());
    return m_data[m_position++];
}

// Byte order 0 is big-endian, other values little-endian: 0x12 0x34 gives 0x1234 or 0x3412. The
// reads stay separate statements because C++ does not fix the order in which the operands of | are
// evaluated.
std::uint16_t CDecoder::ReadU16(int byteOrder)
{
    const std::uint16_t first = ReadU8();
    const std::uint16_t second = ReadU8();
    return static_cast<std::uint16_t>(byteOrder == 0 ? (first << 8) | second : (second << 8) | first);
}

std::uint32_t CDecoder::ReadU32(int byteOrder)
{
    const std::uint32_t first = ReadU16(byteOrder);
    const std::uint32_t second = ReadU16(byteOrder);
    return byteOrder == 0 ? (first << 16) | second : (second << 16) | first;
}

std::uint32_t CDecoder::ReadValue(int byteOrder, unsigned width)
{
    if (width == 8)
        return ReadU8();
    if (width == 16)
        return ReadU16(byteOrder);
    return ReadU32(byteOrder);
}

void CDecoder::ExpectMessageId(int byteOrder, unsigned width, std::uint32_t expected)
{
    const std::uint32_t received = ReadValue(byteOrder, width);
    if (received != expected)
        ThrowError(kLocationWrongMessageId, kErrWrongMessageId, GetContext(), expected, received);
}

void CDecoder::ExpectSubMessageId(int byteOrder, unsigned width, std::uint32_t expected)
{
    const std::uint32_t received = ReadValue(byteOrder, width);
    if (received != expected)
        ThrowError(kLocationWrongSubMessageId, kErrWrongSubMessageId, GetContext(), expected, received);
}

void CDecoder::ExpectSubBlockId(int byteOrder, unsigned width, std::uint32_t expected)
{
    const std::uint32_t received = ReadValue(byteOrder, width);
    if (received != expected)
        ThrowError(kLocationWrongSubBlockId, kErrWrongSubBlockId, GetContext(), received);
}

std::uint32_t CDecoder::ReadLength(int byteOrder, unsigned width)
{
    const std::uint32_t length = ReadValue(byteOrder, width);
    // The length counts from the start of the data, not from the current position, so it is
    // compared with the whole size. This bound also keeps End's scan of the tail inside m_data.
    if (length > m_data.size())
        ThrowError(kLocationSubBlockLength, kErrSubBlockLength, GetContext(), length, m_data.size());
    m_declaredLength = length;
    return length;
}

std::uint32_t CDecoder::ReadCount(int byteOrder, unsigned width)
{
    const std::uint32_t count = ReadValue(byteOrder, width);
    if (count > kMaxCount)
        ThrowError(kLocationCountTooLarge, kErrCountTooLarge, count, kMaxCount);
    return count;
}

std::uint32_t CDecoder::PeekId(unsigned width)
{
    if (m_position >= m_data.size())
        ThrowError(kLocationNoNextField, kErrNoNextField, GetContext());
    if (width != 16)
        return m_data[m_position];
    if (m_position + 1 >= m_data.size())
        ThrowError(kLocationDataEnd, kErrDataEnd, GetContext());
    return (static_cast<std::uint32_t>(m_data[m_position]) << 8) | m_data[m_position + 1];
}

void CDecoder::Skip(unsigned bits)
{
    // Cannot wrap: the position never passes the end, since ReadU8 tests before moving and
    // ReadStruct clamps.
    const std::size_t left = m_data.size() - m_position;
    const std::size_t count = (static_cast<std::size_t>(bits) + 7) / 8;
    m_position += count < left ? count : left;
}

void CDecoder::ReadString(int byteOrder, unsigned characterType, std::wstring& text, std::size_t n)
{
    if (characterType > kCharUtf8)
        ThrowError(kLocationUnknownCharType, kErrDecodeCharType, GetContext(), kUnknownCharacterType);
    // Collected apart and swapped in at the end, so text keeps its old value when a read throws.
    std::wstring read;
    std::size_t units = 0;
    bool terminated = false;
    while (units < n) {
        // BCD has no terminator: a unit is one byte with two digits, and all n bytes are read.
        // 0x12 gives "12" in byte order 0 and "21" otherwise; filler nibbles stay in the text as
        // F.
        if (characterType == kCharBcd) {
            const unsigned byte = ReadU8();
            const unsigned high = byte >> 4;
            const unsigned low = byte & 0x0F;
            read += HexDigit(byteOrder == 0 ? high : low);
            read += HexDigit(byteOrder == 0 ? low : high);
            ++units;
            continue;
        }
        const std::uint32_t first = characterType == kChar16Bit ? ReadU16(byteOrder) : ReadU8();
        if (first == 0) {
            terminated = true;
            break;
        }
        if (characterType == kCharUtf8 && first >= 0x80) {
            const std::uint32_t second = ReadU8();
            // Two-byte form: 0xC3 0xA9 gives (3 << 6) + 0x29 = 0xE9 and uses two units.
            read += static_cast<wchar_t>(((first - 0xC0) << 6) + (second - 0x80));
            units += 2;
            continue;
        }
        read += static_cast<wchar_t>(first);
        ++units;
    }
    // The terminator is a unit itself. With n 10 and "abc", 3 units and the terminator are read
    // and 6 units skipped, so the next field starts at the right byte.
    if (terminated && n > units + 1) {
        const std::size_t rest = n - units - 1;
        Skip(static_cast<unsigned>(rest * (characterType == kChar16Bit ? 16 : 8)));
    }
    text.swap(read);
}

std::size_t CDecoder::End() const
{
    const std::size_t used = m_position;
    if (GetKind() != kCoderSubBlock)
        return used;
    if (used == m_declaredLength)
        return used;
    // False at once when more was read than declared, so an overrun throws like a non-zero tail.
    // With 10 bytes read of 12 declared, bytes 10 and 11 must be zero and 12 is returned.
    bool zeroTail = used < m_declaredLength;
    for (std::size_t i = used; zeroTail && i < m_declaredLength; ++i)
        zeroTail = m_data[i] == 0;
    if (!zeroTail)
        ThrowError(kLocationSubBlockContent, kErrSubBlockContent, GetContext(), used, m_declaredLength);
    return m_declaredLength;
}

}  // namespace ServerApi
}  // namespace Ozm
