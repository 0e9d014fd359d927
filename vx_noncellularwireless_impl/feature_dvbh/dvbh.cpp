/*
 * Runs DVB-H calibration, tuning and measurement commands by sending byte frames over the default
 * stream and turning the replies into numbers or result objects. Most commands pass through
 * FixedFrameExchange and then CheckFixedFrameReply, and read reply fields only once that check
 * succeeds. Antenna calibration uses SendAntennaRequest and DecodeAntennaReply instead, because
 * its result can be collected by a later call: StartAntennaCalibration first, then
 * WaitAntennaCalibrationResult. Argument and transport failures are thrown inside MethodBoundary,
 * while a bad reply is returned as an HRESULT with dumps of the bytes.
 */
#include "vx_noncellularwireless_impl/feature_dvbh/dvbh.h"

#include <cstdio>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhcodes.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhresults.h"

using namespace vx::dvbh;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

namespace {
// The argument is turned into text and joined with its neighbours at compile time, so each tag is
// one constant string. The numbers are written by hand and do not follow the code when it moves.
#define VX_DVBH_TAG(line) "feature_dvbh\\dvbh.cpp(" #line ") : Warning: "

constexpr char kTagDetectorSecurity[] = VX_DVBH_TAG(214);
constexpr char kTagDetectorNull[] = VX_DVBH_TAG(216);
constexpr char kTagDetectorSend[] = VX_DVBH_TAG(231);
constexpr char kTagAgcSecurity[] = VX_DVBH_TAG(268);
constexpr char kTagAgcNull[] = VX_DVBH_TAG(270);
constexpr char kTagAgcSend[] = VX_DVBH_TAG(285);
constexpr char kTagAgcCreate[] = VX_DVBH_TAG(300);
constexpr char kTagStartSecurity[] = VX_DVBH_TAG(331);
constexpr char kTagStartClear[] = VX_DVBH_TAG(341);
constexpr char kTagStartSend[] = VX_DVBH_TAG(342);
constexpr char kTagWaitNull[] = VX_DVBH_TAG(361);
constexpr char kTagWaitTimeout[] = VX_DVBH_TAG(366);
constexpr char kTagWaitReceive[] = VX_DVBH_TAG(373);
constexpr char kTagWaitRestore[] = VX_DVBH_TAG(375);
constexpr char kTagWaitCreate[] = VX_DVBH_TAG(401);
constexpr char kTagReadSecurity[] = VX_DVBH_TAG(428);
constexpr char kTagReadNull[] = VX_DVBH_TAG(430);
constexpr char kTagReadClear[] = VX_DVBH_TAG(438);
constexpr char kTagReadSend[] = VX_DVBH_TAG(439);
constexpr char kTagReadReceive[] = VX_DVBH_TAG(445);
constexpr char kTagReadCreate[] = VX_DVBH_TAG(470);
constexpr char kTagGsmFilterSend[] = VX_DVBH_TAG(511);
constexpr char kTagTuneNull[] = VX_DVBH_TAG(562);
constexpr char kTagTuneArgument[] = VX_DVBH_TAG(566);
constexpr char kTagTuneSend[] = VX_DVBH_TAG(611);
constexpr char kTagTuneCreate[] = VX_DVBH_TAG(626);
constexpr char kTagSignalQualityNull[] = VX_DVBH_TAG(661);
constexpr char kTagSignalQualityArgument[] = VX_DVBH_TAG(665);
constexpr char kTagSignalQualitySend[] = VX_DVBH_TAG(719);
constexpr char kTagSignalQualityCreate[] = VX_DVBH_TAG(734);

#undef VX_DVBH_TAG

// Minimum reply sizes, header included.
constexpr unsigned int kDetectorReplySize = 10;
constexpr unsigned int kAgcReplySize = 14;
constexpr unsigned int kTuneReplySize = 14;
constexpr unsigned int kSignalQualityReplySize = 30;
// An antenna result block is 8 bytes from byte 12.
constexpr unsigned int kAntennaReplySize = kFirstSubBlockIndex + kAntennaResultLength;

constexpr unsigned int kFrameHeaderSize = 6;  // counter, message id, test id, count, sub-block id, length
// Sizes the frame buffer in FixedFrameExchange at 6 + 18 = 24 bytes. A command with a longer body
// needs this raised first.
constexpr unsigned int kLargestBody = 18;     // the tune request's

// A byte of a reply, 0 past its end; reading does not lengthen the message.
unsigned char At(CMessage& message, unsigned int index)
{
    return index < message.GetSize() ? message.ByteAt(index) : 0;
}

// Both bytes go through At, so a word that starts on the last byte of a message takes 0 for its
// second byte.
long Word(CMessage& message, unsigned int index)
{
    return MakeWord16(At(message, index), At(message, index + 1));
}

// Writes the high byte first: 0x1234 becomes 12 34. Bits above the low 16 are dropped, so 0x12345
// becomes 23 45.
void PutU16(unsigned char* target, unsigned long value)
{
    target[0] = static_cast<unsigned char>(value >> 8);
    target[1] = static_cast<unsigned char>(value);
}

// 0x12345678 becomes 12 34 56 78. The second call passes the whole value and relies on PutU16 to
// drop the upper half.
void PutU32(unsigned char* target, unsigned long value)
{
    PutU16(target, value >> 16);
    PutU16(target + 2, value);
}

// A reply message as the test server's: resource and reply id preset, overwritten by what arrives.
void PresetReply(CMessage& reply)
{
    reply.SetLinkHeaderByte(3, kResource);
    reply.SetHeaderByte(kMessageIdIndex, kReplyMessageId);
}

// The inserts where no request exists: the reply's resource name, an empty text, the reply.
vx::ReplyInserts ReplyOnlyInserts(CMessage& reply)
{
    // Holding the counted pointer keeps the byte vector alive while both inserts are built from
    // it.
    const counting_ptr<Ozm::Communication::ByteVector> bytes = reply.GetData();
    return vx::ReplyInserts{LoadUtilityLibrary(*bytes), std::string(), FormatHexDump(*bytes)};
}

// One enumerated argument: accepted from 0 to `last`, compared without sign.
struct ArgumentRange {
    long value;
    // Inclusive, and unsigned so that one comparison also rejects negatives: -1 converts to the
    // largest unsigned long.
    unsigned long last;
    HRESULT error;
};

// Throws at the first argument out of range, so when several are wrong the array order decides
// which error the caller sees.
template <std::size_t N>
void CheckArguments(const ArgumentRange (&arguments)[N], const char* tag)
{
    for (const ArgumentRange& argument : arguments)
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(argument.value) <= argument.last, argument.error, tag);
}

