// BER test and its results, the self-tests, and the module state with the initialisation wait.
#include <algorithm>

#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/bluetoothlocals.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btreply.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btvalues.h"

using namespace vx::bluetooth;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

namespace {

constexpr long kBerCountMinimum = 1;
// The count is sent in two bytes; 0xFFF0, or 65520 packets, still fits in them.
constexpr long kBerCountMaximum = 0xFFF0;
constexpr unsigned int kAddressDigitsMaximum = 12;
constexpr unsigned char kBerStart = 0x25;
constexpr unsigned char kBerResultsTi = 0x31;
constexpr unsigned char kBerResultsOther = 0x27;
constexpr unsigned int kBerReplyMinimum = 10;
constexpr unsigned int kBerStartReplyMinimum = 11;
// Both limits cover the status, the flag and two 16-bit counts, six bytes in all: 21 + 6 = 27
// through the tunnel and 14 + 6 = 20 from the server. The third count needs two bytes more and is
// optional.
constexpr unsigned int kBerTunnelResultsMinimum = 27;
constexpr unsigned int kBerServerResultsMinimum = 20;

constexpr unsigned char kSelftestKind1 = 1;
constexpr unsigned char kSelftestKind18 = 18;
constexpr DWORD kSelftestTimeoutMs = 5000;
// A status byte and a byte of result bits must be there: 21 + 2 = 23 through the tunnel, 14 + 2 =
// 16 from the server.
constexpr unsigned int kSelftestSosMinimum = 23;
constexpr unsigned int kSelftestZosMinimum = 16;
// The index is the bit number in m_selftestMask, so the order must not change. The initial mask
// 0x000F picks the first four names.
const wchar_t* const kSelftestNames[16] = {
    L"ST_DATA_RAM",   L"ST_FLASH",      L"ST_ASIC_REG_ACCESS", L"ST_STAN_HARMONIC_ALIGNMENT",
    L"VENDOR1_TEST",  L"VENDOR2_TEST",  L"VENDOR3_TEST",       L"VENDOR4_TEST",
    L"VENDOR5_TEST",  L"VENDOR6_TEST",  L"VENDOR7_TEST",       L"VENDOR8_TEST",
    L"VENDOR9_TEST",  L"VENDOR10_TEST", L"VENDOR11_TEST",      L"VENDOR12_TEST",
};

constexpr unsigned char kModuleStateRequest = 0x1A;
constexpr unsigned char kModuleStateReply = 0x1B;
constexpr unsigned int kModuleStateMinimum = 13;
constexpr long kModuleNotInitialized = 0;
constexpr long kStatusTimedOut = 5;

// Raw states 0 and 1 both give status 0, so the status alone does not show whether the module is
// initialised; the wait below tests the raw state for that. An unlisted state such as 9 gives 5,
// the same value as a timed-out wait.
long ModuleStatus(unsigned char state)
{
    switch (state) {
    case 0:
    case 1: return 0;
    case 2: return 4;
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 5;
    }
}

// 1 to 12 hexadecimal digits, most significant first, into the six address bytes.
bool ParseBerAddress(BSTR text, unsigned char address[6])
{
    if (!text)
        return false;
    const unsigned int length = SysStringLen(text);
    if (length == 0 || length > kAddressDigitsMaximum)
        return false;
    unsigned long long value = 0;
    // Each digit moves the value up by four bits. Twelve digits make 48 bits, which fit in the
    // 64-bit value without loss.
    for (unsigned int i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (!IsHexDigit(c))
            return false;
        // Setting bit 0x20 turns an upper-case letter into lower case, so F and f both give 15.
        // This holds only because IsHexDigit has already let the character through.
        const unsigned digit = c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10;
        value = (value << 4) | digit;
    }
    // The bytes are filled from the last one backwards, so a short text is padded with zeros in
    // front: "1A2B" becomes 00 00 00 00 1A 2B.
    for (int i = 5; i >= 0; --i) {
        address[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    return true;
}

}  // namespace

// ---- BER ------------------------------------------------------------------------------------

HRESULT CBluetoothLocals::CheckBerReply(CMessage& request, CMessage& reply, unsigned int tunnelMinimum,
                                        unsigned int serverMinimum)
{
    // The reply's own id picks the layout, not m_zos, so either form is accepted whichever way the
    // request went. Each form has its own least size, which guarantees the fields that the caller
    // reads afterwards.
    const unsigned char id = At(reply, kMessageIdAt);
    if (id == kTunnelReply) {
        if (reply.GetSize() < tunnelMinimum)
            return ReplyError(kErrReplyTooShort, request, reply);
        const HRESULT hr = MapTunnelStatus(At(reply, kTunnelStatusAt));
        return FAILED(hr) ? ReplyError(hr, request, reply) : S_OK;
    }
    if (id == kServerTestReply) {
        if (reply.GetSize() < serverMinimum)
            return ReplyError(kErrReplyTooShort, request, reply);
        const HRESULT hr = MapServerStatus(At(reply, kServerStatusAt));
        return FAILED(hr) ? ReplyError(hr, request, reply) : S_OK;
    }
    return ForeignReply(request, reply, kErrUnexpectedReply, true);
}

STDMETHODIMP CBluetoothLocals::StartBerTest(BSTR address, long count, long third, long fourth, long fifth)
{
    // This must be set before DetectVariant runs. It is the opposite of ReadDeviceAddress, where
    // the configuration is marked as required.
    m_configurationRequired = false;
    CTraceScope trace("CBluetoothLocals::StartBerTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The return value is not looked at, so only an exception can stop the test here, and it
        // does so before the variant is detected or a request is sent.
        CheckSecurity(VX_BT_TAG("btber.cpp"));
        const HRESULT detected = DetectVariant();
        if (FAILED(detected))
            return detected;
        // Variant 4 is a fallback for an undetected variant. The exchange takes place only while
        // the value is still 0, so one set by another thread in the meantime is kept. The zos and
        // ti flags are not changed by it.
        long unknown = 0;
        m_variant.compare_exchange_strong(unknown, 4);
        Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("btber.cpp"), GetLog());

        // The limit is read once so that `fourth` and `fifth` are held to the same value; with the
        // initial 99 both may be 0 to 99.
        const long maximum = m_berParameterMaximum;
        unsigned char bytes[6] = {};
        // The arguments are judged only after the media has been made active, so a rejected call
        // can still leave it active.
        if (fourth < 0 || fourth > maximum || fifth < 0 || fifth > maximum || count < kBerCountMinimum ||
            count > kBerCountMaximum || !ParseBerAddress(address, bytes))
            return Error(kErrBadArgument);

        std::shared_ptr<CStream> stream = GetDefaultStream();
        CDravikMessage request(GetLog()), reply(GetLog());
        if (m_zos) {
            // The count goes out with its high byte first: 1000 is 0x03E8 and becomes 0x03, 0xE8.
            const unsigned char payload[] = {0x09, 0x19, 0x01, kBerStart, bytes[0], bytes[1], bytes[2], bytes[3],
                                             bytes[4], bytes[5], static_cast<unsigned char>((count >> 8) & 0xFF),
                                             static_cast<unsigned char>(count & 0xFF),
                                             static_cast<unsigned char>(third & 0xFF),
                                             static_cast<unsigned char>(fourth & 0xFF),
                                             static_cast<unsigned char>(fifth & 0xFF)};
            BuildRequest(request, kResourceBtServer, payload, sizeof(payload));
        } else {
            // The third byte counts the parameters after it: prefix, start code, six address
            // bytes, two count bytes and three single values make 13, or 0x0D. It must be changed
            // with the list. The whole command has 16 bytes and goes into a sub-block of 20.
            const unsigned char hci[] = {m_vendorOpcode[0], m_vendorOpcode[1], 0x0D, m_vendorPrefix, kBerStart,
                                         bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5],
                                         static_cast<unsigned char>((count >> 8) & 0xFF),
                                         static_cast<unsigned char>(count & 0xFF),
                                         static_cast<unsigned char>(third & 0xFF),
                                         static_cast<unsigned char>(fourth & 0xFF),
                                         static_cast<unsigned char>(fifth & 0xFF)};
            BuildTunnelRequest(request, hci, sizeof(hci), 20);
        }
        Exchange(*stream, request, reply, VX_BT_TAG("btber.cpp"));
        if (reply.GetSize() < kBerStartReplyMinimum)
            return ReplyError(kErrReplyTooShort, request, reply);
        return CheckBerReply(request, reply, kBerStartReplyMinimum, kServerReplySize);
    });
}

