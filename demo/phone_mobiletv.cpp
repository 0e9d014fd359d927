// The phone's mobile TV (CMMB) test server on resource 0x58: message 0x60 with a sub-command,
// answered by 0x61. The answer to a start goes out at once and waits in the stream until the
// station's wait call takes it. DVB-H uses the same message; the mobile TV requests are told
// apart by their sub-command and block id.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResource = 0x58;
constexpr BYTE kRequest = 0x60;
constexpr BYTE kReply = 0x61;

// One result block with RSSI and PER.
void AppendResult(Frame& reply, short measuredSignals, short rssi, short per)
{
    reply.insert(reply.end(), {0xA5, 0x10, static_cast<BYTE>(measuredSignals >> 8), static_cast<BYTE>(measuredSignals),
                               0x00, 0x00, 0x00, 0x02, 0xA6, 0x04, static_cast<BYTE>(rssi >> 8),
                               static_cast<BYTE>(rssi), 0xA7, 0x04, static_cast<BYTE>(per >> 8),
                               static_cast<BYTE>(per)});
}

bool AnswerMobileTv(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResource || request.MessageId() != kRequest)
        return false;
    switch (request.SubId()) {
    case 3:  // tune: the lock's figures
        if (request.At(11) != 1 || request.At(12) != 0x60)
            return false;
        reply.insert(reply.end(), {kReply, 0x00, 0x01});
        AppendResult(reply, 1, -62, 3);
        return true;
    case 4: {  // measure: one result per configuration
        if (request.At(11) != 1 || request.At(12) != 0xA4)
            return false;
        const BYTE configurations = request.At(19);
        reply.insert(reply.end(), {kReply, 0x00, configurations});
        for (BYTE i = 0; i < configurations; ++i)
            AppendResult(reply, static_cast<short>(request.At(18)), static_cast<short>(-70 - 4 * i),
                         static_cast<short>(12 + i));
        return true;
    }
    case 7:  // power off
        if (request.At(11) != 0)
            return false;
        reply.insert(reply.end(), {kReply, 0x00, 0x00});
        return true;
    default:
        return false;
    }
}

}  // namespace

PHONE_HANDLER(650, AnswerMobileTv);

}  // namespace demo
