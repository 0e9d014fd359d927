/*
 * Turns a raw request into a reply by offering it to the registered handlers. AnswerLikeAPhone
 * wraps the bytes in a Request, Answer walks the sorted handlers, and the reply of the one that
 * accepts gets its length field and is copied to the caller's buffer. Handlers are collected in
 * one shared list that is sorted once, at the first request long enough to be offered, so they
 * must be registered before then. A reply too large for the buffer is held per thread until the
 * same request comes again.
 */
#include "demo/simulated_phone.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace demo {
namespace {

constexpr DWORD kLinkHeaderSize = 8;

struct Handler {
    int order;
    PhoneHandler answer;
};

// The list is created on first use, so a registration object in another source file can add to it
// during static initialization, whichever file is initialized first.
std::vector<Handler>& Handlers()
{
    static std::vector<Handler> handlers;
    return handlers;
}

// Sorts a copy on the first call and keeps it, so a handler registered afterwards is not asked.
// Handlers with equal numbers stay in the order they were registered.
const std::vector<Handler>& SortedHandlers()
{
    static const std::vector<Handler> sorted = [] {
        std::vector<Handler> handlers = Handlers();
        std::stable_sort(handlers.begin(), handlers.end(),
                         [](const Handler& a, const Handler& b) { return a.order < b.order; });
        return handlers;
    }();
    return sorted;
}

// An empty frame means no answer: the request was too short to have a message id, or no handler
// took it.
Frame Answer(SimulatedPhone& phone, const Request& request)
{
    // A request may end after its message id (byte 9).
    if (request.Length() < 10)
        return {};
    for (const Handler& handler : SortedHandlers()) {
        // Each handler gets a fresh start, so bytes added by one that then declines do not end up
        // in the next one's reply.
        Frame reply = ReplyStart(request);
        if (handler.answer(phone, request, reply)) {
            SetLength(reply);
            return reply;
        }
    }
    return {};
}

void Print(std::FILE* out, const char* direction, const BYTE* frame, DWORD length)
{
    std::fprintf(out, "      %s", direction);
    // The bar goes in front of byte 8 and sets the link header apart from the message.
    for (DWORD i = 0; i < length; ++i)
        std::fprintf(out, i == kLinkHeaderSize ? " | %02X" : " %02X", frame[i]);
    std::fprintf(out, "\n");
}

}  // namespace

Frame ReplyStart(const Request& request)
{
    // The reply's link header as the phone writes it: the request's resource, the length, and the
    // sender's object id; then the request's transaction number.
    return {0x00, 0x00, 0x10, request.Resource(), 0x00, 0x00, 0x00, request.At(7), request.At(8)};
}

void SetLength(Frame& frame)
{
    // The frame needs at least 6 bytes, since the subtraction is unsigned. A frame of 300 bytes
    // has length 294, or 0x0126, so byte 4 becomes 01 and byte 5 becomes 26, high byte first.
    const size_t length = frame.size() - 6;
    frame[4] = static_cast<BYTE>(length >> 8);
    frame[5] = static_cast<BYTE>(length);
}

void SimulatedPhone::IndicationAfterReply(Frame message) const
{
    // Without a sender, or with a message shorter than the link header, nothing is queued and the
    // caller is not told.
    if (!sendIndication || message.size() < kLinkHeaderSize)
        return;
    SetLength(message);
    if (trace)
        Print(trace, "phone -> station (after the reply):", message.data(), static_cast<DWORD>(message.size()));
    sendIndication(message.data(), static_cast<DWORD>(message.size()), PHONE_AFTER_NEXT_REPLY);
}

PhoneHandlerRegistration::PhoneHandlerRegistration(int order, PhoneHandler handler)
{
    Handlers().push_back(Handler{order, handler});
}

DWORD PHONE_API AnswerLikeAPhone(void* context, const BYTE* request, DWORD requestLength, BYTE* reply,
                                 DWORD capacity, DWORD* flags)
{
    auto* phone = static_cast<SimulatedPhone*>(context);
    if (!phone || !request)
        return 0;
    // A hook asked again with more room answers the same request again: answer it once, keep it.
    static thread_local Frame pending;
    // The request is kept beside its answer so that a repeat is recognized by length and content,
    // not by its address.
    static thread_local std::vector<BYTE> pendingRequest;
    Frame answer;
    if (!pending.empty() && pendingRequest.size() == requestLength &&
        std::equal(pendingRequest.begin(), pendingRequest.end(), request)) {
        // Reusing the kept answer avoids running the handler twice, which would repeat its side
        // effects, such as a queued indication. The explicit clear is needed because a moved-from
        // vector has no guaranteed content, and an empty one marks that nothing is waiting.
        answer = std::move(pending);
        pending.clear();
    } else {
        if (phone->trace)
            Print(phone->trace, "station -> phone:", request, requestLength);
        answer = Answer(*phone, Request(request, requestLength));
    }
    // Nothing is written and the request is not yet counted as answered. An answer of 300 bytes
    // with a capacity of 256 returns 300, and the repeated call with room for 300 copies it.
    if (answer.size() > capacity) {
        pending = std::move(answer);
        pendingRequest.assign(request, request + requestLength);
        return static_cast<DWORD>(pending.size());  // asked again with room enough
    }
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
