// The measurement-engine test of the phone's GPS receiver, on the GPS test server (0x54, 0xA2)
// or the test server (0x58, 0x6C): one result sub-block per selected test.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

void Add16(Frame& frame, unsigned value)
{
    frame.push_back(static_cast<BYTE>(value >> 8));
    frame.push_back(static_cast<BYTE>(value));
}

bool AnswerMeTest(SimulatedPhone&, const Request& request, Frame& reply)
{
    const bool gpsServer = request.Resource() == 0x54 && request.MessageId() == 0xA2;
    const bool testServer = request.Resource() == 0x58 && request.MessageId() == 0x6C;
    if (!gpsServer && !testServer)
        return false;
    const unsigned tests = request.Word(10);
    Frame blocks;
    BYTE count = 0;
    auto block = [&](unsigned id, unsigned first, unsigned second) {
        Add16(blocks, id);
        Add16(blocks, 8);
        Add16(blocks, first);
        Add16(blocks, second);
        ++count;
    };
    if (tests & 0x01)
        block(0x1300, 0xDE80, 0x0012);  // -33.5 dB, 18 Hz
    if (tests & 0x02)
        block(0x1301, 0xFFF9, 0);       // -7 ppb
    if (tests & 0x04)
        block(0x1302, 0x0140, 0);       // 1.25
    if (tests & 0x08) {                 // two input pins, both passed
        Add16(blocks, 0x1303);
        Add16(blocks, 16);
        Add16(blocks, 2);
        Add16(blocks, 0);
        blocks.insert(blocks.end(), {0x00, 0x04, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00});
        ++count;
    }
    if (tests & 0x20)
        block(0x1304, 0x0000, 0);       // ROM checksum good
    if (tests & 0x40)
        block(0x1305, 0x0000, 0);
    reply.insert(reply.end(), {static_cast<BYTE>(request.MessageId() + 1), 0x00, 0x00, count, 0x00, 0x00, 0x00});
    reply.insert(reply.end(), blocks.begin(), blocks.end());
    return true;
}

}  // namespace

PHONE_HANDLER(320, AnswerMeTest);

}  // namespace demo
