// The phone's DVB-H test server on resource 0x58: test requests 0x60, answered by 0x61 with
// status 0 and one result sub-block. Mobile TV uses the same message on the same resource; the
// DVB-H requests are told apart by their test id and sub-block id.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResource = 0x58;
constexpr BYTE kRequest = 0x60;
constexpr BYTE kReply = 0x61;

// The result block of each DVB-H test, by test id and request sub-block.
bool AppendDvbhResult(const Request& request, Frame& reply)
{
    const BYTE test = request.SubId();
    const BYTE subBlock = request.At(12);
    switch (test) {
    case 1:  // wide-band detector calibration
        if (subBlock != 0x60)
            return false;
        reply.insert(reply.end(), {0x5C, 0x04, 0x02, 0xA4});
        return true;
    case 2:  // AGC calibration: RF and baseband values
        if (subBlock != 0x60)
            return false;
        reply.insert(reply.end(), {0x5D, 0x06, 0x04, 0xB0, 0x01, 0x5E});
        return true;
    case 3:  // tune: BER, RSSI, valid lock info, lock info
        if (subBlock != 0x5A)
            return false;
        reply.insert(reply.end(), {0x5E, 0x07, 0x00, 0x0C, 0x3E, 0x01, 0x01});
        return true;
    case 4:  // signal quality: thirteen figures
        if (subBlock != 0x5B)
            return false;
        reply.insert(reply.end(), {0x5F, 0x18, 0x03, 0xE8, 0x01, 0x01, 0x3A, 0x3C, 0x00, 0x14, 0x00, 0x0F, 0x00,
                                   0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10});
        return true;
    case 5:  // antenna calibration: the start's later result and the read's reply
        if (subBlock != 0x6C)
            return false;
        reply.insert(reply.end(), {0x6D, 0x08, 0x29, 0x01, 0x23, 0x00, 0x00, 0x00});
        return true;
    case 6:  // GSM filter switched
        if (subBlock != 0x72)
            return false;
        reply.insert(reply.end(), {0x73, 0x04, 0x00, 0x00});
        return true;
    default:
        return false;
    }
}

bool AnswerDvbh(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResource || request.MessageId() != kRequest || request.At(11) != 1)
        return false;
    Frame block;
    if (!AppendDvbhResult(request, block))
        return false;
    reply.insert(reply.end(), {kReply, 0x00, 0x01});
    reply.insert(reply.end(), block.begin(), block.end());
    return true;
}

}  // namespace

PHONE_HANDLER(600, AnswerDvbh);

}  // namespace demo
