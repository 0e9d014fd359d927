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
#include <memory>

#include "station/station_state.h"

namespace station {

// Implements registration, receiving, filtering and callback setup over the single CStation, plus
// the thread that runs received-message callbacks. LQMRegister creates a Registration and, through
// StartWorker, the delivery thread if none is active; DeliveryThread then pops m_deliveries and
// calls back with m_lock released, while LQMReceive takes messages straight from a registration's
// own queue. The entry points that do real work share one frame: take m_lock, open a CCall, let
// TakeFailure pre-empt the work, check handle and pointers, act, and return through Finish. The
// condition variable m_changed both wakes the thread and tells LQMUnregister that a callback has
// ended. A caller registers first, uses the handle, and unregisters last.
HMODULE g_module = nullptr;

CStation& Station()
{
    static CStation station;
    return station;
}

namespace {

// Each pass takes the front Delivery, resolves its callback, marks it in m_inFlight and makes the
// call with m_lock released. The thread deletes its own Worker on the way out, so once stop is set
// nobody else may touch the Worker after letting go of the lock.
DWORD WINAPI DeliveryThread(void* parameter)
{
    Worker* worker = static_cast<Worker*>(parameter);
    CStation& s = Station();
    {
        CLock lock(s.m_lock);
        for (;;) {
            // Rechecked in a loop because m_changed is signalled for several reasons and may also
            // wake spuriously. The sleep gives up m_lock, which is what lets other threads add
            // deliveries.
            while (!worker->stop && s.m_deliveries.empty())
                SleepConditionVariableCS(&s.m_changed, &s.m_lock, INFINITE);
            const bool early = (s.m_options & PHONE_OPTION_EARLY_UNREGISTER) != 0;
            // Stopped: done, unless early unregistering left deliveries to make.
            if (worker->stop && (!early || s.m_deliveries.empty()))
                break;
            Delivery delivery = std::move(s.m_deliveries.front());
            s.m_deliveries.pop_front();
            // The callback is looked up now, not when the message was queued, so a callback
            // replaced in between receives it. Both pointers are copied because r may be destroyed
            // once the lock is dropped.
            Registration* r = s.Find(delivery.handle);
            ReceivedCallback callback = r ? r->callback : nullptr;
            void* context = r ? r->context : nullptr;
            // The registration is already gone, so the callback and context stored in the delivery
            // itself are used.
            if (!r && early) {
                callback = delivery.callback;
                context = delivery.context;
            }
            // With nobody to call, the message is dropped; it does not move to the receive queue.
            // The wake is still needed because this pop may have emptied m_deliveries, which
            // PhoneWaitDelivered waits for.
            if (!callback) {
                WakeAllConditionVariable(&s.m_changed);
                continue;
            }
            // Recorded before the lock is dropped, so a popped message whose callback is still due
            // shows up in m_inFlight. LQMUnregister and PhoneWaitDelivered depend on seeing it
            // there.
            s.m_inFlight.push_back(InFlight{delivery.handle, GetCurrentThreadId()});
            LeaveCriticalSection(&s.m_lock);
            callback(delivery.bytes.data(), static_cast<DWORD>(delivery.bytes.size()), PHONE_RECEIVE_VALUE,
                     PHONE_RECEIVE_KIND, context);
            EnterCriticalSection(&s.m_lock);
            // Searched by thread id, since another delivery thread that is still finishing may
            // have changed the vector while the lock was open. A thread has one entry at a time,
            // so the first match is its own.
            for (auto it = s.m_inFlight.begin(); it != s.m_inFlight.end(); ++it) {
                if (it->threadId == GetCurrentThreadId()) {
                    s.m_inFlight.erase(it);
                    break;
                }
            }
            WakeAllConditionVariable(&s.m_changed);
        }
    }
    delete worker;
    // The thread holds its own reference to the module, so an unload cannot pull the code from
    // under it.
    FreeLibraryAndExitThread(g_module, 0);
    // Not reached: FreeLibraryAndExitThread does not return.
    return 0;
}

// Lock held.
HRESULT StartWorker(CStation& s)
{
    // LQMUnregister clears m_worker when it stops the thread, so a later registration gets a new
    // Worker even if the old thread is still finishing.
    if (s.m_worker)
        return S_OK;
    HMODULE self = nullptr;
    // Called with this flag alone, the function adds a reference to the module. The new thread
    // gives it back in FreeLibraryAndExitThread; if the thread cannot be created, FreeLibrary
    // below does.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DeliveryThread),
                            &self))
        return HRESULT_FROM_WIN32(GetLastError());
    auto worker = std::make_unique<Worker>();
    // Created suspended so that the thread cannot run before m_worker points to its Worker.
    worker->thread = CreateThread(nullptr, 0, DeliveryThread, worker.get(), CREATE_SUSPENDED, &worker->threadId);
    if (!worker->thread) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        FreeLibrary(self);
        return hr;
    }
    s.m_worker = worker.release();
    ResumeThread(s.m_worker->thread);
    return S_OK;
}

// Shared body of the entry points that do nothing: journals the export name and returns E_NOTIMPL.
// The handle is recorded without being checked, and scripted failures are not consulted.
HRESULT NotImplemented(const char* name, DWORD handle)
{
    CStation& s = Station();
    CLock lock(s.m_lock);
    CCall call(PHONE_CALL_OTHER, handle);
    call.Data(name, static_cast<DWORD>(strlen(name)));
    return call.Finish(E_NOTIMPL);
}

}  // namespace
}  // namespace station