constexpr HRESULT kErrTuneArgument2 = static_cast<HRESULT>(0x8417400F);
constexpr HRESULT kErrTuneArgument3 = static_cast<HRESULT>(0x84174010);
constexpr HRESULT kErrTuneArgument4 = static_cast<HRESULT>(0x84174011);
constexpr HRESULT kErrTuneArgument5 = static_cast<HRESULT>(0x84174012);
constexpr HRESULT kErrTuneArgument6 = static_cast<HRESULT>(0x84174013);
// Arguments 7 and 8 share this code, so the HRESULT alone does not tell which of them was out of
// range.
constexpr HRESULT kErrTuneArgument7Or8 = static_cast<HRESULT>(0x84174014);
constexpr HRESULT kErrTuneArgument9 = static_cast<HRESULT>(0x84174015);
constexpr HRESULT kErrTuneArgument10 = static_cast<HRESULT>(0x84174016);
constexpr HRESULT kErrTuneArgument11 = static_cast<HRESULT>(0x84174017);

constexpr HRESULT kErrMeasureArgument2 = static_cast<HRESULT>(0x84174018);
constexpr HRESULT kErrMeasureArgument3 = static_cast<HRESULT>(0x84174019);
constexpr HRESULT kErrMeasureArgument4 = static_cast<HRESULT>(0x8417401A);
constexpr HRESULT kErrMeasureArgument5 = static_cast<HRESULT>(0x8417401B);
constexpr HRESULT kErrMeasureArgument6 = static_cast<HRESULT>(0x8417401C);
constexpr HRESULT kErrMeasureArgument7 = static_cast<HRESULT>(0x8417401D);
constexpr HRESULT kErrMeasureArgument8 = static_cast<HRESULT>(0x8417401E);
// The codes for arguments 10 and 9 follow the order of testing, not the order of the parameters.
constexpr HRESULT kErrMeasureArgument10 = static_cast<HRESULT>(0x8417401F);
constexpr HRESULT kErrMeasureArgument9 = static_cast<HRESULT>(0x84174020);

