// Device-address reading and setting, connections with their audio link, and deactivation.
#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btreply.h"

using namespace vx::bluetooth;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

namespace {

// The size limits leave room for the six address bytes from their offset: 22 + 6 = 28 in a tunnel
// reply and 14 + 6 = 20 in a server reply. An offset and its size must change together.
constexpr unsigned int kSosAddressReplySize = 28;
constexpr unsigned int kSosAddressAt = 22;
constexpr unsigned int kZosAddressReplySize = 20;
constexpr unsigned int kZosAddressAt = 14;

constexpr unsigned char kQueryAddressRequest = 0x17;
constexpr unsigned char kQueryAddressReply = 0x18;
// The same rule holds here: the address starts at byte 16, so the reply needs 16 + 6 = 22 bytes.
constexpr unsigned int kQueryAddressAt = 16;
constexpr unsigned int kQueryAddressReplySize = 22;
constexpr unsigned char kSetAddressRequest = 0x19;
constexpr unsigned char kSetAddressReply = 0x1A;

constexpr unsigned char kConnectionRequest = 0x09;
constexpr unsigned char kCreateConnection = 0x1F;
constexpr unsigned char kCreateAudioLink = 0x0F;
constexpr unsigned char kCloseAudioLink = 0x11;
constexpr unsigned char kCloseConnection = 0x23;
// A handle is a 16-bit word at byte 14, hence the least size of 16 for a reply that creates a
// connection or an audio link.
constexpr unsigned int kHandleAt = 14;
constexpr unsigned int kCreateReplySize = 16;
// The name's length travels in a single byte, so 255 characters is the longest name the request
// can describe.
constexpr size_t kNameMaximum = 255;
// Handles come from a 16-bit word and are kept in a long, so -1 cannot collide with one the phone
// gives.
constexpr long kNoHandle = -1;

constexpr DWORD kAfterConnectionMs = 1000;
constexpr DWORD kAfterAudioLinkMs = 500;

// Only 0x01 is a success; zero is a failure like any other value outside the table. Values without
// a code of their own share kErrConnectionStatus.
HRESULT ConnectionStatus(unsigned char status)
{
    switch (status) {
    case 0x01: return S_OK;
    case 0x0B: return kErrConnectionStatus0B;
    case 0x0C: return kErrConnectionStatus0C;
    case 0x11: return kErrConnectionStatus11;
    case 0xF4: return kErrConnectionStatusF4;
    default: return kErrConnectionStatus;
    }
}

// The caller owns the string and frees it with SysFreeString. An empty text still gives a non-null
// BSTR and S_OK, so a null result means that the allocation failed.
HRESULT HandOutText(const std::wstring& text, BSTR* out)
{
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// For these values of `first`, OpenConnection adds an audio link to the new connection; with
// others the connection stands alone and m_audioLinkHandle is not touched.
bool AudioLinkFollows(long first) { return first == 0x11 || first == 0x0C || first == 0x0D || first == 0x12; }

}  // namespace

// ---- device address ------------------------------------------------------------------------

STDMETHODIMP CBluetoothLocals::ReadDeviceAddress(BSTR* address)
{
    CTraceScope trace("CBluetoothLocals::ReadDeviceAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Both flags are set ahead of the calls that follow. Clearing m_pnsMediaActive keeps an
        // activation recorded by an earlier operation from being carried over when ReadAddressZos
        // calls EnsurePnsMediaActive.
        m_configurationRequired = true;
        m_pnsMediaActive = false;
        if (!address)
            return Error(kErrNullPointer);
        *address = nullptr;
        const HRESULT detected = DetectVariant();
        if (FAILED(detected))
            return detected;
        // Without a variant there is no telling which of the two request forms fits, so the read
        // stops here. The BER operations differ: they put variant 4 in place of 0 and go on.
        if (m_variant == 0)
            return Error(kErrNoVariant);
        std::shared_ptr<CStream> stream = GetDefaultStream();
        return m_zos ? ReadAddressZos(*stream, address) : ReadAddressSos(*stream, address);
    });
}

