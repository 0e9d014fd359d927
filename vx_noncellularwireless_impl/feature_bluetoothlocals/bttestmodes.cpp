// The two message families (HCI tunnel, Bluetooth server), their reply checks, and the
// transmitter, RF-off, DUT, test and sleep modes.
#include <array>
#include <cwchar>

#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btreply.h"

using namespace vx::bluetooth;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CMessage;

namespace {

// SetOperationMode takes just these four values; any other, 1 and 2 included, ends in
// kErrBadOperationMode.
constexpr long kModeNone = 0;
constexpr long kModeTest = 3;
constexpr long kModeDut = 4;
constexpr long kModeSleep = 5;

constexpr unsigned long kTxFirstMaximum = 7;
// 0 to 78 are the 79 channels of classic Bluetooth.
constexpr unsigned long kTxChannelMaximum = 78;

constexpr unsigned char kServerStatusFirst = 1;
constexpr unsigned char kServerStatusLast = 16;

// The longest request of this object, from byte 8.
constexpr unsigned int kMaxPayload = 40;

}  // namespace

namespace vx {
namespace bluetooth {

// Statuses 1 to 9 are added to 0x84171030, so 4 gives 0x84171034. From 10 on the codes read like
// decimal digits: 11 gives 0x84171040 + 1 = 0x84171041, where plain addition would give
// 0x8417103B. Anything above 16 becomes kErrFailed.
HRESULT MapServerStatus(unsigned char status)
{
    if (status == 0)
        return S_OK;
    if (status >= kServerStatusFirst && status <= 9)
        return static_cast<HRESULT>(0x84171030 + status);
    // 10 to 16 continue at 0x84171040, after 0x84171039.
    if (status >= 10 && status <= kServerStatusLast)
        return static_cast<HRESULT>(0x84171040 + (status - 10));
    return kErrFailed;
}

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

std::wstring AddressText(CMessage& message, unsigned int first)
{
    // Room for twelve digits and the terminator. Each swprintf may write three characters, two
    // digits and a null; the next pair overwrites that null and the last one stays at index 12.
    // Bytes beyond the message's end come out as "00".
    wchar_t text[13] = {};
    for (unsigned int i = 0; i < 6; ++i)
        swprintf(text + 2 * i, 3, L"%02X", At(message, first + i));
    return text;
}

// The test for a 13th character comes before the digit test, so scanning stops there however long
// the text is. "0123456789AB" passes; null, an empty text, or an address with colons does not.
bool IsAddressText(const wchar_t* text)
{
    if (!text)
        return false;
    unsigned int count = 0;
    for (; text[count]; ++count)
        if (count >= 12 || !IsHexDigit(text[count]))
            return false;
    return count == 12;
}

// Only 0x00 passes. The two statuses with a code of their own keep it, and the rest share
// kErrFailed.
HRESULT MapTunnelStatusByte(unsigned char status)
{
    switch (status) {
    case 0x00: return S_OK;
    case 0x04: return kErrTunnelStatus04;
    case 0x40: return kErrTunnelStatus40;
    default: return kErrFailed;
    }
}

}  // namespace bluetooth
}  // namespace vx

// ---- requests and reply checks ----------------------------------------------------------

void CBluetoothLocals::BuildRequest(CMessage& request, unsigned char resource, const unsigned char* bytes,
                                    unsigned int count)
{
    // One of the 40 bytes belongs to the transaction counter, so a caller may pass 39 at most; the
    // check below rejects 40 before the copy could run past the array.
    std::array<unsigned char, kMaxPayload> payload{};
    Ozm::ThrowIfFalse(count < payload.size(), VX_BT_TAG("bttestmodes.cpp"), GetLog());
    // fetch_add reads and advances the counter in one step, so successive requests carry different
    // numbers until the low byte wraps from 255 to 0.
    payload[0] = static_cast<unsigned char>(m_transactionCounter.fetch_add(1) & 0xFF);
    for (unsigned int i = 0; i < count; ++i)
        payload[1 + i] = bytes[i];
    Ozm::ThrowIfFailed(request.SetLinkHeaderByte(3, resource), VX_BT_TAG("bttestmodes.cpp"), GetLog());
    Ozm::ThrowIfFailed(request.SetDravikPayload(payload.data(), count + 1), VX_BT_TAG("bttestmodes.cpp"), GetLog());
}

