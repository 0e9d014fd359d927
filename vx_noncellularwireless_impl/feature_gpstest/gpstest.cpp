#include "vx_noncellularwireless_impl/feature_gpstest/gpstest.h"

#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"

using namespace vx::gps;
using Ozm::Communication::CStream;

namespace {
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

#undef VX_GPSTEST_TAG

constexpr wchar_t kIndicationStreamName[] = L"GpsTest";
constexpr DWORD kIndicationBufferSize = 1024;
constexpr long kIndicationStreamFlag = 1;

// Messages from the GPS test server (byte 3 = 0x54) that are AI2 indications (byte 9 = 0x38).
const DWORD kIndicationFilter[] = {0x10000001, 3, 0x10000002, kGpsTestServer, 0x10000200,
                                   0x10000001, 9, 0x10000002, kMsgAi2Indication};

constexpr long kFirstLtmType = 1;
constexpr long kLastLtmType = 4;

// A byte of a received message; 0 past its end, without growing the message.
unsigned char ByteOf(Ozm::Communication::CMessage& message, unsigned int index)
{
    return index < message.GetSize() ? message.ByteAt(index) : 0;
}
}  // namespace

CGpsTest::CGpsTest() = default;

CGpsTest::~CGpsTest() = default;

void CGpsTest::FinalRelease()
{
    // The indication stream goes first: once it is destroyed no callback runs or starts, so
    // nothing can store into what is released after it.
    m_indicationStream.reset();
    ReleaseAllStreams();
}

void CGpsTest::InitializeFeature()
{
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
    Ozm::ThrowIfFailed(stream->SetOnReceivedCallBack(this), kTagIndicationCallback, GetLog());
    m_indicationStream = std::move(stream);
}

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
        Ozm::ThrowIfFailed(stream->GetTimeout(Ozm::Communication::kReceiveTimeout, &saved), kTagAi2GetTimeout,
                           GetLog());
        Ozm::Communication::CReceiveTimeout timeout(*stream, saved + kAi2ExtraReceiveTimeMs, kTagAi2SetTimeout,
                                                    GetLog());
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagAi2SendReceive, GetLog());
        timeout.Restore(kTagAi2RestoreTimeout);

        exchange->SetRequest(request.GetData());
        exchange->SetReply(reply.GetData());

        const unsigned char messageId = ByteOf(reply, kMessageIdIndex);
        if (messageId == kMsgAi2Reply && reply.GetSize() >= kAi2ReplyMinSize) {
            *status = reply.ByteAt(kStatusIndex);
            return S_OK;
        }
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
        packet->assign(indication.packet, indication.packet + indication.packetLength);
        return S_OK;
    });
}

void CGpsTest::OnDataReceived(const BYTE*, DWORD, DWORD, DWORD)
{
    // The test results are not collected yet.
}

// The receiver commands, the tests and the configuration transfers are not built yet.
STDMETHODIMP CGpsTest::SetReceiverAction(long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::SetServerMode(long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::CreateGpsCwTestParameters(IGpsCwTestParameters**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::ReadCustomerConfiguration(IGpsCustomerConfiguration**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::WriteCustomerConfiguration(IGpsCustomerConfiguration*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::ReadReceiverConfiguration(IGpsReceiverConfiguration**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::WriteReceiverConfiguration(IGpsReceiverConfiguration*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::SetNmeaOutputControl(long, long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::SetRfAgcLevel(long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::ReadRfRegister(long, long*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunRxSelfTest(long*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunOscillatorTest(long*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunCwTest(IGpsCwTestParameters*, IGpsCwTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunSignalAcquisitionTest(long, long, IGpsSignalAcquisitionResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunSyncTest(long, long, IGpsSyncTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::StartRxSelfTest() { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::GetRxSelfTestResult(long, long*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::StartOscillatorTest() { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::GetOscillatorTestResult(long, long*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::StartCwTest(IGpsCwTestParameters*) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::GetCwTestResults(long, IGpsCwTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::StartSignalAcquisitionTest(long, long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::GetSignalAcquisitionTestResults(long, IGpsSignalAcquisitionResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::StartSyncTest(long, long) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::GetSyncTestResults(long, IGpsSyncTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::RunConnectivityTests() { return E_NOTIMPL; }
STDMETHODIMP CGpsTest::SelectAntenna(long) { return E_NOTIMPL; }