// One request can bring two messages: a bare acknowledgement first and the event with the address
// after it. `final` points to the message that is judged, and the error reports carry that one
// too.
HRESULT CBluetoothLocals::ReadAddressSos(CStream& stream, BSTR* address)
{
    CDravikMessage request(GetLog()), reply(GetLog()), event(GetLog());
    // This is the HCI command that reads the device address: opcode 0x1009 with its low byte
    // first, then a parameter length of zero.
    BuildTunnelRequest(request, {0x09, 0x10, 0x00}, 8);
    Exchange(stream, request, reply, VX_BT_TAG("btaddress.cpp"));
    CMessage* final = &reply;
    // A short command-complete event with status 0 only acknowledges the command, so one more
    // message is awaited. A reply of 28 bytes or more already counts as the answer, and waiting
    // after it would hold the caller up for a message that need not come.
    if (reply.GetSize() < kSosAddressReplySize && At(reply, kHciEventAt) == kHciCommandComplete &&
        At(reply, kHciEventLengthAt) == kHciAcknowledgementLength && At(reply, kHciStatusAt) == 0x00) {
        Ozm::ThrowIfFailed(stream.Wait(event), VX_BT_TAG("btaddress.cpp"), GetLog());
        final = &event;
    }
    // The length is settled first, so bytes 22 to 27 exist by the time AddressText reads them.
    if (final->GetSize() < kSosAddressReplySize)
        return ReplyError(kErrReplyTooShort, request, *final);
    if (!IsFinalEvent(*final))
        return ReplyError(kErrFailed, request, *final);
    if (At(*final, kMessageIdAt) != kTunnelReply)
        return ReplyError(kErrSelftestReply, request, *final);
    const HRESULT hr = MapTunnelStatus(At(*final, kTunnelStatusAt));
    if (FAILED(hr))
        return ReplyError(hr, request, *final);
    return HandOutText(AddressText(*final, kSosAddressAt), address);
}

// A failing activation leaves as an exception, which the MethodBoundary in ReadDeviceAddress
// receives; failures of the reply itself are returned as results.
HRESULT CBluetoothLocals::ReadAddressZos(CStream& stream, BSTR* address)
{
    Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("btaddress.cpp"), GetLog());
    CDravikMessage request(GetLog()), reply(GetLog());
    BuildRequest(request, kResourceBtServer, {0x09, 0x19, 0x31});
    Exchange(stream, request, reply, VX_BT_TAG("btaddress.cpp"));
    if (IsCommonError(reply))
        return CommonErrorReply();
    if (At(reply, kMessageIdAt) != kServerTestReply)
        return Error(kErrUnexpectedReply);
    if (reply.GetSize() < kZosAddressReplySize)
        return ReplyError(kErrReplyTooShort, request, reply);
    const HRESULT hr = MapServerStatus(At(reply, kServerStatusAt));
    if (FAILED(hr))
        return ReplyError(hr, request, reply);
    // A good server status is not enough: byte 13 must be 1 as well, or the bytes from 14 on are
    // not taken as an address.
    if (At(reply, 13) != 1)
        return ReplyError(kErrTunnelStatus40, request, reply);
    return HandOutText(AddressText(reply, kZosAddressAt), address);
}

// This asks the information server, not the Bluetooth server, and so needs neither DetectVariant
// nor an active media state. The request is the same for both kinds of phone.
STDMETHODIMP CBluetoothLocals::QueryDeviceAddress(BSTR* address)
{
    CTraceScope trace("CBluetoothLocals::QueryDeviceAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // With this flag cleared, a Deactivate that follows returns S_OK without sending anything,
        // unless the media has been activated again in between.
        m_pnsMediaActive = false;
        if (!address)
            return Error(kErrNullPointer);
        *address = nullptr;
        std::shared_ptr<CStream> stream = GetDefaultStream();
        EktMessageEx request(kQueryAddressRequest, kResourceInfoServer, GetLog());
        request.AddU8(0x01);
        request.AddU8(0x00);
        CEktMessage reply(GetLog());
        Exchange(*stream, request, reply, VX_BT_TAG("btaddress.cpp"));
        if (At(reply, kMessageIdAt) != kQueryAddressReply)
            return ReplyError(kErrUnexpectedServerReply, request, reply);
        // Bytes 10 and 11 must be 0 and 1. They are tested before the length so that a refusal
        // shorter than 22 bytes is reported as a refusal, not as a short reply.
        if (At(reply, 10) != 0 || At(reply, 11) != 1)
            return ReplyError(kErrTunnelStatus40, request, reply);
        if (reply.GetSize() < kQueryAddressReplySize)
            return ReplyError(kErrReplyTooShort, request, reply);
        return HandOutText(AddressText(reply, kQueryAddressAt), address);
    });
}

