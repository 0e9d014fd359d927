// The state of the stand-in station library, shared by its three parts: registrations and streams
// (registration.cpp), the phone endpoint that answers what is sent (phone.cpp), and the scripting
// API of station/phone_api.h (scripting.cpp).
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "station/phone_api.h"

namespace station {

typedef HRESULT(WINAPI* ReceivedCallback)(const BYTE* data, DWORD length, DWORD value, DWORD kind,
                                          void* context);

using Bytes = std::vector<BYTE>;

struct ByteTest {
    DWORD offset;
    BYTE value;
};

// A message taken by a registration goes one of two ways: with a callback set it becomes a
// Delivery for a worker thread, otherwise it waits in queue.
struct Registration {
    DWORD handle = 0;
    IUnknown* connection = nullptr;
    std::wstring name;
    BYTE objectId = 0;
    bool objectIdFilter = false;
    bool objectIdReleased = false;
    DWORD filterWordCount = 0;
    std::vector<ByteTest> filter;
    std::deque<Bytes> queue;
    ReceivedCallback callback = nullptr;
    void* context = nullptr;
};

// Refers to its registration by handle, not by pointer, and carries its own copy of the bytes, so
// it stays usable after the registration has been destroyed.
struct Delivery {
    DWORD handle;
    Bytes bytes;
    // As set when the message arrived; used once the registration is gone (early unregister).
    ReceivedCallback callback;
    void* context;
};

struct InFlight {
    DWORD handle;
    DWORD threadId;
};

struct Answer {
    Bytes pattern;
    Bytes mask;
    Bytes reply;
    DWORD flags = PHONE_ANSWER_DEFAULT;
    DWORD times = 0;  // matching answers: 0 = unlimited
};

// One scripted error for a given call; count is how many more times TakeFailure hands it out.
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
    bool stop = false;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
};

// Holds the section for the lifetime of a scope, so early returns release it too. Copying is
// disabled because a copy would leave the section a second time.
class CLock {
public:
    explicit CLock(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~CLock() { LeaveCriticalSection(&m_section); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

extern HMODULE g_module;

class CStation {
public:
    CStation()
    {
        InitializeCriticalSection(&m_lock);
        InitializeConditionVariable(&m_changed);
    }
    ~CStation() { DeleteCriticalSection(&m_lock); }

    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_changed;

    // Held through unique_ptr so that a pointer from Find stays good when the vector grows; it
    // dangles once that registration is removed.
    std::vector<std::unique_ptr<Registration>> m_registrations;
    std::deque<Delivery> m_deliveries;
    std::vector<InFlight> m_inFlight;
    Worker* m_worker = nullptr;

    DWORD m_nextHandle = 0x100;
    BYTE m_nextObjectId = 1;
    BYTE m_nextTransactionId = 1;

    std::vector<Answer> m_matching;
    std::deque<Answer> m_next;
    PhoneAnswerHook m_hook = nullptr;
    void* m_hookContext = nullptr;
    struct AfterReply {
        Bytes bytes;
        bool toSender;
    };
    std::vector<AfterReply> m_afterReply;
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

    // Uses up one count of the first entry for this call. An entry with count 2 fails two calls
    // and is then erased; a count of 0 wraps on the decrement and so keeps failing. Without a
    // match, hr is left untouched.
    bool TakeFailure(DWORD call, HRESULT* hr)
    {
        for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
            if (it->call != call)
                continue;
            *hr = it->hr;
            if (--it->count == 0)
                m_failures.erase(it);
            return true;
        }
        return false;
    }

    // A filter test on a byte past the end of the message fails rather than being skipped: with
    // objectIdFilter set, a 7-byte message is refused because index 7 does not exist. With no
    // filters, everything is accepted, even an empty message.
    static bool Accepts(const Registration& r, const Bytes& bytes)
    {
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
        // Each accepting registration gets its own copy, so one message can reach several.
        // Callback deliveries share a single deque, which keeps them in arrival order across
        // registrations.
        for (auto& r : m_registrations) {
            if (!Accepts(*r, bytes))
                continue;
            if (r->callback) {
                m_deliveries.push_back(Delivery{r->handle, bytes, r->callback, r->context});
                WakeAllConditionVariable(&m_changed);
            } else {
                r->queue.push_back(bytes);
            }
        }
    }

    // Passing the caller's own thread id as exceptThread leaves out a callback running on that
    // thread, so code called from inside a callback does not count itself as outstanding.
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

    // Continues from the last id instead of reusing the lowest free one. After 255 the counter
    // goes to 1, since 0 means no id was free. If 255 and 1 are taken, the search moves on to 2.
    BYTE NewObjectId()
    {
        for (int attempt = 0; attempt < 256; ++attempt) {
            BYTE id = m_nextObjectId++;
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

CStation& Station();

// A journal entry that is completed with the function's result.
class CCall {
public:
    // The thread id is taken here, so the object must be created on the thread making the call.
    CCall(DWORD call, DWORD handle) : m_station(Station())
    {
        m_record.info.call = call;
        m_record.info.handle = handle;
        m_record.info.threadId = GetCurrentThreadId();
    }
    void Value(int index, DWORD value) { m_record.info.value[index] = value; }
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
        // Entries are appended on completion, so overlapping calls appear in the order they
        // finished. The record is moved out, so call this once, after Value, Data and Handle.
        m_record.info.result = hr;
        m_station.m_journal.push_back(std::move(m_record));
        return hr;
    }

private:
    CStation& m_station;
    Record m_record;
};

}  // namespace station
