// The phone's WWAN test server (resource 0x9F): the antenna test's result message and the two
// reference limits it keeps.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResource = 0x9F;

BYTE g_limits[4] = {0x00, 0x40, 0x00, 0x20};  // 1.0 and 0.5

bool AnswerWwan(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResource)
        return false;
    switch (request.MessageId()) {
    case 0x0F:  // the antenna test: its result message, status 0, one entry of -12.25
        reply.insert(reply.end(), {0x10, 0x00, 0x01, 0x00, 0x00, 0xFC, 0xF0});
        return true;
    case 0x1F:
        for (int i = 0; i < 4; ++i)
            g_limits[i] = request.At(14 + i);
        reply.insert(reply.end(), {0x20, 0x00});
        return true;
    case 0x21:
        reply.insert(reply.end(), {0x22, 0x00, 0x01, 0x10, 0x08, g_limits[0], g_limits[1], g_limits[2], g_limits[3]});
        return true;
    default:
        return false;
    }
}

}  // namespace

PHONE_HANDLER(550, AnswerWwan);

}  // namespace demo