STDMETHODIMP CBluetoothLocals::SetDeviceAddress(BSTR address)
{
    CTraceScope trace("CBluetoothLocals::SetDeviceAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        m_pnsMediaActive = false;
        // This check must come before the parsing, which is told to take 12 characters whatever
        // the string's real length is.
        if (!IsAddressText(address))
            return Error(kErrBadArgument);
        unsigned char bytes[6] = {};
        ParseMacAddressString(address, 12, bytes);
        std::shared_ptr<CStream> stream = GetDefaultStream();
        EktMessageEx request(kSetAddressRequest, kResourceInfoServer, GetLog());
        for (unsigned char value : {0x00, 0x01, 0x01, 0x0C, 0x00, 0x06})
            request.AddU8(value);
        for (unsigned char value : bytes)
            request.AddU8(value);
        request.AddFill(2);
        CEktMessage reply(GetLog());
        Exchange(*stream, request, reply, VX_BT_TAG("btaddress.cpp"));
        if (At(reply, kMessageIdAt) != kSetAddressReply)
            return ReplyError(kErrUnexpectedServerReply, request, reply);
        // Byte 10 is the one byte judged after the message id, so 11 bytes are enough; the new
        // address is not read back.
        if (reply.GetSize() <= 10)
            return ReplyError(kErrReplyTooShort, request, reply);
        if (At(reply, 10) != 0)
            return ReplyError(kErrTunnelStatus40, request, reply);
        return S_OK;
    });
}

// ---- connections ----------------------------------------------------------------------------

HRESULT CBluetoothLocals::CheckConnectionReply(unsigned char subId, CMessage& request, CMessage& reply,
                                               bool statusTable)
{
    // The reply's code in byte 12 is the request's code plus one: 0x1F is answered by 0x20, 0x0F
    // by 0x10, 0x11 by 0x12 and 0x23 by 0x24. A reply to another connection request is thus turned
    // away.
    if (At(reply, kMessageIdAt) != kServerTestReply || At(reply, 12) != subId)
        return ReplyError(kErrUnexpectedServerReply, request, reply);
    const unsigned char connection = At(reply, 13);
    // The two kinds of reply read byte 13 differently. A value of 0x0B fails when the status table
    // applies, but passes for an audio link, where zero alone is the failure.
    if (statusTable) {
        const HRESULT hr = ConnectionStatus(connection);
        if (FAILED(hr))
            return ReplyError(hr, request, reply);
    } else if (connection == 0) {
        return ReplyError(kErrConnectionStatus, request, reply);
    }
    // The server status comes last, so when both bytes report a failure the caller sees the
    // connection's own error.
    const HRESULT hr = MapServerStatus(At(reply, kServerStatusAt));
    return FAILED(hr) ? ReplyError(hr, request, reply) : S_OK;
}

// S_OK is the sole return value, which is why callers ignore it. A failing exchange can reach them
// only as an exception, so code that must run after one needs a try block, as in CloseConnection.
HRESULT CBluetoothLocals::ConnectionExchange(CMessage& request, CMessage& reply)
{
    std::shared_ptr<CStream> stream = GetDefaultStream();
    Exchange(*stream, request, reply, VX_BT_TAG("btaddress.cpp"));
    return S_OK;
}

