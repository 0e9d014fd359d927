// The phone's GPS test server (resource 0x54): AI2 packets in 0x36 requests, answered by 0x37;
// a test's result follows its start as an AI2 indication 0x38, and a read's answer follows the
// reply addressed to the sender. The connectivity tests (0x39) and the antenna selection (0xA0)
// are plain requests.
#include "demo/simulated_phone.h"

#include <initializer_list>

namespace demo {
namespace {

constexpr BYTE kGpsTestServer = 0x54;
constexpr BYTE kAi2Request = 0x36;
constexpr BYTE kAi2Reply = 0x37;
constexpr BYTE kAi2Indication = 0x38;
constexpr BYTE kConnectivityTests = 0x39;
constexpr BYTE kConnectivityReply = 0x3A;
constexpr BYTE kSelectAntenna = 0xA0;
constexpr BYTE kSelectAntennaReply = 0xA1;
constexpr BYTE kStatusAccepted = 0x00;
constexpr BYTE kStatusPassed = 0x03;
constexpr DWORD kAi2PacketIndex = 18;

// An AI2 indication carrying `packet`, to the request's sender or to nobody in particular.
Frame Ai2Indication(const Request& request, bool toSender, BYTE status, std::initializer_list<BYTE> packet)
{
    Frame frame = ReplyStart(request);
    if (!toSender)
        frame[7] = 0x00;
    const size_t n = packet.size();
    frame.insert(frame.end(), {kAi2Indication, status, 0x01, 0x07, 0x0C, static_cast<BYTE>((n + 6) >> 8),
                               static_cast<BYTE>(n + 6), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n)});
    frame.insert(frame.end(), packet);
    return frame;
}

// The results and answers of the receiver, by the packet id of the request.
bool AnswerAi2TestsAndReads(SimulatedPhone& phone, const Request& request, Frame& reply)
{
    if (request.Resource() != kGpsTestServer || request.MessageId() != kAi2Request)
        return false;
    const auto result = [&](BYTE status, std::initializer_list<BYTE> packet) {
        phone.IndicationAfterReply(Ai2Indication(request, false, status, packet));
    };
    const auto answer = [&](std::initializer_list<BYTE> packet) {
        phone.IndicationAfterReply(Ai2Indication(request, true, kStatusAccepted, packet));
    };
    switch (request.At(kAi2PacketIndex)) {
    case 0xCB:  // receiver self-test: passed
        result(kStatusPassed, {0xC9, 0x01, 0x00, 0x00});
        break;
    case 0xCC:  // oscillator test: -153
        result(kStatusPassed, {0xCC, 0x02, 0x00, 0x67, 0xFF});
        break;
    case 0xC6:  // CW test: two wideband peaks, one narrowband peak and the noise values
        result(kStatusPassed,
               {0x15, 0x2E, 0x00, 0x04, 0x01, 0x00, 0x01, 0x00, 0x02, 0x9A, 0x19, 0x00, 0x2A, 0x00, 0x2D, 0x01,
                0x31, 0x00, 0xB4, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x5E, 0x01, 0x64, 0x00, 0x69, 0x00,
                0x5F, 0x00, 0x6E, 0x00, 0x66, 0x00, 0x62, 0x00, 0x60, 0x00, 0x67, 0x00, 0x6B, 0x00, 0x63, 0x00});
        break;
    case 0xCA:  // signal acquisition: two satellites
        result(kStatusPassed, {0xCA, 0x07, 0x00, 0x02, 0x05, 0x9A, 0x01, 0x0C, 0x2C, 0x01});
        break;
    case 0xC7:  // sync test: state 4 and its times
        result(kStatusPassed, {0x14, 0x1D, 0x00, 0x04, 0xE8, 0x03, 0x00, 0x00, 0x10, 0x27, 0x00, 0x00, 0x58, 0x1B, 0x00,
                               0x00, 0x20, 0x4E, 0x00, 0x00, 0x30, 0x75, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
        break;
    case 0xD2:  // RF register: 0x123456
        answer({0xD2, 0x04, 0x00, request.At(kAi2PacketIndex + 3), 0x56, 0x34, 0x12});
        break;
    case 0xDC:  // customer configuration
        answer({0xDC, 0x18, 0x00, 0x00, 0x96, 0x00, 0x80, 0x3B, 0xF9, 0x00, 0x01, 0x00, 0x00, 0xE8, 0x03, 0x14,
                0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00});
        break;
    case 0x07:  // receiver configuration
        answer({0x04, 0x18, 0x00, 0x00, 0x01, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x10, 0x27, 0xE8, 0x03, 0x64, 0x00,
                0x0E, 0x0C, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
        break;
    default:
        return false;
    }
    reply.insert(reply.end(), {kAi2Reply, kStatusAccepted, 0x00});
    return true;
}

bool AnswerConnectivityTests(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kGpsTestServer || request.MessageId() != kConnectivityTests)
        return false;
    reply.insert(reply.end(), {kConnectivityReply, 0x00, 0x01});  // passed
    return true;
}

bool AnswerSelectAntenna(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kGpsTestServer || request.MessageId() != kSelectAntenna)
        return false;
    reply.insert(reply.end(), {kSelectAntennaReply, 0x01, 0x00});  // done
    return true;
}

// Every AI2 packet no richer answer took is accepted.
bool AnswerAnyAi2Packet(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kGpsTestServer || request.MessageId() != kAi2Request)
        return false;
    reply.insert(reply.end(), {kAi2Reply, kStatusAccepted, 0x00});
    return true;
}

}  // namespace

PHONE_HANDLER(300, AnswerAi2TestsAndReads);
PHONE_HANDLER(310, AnswerConnectivityTests);
PHONE_HANDLER(320, AnswerSelectAntenna);
PHONE_HANDLER(890, AnswerAnyAi2Packet);

}  // namespace demo
