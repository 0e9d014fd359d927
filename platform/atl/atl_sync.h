// Critical sections, their lock guard and the two threading models.
#pragma once

#include <windows.h>

#include <cstddef>

namespace ATL {

// A critical section the owner initialises and deletes itself (Init/Term), for objects whose
// lifetime is managed explicitly, such as the module.
class CComCriticalSection {
public:
    CComCriticalSection() = default;
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;

    HRESULT Init()
    {
        InitializeCriticalSection(&m_sec);
        return S_OK;
    }
    void Term() { DeleteCriticalSection(&m_sec); }
    void Lock() { EnterCriticalSection(&m_sec); }
    void Unlock() { LeaveCriticalSection(&m_sec); }

private:
    CRITICAL_SECTION m_sec{};
};

// A critical section that lives exactly as long as its owner.
class CComAutoCriticalSection {
public:
    CComAutoCriticalSection() { InitializeCriticalSection(&m_sec); }
    ~CComAutoCriticalSection() { DeleteCriticalSection(&m_sec); }
    CComAutoCriticalSection(const CComAutoCriticalSection&) = delete;
    CComAutoCriticalSection& operator=(const CComAutoCriticalSection&) = delete;

    void Lock() { EnterCriticalSection(&m_sec); }
    void Unlock() { LeaveCriticalSection(&m_sec); }

private:
    CRITICAL_SECTION m_sec;
};

// The single-threaded model's "critical section": there is nothing to exclude.
class CComFakeCriticalSection {
public:
    void Lock() {}
    void Unlock() {}
};

// Holds anything with Lock()/Unlock() (a critical section or a COM object) for one scope.
template <class Lockable>
class CComCritSecLock {
public:
    explicit CComCritSecLock(Lockable& target) : m_target(target) { m_target.Lock(); }
    ~CComCritSecLock() { m_target.Unlock(); }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

private:
    Lockable& m_target;
};

// Lets calls through to a target until the target's owner closes the gate. Close waits for the
// calls in progress on other threads (a call on the closing thread itself is not waited for, so
// a handler may close its own gate), and every later call is turned away. No lock is held while
// a call runs: the gate only counts.
//
//   ATL::CCallGate::Pass pass(m_gate);
//   if (pass)
//       target->Handle(...);
class CCallGate {
public:
    CCallGate()
    {
        InitializeCriticalSection(&m_lock);
        InitializeConditionVariable(&m_left);
    }
    ~CCallGate() { DeleteCriticalSection(&m_lock); }
    CCallGate(const CCallGate&) = delete;
    CCallGate& operator=(const CCallGate&) = delete;

    class Pass {
    public:
        explicit Pass(CCallGate& gate) : m_gate(gate), m_entered(gate.Enter()) {}
        ~Pass()
        {
            if (m_entered)
                m_gate.Leave();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        explicit operator bool() const { return m_entered; }

    private:
        CCallGate& m_gate;
        bool m_entered;
    };

    void Close()
    {
        const DWORD self = GetCurrentThreadId();
        EnterCriticalSection(&m_lock);
        m_open = false;
        while (m_calls > CallsOf(self))
            SleepConditionVariableCS(&m_left, &m_lock, INFINITE);
        LeaveCriticalSection(&m_lock);
    }

    bool IsOpen()
    {
        EnterCriticalSection(&m_lock);
        const bool open = m_open;
        LeaveCriticalSection(&m_lock);
        return open;
    }

private:
    // Calls nest at most this deep per thread and run on at most this many threads at once
    // before the closing thread stops telling its own calls apart (it then waits for all).
    static constexpr std::size_t kTracked = 8;

    bool Enter()
    {
        EnterCriticalSection(&m_lock);
        const bool open = m_open;
        if (open) {
            ++m_calls;
            Track(GetCurrentThreadId(), 1);
        }
        LeaveCriticalSection(&m_lock);
        return open;
    }

    void Leave()
    {
        EnterCriticalSection(&m_lock);
        --m_calls;
        Track(GetCurrentThreadId(), -1);
        LeaveCriticalSection(&m_lock);
        WakeAllConditionVariable(&m_left);
    }

    // Lock held.
    void Track(DWORD thread, int change)
    {
        for (Caller& caller : m_callers) {
            if (caller.thread == thread && caller.calls > 0) {
                caller.calls += change;
                return;
            }
        }
        if (change < 0)
            return;
        for (Caller& caller : m_callers) {
            if (caller.calls == 0) {
                caller.thread = thread;
                caller.calls = 1;
                return;
            }
        }
    }
    long CallsOf(DWORD thread) const
    {
        for (const Caller& caller : m_callers)
            if (caller.thread == thread && caller.calls > 0)
                return caller.calls;
        return 0;
    }

    struct Caller {
        DWORD thread = 0;
        long calls = 0;
    };

    CRITICAL_SECTION m_lock;
    CONDITION_VARIABLE m_left;
    bool m_open = true;
    long m_calls = 0;
    Caller m_callers[kTracked];
};

struct CComMultiThreadModel {
    static ULONG Increment(LONG* value) { return static_cast<ULONG>(InterlockedIncrement(value)); }
    static ULONG Decrement(LONG* value) { return static_cast<ULONG>(InterlockedDecrement(value)); }
    using AutoCriticalSection = CComAutoCriticalSection;
};

struct CComSingleThreadModel {
    static ULONG Increment(LONG* value) { return static_cast<ULONG>(++*value); }
    static ULONG Decrement(LONG* value) { return static_cast<ULONG>(--*value); }
    using AutoCriticalSection = CComFakeCriticalSection;
};

}  // namespace ATL
