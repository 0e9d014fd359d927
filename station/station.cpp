// Stand-in station communication library: the LQM entry points over a simulated phone.
//
// One source for every variant (cmn_lqm.dll major 3/4/5, w_rp.dll with or without the reservation
// key); the variants differ only in their version resource and export list. Each loaded module is
// its own phone with its own registrations.
//
// Messages from the phone are offered to every registration whose filters accept them. A
// registration with a received-message callback gets them on the library's delivery thread;
// one without gets them in its receive queue. The delivery thread runs while any registration
// exists, and LQMUnregister returns only when no callback of that registration runs any more.

#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "station/phone_api.h"

namespace {

// Runs a complete simulated phone: client calls go in, scripted replies and indications come out.
// LQMSend journals the frame, gets an answer from TakeScriptedAnswer or AskHook, lets Stamp adapt
// it to the request, and passes it to Dispatch. Dispatch puts it in a registration's queue for
// LQMReceive, or in m_deliveries for DeliveryThread to hand to the callback. The shared state sits
// in one CStation guarded by m_lock; hooks and callbacks run with the lock released, and m_changed
// links the delivery thread with those waiting for it. LQMRegister must come first, as it yields
// the handle and starts the thread, and the last LQMUnregister stops that thread again.
typedef HRESULT(WINAPI* ReceivedCallback)(const BYTE* data, DWORD length, DWORD value, DWORD kind,
                                          void* context);

using Bytes = std::vector<BYTE>;

struct ByteTest {
    DWORD offset;
    BYTE value;
};

// Owned by m_registrations through a unique_ptr, so its address holds while the vector grows or
// shrinks. A pointer from Find may be used only while m_lock stays held, because LQMUnregister on
// another thread can destroy the object.
struct Registration {
    DWORD handle = 0;
    IUnknown* connection = nullptr;
    std::wstring name;
    BYTE objectId = 0;
    bool objectIdFilter = false;
    // Merely reported by PhoneGetRegistration; NewObjectId treats the id as taken until the
    // registration is gone.
    bool objectIdReleased = false;
    // Counts the words as passed, not the tests: two tests joined by AND are 9 words.
    DWORD filterWordCount = 0;
    std::vector<ByteTest> filter;
    std::deque<Bytes> queue;
    ReceivedCallback callback = nullptr;
    void* context = nullptr;
};

// Refers to the registration by handle, not by pointer, because it may be unregistered before the
// thread gets to the message.
struct Delivery {
    DWORD handle;
    Bytes bytes;
};

// A callback running right now with the lock released. The thread id lets LQMUnregister recognise
// that it was called from that callback.
struct InFlight {
    DWORD handle;
    DWORD threadId;
};

// Serves both answer lists. In m_next the pattern, mask and times play no part; in m_matching an
// empty mask means whole bytes are compared, otherwise it is as long as the pattern.
struct Answer {
    Bytes pattern;
    Bytes mask;
    Bytes reply;
    DWORD flags = PHONE_ANSWER_DEFAULT;
    DWORD times = 0;  // matching answers: 0 = unlimited
};

// count is at least 1 while stored, since PhoneFailCall ignores 0 and TakeFailure removes an entry
// that reaches it.
struct Failure {
    DWORD call;
    HRESULT hr;
    DWORD count;
};

struct Record {
    PhoneCallRecord info{};
    Bytes data;
};

// One delivery thread; a stopped one may still be finishing while its successor starts.
struct Worker {
    // Set by LQMUnregister and read by the thread, both under m_lock.
    bool stop = false;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
};

// Holds the section for a scope. DeliveryThread leaves and re-enters the section inside such a
// scope, so it must own it again before the scope ends. Copying is disabled because a second
// destructor would leave the section twice.
class CLock {
public:
    explicit CLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CLock() { LeaveCriticalSection(&m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

HMODULE g_module = nullptr;

// The state of one phone. Its methods do not lock; the caller holds m_lock around each of them and
// around direct access to the members.
class CStation {
public:
    CStation()
    {
        InitializeCriticalSection(&m_lock);
        InitializeConditionVariable(&m_changed);
    }
    ~CStation() { DeleteCriticalSection(&m_lock); }

    CRITICAL_SECTION m_lock;
    // Signalled when a delivery is queued, dropped or finished, and when a worker is told to stop.
    // Waiters want different things, so signals go to all of them and each rechecks its own
    // condition.
    CONDITION_VARIABLE m_changed;

    std::vector<std::unique_ptr<Registration>> m_registrations;
    std::deque<Delivery> m_deliveries;
    std::vector<InFlight> m_inFlight;
    Worker* m_worker = nullptr;

    // Counts upward and is not rewound by PhoneReset, so a handle kept after LQMUnregister does
    // not soon name a new registration.
    DWORD m_nextHandle = 0x100;
    BYTE m_nextObjectId = 1;
    BYTE m_nextTransactionId = 1;

    std::vector<Answer> m_matching;
    std::deque<Answer> m_next;
    PhoneAnswerHook m_hook = nullptr;
    void* m_hookContext = nullptr;
    // Held back until a request gets a reply; LQMSend then dispatches the whole list in the order
    // it was added.
    std::vector<Bytes> m_afterReply;
    std::vector<Failure> m_failures;
    DWORD m_options = 0;
    std::vector<Record> m_journal;

    Registration* Find(DWORD handle)
    {
        for (auto& r : m_registrations)
            if (r->handle == handle)
                return r.get();
        return nullptr;
    }

    // The oldest failure for the call applies first. Two uses of E_FAIL followed by one of E_ABORT
    // make the next three calls return E_FAIL, E_FAIL, E_ABORT.
    bool TakeFailure(DWORD call, HRESULT* hr)
    {
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->call != call)
                continue;
            *hr = it->hr;
            // Erasing invalidates the iterator, which is harmless only because the function
            // returns straight away.
            if (--it->count == 0)
                m_failures.erase(it);
            return true;
        }
        return false;
    }

    static bool Accepts(const Registration& r, const Bytes& bytes)
    {
        // Byte 7 exists only from 8 bytes up, so a shorter message is refused while the object-id
        // filter is on.
        if (r.objectIdFilter && (bytes.size() <= 7 || bytes[7] != r.objectId))
            return false;
        for (const ByteTest& test : r.filter)
            if (bytes.size() <= test.offset || bytes[test.offset] != test.value)
                return false;
        return true;
    }

    // Hands a message from the phone to every registration that takes it. Lock held.
    void Dispatch(const Bytes& bytes)
    {
        for (auto& r : m_registrations) {
            if (!Accepts(*r, bytes))
                continue;
            // The route is fixed here, at dispatch: a callback set later does not pull messages
            // out of the queue. Each accepting registration gets its own copy of the bytes.
            if (r->callback) {
                m_deliveries.push_back(Delivery{r->handle, bytes});
                WakeAllConditionVariable(&m_changed);
            } else {
                r->queue.push_back(bytes);
            }
        }
    }

    // The excepted thread is the caller, whose own callback cannot end while it waits here.
    bool InFlightFor(DWORD handle, DWORD exceptThread) const
    {
        for (const InFlight& f : m_inFlight)
            if (f.handle == handle && f.threadId != exceptThread)
                return true;
        return false;
    }

    bool IsDeliveringThread(DWORD threadId) const
    {
        for (const InFlight& f : m_inFlight)
            if (f.threadId == threadId)
                return true;
        return false;
    }

    // Picks the next unused id from 1 to 255, going round so that a freed id is not reused at
    // once. Returns 0 when 255 registrations hold all of them. 256 attempts are enough for a full
    // round from any start.
    BYTE NewObjectId()
    {
        for (int attempt = 0; attempt < 256; ++attempt) {
            BYTE id = m_nextObjectId++;
            // After 255 the byte wraps to 0, which means "none" to LQMRegister, so the sequence
            // continues with 1.
            if (m_nextObjectId == 0)
                m_nextObjectId = 1;
            if (id == 0)
                continue;
            bool used = false;
            for (auto& r : m_registrations)
                used = used || r->objectId == id;
            if (!used)
                return id;
        }
        return 0;
    }
};

CStation& Station()
{
    static CStation station;
    return station;
}

// A journal entry that is completed with the function's result.
class CCall {
public:
    CCall(DWORD call, DWORD handle) : m_station(Station())
    {
        m_record.info.call = call;
        m_record.info.handle = handle;
        m_record.info.threadId = GetCurrentThreadId();
    }
    // index must be 0 to 5, the size of the value array.
    void Value(int index, DWORD value) { m_record.info.value[index] = value; }
    // Copies the bytes at once, so the entry does not depend on the caller's buffer afterwards.
    void Data(const void* data, DWORD length)
    {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        m_record.data.assign(bytes, bytes + length);
        m_record.info.dataLength = length;
    }
    void Handle(DWORD handle) { m_record.info.handle = handle; }

