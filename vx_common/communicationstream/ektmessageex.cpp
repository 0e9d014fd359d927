/*
 * Builds EKT messages field by field and reads fields back out of received ones, high byte first
 * throughout. The free functions read straight from a received message, while the class works on a
 * payload buffer of its own, handed to the base class after each append. In a message being built,
 * BeginSubBlocks has to come before a sub-block is added, since it places the count byte that the
 * adding methods raise. A message made from a received one copies that payload, and its getters
 * then check their offsets against the copy.
 */
#include "vx_common/communicationstream/ektmessageex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using Ozm::Communication::CMessage;

namespace {

constexpr unsigned int kMessageIdByte = 9;
constexpr unsigned int kResourceByte = 3;

constexpr char kSubscriptText[] = "invalid vector<T> subscript";
constexpr char kPayloadFullText[] = "EKT payload longer than 65536 bytes";
constexpr char kNoCountByteText[] = "EKT sub-block added without a sub-block count byte";
constexpr char kFieldOutsideText[] = "EKT field outside the received payload";

// An absolute byte index as ByteAt takes it; an index below 0 or past 32 bits is not a byte
// of any message.
unsigned int ByteIndex(std::int64_t index)
{
    // A negative index has to be caught before the cast, which would turn -1 into 4294967295.
    if (index < 0 || index > 0xFFFFFFFFll)
        throw std::out_of_range(kSubscriptText);
    return static_cast<unsigned int>(index);
}

// The offset counts from the message id at byte 9, so offset 1 is byte 10 and -6 is the resource
// byte. The sum is made in 64 bits and cannot overflow.
unsigned int ByteFromMessageId(CMessage& message, int offset, int extra)
{
    return message.ByteAt(ByteIndex(static_cast<std::int64_t>(kMessageIdByte) + offset + extra));
}

}  // namespace

int U8At(CMessage& message, int offset)
{
    return static_cast<int>(ByteFromMessageId(message, offset, 0));
}

int U16At(CMessage& message, int offset)
{
    return static_cast<int>(ByteFromMessageId(message, offset, 0) * 256 + ByteFromMessageId(message, offset, 1));
}

// Going through 16 bits brings the sign back: 0xFFC0 is read as 65472 and returned as -64.
int I16At(CMessage& message, int offset)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(U16At(message, offset)));
}

std::uint32_t U32At(CMessage& message, int offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | ByteFromMessageId(message, offset, i);
    return value;
}

// Unlike the readers above, this one takes an absolute offset, not one from the message id. Zero
// bytes are skipped and do not end the text: 41 00 42 gives "AB". A count of 0 or less gives an
// empty string.
std::string ReadString(CMessage& message, int offset, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const unsigned char c = message.ByteAt(ByteIndex(static_cast<std::int64_t>(offset) + i));
        if (c != 0)
            text += static_cast<char>(c);
    }
    return text;
}

EktMessageEx::EktMessageEx(unsigned char messageId, unsigned char resource, IDLogInterface* log)
    : CEktMessage(log)
{
    SetHeaderByte(kMessageIdByte, messageId);
    SetHeaderByte(kResourceByte, resource);
}

// Both indexes count from the first payload byte, not from the start of the message. The payload
// is copied, so the getters do not depend on the received message afterwards.
EktMessageEx::EktMessageEx(CMessage& received, int countIndex, int firstSubBlockOffset, IDLogInterface* log)
    : CEktMessage(log), m_countIndex(countIndex), m_firstSubBlockOffset(firstSubBlockOffset)
{
    const unsigned int size = received.GetSize();
    // Below 11 bytes there is no payload to copy (and GetPayload would report an error).
    if (size > Ozm::Communication::kEktHeaderSize) {
        unsigned char* payload = nullptr;
        unsigned int length = 0;
        received.GetPayload(&payload, &length);
        if (length > kMaxPayload)
            throw std::out_of_range(kPayloadFullText);
        m_payload.assign(payload, payload + length);
        SetEktPayload(m_payload.data(), length);
    }
    // Read without ByteAt's growth: the received message stays as it came.
    SetHeaderByte(kMessageIdByte, size > kMessageIdByte ? received.ByteAt(kMessageIdByte) : 0);
    SetHeaderByte(kResourceByte, size > kResourceByte ? received.ByteAt(kResourceByte) : 0);
}

void EktMessageEx::AddU8(unsigned char value)
{
    Append(&value, 1);
}

// High byte first: 0x0102 is appended as 01 02.
void EktMessageEx::AddU16(std::uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    Append(bytes, 2);
}

void EktMessageEx::AddU32(std::uint32_t value)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    Append(bytes, 4);
}

void EktMessageEx::BeginSubBlocks()
{
    // AddSubBlock hands out the count byte's address: the buffer must never move after this.
    m_payload.reserve(kMaxPayload);
    // The index is stored only after the zero byte is in place, so a full payload that makes
    // AddFill throw leaves the previous count byte in use.
    const std::int32_t countIndex = static_cast<std::int32_t>(m_cursor);
    AddFill();
    m_countIndex = countIndex;
}

