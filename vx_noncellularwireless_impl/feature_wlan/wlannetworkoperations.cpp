/*
 * Scans for WLAN networks, connects, disconnects and creates a network by exchanging messages over
 * the default stream. Four methods send a test-server request: they check their arguments, ask
 * m_framing for the access type, build a payload that starts with a transaction number, and pass
 * the reply through CheckReply. The user-network scan instead sends an EKT message to the WLAN
 * server and checks the reply's message id before reading it. Both scans hand out a new
 * CWlanNetworks and fill it from the reply, testing with Holds that a block lies within the reply
 * before they read it.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlannetworkoperations.h"

#include <cstdio>
#include <string>

#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlannetwork.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlannetworkcodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanreplyview.h"

using namespace vx::wlan;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CMessage;
using Ozm::Communication::CStream;

namespace {
// The number is turned into text and joined with the literals beside it, so 214 gives
// "feature_wlan\wlannetworkoperations(214) : Warning: ". It is fixed text and does not follow the
// code when that moves.
#define VX_NETOPS_TAG(line) "feature_wlan\\wlannetworkoperations(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanNetworkOperations", VX_NETOPS_TAG(962), &StandardStatusTable(),
                                          true, false};

constexpr char kTagScanMode[] = VX_NETOPS_TAG(214);
constexpr char kTagScanFilter[] = VX_NETOPS_TAG(221);
constexpr char kTagScanNull[] = VX_NETOPS_TAG(224);
constexpr char kTagScanType[] = VX_NETOPS_TAG(228);
constexpr char kTagScanType5[] = VX_NETOPS_TAG(231);
constexpr char kTagScanExchange[] = VX_NETOPS_TAG(270);
constexpr char kTagScanCollection[] = VX_NETOPS_TAG(290);
constexpr char kTagScanSetter[] = VX_NETOPS_TAG(330);
constexpr char kTagConnectBssId[] = VX_NETOPS_TAG(452);
// The text ConnectNetwork writes when its exchange fails; it names where that happened.
constexpr char kConnectUnhandledText[] = "Unhandled exception occured in " VX_NETOPS_TAG(501);
constexpr char kTagCreateSsIdEmpty[] = VX_NETOPS_TAG(548);
constexpr char kTagCreateSsIdLength[] = VX_NETOPS_TAG(550);
constexpr char kTagUserScanNull[] = VX_NETOPS_TAG(682);
constexpr char kTagUserScanType[] = VX_NETOPS_TAG(686);
constexpr char kTagUserScanFilter[] = VX_NETOPS_TAG(693);
constexpr char kTagUserScanExchange[] = VX_NETOPS_TAG(721);
constexpr char kTagUserScanCollection[] = VX_NETOPS_TAG(736);
constexpr char kTagUserScanSetter[] = VX_NETOPS_TAG(790);

#undef VX_NETOPS_TAG

constexpr HRESULT kErrUnexpected = static_cast<HRESULT>(0x840E0003);

// A reply carries its request's sub-id plus one, so 0x08 is answered by 0x09. CheckReply relies on
// this for all four requests.
constexpr unsigned char kSubIdScan = 0x08;
constexpr unsigned char kSubIdConnect = 0x0A;
constexpr unsigned char kSubIdDisconnect = 0x0C;
constexpr unsigned char kSubIdCreate = 0x0E;

constexpr DWORD kScanReceiveTimeoutMs = 5000;
constexpr DWORD kConnectReceiveTimeoutMs = 10000;

// Scan modes 0 to 3.
const unsigned char kScanModeCodes[] = {0x04, 0x03, 0x51, 0x50};

// The scan reply: a count in byte 12, then the entries.
constexpr std::size_t kScanCountIndex = 12;
constexpr std::size_t kScanFirstEntryIndex = 13;
// Entry offsets.
constexpr std::size_t kEntryLength = 1;
// Offsets count from the entry's first byte. The six address bytes fill 2 to 7, bytes 9 to 11 are
// not read, each rate field takes four bytes, and the SSID text starts at 24, so an entry has at
// least 24 bytes.
constexpr std::size_t kEntryBssId = 2;
constexpr std::size_t kEntryChannel = 8;
constexpr std::size_t kEntryBasicRates = 12;
constexpr std::size_t kEntrySupportedRates = 16;
constexpr std::size_t kEntrySignalLevel = 20;
constexpr std::size_t kEntryPrivacy = 21;
constexpr std::size_t kEntryOperatingMode = 22;
constexpr std::size_t kEntrySsIdLength = 23;
constexpr std::size_t kEntrySsId = 24;
// Codes 5 and 6 become privacy modes 0 and 1, as 7 and 8 become operating modes 0 and 1; other
// codes end the scan with kErrNetworkValue.
constexpr unsigned char kPrivacyOff = 5;
constexpr unsigned char kPrivacyOn = 6;
constexpr unsigned char kOperatingMode0 = 7;
constexpr unsigned char kOperatingMode1 = 8;

// The user-network scan: an EKT message to the WLAN server.
constexpr unsigned char kUserScanRequestId = 0x00;
constexpr unsigned char kUserScanReplyId = 0x01;
constexpr std::uint16_t kSubBlockSsIdFilter = 0xF000;
constexpr std::uint16_t kSubBlockUserNetwork = 0xF004;
// Has the same value as the filter block's id. The two do not clash, because one is written into
// requests and the other is looked for inside a network block.
constexpr std::uint16_t kInnerSsId = 0xF000;
constexpr std::uint16_t kInnerBssId = 0xF001;
constexpr std::uint16_t kInnerSignal = 0xF008;
constexpr std::size_t kUserScanCountIndex = 11;
constexpr std::size_t kUserScanFirstBlockIndex = 12;
constexpr std::size_t kSubBlockHeaderSize = 4;
constexpr std::size_t kUserNetworkFixedSize = 8;  // header, quality, security, channel, inner count
constexpr long kLastSignalQuality = 5;
constexpr long kLastSecurityMode = 6;
constexpr long kLastSignalLevelPercentage = 110;

// Channels 1 to 14; types 6, 7 and 10 report 0 to 199.
bool IsScanChannel(long wlanType, long channel)
{
    // Channel 36 passes for type 7 but fails for type 1. put_Channel accepts both ranges, so it
    // does not refuse a channel that passed here.
    if (wlanType == 6 || wlanType == 7 || wlanType == 10)
        return channel >= 0 && channel <= 199;
    return channel >= 1 && channel <= 14;
}

std::wstring TextOf(BSTR text)
{
    // The BSTR's own length is used, so embedded zeros count in the callers' length checks. Null
    // gives the same result as an empty BSTR, and callers treat the two alike.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// The low 8 bits of each character.
void AppendNarrow(Payload& out, const std::wstring& text)
{
    // One byte per character keeps the text equal in size to the length byte sent before it;
    // 0x0141 goes out as 0x41.
    for (wchar_t c : text)
        out.push_back(static_cast<unsigned char>(c));
}

// `count` reply bytes up to the first zero, from the thread's ANSI code page; throws bad_alloc.
BSTR AnsiText(const CReplyView& view, std::size_t at, std::size_t count)
{
    std::string bytes;
    // The count is tested before the byte is read, so nothing past the field is touched.
    for (std::size_t i = 0; i < count && view.U8(at + i) != 0; ++i)
        bytes.push_back(static_cast<char>(view.U8(at + i)));
    // The first call only measures. MultiByteToWideChar fails for a length of zero, so without
    // bytes it is skipped and the result is an empty, non-null BSTR, which put_SsId accepts.
    const int wide = bytes.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                             nullptr, 0);
    // SysAllocStringLen adds room for the terminator itself. `wide` does not include one, because
    // the byte length is passed explicitly.
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    if (!text)
        throw std::bad_alloc();
    if (wide > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text, wide);
    return text;
}

// Six reply bytes as twelve upper-case hexadecimal digits.
BSTR BssIdText(const CReplyView& view, std::size_t at)
{
    // Each swprintf writes two digits and a terminator that the next one overwrites; the last
    // terminator lands in text[12], hence 13 characters. Bytes 00 1A 2B 3C 4D 5E give
    // "001A2B3C4D5E".
    wchar_t text[13];
    for (std::size_t i = 0; i < 6; ++i)
        std::swprintf(text + 2 * i, 3, L"%02X", static_cast<unsigned>(view.U8(at + i)));
    BSTR copy = SysAllocStringLen(text, 12);
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

// Sets the receive time-out for one exchange and puts the saved value back after it. A failed
// exchange is thrown and leaves the exchange's time-out set.
void ExchangeWithReceiveTimeout(CStream& stream, CMessage& request, CMessage& reply, DWORD milliseconds,
                                const char* tag, IDLogInterface* log)
{
    DWORD saved = 0;
    // The old value is read first; if that fails, nothing has been changed or sent.
    Ozm::ThrowIfFailed(stream.GetTimeout(Ozm::Communication::kReceiveTimeout, &saved), tag, log);
    Ozm::ThrowIfFailed(stream.SetTimeout(Ozm::Communication::kReceiveTimeout, milliseconds), tag, log);
    Ozm::ThrowIfFailed(stream.SendReceive(request, reply), tag, log);
    // Reached only after a successful exchange. A failure here is thrown as well, although the
    // reply has arrived.
    Ozm::ThrowIfFailed(stream.SetTimeout(Ozm::Communication::kReceiveTimeout, saved), tag, log);
}

// A new, empty collection handed out as I with one reference; the caller fills it. Creation
// failures are thrown.
template <class I>
CWlanNetworks& HandOutNetworks(I** out, const char* tag)
{
    ATL::CComObject<CWlanNetworks>* created = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<CWlanNetworks>::CreateInstance(&created), tag);
    // The object starts without references. The CComPtr adds the one that Detach passes to `*out`,
    // and the returned C++ reference stays valid while that one is held. `*out` is set before
    // filling begins.
    ATL::CComPtr<I> handedOut(created);
    *out = handedOut.Detach();
    return *created;
}

// A test-server request to the resource of the access type.
void SetTestServerRequest(CDravikMessage& request, long accessType, const Payload& payload)
{
    // The access type selects the addressed resource only; the payload does not depend on it.
    request.SetLinkHeaderByte(kResourceIndex, ResourceForAccessType(accessType));
    request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));
}

// The status rows of the four test-server requests; any other status gives 0x84173009 with the
// status text.
const WlanStatusRow kRowsWith02[] = {{0x40, kErrRequestFailed}, {0x02, kErrStatus02}};
// Used for connect and disconnect, where status 0x02 counts as unknown; scan and create use the
// table that has a row for it.
const WlanStatusRow kRowsWithout02[] = {{0x40, kErrRequestFailed}};
const WlanStatusTable kStatusWith02 = {kRowsWith02, 2, kErrUnknownStatus, true};
const WlanStatusTable kStatusWithout02 = {kRowsWithout02, 1, kErrUnknownStatus, true};
}  // namespace

CWlanNetworkOperations::CWlanNetworkOperations() : m_framing(*this, kFramingTraits) {}

void CWlanNetworkOperations::FinalRelease()
{
    // ATL calls FinalRelease after the last reference is gone but before this class's members are
    // destroyed, so m_framing can still be used here.
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

// Returns S_OK only for a reply with the reply message id, the sub-id that follows the request's,
// and a status the chosen table passes. `status02` selects the table with a row for status 0x02.
HRESULT CWlanNetworkOperations::CheckReply(CMessage& request, CMessage& reply, unsigned char subId, bool status02)
{
    // Taken before the reads below: a read past the end lengthens the message with zeros.
    const unsigned int received = reply.GetSize();
    const unsigned char messageId = reply.ByteAt(kMessageIdIndex);
    const unsigned char replySubId = reply.ByteAt(kSubIdIndex);
    // The sum is an int, so it is cast back to a byte for the comparison; a request with 0x0E
    // expects 0x0F.
    if (messageId != kReplyMessageId || replySubId != static_cast<unsigned char>(subId + 1)) {
        // The common error message also fails the id test above, so it is singled out here to get
        // its own report instead of kErrUnexpectedReply.
        if (messageId == kCommonErrorMessageId && replySubId == kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    }
    // A reply that ends before its status byte has no status to pass.
    if (received <= kStatusIndex)
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    const unsigned char status = reply.ByteAt(kStatusIndex);
    bool hasOwnRow = true;
    const HRESULT hr = (status02 ? kStatusWith02 : kStatusWithout02).Lookup(status, &hasOwnRow);
    if (hr == S_OK)
        return S_OK;
    // Statuses without their own row share one code, so the status text is added to tell them
    // apart.
    if (!hasOwnRow)
        return m_framing.ReplyErrorWithText(hr, m_framing.GetStatusInfo(status), request, reply);
    return m_framing.ReplyError(hr, request, reply);
}

HRESULT CWlanNetworkOperations::Exchange(CMessage& request, CMessage& reply)
{
    std::shared_ptr<CStream> stream = GetDefaultStream();
    const HRESULT hr = stream->SendReceive(request, reply);
    // Success codes other than S_OK are folded into S_OK. The receive time-out stays as the stream
    // has it; the scans and ConnectNetwork set their own instead.
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CWlanNetworkOperations::ScanWlanNetworks(long scanMode, BSTR ssidFilter, IWlanNetworks** networks)
{
    CTraceScope trace("CWlanNetworkOperations::ScanWlanNetworks", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The mode must be checked before it indexes the four entries of kScanModeCodes. The order
        // of the checks decides the code: a bad mode together with a null `networks` gives
        // kErrScanMode.
        Ozm::ThrowHrIfFalse(scanMode >= 0 && scanMode < 4, kErrScanMode, kTagScanMode);
        const std::wstring filter = TextOf(ssidFilter);
        // The limit also ensures that the length fits the single byte it gets in the payload.
        Ozm::ThrowHrIfFalse(filter.size() <= kMaxSsIdLength, kErrSsIdLength, kTagScanFilter);
        Ozm::ThrowHrIfFalse(networks != nullptr, kErrNullPointer, kTagScanNull);
        *networks = nullptr;
        long wlanType = 0, accessType = kAccessTypeNotSet;
        // Both values are needed: the access type addresses the request, and the WLAN type decides
        // about type 5 and later about the channel range.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kTagScanType);
        Ozm::ThrowHrIfFalse(wlanType != 5, kErrScanOnType5, kTagScanType5);

        CDravikMessage request(GetLog()), reply(GetLog());
        // Mode 2 with the filter "ab" gives, after the transaction number and the request id, the
        // bytes 0x08, 0x51, 0x02, 0x61, 0x62. Without a filter the length byte is 0 and no text
        // follows.
        Payload payload = {m_framing.NextTransactionNumber(), kRequestMessageId, kSubIdScan,
                           kScanModeCodes[scanMode], static_cast<unsigned char>(filter.size())};
        AppendNarrow(payload, filter);
        SetTestServerRequest(request, accessType, payload);
        // The temporary shared_ptr lives until the end of the full expression, so it keeps the
        // stream alive during the exchange.
        ExchangeWithReceiveTimeout(*GetDefaultStream(), request, reply, kScanReceiveTimeoutMs, kTagScanExchange,
                                   GetLog());
        HRESULT hr = CheckReply(request, reply, kSubIdScan, true);
        if (FAILED(hr))
            return hr;

        // The collection is created only after the reply has passed, so a failed exchange or
        // status leaves `*networks` null.
        return ReadScanEntries(wlanType, request, reply, HandOutNetworks(networks, kTagScanCollection));
    });
}

// Adds one network per entry and fills it field by field. A value out of range empties the
// collection, while a reply that ends too early returns at once and keeps the networks added
// before.
HRESULT CWlanNetworkOperations::ReadScanEntries(long wlanType, CMessage& request, CMessage& reply,
                                                CWlanNetworks& networks)
{
    const CReplyView view(reply);
    // The collection is used through this interface because both of its collection bases offer
    // get_Item; a call on the class itself would be ambiguous.
    IWlanNetworks& list = networks;
    if (!view.Holds(kScanCountIndex, 1))
        return m_framing.ReplyError(kErrReplyContent, request, reply);
    const long count = view.U8(kScanCountIndex);
    // The first entry starts at 13. With 5 SSID bytes it needs bytes 13 to 41: 24 fixed bytes,
    // then the text. The fixed part is tested first because the SSID's length byte lies in it.
    std::size_t at = kScanFirstEntryIndex;
    for (long position = 1; position <= count; ++position) {
        // An entry, its SSID included, must lie within the reply.
        if (!view.Holds(at, kEntrySsId) || !view.Holds(at + kEntrySsId, view.U8(at + kEntrySsIdLength)))
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        HRESULT hr = list.AddNetwork();
        if (FAILED(hr))
            return hr;
        ATL::CComPtr<IWlanNetwork> item;
        hr = list.get_Item(position, &item);
        if (FAILED(hr))
            return hr;
        // The collection started empty, so the entry just added is at `position`. This plain
        // pointer reaches the setters, which belong to the class, and must not be used after
        // Clear.
        CWlanNetwork* network = networks.NetworkAt(position);

        const long channel = view.U8(at + kEntryChannel);
        const unsigned char privacy = view.U8(at + kEntryPrivacy);
        const unsigned char operatingMode = view.U8(at + kEntryOperatingMode);
        auto outOfRange = [&] {
            // The local reference is dropped first so that it does not keep the object alive
            // beyond Clear. No user network was added to this collection, so Clear empties the
            // network list.
            item.Release();
            list.Clear();
            return m_framing.ReplyError(kErrNetworkValue, request, reply);
        };
        if (!IsScanChannel(wlanType, channel))
            return outOfRange();
        Ozm::ThrowIfFailed(network->put_Channel(channel), kTagScanSetter);
        Ozm::ThrowIfFailed(network->put_BasicDataRates(view.I32(at + kEntryBasicRates)), kTagScanSetter);
        Ozm::ThrowIfFailed(network->put_SupportedDataRates(view.I32(at + kEntrySupportedRates)), kTagScanSetter);
        Ozm::ThrowIfFailed(network->put_SignalLevel(view.U8(at + kEntrySignalLevel)), kTagScanSetter);
        // Tested before the mapping below, which would turn an unknown code into 0.
        if (privacy != kPrivacyOff && privacy != kPrivacyOn)
            return outOfRange();
        Ozm::ThrowIfFailed(network->put_PrivacyMode(privacy == kPrivacyOn ? 1 : 0), kTagScanSetter);
        if (operatingMode != kOperatingMode0 && operatingMode != kOperatingMode1)
            return outOfRange();
        Ozm::ThrowIfFailed(network->put_OperatingMode(operatingMode == kOperatingMode1 ? 1 : 0), kTagScanSetter);
        // put_BssId takes over the new BSTR even when it refuses it, so nothing is freed here; the
        // same holds for put_SsId below.
        Ozm::ThrowIfFailed(network->put_BssId(BssIdText(view, at + kEntryBssId)), kTagScanSetter);
        // The check at the top of the loop used the full length, but the text is cut to 32 bytes:
        // a length of 40 needs 40 bytes in the reply, of which at most 32 are converted.
        const std::size_t ssidLength = view.U8(at + kEntrySsIdLength);
        Ozm::ThrowIfFailed(network->put_SsId(AnsiText(view, at + kEntrySsId,
                                                      ssidLength < kMaxSsIdLength ? ssidLength : kMaxSsIdLength)),
                           kTagScanSetter);
        // The length counts from the entry's first byte, so bytes after the SSID are skipped: an
        // entry at 13 with length 45 puts the next one at 58.
        at += view.U8(at + kEntryLength);
    }
    return S_OK;
}

STDMETHODIMP CWlanNetworkOperations::ConnectNetwork(BSTR bssId)
{
    CTraceScope trace("CWlanNetworkOperations::ConnectNetwork", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const std::wstring text = TextOf(bssId);
        // Only the length is checked here. MacTextToBytes tests the digits later, after the access
        // type was read, and a bad digit gives the same code.
        Ozm::ThrowHrIfFalse(text.size() == 2 * kMacByteCount, kErrBssId, kTagConnectBssId);
        long accessType = kAccessTypeNotSet;
        HRESULT hr = m_framing.GetWlanType(nullptr, &accessType);
        if (FAILED(hr))
            return hr;

        CDravikMessage request(GetLog()), reply(GetLog());
        Payload payload = {m_framing.NextTransactionNumber(), kRequestMessageId, kSubIdConnect};
        unsigned char address[kMacByteCount];
        // "001A2B3C4D5E" becomes 00 1A 2B 3C 4D 5E. With the three bytes already there, the
        // payload is nine bytes long.
        if (!MacTextToBytes(text.c_str(), text.size(), address))
            return Error(kErrBssId);
        payload.insert(payload.end(), address, address + kMacByteCount);
        SetTestServerRequest(request, accessType, payload);

        // Whatever goes wrong around the exchange is reported as one unexpected failure, after
        // the stream's receive time-out was put back.
        std::shared_ptr<CStream> stream;
        DWORD saved = 0;
        // Tells whether `saved` holds a value read from the stream. It turns true only after a
        // call on `stream`, so the restore below can rely on both.
        bool savedRead = false;
        bool exchanged = false;
        try {
            stream = GetDefaultStream();
            savedRead = SUCCEEDED(stream->GetTimeout(Ozm::Communication::kReceiveTimeout, &saved));
            // The chain stops at the first failure, so nothing is sent unless the old time-out was
            // read and the new one was set.
            exchanged = savedRead &&
                        SUCCEEDED(stream->SetTimeout(Ozm::Communication::kReceiveTimeout, kConnectReceiveTimeoutMs)) &&
                        SUCCEEDED(stream->SendReceive(request, reply));
        } catch (...) {
            // savedRead keeps its value, so an exception from SendReceive still leads to the
            // restore.
            exchanged = false;
        }
        // Runs after success and failure alike, unlike the restore in ExchangeWithReceiveTimeout.
        // Its result is not used and does not change the outcome.
        if (savedRead)
            stream->SetTimeout(Ozm::Communication::kReceiveTimeout, saved);
        if (!exchanged) {
            GetLogWrapper().WriteText(vx::level::kError, kConnectUnhandledText);
            return ReportError(kErrUnexpected);
        }
        return CheckReply(request, reply, kSubIdConnect, false);
    });
}

STDMETHODIMP CWlanNetworkOperations::CreateNetwork(long valueA, long valueB, long valueC, long valueD, long valueE,
                                                   BSTR ssId)
{
    CTraceScope trace("CWlanNetworkOperations::CreateNetwork", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const std::wstring ssid = TextOf(ssId);
        // Null and an empty string both end here, while the scans accept them as a missing filter.
        Ozm::ThrowHrIfFalse(!ssid.empty(), kErrSsIdEmpty, kTagCreateSsIdEmpty);
        Ozm::ThrowHrIfFalse(ssid.size() <= kMaxSsIdLength, kErrSsIdLength, kTagCreateSsIdLength);
        long accessType = kAccessTypeNotSet;
        HRESULT hr = m_framing.GetWlanType(nullptr, &accessType);
        if (FAILED(hr))
            return hr;

        CDravikMessage request(GetLog()), reply(GetLog());
        Payload payload = {m_framing.NextTransactionNumber(), kRequestMessageId, kSubIdCreate, 0x00};
        // Two bytes each, high byte first: 0x1234 goes out as 12 34. Only the low 16 bits are
        // sent.
        for (long value16 : {valueA, valueB}) {
            payload.push_back(static_cast<unsigned char>(value16 >> 8));
            payload.push_back(static_cast<unsigned char>(value16));
        }
        // Four bytes each, high byte first: 0x01020304 goes out as 01 02 03 04. The cast to
        // unsigned makes negative values shift as plain bit patterns, so -2 gives FF FF FF FE.
        for (long value32 : {valueC, valueD})
            for (int shift = 24; shift >= 0; shift -= 8)
                payload.push_back(static_cast<unsigned char>(static_cast<unsigned long>(value32) >> shift));
        payload.push_back(static_cast<unsigned char>(valueE));
        // Completes a fixed part of 18 bytes; at most 32 SSID bytes follow.
        payload.push_back(static_cast<unsigned char>(ssid.size()));
        AppendNarrow(payload, ssid);
        SetTestServerRequest(request, accessType, payload);
        hr = Exchange(request, reply);
        if (FAILED(hr))
            return hr;
        return CheckReply(request, reply, kSubIdCreate, true);
    });
}

STDMETHODIMP CWlanNetworkOperations::DisconnectNetwork()
{
    CTraceScope trace("CWlanNetworkOperations::DisconnectNetwork", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        long accessType = kAccessTypeNotSet;
        HRESULT hr = m_framing.GetWlanType(nullptr, &accessType);
        if (FAILED(hr))
            return hr;
        CDravikMessage request(GetLog()), reply(GetLog());
        const Payload payload = {m_framing.NextTransactionNumber(), kRequestMessageId, kSubIdDisconnect, 0x00};
        SetTestServerRequest(request, accessType, payload);
        hr = Exchange(request, reply);
        if (FAILED(hr))
            return hr;
        // The expected reply sub-id is 0x0D.
        return CheckReply(request, reply, kSubIdDisconnect, false);
    });
}

STDMETHODIMP CWlanNetworkOperations::ScanWlanUserNetworks(BSTR ssidFilter, IWlanUserNetworks** networks)
{
    CTraceScope trace("CWlanNetworkOperations::ScanWlanUserNetworks", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Checked before everything else, so failures up to the creation of the collection leave
        // `*networks` null.
        Ozm::ThrowHrIfFalse(networks != nullptr, kErrNullPointer, kTagUserScanNull);
        *networks = nullptr;
        long wlanType = 0;
        // The access type is not requested, because this message goes to the fixed resource
        // kResourceWlanServer. The WLAN type is kept for the channel check.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, nullptr), kTagUserScanType);
        const std::wstring filter = TextOf(ssidFilter);
        Ozm::ThrowHrIfFalse(filter.size() <= kMaxSsIdLength, kErrSsIdLength, kTagUserScanFilter);

        EktMessageEx request(kUserScanRequestId, kResourceWlanServer, GetLog());
        request.AddU8(0x00);
        request.BeginSubBlocks();
        // An empty filter adds no sub-block at all, rather than one with a length of 0.
        if (!filter.empty()) {
            // 4 - ((5 + n) mod 4) fill bytes: four when the content already ends on a multiple of 4.
            const int fill = 4 - static_cast<int>((5 + filter.size()) % 4);
            // The length covers the header, the length byte, the text and the fill, and so is a
            // multiple of 4. Three characters take 4 fill bytes and four take 3; both give 12.
            request.AddSubBlockId16(kSubBlockSsIdFilter,
                                    static_cast<std::uint16_t>(kSubBlockHeaderSize + 1 + filter.size() + fill));
            request.AddU8(static_cast<unsigned char>(filter.size()));
            for (wchar_t c : filter)
                request.AddU8(static_cast<unsigned char>(c));
            request.AddFill(fill);
        }
        Ozm::Communication::CEktMessage reply(GetLog());
        ExchangeWithReceiveTimeout(*GetDefaultStream(), request, reply, kScanReceiveTimeoutMs, kTagUserScanExchange,
                                   GetLog());
        if (reply.ByteAt(kMessageIdIndex) != kUserScanReplyId)
            return m_framing.ReplyError(kErrUnexpectedReply, request, reply);

        return ReadUserScanEntries(wlanType, request, reply, HandOutNetworks(networks, kTagUserScanCollection));
    });
}

// Reads network blocks that each hold a variable number of inner blocks. A value out of range
// empties the collection, while a content error returns at once and keeps the networks added so
// far, the current one perhaps partly filled.
HRESULT CWlanNetworkOperations::ReadUserScanEntries(long wlanType, CMessage& request, CMessage& reply,
                                                    CWlanNetworks& networks)
{
    const CReplyView view(reply);
    IWlanUserNetworks& list = networks;
    auto contentError = [&] { return m_framing.ReplyError(kErrReplyContent, request, reply); };
    if (!view.Holds(kUserScanCountIndex, 1))
        return contentError();
    const long count = view.U8(kUserScanCountIndex);
    std::size_t at = kUserScanFirstBlockIndex;
    for (long position = 1; position <= count; ++position) {
        // The eight fixed bytes must be present before the id among them is compared. The next
        // block is found by walking the inner blocks, not from a length in this header.
        if (!view.Holds(at, kUserNetworkFixedSize) || view.U16(at) != kSubBlockUserNetwork)
            return contentError();
        HRESULT hr = list.AddUserNetwork();
        if (FAILED(hr))
            return hr;
        ATL::CComPtr<IWlanUserNetwork> item;
        hr = list.get_Item(position, &item);
        if (FAILED(hr))
            return hr;
        CWlanNetwork* network = networks.UserNetworkAt(position);
        auto outOfRange = [&] {
            item.Release();
            // AddUserNetwork has set m_userNetworkAdded, so Clear empties the user-network list
            // here.
            list.Clear();
            return m_framing.ReplyError(kErrNetworkValue, request, reply);
        };

        const long quality = view.U8(at + 4);
        const long security = view.U8(at + 5);
        const long channel = view.U8(at + 6);
        // The value comes from an unsigned byte, so only the upper limit needs a test: 0 to 5
        // pass, and 0 to 6 for the security mode below.
        if (quality > kLastSignalQuality)
            return outOfRange();
        network->SetSignalQuality(quality);
        if (security > kLastSecurityMode)
            return outOfRange();
        network->SetSecurityMode(security);
        if (!IsScanChannel(wlanType, channel))
            return outOfRange();
        Ozm::ThrowIfFailed(network->put_Channel(channel), kTagUserScanSetter);

        const long innerCount = view.U8(at + 7);
        // For a network block at 12 the inner blocks start at 20. Two of length 12 lie at 20 and
        // 32, and the next network block starts at 44; without inner blocks it starts at 20.
        std::size_t inner = at + kUserNetworkFixedSize;
        for (long i = 0; i < innerCount; ++i) {
            // The id and the length both lie in this header, so it is tested before either is
            // read.
            if (!view.Holds(inner, kSubBlockHeaderSize))
                return contentError();
            const std::size_t body = inner + kSubBlockHeaderSize;
            switch (view.U16(inner)) {
            case kInnerSsId:
                // The length byte is tested first, then the text with the length that byte gives;
                // the || keeps the second test from running when the first fails.
                if (!view.Holds(body, 1) || !view.Holds(body + 1, view.U8(body)))
                    return contentError();
                // The count is not cut to 32 as in ReadScanEntries: put_SsId refuses a longer
                // text, and that failure is thrown.
                Ozm::ThrowIfFailed(network->put_SsId(AnsiText(view, body + 1, view.U8(body))), kTagUserScanSetter);
                break;
            case kInnerBssId:
                if (!view.Holds(body, 6))
                    return contentError();
                // BssIdText always yields twelve upper-case digits, so the setter without a format
                // check is enough.
                Ozm::ThrowIfFailed(network->putUserBssId(BssIdText(view, body)), kTagUserScanSetter);
                break;
            case kInnerSignal:
                // The first of the three bytes is not read; the second is the percentage, 0 to
                // 110, and the third the signal level.
                if (!view.Holds(body, 3))
                    return contentError();
                if (view.U8(body + 1) > kLastSignalLevelPercentage)
                    return outOfRange();
                network->SetSignalLevelPercentage(view.U8(body + 1));
                Ozm::ThrowIfFailed(network->put_SignalLevel(view.U8(body + 2)), kTagUserScanSetter);
                break;
            default:
                // An unknown id ends the reading; such a block is not skipped by its length.
                return contentError();
            }
            // The length includes the four header bytes. If an id occurs twice, the later block
            // replaces the earlier value.
            inner += view.U16(inner + 2);
        }
        at = inner;
    }
    return S_OK;
}