// The list's backing array lives until the caller's full expression ends, so passing its begin()
// on is valid: the bytes are copied before this returns.
void CBluetoothLocals::BuildRequest(CMessage& request, unsigned char resource,
                                    std::initializer_list<unsigned char> bytes)
{
    BuildRequest(request, resource, bytes.begin(), static_cast<unsigned int>(bytes.size()));
}

// Wraps an HCI command in one tunnel sub-block. subBlockLength counts from the 0x18 byte and so
// includes four header bytes; three message bytes precede it. For SetEventMask, 11 HCI bytes with
// lengths 16 and 2 give 3 + 16 + 2 = 21 bytes: one fill byte inside the sub-block and two behind
// it.
void CBluetoothLocals::BuildTunnelRequest(CMessage& request, const unsigned char* hci, unsigned int hciLength,
                                          unsigned int subBlockLength, unsigned int trailing)
{
    constexpr unsigned int kSubBlockHeader = 4;
    std::array<unsigned char, kMaxPayload> bytes{};
    // The first condition keeps the HCI bytes inside the declared sub-block; the second keeps the
    // total below 40, which is also the limit BuildRequest sets for its count.
    Ozm::ThrowIfFalse(subBlockLength >= kSubBlockHeader + hciLength && 3 + subBlockLength + trailing < bytes.size(),
                      VX_BT_TAG("bttestmodes.cpp"), GetLog());
    unsigned int at = 0;
    bytes[at++] = kTunnelRequest;
    bytes[at++] = 0x00;
    bytes[at++] = 0x01;  // one sub-block
    bytes[at++] = kTunnelSubBlock;
    bytes[at++] = static_cast<unsigned char>(subBlockLength);
    bytes[at++] = static_cast<unsigned char>(hciLength);
    bytes[at++] = 0x00;
    for (unsigned int i = 0; i < hciLength; ++i)
        bytes[at++] = hci[i];
    // Fill to the sub-block's end and the trailing bytes are the array's zeros.
    at = 3 + subBlockLength + trailing;
    BuildRequest(request, kResourceTestServer, bytes.data(), at);
}

void CBluetoothLocals::BuildTunnelRequest(CMessage& request, std::initializer_list<unsigned char> hci,
                                          unsigned int subBlockLength, unsigned int trailing)
{
    BuildTunnelRequest(request, hci.begin(), static_cast<unsigned int>(hci.size()), subBlockLength, trailing);
}

void CBluetoothLocals::Exchange(CStream& stream, CMessage& request, CMessage& reply, const char* location)
{
    Ozm::ThrowIfFailed(stream.SendReceive(request, reply), location, GetLog());
}

