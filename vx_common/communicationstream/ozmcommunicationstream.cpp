/*
 * Carries messages over one of two communication DLLs, chosen at construction by the interfaces
 * the connection offers. Construction loads the library, registers the connection and enables the
 * object id filter; later calls go through the function table that Lqm() selects. Send patches
 * header bytes and remembers what it sent, Wait fills the reply and remembers what came back, and
 * SendReceive compares the two. Operations that call the library convert exceptions to an HRESULT,
 * while the constructors let them out. Received-message callbacks travel separately, through a
 * process-wide key table, so they can arrive safely late.
 */
#include "vx_common/communicationstream/ozmcommunicationstream.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "atl/atl_ptr.h"
#include "atl/atl_sync.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_host.h"
#include "vx_server/helpers/oza_exception.h"

namespace Ozm {
namespace Communication {

// What a received-message callback reaches: the callback object, behind a gate the stream closes
// before it unregisters. Owned by the stream and by its entry in the key table (the library's
// side); a callback in progress holds it too.
class CStreamCallbackHolder {
public:
    // The target is not owned. It has to stay alive until Close has returned.
    explicit CStreamCallbackHolder(CStreamCallback* target) : m_target(target) {}

    void Deliver(const BYTE* data, DWORD length, DWORD value, DWORD kind)
    {
        // The pass lives to the end of the function, so the whole callback runs inside the gate
        // and Close can wait for it. Once the gate is closed the pass tests false and the data is
        // dropped.
        ATL::CCallGate::Pass pass(m_gate);
        if (pass)
            m_target->OnDataReceived(data, length, value, kind);
    }
    // Waits for a delivery in progress on another thread; nothing is delivered afterwards.
    void Close() { m_gate.Close(); }

private:
    ATL::CCallGate m_gate;
    CStreamCallback* const m_target;
};

namespace {

// The keys the library holds as callback contexts. A key is never reused, so a callback that the
// library makes after its stream withdrew the key finds nothing, whatever came after.
class CCallbackKeys {
public:
    // Keys start at 1, because the counter is raised before use. That leaves 0, the null context,
    // free to mean that no callback is set. The returned pointer is a number in disguise and must
    // not be dereferenced.
    void* Add(std::shared_ptr<CStreamCallbackHolder> holder)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::uintptr_t key = ++m_lastKey;
        m_holders.emplace(key, std::move(holder));
        return reinterpret_cast<void*>(key);
    }
    // Returns a shared owner taken under the lock, so the holder survives a Remove that follows at
    // once. The lock is released before the caller delivers, and a slow callback therefore does
    // not block the table for other streams.
    std::shared_ptr<CStreamCallbackHolder> Find(void* context)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_holders.find(reinterpret_cast<std::uintptr_t>(context));
        return found == m_holders.end() ? nullptr : found->second;
    }
    // Searches by holder because the stream keeps no key. Each holder is added once, so the first
    // match ends the search; an unknown holder changes nothing.
    void Remove(const std::shared_ptr<CStreamCallbackHolder>& holder)
    {
        std::shared_ptr<CStreamCallbackHolder> removed;  // freed after the lock
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_holders.begin(); it != m_holders.end(); ++it) {
            if (it->second == holder) {
                removed = std::move(it->second);
                m_holders.erase(it);
                return;
            }
        }
    }

private:
    std::mutex m_lock;
    std::uintptr_t m_lastKey = 0;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CStreamCallbackHolder>> m_holders;
};

// One table serves all streams, since the static callback receives a context and no stream. A
// function-local static is created on first use, and the language makes that creation thread-safe.
CCallbackKeys& CallbackKeys()
{
    static CCallbackKeys keys;
    return keys;
}

// What the stream passes where the library leaves the meaning to itself.
constexpr DWORD kRegisterFlags = 9;
constexpr DWORD kSendArgument = 1;

