// The scripting API of the stand-in station library (station/phone_api.h): tests and the demo
// script the phone and read the journal of library calls.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "station/station_state.h"

using namespace station;

extern "C" {

// Scripts the simulated phone and reports what the library was asked to do. The setters store
// answers, a hook, failures, indications and options in the shared CStation, where the LQM entry
// points find them; the getters copy out journal entries and registrations by index. Each function
// takes m_lock for its access, so a count and a later index are separate snapshots. PhoneReset
// returns the script to its start but leaves registrations, pending deliveries and the worker
// alone, so a test that needs quiet calls PhoneWaitDelivered as well.
void PHONE_API PhoneReset(void)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    s.m_matching.clear();
    s.m_next.clear();
    s.m_hook = nullptr;
    s.m_hookContext = nullptr;
    s.m_afterReply.clear();
    s.m_failures.clear();
    s.m_options = 0;
    s.m_journal.clear();
    s.m_nextTransactionId = 1;
}

HRESULT PHONE_API PhoneAnswerNext(const BYTE* reply, DWORD length, DWORD flags)
{
    if ((!reply && length) || length > PHONE_MAX_MESSAGE)
        return E_INVALIDARG;
    // An empty reply is accepted only together with PHONE_NO_ANSWER; without that flag there would
    // be no message to deliver.
    if (length == 0 && !(flags & PHONE_NO_ANSWER))
        return E_INVALIDARG;
    Answer answer;
    if (length)
        answer.reply.assign(reply, reply + length);
    answer.flags = flags;
    CStation& s = Station();
    CLock lock(s.m_lock);
    s.m_next.push_back(std::move(answer));
    return S_OK;
}

HRESULT PHONE_API PhoneAnswerMatching(const BYTE* pattern, const BYTE* mask, DWORD patternLength, const BYTE* reply,
                                      DWORD length, DWORD flags, DWORD times)
{
    if ((!pattern && patternLength) || patternLength > PHONE_MAX_MESSAGE || (!reply && length) ||
        length > PHONE_MAX_MESSAGE || (length == 0 && !(flags & PHONE_NO_ANSWER)))
        return E_INVALIDARG;
    Answer answer;
    if (patternLength)
        answer.pattern.assign(pattern, pattern + patternLength);
    // The mask must be as long as the pattern. Left empty, it means that whole bytes are compared.
    if (mask && patternLength)
        answer.mask.assign(mask, mask + patternLength);
    if (length)
        answer.reply.assign(reply, reply + length);
    answer.flags = flags;
    answer.times = times;
    CStation& s = Station();
    CLock lock(s.m_lock);
    // Appended at the end, so when two patterns fit the same request the one added earlier takes
    // precedence.
    s.m_matching.push_back(std::move(answer));
    return S_OK;
}

void PHONE_API PhoneSetAnswerHook(PhoneAnswerHook hook, void* context)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    s.m_hook = hook;
    s.m_hookContext = context;
}

HRESULT PHONE_API PhoneSendIndication(const BYTE* bytes, DWORD length, DWORD when)
{
    if (!bytes || length == 0 || length > PHONE_MAX_MESSAGE)
        return E_INVALIDARG;
    if (when != PHONE_NOW && when != PHONE_AFTER_NEXT_REPLY && when != PHONE_AFTER_NEXT_REPLY_TO_SENDER)
        return E_INVALIDARG;
    CStation& s = Station();
    CLock lock(s.m_lock);
    Bytes indication(bytes, bytes + length);
    // An immediate indication goes through the filters now; a deferred one is filtered when it is
    // finally dispatched, against the registrations of that moment.
    if (when == PHONE_NOW)
        s.Dispatch(indication);
    else
        s.m_afterReply.push_back(CStation::AfterReply{std::move(indication), when == PHONE_AFTER_NEXT_REPLY_TO_SENDER});
    return S_OK;
}

void PHONE_API PhoneFailCall(DWORD call, HRESULT hr, DWORD count)
{
    // A zero count is ignored, so that every stored failure has at least one use left.
    if (count == 0)
        return;
    CStation& s = Station();
    CLock lock(s.m_lock);
    s.m_failures.push_back(Failure{call, hr, count});
}

void PHONE_API PhoneSetOptions(DWORD options)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    s.m_options = options;
}

BOOL PHONE_API PhoneWaitDelivered(DWORD timeoutMs)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    if (s.IsDeliveringThread(GetCurrentThreadId()))
        return FALSE;  // a callback cannot wait for itself
    // Computed once in 64 bits, so repeated wake-ups do not extend the time-out. With timeoutMs 0
    // the call merely tests: TRUE if nothing is pending, otherwise FALSE at once.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // Both lists must be empty: a message leaves m_deliveries before its callback runs and is then
    // visible in m_inFlight alone.
    while (!s.m_deliveries.empty() || !s.m_inFlight.empty()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return FALSE;
        SleepConditionVariableCS(&s.m_changed, &s.m_lock, static_cast<DWORD>(deadline - now));
    }
    return TRUE;
}

DWORD PHONE_API PhoneGetDeliveryThreadId(void)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    return s.m_worker ? s.m_worker->threadId : 0;
}

DWORD PHONE_API PhoneGetCallCount(void)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    return static_cast<DWORD>(s.m_journal.size());
}

BOOL PHONE_API PhoneGetCall(DWORD index, PhoneCallRecord* record)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    if (!record || index >= s.m_journal.size())
        return FALSE;
    *record = s.m_journal[index].info;
    return TRUE;
}

DWORD PHONE_API PhoneGetCallData(DWORD index, BYTE* buffer, DWORD capacity)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    if (index >= s.m_journal.size())
        return 0;
    // Returns the full length even when less was copied, so a null buffer can be used to ask for
    // the size. An unknown index gives 0, the same as an entry without data.
    const Bytes& data = s.m_journal[index].data;
    if (buffer)
        memcpy(buffer, data.data(), std::min<size_t>(capacity, data.size()));
    return static_cast<DWORD>(data.size());
}

DWORD PHONE_API PhoneGetRegistrationCount(void)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    return static_cast<DWORD>(s.m_registrations.size());
}

BOOL PHONE_API PhoneGetRegistration(DWORD index, PhoneRegistrationInfo* info)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    if (!info || index >= s.m_registrations.size())
        return FALSE;
    const Registration& r = *s.m_registrations[index];
    *info = PhoneRegistrationInfo{};
    info->handle = r.handle;
    // Handed out without AddRef: the pointer is borrowed and is covered by the library's reference
    // only while the registration lives.
    info->connection = r.connection;
    // Copies at most 63 characters and a terminator; an 80-character name arrives as its first 63.
    lstrcpynW(info->clientName, r.name.c_str(), static_cast<int>(sizeof(info->clientName) / sizeof(WCHAR)));
    info->objectId = r.objectId;
    info->objectIdFilter = r.objectIdFilter;
    info->objectIdReleased = r.objectIdReleased;
    info->filterWordCount = r.filterWordCount;
    info->hasCallback = r.callback != nullptr;
    info->queuedMessages = static_cast<DWORD>(r.queue.size());
    return TRUE;
}

}  // extern "C"