// The results are fetched by a request of their own and handed out as a new object. S_OK means
// only that a valid reply came; the caller has to look at its status and flag before using the
// rate.
STDMETHODIMP CBluetoothLocals::GetBerTestResults(IBtBerTestResults** results)
{
    m_configurationRequired = false;
    CTraceScope trace("CBluetoothLocals::GetBerTestResults", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const HRESULT detected = DetectVariant();
        if (FAILED(detected))
            return detected;
        long unknown = 0;
        m_variant.compare_exchange_strong(unknown, 4);
        Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("btber.cpp"), GetLog());
        if (!results)
            return Error(kErrNullPointer);
        *results = nullptr;

        // The command that fetches the results depends on the chip: m_ti selects 0x31, other chips
        // get 0x27.
        const unsigned char selector = m_ti ? kBerResultsTi : kBerResultsOther;
        std::shared_ptr<CStream> stream = GetDefaultStream();
        CDravikMessage request(GetLog()), reply(GetLog());
        // In the tunnel form 0x02 is again the parameter count, here the prefix and the selector.
        if (m_zos)
            BuildRequest(request, kResourceBtServer, {0x09, 0x19, 0x01, selector});
        else
            BuildTunnelRequest(request, {m_vendorOpcode[0], m_vendorOpcode[1], 0x02, m_vendorPrefix, selector}, 12);
        Exchange(*stream, request, reply, VX_BT_TAG("btber.cpp"));
        if (reply.GetSize() < kBerReplyMinimum)
            return ReplyError(kErrReplyTooShort, request, reply);
        const HRESULT checked = CheckBerReply(request, reply, kBerTunnelResultsMinimum, kBerServerResultsMinimum);
        if (FAILED(checked))
            return checked;

        // The fields from byte 21 (tunnel) or 14 (server).
        const bool tunnel = At(reply, kMessageIdAt) == kTunnelReply;
        // From this base both forms share one layout: status at +0, flag at +1, and 16-bit counts
        // at +2, +4 and +6.
        const unsigned int base = tunnel ? 21 : 14;
        const long status = At(reply, base);
        const long flag = At(reply, base + 1);
        double rate = 0.0;
        long thirdCount = 0;
        // The counts are used only with status 0 and flag 1. Otherwise the rate and the third
        // count stay 0 and the object is still handed out, so a rate of 0 is not by itself an
        // error-free test.
        if (status == 0 && flag == 1) {
            const unsigned int received = Word16At(reply, base + 2);
            const unsigned int errors = Word16At(reply, base + 4);
            // No packet received gives no rate.
            if (received == 0)
                return ReplyError(kErrFailed, request, reply);
            // The rate is a percentage: counts of 5 and 200 give 2.5.
            rate = static_cast<double>(errors) / static_cast<double>(received) * 100.0;
            // The third count is read only if the reply is long enough, 29 bytes through the
            // tunnel or 22 from the server; otherwise it stays 0.
            if (reply.GetSize() >= base + 8)
                thirdCount = static_cast<long>(Word16At(reply, base + 6));
        }

        ATL::CComObject<CBtBerTestResults>* created = nullptr;
        if (FAILED(ATL::CComObject<CBtBerTestResults>::CreateInstance(&created)) || !created)
            return Error(kErrUnexpectedReply);
        // CreateInstance returns an object with a reference count of zero. The holder takes the
        // first reference and frees the object on a failing exit; QueryInterface below gives the
        // caller a reference of its own.
        ATL::CComPtr<IUnknown> holder(created->GetUnknown());
        created->SetResults(status, flag, thirdCount, rate);
        if (FAILED(holder->QueryInterface(__uuidof(IBtBerTestResults), reinterpret_cast<void**>(results))))
            return Error(kErrUnexpectedReply);
        return *results ? S_OK : Error(kErrNoResult);
    });
}