    // Lock held by the caller.
    HRESULT Finish(HRESULT hr)
    {
        // The record is moved into the journal, so Finish comes last and once per call. Entries
        // therefore stand in the order in which calls finish: what a callback does while
        // LQMUnregister waits for it appears before the UNREGISTER entry.
        m_record.info.result = hr;
        m_station.m_journal.push_back(std::move(m_record));
        return hr;
    }

private:
    CStation& m_station;
    Record m_record;
};

// Adapts a reply to its request. A step whose byte is missing in either message is skipped, so
// short replies pass unchanged.
void Stamp(Bytes& reply, const Bytes& request, DWORD flags)
{
    if ((flags & PHONE_ECHO_OBJECT_ID) && reply.size() > 7 && request.size() > 7)
        reply[7] = request[7];
    if ((flags & PHONE_ECHO_TRANSACTION) && reply.size() > 8 && request.size() > 8)
        reply[8] = request[8];
    // Comes after the echo, so it wins when both flags are set. Request byte 255 gives 0.
    if ((flags & PHONE_OTHER_TRANSACTION) && reply.size() > 8 && request.size() > 8)
        reply[8] = static_cast<BYTE>(request[8] + 1);
    // The length field leaves out the first six bytes: a 300-byte reply gets 294, stored as 0x01
    // 0x26. Two bytes hold only the low 16 bits of the length.
    if ((flags & PHONE_SET_LENGTH) && reply.size() >= 6) {
        const DWORD length = static_cast<DWORD>(reply.size() - 6);
        reply[4] = static_cast<BYTE>(length >> 8);
        reply[5] = static_cast<BYTE>(length);
    }
}

bool Matches(const Answer& answer, const Bytes& request)
{
    if (request.size() < answer.pattern.size())
        return false;
    for (size_t i = 0; i < answer.pattern.size(); ++i) {
        // With pattern 0x42 and mask 0xF0 a request byte 0x4F matches, as both sides reduce to
        // 0x40. Request bytes beyond the pattern are not looked at.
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
        // times 0 skips the countdown and keeps the answer for good. Otherwise the entry goes with
        // its last use, which is why it was copied above and not moved.
        if (it->times != 0 && --it->times == 0)
            s.m_matching.erase(it);
        return true;
    }
    // Reached only when no pattern matched, so a matching answer does not use up the queue.
    if (!s.m_next.empty()) {
        *answer = std::move(s.m_next.front());
        s.m_next.pop_front();
        return true;
    }
    return false;
}

// Runs the hook without the lock, giving it 1024 bytes first and, if it returns more, one second
// call with a buffer of that size. A hook that returns 3000 is called again with capacity 3000; if
// it then asks for still more, the request goes unanswered.
bool AskHook(PhoneAnswerHook hook, void* context, const Bytes& request, Answer* answer)
{
    DWORD flags = PHONE_ANSWER_DEFAULT;
    Bytes reply(1024);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Reset for each attempt, so flags changed by the first call do not carry over to the
        // second.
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

// Takes one message at a time from m_deliveries, so callbacks made by this thread follow the order
// of dispatch. The lock is held except during the callback itself.
DWORD WINAPI DeliveryThread(void* parameter)
{
    Worker* worker = static_cast<Worker*>(parameter);
    CStation& s = Station();
    {
        CLock lock(s.m_lock);
        for (;;) {
            while (!worker->stop && s.m_deliveries.empty())
                SleepConditionVariableCS(&s.m_changed, &s.m_lock, INFINITE);
            // stop is set when the last registration has gone, and LQMUnregister has removed its
            // deliveries by then. Anything queued afterwards belongs to a newer registration and
            // is left to its worker.
            if (worker->stop)
                break;
            Delivery delivery = std::move(s.m_deliveries.front());
            s.m_deliveries.pop_front();
            Registration* r = s.Find(delivery.handle);
            // The registration may have gone or lost its callback since the message was queued,
            // and then the message is discarded. Waiters are woken because the list may now be
            // empty.
            if (!r || !r->callback) {
                WakeAllConditionVariable(&s.m_changed);
                continue;
            }
            const ReceivedCallback callback = r->callback;
            void* const context = r->context;
            s.m_inFlight.push_back(InFlight{delivery.handle, GetCurrentThreadId()});
            // Other threads must be able to use the library during the callback. If the lock were
            // kept, a callback waiting for such a thread would deadlock.
            LeaveCriticalSection(&s.m_lock);
            callback(delivery.bytes.data(), static_cast<DWORD>(delivery.bytes.size()), PHONE_RECEIVE_VALUE,
                     PHONE_RECEIVE_KIND, context);
            EnterCriticalSection(&s.m_lock);
            for (auto it = s.m_inFlight.begin(); it != s.m_inFlight.end(); ++it) {
                if (it->threadId == GetCurrentThreadId()) {
                    s.m_inFlight.erase(it);
                    break;
                }
            }
            // The finished callback may be what LQMUnregister or PhoneWaitDelivered is waiting
            // for.
            WakeAllConditionVariable(&s.m_changed);
        }
    }
    // The thread's handle is not closed here; LQMUnregister took it over when it set stop.
    delete worker;
    // The thread holds its own reference to the module, so an unload cannot pull the code from
    // under it.
    FreeLibraryAndExitThread(g_module, 0);
    return 0;
}

// Lock held.
HRESULT StartWorker(CStation& s)
{
    if (s.m_worker)
        return S_OK;
    HMODULE self = nullptr;
    // Takes an extra module reference on behalf of the thread about to start. Each path from here
    // must hand it on to the thread or give it back.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeliveryThread),
                            &self))
        return HRESULT_FROM_WIN32(GetLastError());
    auto worker = std::make_unique<Worker>();
    worker->thread = CreateThread(nullptr, 0, DeliveryThread, worker.get(), CREATE_SUSPENDED, &worker->threadId);
    if (!worker->thread) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        FreeLibrary(self);
        return hr;
    }
    // Ownership leaves the unique_ptr here; from now on the thread deletes the Worker when it
    // stops.
    s.m_worker = worker.release();
    ResumeThread(s.m_worker->thread);
    return S_OK;
}

