/*
 * Runs NFC mode changes, a single wire protocol test and a firmware download against one of two
 * servers on the phone. Each public method reads the configured server type first, so a changed
 * setting takes effect on the next call. The NFC server path goes through KelExchange: request,
 * reply, then a later indication, with one receive timeout in force for both waits. The APE path
 * goes through ApeExchange, which ends with the reply. Replies with the wrong id or a bad status
 * become errors through MessageError, while stream and setup failures are thrown to the
 * MethodBoundary of the public method.
 */
#include "vx_noncellularwireless_impl/feature_nfc/nfc.h"

#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/configurationnode.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless_impl/feature_nfc/nfccodes.h"
#include "vx_noncellularwireless_impl/feature_nfc/nfcswptestresults.h"

using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;
using Ozm::Communication::CReceiveTimeout;
using namespace vx::nfc;

namespace {

constexpr wchar_t kServerTypePath[] = L"/ProductConfiguration/NfcConfiguration/ServerType";
constexpr wchar_t kServerTypeApe[] = L"ApeTest";
constexpr wchar_t kServerTypeNfc[] = L"Nfc";
constexpr char kNoConfiguration[] = "No configuration! ";
constexpr char kUnreadableConfiguration[] = "Unable to read configuration, ";

constexpr long kProductionMode = 0;
constexpr long kNormalMode = 1;

constexpr unsigned char kApeRequestId = 0x70;
constexpr unsigned char kApeReplyId = 0x71;
constexpr unsigned char kApeSwpTest = 0x01;
constexpr unsigned char kApeFirmwareDownload = 0x02;

constexpr unsigned char kProductionModeRefused = 0x17;
constexpr unsigned char kFirmwareReplyRefused = 24;
constexpr unsigned char kSwpErrorReasonId = 0x0D;
// One past the last value byte, so it is also the smallest message size that holds the whole
// value.
constexpr unsigned int kFirmwareValueEnd = 15;  // the value is bytes 11-14

constexpr unsigned int kMessageIdIndex = 9;
constexpr unsigned int kStatusIndex = 10;

// Several calls can share a tag: kTagFirmware, for instance, covers both servers' downloads, so
// the tag alone does not tell which one failed.
constexpr char kTagConfiguration[] = "feature_nfc\\nfc.cpp(80) : Warning: ";
constexpr char kTagDetection[] = "feature_nfc\\nfc.cpp(95) : Warning: ";
constexpr char kTagSetMode[] = "feature_nfc\\nfc.cpp(120) : Warning: ";
constexpr char kTagSwpTest[] = "feature_nfc\\nfc.cpp(150) : Warning: ";
constexpr char kTagSwpResults[] = "feature_nfc\\nfc.cpp(160) : Warning: ";
constexpr char kTagFirmware[] = "feature_nfc\\nfc.cpp(185) : Warning: ";
constexpr char kTagNullPointer[] = "feature_nfc\\nfc.cpp(190) : Warning: ";
constexpr char kTagSetTimeout[] = "feature_nfc\\nfc.cpp(230) : Warning: ";
constexpr char kTagSend[] = "feature_nfc\\nfc.cpp(235) : Warning: ";
constexpr char kTagWait[] = "feature_nfc\\nfc.cpp(250) : Warning: ";
constexpr char kTagRestoreTimeout[] = "feature_nfc\\nfc.cpp(260) : Warning: ";
constexpr char kTagApeSend[] = "feature_nfc\\nfc.cpp(290) : Warning: ";

// The 12-byte request: after the message id, its parameter byte and a fill byte.
void AddParameter(EktMessageEx& request, unsigned char parameter)
{
    request.AddU8(parameter);
    request.AddU8(0x00);
}

// A received message answers `messageId` only when it carries that id and a status byte. Replies
// and indications are read into fresh messages, so a short one cannot borrow either from a preset.
bool Answers(CMessage& received, unsigned char messageId)
{
    // The size test must come first, as it guards the byte access. A 10-byte message ends at index
    // 9 and is rejected for lack of a status byte; 11 bytes are enough.
    return received.GetSize() > kStatusIndex && received.ByteAt(kMessageIdIndex) == messageId;
}

std::uint32_t U32Be(CMessage& message, unsigned int index)
{
    // Most significant byte first: 00 00 01 02 gives 258. The casts come before the shifts because
    // a byte promotes to signed int, where a top byte of 0x80 or more would not fit after a shift
    // by 24.
    return (static_cast<std::uint32_t>(message.ByteAt(index)) << 24) |
           (static_cast<std::uint32_t>(message.ByteAt(index + 1)) << 16) |
           (static_cast<std::uint32_t>(message.ByteAt(index + 2)) << 8) | message.ByteAt(index + 3);
}

}  // namespace

