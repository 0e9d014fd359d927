// Phone messages: a shared, growable byte buffer that starts with the 8-byte Dravik link header.
//
//   byte 0-2  00 00 10          byte 3  resource
//   byte 4-5  length = size - 6 (written by GetData/GetRawData, big-endian, modulo 65536)
//   byte 6    00                byte 7  object id of the sending stream
//   EKT: byte 8 transaction id, byte 9 message id, payload from byte 10.
//   Link layer: payload from byte 8.
//
// Operations that return a code answer Ozm::kOzmSuccess (0x04000000), not S_OK; failures set
// their text as COM error information and log it through the message's log.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "vx_common/communicationstream/counting_ptr.h"
#include "vx_common/dlog.h"

namespace Ozm {
namespace Communication {

typedef std::vector<unsigned char> ByteVector;

// Failure codes of the message operations.
constexpr HRESULT kMessageNullPointer = static_cast<HRESULT>(0x8400A002);
constexpr HRESULT kMessageHeaderIndex = static_cast<HRESULT>(0x8400A003);
constexpr HRESULT kMessageNoPayload = static_cast<HRESULT>(0x8400A004);

// Message kinds, as GetType returns them.
constexpr std::uint32_t kDravikMessageKind = 3;
constexpr std::uint32_t kEktMessageKind = 5;

constexpr unsigned int kLinkHeaderSize = 8;
constexpr unsigned int kEktHeaderSize = 10;

// Base of every phone message object, the stream's view of it. The slot order is fixed.
class CMessageInterface {
public:
    virtual ~CMessageInterface() = default;                              // slot 0
    virtual counting_ptr<ByteVector> GetData() = 0;                      // slot 1
    virtual void SetData(const ByteVector& data) = 0;                    // slot 2
    virtual std::uint32_t GetType() const = 0;                           // slot 3
    virtual void SetTimeStamp(std::uint64_t timeStamp) { (void)timeStamp; }  // slot 4
    virtual std::uint64_t GetTimeStamp() const { return 0; }             // slot 5
};

class CMessage : public CMessageInterface {
public:
    // Empty bytes with room for 1024.
    CMessage(std::uint32_t kind, IDLogInterface* log);
    ~CMessage() override = default;
    CMessage(const CMessage&) = delete;
    CMessage& operator=(const CMessage&) = delete;

    // Writes the length field first (kinds 3 and 5); the result shares this message's bytes.
    counting_ptr<ByteVector> GetData() override;
    // Copies data over the front; grows, never shrinks. Empty data throws std::out_of_range.
    void SetData(const ByteVector& data) override;
    std::uint32_t GetType() const override { return m_kind; }
    void SetTimeStamp(std::uint64_t timeStamp) override { m_timeStamp = timeStamp; }
    std::uint64_t GetTimeStamp() const override { return m_timeStamp; }

    unsigned int GetSize() const;
    // Writes the length field first (kinds 3 and 5); returns byte 0.
    unsigned char* GetRawData(unsigned int& size);
    // Byte 10 on and its length; 0x8400A002 for a null argument, 0x8400A004 below 11 bytes.
    HRESULT GetPayload(unsigned char** data, unsigned int* length);
    // Grows to offset + count when shorter (new bytes zero); 0x8400A002 for null data.
    HRESULT SetBytes(unsigned int offset, const unsigned char* data, unsigned int count);
    void AppendByte(unsigned char value);
    // Reads and writes; an index at or past the end first grows the bytes with zeros.
    unsigned char& ByteAt(unsigned int index);
    // Bytes 0-7, or 0x8400A003 and nothing written.
    HRESULT SetLinkHeaderByte(unsigned int index, unsigned char value);
    // Bytes 0-9, or 0x8400A003 and nothing written.
    HRESULT SetHeaderByte(unsigned int index, unsigned char value);
    HRESULT SetDravikPayload(const unsigned char* data, unsigned int count);  // from byte 8
    HRESULT SetEktPayload(const unsigned char* data, unsigned int count);     // from byte 10

protected:
    IDLogInterface* MessageLog() const { return m_log; }
    // No bytes and no time stamp, as a new message. The storage is kept unless another holder
    // shares it or it grew past what a new message reserves several times over.
    void ClearBytes();

private:
    void WriteLengthField();
    void GrowTo(std::size_t size);

    IDLogInterface* m_log;  // not owned, may be null
    counting_ptr<ByteVector> m_bytes;
    std::uint32_t m_kind;
    std::uint64_t m_timeStamp = 0;
};

// Link-layer message, kind 3: 00 00 10 00 00 00 00 00, payload from byte 8.
class CDravikMessage : public CMessage {
public:
    explicit CDravikMessage(IDLogInterface* log);
    // Back to the state of a new message of its kind, for the next exchange.
    void Reset();

protected:
    CDravikMessage(std::uint32_t kind, IDLogInterface* log);
};

// EKT message, kind 5: the same 8 bytes until byte 8 or 9 is written.
class CEktMessage : public CDravikMessage {
public:
    explicit CEktMessage(IDLogInterface* log);
};

}  // namespace Communication
}  // namespace Ozm