// Adds the resource name and dumps of both messages to the error, so pass the message that was
// actually judged as the reply.
HRESULT CBluetoothLocals::ReplyError(HRESULT hr, CMessage& request, CMessage& reply)
{
    const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
    return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

HRESULT CBluetoothLocals::CommonErrorReply()
{
    return ErrorFromMessageDll(kServerMessageDll, vx::kErrServerCommonError, "");
}

// For a reply with the wrong message id. A common error takes precedence over the caller's hr,
// since it tells more than a mere mismatch; otherwise withInserts decides whether the message
// dumps go along.
HRESULT CBluetoothLocals::ForeignReply(CMessage& request, CMessage& reply, HRESULT hr, bool withInserts)
{
    if (IsCommonError(reply))
        return CommonErrorReply();
    return withInserts ? ReplyError(hr, request, reply) : Error(hr);
}

HRESULT CBluetoothLocals::MapTunnelStatus(unsigned char status) { return MapTunnelStatusByte(status); }

// The id is tested before the size because At() yields 0 past the end, so a message without an id
// counts as foreign. The size test must precede the status: a reply of 10 bytes would otherwise
// read as status 0 and pass.
HRESULT CBluetoothLocals::CheckTunnelReply(CMessage& request, CMessage& reply)
{
    if (At(reply, kMessageIdAt) != kTunnelReply)
        return ForeignReply(request, reply, kErrUnexpectedReply, false);
    // A reply that ends before its status byte has no status to pass.
    if (reply.GetSize() <= kTunnelStatusAt)
        return ReplyError(kErrReplyTooShort, request, reply);
    const HRESULT hr = MapTunnelStatus(At(reply, kTunnelStatusAt));
    return FAILED(hr) ? ReplyError(hr, request, reply) : S_OK;
}

// Accepts the chip's result in either of two forms: directly in the reply, or as an
// acknowledgement followed by a second message on the same stream. The reply's size tells them
// apart.
HRESULT CBluetoothLocals::CheckEventReply(CStream& stream, CMessage& request, CMessage& reply)
{
    if (IsCommonError(reply))
        return CommonErrorReply();
    if (At(reply, kMessageIdAt) != kTunnelReply)
        return Error(kErrUnexpectedReply);
    // From 22 bytes on, the reply is itself the final event and is judged at once; waiting for
    // another message here would be waiting for one that this form does not announce.
    if (reply.GetSize() >= kFinalEventSize)
        return IsFinalEvent(reply) ? S_OK : ReplyError(kErrFailed, request, reply);
    // Reached with fewer than 22 bytes, so an acknowledgement has 18 to 21 bytes, a Command
    // Complete code at 16 and the length 4 at 17.
    const bool acknowledgement = reply.GetSize() >= kAcknowledgementSize &&
                                 At(reply, kHciEventAt) == kHciCommandComplete &&
                                 At(reply, kHciEventLengthAt) == kHciAcknowledgementLength;
    if (!acknowledgement)
        return ReplyError(kErrFailed, request, reply);
    // The tunnel's acknowledgement; the chip's event follows.
    CDravikMessage event(GetLog());
    Ozm::ThrowIfFailed(stream.Wait(event), VX_BT_TAG("bttestmodes.cpp"), GetLog());
    // The error carries the dump of the event, not of the acknowledgement, because the event is
    // what failed.
    return IsFinalEvent(event) ? S_OK : ReplyError(kErrFailed, request, event);
}

// With commonErrorFirst a common error is recognised at any length that holds its two id bytes.
// Without it, one shorter than 12 bytes is reported as kErrReplyTooShort, and a longer one is
// still found through ForeignReply.
HRESULT CBluetoothLocals::CheckServerReply(CMessage& request, CMessage& reply, unsigned char replyId,
                                           bool commonErrorFirst)
{
    if (commonErrorFirst && IsCommonError(reply))
        return CommonErrorReply();
    if (reply.GetSize() < kServerReplySize)
        return ReplyError(kErrReplyTooShort, request, reply);
    if (At(reply, kMessageIdAt) != replyId)
        return ForeignReply(request, reply, kErrFailed, true);
    const HRESULT hr = MapServerStatus(At(reply, kServerStatusAt));
    return FAILED(hr) ? ReplyError(hr, request, reply) : S_OK;
}

// One complete round with the Bluetooth server. In the calls here replyId is the request's first
// byte plus one: 0x09 is answered by 0x0A, 0x03 by 0x04.
HRESULT CBluetoothLocals::ServerExchange(std::initializer_list<unsigned char> bytes, unsigned char replyId)
{
    std::shared_ptr<CStream> stream = GetDefaultStream();
    CDravikMessage request(GetLog()), reply(GetLog());
    BuildRequest(request, kResourceBtServer, bytes);
    Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
    return CheckServerReply(request, reply, replyId);
}

// Only variant 6 passes. The others from 1 to 8 are known but refused, and a value outside that
// range means that no variant is established.
HRESULT CBluetoothLocals::RequireTunnelVariant()
{
    const long variant = m_variant;
    if (variant == 6)
        return S_OK;
    return Error(variant >= 1 && variant <= 8 ? kErrVariantNotSupported : kErrNoVariant);
}

// The odd variants 1, 3, 5 and 7 pass. Variant 4 gives kErrVariantNotSupported, 0 gives
// kErrNoVariant.
HRESULT CBluetoothLocals::RequireZosVariant()
{
    const long variant = m_variant;
    if (variant >= 1 && variant <= 8)
        return variant % 2 == 1 ? S_OK : Error(kErrVariantNotSupported);
    return Error(kErrNoVariant);
}

// ---- operation modes --------------------------------------------------------------------

STDMETHODIMP CBluetoothLocals::GetOperationMode(long* mode)
{
    // Returns the stored mode; the module is not asked.
    CTraceScope trace("CBluetoothLocals::GetOperationMode", GetLog());
    if (!mode)
        return Error(kErrNullPointer);
    *mode = m_operationMode;
    return S_OK;
}

// Mode 0 only stores the value and sends nothing. The other modes store it and return the result
// of their own step, while an unlisted value leaves the stored mode unchanged.
STDMETHODIMP CBluetoothLocals::SetOperationMode(long mode)
{
    CTraceScope trace("CBluetoothLocals::SetOperationMode", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        switch (mode) {
        case kModeNone:
            m_operationMode = mode;
            return S_OK;
        case kModeTest:
            m_operationMode = mode;
            return SetTestMode();
        case kModeDut:
            m_operationMode = mode;
            return EnterDUTMode();
        case kModeSleep:
            m_operationMode = mode;
            return SetSleepMode();
        default:
            return Error(kErrBadOperationMode);
        }
    });
}

