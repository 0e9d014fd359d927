// The WLAN module's receiver: signal readings, an RX packet-error-rate test whose counters grow
// while it runs, the RSSI tuning values it keeps, and its RSSI readings.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;

constexpr BYTE kSignalQuality = 0x00;
constexpr BYTE kSignalStrength = 0x02;
constexpr BYTE kStartRxPer = 0x1E;
constexpr BYTE kStopRx = 0x20;
constexpr BYTE kRxPerResults = 0x22;
constexpr BYTE kClearRxPerResult = 0x24;
constexpr BYTE kReadItem = 0x32;
constexpr BYTE kWriteItem = 0x34;
constexpr BYTE kStartRssi = 0x46;
constexpr BYTE kRssiResult = 0x48;
constexpr BYTE kTuningItem = 0x23;
constexpr BYTE kTuningSubBlock = 0x47;
constexpr BYTE kRssiItem = 0x5C;
constexpr BYTE kRssiSubBlock = 0x6B;

struct Receiver {
    // Only this flag lets the counters grow. Starting and stopping flip it and leave the totals
    // alone, so a restarted test counts on from the old figures until a clear request arrives.
    bool perRunning = false;
    unsigned long framesReceived = 0;
    unsigned long framesLost = 0;
    unsigned long fcsErrors = 0;
    // Three signed 16-bit values, high byte first: 0x012C is 300 and 0xFF38 is 65336 - 65536 =
    // -200.
    BYTE tuning[6] = {0x01, 0x2C, 0xFF, 0x38, 0x00, 0x64};  // A 300, B -200, C 100
    long rssi = -62;
};
Receiver g_receiver;

void Append32(Frame& reply, unsigned long value)
{
    // High byte first. The RSSI of -62, cast to unsigned, goes out as FF FF FF C2.
    for (int shift = 24; shift >= 0; shift -= 8)
        reply.push_back(static_cast<BYTE>(value >> shift));
}

void Status(Frame& reply, const Request& request)
{
    // A reply carries the request's sub-id plus one: a start of the test, 0x1E, is answered with
    // 0x55 0x1F 0x00.
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
}

bool AnswerReceiver(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest ||
        (request.Resource() != kResourceWlanModule && request.Resource() != kResourceWlanServer))
        return false;
    Receiver& rx = g_receiver;
    switch (request.SubId()) {
    case kSignalQuality:
        Status(reply, request);
        reply.push_back(0xB4);
        return true;
    case kSignalStrength:
        Status(reply, request);
        reply.push_back(0x4E);
        return true;
    case kStartRxPer:
        rx.perRunning = true;
        Status(reply, request);
        return true;
    case kStopRx:
        rx.perRunning = false;
        Status(reply, request);
        return true;
    case kClearRxPerResult:
        // Leaves perRunning as it is, so a running test goes on counting from zero.
        rx.framesReceived = rx.framesLost = rx.fcsErrors = 0;
        Status(reply, request);
        return true;
    case kRxPerResults:
        // Each read while the test runs finds another burst of frames.
        if (rx.perRunning) {
            // A burst is 996 + 4 = 1000 frames, so the second read after a clear reports 1992
            // received, 8 lost and 6 FCS errors. With the test stopped, repeated reads return the
            // same totals.
            rx.framesReceived += 996;
            rx.framesLost += 4;
            rx.fcsErrors += 3;
        }
        Status(reply, request);
        Append32(reply, rx.framesReceived);
        Append32(reply, rx.framesLost);
        Append32(reply, rx.fcsErrors);
        Append32(reply, 1);
        reply.insert(reply.end(), {18, 31, 27, 0xA8, 0xC4, 0xB9});  // SNR and RX levels
        return true;
    case kReadItem:
        // Checked before anything is appended, so a refusal leaves the reply untouched. A read of
        // item 0x5C fails here and is AnswerRssiReading's to answer.
        if (request.At(11) != kTuningItem)
            return false;
        Status(reply, request);
        // The 0x08 is the length of the whole sub-block: its id, the length byte and the six
        // tuning bytes.
        reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01, kTuningSubBlock, 0x08});
        reply.insert(reply.end(), rx.tuning, rx.tuning + 6);
        return true;
    case kWriteItem:
        if (request.At(12) != kTuningSubBlock)
            return false;
        // Bytes 12 and 13 hold the sub-block's id and length, so the values start at 14, in the
        // order in which a read returns them.
        for (DWORD i = 0; i < 6; ++i)
            rx.tuning[i] = request.At(14 + i);
        Status(reply, request);
        return true;
    case kStartRssi:
        Status(reply, request);
        return true;
    case kRssiResult:
        Status(reply, request);
        Append32(reply, static_cast<unsigned long>(rx.rssi));
        return true;
    default:
        return false;
    }
}

// The RSSI reading arrives as EKT: payload 0x32 0x5C from byte 10.
bool AnswerRssiReading(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest || request.At(10) != kReadItem || request.At(11) != kRssiItem)
        return false;
    // The length 0x08 again covers the whole sub-block: id, length, two zero bytes and the four
    // RSSI bytes appended next.
    reply.insert(reply.end(), {kWlanReply, 0x33, 0x00, 0x00, 0x00, 0x00, 0x01, kRssiSubBlock, 0x08, 0x00, 0x00});
    Append32(reply, static_cast<unsigned long>(g_receiver.rssi));
    return true;
}

}  // namespace

PHONE_HANDLER(140, AnswerRssiReading);
PHONE_HANDLER(150, AnswerReceiver);

}  // namespace demo