using namespace station;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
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
    // The handle stays 0 in the journal unless the registration succeeds and call.Handle fills it
    // in.
    CCall call(PHONE_CALL_REGISTER, 0);
    call.Value(0, flags);
    if (clientName)
        call.Data(clientName, static_cast<DWORD>(wcslen(clientName) * sizeof(WCHAR)));
    HRESULT hr;
    // Tested before the arguments, so a scripted failure is returned, and used up, even when the
    // pointers are null.
    if (s.TakeFailure(PHONE_CALL_REGISTER, &hr))
        return call.Finish(hr);
    if (!connection || !handle || !clientName)
        return call.Finish(E_POINTER);
    const BYTE objectId = s.NewObjectId();
    if (objectId == 0)
        return call.Finish(E_OUTOFMEMORY);
    // Started before the Registration exists, so a failure here leaves nothing to undo: no
    // reference on the connection, no handle handed out.
    hr = StartWorker(s);
    if (FAILED(hr))
        return call.Finish(hr);
    auto r = std::make_unique<Registration>();
    r->handle = s.m_nextHandle++;
    r->connection = connection;
    r->name = clientName;
    r->objectId = objectId;
    connection->AddRef();
    *handle = r->handle;
    call.Handle(r->handle);
    s.m_registrations.push_back(std::move(r));
    return call.Finish(S_OK);
}

// Unlinks the registration under the lock, then joins the thread and releases the connection
// without it. The call may come from the registration's own callback, which is why the waits below
// treat the calling thread apart.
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
        // Copied first because the erase destroys the Registration. After the erase Find no longer
        // knows the handle, though its deliveries and a running callback may remain.
        connection = (*it)->connection;
        s.m_registrations.erase(it);
        const bool early = (s.m_options & PHONE_OPTION_EARLY_UNREGISTER) != 0;
        const DWORD self = GetCurrentThreadId();
        if (!early) {
            s.m_deliveries.erase(std::remove_if(s.m_deliveries.begin(), s.m_deliveries.end(),
                                                [handle](const Delivery& d) { return d.handle == handle; }),
                                 s.m_deliveries.end());
            // A callback of this registration that runs on the delivery thread finishes first,
            // unless it is the caller itself.
            while (s.InFlightFor(handle, self))
                SleepConditionVariableCS(&s.m_changed, &s.m_lock, INFINITE);
        }
        // Evaluated after the wait above, which released the lock: another thread may have
        // registered or stopped the worker meanwhile.
        if (s.m_registrations.empty() && s.m_worker) {
            // The thread handle and id are read while the lock is held; once it is released, the
            // stopped thread may delete the Worker.
            Worker* worker = s.m_worker;
            s.m_worker = nullptr;
            worker->stop = true;
            WakeAllConditionVariable(&s.m_changed);
            if (worker->threadId == self || early)
                CloseHandle(worker->thread);  // it ends itself once its callbacks are done
            else
                joinThread = worker->thread;
        }
        result = call.Finish(S_OK);
    }
    // Joined outside the lock because the thread needs m_lock to notice stop and leave; waiting
    // with it held would deadlock.
    if (joinThread) {
        WaitForSingleObject(joinThread, INFINITE);
        CloseHandle(joinThread);
    }
    // Released last and unlocked, since dropping the final reference can run the object's own
    // code.
    if (connection)
        connection->Release();
    return result;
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
    // Both slots get the capacity on entry, so a failed call shows the buffer as unchanged. After
    // a successful copy slot 5 is overwritten.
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
    if (r->queue.empty())
        return call.Finish(PHONE_E_TIMEOUT);
    const Bytes& message = r->queue.front();
    const DWORD size = static_cast<DWORD>(message.size());
    DWORD copy = size;
    // With a 16-byte buffer and a 40-byte message, the buffer grows to 40 and *capacity becomes
    // 40. Under PHONE_OPTION_NO_GROW 16 bytes are copied, *capacity stays 16 and *length still
    // says 40.
    if (size > *capacity || !*buffer) {
        if (s.m_options & PHONE_OPTION_NO_GROW) {
            copy = *buffer ? *capacity : 0;
        } else {
            // The caller's buffer is process-heap memory: grow it and tell the caller both.
            void* grown = *buffer ? HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, *buffer, size)
                                  : HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
            // The message stays at the front of the queue and the caller's old block remains
            // valid, so the call can be repeated.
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
    call.Data(message.data(), size);
    // Popped last, because message is a reference to this very element.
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
    // Recorded before validation so that rejected lists show up in the journal too; above 1024
    // words just the count is kept.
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
        // Each test takes four words. For OFFSET 7 EQUALS 5 AND OFFSET 8 EQUALS 2, count is 9: i
        // goes 0, 4, past AND to 5, then 9. A trailing AND leaves fewer than four words and is
        // refused.
        if (i + 4 > count || words[i] != PHONE_FILTER_OFFSET || words[i + 2] != PHONE_FILTER_EQUALS ||
            words[i + 1] >= PHONE_MAX_MESSAGE || words[i + 3] > 0xFF)
            return call.Finish(E_INVALIDARG);
        filter.push_back(ByteTest{words[i + 1], static_cast<BYTE>(words[i + 3])});
        i += 4;
    }
    // Replaced once the whole list has parsed, so an error leaves the previous filter in force. A
    // count of 0 skips the loop and stores an empty filter.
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
    // Sets a flag and nothing more: the id and the object-id filter of the registration stay as
    // they are.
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
    // Keeps 0 out of the sequence: after 255 the byte wraps to 0 and is moved on to 1.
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
    // Messages already in the receive queue stay there for LQMReceive. Clearing the callback drops
    // deliveries still pending when the thread reaches them, and this call does not wait for a
    // callback that is running.
    r->callback = callback;
    r->context = context;
    return call.Finish(S_OK);
}

// The count output is not written, so the caller must not read it after E_NOTIMPL.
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
}  // extern "C"