// Argument 9 of the measurement takes 0, 1, 2 or 4, sent as 0 to 3.
bool MapMeasureArgument9(long value, unsigned char* sent)
{
    // The caller's 4 goes out as 3, while the caller's own 3 is refused. On refusal *sent is not
    // written.
    switch (value) {
    case 0:
    case 1:
    case 2: *sent = static_cast<unsigned char>(value); return true;
    case 4: *sent = 3; return true;
    default: return false;
    }
}

struct StatusRow {
    unsigned char status;
    HRESULT hr;
};
constexpr unsigned char kStatusInvalidCommand = 0x44;
// Statuses with an HRESULT of their own; anything not listed keeps kErrOtherStatus. Each status
// must appear once, since the lookup does not stop at a match and a later row would win.
constexpr StatusRow kStatusTable[] = {
    {0x03, kErrStatus03}, {0x04, kErrStatus04}, {0x08, kErrStatus08},
    {0x40, kErrStatus40}, {0x43, kErrStatus43}, {kStatusInvalidCommand, kErrInvalidCommand},
};
constexpr char kInvalidCommandText[] = "(invalid command: 0x%X)";
constexpr char kUnknownStatusText[] = "(unknown status code: 0x%X)";
}  // namespace

// ATL calls this when the last reference is released, before the destructor, so the streams are
// let go while the object is still whole.
void CDvbh::FinalRelease()
{
    ReleaseAllStreams();
}