// One connection is held at a time: a stored handle blocks a second one until SendCloseConnection
// has cleared it. Nothing here calls DetectVariant, so m_zos must have been set before. State,
// variant and arguments are checked before the media is activated.
HRESULT CBluetoothLocals::SendCreateConnection(long first, long second, BSTR third, BSTR fourth)
{
    CTraceScope trace("CBluetoothLocals::SendCreateConnection", GetLog());
    if (m_connectionHandle != kNoHandle)
        return Error(kErrAlreadyConnected);
    if (!m_zos)
        return Error(kErrNotSupported);
    // A null name is allowed and goes out as length 0 with no characters after it.
    const size_t nameLength = third ? SysStringLen(third) : 0;
    if (!IsAddressText(fourth) || nameLength > kNameMaximum)
        return Error(kErrBadArgument);
    Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("btaddress.cpp"), GetLog());
    unsigned char bytes[6] = {};
    ParseMacAddressString(fourth, 12, bytes);

    EktMessageEx request(kConnectionRequest, kResourceBtServer, GetLog());
    request.AddU8(0x19);
    request.AddU8(kCreateConnection);
    for (unsigned char value : bytes)
        request.AddU8(value);
    request.AddU32(0xFFFFFFFF);
    request.AddU8(0x02);
    // On the wire `second` comes before `first`, the reverse of the parameter order.
    request.AddU16(static_cast<std::uint32_t>(second));
    request.AddU8(static_cast<std::uint32_t>(first));
    request.AddU8(static_cast<std::uint32_t>(nameLength));
    // Only the low byte of each character is sent, so the count above matches the bytes that
    // follow. A character 0x0142 goes out as 0x42.
    for (size_t i = 0; i < nameLength; ++i)
        request.AddU8(static_cast<std::uint32_t>(third[i] & 0xFF));
    CEktMessage reply(GetLog());
    ConnectionExchange(request, reply);
    HRESULT hr = CheckConnectionReply(0x20, request, reply, true);
    // The length matters only once the status is good and the handle is about to be read; a
    // refusal may be shorter and keeps its own error.
    if (SUCCEEDED(hr) && reply.GetSize() < kCreateReplySize)
        hr = ReplyError(kErrReplyTooShort, request, reply);
    if (FAILED(hr)) {
        m_connectionHandle = kNoHandle;
        return hr;
    }
    // The copy is made before the lock and swapped in under it, so no memory is allocated while
    // the lock is held. The handle is stored after the address, so SendCloseConnection, which
    // reads the handle first, finds the address that belongs to it.
    std::wstring text(fourth, 12);
    Lock();
    m_remoteAddress.swap(text);
    Unlock();
    m_connectionHandle = static_cast<long>(Word16At(reply, kHandleAt));
    return S_OK;
}

HRESULT CBluetoothLocals::SendCreateAudioLink()
{
    CTraceScope trace("CBluetoothLocals::SendCreateAudioLink", GetLog());
    if (m_audioLinkHandle != kNoHandle)
        return Error(kErrAlreadyConnected);
    if (!m_zos)
        return Error(kErrNotSupported);
    // The handle is read once, so the value tested is also the value used for the request, even if
    // another thread changes the member.
    const long connection = m_connectionHandle;
    if (connection == kNoHandle)
        return Error(kErrNoConnection);
    EktMessageEx request(kConnectionRequest, kResourceBtServer, GetLog());
    request.AddU8(0x19);
    request.AddU8(kCreateAudioLink);
    request.AddU8(HighByte(static_cast<std::uint32_t>(connection)));
    CEktMessage reply(GetLog());
    ConnectionExchange(request, reply);
    HRESULT hr = CheckConnectionReply(0x10, request, reply, false);
    if (SUCCEEDED(hr) && reply.GetSize() < kCreateReplySize)
        hr = ReplyError(kErrReplyTooShort, request, reply);
    // A refused link leaves no handle behind, so the call can be repeated without meeting
    // kErrAlreadyConnected.
    m_audioLinkHandle = SUCCEEDED(hr) ? static_cast<long>(Word16At(reply, kHandleAt)) : kNoHandle;
    // The pause follows a refused link as well as a good one; the early returns above skip it.
    Sleep(kAfterAudioLinkMs);
    return hr;
}

