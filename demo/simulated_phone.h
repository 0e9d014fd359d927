// The phone the demo talks to: an answer hook installed in the station stand-in that plays the
// phone's servers. Each feature answers its own requests from a file of its own:
//
//   bool AnswerGps(demo::SimulatedPhone& phone, const demo::Request& request, demo::Frame& reply) {
//       if (request.Resource() != 0x54 || request.MessageId() != 0x36)
//           return false;                       // not ours
//       reply.insert(reply.end(), {0x37, 0x00, ...});
//       return true;
//   }
//   PHONE_HANDLER(100, AnswerGps);
//
// The reply starts as the link header the phone writes (the request's resource and sender, its
// transaction number in byte 8); its length field is set after the handler ran. Handlers are
// asked in ascending order of their number until one takes the request.
#pragma once

#include <windows.h>

#include <cstdio>
#include <vector>

#include "station/phone_api.h"

namespace demo {

using Frame = std::vector<BYTE>;

struct SimulatedPhone {
    // Raw WLAN type the module reports.
    unsigned short wlanType = 4;
    // Where the exchanged frames are printed; null prints nothing.
    std::FILE* trace = nullptr;
    // Requests answered so far.
    unsigned long answered = 0;
    // The station stand-in's PhoneSendIndication, for answers that are followed by a message.
    PFN_PhoneSendIndication sendIndication = nullptr;
    // The station stand-in's registrations, as it reports them.
    PFN_PhoneGetRegistrationCount registrationCount = nullptr;
    PFN_PhoneGetRegistration getRegistration = nullptr;

    // Queues a message delivered right after the reply being written (PHONE_AFTER_NEXT_REPLY);
    // its length field is set here.
    void IndicationAfterReply(Frame message) const;
};

// The request as sent: bytes by index, zero past the end.
class Request {
public:
    Request(const BYTE* bytes, DWORD length) : m_bytes(bytes), m_length(length) {}
    BYTE At(DWORD index) const { return index < m_length ? m_bytes[index] : 0; }
    DWORD Length() const { return m_length; }
    const BYTE* Bytes() const { return m_bytes; }
    BYTE Resource() const { return At(3); }
    BYTE MessageId() const { return At(9); }
    BYTE SubId() const { return At(10); }
    unsigned Word(DWORD index) const { return (static_cast<unsigned>(At(index)) << 8) | At(index + 1); }

private:
    const BYTE* m_bytes;
    DWORD m_length;
};

// The start of a reply to `request`: link header (resource, sender) and its transaction number.
Frame ReplyStart(const Request& request);
// Sets bytes 4-5 to the frame's length less 6.
void SetLength(Frame& frame);

using PhoneHandler = bool (*)(SimulatedPhone& phone, const Request& request, Frame& reply);

struct PhoneHandlerRegistration {
    PhoneHandlerRegistration(int order, PhoneHandler handler);
};

#define PHONE_HANDLER_JOIN2(a, b) a##b
#define PHONE_HANDLER_JOIN(a, b) PHONE_HANDLER_JOIN2(a, b)
#define PHONE_HANDLER(order, handler) \
    static ::demo::PhoneHandlerRegistration PHONE_HANDLER_JOIN(phoneHandler, __LINE__)(order, handler)

// The hook to install with PhoneSetAnswerHook, with a SimulatedPhone as context.
DWORD PHONE_API AnswerLikeAPhone(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                 DWORD capacity, DWORD* flags);

}  // namespace demo
