/*
 * Builds the frames that the tests queue as the test server's answers. The helpers nest: Block
 * wraps a body in its id and length, Reply puts message 0x61, the status and the block count
 * before it, and Frame adds the transport header. The named replies carry fixed figures that tests
 * compare with decoded values, so changing a byte here changes expectations there.
 */
#include "tests/dvbh/dvbh_fixture.h"

namespace dvbhtest {

Bytes Block(BYTE id, const Bytes& body)
{
    // The length counts the two header bytes: a two-byte body gives 4.
    Bytes block{id, static_cast<BYTE>(body.size() + 2)};
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

Bytes Reply(BYTE status, BYTE count, const Bytes& blocks)
{
    Bytes payload{0x00, 0x61, status, count};
    payload.insert(payload.end(), blocks.begin(), blocks.end());
    return Frame(kResource, payload);
}

Bytes Reply(const Bytes& block)
{
    return Reply(0x00, 1, block);
}

Bytes DetectorReply(BYTE high, BYTE low)
{
    return Reply(Block(0x5C, {high, low}));
}

Bytes AgcReply()
{
    return Reply(Block(0x5D, {0x04, 0xB0, 0x01, 0x5E}));
}

Bytes TuneReply()
{
    return Reply(Block(0x5E, {0x00, 0x0C, 0x3E, 0x01, 0x02}));
}

Bytes SignalQualityReply()
{
    return Reply(Block(0x5F, {0x03, 0xE8, 0x01, 0x02, 0x3A, 0x3C, 0x00, 0x14, 0x00, 0x0F, 0x00, 0x02,
                              0x05, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x04, 0x00, 0x10}));
}

Bytes AntennaReply(BYTE rssi, BYTE alignmentHigh, BYTE alignmentLow)
{
    return Reply(Block(0x6D, {rssi, alignmentHigh, alignmentLow, 0x00, 0x00, 0x00}));
}

Bytes GsmFilterReply()
{
    return Reply(Block(0x73, {0x00, 0x00}));
}

}  // namespace dvbhtest