// Called for a non-zero status: the table picks the HRESULT, and the status is also put into words
// for the error text.
HRESULT CDvbh::ReportStatusError(unsigned char status, const vx::ReplyInserts& inserts)
{
    HRESULT hr = kErrOtherStatus;
    for (const StatusRow& row : kStatusTable) {
        if (row.status == status)
            hr = row.hr;
    }
    // The longest text, "(unknown status code: 0xFF)", has 27 characters plus the terminator, so
    // 40 bytes are enough.
    char text[40] = {};
    // Only 0x44 selects the invalid-command wording; the table plays no part in it. %X does not
    // pad, so status 0x03 shows as 0x3.
    std::snprintf(text, sizeof(text), status == kStatusInvalidCommand ? kInvalidCommandText : kUnknownStatusText,
                  static_cast<unsigned int>(status));
    return Error(hr, text, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

// For replies that are wrong in kind or layout, where there is no status to describe. The order of
// the inserts matches the tail of ReportStatusError's.
HRESULT CDvbh::ReplyError(HRESULT hr, const vx::ReplyInserts& inserts)
{
    return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

// Builds the one-block request, sends it, waits for the answer and returns the reply's size for
// CheckFixedFrameReply to test. A transport failure is thrown with sendTag, so a return means that
// a reply arrived, not that it is a good one. bodySize must not exceed kLargestBody.
unsigned int CDvbh::FixedFrameExchange(unsigned char testId, unsigned char subBlockId, const unsigned char* body,
                                       std::size_t bodySize, CMessage& request, CMessage& reply, const char* sendTag)
{
    request.SetLinkHeaderByte(3, kResource);
    PresetReply(reply);

    // The block length counts the id and length bytes as well as the body. The tune body of 18
    // bytes gives length 20 in a 24-byte frame; a calibration body of 6 gives 8 in a 12-byte
    // frame.
    unsigned char frame[kFrameHeaderSize + kLargestBody] = {
        NextTransaction(), kRequestMessageId, testId, 1, subBlockId, static_cast<unsigned char>(bodySize + 2)};
    for (std::size_t i = 0; i < bodySize && i < kLargestBody; ++i)
        frame[kFrameHeaderSize + i] = body[i];
    // The size sent comes from the actual body, not from the buffer, so the unused tail of `frame`
    // stays off the wire.
    request.SetDravikPayload(frame, static_cast<unsigned int>(kFrameHeaderSize + bodySize));

    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    Ozm::ThrowIfFailed(stream->SendReceive(request, reply), sendTag, GetLog());
    return reply.GetSize();
}

// Tests the message id, then the status, then the layout. The layout comes last so that a short
// error reply is reported by its own id or status and not as a malformed result. wrongReply is the
// error for an unexpected message id, which lets each command choose its own.
HRESULT CDvbh::CheckFixedFrameReply(CMessage& request, CMessage& reply, unsigned int replySize, HRESULT wrongReply,
                                    unsigned int minimumSize, unsigned char expectedSubBlock)
{
    const unsigned char messageId = At(reply, kMessageIdIndex);
    if (messageId != kReplyMessageId) {
        // In a common error message the byte at the status position holds a sub-id, so it must be
        // tested here, before that byte is taken for a status.
        if (messageId == vx::kCommonErrorMessageId && At(reply, kStatusIndex) == vx::kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return ReplyError(wrongReply, vx::MakeReplyInserts(request, reply));
    }
    const unsigned char status = At(reply, kStatusIndex);
    if (status != 0)
        return ReportStatusError(status, vx::MakeReplyInserts(request, reply));
    // One block is enough and further ones are tolerated; only the first is looked at. The
    // expected id keeps another command's result from being decoded as this one's.
    if (replySize < minimumSize || At(reply, kCountIndex) < 1 || At(reply, kFirstSubBlockIndex) != expectedSubBlock)
        return ReplyError(kErrReplyLayout, vx::MakeReplyInserts(request, reply));
    return S_OK;
}

STDMETHODIMP CDvbh::CalibrateWidebandDetector(ULONG value, LONG* detectorValue)
{
    CTraceScope trace("CDvbh::CalibrateWidebandDetector", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Comes before the pointer test, so a caller who fails the security check gets that error
        // even with a null pointer.
        CheckSecurity(kTagDetectorSecurity);
        Ozm::ThrowHrIfFalse(detectorValue != nullptr, kErrNullPointer, kTagDetectorNull);
        // The first two body bytes stay 0 and the value fills the other four: 0x12345 is sent as
        // 00 00 00 01 23 45.
        unsigned char body[6] = {};
        PutU32(body + 2, value);
        CEktMessage request(GetLog()), reply(GetLog());
        const unsigned int size = FixedFrameExchange(kTestWidebandDetector, kSubBlockCalibration, body, sizeof(body),
                                                     request, reply, kTagDetectorSend);
        const HRESULT hr = CheckFixedFrameReply(request, reply, size, kErrCalibrationReply, kDetectorReplySize,
                                                kSubBlockDetectorValue);
        // Returning here leaves *detectorValue as the caller had it; it is written only after the
        // reply has passed every check.
        if (FAILED(hr))
            return hr;
        *detectorValue = Word(reply, kBodyIndex);
        return S_OK;
    });
}

// Sends the same body layout as CalibrateWidebandDetector under another test id, but the reply
// holds two words, so they come back in an object. *result is null whenever the reply is refused.
STDMETHODIMP CDvbh::CalibrateAutomaticGainControl(ULONG value, IDvbhAgcCalibrationResult** result)
{
    CTraceScope trace("CDvbh::CalibrateAutomaticGainControl", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagAgcSecurity);
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagAgcNull);
        *result = nullptr;
        unsigned char body[6] = {};
        PutU32(body + 2, value);
        CEktMessage request(GetLog()), reply(GetLog());
        const unsigned int size = FixedFrameExchange(kTestAutomaticGainControl, kSubBlockCalibration, body,
                                                     sizeof(body), request, reply, kTagAgcSend);
        const HRESULT hr =
            CheckFixedFrameReply(request, reply, size, kErrUnexpectedReply, kAgcReplySize, kSubBlockAgcValues);
        if (FAILED(hr))
            return hr;
        // The lambda fills the new object, and a setter that fails throws with the same tag as a
        // failed creation.
        vx::CreateValueObject<CDvbhAgcCalibrationResult>(
            result, kTagAgcCreate, nullptr, [&](CDvbhAgcCalibrationResult& values) {
                Ozm::ThrowIfFailed(values.put_RfAgc(Word(reply, kBodyIndex)), kTagAgcCreate);
                // The second word follows the first directly, hence the offset of 2 bytes.
                Ozm::ThrowIfFailed(values.put_BbAgc(Word(reply, kBodyIndex + 2)), kTagAgcCreate);
            });
        return S_OK;
    });
}

