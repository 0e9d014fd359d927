// The phone's Bluetooth module: HCI commands through the test server's tunnel (resource 0x58,
// message 0x30), answered with the chip's Command Complete, and the Bluetooth server's requests
// (resource 0xD7), answered with their reply id and status 0.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceTestServer = 0x58;
constexpr BYTE kTunnelRequest = 0x30;
constexpr BYTE kResourceBtServer = 0xD7;

bool AnswerHciTunnel(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceTestServer || request.MessageId() != kTunnelRequest)
        return false;
    // Tunnel status 0, then the chip's event from byte 16: Command Complete, status 0 in byte 21.
    reply.insert(reply.end(), {0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x04, 0x01,
                               request.At(16), request.At(17), 0x00});
    return true;
}

bool AnswerBtServer(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceBtServer)
        return false;
    reply.insert(reply.end(), {static_cast<BYTE>(request.MessageId() + 1), request.SubId(), 0x00});
    return true;
}

}  // namespace

PHONE_HANDLER(400, AnswerHciTunnel);
PHONE_HANDLER(410, AnswerBtServer);

}  // namespace demo
