// The WLAN module's transmitter settings and calibration: it keeps what the station sets or
// writes and answers the reads with it.
#include <map>

#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;

constexpr BYTE kGetDacValue = 0x16;
constexpr BYTE kSetDacValue = 0x18;
constexpr BYTE kGetAdcValue = 0x1A;
constexpr BYTE kSetAdcValue = 0x1C;
constexpr BYTE kReadDataItem = 0x32;
constexpr BYTE kWriteDataItem = 0x34;
constexpr BYTE kAlignTxIq = 0x38;
constexpr BYTE kGetParameter = 0x3A;
constexpr BYTE kSetParameter = 0x3C;

constexpr BYTE kParameterUsedIq = 0x53;
constexpr BYTE kParameterBurstReadings = 0x58;
constexpr BYTE kSubBlockValue = 0x50;
constexpr BYTE kSubBlockBurstReadings = 0x51;
constexpr BYTE kSubBlockGains = 0x52;
constexpr BYTE kSubBlockGen2 = 0x46;
constexpr BYTE kSubBlockIq = 0x48;
constexpr BYTE kItemGen2 = 0x22;
constexpr BYTE kItemIq = 0x24;
constexpr DWORD kIqSubBlockSize = 12;

struct TransmitterState {
    BYTE dac = 0x80;
    BYTE adc = 0x3C;
    // Also decides which ids can be read: GetParameter refuses an id that has no entry, and
    // SetParameter adds one for a new id.
    std::map<BYTE, unsigned long> parameters{{0x54, 1875}, {0x55, 2}, {0x57, 310}};
    Frame gen2Block;    // the sub-block last written, id first
    Frame storedIq;     // the IQ sub-blocks last written
    // Zero means that no IQ data is stored, and ReadDataItem then refuses the item. Otherwise
    // storedIq holds 12 bytes for each sub-block counted here.
    BYTE storedIqCount = 0;
    // A complete sub-block from the start, id and length 0x0C included, so it can be read before
    // the station has set one.
    Frame usedIq{kSubBlockIq, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Frame gains;
};

TransmitterState& State()
{
    // Built on the first call and kept until the program ends, so what one request sets is there
    // for the next.
    static TransmitterState state;
    return state;
}

void Append16(Frame& reply, unsigned value)
{
    // High byte first; bits above the lower 16 are dropped, which Append32 and the alignment reply
    // rely on.
    reply.push_back(static_cast<BYTE>(value >> 8));
    reply.push_back(static_cast<BYTE>(value));
}

void Append32(Frame& reply, unsigned long value)
{
    // 1875 is 0x0753 and goes out as 00 00 07 53.
    Append16(reply, static_cast<unsigned>(value >> 16));
    Append16(reply, static_cast<unsigned>(value));
}

Frame Bytes(const Request& request, DWORD from, DWORD count)
{
    // Copies the bytes as they stand, headers included, so that a stored block can be sent back
    // unchanged. A count of 0 gives an empty frame.
    Frame bytes;
    for (DWORD i = 0; i < count; ++i)
        bytes.push_back(request.At(from + i));
    return bytes;
}

// Status 0, then the fields.
void Ok(const Request& request, Frame& reply)
{
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
}

// The block-carrying replies: bytes 12-14 unused, the sub-block count in 15.
void OkWithBlocks(const Request& request, Frame& reply, BYTE count)
{
    Ok(request, reply);
    reply.insert(reply.end(), {0x00, 0x00, 0x00, count});
}

bool GetParameter(const Request& request, Frame& reply)
{
    TransmitterState& state = State();
    const BYTE id = request.At(11);
    if (id == kParameterUsedIq) {
        OkWithBlocks(request, reply, 1);
        reply.insert(reply.end(), state.usedIq.begin(), state.usedIq.end());
        return true;
    }
    if (id == kParameterBurstReadings) {
        // One reading per loaded gain, rising with the gain.
        const BYTE count = static_cast<BYTE>(state.gains.size());
        OkWithBlocks(request, reply, 1);
        // The length covers the four header bytes and two bytes for each reading: three gains give
        // 4 + 2 * 3 = 10. With no gains loaded the block is just its header, with count 0.
        reply.insert(reply.end(), {kSubBlockBurstReadings, static_cast<BYTE>(4 + 2 * count), count, 0x00});
        // A gain of 10 reads 400 + 12 * 10 = 520, sent as 02 08.
        for (BYTE gain : state.gains)
            Append16(reply, 400u + 12u * gain);
        return true;
    }
    const auto found = state.parameters.find(id);
    // Refused before the reply is begun, so it stays empty for an unknown id.
    if (found == state.parameters.end())
        return false;
    OkWithBlocks(request, reply, 1);
    // Eight header bytes and the four-byte value make the length 0x0C. The id sits at offset 2 and
    // the value at offset 8 of the sub-block, the same places SetParameter reads them from.
    reply.insert(reply.end(), {kSubBlockValue, 0x0C, id, 0x00, 0x00, 0x00, 0x00, 0x00});
    Append32(reply, found->second);
    return true;
}

bool SetParameter(const Request& request, Frame& reply)
{
    TransmitterState& state = State();
    // A set is told apart by the sub-block id in byte 12, whereas GetParameter goes by the
    // parameter id in byte 11.
    switch (request.At(12)) {
    case kSubBlockValue:
        // The sub-block starts at byte 12, so its id is in byte 14 and its value in bytes 20 to
        // 23, upper half first. An existing value is overwritten.
        state.parameters[request.At(14)] = (static_cast<unsigned long>(request.Word(20)) << 16) | request.Word(22);
        break;
    case kSubBlockIq:
        state.usedIq = Bytes(request, 12, kIqSubBlockSize);
        break;
    case kSubBlockGains:
        // Byte 14 holds the number of gains and the gains follow it. The new list replaces the old
        // one, and its size sets how many burst readings GetParameter returns.
        state.gains = Bytes(request, 15, request.At(14));
        break;
    default:
        return false;
    }
    Ok(request, reply);
    return true;
}

bool WriteDataItem(const Request& request, Frame& reply)
{
    TransmitterState& state = State();
    // The length in bytes 14 and 15 is counted from the sub-block's id in byte 12, so the copy
    // includes the header.
    if (request.At(12) == kSubBlockGen2)
        state.gen2Block = Bytes(request, 12, request.Word(14));
    else if (request.At(12) == kSubBlockIq) {
        // In an IQ write byte 11 is the number of sub-blocks, not an item id as in a read. A count
        // of 2 copies 24 bytes, 12 to 35.
        state.storedIqCount = request.At(11);
        state.storedIq = Bytes(request, 12, kIqSubBlockSize * state.storedIqCount);
    } else
        return false;
    Ok(request, reply);
    return true;
}

bool ReadDataItem(const Request& request, Frame& reply)
{
    TransmitterState& state = State();
    // An item that was never written falls through to the final false instead of being answered
    // with an empty block.
    if (request.At(11) == kItemGen2 && !state.gen2Block.empty()) {
        OkWithBlocks(request, reply, 1);
        reply.insert(reply.end(), state.gen2Block.begin(), state.gen2Block.end());
        return true;
    }
    if (request.At(11) == kItemIq && state.storedIqCount > 0) {
        OkWithBlocks(request, reply, state.storedIqCount);
        reply.insert(reply.end(), state.storedIq.begin(), state.storedIq.end());
        return true;
    }
    return false;
}

bool AnswerWlanTransmitter(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest ||
        (request.Resource() != kResourceWlanModule && request.Resource() != kResourceWlanServer))
        return false;
    TransmitterState& state = State();
    switch (request.SubId()) {
    case kGetDacValue:
        Ok(request, reply);
        reply.push_back(state.dac);
        return true;
    case kGetAdcValue:
        Ok(request, reply);
        reply.push_back(state.adc);
        return true;
    case kSetDacValue:
        state.dac = request.At(11);
        Ok(request, reply);
        return true;
    case kSetAdcValue:
        state.adc = request.At(11);
        Ok(request, reply);
        return true;
    case kAlignTxIq: {
        // The corrections the module found, a little different on every channel.
        const unsigned channel = request.At(11);
        Ok(request, reply);
        // Append16 keeps the low 16 bits, so these sums read as signed values. Channel 6 gives
        // 0xFFF6 (-10), 14, 0xFFF3 (-13) and 518.
        Append16(reply, 0xFFF0u + channel);
        Append16(reply, 8u + channel);
        Append16(reply, 0xFFFFu - 2u * channel);
        Append16(reply, 512u + channel);
        return true;
    }
    case kGetParameter: return GetParameter(request, reply);
    case kSetParameter: return SetParameter(request, reply);
    case kWriteDataItem: return WriteDataItem(request, reply);
    case kReadDataItem: return ReadDataItem(request, reply);
    default: return false;
    }
}

}  // namespace

PHONE_HANDLER(200, AnswerWlanTransmitter);

}  // namespace demo
