// The Lum3/Fen4 WLAN module: its 176-byte TX tuning block, kept as last written, and its three
// TX gains. Its power calibration is answered with the Yod module's (phone_wlan_yod.cpp).
#include "demo/simulated_phone.h"

namespace demo {
namespace {

// Answers tuning and gain requests from one state object that lives as long as the process. State
// fills in the starting tuning block on first use, and AnswerLum3Fen4 then reads or replaces it as
// a whole, header included. Requests whose item or sub-block id does not match are declined before
// the reply is touched.
constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kReadDataItem = 0x32;
constexpr BYTE kWriteDataItem = 0x34;
constexpr BYTE kGetParameter = 0x3A;
constexpr BYTE kSetParameter = 0x3C;
constexpr BYTE kItemTuning = 0x5D;
constexpr BYTE kSubBlockTuning = 0x6E;
constexpr BYTE kParameterGains = 0x5E;
constexpr BYTE kSubBlockGains = 0x6F;
constexpr DWORD kBlockSize = 176;

struct Lum3Fen4State {
    Frame block;
    // Signed quarter units: 2.5, -0.75 and 6.0.
    BYTE gains[3] = {0x0A, 0xFD, 0x18};
};

Lum3Fen4State& State()
{
    static Lum3Fen4State state;
    // True only on the first call. A write always stores 176 bytes, so the block is never empty
    // again and the defaults cannot overwrite written data.
    if (state.block.empty()) {
        state.block.assign(kBlockSize, 0x00);
        state.block[0] = kSubBlockTuning;
        // 176 is 0xB0 and fits the one length byte; a block above 255 bytes would not.
        state.block[1] = static_cast<BYTE>(kBlockSize);
        state.block[3] = 0x2A;   // Value1
        state.block[21] = 0x64;  // Value2
        state.block[152] = 0x07; // Value9
    }
    return state;
}

void Ok(const Request& request, Frame& reply)
{
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
}

bool AnswerLum3Fen4(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest ||
        (request.Resource() != kResourceWlanModule && request.Resource() != kResourceWlanServer))
        return false;
    Lum3Fen4State& state = State();
    switch (request.SubId()) {
    case kReadDataItem:
        if (request.At(11) != kItemTuning)
            return false;
        Ok(request, reply);
        reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01});
        reply.insert(reply.end(), state.block.begin(), state.block.end());
        return true;
    case kWriteDataItem:
        // Only a full block is taken: the length byte must be 176 and the request at least 188
        // bytes long, so the copy from byte 12 stays inside it and the stored size never changes.
        if (request.At(12) != kSubBlockTuning || request.At(13) != kBlockSize || request.Length() < 12 + kBlockSize)
            return false;
        state.block.assign(request.Bytes() + 12, request.Bytes() + 12 + kBlockSize);
        Ok(request, reply);
        return true;
    case kGetParameter:
        if (request.At(11) != kParameterGains)
            return false;
        Ok(request, reply);
        // One sub-block of 8 bytes: id, length, the three gains and three zero bytes.
        reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01, kSubBlockGains, 0x08, state.gains[0], state.gains[1],
                                   state.gains[2], 0x00, 0x00, 0x00});
        return true;
    case kSetParameter:
        if (request.At(12) != kSubBlockGains)
            return false;
        state.gains[0] = request.At(14);
        Ok(request, reply);
        return true;
    default:
        return false;
    }
}

}  // namespace

PHONE_HANDLER(130, AnswerLum3Fen4);

}  // namespace demo
