#include "vx_noncellularwireless_impl/feature_wlan/wlantx.h"

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxperparameters.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"
#include "vx_common/valueobject.h"

using namespace vx::wlan;

namespace {
#define VX_WLANTX_TAG(line) "feature_wlan\\wlantx(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanTx", VX_WLANTX_TAG(2357), &StandardStatusTable(), true, false};

constexpr char kTagStartTxPerNull[] = VX_WLANTX_TAG(188);
constexpr char kTagStartTxPerChannel[] = VX_WLANTX_TAG(213);
constexpr char kTagStartTxPerPacketLength[] = VX_WLANTX_TAG(214);
constexpr WlanRequestTags kStartTxPerTags = {VX_WLANTX_TAG(218), VX_WLANTX_TAG(376), VX_WLANTX_TAG(378),
                                             VX_WLANTX_TAG(380)};
constexpr char kTagCarrierWaveChannel[] = VX_WLANTX_TAG(392);
constexpr WlanRequestTags kCarrierWaveTags = {VX_WLANTX_TAG(396), VX_WLANTX_TAG(419), VX_WLANTX_TAG(421),
                                              VX_WLANTX_TAG(423)};
constexpr char kTagContinuousWaveChannel[] = VX_WLANTX_TAG(437);
constexpr WlanRequestTags kContinuousWaveTags = {VX_WLANTX_TAG(441), VX_WLANTX_TAG(536), VX_WLANTX_TAG(538),
                                                 VX_WLANTX_TAG(540)};
constexpr WlanRequestTags kStopTxTags = {VX_WLANTX_TAG(554), VX_WLANTX_TAG(577), VX_WLANTX_TAG(579),
                                         VX_WLANTX_TAG(581)};
constexpr char kTagCreateTxPerParametersNull[] = VX_WLANTX_TAG(1288);
constexpr char kTagCreateTxPerParameters[] = VX_WLANTX_TAG(1291);

#undef VX_WLANTX_TAG

// The packet-error-rate test accepts channels 1 to 14 and packets of up to 2304 bytes; the
// carrier-wave and continuous-wave starts take channels 0 to 13.
constexpr long kTxPerFirstChannel = 1;
constexpr long kTxPerLastChannel = 14;
constexpr unsigned long kTxPerMaxPacketLength = 0x900;
constexpr unsigned long kWaveLastChannel = 13;

// Compared without sign, so a negative channel fails too.
void CheckWaveChannel(long channel, const char* tag)
{
    Ozm::ThrowHrIfFalse(static_cast<unsigned long>(channel) <= kWaveLastChannel, kErrChannel, tag);
}

// What the parameter object delivers; a getter that fails leaves its value at 0 (empty text).
TxPerFields ReadTxPerFields(IWlanTxPerParameters* parameters)
{
    TxPerFields fields;
    parameters->get_Channel(&fields.channel);
    parameters->get_PacketLength(&fields.packetLength);
    parameters->get_PacketInterval(&fields.packetInterval);
    parameters->get_NumberOfFrames(&fields.numberOfFrames);
    parameters->get_DataRate(&fields.dataRate);
    parameters->get_PreambleMode(&fields.preambleMode);
    parameters->get_SequenceNumberingMode(&fields.sequenceNumberingMode);
    parameters->get_CarrierSuppressionMode(&fields.carrierSuppressionMode);
    parameters->get_TestLoopType(&fields.testLoopType);
    ATL::CComBSTR address;
    if (SUCCEEDED(parameters->get_DestinationMacAddress(&address)) && address)
        fields.destinationMacAddress.assign(address, SysStringLen(address));
    return fields;
}
}  // namespace

CWlanTx::CWlanTx() : m_framing(*this, kFramingTraits) {}

void CWlanTx::FinalRelease()
{
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

STDMETHODIMP CWlanTx::StartTxPer(IWlanTxPerParameters* parameters)
{
    CTraceScope trace("CWlanTx::StartTxPer", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagStartTxPerNull);
        const TxPerFields fields = ReadTxPerFields(parameters);
        Ozm::ThrowHrIfFalse(fields.channel >= kTxPerFirstChannel && fields.channel <= kTxPerLastChannel, kErrChannel,
                            kTagStartTxPerChannel);
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(fields.packetLength) <= kTxPerMaxPacketLength,
                            kErrPacketLength, kTagStartTxPerPacketLength);
        return m_framing.Request(kSubIdStartTxPer, kStartTxPerTags, [&](unsigned char transaction, Payload* payload) {
            return BuildTxPerPayload(transaction, fields, payload);
        });
    });
}

STDMETHODIMP CWlanTx::StartTxCarrierWave(long channel)
{
    CTraceScope trace("CWlanTx::StartTxCarrierWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckWaveChannel(channel, kTagCarrierWaveChannel);
        return m_framing.Request(kSubIdStartCarrierWave, kCarrierWaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildCarrierWavePayload(transaction, channel);
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanTx::StartTxContinuousWave(long channel, long dataRate, long testLoopType)
{
    CTraceScope trace("CWlanTx::StartTxContinuousWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckWaveChannel(channel, kTagContinuousWaveChannel);
        return m_framing.Request(kSubIdStartContinuousWave, kContinuousWaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     return BuildContinuousWavePayload(transaction, channel, dataRate, testLoopType,
                                                                       payload);
                                 });
    });
}

STDMETHODIMP CWlanTx::StopTx()
{
    CTraceScope trace("CWlanTx::StopTx", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        return m_framing.Request(kSubIdStopTx, kStopTxTags, [](unsigned char transaction, Payload* payload) {
            *payload = BuildStopTxPayload(transaction);
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanTx::CreateTxPerParameters(IWlanTxPerParameters** parameters)
{
    CTraceScope trace("CWlanTx::CreateTxPerParameters", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagCreateTxPerParametersNull);
        vx::CreateValueObject<CWlanTxPerParameters>(parameters, kTagCreateTxPerParameters);
        return S_OK;
    });
}

// Transmitter settings, calibration transfers and the burst test are not built yet.
STDMETHODIMP CWlanTx::GetDacValue(long*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetDacValue(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetPowerLevel(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetAdcValue(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::GetAdcValue(long*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::CreateGen2TxTuningValues(IWlanGen2TxTuningValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::WriteGen2TxTuningValues(IWlanGen2TxTuningValues*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::ReadGen2TxTuningValues(IWlanGen2TxTuningValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetPowerControlValue(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::GetPowerControlValue(long*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::GetDetectorValue(long*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetDetectorValue(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::GetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::CreateTxIqAlignmentValues(IWlanTxIqAlignmentValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::AlignTxIq(long, IWlanTxIqAlignmentValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::WriteTxIqAlignmentValues(IWlanTxIqAlignmentValues*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::ReadTxIqAlignmentValues(IWlanTxIqAlignmentValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::WriteTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::ReadTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::CreateTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::CreateTxBurstRfGains(IWlanTxBurstRfGains**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::StartTxBurstTest(long, IWlanTxBurstRfGains*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::StopTxBurstTest(IWlanTxBurstDetectorValues**) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::CalculateGen2TxTuningValues(VARIANT, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::SetLadderControl(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanTx::GetLadderControl(long*) { return E_NOTIMPL; }