// The variant is settled before the arguments are looked at, so on an unsuitable module the caller
// gets the variant's error even if a value is out of range too.
STDMETHODIMP CBluetoothLocals::SetTxState(long first, long second, long third)
{
    CTraceScope trace("CBluetoothLocals::SetTxState", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        m_configurationRequired = true;
        CheckSecurity(VX_BT_TAG("bttestmodes.cpp"));
        HRESULT hr = DetectVariant();
        if (FAILED(hr))
            return hr;
        hr = RequireTunnelVariant();
        if (FAILED(hr))
            return hr;
        // The cast turns a negative value into a very large one, so this single comparison rejects
        // -1 as well as 8.
        if (static_cast<unsigned long>(first) > kTxFirstMaximum)
            return Error(kErrTxFirstRange);
        if (static_cast<unsigned long>(second) > kTxChannelMaximum)
            return Error(kErrTxChannelRange);

        std::shared_ptr<CStream> stream = GetDefaultStream();
        CDravikMessage request(GetLog()), reply(GetLog());
        // The arguments go out in reverse order: first 2, second 40 and third 5 give 11 FF 03 05
        // 28 02. The opcode is sent low byte first, here 0xFF11 from the vendor-specific group,
        // and 03 counts the parameters. Of third only the low byte travels.
        BuildTunnelRequest(request,
                           {0x11, 0xFF, 0x03, static_cast<unsigned char>(third & 0xFF),
                            static_cast<unsigned char>(second & 0xFF), static_cast<unsigned char>(first & 0xFF)},
                           12);
        Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
        return CheckTunnelReply(request, reply);
    });
}

