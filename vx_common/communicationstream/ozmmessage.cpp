/*
 * Builds and reads phone messages in one growable byte vector held through a counted pointer. The
 * Dravik and EKT constructors, and Reset, lay down the link header; the setters then write at
 * fixed offsets, filling any gap with zeros. GetData and GetRawData fill in the length last, just
 * before the bytes go out. GetData shares the vector instead of copying it, so later writes to the
 * message show in the caller's pointer until ClearBytes puts a fresh vector in its place.
 */
#include "vx_common/communicationstream/ozmmessage.h"

#include <cstring>
#include <stdexcept>

#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"

namespace Ozm {
namespace Communication {

namespace {

constexpr std::size_t kInitialCapacity = 1024;
constexpr std::size_t kReusedCapacityLimit = 4 * kInitialCapacity;
constexpr unsigned int kLengthFieldBase = 6;
constexpr char kSubscriptText[] = "invalid vector<T> subscript";

const unsigned char kLinkHeader[kLinkHeaderSize] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

CMessage::CMessage(std::uint32_t kind, IDLogInterface* log)
    : m_log(log), m_bytes(new ByteVector), m_kind(kind)
{
    m_bytes->reserve(kInitialCapacity);
}

counting_ptr<ByteVector> CMessage::GetData()
{
    WriteLengthField();
    return m_bytes;
}

void CMessage::SetData(const ByteVector& data)
{
    // A reply of no bytes is not a message.
    if (data.empty())
        throw std::out_of_range(kSubscriptText);
    ByteVector& bytes = *m_bytes;
    // Grows but never cuts: 9 bytes copied into a 12-byte message leave its last 3 old bytes and a
    // size of 12. Reset the message first if the size must match the data.
    if (bytes.size() < data.size())
        bytes.resize(data.size());
    std::memcpy(bytes.data(), data.data(), data.size());
}

unsigned int CMessage::GetSize() const
{
    return static_cast<unsigned int>(m_bytes->size());
}

unsigned char* CMessage::GetRawData(unsigned int& size)
{
    WriteLengthField();
    size = GetSize();
    // The pointer is good only until the vector next grows or is replaced.
    return m_bytes->data();
}

HRESULT CMessage::GetPayload(unsigned char** data, unsigned int* length)
{
    if (!data || !length)
        return ReportStreamError(m_log, kMessageNullPointer);
    // The payload starts at byte 10 whatever the kind, so a message of exactly 10 bytes has none
    // and fails like a shorter one.
    if (GetSize() <= kEktHeaderSize) {
        *data = nullptr;
        *length = 0;
        return ReportStreamError(m_log, kMessageNoPayload);
    }
    *data = m_bytes->data() + kEktHeaderSize;
    *length = GetSize() - kEktHeaderSize;
    return kOzmSuccess;
}

HRESULT CMessage::SetBytes(unsigned int offset, const unsigned char* data, unsigned int count)
{
    if (!data)
        return ReportStreamError(m_log, kMessageNullPointer);
    // offset + count must not wrap into a smaller size that the copy would overrun.
    if (count > m_bytes->max_size() || offset > m_bytes->max_size() - count)
        throw std::out_of_range(kSubscriptText);
    const std::size_t end = static_cast<std::size_t>(offset) + count;
    GrowTo(end);
    // A zero count copies nothing, but the message has already grown to offset.
    if (count)
        std::memmove(m_bytes->data() + offset, data, count);
    return kOzmSuccess;
}

void CMessage::AppendByte(unsigned char value)
{
    m_bytes->push_back(value);
}

unsigned char& CMessage::ByteAt(unsigned int index)
{
    ByteVector& bytes = *m_bytes;
    // The reference returned below dangles once a later call makes the vector reallocate.
    if (index >= bytes.size()) {
        // index + 1 must not wrap.
        if (index >= bytes.max_size())
            throw std::out_of_range(kSubscriptText);
        bytes.resize(static_cast<std::size_t>(index) + 1);
    }
    return bytes[index];
}

HRESULT CMessage::SetLinkHeaderByte(unsigned int index, unsigned char value)
{
    if (index >= kLinkHeaderSize)
        return ReportStreamError(m_log, kMessageHeaderIndex);
    ByteAt(index) = value;
    return kOzmSuccess;
}

HRESULT CMessage::SetHeaderByte(unsigned int index, unsigned char value)
{
    if (index >= kEktHeaderSize)
        return ReportStreamError(m_log, kMessageHeaderIndex);
    // On a new 8-byte message, index 9 grows it to 10 bytes and leaves byte 8 zero.
    ByteAt(index) = value;
    return kOzmSuccess;
}

HRESULT CMessage::SetDravikPayload(const unsigned char* data, unsigned int count)
{
    return SetBytes(kLinkHeaderSize, data, count);
}

HRESULT CMessage::SetEktPayload(const unsigned char* data, unsigned int count)
{
    return SetBytes(kEktHeaderSize, data, count);
}

void CMessage::WriteLengthField()
{
    // Other kinds have no length field, so their bytes 4 and 5 stay as written.
    if (m_kind != kDravikMessageKind && m_kind != kEktMessageKind)
        return;
    ByteVector& bytes = *m_bytes;
    if (bytes.size() < kLengthFieldBase)
        throw std::out_of_range(kSubscriptText);
    // The field is 16 bits wide: longer messages wrap.
    const unsigned int length = static_cast<unsigned int>(bytes.size() - kLengthFieldBase) & 0xFFFFu;
    // High byte first: 300 bytes give 294, stored as 01 26.
    bytes[4] = static_cast<unsigned char>(length >> 8);
    bytes[5] = static_cast<unsigned char>(length & 0xFF);
}

void CMessage::ClearBytes()
{
    m_timeStamp = 0;
    // Clearing a shared vector would empty it under whoever still holds GetData's result. A sole
    // owner keeps up to 4096 bytes of capacity; anything larger is dropped so one long message
    // does not pin its memory.
    if (m_bytes.use_count() == 1 && m_bytes->capacity() <= kReusedCapacityLimit) {
        m_bytes->clear();
        return;
    }
    counting_ptr<ByteVector> fresh(new ByteVector);
    fresh->reserve(kInitialCapacity);
    m_bytes = fresh;
}

void CMessage::GrowTo(std::size_t size)
{
    if (m_bytes->size() < size)
        m_bytes->resize(size);
}

CDravikMessage::CDravikMessage(IDLogInterface* log) : CDravikMessage(kDravikMessageKind, log) {}

CDravikMessage::CDravikMessage(std::uint32_t kind, IDLogInterface* log) : CMessage(kind, log)
{
    SetBytes(0, kLinkHeader, kLinkHeaderSize);
}

void CDravikMessage::Reset()
{
    // Must come first: SetBytes alone would leave the old bytes behind the header.
    ClearBytes();
    SetBytes(0, kLinkHeader, kLinkHeaderSize);
}

CEktMessage::CEktMessage(IDLogInterface* log) : CDravikMessage(kEktMessageKind, log) {}

}  // namespace Communication
}  // namespace Ozm
