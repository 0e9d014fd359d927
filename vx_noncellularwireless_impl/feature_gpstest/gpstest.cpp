/*
 * Runs commands, configuration transfers and tests on the phone's GPS test server. An AI2 packet
 * goes out through MsgIoAi2Packet, which brings back a reply with a status; reads then wait for an
 * indication on the default stream. A test's Start returns after the reply, and its result comes
 * later through OnDataReceived on a separate stream, which InitializeFeature has to set up
 * beforehand. Each test has an atomic status that Get polls, and m_resultLock keeps that status in
 * step with the stored result.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpstest.h"

#include <algorithm>
#include <cstdint>

#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_common/ownobject.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscustomerconfiguration.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestparameters.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsreceiverconfiguration.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;
using Ozm::Communication::CStream;

namespace {
// The number is turned into text, so VX_GPSTEST_TAG(152) gives "feature_gpstest\gpstest(152) :
// Warning: ". It is a fixed part of the tag and does not follow the code when that moves.
#define VX_GPSTEST_TAG(line) "feature_gpstest\\gpstest(" #line ") : Warning: "

constexpr char kTagIndicationSource[] = VX_GPSTEST_TAG(152);
constexpr char kTagIndicationObjectIdFilter[] = VX_GPSTEST_TAG(157);
constexpr char kTagIndicationFilter[] = VX_GPSTEST_TAG(160);
constexpr char kTagIndicationCallback[] = VX_GPSTEST_TAG(163);
constexpr char kTagLtmTypeRange[] = VX_GPSTEST_TAG(1604);
constexpr char kTagLtmTypeNull[] = VX_GPSTEST_TAG(1622);
constexpr char kTagAi2GetTimeout[] = VX_GPSTEST_TAG(318);
constexpr char kTagAi2SetTimeout[] = VX_GPSTEST_TAG(319);
constexpr char kTagAi2SendReceive[] = VX_GPSTEST_TAG(321);
constexpr char kTagAi2RestoreTimeout[] = VX_GPSTEST_TAG(323);
constexpr char kTagAi2Unhandled[] = VX_GPSTEST_TAG(351);
constexpr char kTagAi2Wait[] = VX_GPSTEST_TAG(372);
constexpr char kTagReceiverActionRange[] = VX_GPSTEST_TAG(412);
constexpr char kTagReceiverAction[] = VX_GPSTEST_TAG(418);
constexpr char kTagServerModeRange[] = VX_GPSTEST_TAG(441);
constexpr char kTagServerMode[] = VX_GPSTEST_TAG(447);
constexpr char kTagNmeaOutputControl[] = VX_GPSTEST_TAG(478);
constexpr char kTagRfAgcLevelRange[] = VX_GPSTEST_TAG(1503);
constexpr char kTagRfAgcLevel[] = VX_GPSTEST_TAG(1509);
constexpr char kTagRfRegisterRange[] = VX_GPSTEST_TAG(1532);
constexpr char kTagRfRegisterNull[] = VX_GPSTEST_TAG(1533);
constexpr char kTagRfRegister[] = VX_GPSTEST_TAG(1540);
constexpr char kTagRfRegisterAnswer[] = VX_GPSTEST_TAG(1556);
constexpr char kTagStartRxSelfTest[] = VX_GPSTEST_TAG(671);
constexpr char kTagStartOscillatorTest[] = VX_GPSTEST_TAG(787);
constexpr char kTagStartCwTestNull[] = VX_GPSTEST_TAG(906);
constexpr char kTagStartCwTest[] = VX_GPSTEST_TAG(947);
constexpr char kTagSignalAcquisitionFirst[] = VX_GPSTEST_TAG(1191);
constexpr char kTagSignalAcquisitionSecond[] = VX_GPSTEST_TAG(1192);
constexpr char kTagStartSignalAcquisitionTest[] = VX_GPSTEST_TAG(1199);
constexpr char kTagSyncFirst[] = VX_GPSTEST_TAG(1371);
constexpr char kTagSyncSecond[] = VX_GPSTEST_TAG(1372);
constexpr char kTagStartSyncTest[] = VX_GPSTEST_TAG(1379);
constexpr char kTagCreateParametersNull[] = VX_GPSTEST_TAG(881);
constexpr char kTagCreateParameters[] = VX_GPSTEST_TAG(884);
constexpr char kTagReadCustomerNull[] = VX_GPSTEST_TAG(1015);
constexpr char kTagReadCustomer[] = VX_GPSTEST_TAG(1021);
constexpr char kTagReadCustomerDecode[] = VX_GPSTEST_TAG(1034);
constexpr char kTagWriteCustomerSecurity[] = VX_GPSTEST_TAG(1052);
constexpr char kTagWriteCustomerNull[] = VX_GPSTEST_TAG(1054);
constexpr char kTagWriteCustomer[] = VX_GPSTEST_TAG(1061);
constexpr char kTagReadReceiverNull[] = VX_GPSTEST_TAG(1083);
constexpr char kTagReadReceiver[] = VX_GPSTEST_TAG(1089);
constexpr char kTagReadReceiverDecode[] = VX_GPSTEST_TAG(1102);
constexpr char kTagWriteReceiverSecurity[] = VX_GPSTEST_TAG(1120);
constexpr char kTagWriteReceiverNull[] = VX_GPSTEST_TAG(1122);
constexpr char kTagWriteReceiver[] = VX_GPSTEST_TAG(1129);
constexpr char kTagGetResult[] = VX_GPSTEST_TAG(1660);
constexpr char kTagRunStart[] = VX_GPSTEST_TAG(700);
constexpr char kTagRunGet[] = VX_GPSTEST_TAG(701);
constexpr char kTagIndicationArguments[] = VX_GPSTEST_TAG(2050);
constexpr char kTagIndicationResult[] = VX_GPSTEST_TAG(2112);
constexpr char kTagConnectivityTests[] = VX_GPSTEST_TAG(1720);
constexpr char kTagAntennaRange[] = VX_GPSTEST_TAG(1781);
constexpr char kTagSelectAntenna[] = VX_GPSTEST_TAG(1790);

#undef VX_GPSTEST_TAG

constexpr wchar_t kIndicationStreamName[] = L"GpsTest";
constexpr DWORD kIndicationBufferSize = 1024;
constexpr long kIndicationStreamFlag = 1;

// Messages from the GPS test server (byte 3 = 0x54) that are AI2 indications (byte 9 = 0x38).
const DWORD kIndicationFilter[] = {0x10000001, 3, 0x10000002, kGpsTestServer, 0x10000200,
                                   0x10000001, 9, 0x10000002, kMsgAi2Indication};

constexpr long kFirstLtmType = 1;
constexpr long kLastLtmType = 4;

// AI2 packet ids of the commands and of the results that come back.
constexpr unsigned char kPacketReceiverAction = 0x02;
// The request to read the receiver configuration. The answer comes under id 0x04, which
// CGpsReceiverConfiguration::SetPacketData demands, and the write uses 0x08.
constexpr unsigned char kPacketReceiverConfigurationRead = 0x07;
constexpr unsigned char kPacketCwTest = 0xC6;
constexpr unsigned char kPacketSyncTest = 0xC7;
constexpr unsigned char kPacketSignalAcquisition = 0xCA;
constexpr unsigned char kPacketRxSelfTest = 0xCB;
constexpr unsigned char kPacketOscillatorTest = 0xCC;
constexpr unsigned char kPacketRfRegister = 0xD2;
constexpr unsigned char kPacketRfAgcLevel = 0xD4;
constexpr unsigned char kPacketCustomerConfigurationRead = 0xDC;
constexpr unsigned char kPacketNmeaOutputControl = 0xE5;
constexpr unsigned char kPacketServerMode = 0xF3;
// A result's id need not be the id of the command that started the test: the RX self-test starts
// with 0xCB and answers with 0xC9, while the oscillator test uses 0xCC both ways. OnAi2Indication
// tells the tests apart by these result ids alone.
constexpr unsigned char kResultRxSelfTest = 0xC9;
constexpr unsigned char kResultOscillatorTest = 0xCC;
constexpr unsigned char kResultCwTest = 0x15;
constexpr unsigned char kResultSignalAcquisition = 0xCA;
constexpr unsigned char kResultSyncTest = 0x14;

constexpr unsigned char kStatusAccepted = 0;
constexpr unsigned char kStatusIntermediateResult = 5;

constexpr unsigned kNmeaFirstMask = 0x003F;
constexpr unsigned kNmeaSecondMask = 0x803F;
// The limits are unsigned long because the arguments are cast to that type before the comparison.
// A negative argument then becomes a very large number, -1 for instance 4294967295, and one test
// covers both ends of the range.
constexpr unsigned long kLastReceiverAction = 3;
constexpr unsigned long kLastServerMode = 1;
constexpr unsigned long kLastRfAgcLevel = 15;
constexpr unsigned long kLastRfRegister = 3;
constexpr unsigned long kLastFirstArgument = 32;
constexpr unsigned long kLastSignalAcquisitionSecond = 255;
// Three bytes of id and length, one byte that is not looked at, and the three value bytes at 4 to
// 6.
constexpr std::size_t kRfRegisterAnswerSize = 7;
// One byte for the satellite id and two for its carrier-to-noise value.
constexpr std::size_t kSignalAcquisitionEntrySize = 3;

// CW test command: the option bits and the fixed byte before the counts.
constexpr unsigned kCwWidebandHanning = 0x0010;
constexpr unsigned kCwNarrowbandHanning = 0x0020;
constexpr unsigned kCwNarrowband = 0x0040;
constexpr unsigned char kCwFixedByte = 0x80;
// With the three bytes of id and length, the whole command is 25 bytes long.
constexpr std::size_t kCwPayloadLength = 22;

// Run methods wait this long for their result.
constexpr long kRunTimeoutMs = 5000;
constexpr long kPollStepMs = 100;

// Connectivity tests and antenna selection: plain EKT requests to the GPS test server.
constexpr unsigned char kMsgConnectivityTests = 0x39;
constexpr unsigned char kMsgConnectivityReply = 0x3A;
constexpr unsigned char kMsgSelectAntenna = 0xA0;
constexpr unsigned char kMsgSelectAntennaReply = 0xA1;
constexpr unsigned int kVerdictIndex = 11;
constexpr unsigned char kCommonNotReachableSubId = 0x01;
constexpr unsigned char kNotReachableStatus = 0x14;
constexpr unsigned long kLastAntenna = 2;

// An AI2 packet: id, little-endian payload length, payload.
Ai2Packet MakePacket(unsigned char id, std::initializer_list<unsigned char> payload)
{
    Ai2Packet packet;
    packet.reserve(3 + payload.size());
    packet.push_back(id);
    // Only the low length byte is taken from the payload and the high one is fixed at 0, so a
    // payload may have at most 255 bytes. The longest one passed in this file has 4.
    packet.push_back(static_cast<unsigned char>(payload.size()));
    packet.push_back(0x00);
    for (unsigned char byte : payload)
        packet.push_back(byte);
    return packet;
}

// A byte of a received message; 0 past its end, without growing the message.
unsigned char ByteOf(Ozm::Communication::CMessage& message, unsigned int index)
{
    // Lets the reply handlers compare a byte before they know the reply's size: a missing byte
    // reads as 0 instead of needing a test at each place.
    return index < message.GetSize() ? message.ByteAt(index) : 0;
}
}  // namespace

// The not-started status is not the pending one, so a Get before the first Start returns at once
// instead of waiting for its time-out.
CGpsTest::CGpsTest()
    : m_cwTestStatus(kTestNotStarted),
      m_oscillatorTestStatus(kTestNotStarted),
      m_rxSelfTestStatus(kTestNotStarted),
      m_signalAcquisitionTestStatus(kTestNotStarted),
      m_syncTestStatus(kTestNotStarted)
{
}

CGpsTest::~CGpsTest() = default;

void CGpsTest::FinalRelease()
{
    // The indication stream goes first: once it is destroyed no callback runs or starts, so
    // nothing can store into what is released after it.
    m_indicationStream.reset();
    // The result references are moved into locals under the lock and released after it, so that
    // the destruction of a result object does not run while m_resultLock is held.
    ResultSlot<CGpsCwTestResults> cw;
    ResultSlot<CGpsSignalAcquisitionResults> signalAcquisition;
    ResultSlot<CGpsSyncTestResults> sync;
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
        cw.Attach(m_cwTestResults.Detach());
        signalAcquisition.Attach(m_signalAcquisitionResults.Detach());
        sync.Attach(m_syncTestResults.Detach());
    }
    cw.Release();
    signalAcquisition.Release();
    sync.Release();
    ReleaseAllStreams();
}

void CGpsTest::InitializeFeature()
{
    // A second call does nothing. The member is assigned as the very last step, so if a step
    // throws, the half-prepared stream is destroyed with the local and a later call starts afresh.
    if (m_indicationStream)
        return;
    ATL::CComPtr<IUnknown> source = GetStreamSource();
    Ozm::ThrowIfNoInterface(source, IID_IUnknown, kTagIndicationSource);
    auto stream = std::make_unique<CStream>(source, kIndicationStreamName, kIndicationBufferSize, GetSharedLog(),
                                            kIndicationStreamFlag);
    source.Release();
    Ozm::ThrowIfFailed(stream->EnableObjectIdFilter(false), kTagIndicationObjectIdFilter, GetLog());
    Ozm::ThrowIfFailed(
        stream->DefineFilter(kIndicationFilter, static_cast<DWORD>(sizeof(kIndicationFilter) / sizeof(DWORD))),
        kTagIndicationFilter, GetLog());
    // Set only after the filter is defined, so that the callback does not begin with messages the
    // filter is meant to hold back.
    Ozm::ThrowIfFailed(stream->SetOnReceivedCallBack(this), kTagIndicationCallback, GetLog());
    m_indicationStream = std::move(stream);
}

// The value is sent as the first payload byte of each AI2 request from then on. The range test
// keeps the cast to a byte in BuildAi2RequestPayload lossless, and a refused value leaves the
// previous type in force.
STDMETHODIMP CGpsTest::put_LtmType(long value)
{
    CTraceScope trace("CGpsTest::put_LtmType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value >= kFirstLtmType && value <= kLastLtmType, kErrOutOfRange, kTagLtmTypeRange);
        m_ltmType = value;
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::get_LtmType(long* value)
{
    CTraceScope trace("CGpsTest::get_LtmType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagLtmTypeNull);
        *value = m_ltmType;
        return S_OK;
    });
}

// Sends one packet and returns the status byte of the reply without judging it: S_OK here only
// means that a well-formed reply came. SendAccepted then insists on status 0, while StartTest maps
// the status through the table. Exceptions are turned into an HRESULT here, so callers have to
// test the result.
HRESULT CGpsTest::MsgIoAi2Packet(const Ai2Packet& packet, unsigned char* status, Ai2Exchange* exchange)
{
    CTraceScope trace("CGpsTest::MsgIoAi2Packet", GetLog());
    try {
        Ozm::Communication::CEktMessage request(GetLog()), reply(GetLog());
        request.SetHeaderByte(3, kGpsTestServer);
        request.SetHeaderByte(kMessageIdIndex, kMsgAi2Request);
        const std::vector<unsigned char> payload = BuildAi2RequestPayload(m_ltmType, packet);
        request.SetEktPayload(payload.data(), static_cast<unsigned int>(payload.size()));

        std::shared_ptr<CStream> stream = GetDefaultStream();
        DWORD saved = 0;
        // The extra time is added to whatever the stream has now: a receive time-out of 3000 ms
        // becomes 8000 ms for this exchange. It is restored before the reply is judged, so the
        // error returns further down do not leave the longer time behind on the shared default
        // stream.
        Ozm::ThrowIfFailed(stream->GetTimeout(Ozm::Communication::kReceiveTimeout, &saved), kTagAi2GetTimeout,
                           GetLog());
        Ozm::Communication::CReceiveTimeout timeout(*stream, saved + kAi2ExtraReceiveTimeMs, kTagAi2SetTimeout,
                                                    GetLog());
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagAi2SendReceive, GetLog());
        timeout.Restore(kTagAi2RestoreTimeout);

        // Recorded before the reply is judged, because the error below needs the dumps. If
        // SendReceive throws, neither message is recorded and the inserts stay empty.
        exchange->SetRequest(request.GetData());
        exchange->SetReply(reply.GetData());

        const unsigned char messageId = ByteOf(reply, kMessageIdIndex);
        if (messageId == kMsgAi2Reply && reply.GetSize() >= kAi2ReplyMinSize) {
            *status = reply.ByteAt(kStatusIndex);
            return S_OK;
        }
        // In a common error message, the byte at the status index is a sub-id and not a test
        // status, so the message id has to be compared first. A reply with the right id but fewer
        // than 12 bytes is not accepted above and ends as an unexpected reply.
        if (messageId == vx::kCommonErrorMessageId && ByteOf(reply, kStatusIndex) == vx::kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return Error(kErrUnexpectedReply, exchange->ResourceName(), exchange->RequestDump(), exchange->ReplyDump());
    } catch (const std::exception& e) {
        return Ozm::HResultFromException(GetLog(), e);
    } catch (...) {
        GetLog()->Log(vx::level::kError, CLogEntry(std::string("Unhandled exception occured in ") + kTagAi2Unhandled));
        return Ozm::ReportUnexpectedError(GetLog());
    }
}

// Waits for the next message on the default stream and takes an AI2 packet out of it. It belongs
// after a successful MsgIoAi2Packet, as ReadAnswer does it, since before that the reply itself
// would still be outstanding. The status is handed on unjudged, and packet and status are written
// only when the message parsed completely.
HRESULT CGpsTest::MsgReceiveAi2Packet(Ai2Packet* packet, unsigned char* status, Ai2Exchange* exchange)
{
    CTraceScope trace("CGpsTest::MsgReceiveAi2Packet", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CEktMessage message(GetLog());
        std::shared_ptr<CStream> stream = GetDefaultStream();
        Ozm::ThrowIfFailed(stream->Wait(message), kTagAi2Wait, GetLog());

        const counting_ptr<Ozm::Communication::ByteVector> bytes = message.GetData();
        exchange->SetIndication(bytes);
        const auto notAnIndication = [&](HRESULT hr) {
            return Error(hr, LoadUtilityLibrary(*bytes), exchange->IndicationDump());
        };

        Ai2Indication indication;
        switch (ParseAi2Indication(bytes->data(), bytes->size(), &indication)) {
        case IndicationCheck::kOk:
            break;
        // Bytes 9 and 10 may be indexed directly here: the parser reports another message id only
        // after it has seen at least 18 bytes. A message that is too short is reported as
        // kTooShort and takes the branch further down.
        case IndicationCheck::kNotAnIndication:
            if ((*bytes)[kMessageIdIndex] == vx::kCommonErrorMessageId && (*bytes)[kStatusIndex] == vx::kCommonErrorSubId)
                return vx::ReportServerCommonError();
            return notAnIndication(kErrNotAnIndication);
        case IndicationCheck::kBadSubBlock:
            return notAnIndication(kErrIndicationSubBlock);
        case IndicationCheck::kTooShort:
        case IndicationCheck::kBadLength:
            return notAnIndication(kErrNotAnIndication);
        }
        *status = indication.status;
        // Copied, because the parsed packet only points into the message, which is gone when this
        // method returns.
        packet->assign(indication.packet, indication.packet + indication.packetLength);
        return S_OK;
    });
}

// ---- commands ---------------------------------------------------------------------------

void CGpsTest::SendAccepted(const Ai2Packet& packet, Ai2Exchange* exchange, const char* location)
{
    // SendAccepted reports failure by throwing, so its callers need MethodBoundary around them,
    // and what follows the call runs only for an accepted command.
    unsigned char status = 0;
    Ozm::ThrowIfFailed(MsgIoAi2Packet(packet, &status, exchange), location, GetLog());
    // Stricter than StartTest: a plain command has no result to wait for, so only status 0 will
    // do. Status 3, passed, would count as success for a test but is an error here.
    if (status != kStatusAccepted)
        Ozm::ThrowIfFailed(Error(kErrStatusNotAccepted, GetLtmTestStatusName(status), exchange->ResourceName(),
                                 exchange->RequestDump(), exchange->ReplyDump()),
                           location, GetLog());
}

// Fetches the answer to a read in two steps: first the reply that accepts the request, then the
// indication that carries the data. Both have to be in order, or an exception leaves the method.
// The returned packet has at least one byte, because ParseAi2Indication refuses a length of 0, so
// callers may look at answer[0] before testing the size.
Ai2Packet CGpsTest::ReadAnswer(const Ai2Packet& request, Ai2Exchange* exchange, const char* location)
{
    SendAccepted(request, exchange, location);
    Ai2Packet answer;
    unsigned char status = 0;
    Ozm::ThrowIfFailed(MsgReceiveAi2Packet(&answer, &status, exchange), location, GetLog());
    // An intermediate result, status 5, also carries usable data and is let through. Any other
    // status is an error here, passed included, and its text has the dump of the indication as a
    // fourth message insert.
    if (status != kStatusAccepted && status != kStatusIntermediateResult)
        Ozm::ThrowIfFailed(Error(kErrAnswerStatus, GetLtmTestStatusName(status), exchange->ResourceName(),
                                 exchange->RequestDump(), exchange->ReplyDump(), exchange->IndicationDump()),
                           location, GetLog());
    return answer;
}

STDMETHODIMP CGpsTest::SetReceiverAction(long action)
{
    CTraceScope trace("CGpsTest::SetReceiverAction", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The cast makes a negative action fail this test too. Action 2 is sent as the packet 02
        // 01 00 02.
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(action) <= kLastReceiverAction, kErrReceiverAction,
                            kTagReceiverActionRange);
        Ai2Exchange exchange;
        SendAccepted(MakePacket(kPacketReceiverAction, {static_cast<unsigned char>(action)}), &exchange,
                     kTagReceiverAction);
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::SetServerMode(long mode)
{
    CTraceScope trace("CGpsTest::SetServerMode", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(mode) <= kLastServerMode, kErrServerMode, kTagServerModeRange);
        Ai2Exchange exchange;
        SendAccepted(MakePacket(kPacketServerMode, {static_cast<unsigned char>(mode)}), &exchange, kTagServerMode);
        return S_OK;
    });
}

// Only masked: every value is sent.
STDMETHODIMP CGpsTest::SetNmeaOutputControl(long first, long second)
{
    CTraceScope trace("CGpsTest::SetNmeaOutputControl", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Bits outside the masks are dropped without an error. If both arguments are -1, they
        // become 0x003F and 0x803F, and with the low byte first the packet is E5 04 00 3F 00 3F
        // 80.
        const unsigned firstMasked = static_cast<unsigned>(first) & kNmeaFirstMask;
        const unsigned secondMasked = static_cast<unsigned>(second) & kNmeaSecondMask;
        Ai2Exchange exchange;
        SendAccepted(MakePacket(kPacketNmeaOutputControl,
                                {static_cast<unsigned char>(firstMasked), static_cast<unsigned char>(firstMasked >> 8),
                                 static_cast<unsigned char>(secondMasked),
                                 static_cast<unsigned char>(secondMasked >> 8)}),
                     &exchange, kTagNmeaOutputControl);
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::SetRfAgcLevel(long level)
{
    CTraceScope trace("CGpsTest::SetRfAgcLevel", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(level) <= kLastRfAgcLevel, kErrRfAgcLevel,
                            kTagRfAgcLevelRange);
        Ai2Exchange exchange;
        SendAccepted(MakePacket(kPacketRfAgcLevel, {static_cast<unsigned char>(level)}), &exchange, kTagRfAgcLevel);
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::ReadRfRegister(long registerNumber, long* value)
{
    CTraceScope trace("CGpsTest::ReadRfRegister", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(registerNumber) <= kLastRfRegister, kErrRfRegister,
                            kTagRfRegisterRange);
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagRfRegisterNull);
        Ai2Exchange exchange;
        const Ai2Packet answer =
            ReadAnswer(MakePacket(kPacketRfRegister, {static_cast<unsigned char>(registerNumber)}), &exchange,
                       kTagRfRegister);
        // Leaves by exception, so the lines after a call to it run only for a good answer, and the
        // caller's value is not written otherwise.
        const auto refuse = [&](HRESULT hr) {
            Ozm::ThrowIfFailed(Error(hr, exchange.ResourceName(), exchange.RequestDump(), exchange.ReplyDump(),
                                     exchange.IndicationDump()),
                               kTagRfRegisterAnswer, GetLog());
        };
        // The id is tested before the size, so that a short answer of another kind is reported as
        // another packet and not as a malformed one. Reading byte 0 is allowed because ReadAnswer
        // returns no empty packet.
        if (answer[0] != kPacketRfRegister)
            refuse(kErrOtherPacket);
        // The size covers bytes 4 to 6, which form a 24-bit number with the low byte first: 34 12
        // 00 gives 0x1234, or 4660. The result is not negative, as the top byte of the long stays
        // 0.
        if (answer.size() < kRfRegisterAnswerSize)
            refuse(kErrMalformedAnswer);
        *value = static_cast<long>(answer[4] | (answer[5] << 8) | (answer[6] << 16));
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::CreateGpsCwTestParameters(IGpsCwTestParameters** parameters)
{
    CTraceScope trace("CGpsTest::CreateGpsCwTestParameters", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagCreateParametersNull);
        *parameters = nullptr;
        vx::CreateValueObject<CGpsCwTestParameters>(parameters, kTagCreateParameters, GetSubsystemAccess());
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::ReadCustomerConfiguration(IGpsCustomerConfiguration** configuration)
{
    CTraceScope trace("CGpsTest::ReadCustomerConfiguration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(configuration != nullptr, kErrNullPointer, kTagReadCustomerNull);
        *configuration = nullptr;
        Ai2Exchange exchange;
        const Ai2Packet answer = ReadAnswer(MakePacket(kPacketCustomerConfigurationRead, {}), &exchange,
                                            kTagReadCustomer);
        // Created only after the phone has answered, so a failed read costs no object. The
        // caller's pointer was set to null before and stays so unless QueryInterface succeeds.
        auto read = NewValueObject<CGpsCustomerConfiguration>(GetSubsystemAccess(), kTagReadCustomerDecode);
        Ozm::ThrowIfFailed(read->SetPacketData(answer), kTagReadCustomerDecode, GetLog());
        return read->QueryInterface(__uuidof(IGpsCustomerConfiguration), reinterpret_cast<void**>(configuration));
    });
}

STDMETHODIMP CGpsTest::ReadReceiverConfiguration(IGpsReceiverConfiguration** configuration)
{
    CTraceScope trace("CGpsTest::ReadReceiverConfiguration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(configuration != nullptr, kErrNullPointer, kTagReadReceiverNull);
        *configuration = nullptr;
        Ai2Exchange exchange;
        const Ai2Packet answer = ReadAnswer(MakePacket(kPacketReceiverConfigurationRead, {}), &exchange,
                                            kTagReadReceiver);
        auto read = NewValueObject<CGpsReceiverConfiguration>(GetSubsystemAccess(), kTagReadReceiverDecode);
        // SetPacketData can fail after it has taken some fields. The exception then drops that
        // object, so the caller does not get a partly filled configuration.
        Ozm::ThrowIfFailed(read->SetPacketData(answer), kTagReadReceiverDecode, GetLog());
        return read->QueryInterface(__uuidof(IGpsReceiverConfiguration), reinterpret_cast<void**>(configuration));
    });
}

// The host's check comes first; then only the library's own object can give the packet.
STDMETHODIMP CGpsTest::WriteCustomerConfiguration(IGpsCustomerConfiguration* configuration)
{
    CTraceScope trace("CGpsTest::WriteCustomerConfiguration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagWriteCustomerSecurity);
        CGpsCustomerConfiguration* own = vx::OwnObjectOf<CGpsCustomerConfiguration>(configuration);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, kTagWriteCustomerNull);
        Ai2Packet packet;
        Ozm::ThrowIfFailed(own->GetPacketData(&packet), kTagWriteCustomer, GetLog());
        Ai2Exchange exchange;
        SendAccepted(packet, &exchange, kTagWriteCustomer);
        return S_OK;
    });
}

STDMETHODIMP CGpsTest::WriteReceiverConfiguration(IGpsReceiverConfiguration* configuration)
{
    CTraceScope trace("CGpsTest::WriteReceiverConfiguration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagWriteReceiverSecurity);
        // GetPacketData is a method of the class and not of the interface, so the packet can be
        // asked for only after the interface pointer has been traced back to the class.
        CGpsReceiverConfiguration* own = vx::OwnObjectOf<CGpsReceiverConfiguration>(configuration);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, kTagWriteReceiverNull);
        Ai2Packet packet;
        // The packet is complete, write id included, when it comes back, and goes to the phone as
        // it is.
        Ozm::ThrowIfFailed(own->GetPacketData(&packet), kTagWriteReceiver, GetLog());
        Ai2Exchange exchange;
        SendAccepted(packet, &exchange, kTagWriteReceiver);
        return S_OK;
    });
}

// ---- the asynchronous tests: Start ------------------------------------------------------

void CGpsTest::SetPending(std::atomic<HRESULT>& status)
{
    // The status is atomic, yet the store takes the lock as well: a Get reads status and value
    // together under it and so sees either the state before or the state after. The stored value
    // of the earlier run stays but is covered by the pending status.
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
    status.store(kTestPending, std::memory_order_release);
}

template <class Result>
void CGpsTest::EmptySlot(ResultSlot<Result>& slot, std::atomic<HRESULT>* pending)
{
    // Declared outside the locked block on purpose: the old object moves in under the lock and is
    // released when the method ends, after the lock has gone. With a null pending pointer the slot
    // is emptied and the status left alone.
    ResultSlot<Result> released;
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
        released.Attach(slot.Detach());
        if (pending)
            pending->store(kTestPending, std::memory_order_release);
    }
}

// Sends the command of a test that the caller has already set pending. A status that maps to S_OK
// (accepted, passed or intermediate) leaves it pending, because the real result comes as an
// indication. A refusal is published and returned as well: status 1 stores kErrTestRejected, so a
// following Get returns at once instead of waiting for a result that will not come.
HRESULT CGpsTest::StartTest(std::atomic<HRESULT>& status, const Ai2Packet& packet, const char* location)
{
    Ai2Exchange exchange;
    unsigned char replyStatus = 0;
    // A transport failure leaves the test pending: only a judged status is stored.
    Ozm::ThrowIfFailed(MsgIoAi2Packet(packet, &replyStatus, &exchange), location, GetLog());
    const HRESULT hr = GetLtmTestStatusHResult(replyStatus);
    if (SUCCEEDED(hr))
        return S_OK;
    Publish(status, hr);
    return Error(hr, exchange.ResourceName(), exchange.RequestDump(), exchange.ReplyDump());
}

STDMETHODIMP CGpsTest::StartRxSelfTest()
{
    CTraceScope trace("CGpsTest::StartRxSelfTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Has to come before the command is sent. The indication arrives on another stream and may
        // be published before StartTest returns; a pending status set afterwards would overwrite
        // that result.
        SetPending(m_rxSelfTestStatus);
        return StartTest(m_rxSelfTestStatus, MakePacket(kPacketRxSelfTest, {}), kTagStartRxSelfTest);
    });
}

STDMETHODIMP CGpsTest::StartOscillatorTest()
{
    CTraceScope trace("CGpsTest::StartOscillatorTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        SetPending(m_oscillatorTestStatus);
        return StartTest(m_oscillatorTestStatus, MakePacket(kPacketOscillatorTest, {}), kTagStartOscillatorTest);
    });
}

// The slot is emptied also when the object is refused; only a run that goes ahead is set pending,
// in the same step, so that no Get sees the old status without its result. The caller's object
// is asked before, outside the lock.
STDMETHODIMP CGpsTest::StartCwTest(IGpsCwTestParameters* parameters)
{
    CTraceScope trace("CGpsTest::StartCwTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const CGpsCwTestParameters* own = vx::OwnObjectOf<CGpsCwTestParameters>(parameters);
        EmptySlot(m_cwTestResults, own ? &m_cwTestStatus : nullptr);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, kTagStartCwTestNull);

        // The narrowband bit follows from the peak count, the two window bits from their own
        // flags. A wideband window with 5 narrowband peaks gives 0x0010 | 0x0040 = 0x0050; a
        // narrowband window with 0 peaks gives 0x0020 alone.
        unsigned options = 0;
        if (own->GetWidebandHanningWindow() == VARIANT_TRUE)
            options |= kCwWidebandHanning;
        if (own->GetNarrowbandHanningWindow() == VARIANT_TRUE)
            options |= kCwNarrowbandHanning;
        if (own->GetNarrowbandPeaks() > 0)
            options |= kCwNarrowband;
        // Offsets are written as 3 plus the position in the payload. The options take positions 0
        // and 1, the fixed byte 9 and the four counts 10 to 13; the resize leaves the rest of the
        // 22 bytes at 0. The list sets only id and length, so the resize has to come before any
        // payload byte is written.
        Ai2Packet packet{kPacketCwTest, static_cast<unsigned char>(kCwPayloadLength), 0x00};
        packet.resize(3 + kCwPayloadLength, 0x00);
        WriteU16(packet, 3, options);
        packet[3 + 9] = kCwFixedByte;
        packet[3 + 10] = static_cast<unsigned char>(own->GetWidebandPeaks());
        packet[3 + 11] = static_cast<unsigned char>(own->GetWidebandAdjacentSamples());
        packet[3 + 12] = static_cast<unsigned char>(own->GetNarrowbandPeaks());
        packet[3 + 13] = static_cast<unsigned char>(own->GetNarrowbandAdjacentSamples());
        return StartTest(m_cwTestStatus, packet, kTagStartCwTest);
    });
}

// Pending before the arguments are tested: a refused argument leaves the test pending.
STDMETHODIMP CGpsTest::StartSignalAcquisitionTest(long first, long second)
{
    CTraceScope trace("CGpsTest::StartSignalAcquisitionTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EmptySlot(m_signalAcquisitionResults, &m_signalAcquisitionTestStatus);
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(first) <= kLastFirstArgument, kErrFirstArgument,
                            kTagSignalAcquisitionFirst);
        // Zero is refused here, unlike for the first argument, and the upper limit is what the one
        // packet byte can hold.
        Ozm::ThrowHrIfFalse(second >= 1 && static_cast<unsigned long>(second) <= kLastSignalAcquisitionSecond,
                            kErrSignalAcquisitionSecond, kTagSignalAcquisitionSecond);
        // The arguments go out in reverse order: first 0 and second 10 give the packet CA 02 00 0A
        // 00.
        return StartTest(m_signalAcquisitionTestStatus,
                         MakePacket(kPacketSignalAcquisition,
                                    {static_cast<unsigned char>(second), static_cast<unsigned char>(first)}),
                         kTagStartSignalAcquisitionTest);
    });
}

// The length field says 10 while three payload bytes follow, as the receiver expects.
STDMETHODIMP CGpsTest::StartSyncTest(long first, long second)
{
    CTraceScope trace("CGpsTest::StartSyncTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EmptySlot(m_syncTestResults, &m_syncTestStatus);
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(first) <= kLastFirstArgument, kErrFirstArgument,
                            kTagSyncFirst);
        // A choice of three values and not a range: 3 is refused.
        Ozm::ThrowHrIfFalse(second == 1 || second == 2 || second == 4, kErrSyncSecond, kTagSyncSecond);
        // Spelled out instead of built with MakePacket, which would put the real payload size of 3
        // into the length field.
        const Ai2Packet packet{kPacketSyncTest, 0x0A, 0x00, static_cast<unsigned char>(first),
                               static_cast<unsigned char>(second), 0x00};
        return StartTest(m_syncTestStatus, packet, kTagStartSyncTest);
    });
}

// ---- the asynchronous tests: Get and Run ------------------------------------------------

void CGpsTest::WaitForTestStatus(std::atomic<HRESULT>& status, long timeoutMs)
{
    // A test that an earlier Get gave up on is made pending again, so a later Get can go on
    // waiting for the same run. The exchange happens only if the status still is timed out; a
    // result published in the meantime is kept.
    HRESULT timedOut = kTestTimedOut;
    status.compare_exchange_strong(timedOut, kTestPending, std::memory_order_acq_rel);
    if (status.load(std::memory_order_acquire) != kTestPending)
        return;
    // The last sleep is shortened to what is left: 250 ms are slept as 100, 100 and 50. With a
    // time-out of 0 or less the loop is skipped, and a test still pending is marked as timed out
    // straight away.
    for (long remaining = timeoutMs; remaining >= 1;) {
        Sleep(static_cast<DWORD>(std::min(kPollStepMs, remaining)));
        remaining = std::max(remaining - kPollStepMs, 0L);
        if (status.load(std::memory_order_acquire) != kTestPending)
            return;
    }
    // An indication that came during the last sleep wins.
    HRESULT pending = kTestPending;
    // Only a status that is still pending is changed. The mark is not final: an indication that
    // comes later publishes its result over it, and the next Get finds it.
    status.compare_exchange_strong(pending, kTestTimedOut, std::memory_order_acq_rel);
}

// Waits first and takes the lock afterwards. Waiting with the lock held would keep the callback
// from publishing the very result that is waited for. The caller's value is written only if the
// status is a success.
HRESULT CGpsTest::GetLongResult(std::atomic<HRESULT>& status, const long& stored, long timeoutMs, long* value)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!value)
            return Error(kErrNullPointer);
        WaitForTestStatus(status, timeoutMs);
        HRESULT hr = S_OK;
        long copy = 0;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
            // Read again under the lock, together with the value, because another thread may have
            // started or completed a run since the wait ended. Both copies thus belong to the same
            // moment.
            hr = status.load(std::memory_order_acquire);
            copy = stored;
        }
        if (FAILED(hr))
            return Error(hr);
        *value = copy;
        return hr;
    });
}

// The counterpart of GetLongResult for tests whose result is an object. The slot is copied under
// the lock and QueryInterface is called on the copy outside it. The result stays in the slot, so
// repeated calls can hand out the same object.
template <class Result, class I>
HRESULT CGpsTest::GetObjectResult(std::atomic<HRESULT>& status, ResultSlot<Result>& slot, long timeoutMs, I** out)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (!out)
            return Error(kErrNullPointer);
        *out = nullptr;
        WaitForTestStatus(status, timeoutMs);
        HRESULT hr = S_OK;
        ResultSlot<Result> copy;
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
            hr = status.load(std::memory_order_acquire);
            // A result whose decoding failed is in the slot too, but together with a failure
            // status, so it is not copied and not handed out.
            if (SUCCEEDED(hr))
                copy = slot;
        }
        if (FAILED(hr))
            return Error(hr);
        // Completed, but a later Start emptied the slot: nothing to hand out.
        if (!copy)
            return Error(kTestNotStarted);
        Ozm::ThrowIfFailed(copy->QueryInterface(__uuidof(I), reinterpret_cast<void**>(out)), kTagGetResult, GetLog());
        return hr;
    });
}

STDMETHODIMP CGpsTest::GetRxSelfTestResult(long timeoutMs, long* result)
{
    return GetLongResult(m_rxSelfTestStatus, m_rxSelfTestResult, timeoutMs, result);
}

STDMETHODIMP CGpsTest::GetOscillatorTestResult(long timeoutMs, long* value)
{
    return GetLongResult(m_oscillatorTestStatus, m_oscillatorValue, timeoutMs, value);
}

STDMETHODIMP CGpsTest::GetCwTestResults(long timeoutMs, IGpsCwTestResults** results)
{
    return GetObjectResult(m_cwTestStatus, m_cwTestResults, timeoutMs, results);
}

STDMETHODIMP CGpsTest::GetSignalAcquisitionTestResults(long timeoutMs, IGpsSignalAcquisitionResults** results)
{
    return GetObjectResult(m_signalAcquisitionTestStatus, m_signalAcquisitionResults, timeoutMs, results);
}

STDMETHODIMP CGpsTest::GetSyncTestResults(long timeoutMs, IGpsSyncTestResults** results)
{
    return GetObjectResult(m_syncTestStatus, m_syncTestResults, timeoutMs, results);
}

namespace {
// A Run method: its Start, then its Get with the fixed time-out; the first failure is returned.
template <class Start, class Get>
HRESULT RunTest(IDLogInterface* log, Start&& start, Get&& get)
{
    // Get is not called when Start fails, so its error is the one that is returned. A success code
    // other than S_OK from Get comes back as S_OK. The fixed time-out of 5000 ms amounts to at
    // most 50 polls of 100 ms.
    return Ozm::MethodBoundary(log, [&] {
        Ozm::ThrowIfFailed(start(), kTagRunStart, log);
        Ozm::ThrowIfFailed(get(kRunTimeoutMs), kTagRunGet, log);
        return S_OK;
    });
}
}  // namespace

// The result pointer is looked at only by the Get step, so a null pointer is reported after the
// test has been started. The other Run methods work the same way.
STDMETHODIMP CGpsTest::RunRxSelfTest(long* result)
{
    CTraceScope trace("CGpsTest::RunRxSelfTest", GetLog());
    return RunTest(
        GetLog(), [&] { return StartRxSelfTest(); }, [&](long timeout) { return GetRxSelfTestResult(timeout, result); });
}

STDMETHODIMP CGpsTest::RunOscillatorTest(long* value)
{
    CTraceScope trace("CGpsTest::RunOscillatorTest", GetLog());
    return RunTest(
        GetLog(), [&] { return StartOscillatorTest(); },
        [&](long timeout) { return GetOscillatorTestResult(timeout, value); });
}

STDMETHODIMP CGpsTest::RunCwTest(IGpsCwTestParameters* parameters, IGpsCwTestResults** results)
{
    CTraceScope trace("CGpsTest::RunCwTest", GetLog());
    return RunTest(
        GetLog(), [&] { return StartCwTest(parameters); },
        [&](long timeout) { return GetCwTestResults(timeout, results); });
}

STDMETHODIMP CGpsTest::RunSignalAcquisitionTest(long first, long second, IGpsSignalAcquisitionResults** results)
{
    CTraceScope trace("CGpsTest::RunSignalAcquisitionTest", GetLog());
    return RunTest(
        GetLog(), [&] { return StartSignalAcquisitionTest(first, second); },
        [&](long timeout) { return GetSignalAcquisitionTestResults(timeout, results); });
}

STDMETHODIMP CGpsTest::RunSyncTest(long first, long second, IGpsSyncTestResults** results)
{
    CTraceScope trace("CGpsTest::RunSyncTest", GetLog());
    return RunTest(
        GetLog(), [&] { return StartSyncTest(first, second); },
        [&](long timeout) { return GetSyncTestResults(timeout, results); });
}

// ---- indications ------------------------------------------------------------------------

void CGpsTest::Publish(std::atomic<HRESULT>& status, HRESULT hr)
{
    // Used for failures, where there is nothing to store but the status. The lock keeps the change
    // out of the moment in which a Get copies status and result.
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
    status.store(hr, std::memory_order_release);
}

void CGpsTest::PublishValue(std::atomic<HRESULT>& status, long* stored, long value)
{
    // Value and S_OK are stored under one lock, so GetLongResult cannot pair the new status with
    // the value of an earlier run.
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
    *stored = value;
    status.store(S_OK, std::memory_order_release);
}

template <class Result>
void CGpsTest::PublishResult(std::atomic<HRESULT>& status, ResultSlot<Result>& slot, ResultSlot<Result> result,
                             HRESULT hr)
{
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_resultLock);
        // The slot is emptied before the new object goes in, so Attach finds nothing to release
        // while the lock is held. The status is stored within the same lock, and a Get sees the
        // new object and its status together.
        ATL::CComObject<Result>* replaced = slot.Detach();
        slot.Attach(result.Detach());
        result.Attach(replaced);
        status.store(hr, std::memory_order_release);
    }
    // `result` holds the replaced object now; it goes after the lock.
}

void CGpsTest::OnAi2Indication(const Ai2Packet& packet, HRESULT hr)
{
    // The first byte exists, since the parser refuses an empty packet. The id is needed for a
    // failed status too, as nothing else says which test it belongs to; in that case the rest of
    // the packet is not read.
    switch (packet[0]) {
    // Byte 3 must be 0 or 1 and is handed to the caller unchanged. Both values complete the test
    // with S_OK, so the caller has to look at the value for the outcome.
    case kResultRxSelfTest:
        if (FAILED(hr))
            Publish(m_rxSelfTestStatus, hr);
        else if (packet.size() < 4 || packet[3] > 1)
            Publish(m_rxSelfTestStatus, kErrMalformedAnswer);
        else
            PublishValue(m_rxSelfTestStatus, &m_rxSelfTestResult, packet[3]);
        break;
    // The value is a signed 16-bit number with the low byte first: FE FF gives -2. Without the
    // cast to 16 bits it would come out as 65534.
    case kResultOscillatorTest:
        if (FAILED(hr))
            Publish(m_oscillatorTestStatus, hr);
        else if (packet.size() < 5)
            Publish(m_oscillatorTestStatus, kErrMalformedAnswer);
        else
            PublishValue(m_oscillatorTestStatus, &m_oscillatorValue,
                         static_cast<std::int16_t>(packet[3] | (packet[4] << 8)));
        break;
    case kResultCwTest:
        if (FAILED(hr)) {
            Publish(m_cwTestStatus, hr);
        } else {
            auto result = NewValueObject<CGpsCwTestResults>(GetSubsystemAccess(), kTagIndicationResult);
            const HRESULT decoded = result->SetPacketData(packet);
            // The decode result becomes the status of the test, so a packet that SetPacketData
            // refuses ends the wait with that error instead of a time-out.
            PublishResult(m_cwTestStatus, m_cwTestResults, result, decoded);
        }
        break;
    case kResultSignalAcquisition: {
        if (FAILED(hr)) {
            Publish(m_signalAcquisitionTestStatus, hr);
            break;
        }
        // The count byte is read only if it exists. The announced entries must fit into the
        // packet: a count of 2 needs 4 + 2 * 3 = 10 bytes, and more are allowed. A count of 0
        // completes the test with an empty collection.
        const std::size_t count = packet.size() < 4 ? 0 : packet[3];
        if (packet.size() < 4 || packet.size() - 4 < kSignalAcquisitionEntrySize * count) {
            Publish(m_signalAcquisitionTestStatus, kErrMalformedAnswer);
            break;
        }
        auto result = NewValueObject<CGpsSignalAcquisitionResults>(GetSubsystemAccess(), kTagIndicationResult);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 4 + kSignalAcquisitionEntrySize * i;
            // The value comes in tenths, low byte first: an entry 05 A4 01 is satellite 5 with 420
            // / 10 = 42.0.
            result->AddResult(packet[at], (packet[at + 1] | (packet[at + 2] << 8)) / 10.0);
        }
        // Published only when all entries have been read, so a Get does not see the collection
        // while it is being filled.
        PublishResult(m_signalAcquisitionTestStatus, m_signalAcquisitionResults, result, hr);
        break;
    }
    case kResultSyncTest:
        if (FAILED(hr)) {
            Publish(m_syncTestStatus, hr);
        } else {
            auto result = NewValueObject<CGpsSyncTestResults>(GetSubsystemAccess(), kTagIndicationResult);
            const HRESULT decoded = result->SetPacketData(packet);
            PublishResult(m_syncTestStatus, m_syncTestResults, result, decoded);
        }
        break;
    default:
        break;  // the answers of reads, taken from the default stream
    }
}

// Called by the indication stream with a message it has received. The status byte is mapped to an
// HRESULT here, so OnAi2Indication deals only with success or failure and not with the protocol's
// own codes.
void CGpsTest::OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind)
{
    CTraceScope trace("CGpsTest::OnDataReceived", GetLog());
    // No exception may leave the callback, and there is no caller to give an HRESULT to, so the
    // converted codes are dropped. A test whose indication ends here keeps its status, and a
    // waiting Get runs into its time-out.
    try {
        Ozm::ThrowIfFalse(kind == 3 && value == 1, kTagIndicationArguments, GetLog());
        Ai2Indication indication;
        // A message that does not parse is passed over without touching a status, because without
        // a packet id it cannot be assigned to a test.
        if (ParseAi2Indication(data, length, &indication) != IndicationCheck::kOk)
            return;
        const Ai2Packet packet(indication.packet, indication.packet + indication.packetLength);
        OnAi2Indication(packet, GetLtmTestStatusHResult(indication.status));
    } catch (const std::exception& e) {
        Ozm::HResultFromException(GetLog(), e);
    } catch (...) {
        Ozm::ReportUnexpectedError(GetLog());
    }
}

// ---- connectivity tests and antenna selection ----------------------------------------------

STDMETHODIMP CGpsTest::RunConnectivityTests()
{
    CTraceScope trace("CGpsTest::RunConnectivityTests", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kMsgConnectivityTests, kGpsTestServer, GetLog());
        request.AddFill(2);
        Ozm::Communication::CEktMessage reply(GetLog());
        std::shared_ptr<CStream> stream = GetDefaultStream();
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagConnectivityTests, GetLog());

        // A lambda, so that the dumps are formatted only on the error paths and not for a passed
        // run.
        const auto inserts = [&] { return vx::MakeReplyInserts(request, reply); };
        if (ByteOf(reply, kMessageIdIndex) != kMsgConnectivityReply) {
            const vx::ReplyInserts i = inserts();
            return Error(kErrOtherPacket, i.resourceName, i.requestDump, i.replyDump);
        }
        // The verdict has its own meaning for 0 and 1, the reverse of the status table, where 0 is
        // accepted and 1 rejected. Only other values are looked up there: 2 is reported as
        // LS_LTM_TEST_ABORTED. A reply that ends before this byte reads as 0 and counts as failed.
        const unsigned char verdict = ByteOf(reply, kVerdictIndex);
        if (verdict == 1)
            return S_OK;
        const vx::ReplyInserts i = inserts();
        if (verdict == 0)
            return Error(kErrTestFailed, i.resourceName, i.requestDump, i.replyDump);
        return Error(kErrStatusNotAccepted, GetLtmTestStatusName(verdict), i.resourceName, i.requestDump, i.replyDump);
    });
}

STDMETHODIMP CGpsTest::SelectAntenna(long antenna)
{
    CTraceScope trace("CGpsTest::SelectAntenna", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Accepts 0 to 2; the cast to unsigned refuses negative numbers as well.
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(antenna) <= kLastAntenna, kErrAntenna, kTagAntennaRange);
        EktMessageEx request(kMsgSelectAntenna, kGpsTestServer, GetLog());
        request.AddU8(static_cast<unsigned char>(antenna));
        request.AddFill();
        Ozm::Communication::CEktMessage reply(GetLog());
        std::shared_ptr<CStream> stream = GetDefaultStream();
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagSelectAntenna, GetLog());

        const unsigned char messageId = ByteOf(reply, kMessageIdIndex);
        // What this byte means depends on the message id: in the antenna reply it says whether the
        // selection was made, in a common error message it is the sub-id. Both are therefore read
        // first and judged together.
        const unsigned char done = ByteOf(reply, kStatusIndex);
        if (messageId == kMsgSelectAntennaReply) {
            if (done == 1)
                return S_OK;
            if (done == 0)
                return Error(kErrAntennaNotSelected);
            // Neither 0 nor 1: the byte is reported under its name from the status table, or as an
            // unknown code with its hex value.
            const vx::ReplyInserts i = vx::MakeReplyInserts(request, reply);
            return Error(kErrStatusNotAccepted, GetLtmTestStatusName(done), i.resourceName, i.requestDump,
                         i.replyDump);
        }
        // Reached only for messages other than the antenna reply. The second condition does not
        // depend on the message id: any such message with 0x14 in this byte is taken as a server
        // that cannot be reached. What is left over is reported as an unexpected reply with its
        // dumps.
        if ((messageId == vx::kCommonErrorMessageId && done == kCommonNotReachableSubId) || done == kNotReachableStatus)
            return ErrorFromMessageDll(kServerMessageDll, vx::kErrServerNotReachable, "");
        const vx::ReplyInserts i = vx::MakeReplyInserts(request, reply);
        return Error(kErrUnexpectedReply, i.resourceName, i.requestDump, i.replyDump);
    });
}