// Shared by the start and read commands, which differ only in subCommand. It does not wait for an
// answer: the caller collects that from the same default stream.
void CDvbh::SendAntennaRequest(CMessage& request, LONG first, LONG second, unsigned char subCommand,
                               const char* clearTag, const char* sendTag)
{
    request.SetLinkHeaderByte(3, kResource);
    // Length 12 is the 16-byte frame less the 4 bytes before the block. Bytes 13 to 15 are not set
    // below and go out as 0.
    unsigned char frame[16] = {NextTransaction(), kRequestMessageId, kTestAntennaCalibration, 1, kSubBlockAntenna,
                               12};
    // Only the low 16 bits of `first` are sent, with no range check: 70000 goes out as 4464.
    // `second` keeps all 32 bits.
    PutU16(frame + 6, static_cast<unsigned long>(first));
    PutU32(frame + 8, static_cast<unsigned long>(second));
    frame[12] = subCommand;
    request.SetDravikPayload(frame, sizeof(frame));

    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    // Must come before the send: bytes left from an earlier exchange could otherwise be taken for
    // this command's answer, and clearing afterwards could discard the real one.
    Ozm::ThrowIfFailed(stream->ClearBuffer(), clearTag, GetLog());
    Ozm::ThrowIfFailed(stream->Send(request), sendTag, GetLog());
}

// Turns an antenna reply into a result object for both the waiting and the reading method. The
// inserts come from the caller, because only the reading method has a request to show.
HRESULT CDvbh::DecodeAntennaReply(CMessage& reply, const vx::ReplyInserts& inserts,
                                  IDvbhAntennaCalibrationResult** result, const char* createTag)
{
    // There is no separate branch for the common error message here: any id other than the reply's
    // gives kErrCalibrationReply.
    if (At(reply, kMessageIdIndex) != kReplyMessageId)
        return ReplyError(kErrCalibrationReply, inserts);
    const unsigned char status = At(reply, kStatusIndex);
    if (status != 0)
        return ReportStatusError(status, inserts);
    // Exactly one result block of 8 bytes, all of it received.
    if (reply.GetSize() < kAntennaReplySize || At(reply, kCountIndex) != 1 ||
        At(reply, kFirstSubBlockIndex) != kSubBlockAntennaResult ||
        At(reply, kFirstSubBlockLengthIndex) != kAntennaResultLength)
        return ReplyError(kErrReplyLayout, inserts);
    vx::CreateValueObject<CDvbhAntennaCalibrationResult>(
        result, createTag, nullptr, [&](CDvbhAntennaCalibrationResult& values) {
            Ozm::ThrowIfFailed(values.put_Rssi(At(reply, kBodyIndex)), createTag);
            // The word starts one byte into the body, straight after the single RSSI byte, so it
            // is not aligned to an even offset.
            Ozm::ThrowIfFailed(values.put_AlignmentValue(Word(reply, kBodyIndex + 1)), createTag);
        });
    return S_OK;
}