// ---- self-tests -------------------------------------------------------------------------------

STDMETHODIMP CBluetoothLocals::PerformSelftests(IBtSelftests** results)
{
    return RunSelftests(kSelftestKind1, results);
}

STDMETHODIMP CBluetoothLocals::PerformSelftestsKind18(IBtSelftests** results)
{
    return RunSelftests(kSelftestKind18, results);
}

// Both kinds share this path and differ in the kind byte and the selection: kind 1 sends the low
// byte of the mask, kind 18 sends zero. The returned collection is built from the mask in both
// cases, one entry for each bit set.
HRESULT CBluetoothLocals::RunSelftests(unsigned char kind, IBtSelftests** results)
{
    CTraceScope trace("CBluetoothLocals::PerformSelftests", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!results)
            return Error(kErrNullPointer);
        *results = nullptr;
        const HRESULT detected = DetectVariant();
        if (FAILED(detected))
            return detected;
        if (kind != kSelftestKind1 && kind != kSelftestKind18)
            return Error(kErrFailed);
        // The mask is read once, so the tests requested and the names listed agree even if the
        // member changes during the exchange.
        const unsigned short mask = m_selftestMask;
        const unsigned char selection = kind == kSelftestKind1 ? static_cast<unsigned char>(mask & 0xFF) : 0x00;

        std::shared_ptr<CStream> stream = GetDefaultStream();
        CDravikMessage request(GetLog()), reply(GetLog());
        // One copy decides the request form, the expected reply id, the status byte and the result
        // offsets. Reading m_zos anew at each step could mix the two layouts if a product event
        // changed it.
        const bool zos = m_zos;
        if (zos) {
            Ozm::ThrowIfFailed(EnsurePnsMediaActive(), VX_BT_TAG("btber.cpp"), GetLog());
            BuildRequest(request, kResourceBtServer, {0x09, 0x19, 0x01, kind, 0x00, selection, 0x00});
        } else {
            // Five parameters follow the 0x05: prefix, kind, zero, selection and zero.
            BuildTunnelRequest(request, {m_vendorOpcode[0], m_vendorOpcode[1], 0x05, m_vendorPrefix, kind, 0x00,
                                         selection, 0x00},
                               12);
        }
        // The five-second limit has to be in place before the exchange. It is taken back directly
        // afterwards so that later requests on the same stream do not run under it.
        Ozm::Communication::CReceiveTimeout timeout(*stream, kSelftestTimeoutMs, VX_BT_TAG("btber.cpp"), GetLog());
        Exchange(*stream, request, reply, VX_BT_TAG("btber.cpp"));
        timeout.Restore(VX_BT_TAG("btber.cpp"));

        // Unlike the BER replies, the id must match the form of the request, because the offsets
        // below are chosen by the request and not by the reply.
        const unsigned char expectedId = zos ? kServerTestReply : kTunnelReply;
        if (At(reply, kMessageIdAt) != expectedId)
            return ReplyError(kErrSelftestReply, request, reply);
        const HRESULT status = zos ? MapServerStatus(At(reply, kServerStatusAt))
                                   : MapTunnelStatus(At(reply, kTunnelStatusAt));
        if (FAILED(status))
            return ReplyError(status, request, reply);
        const unsigned int resultAt = zos ? 14 : 21;
        if (reply.GetSize() < (zos ? kSelftestZosMinimum : kSelftestSosMinimum))
            return ReplyError(kErrReplyTooShort, request, reply);
        const unsigned char bits = At(reply, resultAt + 1);

        ATL::CComObject<CBtSelftests>* collection = nullptr;
        if (FAILED(ATL::CComObject<CBtSelftests>::CreateInstance(&collection)) || !collection)
            return Error(kErrUnexpectedReply);
        ATL::CComPtr<IUnknown> holder(collection->GetUnknown());
        collection->SetStatus(At(reply, resultAt));
        // The reply has one byte of result bits, so entries for mask bits 8 to 15 are listed with
        // 0. With mask 0x000F and result bits 0x05, the first and third names get 1, the second
        // and fourth get 0.
        for (unsigned int bit = 0; bit < 16; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            ATL::CComObject<CBtSelftest>* item = nullptr;
            if (FAILED(ATL::CComObject<CBtSelftest>::CreateInstance(&item)) || !item)
                return Error(kErrUnexpectedReply);
            ATL::CComPtr<IUnknown> itemHolder(item->GetUnknown());
            item->SetData(kSelftestNames[bit], bit < 8 && (bits & (1u << bit)) ? 1 : 0);
            ATL::CComQIPtr<IBtSelftest> typed(itemHolder);
            if (!typed)
                return Error(kErrUnexpectedReply);
            collection->Add(typed);
        }
        if (FAILED(holder->QueryInterface(__uuidof(IBtSelftests), reinterpret_cast<void**>(results))))
            return Error(kErrUnexpectedReply);
        return *results ? S_OK : Error(kErrNoResult);
    });
}