HRESULT CBluetoothLocals::SendCloseAudioLink()
{
    CTraceScope trace("CBluetoothLocals::SendCloseAudioLink", GetLog());
    const long audioLink = m_audioLinkHandle;
    if (audioLink == kNoHandle)
        return Error(kErrNoConnection);
    if (!m_zos)
        return Error(kErrNotSupported);
    // The handle is forgotten before the exchange. If the exchange throws or the phone refuses,
    // the object still counts as having no audio link and a new one can be created.
    m_audioLinkHandle = kNoHandle;
    EktMessageEx request(kConnectionRequest, kResourceBtServer, GetLog());
    request.AddU8(0x19);
    request.AddU8(kCloseAudioLink);
    request.AddU16(static_cast<std::uint32_t>(audioLink));
    CEktMessage reply(GetLog());
    ConnectionExchange(request, reply);
    return CheckConnectionReply(0x12, request, reply, false);
}

HRESULT CBluetoothLocals::SendCloseConnection()
{
    CTraceScope trace("CBluetoothLocals::SendCloseConnection", GetLog());
    if (!m_zos)
        return Error(kErrNotSupported);
    const long connection = m_connectionHandle;
    if (connection == kNoHandle)
        return Error(kErrNoConnection);
    Lock();
    // The address is copied under the lock and parsed outside it, so a new connection cannot
    // change the text halfway.
    const std::wstring text = m_remoteAddress;
    Unlock();
    unsigned char bytes[6] = {};
    // With no full address stored, the six bytes stay zero and the request still goes out with the
    // handle.
    if (text.size() >= 12)
        ParseMacAddressString(text.c_str(), 12, bytes);
    // Clearing the handle first makes the close a single attempt: after a failure a second close
    // returns kErrNoConnection, while a new connection may be opened.
    m_connectionHandle = kNoHandle;
    EktMessageEx request(kConnectionRequest, kResourceBtServer, GetLog());
    request.AddU8(0x19);
    request.AddU8(kCloseConnection);
    request.AddU8(0x01);
    for (unsigned char value : bytes)
        request.AddU8(value);
    request.AddU16(static_cast<std::uint32_t>(connection));
    CEktMessage reply(GetLog());
    ConnectionExchange(request, reply);
    return CheckConnectionReply(0x24, request, reply, true);
}

// A connection is made in two stages, the link itself and, for some values of `first`, an audio
// link on top. When the phone refuses the second stage, the connection just made is closed again
// so that the next attempt is not blocked by its handle.
STDMETHODIMP CBluetoothLocals::OpenConnection(long first, long second, BSTR third, BSTR fourth)
{
    CTraceScope trace("CBluetoothLocals::OpenConnection", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const HRESULT created = SendCreateConnection(first, second, third, fourth);
        if (FAILED(created))
            return created;
        // The caller's thread is held for this second even when no audio link follows.
        Sleep(kAfterConnectionMs);
        if (!AudioLinkFollows(first))
            return S_OK;
        const HRESULT audio = SendCreateAudioLink();
        if (FAILED(audio)) {
            // The audio link's failure is the result, whatever the close does.
            try {
                SendCloseConnection();
            } catch (const std::exception&) {
            }
        }
        return audio;
    });
}

// Closing runs in the reverse order of opening: the audio link first, then the connection that
// carries it, with a pause of one second between them.
STDMETHODIMP CBluetoothLocals::CloseConnection()
{
    CTraceScope trace("CBluetoothLocals::CloseConnection", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The connection is closed even when closing its audio link failed on the way; that
        // failure stays the result.
        HRESULT audio = S_OK;
        // An exception is turned into a result here; left to the outer boundary, it would skip the
        // closing of the connection below.
        try {
            audio = SendCloseAudioLink();
        } catch (const std::exception& e) {
            audio = Ozm::HResultFromException(GetLog(), e);
        }
        Sleep(kAfterConnectionMs);
        const HRESULT closed = SendCloseConnection();
        return FAILED(audio) ? audio : closed;
    });
}

STDMETHODIMP CBluetoothLocals::Deactivate()
{
    CTraceScope trace("CBluetoothLocals::Deactivate", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Nothing is sent unless this object has recorded an activation on a zos phone, so
        // repeated calls do no harm.
        if (!m_zos || !m_pnsMediaActive)
            return S_OK;
        const HRESULT hr = PnsMediaDeactivate();
        // The server's status 1 counts as success here; other failures are passed on.
        return hr == kErrServerStatus1 ? S_OK : hr;
    });
}