// Returns as soon as the request is sent, so S_OK says nothing about the calibration itself.
// WaitAntennaCalibrationResult must fetch the reply before another command uses the stream, since
// SendAntennaRequest clears the buffer and other exchanges read from it.
STDMETHODIMP CDvbh::StartAntennaCalibration(LONG first, LONG second)
{
    CTraceScope trace("CDvbh::StartAntennaCalibration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagStartSecurity);
        CDravikMessage request(GetLog());
        SendAntennaRequest(request, first, second, kAntennaStart, kTagStartClear, kTagStartSend);
        return S_OK;
    });
}

// Sends nothing and makes no security check; it takes the next message on the stream as the answer
// to an earlier StartAntennaCalibration. The time-out is converted to unsigned, so -1 becomes
// 0xFFFFFFFF.
STDMETHODIMP CDvbh::WaitAntennaCalibrationResult(LONG timeoutMs, IDvbhAntennaCalibrationResult** result)
{
    CTraceScope trace("CDvbh::WaitAntennaCalibrationResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagWaitNull);
        *result = nullptr;
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        CEktMessage reply(GetLog());
        PresetReply(reply);
        {
            // Put back on every path: a failed wait must not leave the caller's time-out behind.
            Ozm::Communication::CReceiveTimeout timeout(*stream, static_cast<DWORD>(timeoutMs), kTagWaitTimeout,
                                                        GetLog());
            Ozm::ThrowIfFailed(stream->Wait(reply), kTagWaitReceive, GetLog());
            // On the good path the time-out goes back here, before decoding, and a failure to do
            // so has its own tag.
            timeout.Restore(kTagWaitRestore);
        }
        // No request exists in this call, so an error report shows an empty request dump beside
        // the reply.
        return DecodeAntennaReply(reply, ReplyOnlyInserts(reply), result, kTagWaitCreate);
    });
}

// Asks for the result and waits for it in one call, under whatever time-out the stream has at that
// moment, whereas WaitAntennaCalibrationResult takes its own.
STDMETHODIMP CDvbh::ReadAntennaCalibrationResult(LONG first, LONG second, IDvbhAntennaCalibrationResult** result)
{
    CTraceScope trace("CDvbh::ReadAntennaCalibrationResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagReadSecurity);
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagReadNull);
        *result = nullptr;
        CDravikMessage request(GetLog());
        SendAntennaRequest(request, first, second, kAntennaRead, kTagReadClear, kTagReadSend);
        CDravikMessage reply(GetLog());
        // Fetched again because SendAntennaRequest keeps its stream pointer to itself; the answer
        // is expected on the same default stream.
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        Ozm::ThrowIfFailed(stream->Wait(reply), kTagReadReceive, GetLog());
        return DecodeAntennaReply(reply, vx::MakeReplyInserts(request, reply), result, kTagReadCreate);
    });
}

STDMETHODIMP CDvbh::SetGsmFilterState(LONG state)
{
    CTraceScope trace("CDvbh::SetGsmFilterState", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The calls below append in wire order, so the test id must be added before the sub-blocks
        // begin and the state after its block header.
        EktMessageEx request(kRequestMessageId, kResource, GetLog());
        request.AddU8(kTestGsmFilter);
        request.BeginSubBlocks();
        request.AddSubBlock(kSubBlockGsmFilter, 4);
        // Only the low byte is sent and no range is checked, so 256 goes out as 0.
        request.AddU8(static_cast<unsigned char>(state));
        request.AddFill();
        CEktMessage reply(GetLog());
        PresetReply(reply);

        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        // The filter switch runs with its own time-out and leaves it set for what follows.
        stream->SetTimeout(Ozm::Communication::kReceiveTimeout, kGsmFilterTimeoutMs);
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagGsmFilterSend, GetLog());

        const unsigned char messageId = At(reply, kMessageIdIndex);
        // Applies the rules of CheckFixedFrameReply without a minimum size, as no value is read
        // from the reply. A reply cut off before the count still fails, because At gives 0 there.
        if (messageId == kReplyMessageId) {
            const unsigned char status = At(reply, kStatusIndex);
            if (status != 0)
                return ReportStatusError(status, vx::MakeReplyInserts(request, reply));
            if (At(reply, kCountIndex) >= 1 && At(reply, kFirstSubBlockIndex) == kSubBlockGsmFilterReply)
                return S_OK;
            return ReplyError(kErrReplyLayout, vx::MakeReplyInserts(request, reply));
        }
        if (messageId == vx::kCommonErrorMessageId && At(reply, kStatusIndex) == vx::kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return ReplyError(kErrUnexpectedReply, vx::MakeReplyInserts(request, reply));
    });
}