HRESULT NotImplemented(const char* name, DWORD handle)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_OTHER, handle);
    call.Data(name, static_cast<DWORD>(strlen(name)));
    return call.Finish(E_NOTIMPL);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // DeliveryThread later frees this handle, which names the same module that StartWorker
        // referenced.
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// ---- LQM entry points ---------------------------------------------------------------------------

HRESULT WINAPI LQMRegister(IUnknown* connection, DWORD* handle, const WCHAR* clientName, DWORD flags)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_REGISTER, 0);
    call.Value(0, flags);
    if (clientName)
        call.Data(clientName, static_cast<DWORD>(wcslen(clientName) * sizeof(WCHAR)));
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_REGISTER, &hr))
        return call.Finish(hr);
    if (!connection || !handle || !clientName)
        return call.Finish(E_POINTER);
    // Choosing an id reserves nothing until the registration is stored. If a later step fails, the
    // id is merely passed over for this round.
    const BYTE objectId = s.NewObjectId();
    if (objectId == 0)
        return call.Finish(E_OUTOFMEMORY);
    hr = StartWorker(s);
    if (FAILED(hr))
        return call.Finish(hr);
    auto r = std::make_unique<Registration>();
    r->handle = s.m_nextHandle++;
    r->connection = connection;
    r->name = clientName;
    r->objectId = objectId;
    // Balanced by the Release at the end of LQMUnregister, so the connection outlives the
    // registration.
    connection->AddRef();
    *handle = r->handle;
    call.Handle(r->handle);
    // r is null after the move, so its handle has to be read before this line.
    s.m_registrations.push_back(std::move(r));
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMUnregister(DWORD handle)
{
    CStation& s = Station();
    IUnknown* connection = nullptr;
    HANDLE joinThread = nullptr;
    HRESULT result;
    {
        CLock lock(s.m_lock);
        CCall call(PHONE_CALL_UNREGISTER, handle);
        HRESULT hr;
        if (s.TakeFailure(PHONE_CALL_UNREGISTER, &hr))
            return call.Finish(hr);
        auto it = std::find_if(s.m_registrations.begin(), s.m_registrations.end(),
                               [handle](const std::unique_ptr<Registration>& r) { return r->handle == handle; });
        if (it == s.m_registrations.end())
            return call.Finish(E_HANDLE);
        connection = (*it)->connection;
        s.m_registrations.erase(it);
        // Pending messages are dropped before the wait, so at most a callback that has already
        // begun can still run for this handle.
        s.m_deliveries.erase(std::remove_if(s.m_deliveries.begin(), s.m_deliveries.end(),
                                            [handle](const Delivery& d) { return d.handle == handle; }),
                             s.m_deliveries.end());
        // A callback of this registration that runs on the delivery thread finishes first, unless
        // it is the caller itself.
        const DWORD self = GetCurrentThreadId();
        // The sleep releases m_lock, which the delivery thread needs to take its entry out of
        // m_inFlight. A callback that unregisters itself is excepted, or it would wait for its own
        // end.
        while (s.InFlightFor(handle, self))
            SleepConditionVariableCS(&s.m_changed, &s.m_lock, INFINITE);
        // The last registration takes the worker with it. m_worker is cleared under the lock, so a
        // registration made while the old thread winds down starts its own.
        if (s.m_registrations.empty() && s.m_worker) {
            Worker* worker = s.m_worker;
            s.m_worker = nullptr;
            worker->stop = true;
            WakeAllConditionVariable(&s.m_changed);
            if (worker->threadId == self)
                CloseHandle(worker->thread);  // it ends itself after this callback returns
            else
                joinThread = worker->thread;
        }
        result = call.Finish(S_OK);
    }
    // Waits without m_lock, which the thread must take to see stop. Once the join returns, the
    // thread has ended and dropped its module reference, so the caller can unload the library.
    if (joinThread) {
        WaitForSingleObject(joinThread, INFINITE);
        CloseHandle(joinThread);
    }
    if (connection)
        connection->Release();
    return result;
}