constexpr char kTraceSend[] = "Ozm::Communication::CStream::Send";
constexpr char kTraceWait[] = "Ozm::Communication::CStream::Wait";
constexpr char kTraceReservedConstruct[] = "Ozm::Communication::CStream::DoReservedStreamConnectionConstruct";
constexpr char kMessageSent[] = "Message sent";
constexpr char kMessageReceived[] = "Message received";
constexpr char kReceivedTooLong[] = "received message longer than the receive buffer";
constexpr char kInvalidSubscript[] = "invalid vector<T> subscript";

// Header bytes the stream reads and writes.
constexpr size_t kResourceByte = 3;
// Send overwrites this byte with the stream's object id while the filter is on.
constexpr size_t kObjectIdByte = 7;
// The highest header index used for EKT messages, so Send requires kTransactionByte + 1 = 9 bytes
// before writing it.
constexpr size_t kTransactionByte = 8;

// Compared with the vector's capacity, not with the length of the reply; see the end of Wait.
constexpr size_t kKeptReplyCapacity = 4096;

// The method boundary of the stream's operations. Server-API exceptions are handled as their own
// kind only where their messages produce or take bytes (Send, Wait).
template <class Body>
HRESULT StreamBoundary(IDLogInterface* log, bool serverApiMessages, Body&& body) noexcept
{
    // The function is noexcept, so an exception that got past these handlers would end the
    // process. The specific types come before std::exception, and the last handler takes whatever
    // is left.
    try {
        return body();
    } catch (const CHrException& e) {
        // Passes on just the code and logs nothing here. Nested operations depend on that: a
        // failure in Send is thrown again by SendReceive and leaves with the same HRESULT.
        return e.GetHResult();
    } catch (const ServerApi::CException& e) {
        if (!serverApiMessages)
            return HResultFromException(log, e);
        if (log) {
            // A log that throws must not replace the error being handled, so its exception is
            // swallowed.
            try {
                log->Log(vx::level::kError, CLogEntry(static_cast<long>(e.GetHResult()), e.GetDescription()));
            } catch (...) {
            }
        }
        SetComErrorInfo(e);
        return e.GetHResult();
    } catch (const std::exception& e) {
        return HResultFromException(log, e);
    } catch (...) {
        return ReportUnexpectedError(log);
    }
}

