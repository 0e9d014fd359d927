/*
 * Builds the wire bytes of a message, sub-block or structure by appending fields to m_bytes.
 * Values not yet known at their place in the layout are written as zero and patched later through
 * PutField, by CDeferredField::Resolve or, for a sub-block's length, by GetData. GetData comes
 * last: it tests the limits of the kind, fills in the length and hands the buffer over, so
 * deferred fields have to be resolved before it. Byte order 0 is big-endian, other values are
 * little-endian.
 */
#include "vx_server/helpers/encoder.h"

namespace Ozm {
namespace ServerApi {
namespace {

constexpr char kLocationValueTooLarge8[] = OZA_ENCODER_LOCATION(212);
constexpr char kLocationValueTooLarge16[] = OZA_ENCODER_LOCATION(227);
constexpr char kLocationSubBlockIdWidth[] = OZA_ENCODER_LOCATION(284);
constexpr char kLocationFieldOutside[] = OZA_ENCODER_LOCATION(331);
constexpr char kLocationBitFieldOverflow[] = OZA_ENCODER_LOCATION(344);
constexpr char kLocationFieldOverflow8[] = OZA_ENCODER_LOCATION(356);
constexpr char kLocationFieldOverflow16[] = OZA_ENCODER_LOCATION(368);
constexpr char kLocationListSize[] = OZA_ENCODER_LOCATION(402);
constexpr char kLocationNarrowCharacter[] = OZA_ENCODER_LOCATION(451);
constexpr char kLocationBcdCharacter[] = OZA_ENCODER_LOCATION(478);
constexpr char kLocationUnknownCharType[] = OZA_ENCODER_LOCATION(502);
constexpr char kLocationBcdTooLong[] = OZA_ENCODER_LOCATION(527);
constexpr char kLocationTerminatedTooLong[] = OZA_ENCODER_LOCATION(541);
constexpr char kLocationStringTooLong[] = OZA_ENCODER_LOCATION(545);
constexpr char kLocationMessageTooLong[] = OZA_ENCODER_LOCATION(588);
constexpr char kLocationSubBlockAlign[] = OZA_ENCODER_LOCATION(601);
constexpr char kLocationSubBlockTooLong[] = OZA_ENCODER_LOCATION(607);

constexpr char kSubBlockIdWidth[] = "32-bit sub block IDs";

constexpr std::size_t kReservedBytes = 1000;
constexpr std::size_t kLinkHeaderLengthOffset = 4;
constexpr std::uint32_t kLinkHeaderOverhead = 6;
constexpr std::uint32_t kMaxMessageLength = 65535;
constexpr std::uint32_t kBcdFiller = 15;
constexpr std::uint32_t kBcdBlank = 15;

// The width a value really takes on the wire: 8, 16, or 32 for every other width.
unsigned WireWidth(unsigned width)
{
    // Has to agree with WriteValue, or a patch through PutField would cover a different number of
    // bytes than were reserved. A width of 24 takes 4 bytes in both.
    return width == 8 || width == 16 ? width : 32;
}

// Hex letters of either case count as digits, so 'b' gives 11. The final ThrowError must not
// return, as no value follows it.
std::uint32_t BcdDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<std::uint32_t>(c - L'0');
    if (c >= L'A' && c <= L'F')
        return static_cast<std::uint32_t>(c - L'A' + 10);
    if (c >= L'a' && c <= L'f')
        return static_cast<std::uint32_t>(c - L'a' + 10);
    if (c == L' ')
        return kBcdBlank;
    ThrowError(kLocationBcdCharacter, kErrBcdCharacter, static_cast<unsigned char>(c), static_cast<unsigned>(c));
}

// Calls unit(value) for each code unit of the text in its character type, the terminator last.
// A UTF-8 character above 0x7FF has no two-byte form and is refused like a too-wide 8-bit one.
template <class Unit>
void ForEachUnit(const char* context, unsigned characterType, bool terminate, const std::wstring& text, Unit&& unit)
{
    if (characterType > kCharUtf8)
        ThrowError(kLocationUnknownCharType, kErrEncodeForm, context, kUnknownCharacterType);
    for (const wchar_t c : text) {
        const std::uint32_t code = static_cast<std::uint16_t>(c);
        switch (characterType) {
        case kChar8Bit:
            if (code > 0xFF)
                ThrowError(kLocationNarrowCharacter, kErrNarrowCharacter, static_cast<unsigned char>(code), code);
            unit(code);
            break;
        case kCharBcd:
            unit(BcdDigit(c));
            break;
        case kChar16Bit:
            unit(code);
            break;
        default:
            if (code < 0x80) {
                unit(code);
            } else if (code <= 0x7FF) {
                // 0xE9 becomes 0xC3 0xA9, two units of the field, which CDecoder::ReadString joins
                // again.
                unit(0xC0 + (code >> 6));
                unit(0x80 + (code & 0x3F));
            } else {
                ThrowError(kLocationNarrowCharacter, kErrNarrowCharacter, static_cast<unsigned char>(code), code);
            }
            break;
        }
    }
    // The terminator is a unit like the others: it counts against the field size, and for BCD it
    // is a digit 0.
    if (terminate)
        unit(0);
}

}  // namespace

// ---- CDeferredField -----------------------------------------------------------------------------

void CDeferredField::Resolve(std::int32_t value) const
{
    // Works by offset through the encoder, which has to be alive and still hold its bytes; after
    // GetData the range test in PutField throws.
    m_encoder->PutField(m_offset, m_byteOrder, m_width, static_cast<std::uint32_t>(value), m_bitCount, m_shift);
}

// ---- CEncoder -----------------------------------------------------------------------------------

CEncoder::CEncoder(const char* context, const CEktVersion& version, int kind, unsigned resource)
    : CCoderBase(context, version, kind)
{
    m_bytes.reserve(kReservedBytes);
    if (kind == kCoderMessage) {
        const unsigned char header[Communication::kLinkHeaderSize] = {
            0x00, 0x00, 0x10, static_cast<unsigned char>(resource), 0x00, 0x00, 0x00, 0x00};
        m_bytes.assign(header, header + sizeof header);
    }
}

// Tests the range first, which WriteU8 and WriteU16 do not: 256 in 8 bits throws here, while
// WriteU8 would store 0.
void CEncoder::WriteValue(int byteOrder, unsigned width, std::uint32_t value)
{
    if (width == 8) {
        if (value > 0xFF)
            ThrowError(kLocationValueTooLarge8, kErrValueTooLarge, GetContext(), value, width);
        WriteU8(value);
    } else if (width == 16) {
        if (value > 0xFFFF)
            ThrowError(kLocationValueTooLarge16, kErrValueTooLarge, GetContext(), value, width);
        WriteU16(byteOrder, value);
    } else {
        WriteU32(byteOrder, value);
    }
}

void CEncoder::WriteU8(std::uint32_t value)
{
    m_bytes.push_back(static_cast<unsigned char>(value));
}

void CEncoder::WriteU16(int byteOrder, std::uint32_t value)
{
    if (byteOrder == 0) {
        WriteU8(value >> 8);
        WriteU8(value);
    } else {
        WriteU8(value);
        WriteU8(value >> 8);
    }
}

void CEncoder::WriteU32(int byteOrder, std::uint32_t value)
{
    if (byteOrder == 0) {
        WriteU16(0, value >> 16);
        WriteU16(0, value);
    } else {
        WriteU16(1, value);
        WriteU16(1, value >> 16);
    }
}

void CEncoder::WriteFill(unsigned bits)
{
    // Rounds down to whole bytes: 20 bits add 2.
    m_bytes.insert(m_bytes.end(), bits / 8, 0);
}

void CEncoder::BeginSubBlock(int byteOrder, unsigned width)
{
    if (width > 16)
        ThrowError(kLocationSubBlockIdWidth, kErrEncodeForm, GetContext(), kSubBlockIdWidth);
    // Remembered for GetData, which puts the size here. The offset is taken before the placeholder
    // is written, so it points at the field itself.
    m_lengthWidth = width;
    m_lengthOffset = m_bytes.size();
    m_lengthByteOrder = byteOrder;
    WriteValue(byteOrder, width, 0);
}

CDeferredField CEncoder::ReserveField(int byteOrder, unsigned width, unsigned bitCount, unsigned shift)
{
    // Keeps an offset, not a pointer, since later writes can move the buffer. The zero appended
    // next gives PutField a clean base for its OR of bit fields.
    CDeferredField field(*this, byteOrder, width, m_bytes.size(), bitCount, shift);
    WriteValue(byteOrder, width, 0);
    return field;
}

// Overwrites the field when bitCount is 0; otherwise ORs the shifted value into what is there, so
// several bit fields can share one value. The OR clears nothing, so a bit field has to be zero
// before it is put.
void CEncoder::PutField(std::size_t offset, int byteOrder, unsigned width, std::uint32_t value, unsigned bitCount,
                        unsigned shift)
{
    const unsigned wireWidth = WireWidth(width);
    const std::size_t lastByte = offset + (wireWidth - 1) / 8;
    if (lastByte >= m_bytes.size())
        ThrowError(kLocationFieldOutside, kErrFieldOutside, GetContext(), lastByte, m_bytes.size());

    unsigned char* const field = &m_bytes[offset];
    const std::size_t byteCount = wireWidth / 8;
    auto byteAt = [&](std::size_t i) -> unsigned char& {
        return field[byteOrder == 0 ? byteCount - 1 - i : i];  // i counts from the least significant byte
    };

    std::uint32_t result = value;
    if (bitCount > 0) {
        if (bitCount < 32) {
            // Signed range test: the bits left must be all zeros or all ones, copies of the sign.
            // With 4 bits, -8 to 7 pass, while 8 >> 3 = 1 throws.
            const std::int32_t high = static_cast<std::int32_t>(value) >> (bitCount - 1);
            if (high != 0 && high != -1)
                ThrowError(kLocationBitFieldOverflow, kErrFieldOverflow, GetContext(), bitCount, value);
        }
        std::uint32_t current = 0;
        for (std::size_t i = byteCount; i-- > 0;)
            current = (current << 8) | byteAt(i);
        // Value 5 with shift 4 over 0x03 gives 0x53. Shifting a 32-bit value by 32 or more is
        // undefined in C++, hence the guard.
        result = (shift < 32 ? value << shift : 0) | current;
    }

    const std::int32_t signedResult = static_cast<std::int32_t>(result);
    // Accepts signed and unsigned values alike, -128 to 255 for 8 bits: -1 arrives as 0xFFFFFFFF
    // and is stored as 0xFF.
    if (wireWidth == 8 && result > 0xFF && (signedResult < -128 || signedResult > -1))
        ThrowError(kLocationFieldOverflow8, kErrFieldOverflow, GetContext(), width, result);
    if (wireWidth == 16 && result > 0xFFFF && (signedResult < -32768 || signedResult > -1))
        ThrowError(kLocationFieldOverflow16, kErrFieldOverflow, GetContext(), width, result);
    for (std::size_t i = 0; i < byteCount; ++i)
        byteAt(i) = static_cast<unsigned char>(result >> (8 * i));
}

void CEncoder::PutArray(int byteOrder, unsigned width, const std::vector<std::uint32_t>& list, std::size_t count)
{
    // Comes before the first write, so a list of the wrong size adds nothing.
    CheckListSize(list.size(), count);
    for (const std::uint32_t value : list)
        WriteValue(byteOrder, width, value);
}

void CEncoder::CheckListSize(std::size_t size, std::size_t count) const
{
    if (size != count)
        ThrowError(kLocationListSize, kErrListSize, GetContext(), count, size);
}

void CEncoder::WriteString(int byteOrder, unsigned characterType, bool terminate, const std::wstring& text,
                           std::size_t n)
{
    // First pass: the units are counted (and every character tested) before anything is written.
    std::size_t units = 0;
    ForEachUnit(GetContext(), characterType, terminate, text, [&](std::uint32_t) { ++units; });

    if (characterType == kCharBcd) {
        // Two digits share a byte, so n bytes hold 2 * n units.
        if (units > 2 * n)
            ThrowError(kLocationBcdTooLong, kErrBcdTooLong, GetContext(), NarrowForInsert(text));
        bool high = true;
        std::uint32_t pending = 0;
        std::size_t digits = 0;
        auto digit = [&](std::uint32_t value) {
            if (high) {
                pending = value;
            } else if (byteOrder == 0) {
                WriteU8((pending << 4) | value);
            } else {
                WriteU8((value << 4) | pending);
            }
            high = !high;
            ++digits;
        };
        ForEachUnit(GetContext(), characterType, terminate, text, digit);
        // As 2 * n is even, the padding also completes a last half byte: "123" with n 2 gives 0x12
        // 0x3F in byte order 0 and 0x21 0xF3 otherwise.
        while (digits < 2 * n)
            digit(kBcdFiller);
        return;
    }

    // With terminate the zero is already counted: "abcd" fits 4 units only without it, and
    // ReadString then stops at n.
    if (units > n) {
        if (terminate)
            ThrowError(kLocationTerminatedTooLong, kErrTerminatedTooLong, GetContext(), NarrowForInsert(text));
        ThrowError(kLocationStringTooLong, kErrStringTooLong, GetContext(), NarrowForInsert(text));
    }
    auto unit = [&](std::uint32_t value) {
        if (characterType == kChar16Bit)
            WriteU16(byteOrder, value);
        else
            WriteU8(value);
    };
    ForEachUnit(GetContext(), characterType, terminate, text, unit);
    // ReadString takes the first zero unit as the terminator, so a short text is ended by its
    // padding even without terminate.
    for (; units < n; ++units)
        unit(0);
}

counting_ptr<ByteVector> CEncoder::GetData()
{
    const std::size_t size = m_bytes.size();
    if (GetKind() == kCoderMessage) {
        // A 12-byte message stores 6, big-endian whatever order the fields use, just as the
        // CDecoder constructor tests it.
        const std::size_t length = size >= kLinkHeaderOverhead ? size - kLinkHeaderOverhead : 0;
        if (length > kMaxMessageLength)
            ThrowError(kLocationMessageTooLong, kErrMessageTooLong, GetContext(), length / 1024);
        m_bytes[kLinkHeaderLengthOffset] = static_cast<unsigned char>(length >> 8);
        m_bytes[kLinkHeaderLengthOffset + 1] = static_cast<unsigned char>(length);
    } else if (GetKind() == kCoderSubBlock) {
        // Nothing is padded here: the caller has to fill the sub-block up to a multiple of 4
        // before this call.
        if (size % 4 != 0)
            ThrowError(kLocationSubBlockAlign, kErrSubBlockAlign, GetContext(), size);
        if (m_lengthWidth != 0) {
            const std::size_t limit = WireWidth(m_lengthWidth) == 8 ? 0xFF : 0xFFFF;
            if (size > limit)
                ThrowError(kLocationSubBlockTooLong, kErrSubBlockTooLong, GetContext(), size);
            PutField(m_lengthOffset, m_lengthByteOrder, m_lengthWidth, static_cast<std::uint32_t>(size));
        }
    }
    counting_ptr<ByteVector> bytes(new ByteVector());
    // Hands the buffer over without a copy and leaves the encoder empty, so GetData can be called
    // just once.
    bytes->swap(m_bytes);
    return bytes;
}

}  // namespace ServerApi
}  // namespace Ozm