// ---- module state ---------------------------------------------------------------------------

HRESULT CBluetoothLocals::GetBtModuleState()
{
    CTraceScope trace("CBluetoothLocals::GetBtModuleState", GetLog());
    // A sos phone is not asked, and the members keep their values. The module state starts as 1,
    // so without an earlier reading WaitForBtModuleInitialized returns at once.
    if (!m_zos)
        return S_OK;
    std::shared_ptr<CStream> stream = GetDefaultStream();
    EktMessageEx request(kModuleStateRequest, kResourceModuleState, GetLog());
    CEktMessage reply(GetLog());
    Exchange(*stream, request, reply, VX_BT_TAG("btber.cpp"));
    const unsigned char id = At(reply, kMessageIdAt);
    if (id == kModuleStateReply) {
        // Bytes 10 to 12 are stored, so 13 bytes are needed. The test stands before the first
        // store, and a short reply leaves the state last read as it was.
        if (reply.GetSize() < kModuleStateMinimum)
            return ReplyError(kErrReplyTooShort, request, reply);
        const unsigned char state = At(reply, 10);
        m_moduleState = state;
        m_moduleStatus = ModuleStatus(state);
        m_resetReason = At(reply, 11);
        m_initFailReason = At(reply, 12);
        return S_OK;
    }
    // Subcodes 0x14 and 0x01 have an error of their own and the common subcode goes to
    // CommonErrorReply; any other falls through to the unexpected reply at the end.
    if (id == vx::kCommonErrorMessageId) {
        const unsigned char sub = At(reply, 10);
        if (sub == 0x14 || sub == 0x01)
            return ReplyError(kErrServerStatus11, request, reply);
        if (sub == vx::kCommonErrorSubId)
            return CommonErrorReply();
    }
    return ReplyError(kErrUnexpectedServerReply, request, reply);
}

