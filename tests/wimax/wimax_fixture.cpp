/*
 * Builds the reply frames that the tests feed to a simulated phone. Reply lays down a zeroed frame
 * with message id and status; the other builders patch fields into it by absolute offset or append
 * raw sub-blocks. Multi-byte values go high byte first. Counts are written as given, not derived
 * from the blocks, so a test can make the two disagree.
 */
#include "tests/wimax/wimax_fixture.h"

namespace wimaxtest {

Bytes Reply(size_t size, BYTE status)
{
    // Bytes up to 8 come from Frame, so size 20 asks for a payload of 12. Sizes below 12 fall back
    // to 4, which keeps the unsigned subtraction from wrapping and offsets 9 and 11 inside the
    // frame.
    Bytes frame = vx::test::Frame(kResource, Bytes(size < 12 ? 4 : size - 8, 0x00));
    frame[9] = 0x69;
    frame[11] = status;
    return frame;
}

void Put(Bytes& frame, size_t offset, std::initializer_list<BYTE> bytes)
{
    if (frame.size() < offset + bytes.size())
        frame.resize(offset + bytes.size(), 0x00);
    std::copy(bytes.begin(), bytes.end(), frame.begin() + offset);
}

Bytes TemperatureReply(short voltage, short eighths, BYTE mode, BYTE status)
{
    Bytes reply = Reply(20);
    Put(reply, 14, {static_cast<BYTE>(voltage >> 8), static_cast<BYTE>(voltage), static_cast<BYTE>(eighths >> 8),
                    static_cast<BYTE>(eighths), mode, status});
    return reply;
}

Bytes StatusReply(BYTE count, const Bytes& blocks)
{
    Bytes reply = Reply(16);
    reply[15] = count;
    reply.insert(reply.end(), blocks.begin(), blocks.end());
    return reply;
}

Bytes ReportReply(long rssi, BYTE count, const Bytes& blocks)
{
    Bytes reply = Reply(28);
    // Shifting the unsigned form keeps the sign bits intact: -2 goes out as FF FF FF FE.
    const unsigned long value = static_cast<unsigned long>(rssi);
    Put(reply, 16, {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                    static_cast<BYTE>(value)});
    reply[27] = count;
    reply.insert(reply.end(), blocks.begin(), blocks.end());
    return reply;
}

Bytes ReportBlock(BYTE id, size_t size, std::initializer_list<std::pair<size_t, BYTE>> bytes)
{
    // Offsets count from the block's own start and are not range-checked; size must be at least 1
    // for the id.
    Bytes block(size, 0x00);
    block[0] = id;
    for (const auto& byte : bytes)
        block[byte.first] = byte.second;
    return block;
}

void WiMaxTest::AnswerOk(int count)
{
    for (int i = 0; i < count; ++i)
        m_phone->AnswerNext(Reply());
}

}  // namespace wimaxtest