// Works in two locked stages with the hook between them: first journal, check and look for a
// scripted answer, then deliver. S_OK means the frame was taken, not that it was answered; a
// missing answer shows when the sender receives and gets PHONE_E_TIMEOUT.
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
        // Recorded before the checks so that refused frames appear in the journal as well; one
        // above the size limit is listed without its bytes.
        if (data && size <= PHONE_MAX_MESSAGE)
            call.Data(data, size);
        HRESULT hr;
        if (s.TakeFailure(PHONE_CALL_SEND, &hr))
            return call.Finish(hr);
        if (!s.Find(handle))
            return call.Finish(E_HANDLE);
        if (!data)
            return call.Finish(E_POINTER);
        if (size == 0 || size > PHONE_MAX_MESSAGE)
            return call.Finish(E_INVALIDARG);
        // Copied because the answer is worked out after the lock is released, and the hook and
        // Stamp both read the request.
        request.assign(data, data + size);
        answered = TakeScriptedAnswer(s, request, &answer);
        // Hook and context are copied together under the lock, so a change made by another thread
        // cannot pair one hook with another's context.
        hook = s.m_hook;
        hookContext = s.m_hookContext;
        // Journalled before the hook runs or the reply goes out, so the SEND entry precedes those
        // of any calls that they lead to.
        call.Finish(S_OK);
    }
    if (!answered && hook)
        answered = AskHook(hook, hookContext, request, &answer);
    // With PHONE_NO_ANSWER the messages in m_afterReply stay put and wait for a request that does
    // get a reply.
    if (!answered || (answer.flags & PHONE_NO_ANSWER))
        return S_OK;
    Stamp(answer.reply, request, answer.flags);
    CLock lock(s.m_lock);
    // The reply is offered to all registrations, not just the sender's. If the sender unregistered
    // during the hook, it simply is no longer among them.
    s.Dispatch(answer.reply);
    std::vector<Bytes> after;
    // The whole list is taken at once and left empty, so each message goes out once. The lock is
    // still held from the reply, hence nothing can slip in between.
    after.swap(s.m_afterReply);
    for (const Bytes& indication : after)
        s.Dispatch(indication);
    return S_OK;
}

