// Field decoder of the server-API objects. One decoder per decoding of a message, sub-block or
// structure: it reads the fields in wire order from the data, tests every assumption of the
// layout and ends with End, which gives the bytes the object took. Every failed test throws
// CException with the context as first insert.
//
//   CDecoder decoder(kContext, GetVersion(), kCoderMessage, data, 0x1B);  // link header tested
//   decoder.ResetTarget(*this);
//   SetRawData(data);
//   decoder.ReadU8();                        // transaction id
//   decoder.ExpectMessageId(0, 8, 0x1A);
//   m_status = decoder.ReadU8();
//   decoder.End();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vx_server/helpers/encoder.h"

namespace Ozm {
namespace ServerApi {

class CDecoder : public CCoderBase {
public:
    // data is held by reference: it must outlive the decoder. A message (kind 1) has its link
    // header tested against resource and starts at byte 8; the other kinds start at byte 0.
    CDecoder(const char* context, const CEktVersion& version, int kind, const ByteVector& data,
             unsigned resource = 0);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16(int byteOrder);
    std::uint32_t ReadU32(int byteOrder);
    // 8 or 16 bits, 32 for every other width.
    std::uint32_t ReadValue(int byteOrder, unsigned width);

    // Read a value and compare it; they differ in the error of a mismatch.
    void ExpectMessageId(int byteOrder, unsigned width, std::uint32_t expected);     // 0x84030013
    void ExpectSubMessageId(int byteOrder, unsigned width, std::uint32_t expected);  // 0x84030014
    void ExpectSubBlockId(int byteOrder, unsigned width, std::uint32_t expected);    // 0x8403000F

    // The sub-block's length field; it must fit the data (which starts at the sub-block).
    std::uint32_t ReadLength(int byteOrder, unsigned width);
    // A count of at most 65535.
    std::uint32_t ReadCount(int byteOrder, unsigned width);
    // The next 8-bit value, or two bytes big-endian for width 16, without moving.
    std::uint32_t PeekId(unsigned width);
    // Moves past (bits + 7) / 8 bytes, stopping at the end of the data.
    void Skip(unsigned bits);

    // A string in a field of n units of its character type.
    void ReadString(int byteOrder, unsigned characterType, std::wstring& text, std::size_t n);

    // The nested object decodes a copy of the rest of the data; the position moves past what it took.
    template <class Nested>
    void ReadStruct(Nested& nested, bool setVersion)
    {
        if (setVersion)
            nested.SetEktVersion(GetVersion());
        const ByteVector rest(m_data.begin() + static_cast<std::ptrdiff_t>(m_position), m_data.end());
        const std::size_t used = nested.Decode(rest);
        m_position += used < rest.size() ? used : rest.size();
    }

    // All fields to their defaults, flags clear, raw bytes empty; the version is this decoder's.
    template <class Target>
    void ResetTarget(Target& target) const
    {
        target = Target();
        target.SetEktVersion(GetVersion());
    }

    // The bytes the object took; a sub-block's rest up to its declared length must be zero.
    std::size_t End() const;

    std::size_t GetPosition() const { return m_position; }

private:
    const ByteVector& m_data;
    std::size_t m_position = 0;
    std::uint32_t m_declaredLength = 0;
};

}  // namespace ServerApi
}  // namespace Ozm