namespace vx {
namespace nfc {

// Has no success case: 0 falls into the default and becomes kErrServerFailure, so callers must
// deal with status 0 beforehand.
HRESULT FirmwareDownloadStatusToHResult(unsigned char status)
{
    switch (status) {
    case 8: return kErrFirmwareStatus8;
    case 24: return kErrFirmwareStatus24;
    case 29: return kErrFirmwareStatus29;
    case 30: return kErrFirmwareStatus30;
    case 31: return kErrFirmwareStatus31;
    default: return kErrServerFailure;
    }
}

}  // namespace nfc
}  // namespace vx

void CNfc::FinalRelease()
{
    // Detection is let go before the streams are.
    ReleaseProductDetection();
    ReleaseAllStreams();
}

void CNfc::InitializeFeature()
{
    m_ape = false;
    ATL::CComPtr<IUnknown> detectionObject = InitProductDetection();
    // The query leaves a null pointer if the object lacks the interface, and the next line turns
    // that into an exception.
    ATL::CComQIPtr<IProductDetection> detection(detectionObject);
    Ozm::ThrowIfNoInterface(detection, __uuidof(IProductDetection), kTagDetection);
    // The object is dropped on return; what matters here is that the query succeeds, since a
    // failure aborts the initialization.
    ATL::CComPtr<IUnknown> productType;
    Ozm::ThrowIfFailed(detection->GetProductTypeObject(&productType), kTagDetection, GetLog());
}

// Tells which server to address. Both the member and the out value are reset to false first, so a
// failure cannot leave an earlier APE answer behind. Success means one of the two known names was
// found; any other text is kErrBadServerType rather than a default server.
HRESULT CNfc::ReadOzmApiConfiguration(bool* ape)
{
    CTraceScope trace("CNfc::ReadOzmApiConfiguration", GetLog());
    m_ape = false;
    *ape = false;
    ATL::CComPtr<IUnknown> framework;
    HRESULT hr = GetSubsystemAccess()->GetSubsystem(SUBSYSTEM_Framework, &framework);
    if (FAILED(hr))
        return hr;
    if (!framework)
        return E_POINTER;
    ATL::CComPtr<IVxConfigurationNode> node;
    hr = vx::framework::OpenConfigurationNode(framework, &node);
    if (FAILED(hr)) {
        GetLog()->Log(vx::level::kTrace, CLogEntry(kNoConfiguration) << static_cast<long>(hr));
        return hr;
    }
    ATL::CComBSTR serverType;
    hr = node->GetText(ATL::CComBSTR(kServerTypePath), &serverType);
    if (FAILED(hr)) {
        GetLog()->Log(vx::level::kTrace, CLogEntry(kUnreadableConfiguration) << static_cast<long>(hr));
        return hr;
    }
    // CompareStringW fails on a null pointer, so a null BSTR is replaced by an empty text, which
    // then matches neither name.
    const wchar_t* value = serverType ? static_cast<const wchar_t*>(serverType) : L"";
    // Without flags the comparison is case-sensitive, and -1 marks both texts as null-terminated.
    // The result has to be tested against CSTR_EQUAL, because 0 here means that the call failed,
    // not that the texts match.
    if (CompareStringW(LOCALE_USER_DEFAULT, 0, value, -1, kServerTypeApe, -1) == CSTR_EQUAL) {
        m_ape = true;
        *ape = true;
        return S_OK;
    }
    if (CompareStringW(LOCALE_USER_DEFAULT, 0, value, -1, kServerTypeNfc, -1) == CSTR_EQUAL)
        return S_OK;
    return Error(kErrBadServerType);
}