HRESULT WINAPI LQMCancelSend(DWORD handle)
{
    return NotImplemented("LQMCancelSend", handle);
}

HRESULT WINAPI LQMReceive(DWORD handle, BYTE** buffer, DWORD* capacity, DWORD* length, DWORD* value, DWORD* kind,
                          DWORD timeout, DWORD arg8, DWORD arg9, DWORD arg10)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_RECEIVE, handle);
    call.Value(0, timeout);
    call.Value(1, arg8);
    call.Value(2, arg9);
    call.Value(3, arg10);
    if (capacity) {
        call.Value(4, *capacity);
        call.Value(5, *capacity);
    }
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_RECEIVE, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    if (!buffer || !capacity || !length || !value || !kind)
        return call.Finish(E_POINTER);
    // The time-out argument is just journalled. The outputs are left untouched on this path.
    if (r->queue.empty())
        return call.Finish(PHONE_E_TIMEOUT);
    const Bytes& message = r->queue.front();
    const DWORD size = static_cast<DWORD>(message.size());
    DWORD copy = size;
    // A null *buffer takes this branch whatever the capacity says, and gets a fresh block of the
    // message's size. The block belongs to the caller and comes from the process heap, so it is
    // freed with HeapFree.
    if (size > *capacity || !*buffer) {
        if (s.m_options & PHONE_OPTION_NO_GROW) {
            copy = *buffer ? *capacity : 0;
        } else {
            // The caller's buffer is process-heap memory: grow it and tell the caller both.
            void* grown = *buffer ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, *buffer, size)
                                  : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
            if (!grown)
                return call.Finish(E_OUTOFMEMORY);
            *buffer = static_cast<BYTE*>(grown);
            *capacity = size;
        }
    }
    if (copy)
        memcpy(*buffer, message.data(), copy);
    *length = size;
    *value = PHONE_RECEIVE_VALUE;
    *kind = PHONE_RECEIVE_KIND;
    call.Value(5, *capacity);
    // Journals the full message even when PHONE_OPTION_NO_GROW cut the copy short. It must precede
    // the pop, which destroys the message.
    call.Data(message.data(), size);
    r->queue.pop_front();
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMClearBuffer(DWORD handle)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_CLEAR_BUFFER, handle);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_CLEAR_BUFFER, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    // Counted before clearing. Messages waiting in m_deliveries for a callback are not touched.
    call.Value(0, static_cast<DWORD>(r->queue.size()));
    r->queue.clear();
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMCancelReceive(DWORD handle)
{
    return NotImplemented("LQMCancelReceive", handle);
}

