// Critical sections, their lock guard and the two threading models.
#pragma once

#include <windows.h>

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