STDMETHODIMP CBluetoothLocals::SetRfOff(long value)
{
    CTraceScope trace("CBluetoothLocals::SetRfOff", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        m_configurationRequired = true;
        HRESULT hr = DetectVariant();
        if (FAILED(hr))
            return hr;
        hr = RequireTunnelVariant();
        if (FAILED(hr))
            return hr;
        // Only 0 is supported; any other value is refused before the command is built.
        if (value != 0)
            return Error(kErrNotSupported);
        std::shared_ptr<CStream> stream = GetDefaultStream();
        CDravikMessage request(GetLog()), reply(GetLog());
        // A command without parameters: four header bytes and three HCI bytes, plus one fill byte,
        // make the 8.
        BuildTunnelRequest(request, {0x14, 0xFF, 0x00}, 8);
        Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
        return CheckTunnelReply(request, reply);
    });
}

// ---- the object's own operations --------------------------------------------------------

HRESULT CBluetoothLocals::SetEventMask()
{
    CTraceScope trace("CBluetoothLocals::SetEventMask", GetLog());
    if (m_zos)
        return Error(kErrUnexpectedReply);
    // HCI Set Event Mask with its eight mask bytes all zero, which selects no events.
    return HciEventCommand({0x01, 0x0C, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 2);
}

HRESULT CBluetoothLocals::WriteScanEnable()
{
    CTraceScope trace("CBluetoothLocals::WriteScanEnable", GetLog());
    if (m_zos)
        return Error(kErrUnexpectedReply);
    // HCI Write Scan Enable; 0x03 turns on inquiry scan and page scan together, so that a tester
    // can both find the device and connect to it.
    return HciEventCommand({0x1A, 0x0C, 0x01, 0x03}, 8);
}

HRESULT CBluetoothLocals::SetEventFiltter()
{
    CTraceScope trace("CBluetoothLocals::SetEventFiltter", GetLog());
    // HCI Set Event Filter for connection setup (0x02), from all devices (0x00), accepted
    // automatically without a role switch (0x02).
    return HciEventCommand({0x05, 0x0C, 0x03, 0x02, 0x00, 0x02}, 12);
}

// The stream is handed to the check as well, because the chip's event may arrive as a second
// message on it.
HRESULT CBluetoothLocals::HciEventCommand(std::initializer_list<unsigned char> hci, unsigned int subBlockLength,
                                          unsigned int trailing)
{
    std::shared_ptr<CStream> stream = GetDefaultStream();
    CDravikMessage request(GetLog()), reply(GetLog());
    BuildTunnelRequest(request, hci, subBlockLength, trailing);
    Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
    return CheckEventReply(*stream, request, reply);
}

// Takes one of two routes after the variant is known: m_zos selects a Bluetooth-server request,
// otherwise the standard HCI command goes through the tunnel. m_zos is read only after
// DetectVariant has succeeded.
HRESULT CBluetoothLocals::EnableDUTMode()
{
    CTraceScope trace("CBluetoothLocals::EnableDUTMode", GetLog());
    m_configurationRequired = true;
    const HRESULT hr = DetectVariant();
    if (FAILED(hr))
        return hr;
    if (m_variant == 0)
        return Error(kErrNoVariant);
    // Does nothing unless m_zos is set, so the tunnel route sends no media request.
    Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("bttestmodes.cpp"), GetLog());

    std::shared_ptr<CStream> stream = GetDefaultStream();
    CDravikMessage request(GetLog()), reply(GetLog());
    if (m_zos) {
        BuildRequest(request, kResourceBtServer, {0x09, 0x19, 0x2B});
        Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
        return CheckServerReply(request, reply, kServerTestReply, true);
    }
    // HCI Enable Device Under Test Mode. Four header bytes and three HCI bytes fill the 7 exactly,
    // without a fill byte.
    BuildTunnelRequest(request, {0x03, 0x18, 0x00}, 7);
    Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
    if (IsCommonError(reply))
        return CommonErrorReply();
    if (reply.GetSize() < kServerReplySize)
        return ReplyError(kErrReplyTooShort, request, reply);
    // The final event must be in this reply, as no second message is awaited: 12 to 21 bytes give
    // kErrFailed because IsFinalEvent needs 22.
    return IsFinalEvent(reply) ? S_OK : ReplyError(kErrFailed, request, reply);
}

