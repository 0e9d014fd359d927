// One channel to the phone through the station communication library.
//
//   CStream stream(streamSource, L"class CWlanTx", 1024, log);   // throws Ozm::CHrException
//   CDravikMessage request(log), reply(log);
//   ... build the request ...
//   ThrowIfFailed(stream.SendReceive(request, reply), tag, log);
//
// Every operation returns 0x04000000 on success and an HRESULT on failure (never throws); only
// the constructors throw. Requests run on the caller's thread; a received-message callback runs
// on the library's thread and is never running or started once the stream is destroyed: the
// library is handed a key, not the callback object, and the stream withdraws the key (waiting for
// a callback in progress) before it unregisters, so a callback that the library still makes
// afterwards finds nothing.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <memory>

#include "vx_common/communicationstream/lqmdll.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/dlog.h"

struct IStreamConnectionProvider;  // host interface (vx_host.h)

namespace Ozm {
namespace Communication {

constexpr HRESULT kStreamBadTimeoutKind = static_cast<HRESULT>(0x8400A001);
constexpr HRESULT kStreamNullPointer = static_cast<HRESULT>(0x8400A002);
constexpr HRESULT kStreamReplyMismatch = static_cast<HRESULT>(0x8400A00C);

// Kinds of SetTimeout and GetTimeout.
constexpr DWORD kReceiveTimeout = 0;
constexpr DWORD kSendTimeout = 1;
constexpr DWORD kDefaultTimeoutMs = 5000;

// Receiver of the messages a stream's library delivers on its own thread.
class CStreamCallback {
public:
    virtual ~CStreamCallback() = default;
    // The bytes, their length and the library's two further values, passed on unchanged.
    virtual void OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind) = 0;
};

class CStreamCallbackHolder;

class CStream {
public:
    // Registers on the connection (a stream source): through w_rp.dll when it answers
    // IStreamConnectionProvider or IReservedStreamConnection, else through cmn_lqm.dll; the
    // object-id filter is on afterwards. The trailing flag is what every caller passes (1).
    // The stream keeps its log alive: a callback may still write to it while the owner goes.
    CStream(IUnknown* connection, const wchar_t* clientName, DWORD receiveBufferSize,
            std::shared_ptr<IDLogInterface> log, long flag = 1);
    CStream(IUnknown* connection, const wchar_t* clientName, std::shared_ptr<IDLogInterface> log,
            DWORD receiveBufferSize, long flag = 1);
    // Releases the object id and unregisters; then frees the buffer and unloads the library.
    virtual ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // ClearBuffer, Send, Wait; then the reply must come from the request's resource and, for an
    // EKT exchange, carry its transaction id (else 0x8400A00C).
    HRESULT SendReceive(CMessageInterface& request, CMessageInterface& reply);
    // Writes the header bytes the stream owns (EKT transaction id in byte 8, object id in byte 7
    // while the filter is on) and hands the message to the library as kind 3. `sent` is the
    // library's last argument.
    HRESULT Send(CMessageInterface& message, DWORD* sent = nullptr);
    // One receive with the receive time-out; the received bytes are copied over the reply's front.
    HRESULT Wait(CMessageInterface& reply);
    // Zeroes the receive buffer and discards what the library holds for the stream.
    HRESULT ClearBuffer();

    HRESULT SetTimeout(DWORD kind, DWORD milliseconds);
    HRESULT GetTimeout(DWORD kind, DWORD* milliseconds);

    // The words are the library's filter format, passed unchanged.
    HRESULT DefineFilter(const DWORD* words, DWORD count);
    HRESULT EnableObjectIdFilter(bool on);
    // Replaces the callback (null: none); the one replaced gets nothing from here on.
    HRESULT SetOnReceivedCallBack(CStreamCallback* callback);

    // The library's received-message callback: hands the four values to the OnDataReceived of
    // the callback that the context names, if it is still there; S_OK either way.
    static HRESULT WINAPI OnReceivedCallBack(const BYTE* data, DWORD length, DWORD value, DWORD kind,
                                             void* context);

private:
    void Construct(IUnknown* connection, const wchar_t* clientName);
    void DoWRpStreamConnectionConstruct(IStreamConnectionProvider* provider, const wchar_t* clientName);
    void DoReservedStreamConnectionConstruct(IUnknown* reserved, const wchar_t* clientName);
    void DoStreamConnectionConstruct(IUnknown* connection, const wchar_t* clientName);
    void Register(IUnknown* connection, const wchar_t* clientName, const char* location);
    void Unregister() noexcept;
    void DetachCallback() noexcept;
    IDLogInterface* Log() const { return m_log.get(); }

    const LqmEntryPoints& Lqm() const;
    const char* Location(const char* wRpLocation, const char* cmnLqmLocation) const;
    void LogData(const void* data, DWORD length, const char* text, enum CLogEntry::Direction direction) const noexcept;

    CWRpDll m_wRp;
    CCmnLqmDll m_cmnLqm;
    CHeap m_receiveBuffer;
    bool m_objectIdFilterOn = false;
    BYTE m_objectId = 0;
    DWORD m_sendTimeout = kDefaultTimeoutMs;
    DWORD m_receiveTimeout = kDefaultTimeoutMs;
    DWORD m_handle = 0;
    BYTE m_sentTransactionId = 0;
    BYTE m_replyTransactionId = 0;
    BYTE m_sentResource = 0;
    BYTE m_replyResource = 0;
    DWORD m_matchMask = 3;  // 1: resources, 2: transaction ids
    std::shared_ptr<IDLogInterface> m_log;
    bool m_useWRp = false;
    std::shared_ptr<CStreamCallbackHolder> m_callback;
    ByteVector m_replyBytes;  // what Wait hands to the reply

    bool m_registered = false;
    bool m_sentEkt = false;   // the request just sent was an EKT message
    bool m_replyEkt = false;  // the reply just received was taken as an EKT message
};

}  // namespace Communication
}  // namespace Ozm