// Guards the unchecked operator[] accesses that follow it. The exception ends in StreamBoundary
// and reaches the caller as an HRESULT.
void RequireSize(const ByteVector& bytes, size_t size)
{
    if (bytes.size() < size)
        throw std::out_of_range(kInvalidSubscript);
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

CStream::CStream(IUnknown* connection, const wchar_t* clientName, DWORD receiveBufferSize,
                 std::shared_ptr<IDLogInterface> log, long flag)
    : m_wRp(log.get()), m_cmnLqm(log.get()), m_receiveBuffer(receiveBufferSize, log.get()), m_log(std::move(log))
{
    (void)flag;
    Construct(connection, clientName);
}

CStream::CStream(IUnknown* connection, const wchar_t* clientName, std::shared_ptr<IDLogInterface> log,
                 DWORD receiveBufferSize, long flag)
    : m_wRp(log.get()), m_cmnLqm(log.get()), m_receiveBuffer(receiveBufferSize, log.get()), m_log(std::move(log))
{
    (void)flag;
    Construct(connection, clientName);
}

void CStream::Construct(IUnknown* connection, const wchar_t* clientName)
{
    // When a constructor throws, ~CStream does not run, so the handler below has to undo a
    // registration itself. The members are complete by now and are destroyed normally, which
    // unloads the library after the unregistration.
    try {
        ATL::CComQIPtr<IStreamConnectionProvider> provider(connection);
        if (provider) {
            // Set before anything else in the branch, because Lqm() and Location() choose the
            // library by it. Left unset, Register would use the empty table of the library that
            // was not loaded.
            m_useWRp = true;
            DoWRpStreamConnectionConstruct(provider, clientName);
            return;
        }
        ATL::CComQIPtr<IReservedStreamConnection> reserved(connection);
        if (reserved) {
            m_useWRp = true;
            DoReservedStreamConnectionConstruct(reserved, clientName);
            return;
        }
        DoStreamConnectionConstruct(connection, clientName);
    } catch (...) {
        // No registration outlives a stream that failed to come into being.
        Unregister();
        throw;
    }
}

void CStream::DoWRpStreamConnectionConstruct(IStreamConnectionProvider* provider, const wchar_t* clientName)
{
    // The provider is not registered itself; the connection it hands out is. This function's
    // reference to that connection ends on return.
    ATL::CComPtr<IUnknown> streamConnection;
    ThrowIfFailed(provider->GetStreamConnection(&streamConnection), OZM_STREAM_LOCATION(323), Log());
    ThrowIfFailed(m_wRp.Load(), OZM_STREAM_LOCATION(326), Log());
    Register(streamConnection, clientName, OZM_STREAM_LOCATION(333));
    ThrowIfFailed(EnableObjectIdFilter(true), OZM_STREAM_LOCATION(335), Log());
}

void CStream::DoReservedStreamConnectionConstruct(IUnknown* reserved, const wchar_t* clientName)
{
    CTraceScope scope(kTraceReservedConstruct, Log());
    // Loading has to precede Register, since until then the function pointers are null. Here the
    // given interface is registered directly, unlike in the provider case.
    ThrowIfFailed(m_wRp.Load(), OZM_STREAM_LOCATION(344), Log());
    Register(reserved, clientName, OZM_STREAM_LOCATION(351));
    ThrowIfFailed(EnableObjectIdFilter(true), OZM_STREAM_LOCATION(353), Log());
}

void CStream::DoStreamConnectionConstruct(IUnknown* connection, const wchar_t* clientName)
{
    // The fallback for a connection with neither of the two interfaces: m_useWRp is not set here,
    // so calls go to cmn_lqm.
    ThrowIfFailed(m_cmnLqm.Load(), OZM_STREAM_LOCATION(304), Log());
    Register(connection, clientName, OZM_STREAM_LOCATION(311));
    ThrowIfFailed(EnableObjectIdFilter(true), OZM_STREAM_LOCATION(313), Log());
}

void CStream::Register(IUnknown* connection, const wchar_t* clientName, const char* location)
{
    ThrowIfFailed(Lqm().LQMRegister(connection, &m_handle, clientName, kRegisterFlags), location, Log());
    // Reached only when the library accepted the registration, so Unregister does not pass on a
    // handle that was never filled in. A later failure, such as that of the object id filter,
    // still finds the flag set.
    m_registered = true;
}

CStream::~CStream()
{
    // Runs before the members are destroyed, while the DLL that must carry out the unregistration
    // is still loaded.
    Unregister();
}

void CStream::DetachCallback() noexcept
{
    std::shared_ptr<CStreamCallbackHolder> holder = std::move(m_callback);
    m_callback.reset();
    if (!holder)
        return;
    // Removing the key first makes new callbacks find nothing. One that fetched the holder just
    // before is then handled by the gate: it is either refused or waited for. After this the
    // target is no longer called through this holder.
    CallbackKeys().Remove(holder);
    holder->Close();
}

void CStream::Unregister() noexcept
{
    DetachCallback();
    if (!m_registered)
        return;
    // Cleared before the calls, so a second Unregister does not hand the library the same handle
    // again. The object id is released first because that call still needs a registered handle.
    // Results are ignored, as there is nobody to report them to during destruction.
    m_registered = false;
    try {
        const LqmEntryPoints& lqm = Lqm();
        lqm.LQMReleaseObjectID(m_handle);
        lqm.LQMUnregister(m_handle);
    } catch (...) {
    }
}

// ---- helpers ------------------------------------------------------------------------------------

const LqmEntryPoints& CStream::Lqm() const
{
    // Returns a reference into the library object, valid while that object exists; the pointers in
    // it are usable only after a successful load.
    return m_useWRp ? m_wRp.Functions() : m_cmnLqm.Functions();
}

// The same operation has a different location tag for each library, so the tag in a log or error
// text shows which one was in use.
const char* CStream::Location(const char* wRpLocation, const char* cmnLqmLocation) const
{
    return m_useWRp ? wRpLocation : cmnLqmLocation;
}

void CStream::LogData(const void* data, DWORD length, const char* text, enum CLogEntry::Direction direction) const noexcept
{
    // Checked first so that no entry is built when nobody wants it. The bytes have already been
    // sent or received by then, and a failure to log must not turn that into a failed exchange.
    if (!WantsEntries(m_log.get()))
        return;
    try {
        m_log->Log(vx::level::kData, CLogEntry(data, length, text, direction));
    } catch (...) {
    }
}

// ---- exchanges ----------------------------------------------------------------------------------

HRESULT CStream::SendReceive(CMessageInterface& request, CMessageInterface& reply)
{
    return StreamBoundary(Log(), false, [&] {
        // A reply left over from an earlier exchange, for example one that came after its timeout,
        // would otherwise be received as the answer to this request.
        ThrowIfFailed(ClearBuffer(), OZM_STREAM_LOCATION(718), Log());
        DWORD sent = 0;
        ThrowIfFailed(Send(request, &sent), OZM_STREAM_LOCATION(719), Log());
        ThrowIfFailed(Wait(reply), OZM_STREAM_LOCATION(720), Log());
        if (m_matchMask != 0) {
            // Bit 0 of the mask compares the resource byte, bit 1 the transaction id. With mask 3
            // in an EKT exchange, equal resources but ids 7 sent and 6 received give a mismatch.
            // The reply object has been filled by then, so its content must not be used after this
            // failure.
            const bool otherResource = (m_matchMask & 1) && m_replyResource != m_sentResource;
            // Only an EKT exchange carries transaction ids; what an earlier one left behind
            // decides nothing.
            const bool otherTransaction = (m_matchMask & 2) && m_sentEkt && m_replyEkt &&
                                          m_replyTransactionId != m_sentTransactionId;
            if (otherResource || otherTransaction)
                return ReportStreamError(Log(), kStreamReplyMismatch);
        }
        return kOzmSuccess;
    });
}

HRESULT CStream::Send(CMessageInterface& message, DWORD* sent)
{
    return StreamBoundary(Log(), true, [&] {
        CTraceScope scope(kTraceSend, Log());
        DWORD kind = message.GetType();
        counting_ptr<ByteVector> data = message.GetData();
        ByteVector& bytes = *data;
        // Reset before anything can fail, so that an unsuccessful or non-EKT send does not leave
        // the claim of an earlier EKT one.
        m_sentEkt = false;
        // An EKT message gets a fresh transaction id from the library, written into byte 8 and
        // kept for the comparison in SendReceive. Its kind is then changed to kDravikMessageKind,
        // so it also passes through the next block and gets the same resource and object id
        // handling. Swapping the two blocks would skip that for EKT messages.
        if (kind == kEktMessageKind) {
            RequireSize(bytes, kTransactionByte + 1);
            BYTE id = 0;
            ThrowIfFailed(Lqm().LQMGetUTID(&id), Location(OZM_STREAM_LOCATION(441), OZM_STREAM_LOCATION(445)),
                          Log());
            bytes[kTransactionByte] = id;
            m_sentTransactionId = id;
            m_sentEkt = true;
            kind = kDravikMessageKind;
        }
        if (kind == kDravikMessageKind) {
            // Checked again for both kinds, since the EKT test above covers just the bytes up to
            // the transaction id.
            RequireSize(bytes, kLinkHeaderSize);
            m_sentResource = bytes[kResourceByte];
            if (m_objectIdFilterOn)
                bytes[kObjectIdByte] = m_objectId;
        }
        const DWORD size = static_cast<DWORD>(bytes.size());
        // Gives the library a valid address when the caller passed null for `sent`.
        DWORD ignored = 0;
        ThrowIfFailed(Lqm().LQMSend(m_handle, bytes.data(), size, kind, kSendArgument, m_sendTimeout, 0, 0, 0,
                                    sent ? sent : &ignored),
                      Location(OZM_STREAM_LOCATION(477), OZM_STREAM_LOCATION(491)), Log());
        // Logged after the library accepted the message and with the patched header, so the entry
        // shows the bytes that were handed over.
        LogData(bytes.data(), size, kMessageSent, CLogEntry::kSent);
        return kOzmSuccess;
    });
}

HRESULT CStream::Wait(CMessageInterface& reply)
{
    return StreamBoundary(Log(), true, [&] {
        CTraceScope scope(kTraceWait, Log());
        DWORD length = 0;
        DWORD value = 0;
        DWORD kind = 0;
        // The library gets the addresses of the buffer pointer and capacity and may change both.
        // The pointer must therefore be fetched after this call; one taken earlier could refer to
        // freed memory.
        ThrowIfFailed(Lqm().LQMReceive(m_handle, m_receiveBuffer.BufferAddress(), m_receiveBuffer.CapacityAddress(),
                                       &length, &value, &kind, m_receiveTimeout, 0, 0, 0),
                      Location(OZM_STREAM_LOCATION(850), OZM_STREAM_LOCATION(866)), Log());
        // The library may have grown the buffer; whatever it says, nothing beyond it is read.
        const BYTE* received = m_receiveBuffer.Buffer();
        if (length > m_receiveBuffer.Capacity() || (length != 0 && !received))
            throw std::out_of_range(kReceivedTooLong);
        // Short messages give 0 for a header byte they lack: in one of 5 bytes the resource at
        // index 3 is real, and the transaction id at index 8 reads as 0.
        auto byteAt = [&](size_t index) -> BYTE { return index < length ? received[index] : 0; };
        // The type of the reply object decides which header bytes are remembered, not the `kind`
        // that the library returned.
        const DWORD replyKind = reply.GetType();
        m_replyEkt = false;
        if (replyKind == kDravikMessageKind || replyKind == kEktMessageKind)
            m_replyResource = byteAt(kResourceByte);
        if (replyKind == kEktMessageKind) {
            m_replyTransactionId = byteAt(kTransactionByte);
            m_replyEkt = true;
        }
        LogData(received, length, kMessageReceived, CLogEntry::kReceived);
        // The bytes go to the reply through a vector the stream keeps; one that a long reply
        // made large is let go rather than kept.
        m_replyBytes.assign(received, received + length);
        // The remembered header values are set before this, so they describe the received message
        // even when the reply object rejects its bytes.
        reply.SetData(m_replyBytes);
        // Swapping with a temporary releases the memory, which clear() would not. After a
        // 10000-byte reply the capacity is above 4096 and the vector starts empty next time; small
        // replies reuse the allocation.
        if (m_replyBytes.capacity() > kKeptReplyCapacity)
            ByteVector().swap(m_replyBytes);
        return kOzmSuccess;
    });
}

HRESULT CStream::ClearBuffer()
{
    return StreamBoundary(Log(), false, [&] {
        // Clears both sides: the stream's own buffer, so that no old bytes remain behind a shorter
        // reply, and then the messages waiting in the library.
        m_receiveBuffer.Clear();
        ThrowIfFailed(Lqm().LQMClearBuffer(m_handle), Location(OZM_STREAM_LOCATION(623), OZM_STREAM_LOCATION(627)),
                      Log());
        return kOzmSuccess;
    });
}

// ---- settings -----------------------------------------------------------------------------------

HRESULT CStream::SetTimeout(DWORD kind, DWORD milliseconds)
{
    // Just stores the value, which the next Send or Wait passes to the library; a call already in
    // progress keeps its own. An unknown kind changes neither timeout.
    if (kind == kReceiveTimeout)
        m_receiveTimeout = milliseconds;
    else if (kind == kSendTimeout)
        m_sendTimeout = milliseconds;
    else
        return ReportStreamError(Log(), kStreamBadTimeoutKind);
    return kOzmSuccess;
}

HRESULT CStream::GetTimeout(DWORD kind, DWORD* milliseconds)
{
    // The null test comes first, before any write. For an unknown kind the output is left
    // untouched.
    if (!milliseconds)
        return ReportStreamError(Log(), kStreamNullPointer);
    if (kind == kReceiveTimeout)
        *milliseconds = m_receiveTimeout;
    else if (kind == kSendTimeout)
        *milliseconds = m_sendTimeout;
    else
        return ReportStreamError(Log(), kStreamBadTimeoutKind);
    return kOzmSuccess;
}

HRESULT CStream::DefineFilter(const DWORD* words, DWORD count)
{
    return StreamBoundary(Log(), false, [&] {
        // The words are passed through unexamined, so `words` must point to at least `count`
        // values.
        ThrowIfFailed(Lqm().LQMDefineFilter(m_handle, words, count),
                      Location(OZM_STREAM_LOCATION(904), OZM_STREAM_LOCATION(910)), Log());
        return kOzmSuccess;
    });
}

HRESULT CStream::EnableObjectIdFilter(bool on)
{
    return StreamBoundary(Log(), false, [&] {
        // Zero means not fetched yet. The id is asked for once, even when the filter is being
        // turned off, and then kept for later changes of the filter and for byte 7 in Send.
        if (m_objectId == 0)
            ThrowIfFailed(Lqm().LQMGetObjectID(m_handle, &m_objectId),
                          Location(OZM_STREAM_LOCATION(986), OZM_STREAM_LOCATION(992)), Log());
        m_objectIdFilterOn = on;
        ThrowIfFailed(Lqm().LQMEnableObjectIDFilter(m_handle, on ? 1 : 0),
                      Location(OZM_STREAM_LOCATION(1012), OZM_STREAM_LOCATION(1018)), Log());
        return kOzmSuccess;
    });
}

HRESULT CStream::SetOnReceivedCallBack(CStreamCallback* callback)
{
    return StreamBoundary(Log(), false, [&] {
        // The old callback is detached before the new one is installed, so the two do not overlap.
        // If the installation fails, the stream is left with no callback; the former one is not
        // restored.
        DetachCallback();
        void* context = nullptr;
        if (callback) {
            m_callback = std::make_shared<CStreamCallbackHolder>(callback);
            // The key enters the table before the library learns of it, so a message delivered
            // during the registration call already finds its holder. For a null callback the
            // context stays null, and the lookup then finds nothing.
            context = CallbackKeys().Add(m_callback);
        }
        const HRESULT hr = Lqm().LQMSetOnReceivedCallBack(m_handle, &CStream::OnReceivedCallBack, context);
        // Withdraws the new key before the failure is thrown, so a callback object that was
        // refused is not kept reachable.
        if (FAILED(hr))
            DetachCallback();
        ThrowIfFailed(hr, Location(OZM_STREAM_LOCATION(937), OZM_STREAM_LOCATION(944)), Log());
        return kOzmSuccess;
    });
}

HRESULT WINAPI CStream::OnReceivedCallBack(const BYTE* data, DWORD length, DWORD value, DWORD kind, void* context)
{
    // Nothing may unwind into the library's thread.
    return MethodBoundary(nullptr, [&] {
        // The local shared pointer keeps the holder alive for the whole delivery, even if the
        // stream drops its own meanwhile. A withdrawn key is no error: the data is dropped and
        // S_OK returned. No log is passed to the boundary, since the stream that owned it may be
        // gone.
        if (std::shared_ptr<CStreamCallbackHolder> holder = CallbackKeys().Find(context))
            holder->Deliver(data, length, value, kind);
        return S_OK;
    });
}

}  // namespace Communication
}  // namespace Ozm