STDMETHODIMP CNfc::SetNfcMode(long mode, long timeoutMs)
{
    CTraceScope trace("CNfc::SetNfcMode", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        bool ape = false;
        Ozm::ThrowIfFailed(ReadOzmApiConfiguration(&ape), kTagConfiguration, GetLog());
        // With the APE server nothing is sent and the mode is not even checked: mode 7 returns
        // S_OK here but kErrBadMode with the NFC server.
        if (ape)
            return S_OK;
        if (mode == kProductionMode)
            Ozm::ThrowIfFailed(SetNfcProductionMode(timeoutMs), kTagSetMode, GetLog());
        else if (mode == kNormalMode)
            Ozm::ThrowIfFailed(SetNfcNormalMode(timeoutMs), kTagSetMode, GetLog());
        else
            return Error(kErrBadMode);
        return S_OK;
    });
}

STDMETHODIMP CNfc::RunSingleWireProtocolTest(long timeoutMs, INfcSwpTestResults** results)
{
    CTraceScope trace("CNfc::RunSingleWireProtocolTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!results)
            return Error(E_POINTER);
        *results = nullptr;
        // From here on the out pointer is already null, so a caller sees no stale object when a
        // later step throws.
        bool ape = false;
        Ozm::ThrowIfFailed(ReadOzmApiConfiguration(&ape), kTagConfiguration, GetLog());
        // These stay 0 on the APE path, which reports no details; there a finished test always
        // gives a result of 0 and 0.
        unsigned long failedStep = 0;
        unsigned long errorReason = 0;
        if (ape)
            Ozm::ThrowIfFailed(RunApeSwpTest(), kTagSwpTest, GetLog());
        else
            Ozm::ThrowIfFailed(RunKelSwpTest(timeoutMs, &failedStep, &errorReason), kTagSwpTest, GetLog());

        ATL::CComObject<CNfcSwpTestResults>* created = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CNfcSwpTestResults>::CreateInstance(&created), kTagSwpResults, GetLog());
        // CreateInstance returns an object with a reference count of 0. The holder takes the first
        // reference, so the object is freed if a later step throws; the final QueryInterface adds
        // the caller's own before the holder lets go.
        ATL::CComPtr<IUnknown> holder(created->GetUnknown());
        created->SetLogInterface(GetSharedLog());
        created->SetData(failedStep, errorReason);
        Ozm::ThrowIfFailed(holder->QueryInterface(__uuidof(INfcSwpTestResults), reinterpret_cast<void**>(results)),
                           kTagSwpResults, GetLog());
        return S_OK;
    });
}

STDMETHODIMP CNfc::UpgradeFirmware(VARIANT_BOOL flag, long timeoutMs, long* value)
{
    CTraceScope trace("CNfc::UpgradeFirmware", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!value)
            return Error(E_POINTER);
        bool ape = false;
        Ozm::ThrowIfFailed(ReadOzmApiConfiguration(&ape), kTagConfiguration, GetLog());
        // The APE download yields no value, so the caller gets 0, and the flag is not used on this
        // path.
        if (ape) {
            *value = 0;
            Ozm::ThrowIfFailed(FwDownloadApe(timeoutMs), kTagFirmware, GetLog());
        } else {
            Ozm::ThrowIfFailed(FwDownloadKel(flag, timeoutMs, value), kTagFirmware, GetLog());
        }
        return S_OK;
    });
}

// ---- the NFC server (Kel) ----------------------------------------------------------------------

