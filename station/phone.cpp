// The phone endpoint of the stand-in station library: what a sent frame gets back.

#include <windows.h>

#include "station/station_state.h"

namespace station {
namespace {

// Turns a sent request into the reply and follow-up messages that the station dispatches. LQMSend
// checks the call and looks for a scripted answer under the station lock, then asks the hook
// without the lock if no script answered. The chosen reply is stamped with values from the request
// according to its flags and dispatched with the lock held again. Messages queued in m_afterReply
// follow it.
void Stamp(Bytes& reply, const Bytes& request, DWORD flags)
{
    if ((flags & PHONE_ECHO_OBJECT_ID) && reply.size() > 7 && request.size() > 7)
        reply[7] = request[7];
    if ((flags & PHONE_ECHO_TRANSACTION) && reply.size() > 8 && request.size() > 8)
        reply[8] = request[8];
    // This runs after the plain echo, so it wins if both flags are set. The cast wraps, so 255
    // becomes 0.
    if ((flags & PHONE_OTHER_TRANSACTION) && reply.size() > 8 && request.size() > 8)
        reply[8] = static_cast<BYTE>(request[8] + 1);
    if ((flags & PHONE_SET_LENGTH) && reply.size() >= 6) {
        // The length leaves out the first six bytes and is stored high byte first: a reply of 300
        // bytes gives 294, stored as 0x01 0x26.
        const DWORD length = static_cast<DWORD>(reply.size() - 6);
        reply[4] = static_cast<BYTE>(length >> 8);
        reply[5] = static_cast<BYTE>(length);
    }
}

// Compares only the leading bytes covered by the pattern, so longer requests can match and an
// empty pattern matches every request. Only bits set in the mask count: with mask 0xF0, 0x2A
// matches 0x23.
bool Matches(const Answer& answer, const Bytes& request)
{
    if (request.size() < answer.pattern.size())
        return false;
    for (size_t i = 0; i < answer.pattern.size(); ++i) {
        const BYTE mask = answer.mask.empty() ? 0xFF : answer.mask[i];
        if ((request[i] & mask) != (answer.pattern[i] & mask))
            return false;
    }
    return true;
}

// The scripted answer for a request, if any. Lock held.
bool TakeScriptedAnswer(CStation& s, const Bytes& request, Answer* answer)
{
    for (auto it = s.m_matching.begin(); it != s.m_matching.end(); ++it) {
        if (!Matches(*it, request))
            continue;
        *answer = *it;
        // A count of 0 means no limit; a count of 2 answers twice and is then erased. The answer
        // was copied out above because erasing invalidates the entry.
        if (it->times != 0 && --it->times == 0)
            s.m_matching.erase(it);
        return true;
    }
    // These answers are used in order, one per request, whatever the request contains, and only
    // when no pattern matched.
    if (!s.m_next.empty()) {
        *answer = std::move(s.m_next.front());
        s.m_next.pop_front();
        return true;
    }
    return false;
}

// A hook result larger than the buffer is a request for more room: 3000 against the initial 1024
// grows the buffer and calls the hook once more. Zero means no answer, and so does a second result
// that still does not fit.
bool AskHook(PhoneAnswerHook hook, void* context, const Bytes& request, Answer* answer)
{
    DWORD flags = PHONE_ANSWER_DEFAULT;
    Bytes reply(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt so that flags set during a call that did not fit are not carried
        // over.
        flags = PHONE_ANSWER_DEFAULT;
        const DWORD length = hook(context, request.data(), static_cast<DWORD>(request.size()), reply.data(),
                                  static_cast<DWORD>(reply.size()), &flags);
        if (length == 0)
            return false;
        if (length <= reply.size()) {
            reply.resize(length);
            answer->reply = std::move(reply);
            answer->flags = flags;
            return true;
        }
        if (length > PHONE_MAX_MESSAGE)
            return false;
        reply.resize(length);
    }
    return false;
}
}  // namespace
}  // namespace station

using namespace station;

extern "C" {

HRESULT WINAPI LQMSend(DWORD handle, const BYTE* data, DWORD size, DWORD kind, DWORD arg5, DWORD timeout,
                       DWORD arg7, DWORD arg8, DWORD arg9, DWORD* sent)
{
    (void)sent;
    CStation& s = Station();
    Bytes request;
    Answer answer;
    bool answered = false;
    PhoneAnswerHook hook = nullptr;
    void* hookContext = nullptr;
    {
        CLock lock(s.m_lock);
        CCall call(PHONE_CALL_SEND, handle);
        const DWORD values[] = {kind, arg5, timeout, arg7, arg8, arg9};
        for (int i = 0; i < 6; ++i)
            call.Value(i, values[i]);
        // Data is recorded before the checks below, so a call they reject still leaves its bytes
        // on record, provided the size is within the limit.
        if (data && size <= PHONE_MAX_MESSAGE)
            call.Data(data, size);
        HRESULT hr;
        // A planned failure comes before the handle and argument checks and takes precedence over
        // their errors.
        if (s.TakeFailure(PHONE_CALL_SEND, &hr))
            return call.Finish(hr);
        if (!s.Find(handle))
            return call.Finish(E_HANDLE);
        if (!data)
            return call.Finish(E_POINTER);
        if (size == 0 || size > PHONE_MAX_MESSAGE)
            return call.Finish(E_INVALIDARG);
        request.assign(data, data + size);
        answered = TakeScriptedAnswer(s, request, &answer);
        // The hook and its context are read together under the lock, so they belong together when
        // the hook is called after the lock is released.
        hook = s.m_hook;
        hookContext = s.m_hookContext;
        call.Finish(S_OK);
    }
    if (!answered && hook)
        answered = AskHook(hook, hookContext, request, &answer);
    // A request without an answer still counts as sent, and m_afterReply stays queued.
    if (!answered || (answer.flags & PHONE_NO_ANSWER))
        return S_OK;
    Stamp(answer.reply, request, answer.flags);
    CLock lock(s.m_lock);
    s.Dispatch(answer.reply);
    std::vector<CStation::AfterReply> after;
    // The queue is emptied into a local list first, so entries added during Dispatch cannot
    // disturb this loop and wait for a later answered send.
    after.swap(s.m_afterReply);
    for (CStation::AfterReply& indication : after) {
        if (indication.toSender && indication.bytes.size() > 7 && request.size() > 7)
            indication.bytes[7] = request[7];
        s.Dispatch(indication.bytes);
    }
    return S_OK;
}
}  // extern "C"