// The pointer and then all the ranges are checked before anything is sent, so a bad argument
// causes no traffic. argument1 is the exception: its full 32 bits are passed on unchecked.
STDMETHODIMP CDvbh::Tune(ULONG argument1, LONG argument2, LONG argument3, LONG argument4, LONG argument5,
                         LONG argument6, LONG argument7, LONG argument8, LONG argument9, LONG argument10,
                         LONG argument11, IDvbhManualTuneResult** result)
{
    CTraceScope trace("CDvbh::Tune", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagTuneNull);
        *result = nullptr;
        // The array serves twice, for the range checks and as the byte order of the request, so
        // its rows must stay in argument order.
        const ArgumentRange arguments[] = {
            {argument2, 3, kErrTuneArgument2},  {argument3, 2, kErrTuneArgument3},
            {argument4, 2, kErrTuneArgument4},  {argument5, 3, kErrTuneArgument5},
            {argument6, 1, kErrTuneArgument6},  {argument7, 4, kErrTuneArgument7Or8},
            {argument8, 4, kErrTuneArgument7Or8}, {argument9, 1, kErrTuneArgument9},
            {argument10, 1, kErrTuneArgument10}, {argument11, 3, kErrTuneArgument11},
        };
        CheckArguments(arguments, kTagTuneArgument);

        // Bytes 0 and 1 stay 0, bytes 2 to 5 hold argument1, bytes 6 to 15 hold arguments 2 to 11,
        // and bytes 16 and 17 stay 0.
        unsigned char body[18] = {};
        PutU32(body + 2, argument1);
        // Row 0 (argument2) lands in body[6] and row 9 (argument11) in body[15]. The cast loses
        // nothing, as the checks above allow at most 4.
        for (std::size_t i = 0; i < sizeof(arguments) / sizeof(arguments[0]); ++i)
            body[6 + i] = static_cast<unsigned char>(arguments[i].value);
        CEktMessage request(GetLog()), reply(GetLog());
        const unsigned int size =
            FixedFrameExchange(kTestTune, kSubBlockTune, body, sizeof(body), request, reply, kTagTuneSend);
        const HRESULT hr =
            CheckFixedFrameReply(request, reply, size, kErrUnexpectedReply, kTuneReplySize, kSubBlockTuneResult);
        if (FAILED(hr))
            return hr;
        vx::CreateValueObject<CDvbhManualTuneResult>(result, kTagTuneCreate, nullptr, [&](CDvbhManualTuneResult& r) {
            // A two-byte value at 14 and 15, followed by three single bytes at 16, 17 and 18.
            Ozm::ThrowIfFailed(r.put_Ber(Word(reply, 14)), kTagTuneCreate);
            Ozm::ThrowIfFailed(r.put_Rssi(At(reply, 16)), kTagTuneCreate);
            Ozm::ThrowIfFailed(r.put_ValidLockInfo(At(reply, 17)), kTagTuneCreate);
            Ozm::ThrowIfFailed(r.put_LockInfo(At(reply, 18)), kTagTuneCreate);
        });
        return S_OK;
    });
}

