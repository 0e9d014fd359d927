// The phone's Bluetooth module: HCI commands through the test server's tunnel (resource 0x58,
// message 0x30), answered with the chip's Command Complete, and the Bluetooth server's requests
// (resource 0xD7), answered with their reply id and status 0; and the information server's
// product type read and Bluetooth-id write (resource 0x1B) for a device-address write.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceTestServer = 0x58;
constexpr BYTE kTunnelRequest = 0x30;
constexpr BYTE kResourceBtServer = 0xD7;

constexpr BYTE kModuleStateResource = 0x80;
constexpr BYTE kConnectionRequest = 0x09;

bool AnswerHciTunnel(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceTestServer || request.MessageId() != kTunnelRequest)
        return false;
    // Tunnel status 0, then the chip's event from byte 16: Command Complete, status 0 in byte 21.
    reply.insert(reply.end(), {0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x04, 0x01,
                               request.At(16), request.At(17), 0x00});
    const bool vendor = request.At(16) == 0x00 && request.At(17) == 0xFC;
    const BYTE vendorCommand = request.At(20);
    if (vendor && (vendorCommand == 0x31 || vendorCommand == 0x27))  // BER counts: 1000 received, 5 errors
        reply.insert(reply.end(), {0x01, 0x03, 0xE8, 0x00, 0x05, 0x00, 0x00});
    else if (vendor && (vendorCommand == 0x01 || vendorCommand == 0x12))  // every self-test passed
        reply.insert(reply.end(), {0x0F});
    else if (request.At(16) == 0x09 && request.At(17) == 0x10)  // Read_BD_ADDR
        reply.insert(reply.end(), {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13});
    return true;
}

// Module state: initialised (state 3).
bool AnswerModuleState(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kModuleStateResource || request.MessageId() != 0x1A)
        return false;
    reply.insert(reply.end(), {0x1B, 0x03, 0x00, 0x00});
    return true;
}

// Connection and audio-link requests: server status 0, the answering sub-id, connection status 1
// and a handle.
bool AnswerConnection(SimulatedPhone&, const Request& request, Frame& reply)
{
    const BYTE sub = request.At(11);
    if (request.Resource() != kResourceBtServer || request.MessageId() != kConnectionRequest ||
        request.At(10) != 0x19 || (sub != 0x1F && sub != 0x0F && sub != 0x11 && sub != 0x23))
        return false;
    reply.insert(reply.end(), {0x0A, 0x19, 0x00, static_cast<BYTE>(sub + 1), 0x01, 0x00, 0x2A});
    return true;
}

constexpr BYTE kResourceInfoServer = 0x1B;

// Product type read: status 0 and one hardware-information sub-block; Bluetooth-id write: status 0.
bool AnswerInfoServer(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceInfoServer)
        return false;
    if (request.MessageId() == 0x13) {
        reply.insert(reply.end(), {0x14, 0x00, 0x01, 0x02, 0x1C, 0x00, 0x00});
        for (BYTE i = 0; i < 22; ++i)  // the product's hardware information
            reply.push_back(static_cast<BYTE>(0x30 + i));
        reply.insert(reply.end(), {0x00, 0x00});
        return true;
    }
    if (request.MessageId() == 0x19) {
        reply.insert(reply.end(), {0x1A, 0x00, 0x00});
        return true;
    }
    return false;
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
PHONE_HANDLER(405, AnswerConnection);
PHONE_HANDLER(406, AnswerModuleState);
PHONE_HANDLER(407, AnswerInfoServer);
PHONE_HANDLER(410, AnswerBtServer);

}  // namespace demo
