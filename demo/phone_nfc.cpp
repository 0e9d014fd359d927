// The phone's NFC server (resource 0x96): a reply, then an indication with the outcome; and the
// APE test server's NFC requests (resource 0x58, message 0x70), answered with a reply only.
#include "demo/simulated_phone.h"

namespace demo {
namespace {

constexpr BYTE kResourceKel = 0x96;
constexpr BYTE kResourceApe = 0x58;
constexpr BYTE kApeRequest = 0x70;
constexpr BYTE kSwpTest = 0x56;
constexpr BYTE kFirmwareDownload = 0x86;

bool AnswerKel(SimulatedPhone& phone, const Request& request, Frame& reply)
{
    const BYTE id = request.MessageId();
    if (request.Resource() != kResourceKel || (id != 0x50 && id != 0x53 && id != kSwpTest && id != kFirmwareDownload))
        return false;
    reply.insert(reply.end(), {static_cast<BYTE>(id + 1), 0x00});

    Frame indication = ReplyStart(request);
    indication.insert(indication.end(), {static_cast<BYTE>(id + 2), 0x00});
    if (id == kSwpTest)  // failed step 0, no error reason
        indication.insert(indication.end(), 14, 0x00);
    if (id == kFirmwareDownload)  // the controller's firmware version
        indication.insert(indication.end(), {0x00, 0x02, 0x05, 0x11});
    phone.IndicationAfterReply(indication);
    return true;
}

bool AnswerApe(SimulatedPhone&, const Request& request, Frame& reply)
{
    if (request.Resource() != kResourceApe || request.MessageId() != kApeRequest)
        return false;
    reply.insert(reply.end(), {0x71, 0x00});
    return true;
}

}  // namespace

PHONE_HANDLER(450, AnswerKel);
PHONE_HANDLER(451, AnswerApe);

}  // namespace demo