HRESULT WINAPI LQMDefineFilter(DWORD handle, const DWORD* words, DWORD count)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_DEFINE_FILTER, handle);
    call.Value(0, count);
    if (words && count <= 1024)
        call.Data(words, count * sizeof(DWORD));
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_DEFINE_FILTER, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    if (count != 0 && !words)
        return call.Finish(E_POINTER);
    // OFFSET n EQUALS v, joined by AND.
    std::vector<ByteTest> filter;
    DWORD i = 0;
    while (i < count) {
        if (!filter.empty()) {
            if (words[i] != PHONE_FILTER_AND)
                return call.Finish(E_INVALIDARG);
            ++i;
        }
        // An offset at or above PHONE_MAX_MESSAGE could not match any message, and a value above
        // 0xFF does not fit in a byte, so both are refused as malformed.
        if (i + 4 > count || words[i] != PHONE_FILTER_OFFSET || words[i + 2] != PHONE_FILTER_EQUALS ||
            words[i + 1] >= PHONE_MAX_MESSAGE || words[i + 3] > 0xFF)
            return call.Finish(E_INVALIDARG);
        filter.push_back(ByteTest{words[i + 1], static_cast<BYTE>(words[i + 3])});
        i += 4;
    }
    r->filter = std::move(filter);
    r->filterWordCount = count;
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMEnableUserFilter(DWORD handle, BYTE)
{
    return NotImplemented("LQMEnableUserFilter", handle);
}