template <class OnReplyStatus, class OnIndication>
HRESULT CNfc::KelExchange(const KelOperation& operation, unsigned char parameter, long timeoutMs,
                          OnReplyStatus&& onReplyStatus, OnIndication&& onIndication)
{
    // Declared before the timeout, and therefore destroyed after it: the timeout refers to this
    // stream and must not outlive it.
    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    EktMessageEx request(operation.requestId, kResourceKel, GetLog());
    AddParameter(request, parameter);
    CEktMessage reply(GetLog());

    // Set just before sending and kept until the indication has been handled. The cast wraps
    // negative input, so -1 arrives as 0xFFFFFFFF.
    CReceiveTimeout timeout(*stream, static_cast<DWORD>(timeoutMs), kTagSetTimeout, GetLog());
    Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagSend, GetLog());
    // The id is checked before the status, since the status byte of some other message would mean
    // nothing. Each return below restores the timeout first; a new exit has to do the same.
    if (!Answers(reply, operation.replyId)) {
        timeout.Restore(kTagRestoreTimeout);
        return MessageError(kErrUnexpectedMessage, request, reply);
    }
    const unsigned char replyStatus = reply.ByteAt(kStatusIndex);
    // A nonzero status ends the exchange at once, without waiting for an indication. The
    // operation's callback picks the error code.
    if (replyStatus != 0) {
        timeout.Restore(kTagRestoreTimeout);
        return MessageError(onReplyStatus(replyStatus), request, reply);
    }

    CEktMessage indication(GetLog());
    Ozm::ThrowIfFailed(stream->Wait(indication), kTagWait, GetLog());
    if (!Answers(indication, operation.indicationId)) {
        timeout.Restore(kTagRestoreTimeout);
        return MessageError(kErrUnexpectedMessage, request, indication);
    }
    // The outcome is kept in a variable so that the timeout can be restored before returning,
    // whatever the callback decided. The callback may rely on a matching id and a present status
    // byte, nothing beyond that.
    const HRESULT hr = onIndication(request, indication);
    timeout.Restore(kTagRestoreTimeout);
    return hr;
}

// Three failures can be told apart: a reply with status 0x17, a reply with another nonzero status,
// and a nonzero status in the indication.
HRESULT CNfc::SetNfcProductionMode(long timeoutMs)
{
    CTraceScope trace("CNfc::SetNfcProductionMode", GetLog());
    return KelExchange(
        {0x50, 0x51, 0x52}, 0x00, timeoutMs,
        [](unsigned char status) {
            return status == kProductionModeRefused ? kErrProductionModeRefused : kErrProductionModeReply;
        },
        [&](CMessage& request, CMessage& indication) {
            return indication.ByteAt(kStatusIndex) != 0
                       ? MessageError(kErrProductionModeIndication, request, indication)
                       : S_OK;
        });
}

// Unlike production mode, no reply status is singled out: each nonzero one becomes
// kErrNormalModeReply.
HRESULT CNfc::SetNfcNormalMode(long timeoutMs)
{
    CTraceScope trace("CNfc::SetNfcNormalMode", GetLog());
    return KelExchange(
        {0x53, 0x54, 0x55}, 0x00, timeoutMs, [](unsigned char) { return kErrNormalModeReply; },
        [&](CMessage& request, CMessage& indication) {
            return indication.ByteAt(kStatusIndex) != 0 ? MessageError(kErrNormalModeIndication, request, indication)
                                                        : S_OK;
        });
}

