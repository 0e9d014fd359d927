// A received reply as its decoders read it: bytes by frame offset, 0 past the received end,
// without lengthening the message, and the received size, so that walks driven by counts and
// lengths inside the reply can stay within what came.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx_common/communicationstream/ozmmessage.h"

namespace vx {
namespace wlan {

class CReplyView {
public:
    // Shares the reply's bytes; read the view before anything else lengthens the reply.
    explicit CReplyView(Ozm::Communication::CMessage& reply) : m_bytes(reply.GetData()) {}

    std::size_t Size() const { return m_bytes->size(); }
    // True when bytes [offset, offset + count) were received.
    bool Holds(std::size_t offset, std::size_t count) const
    {
        return offset <= Size() && count <= Size() - offset;
    }

    unsigned char U8(std::size_t index) const { return index < Size() ? (*m_bytes)[index] : 0; }
    unsigned long U16(std::size_t index) const
    {
        return (static_cast<unsigned long>(U8(index)) << 8) | U8(index + 1);
    }
    long I16(std::size_t index) const { return static_cast<std::int16_t>(U16(index)); }
    long I32(std::size_t index) const
    {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(U16(index)) << 16) | U16(index + 2));
    }

private:
    counting_ptr<Ozm::Communication::ByteVector> m_bytes;
};

}  // namespace wlan
}  // namespace vx
