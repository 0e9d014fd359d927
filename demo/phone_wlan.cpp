// The phone's WLAN module (resource 0x58) and WLAN server (0xB2).
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kTypeRequest = 0x5A;
constexpr BYTE kTypeReply = 0x5B;
constexpr BYTE kTypeSubBlock = 0x4A;

bool IsWlanResource(BYTE resource)
{
    return resource == kResourceWlanModule || resource == kResourceWlanServer;
}

// Status 0, one sub-block carrying the raw type.
bool AnswerTypeQuery(SimulatedPhone& phone, const Request& request, Frame& reply)
{
    if (request.MessageId() != kTypeRequest || request.Resource() != kResourceWlanModule)
        return false;
    reply.insert(reply.end(), {kTypeReply, 0x00, 0x01, kTypeSubBlock, 0x00, 0x00, 0x01,
                               static_cast<BYTE>(phone.wlanType >> 8), static_cast<BYTE>(phone.wlanType)});
    return true;
}

// Every WLAN test request no richer answer took is carried out: the sub id plus one and status 0.
bool AnswerAnyWlanRequest(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.MessageId() != kWlanRequest || !IsWlanResource(request.Resource()))
        return false;
    reply.insert(reply.end(), {kWlanReply, static_cast<BYTE>(request.SubId() + 1), 0x00});
    return true;
}

}  // namespace

PHONE_HANDLER(100, AnswerTypeQuery);
PHONE_HANDLER(900, AnswerAnyWlanRequest);

}  // namespace demo
