#include "demo/simulated_phone.h"

#include <cstring>
#include <vector>

namespace demo {
namespace {

constexpr BYTE kResourceWlanModule = 0x58;
constexpr BYTE kResourceWlanServer = 0xB2;
constexpr BYTE kWlanRequest = 0x54;
constexpr BYTE kWlanReply = 0x55;
constexpr BYTE kTypeRequest = 0x5A;
constexpr BYTE kTypeReply = 0x5B;
constexpr BYTE kTypeSubBlock = 0x4A;
constexpr DWORD kLinkHeaderSize = 8;

// The reply's link header as the phone writes it: the request's resource, the length, and the
// sender's object id; then the request's transaction number.
std::vector<BYTE> ReplyStart(const BYTE* request)
{
    return {0x00, 0x00, 0x10, request[3], 0x00, 0x00, 0x00, request[7], request[8]};
}

void SetLength(std::vector<BYTE>& frame)
{
    const size_t length = frame.size() - 6;
    frame[4] = static_cast<BYTE>(length >> 8);
    frame[5] = static_cast<BYTE>(length);
}

std::vector<BYTE> Answer(const SimulatedPhone& phone, const BYTE* request, DWORD length)
{
    if (length < 11)
        return {};
    const BYTE resource = request[3];
    const BYTE messageId = request[9];
    std::vector<BYTE> reply = ReplyStart(request);
    if (messageId == kTypeRequest && resource == kResourceWlanModule) {
        // Status 0, one sub-block carrying the raw type.
        const BYTE body[] = {kTypeReply, 0x00, 0x01, kTypeSubBlock, 0x00, 0x00, 0x01,
                             static_cast<BYTE>(phone.wlanType >> 8), static_cast<BYTE>(phone.wlanType)};
        reply.insert(reply.end(), body, body + sizeof body);
    } else if (messageId == kWlanRequest && (resource == kResourceWlanModule || resource == kResourceWlanServer)) {
        // Every test-mode request is carried out: the sub id plus one and status 0.
        const BYTE body[] = {kWlanReply, static_cast<BYTE>(request[10] + 1), 0x00};
        reply.insert(reply.end(), body, body + sizeof body);
    } else {
        return {};
    }
    SetLength(reply);
    return reply;
}

void Print(std::FILE* out, const char* direction, const BYTE* frame, DWORD length)
{
    std::fprintf(out, "      %s", direction);
    for (DWORD i = 0; i < length; ++i)
        std::fprintf(out, i == kLinkHeaderSize ? " | %02X" : " %02X", frame[i]);
    std::fprintf(out, "\n");
}

}  // namespace

DWORD PHONE_API AnswerLikeAPhone(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                 DWORD capacity, DWORD* flags)
{
    auto* phone = static_cast<SimulatedPhone*>(context);
    if (!phone || !request)
        return 0;
    const std::vector<BYTE> answer = Answer(*phone, request, requestLength);
    if (answer.size() > capacity)
        return static_cast<DWORD>(answer.size());  // asked again with room enough
    if (phone->trace)
        Print(phone->trace, "station -> phone:", request, requestLength);
    if (answer.empty()) {
        if (phone->trace)
            std::fprintf(phone->trace, "      (no answer)\n");
        return 0;
    }
    if (flags)
        *flags = 0;  // the reply is complete as written
    std::memcpy(reply, answer.data(), answer.size());
    ++phone->answered;
    if (phone->trace)
        Print(phone->trace, "phone -> station:", reply, static_cast<DWORD>(answer.size()));
    return static_cast<DWORD>(answer.size());
}

}  // namespace demo