HRESULT WINAPI LQMClearFilter(DWORD handle)
{
    return NotImplemented("LQMClearFilter", handle);
}

HRESULT WINAPI LQMSubscribeEvents(DWORD handle, DWORD)
{
    return NotImplemented("LQMSubscribeEvents", handle);
}

HRESULT WINAPI LQMUnSubscribeEvents(DWORD handle, DWORD)
{
    return NotImplemented("LQMUnSubscribeEvents", handle);
}

HRESULT WINAPI LQMSetOnSentCallBack(DWORD handle, void*, void*)
{
    return NotImplemented("LQMSetOnSentCallBack", handle);
}

HRESULT WINAPI LQMReleaseCallBack(DWORD handle)
{
    return NotImplemented("LQMReleaseCallBack", handle);
}

HRESULT WINAPI LQMGetObjectID(DWORD handle, BYTE* objectId)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_GET_OBJECT_ID, handle);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_GET_OBJECT_ID, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    if (!objectId)
        return call.Finish(E_POINTER);
    *objectId = r->objectId;
    call.Value(0, r->objectId);
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMEnableObjectIDFilter(DWORD handle, BYTE on)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_ENABLE_OBJECT_ID_FILTER, handle);
    call.Value(0, on);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_ENABLE_OBJECT_ID_FILTER, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    // Applies to messages dispatched from now on; those already queued are not filtered again.
    r->objectIdFilter = on != 0;
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMReleaseObjectID(DWORD handle)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_RELEASE_OBJECT_ID, handle);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_RELEASE_OBJECT_ID, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    r->objectIdReleased = true;
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMGetUTID(BYTE* id)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_GET_UTID, 0);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_GET_UTID, &hr))
        return call.Finish(hr);
    if (!id)
        return call.Finish(E_POINTER);
    *id = s.m_nextTransactionId++;
    // Transaction ids run from 1 to 255 and start over at 1. They are shared by all clients of the
    // module.
    if (s.m_nextTransactionId == 0)
        s.m_nextTransactionId = 1;
    call.Value(0, *id);
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMSetOnReceivedCallBack(DWORD handle, ReceivedCallback callback, void* context)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_SET_ON_RECEIVED_CALLBACK, handle);
    call.Value(0, callback ? 1 : 0);
    HRESULT hr;
    if (s.TakeFailure(PHONE_CALL_SET_ON_RECEIVED_CALLBACK, &hr))
        return call.Finish(hr);
    Registration* r = s.Find(handle);
    if (!r)
        return call.Finish(E_HANDLE);
    // Set as a pair under the lock, so the delivery thread cannot see a new callback with an old
    // context.
    r->callback = callback;
    r->context = context;
    return call.Finish(S_OK);
}