STDMETHODIMP CBluetoothLocals::WaitForBtModuleInitialized(long timeoutMs, IBtModuleStateInfo** state)
{
    CTraceScope trace("CBluetoothLocals::WaitForBtModuleInitialized", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!state)
            return Error(kErrNullPointer);
        *state = nullptr;
        // An indication from before this call does not stand for this module start.
        ResetEvent(m_moduleInitialized);
        Ozm::ThrowIfFailed(DetectVariant(), VX_BT_TAG("btber.cpp"), GetLog());
        // The state is read after the event has been reset. An indication that arrives between
        // this reading and the wait leaves the event set, so the wait ends at once and does not
        // miss it.
        Ozm::ThrowIfFailed(GetBtModuleState(), VX_BT_TAG("btber.cpp"), GetLog());

        ATL::CComObject<CBtModuleStateInfo>* info = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CBtModuleStateInfo>::CreateInstance(&info), VX_BT_TAG("btber.cpp"),
                           GetLog());
        ATL::CComPtr<IUnknown> holder(info->GetUnknown());
        info->SetLogInterface(GetSharedLog());
        info->SetStatus(m_moduleStatus);
        info->SetModuleState(m_moduleState);
        info->SetResetReason(m_resetReason);
        info->SetInitFailReason(m_initFailReason);

        // Only raw state 0 is waited for; in any other state, failures included, the caller gets
        // what was read.
        if (m_moduleState == kModuleNotInitialized) {
            // A negative time becomes 0, which only tests the event. Passed on unchanged, -1 would
            // turn into INFINITE and the call might never return.
            const DWORD wait = WaitForSingleObject(m_moduleInitialized, static_cast<DWORD>(std::max(0L, timeoutMs)));
            if (wait == WAIT_OBJECT_0) {
                // After the indication these fixed values are reported without asking the phone
                // again; the object's own members still hold the earlier reading.
                info->SetStatus(0);
                info->SetModuleState(1);
                info->SetResetReason(0);
                info->SetInitFailReason(0);
            } else if (wait == WAIT_TIMEOUT) {
                // On a time-out the state is read once more so that the caller gets the current
                // reasons. The status is 5 whatever that reading says, and the method still
                // returns S_OK, so callers must test the status.
                Ozm::ThrowIfFailed(GetBtModuleState(), VX_BT_TAG("btber.cpp"), GetLog());
                info->SetStatus(kStatusTimedOut);
                info->SetModuleState(m_moduleState);
                info->SetResetReason(m_resetReason);
                info->SetInitFailReason(m_initFailReason);
            }
        }
        Ozm::ThrowIfFailed(holder->QueryInterface(__uuidof(IBtModuleStateInfo), reinterpret_cast<void**>(state)),
                           VX_BT_TAG("btber.cpp"), GetLog());
        ResetEvent(m_moduleInitialized);
        return S_OK;
    });
}