// Works like Tune, with the pointer and ranges tested before the exchange. argument1 needs no
// test, because a USHORT fills its two request bytes exactly.
STDMETHODIMP CDvbh::MeasureSignalQuality(USHORT argument1, LONG argument2, LONG argument3, LONG argument4,
                                         LONG argument5, LONG argument6, LONG argument7, LONG argument8,
                                         LONG argument9, LONG argument10, IDvbhSignalQualityResult** result)
{
    CTraceScope trace("CDvbh::MeasureSignalQuality", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagSignalQualityNull);
        *result = nullptr;
        // Argument 9 is tested last, after argument 10.
        const ArgumentRange arguments[] = {
            {argument2, 0x1FFF, kErrMeasureArgument2}, {argument3, 15, kErrMeasureArgument3},
            {argument4, 15, kErrMeasureArgument4},     {argument5, 15, kErrMeasureArgument5},
            {argument6, 7, kErrMeasureArgument6},      {argument7, 15, kErrMeasureArgument7},
            {argument8, 15, kErrMeasureArgument8},     {argument10, 7, kErrMeasureArgument10},
        };
        // These rows are only for checking: unlike in Tune, the request is laid out separately
        // below, so their order does not affect the bytes sent.
        CheckArguments(arguments, kTagSignalQualityArgument);
        unsigned char mapped9 = 0;
        Ozm::ThrowHrIfFalse(MapMeasureArgument9(argument9, &mapped9), kErrMeasureArgument9, kTagSignalQualityArgument);

        // Arguments 1 and 2 take two bytes each, arguments 3 to 8 take bytes 4 to 9, arguments 9
        // and 10 take bytes 10 and 11, and the last two bytes stay 0. The block length becomes 16
        // and the frame 20 bytes.
        unsigned char body[14] = {};
        PutU16(body, argument1);
        // Fits in two bytes because the check allows at most 0x1FFF, which is sent as 1F FF.
        PutU16(body + 2, static_cast<unsigned long>(argument2));
        const LONG bytes[] = {argument3, argument4, argument5, argument6, argument7, argument8};
        for (std::size_t i = 0; i < sizeof(bytes) / sizeof(bytes[0]); ++i)
            body[4 + i] = static_cast<unsigned char>(bytes[i]);
        // The mapped value is sent, not the caller's: argument9 = 4 puts 3 here.
        body[10] = mapped9;
        body[11] = static_cast<unsigned char>(argument10);
        CEktMessage request(GetLog()), reply(GetLog());
        const unsigned int size = FixedFrameExchange(kTestSignalQuality, kSubBlockSignalQuality, body, sizeof(body),
                                                     request, reply, kTagSignalQualitySend);
        const HRESULT hr = CheckFixedFrameReply(request, reply, size, kErrUnexpectedReply, kSignalQualityReplySize,
                                                kSubBlockSignalQualityResult);
        if (FAILED(hr))
            return hr;
        // Single bytes and words are mixed in the reply, so each index below depends on the width
        // of the field before it. Changing one field from At to Word would make it take in its
        // neighbour's byte.
        vx::CreateValueObject<CDvbhSignalQualityResult>(
            result, kTagSignalQualityCreate, nullptr, [&](CDvbhSignalQualityResult& r) {
                // Byte 27 is not read.
                Ozm::ThrowIfFailed(r.put_MeasuredSignals(Word(reply, 14)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_ValidLockInfo(At(reply, 16)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_LockInfo(At(reply, 17)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Wrssi(At(reply, 18)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Rssi(At(reply, 19)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Vber(Word(reply, 20)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Ber(Word(reply, 22)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_TsPer(Word(reply, 24)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Esr(At(reply, 26)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Fer(Word(reply, 28)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Mfer(Word(reply, 30)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Syt(Word(reply, 32)), kTagSignalQualityCreate);
                Ozm::ThrowIfFailed(r.put_Nlt(Word(reply, 34)), kTagSignalQualityCreate);
            });
        return S_OK;
    });
}