// Appends only the id and length; the caller adds the body itself. The length is written
// unchecked, and GetSubBlockId steps by it from the id byte, so it must include these two bytes.
unsigned char* EktMessageEx::AddSubBlock(unsigned char id, unsigned char length)
{
    CountSubBlock();  // checks the count byte before anything is appended
    const unsigned char header[2] = {id, length};
    Append(header, 2);
    // Looked up again because Append may have moved the buffer when BeginSubBlocks has not
    // reserved it, as with a received payload.
    unsigned char* count = CountSubBlock();
    ++*count;
    // Append passed the payload on while the count was still the old one.
    SetEktPayload(m_payload.data(), m_cursor);
    return count;
}

// Writes the id, a zero byte and a two-byte length. GetSubBlockId takes that zero for the length,
// so its walk does not get past such a sub-block.
unsigned char* EktMessageEx::AddSubBlock16(unsigned char id, std::uint16_t length)
{
    CountSubBlock();
    const unsigned char header[4] = {id, 0x00, static_cast<unsigned char>(length >> 8),
                                     static_cast<unsigned char>(length)};
    Append(header, 4);
    unsigned char* count = CountSubBlock();
    ++*count;
    SetEktPayload(m_payload.data(), m_cursor);
    return count;
}

// Id 0x0123 with length 0x0010 becomes 01 23 00 10. GetSubBlockId would take 0x23 for the length,
// so it does not suit these sub-blocks.
unsigned char* EktMessageEx::AddSubBlockId16(std::uint16_t id, std::uint16_t length)
{
    CountSubBlock();
    const unsigned char header[4] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    Append(header, 4);
    unsigned char* count = CountSubBlock();
    ++*count;
    SetEktPayload(m_payload.data(), m_cursor);
    return count;
}

void EktMessageEx::AddFill()
{
    AddFill(1);
}

void EktMessageEx::AddFill(int count)
{
    if (count <= 0)
        return;
    Append(nullptr, static_cast<std::uint32_t>(count));
}

unsigned char EktMessageEx::GetSubBlockCount() const
{
    if (!InPayload(m_countIndex, 1))
        return 0;
    return m_payload[static_cast<std::size_t>(m_countIndex)];
}

// Walks from the first sub-block by the length bytes: with 0D 04 56 34 10 08, index 1 moves 4
// bytes on and returns 0x10. The count byte is not consulted; running off the payload gives -1.
std::int32_t EktMessageEx::GetSubBlockId(int index) const
{
    // Needed on its own: from an offset of -1 the length check below would look at byte 0 and
    // pass.
    if (m_firstSubBlockOffset < 0)
        return -1;
    std::int64_t offset = m_firstSubBlockOffset;
    for (int step = 0; step < index; ++step) {
        if (!InPayload(offset + 1, 1))
            return -1;
        const unsigned char length = m_payload[static_cast<std::size_t>(offset + 1)];
        if (length == 0)
            break;  // every further step stays on this sub-block
        offset += length;
    }
    if (!InPayload(offset, 1))
        return -1;
    return m_payload[static_cast<std::size_t>(offset)];
}

std::uint32_t EktMessageEx::GetU32(int offset) const
{
    if (!InPayload(offset, 4))
        throw std::out_of_range(kFieldOutsideText);
    const unsigned char* field = m_payload.data() + offset;
    return (static_cast<std::uint32_t>(field[0]) << 24) | (static_cast<std::uint32_t>(field[1]) << 16) |
           (static_cast<std::uint32_t>(field[2]) << 8) | field[3];
}

// Writes `count` bytes (zeros for null) at the cursor, then the whole payload into the message.
void EktMessageEx::Append(const unsigned char* bytes, std::uint32_t count)
{
    // Subtracting avoids an overflowing sum, and it cannot go below 0 because this check keeps the
    // cursor within kMaxPayload. It throws before anything has changed.
    if (count > kMaxPayload - m_cursor)
        throw std::out_of_range(kPayloadFullText);
    const std::size_t end = static_cast<std::size_t>(m_cursor) + count;
    if (m_payload.size() < end)
        m_payload.resize(end);
    // Taken after the resize, which may move the buffer.
    unsigned char* target = m_payload.data() + m_cursor;
    if (bytes)
        std::memcpy(target, bytes, count);
    else
        std::fill(target, target + count, 0);
    m_cursor += count;
    SetEktPayload(m_payload.data(), m_cursor);
}

unsigned char* EktMessageEx::CountSubBlock()
{
    if (!InPayload(m_countIndex, 1))
        throw std::logic_error(kNoCountByteText);
    return m_payload.data() + m_countIndex;
}

// The 64-bit sum keeps an offset near the 32-bit limit from wrapping into range.
bool EktMessageEx::InPayload(std::int64_t offset, std::int64_t size) const
{
    return offset >= 0 && offset + size <= static_cast<std::int64_t>(m_payload.size());
}
