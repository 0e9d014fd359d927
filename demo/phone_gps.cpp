// The phone's GPS test server (resource 0x54): AI2 packets in 0x36 requests, answered by 0x37.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kGpsTestServer = 0x54;
constexpr BYTE kAi2Request = 0x36;
constexpr BYTE kAi2Reply = 0x37;
constexpr BYTE kStatusAccepted = 0x00;

// Every AI2 packet no richer answer took is accepted.
bool AnswerAnyAi2Packet(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kGpsTestServer || request.MessageId() != kAi2Request)
        return false;
    reply.insert(reply.end(), {kAi2Reply, kStatusAccepted, 0x00});
    return true;
}

}  // namespace

PHONE_HANDLER(890, AnswerAnyAi2Packet);

}  // namespace demo
