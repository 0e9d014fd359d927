// The phone's WiMAX server: message 0x68 on resource 0x58, answered with 0x69. Its measurement
// report carries the samples the last metrics configuration (command 4) enabled, with values
// that step a little from report to report.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResource = 0x58;
constexpr BYTE kRequest = 0x68;
constexpr BYTE kReply = 0x69;

// What the last command 4 enabled: outlet, RSSI, chain gain, BER counters, PA voltage.
unsigned g_metrics[5] = {};
unsigned g_reports = 0;

void Put16(Frame& reply, size_t at, int value)
{
    reply[at] = static_cast<BYTE>(value >> 8);
    reply[at + 1] = static_cast<BYTE>(value);
}

void Put32(Frame& reply, size_t at, long value)
{
    for (int i = 0; i < 4; ++i)
        reply[at + i] = static_cast<BYTE>(static_cast<unsigned long>(value) >> (24 - 8 * i));
}

// Reply bytes from 9: message id, the command, status 0, then `size` - 12 zero bytes.
void Begin(const Request& request, Frame& reply, size_t size = 12)
{
    reply.insert(reply.end(), {kReply, request.SubId(), 0x00});
    if (reply.size() < size)
        reply.resize(size, 0x00);
}

void AnswerReport(Frame& reply)
{
    const int step = static_cast<int>(g_reports++ % 5) - 2;  // -2 .. 2
    reply.resize(28, 0x00);
    Put32(reply, 16, -260 + 4 * step);  // RSSI in quarter dBm
    BYTE count = 0;
    auto block = [&](BYTE id, size_t size) {
        const size_t at = reply.size();
        reply.resize(at + size, 0x00);
        reply[at] = id;
        ++count;
        return at;
    };
    if (g_metrics[3] != 0) {
        // RX sensitivity: an empty 0x73, then 0x74 with three counter pairs (total, errors).
        block(0x73, 8);
        const size_t counters = block(0x74, 128);
        const long totals[3] = {1000, 2000, 5000};
        const size_t offsets[3] = {40, 72, 152};
        for (int pair = 0; pair < 3; ++pair) {
            Put32(reply, offsets[pair], totals[pair]);
            Put32(reply, offsets[pair] + 4, 5 + step + 2);
        }
        (void)counters;
    } else {
        if (g_metrics[0] != 0) {
            const size_t at = block(0x71, 16);
            Put16(reply, at + 8, 1200 + 3 * step);  // D/A outlet
            Put32(reply, at + 12, 92 + step);       // TX power in quarter dBm
        }
        if (g_metrics[2] != 0) {
            const size_t at = block(0x72, 24);
            Put32(reply, at + 8, 40 + step);  // AGC RF attenuation
        }
        if (g_metrics[4] != 0) {
            const size_t at = block(0x7F, 8);
            Put16(reply, at + 4, 100 + 2 * step);  // PA detector voltage
        }
    }
    reply[27] = count;
}

// The full device information: two texts, the MAC address, the lock nonce, the NVM version and
// a third text.
void AnswerDeviceInfo(Frame& reply)
{
    reply.resize(124, 0x00);
    const char text1[] = "WMX-2600 baseband";
    const char text2[] = "RF module rev C";
    const char text3[] = "calibrated 2024-03";
    std::copy(text1, text1 + sizeof text1 - 1, reply.begin() + 12);
    std::copy(text2, text2 + sizeof text2 - 1, reply.begin() + 44);
    const BYTE address[] = {0x00, 0x1E, 0x42, 0x0A, 0xFF, 0x01};
    std::copy(address, address + 6, reply.begin() + 76);
    const BYTE nonce[] = {0x5A, 0x17, 0xC3, 0x08, 0x9E, 0x44, 0x21, 0xB0};
    std::copy(nonce, nonce + 8, reply.begin() + 82);
    reply[90] = 0x02;
    reply[91] = 0x1F;
    std::copy(text3, text3 + sizeof text3 - 1, reply.begin() + 92);
}

bool AnswerWiMax(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResource || request.MessageId() != kRequest)
        return false;
    switch (request.SubId()) {
    case 4:  // metrics: five counts from byte 16
        for (int i = 0; i < 5; ++i)
            g_metrics[i] = request.Word(16 + 2 * i);
        Begin(request, reply);
        break;
    case 6:
        Begin(request, reply);
        AnswerReport(reply);
        break;
    case 8: {  // temperature: detector voltage 512, 25.5 degrees, detector mode 2, status 0
        Begin(request, reply, 20);
        Put16(reply, 14, 512);
        Put16(reply, 16, 204);
        reply[18] = 2;
        reply[19] = 0;
        break;
    }
    case 14:  // internal calibration data: one passing 121 block
        Begin(request, reply, 16);
        reply[15] = 1;
        reply.resize(28, 0x00);
        reply[16] = 121;
        break;
    case 26:
        Begin(request, reply);
        AnswerDeviceInfo(reply);
        break;
    case 34:  // the MAC address write takes its status from byte 18
        Begin(request, reply, 19);
        break;
    case 56:  // boot I/O test value
        Begin(request, reply, 16);
        Put32(reply, 12, 0x0102);
        break;
    default:
        Begin(request, reply);
        break;
    }
    return true;
}

}  // namespace

PHONE_HANDLER(500, AnswerWiMax);

}  // namespace demo
