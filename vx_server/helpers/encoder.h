// Field encoder of the server-API objects. One encoder per encoding of a message, sub-block or
// structure: construct it with the object's context name, version and kind, write the fields in
// wire order, then take the bytes with GetData. Every broken rule throws CException with the
// context as first insert.
//
//   CEncoder encoder(kContext, GetVersion(), kCoderMessage, 0x1B);  // link header
//   encoder.WriteTransactionId();
//   encoder.WriteValue(0, 8, 0x13);
//   return encoder.GetData();                                       // length bytes 4-5 filled
//
// Byte order 0 is big-endian, 1 little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx_server/helpers/oza_impl.h"

namespace Ozm {
namespace ServerApi {

// What a coder works on.
constexpr int kCoderSubBlock = 0;
constexpr int kCoderMessage = 1;
constexpr int kCoderStructure = 2;

// Character forms of strings on the wire.
constexpr unsigned kChar8Bit = 0;
constexpr unsigned kCharBcd = 1;
constexpr unsigned kChar16Bit = 2;
constexpr unsigned kCharUtf8 = 3;

constexpr char kUnknownCharacterType[] = "Unknown character type";

class CCoderBase {
public:
    // context: the full name of the operation running the coder; not copied, it outlives the coder.
    CCoderBase(const char* context, const CEktVersion& version, int kind)
        : m_context(context), m_version(version), m_kind(kind)
    {
    }

    const char* GetContext() const { return m_context; }
    const CEktVersion& GetVersion() const { return m_version; }
    int GetKind() const { return m_kind; }

private:
    const char* m_context;
    CEktVersion m_version;
    int m_kind;
};

class CEncoder;

// A field written as zero now and filled in later by Resolve.
class CDeferredField {
public:
    CDeferredField(CEncoder& encoder, int byteOrder, unsigned width, std::size_t offset, unsigned bitCount,
                   unsigned shift)
        : m_encoder(&encoder), m_byteOrder(byteOrder), m_width(width), m_offset(offset), m_bitCount(bitCount),
          m_shift(shift)
    {
    }

    // The value is taken as a 32-bit signed number: -1 fills an 8-bit field with FF.
    void Resolve(std::int32_t value) const;

private:
    CEncoder* m_encoder;
    int m_byteOrder;
    unsigned m_width;
    std::size_t m_offset;
    unsigned m_bitCount;
    unsigned m_shift;
};

class CEncoder : public CCoderBase {
public:
    // A message (kind 1) starts with the link header 00 00 10 <resource> 00 00 00 00.
    CEncoder(const char* context, const CEktVersion& version, int kind, unsigned resource = 0);

    // The transaction id placeholder, 0; the stream writes the real one.
    void WriteTransactionId() { WriteU8(0); }
    // 8 or 16 bits are range-tested (0x84030024); any other width writes 32 bits untested.
    void WriteValue(int byteOrder, unsigned width, std::uint32_t value);
    void WriteU8(std::uint32_t value);
    void WriteU16(int byteOrder, std::uint32_t value);
    void WriteU32(int byteOrder, std::uint32_t value);
    // bits / 8 zero bytes.
    void WriteFill(unsigned bits);

    // The sub-block's length field, written by GetData; widths above 16 are refused.
    void BeginSubBlock(int byteOrder, unsigned width);
    // A zero field (or bit field of bitCount bits at shift) to be resolved later.
    CDeferredField ReserveField(int byteOrder, unsigned width, unsigned bitCount = 0, unsigned shift = 0);
    // Writes over bytes already written; a bit field is OR-ed into the field's content.
    void PutField(std::size_t offset, int byteOrder, unsigned width, std::uint32_t value, unsigned bitCount = 0,
                  unsigned shift = 0);
    // Exactly count values (0x84030028), each through WriteValue.
    void PutArray(int byteOrder, unsigned width, const std::vector<std::uint32_t>& list, std::size_t count);

    // The nested object's encoding; with setVersion it first takes this encoder's version.
    template <class Nested>
    void AddStruct(Nested& nested, bool setVersion)
    {
        if (setVersion)
            nested.SetEktVersion(GetVersion());
        const counting_ptr<ByteVector> bytes = nested.GetData();
        m_bytes.insert(m_bytes.end(), bytes->begin(), bytes->end());
    }

    template <class Nested>
    void AddSubBlockList(std::vector<Nested>& list, std::size_t count, bool setVersion)
    {
        CheckListSize(list.size(), count);
        for (Nested& nested : list)
            AddStruct(nested, setVersion);
    }

    // The string in a field of n units of its character type.
    void WriteString(int byteOrder, unsigned characterType, bool terminate, const std::wstring& text,
                     std::size_t n);

    std::size_t GetSize() const { return m_bytes.size(); }
    // Finishes the length fields and hands the bytes over; the encoder is left empty.
    counting_ptr<ByteVector> GetData();

private:
    void CheckListSize(std::size_t size, std::size_t count) const;

    ByteVector m_bytes;
    unsigned m_lengthWidth = 0;  // 0: no sub-block length field
    std::size_t m_lengthOffset = 0;
    int m_lengthByteOrder = 0;
};

}  // namespace ServerApi
}  // namespace Ozm