HRESULT WINAPI LQMGetRxMessageCount(DWORD handle, DWORD*)
{
    return NotImplemented("LQMGetRxMessageCount", handle);
}

HRESULT WINAPI LQMEnableTimeStamp(DWORD handle, BYTE)
{
    return NotImplemented("LQMEnableTimeStamp", handle);
}

HRESULT WINAPI LQMSetReservationKey(DWORD handle, DWORD)
{
    return NotImplemented("LQMSetReservationKey", handle);
}

// ---- phone control ------------------------------------------------------------------------------

void PHONE_API PhoneReset(void)
{
    // Handles and object ids keep counting, since live registrations still use theirs. Deliveries
    // already queued are made as usual.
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
    // An entry with PHONE_NO_ANSWER still uses up its turn: it consumes one request, which then
    // stays unanswered.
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
    // An empty pattern is valid and matches every request. Added with times 0, it keeps answers
    // added after it, those in m_next and the hook from being reached.
    if ((!pattern && patternLength) || patternLength > PHONE_MAX_MESSAGE || (!reply && length) ||
        length > PHONE_MAX_MESSAGE || (length == 0 && !(flags & PHONE_NO_ANSWER)))
        return E_INVALIDARG;
    Answer answer;
    if (patternLength)
        answer.pattern.assign(pattern, pattern + patternLength);
    if (mask && patternLength)
        answer.mask.assign(mask, mask + patternLength);
    if (length)
        answer.reply.assign(reply, reply + length);
    answer.flags = flags;
    answer.times = times;
    CStation& s = Station();
    CLock lock(s.m_lock);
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
    if (when != PHONE_NOW && when != PHONE_AFTER_NEXT_REPLY)
        return E_INVALIDARG;
    CStation& s = Station();
    CLock lock(s.m_lock);
    Bytes indication(bytes, bytes + length);
    // Dispatch only queues and never runs a callback itself, so a hook or a callback may send an
    // indication from inside its own call.
    if (when == PHONE_NOW)
        s.Dispatch(indication);
    else
        s.m_afterReply.push_back(std::move(indication));
    return S_OK;
}

void PHONE_API PhoneFailCall(DWORD call, HRESULT hr, DWORD count)
{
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
    // The calling callback is itself listed in m_inFlight, so the loop below could end only by
    // time-out.
    if (s.IsDeliveringThread(GetCurrentThreadId()))
        return FALSE;  // a callback cannot wait for itself
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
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
    // 0 also once the last registration has gone, even if the old thread is still running its
    // final callback.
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
    const Bytes& data = s.m_journal[index].data;
    // Copies the smaller of the two sizes; comparing the returned length with capacity tells the
    // caller whether bytes were cut off.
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
    // Indexes close up when a registration goes: with three live, removing index 0 turns index 1
    // into 0. A caller walking the list should not unregister on the way.
    if (!info || index >= s.m_registrations.size())
        return FALSE;
    const Registration& r = *s.m_registrations[index];
    *info = PhoneRegistrationInfo{};
    info->handle = r.handle;
    info->connection = r.connection;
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