HRESULT CBluetoothLocals::EnterDUTMode()
{
    CTraceScope trace("CBluetoothLocals::EnterDUTMode", GetLog());
    // Its failure keeps the text it was reported with.
    const HRESULT hr = EnableDUTMode();
    if (FAILED(hr))
        return hr;
    // The server request was the whole job here; WriteScanEnable and SetEventMask would refuse
    // with m_zos set.
    if (m_zos)
        return S_OK;
    // The || stops at the first failure, so later commands are not sent. Whatever the cause, the
    // caller gets kErrUnexpectedReply.
    if (FAILED(WriteScanEnable()) || FAILED(SetEventFiltter()) || FAILED(SetEventMask()))
        return Error(kErrUnexpectedReply);
    return S_OK;
}

HRESULT CBluetoothLocals::SetTestMode()
{
    CTraceScope trace("CBluetoothLocals::SetTestMode", GetLog());
    m_configurationRequired = true;
    HRESULT hr = DetectVariant();
    if (FAILED(hr))
        return hr;
    hr = RequireZosVariant();
    if (FAILED(hr))
        return hr;
    // Activation has to come before the mode request; if it fails, that request is not sent.
    Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("bttestmodes.cpp"), GetLog());
    return ServerExchange({0x09, 0x19, 0x01, 0x14}, kServerTestReply);
}

HRESULT CBluetoothLocals::SetSleepMode()
{
    CTraceScope trace("CBluetoothLocals::SetSleepMode", GetLog());
    m_configurationRequired = true;
    HRESULT hr = DetectVariant();
    if (FAILED(hr))
        return hr;
    hr = RequireZosVariant();
    if (FAILED(hr))
        return hr;
    Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("bttestmodes.cpp"), GetLog());
    // Not done through ServerExchange, whose check also fails on the reply's id, size and status;
    // here only a common error ends the call before the media flag is cleared.
    std::shared_ptr<CStream> stream = GetDefaultStream();
    CDravikMessage request(GetLog()), reply(GetLog());
    BuildRequest(request, kResourceBtServer, {0x09, 0x19, 0x01, 0x34});
    Exchange(*stream, request, reply, VX_BT_TAG("bttestmodes.cpp"));
    if (IsCommonError(reply))
        return CommonErrorReply();
    // Asleep, the module has left its test media.
    m_pnsMediaActive = false;
    return S_OK;
}

// The flag follows a confirmed activation only. Status 4 counts as a failure here and leaves it
// unset.
HRESULT CBluetoothLocals::PnsMediaActivate()
{
    CTraceScope trace("CBluetoothLocals::PnsMediaActivate", GetLog());
    const HRESULT hr = ServerExchange({0x03, 0x19}, 0x04);
    if (SUCCEEDED(hr))
        m_pnsMediaActive = true;
    return hr;
}

// If the request fails, the flag keeps its value, so the media still counts as active when it did
// before.
HRESULT CBluetoothLocals::PnsMediaDeactivate()
{
    CTraceScope trace("CBluetoothLocals::PnsMediaDeactivate", GetLog());
    const HRESULT hr = ServerExchange({0x05, 0x19}, 0x06);
    if (SUCCEEDED(hr))
        m_pnsMediaActive = false;
    return hr;
}

// Sends the activation only when m_zos is set and the flag is not, so repeated mode changes cost
// one request. After SetSleepMode has cleared the flag, the next test or DUT mode activates the
// media again; after status 4 the next call also asks again.
HRESULT CBluetoothLocals::EnsurePnsMediaActive()
{
    if (!m_zos || m_pnsMediaActive)
        return S_OK;
    const HRESULT hr = PnsMediaActivate();
    // Status 4: the media is usable, but not taken as active.
    return hr == kErrServerStatus4 ? S_OK : hr;
}