HRESULT CNfc::RunKelSwpTest(long timeoutMs, unsigned long* failedStep, unsigned long* errorReason)
{
    CTraceScope trace("CNfc::RunKelSwpTest", GetLog());
    return KelExchange(
        {0x56, 0x57, 0x58}, 0x01, timeoutMs, [](unsigned char) { return kErrSwpTestReply; },
        [&](CMessage&, CMessage& indication) {
            // The test's outcome is in the result; the indication never fails the call.
            if (indication.ByteAt(kStatusIndex) != 0)
                *failedStep = U32Be(indication, 12);
            // The two bytes join with the high one first, so 0x00 0x0D gives 13 and matches
            // kSwpErrorReasonId. The reason is taken only if byte 19 is nonzero as well; otherwise
            // it stays at the 0 set by the caller. This does not depend on the status byte.
            const unsigned identifier = (static_cast<unsigned>(indication.ByteAt(20)) << 8) | indication.ByteAt(21);
            if (indication.ByteAt(19) > 0 && identifier == kSwpErrorReasonId)
                *errorReason = indication.ByteAt(24);
            return S_OK;
        });
}

HRESULT CNfc::FwDownloadKel(VARIANT_BOOL flag, long timeoutMs, long* value)
{
    CTraceScope trace("CNfc::FwDownloadKel", GetLog());
    // Only VARIANT_TRUE, which is -1, selects 0x01. Any other value, 1 included, sends 0x00.
    const unsigned char parameter = flag == VARIANT_TRUE ? 0x01 : 0x00;
    return KelExchange(
        {0x86, 0x87, 0x88}, parameter, timeoutMs,
        [](unsigned char status) {
            // Status 24 means different errors by stage: in the reply it becomes
            // kErrServerFailure, in the indication kErrFirmwareStatus24.
            return status == kFirmwareReplyRefused ? kErrServerFailure : FirmwareDownloadStatusToHResult(status);
        },
        [&](CMessage& request, CMessage& indication) {
            // The out value is written only after both the status and the length have passed, so
            // on an error the caller's variable is left alone. Bytes 00 01 00 02 at 11 to 14 give
            // 65538.
            const unsigned char status = indication.ByteAt(kStatusIndex);
            if (status != 0)
                return MessageError(FirmwareDownloadStatusToHResult(status), request, indication);
            // A value cut short is not invented from zeros.
            if (indication.GetSize() < kFirmwareValueEnd)
                return MessageError(kErrUnexpectedMessage, request, indication);
            *value = static_cast<long>(U32Be(indication, 11));
            return S_OK;
        });
}

// ---- the APE test server ------------------------------------------------------------------------

HRESULT CNfc::ApeExchange(unsigned char subCommand, bool ownTimeout, long timeoutMs)
{
    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    EktMessageEx request(kApeRequestId, kResourceApe, GetLog());
    AddParameter(request, subCommand);
    CEktMessage reply(GetLog());

    std::unique_ptr<CReceiveTimeout> timeout;
    if (ownTimeout)
        timeout.reset(new CReceiveTimeout(*stream, static_cast<DWORD>(timeoutMs), kTagSetTimeout, GetLog()));
    Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagApeSend, GetLog());
    // Restoring right after the receive, before the reply is judged, covers all the returns below
    // with a single call.
    if (timeout)
        timeout->Restore(kTagRestoreTimeout);
    if (!Answers(reply, kApeReplyId))
        return MessageError(kErrUnexpectedMessage, request, reply);
    if (reply.ByteAt(kStatusIndex) != 0)
        return MessageError(kErrServerFailure, request, reply);
    return S_OK;
}

HRESULT CNfc::RunApeSwpTest()
{
    CTraceScope trace("CNfc::RunApeSwpTest", GetLog());
    // The timeout given to RunSingleWireProtocolTest does not reach this path.
    return ApeExchange(kApeSwpTest, false, 0);
}

HRESULT CNfc::FwDownloadApe(long timeoutMs)
{
    CTraceScope trace("CNfc::FwDownloadApe", GetLog());
    return ApeExchange(kApeFirmwareDownload, true, timeoutMs);
}

// Builds the error from both messages, so the dumps keep the raw status byte even where several
// statuses share one HRESULT. Pass the message that was actually judged: KelExchange hands over
// the indication, not the reply, once it has got that far.
HRESULT CNfc::MessageError(HRESULT hr, CMessage& request, CMessage& received)
{
    const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, received);
    return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}
