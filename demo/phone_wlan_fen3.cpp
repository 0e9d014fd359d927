// The Fen3 WLAN module: its TX tuning item (0x59, sub-block 0x63), kept as last written, its
// power detector control (parameter 0x5A) and its PA configuration (0x5B).
#include "demo/simulated_phone.h"

namespace demo {
namespace {

// Keeps one module state for the whole process and answers data item and parameter requests from
// it. AnswerFen3 picks the action by sub-id, then checks the item, parameter or sub-block id;
// reads go out through OkWithSubBlock, and writes change the state and return a bare Ok. A request
// with another id is declined with the reply and the state unchanged.
constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kReadDataItem = 0x32;
constexpr BYTE kWriteDataItem = 0x34;
constexpr BYTE kGetParameter = 0x3A;
constexpr BYTE kSetParameter = 0x3C;
constexpr BYTE kItemTuning = 0x59;
constexpr BYTE kSubBlockTuning = 0x63;
constexpr BYTE kParameterDetectorControl = 0x5A;
constexpr BYTE kSubBlockDetectorControl = 0x64;
constexpr BYTE kParameterPaConfiguration = 0x5B;
constexpr BYTE kSubBlockPaConfiguration = 0x65;

struct Fen3State {
    // The sub-block as last written: no ranges until the station writes some.
    Frame tuning{kSubBlockTuning, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00};
    BYTE detectorControl[4] = {0x80, 0xC8, 0x32, 0x04};
    BYTE paConfiguration[3] = {0x11, 0x22, 0x33};
};

// Built with its default values on the first call; later calls return the same object, which is
// how a write reaches later reads.
Fen3State& State()
{
    static Fen3State state;
    return state;
}

void Ok(const Request& request, Frame& reply)
{
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
}

// Bytes 12-14 unused, one sub-block from byte 16.
void OkWithSubBlock(const Request& request, Frame& reply, const Frame& subBlock)
{
    // Ok has to come first, because it fills bytes 9 to 11; the next four bytes end with the
    // sub-block count at byte 15.
    Ok(request, reply);
    reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01});
    reply.insert(reply.end(), subBlock.begin(), subBlock.end());
}

bool AnswerFen3(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest ||
        (request.Resource() != kResourceWlanModule && request.Resource() != kResourceWlanServer))
        return false;
    Fen3State& state = State();
    switch (request.SubId()) {
    case kReadDataItem:
        if (request.At(11) != kItemTuning)
            return false;
        OkWithSubBlock(request, reply, state.tuning);
        return true;
    case kWriteDataItem: {
        // The sub-block's own length, counted from its id at byte 12. A length of 8 therefore
        // needs a request of at least 20 bytes, and a longer claim is declined before anything is
        // copied.
        const DWORD length = request.Word(14);
        if (request.At(12) != kSubBlockTuning || request.Length() < 12 + length)
            return false;
        // The header is stored along with the data, so a read can send the sub-block back
        // unchanged.
        state.tuning.assign(request.Bytes() + 12, request.Bytes() + 12 + length);
        Ok(request, reply);
        return true;
    }
    case kGetParameter:
        if (request.At(11) == kParameterDetectorControl) {
            const BYTE* v = state.detectorControl;
            // Length 8 is the id, the length byte, four values and two zero bytes. The defaults go
            // out as 64 08 80 C8 32 04 00 00.
            OkWithSubBlock(request, reply, {kSubBlockDetectorControl, 0x08, v[0], v[1], v[2], v[3], 0x00, 0x00});
            return true;
        }
        if (request.At(11) == kParameterPaConfiguration) {
            const BYTE* v = state.paConfiguration;
            OkWithSubBlock(request, reply, {kSubBlockPaConfiguration, 0x08, v[0], v[1], v[2], 0x00, 0x00, 0x00});
            return true;
        }
        return false;
    case kSetParameter:
        // A set is recognised by the sub-block id at byte 12, a get by the parameter id at byte
        // 11. The values start at byte 14, after the sub-block's id and length.
        if (request.At(12) == kSubBlockDetectorControl) {
            for (DWORD i = 0; i < 4; ++i)
                state.detectorControl[i] = request.At(14 + i);
        } else if (request.At(12) == kSubBlockPaConfiguration) {
            for (DWORD i = 0; i < 3; ++i)
                state.paConfiguration[i] = request.At(14 + i);
        } else {
            return false;
        }
        Ok(request, reply);
        return true;
    default:
        return false;
    }
}

}  // namespace

PHONE_HANDLER(140, AnswerFen3);

}  // namespace demo
