// Builder and reader of EKT messages, and the typed reads of any received message.
//
// Builder:  EktMessageEx request(0x54, 0x58, log);
//           request.AddU8(0x32); request.BeginSubBlocks(); request.AddSubBlock(0xAB, 8); ...
// Every append rewrites the payload into the message (from byte 10), so it can be sent at once.
// Sub-block headers: 8-bit form id, length; 16-bit form id, 0x00, length (2 bytes). The length
// is that of the whole sub-block, header included. All multi-byte values are big-endian.
//
// Reader:   EktMessageEx reply(received, 5, 6, log);   // count index, first sub-block offset
// Offsets of the reader are payload offsets: payload offset 0 is message byte 10.
#pragma once

#include <cstdint>
#include <string>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ozmmessage.h"

// Offsets count from message byte 9 (the message id): offset 1 is the first EKT payload byte.
// The reads go through ByteAt, so a read past the end gives 0 and lengthens the message.
int U8At(Ozm::Communication::CMessage& message, int offset);
int U16At(Ozm::Communication::CMessage& message, int offset);
int I16At(Ozm::Communication::CMessage& message, int offset);  // sign-extended
std::uint32_t U32At(Ozm::Communication::CMessage& message, int offset);
// `count` bytes from the absolute byte offset, zero bytes left out; empty for count <= 0.
std::string ReadString(Ozm::Communication::CMessage& message, int offset, int count);

class EktMessageEx : public Ozm::Communication::CEktMessage {
public:
    static constexpr std::uint32_t kMaxPayload = 65536;

    // Builder: byte 9 = message id, byte 3 = resource; 10 bytes until the first append.
    EktMessageEx(unsigned char messageId, unsigned char resource, IDLogInterface* log);
    // Reader: copies the received payload (none below 11 bytes), message id and resource; the
    // offsets are stored unchanged, -1 meaning none. A payload over kMaxPayload bytes throws
    // std::out_of_range.
    EktMessageEx(Ozm::Communication::CMessage& received, int countIndex, int firstSubBlockOffset,
                 IDLogInterface* log);

    // Appends throw std::out_of_range, appending nothing, when the payload would pass kMaxPayload.
    void AddU8(unsigned char value);
    void AddU16(std::uint16_t value);
    void AddU32(std::uint32_t value);
    // Appends `count` bytes in one piece.
    void AddBytes(const unsigned char* bytes, std::uint32_t count) { Append(bytes, count); }
    // Appends a count byte 0 and makes it the current one.
    void BeginSubBlocks();
    // Append the sub-block header and count it; return the current count byte. Without a count
    // byte they throw std::logic_error. The pointer stays valid for the life of the object.
    unsigned char* AddSubBlock(unsigned char id, unsigned char length);
    unsigned char* AddSubBlock16(unsigned char id, std::uint16_t length);
    // The sub-block of the WLAN server: a 16-bit id, then a 16-bit length.
    unsigned char* AddSubBlockId16(std::uint16_t id, std::uint16_t length);
    void AddFill();
    void AddFill(int count);  // nothing for count <= 0

    // The byte at the count index; 0 when the index lies outside the payload.
    unsigned char GetSubBlockCount() const;
    // Id of sub-block `index` (index <= 0: the first), walking the length bytes from the first
    // sub-block offset; -1 without a first sub-block or when the walk leaves the payload.
    std::int32_t GetSubBlockId(int index) const;
    // Big-endian at a payload offset; std::out_of_range when the field is not inside the payload.
    std::uint32_t GetU32(int offset) const;

    static int U8At(Ozm::Communication::CMessage& message, int offset) { return ::U8At(message, offset); }
    static int U16At(Ozm::Communication::CMessage& message, int offset) { return ::U16At(message, offset); }
    static int I16At(Ozm::Communication::CMessage& message, int offset) { return ::I16At(message, offset); }
    static std::uint32_t U32At(Ozm::Communication::CMessage& message, int offset)
    {
        return ::U32At(message, offset);
    }
    static std::string ReadString(Ozm::Communication::CMessage& message, int offset, int count)
    {
        return ::ReadString(message, offset, count);
    }

private:
    void Append(const unsigned char* bytes, std::uint32_t count);
    unsigned char* CountSubBlock();
    bool InPayload(std::int64_t offset, std::int64_t size) const;

    Ozm::Communication::ByteVector m_payload;  // grown on demand, never past kMaxPayload
    std::uint32_t m_cursor = 0;
    std::int32_t m_countIndex = -1;
    std::int32_t m_firstSubBlockOffset = -1;
};
