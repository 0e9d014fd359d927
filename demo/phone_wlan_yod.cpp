// The Yod WLAN module's tuning item and its power calibration. The tuning values it keeps are
// those last written, so a read after a write gives them back.
#include <map>

#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kReadDataItem = 0x32;
constexpr BYTE kWriteDataItem = 0x34;
constexpr BYTE kPowerCalibration = 0x40;
constexpr BYTE kCalibrationStart = 0x0F;
constexpr BYTE kStatusCalibrated = 0x40;

// The tuning item of each module type: item id, sub-block id, number of values.
struct TuningItem {
    BYTE itemId;
    BYTE subBlockId;
    DWORD count;
};
const TuningItem kTuningItems[] = {{0x65, 0x7F, 192}, {0x66, 0x80, 800}, {0x6E, 0xA3, 912}};

std::map<BYTE, Frame>& StoredValues()
{
    static std::map<BYTE, Frame> values;
    return values;
}

// Factory values until the station writes its own: a gentle ramp.
const Frame& ValuesOf(const TuningItem& item)
{
    Frame& values = StoredValues()[item.subBlockId];
    if (values.empty()) {
        for (DWORD i = 0; i < item.count; ++i)
            values.push_back(static_cast<BYTE>(0x20 + i % 0x40));
    }
    return values;
}

bool IsWlanRequest(const Request& request)
{
    return request.MessageId() == kWlanRequest &&
           (request.Resource() == kResourceWlanModule || request.Resource() == kResourceWlanServer);
}

void Status(const Request& request, Frame& reply, BYTE status)
{
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), status});
}

bool AnswerYodTuning(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (!IsWlanRequest(request))
        return false;
    for (const TuningItem& item : kTuningItems) {
        if (request.SubId() == kReadDataItem && request.At(11) == item.itemId) {
            const Frame& values = ValuesOf(item);
            Status(request, reply, 0x00);
            reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x01, item.subBlockId, 0x00,
                                       static_cast<BYTE>((item.count + 4) >> 8), static_cast<BYTE>(item.count + 4)});
            reply.insert(reply.end(), values.begin(), values.end());
            return true;
        }
        if (request.SubId() == kWriteDataItem && request.At(12) == item.subBlockId &&
            request.Word(14) == item.count + 4 && request.Length() >= 16 + item.count) {
            Frame& values = StoredValues()[item.subBlockId];
            values.assign(request.Bytes() + 16, request.Bytes() + 16 + item.count);
            Status(request, reply, 0x00);
            return true;
        }
    }
    return false;
}

// A start with a target value reports "calibrated" (0x40) at once; a start without one runs
// until the stop. The stop reports the two results the module measured.
bool AnswerPowerCalibration(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (!IsWlanRequest(request) || request.SubId() != kPowerCalibration)
        return false;
    const bool start = request.At(11) == kCalibrationStart;
    Status(request, reply, start && request.At(12) != 0 ? kStatusCalibrated : 0x00);
    if (!start)
        reply.insert(reply.end(), {0x01, 0x2C, 0x00, 0xD7});
    return true;
}

}  // namespace

PHONE_HANDLER(120, AnswerYodTuning);
PHONE_HANDLER(121, AnswerPowerCalibration);

}  // namespace demo
