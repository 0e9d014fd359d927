/*
 * Carries out what a COM client asks of the WLAN transmitter: starting and stopping tests,
 * changing settings, and reading and writing tuning and alignment values. The usual path is a
 * trace scope, argument checks inside Ozm::MethodBoundary, then a request through m_framing, which
 * calls back a lambda to fill the payload for a given transaction number. One-byte commands share
 * SendCommand and ExchangeCommand, parameters share GetParameter and SetParameter. Replies are
 * read through a CReplyView, and an object built from one is handed to the caller as the last
 * step.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantx.h"

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningvalues.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanreplyview.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxburstvalues.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxiqalignmentvalues.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxperparameters.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"
#include "vx_common/valueobject.h"

using namespace vx::wlan;

namespace {
// The number is pasted into the text as written and has no tie to where the tag stands, so moving
// code does not alter a tag. The tags end up in warnings, so changing a number changes the
// reported text.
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

// Transmitter settings: the argument check, then the steps of the request.
struct SettingTags {
    // Used when the argument is refused, before a request exists; the nested tags go along with
    // the request.
    const char* argument;
    WlanRequestTags request;
};
constexpr SettingTags kSetPowerLevelTags = {VX_WLANTX_TAG(636), {VX_WLANTX_TAG(640), VX_WLANTX_TAG(663),
                                                                 VX_WLANTX_TAG(665), VX_WLANTX_TAG(667)}};
constexpr SettingTags kSetDacValueTags = {VX_WLANTX_TAG(593), {VX_WLANTX_TAG(597), VX_WLANTX_TAG(620),
                                                               VX_WLANTX_TAG(622), VX_WLANTX_TAG(624)}};
constexpr SettingTags kSetAdcValueTags = {VX_WLANTX_TAG(1197), {VX_WLANTX_TAG(1201), VX_WLANTX_TAG(1224),
                                                                VX_WLANTX_TAG(1226), VX_WLANTX_TAG(1228)}};
constexpr SettingTags kGetDacValueTags = {VX_WLANTX_TAG(1151), {VX_WLANTX_TAG(1155), VX_WLANTX_TAG(1179),
                                                                VX_WLANTX_TAG(1181), VX_WLANTX_TAG(1183)}};
constexpr SettingTags kGetAdcValueTags = {VX_WLANTX_TAG(1241), {VX_WLANTX_TAG(1245), VX_WLANTX_TAG(1269),
                                                                VX_WLANTX_TAG(1271), VX_WLANTX_TAG(1273)}};
// Without an argument tag, because this setter takes any long and has nothing to refuse. The
// detector and ladder setters are the same.
constexpr WlanRequestTags kSetPowerControlValueTags = {VX_WLANTX_TAG(982), VX_WLANTX_TAG(1019), VX_WLANTX_TAG(1021),
                                                       VX_WLANTX_TAG(1023)};
constexpr SettingTags kGetPowerControlValueTags = {
    VX_WLANTX_TAG(1035), {VX_WLANTX_TAG(1039), VX_WLANTX_TAG(1063), VX_WLANTX_TAG(1065), VX_WLANTX_TAG(1067)}};
constexpr SettingTags kGetDetectorValueTags = {
    VX_WLANTX_TAG(1093), {VX_WLANTX_TAG(1097), VX_WLANTX_TAG(1121), VX_WLANTX_TAG(1123), VX_WLANTX_TAG(1125)}};
constexpr WlanRequestTags kSetDetectorValueTags = {VX_WLANTX_TAG(1325), VX_WLANTX_TAG(1363), VX_WLANTX_TAG(1365),
                                                   VX_WLANTX_TAG(1367)};
constexpr WlanRequestTags kSetLadderControlTags = {VX_WLANTX_TAG(2424), VX_WLANTX_TAG(2461), VX_WLANTX_TAG(2463),
                                                   VX_WLANTX_TAG(2465)};
constexpr SettingTags kGetLadderControlTags = {
    VX_WLANTX_TAG(2478), {VX_WLANTX_TAG(2481), VX_WLANTX_TAG(2505), VX_WLANTX_TAG(2507), VX_WLANTX_TAG(2509)}};

constexpr char kTagCreateGen2Null[] = VX_WLANTX_TAG(680);
constexpr char kTagCreateGen2[] = VX_WLANTX_TAG(683);
constexpr char kTagWriteGen2Null[] = VX_WLANTX_TAG(695);
constexpr char kTagWriteGen2Security[] = VX_WLANTX_TAG(709);
constexpr char kTagWriteGen2ChannelCount[] = VX_WLANTX_TAG(721);
constexpr WlanRequestTags kWriteGen2Tags = {VX_WLANTX_TAG(725), VX_WLANTX_TAG(857), VX_WLANTX_TAG(859),
                                            VX_WLANTX_TAG(861)};
constexpr char kTagReadGen2Null[] = VX_WLANTX_TAG(873);
constexpr WlanRequestTags kReadGen2Tags = {VX_WLANTX_TAG(881), VX_WLANTX_TAG(905), VX_WLANTX_TAG(907),
                                           VX_WLANTX_TAG(909)};
// The inner size is that of the first literal, so each tag here needs a number of at most three
// digits; a four-digit one would not fit the array. The order is that of the six limit values in
// ReadGen2TxTuningValues.
constexpr char kTagReadGen2Limits[][sizeof VX_WLANTX_TAG(932)] = {VX_WLANTX_TAG(932), VX_WLANTX_TAG(933),
                                                                  VX_WLANTX_TAG(934), VX_WLANTX_TAG(935),
                                                                  VX_WLANTX_TAG(936), VX_WLANTX_TAG(937)};
constexpr char kTagReadGen2AddChannel[] = VX_WLANTX_TAG(946);
constexpr char kTagReadGen2AddPoint[] = VX_WLANTX_TAG(958);

// Where each decoded IQ value is put; a null channel tag means its put's result is not looked at.
struct IqPutTags {
    const char* channel;
    const char* iOffset;
    const char* qOffset;
    const char* phase;
    const char* gain;
};
constexpr char kTagSetUsedIqNull[] = VX_WLANTX_TAG(1385);
constexpr WlanRequestTags kSetUsedIqTags = {VX_WLANTX_TAG(1420), VX_WLANTX_TAG(1458), VX_WLANTX_TAG(1460),
                                            VX_WLANTX_TAG(1462)};
constexpr char kTagGetUsedIqNull[] = VX_WLANTX_TAG(1474);
constexpr WlanRequestTags kGetUsedIqTags = {VX_WLANTX_TAG(1478), VX_WLANTX_TAG(1502), VX_WLANTX_TAG(1504),
                                            VX_WLANTX_TAG(1506)};
constexpr IqPutTags kGetUsedIqPuts = {nullptr, VX_WLANTX_TAG(1528), VX_WLANTX_TAG(1536), VX_WLANTX_TAG(1544),
                                      VX_WLANTX_TAG(1552)};
constexpr char kTagCreateIq[] = VX_WLANTX_TAG(1571);
constexpr char kTagWriteIqSecurity[] = VX_WLANTX_TAG(1590);
constexpr char kTagWriteIqNull[] = VX_WLANTX_TAG(1592);
constexpr WlanRequestTags kWriteIqTags = {VX_WLANTX_TAG(1627), VX_WLANTX_TAG(1665), VX_WLANTX_TAG(1667),
                                          VX_WLANTX_TAG(1669)};
constexpr char kTagReadIqNull[] = VX_WLANTX_TAG(1681);
constexpr WlanRequestTags kReadIqTags = {VX_WLANTX_TAG(1685), VX_WLANTX_TAG(1709), VX_WLANTX_TAG(1711),
                                         VX_WLANTX_TAG(1713)};
constexpr IqPutTags kReadIqPuts = {VX_WLANTX_TAG(1727), VX_WLANTX_TAG(1735), VX_WLANTX_TAG(1743),
                                   VX_WLANTX_TAG(1751), VX_WLANTX_TAG(1759)};
constexpr char kTagAlignIqChannel[] = VX_WLANTX_TAG(1772);
constexpr WlanRequestTags kAlignIqTags = {VX_WLANTX_TAG(1776), VX_WLANTX_TAG(1799), VX_WLANTX_TAG(1801),
                                          VX_WLANTX_TAG(1803)};
constexpr IqPutTags kAlignIqPuts = {VX_WLANTX_TAG(1806), VX_WLANTX_TAG(1814), VX_WLANTX_TAG(1822),
                                    VX_WLANTX_TAG(1830), VX_WLANTX_TAG(1838)};
constexpr char kTagWriteIqListSecurity[] = VX_WLANTX_TAG(2075);
constexpr char kTagWriteIqListNull[] = VX_WLANTX_TAG(2078);
constexpr WlanRequestTags kWriteIqListTags = {VX_WLANTX_TAG(2090), VX_WLANTX_TAG(2180), VX_WLANTX_TAG(2182),
                                              VX_WLANTX_TAG(2184)};
constexpr char kTagReadIqListNull[] = VX_WLANTX_TAG(2198);
constexpr WlanRequestTags kReadIqListTags = {VX_WLANTX_TAG(2202), VX_WLANTX_TAG(2226), VX_WLANTX_TAG(2228),
                                             VX_WLANTX_TAG(2230)};
constexpr IqPutTags kReadIqListPuts = {VX_WLANTX_TAG(2281), VX_WLANTX_TAG(2289), VX_WLANTX_TAG(2297),
                                       VX_WLANTX_TAG(2305), VX_WLANTX_TAG(2313)};
constexpr char kTagReadIqListAdd[] = VX_WLANTX_TAG(2316);
constexpr char kTagCreateIqListNull[] = VX_WLANTX_TAG(2335);
constexpr char kTagCreateIqList[] = VX_WLANTX_TAG(2338);

constexpr char kTagCreateBurstGainsNull[] = VX_WLANTX_TAG(1853);
constexpr char kTagCreateBurstGains[] = VX_WLANTX_TAG(1856);
constexpr char kTagStartBurstChannel[] = VX_WLANTX_TAG(1872);
constexpr char kTagStartBurstNull[] = VX_WLANTX_TAG(1875);
// The burst start asks for the WLAN type once and then sends up to two requests, so the same tag
// also stands first in the two sets below.
constexpr char kTagStartBurstTypeQuery[] = VX_WLANTX_TAG(1888);
constexpr WlanRequestTags kBurstGainsTags = {VX_WLANTX_TAG(1888), VX_WLANTX_TAG(1935), VX_WLANTX_TAG(1937),
                                             VX_WLANTX_TAG(1939)};
constexpr WlanRequestTags kStartBurstTags = {VX_WLANTX_TAG(1888), VX_WLANTX_TAG(1965), VX_WLANTX_TAG(1967),
                                             VX_WLANTX_TAG(1969)};
constexpr char kTagStopBurstNull[] = VX_WLANTX_TAG(1986);
constexpr WlanRequestTags kStopBurstTags = {VX_WLANTX_TAG(1991), VX_WLANTX_TAG(2015), VX_WLANTX_TAG(2017),
                                            VX_WLANTX_TAG(2019)};
constexpr char kTagStopBurstCreate[] = VX_WLANTX_TAG(2042);
constexpr char kTagStopBurstAdd[] = VX_WLANTX_TAG(2047);
constexpr char kTagStopBurstStopTx[] = VX_WLANTX_TAG(2052);

#undef VX_WLANTX_TAG

// The packet-error-rate test accepts channels 1 to 14 and packets of up to 2304 bytes; the
// carrier-wave and continuous-wave starts take channels 0 to 13.
constexpr long kTxPerFirstChannel = 1;
constexpr long kTxPerLastChannel = 14;
constexpr unsigned long kTxPerMaxPacketLength = 0x900;
constexpr unsigned long kWaveLastChannel = 13;

// Settings codes and ranges; the ranges are compared without sign, so negative values fail.
constexpr HRESULT kErrDacValue = static_cast<HRESULT>(0x84173002);
constexpr HRESULT kErrPowerLevel = static_cast<HRESULT>(0x84173003);
constexpr HRESULT kErrAdcValue = static_cast<HRESULT>(0x84173041);
constexpr unsigned long kFirstPowerLevel = 1;
constexpr unsigned long kLastPowerLevel = 4;
constexpr unsigned long kLastDacValue = 255;
constexpr unsigned long kFirstAdcValue = 1;
constexpr unsigned long kLastAdcValue = 255;

// With `first` at 0 the lower test is always true, and the upper one still catches negatives: -1
// becomes 4294967295, far above 255.
bool InUnsignedRange(long value, unsigned long first, unsigned long last)
{
    const unsigned long unsignedValue = static_cast<unsigned long>(value);
    return unsignedValue >= first && unsignedValue <= last;
}

// Gen2 TX tuning values.
constexpr HRESULT kErrCalculateGen2NotSupported = static_cast<HRESULT>(0x84173000);
constexpr HRESULT kErrGen2ChannelCount = static_cast<HRESULT>(0x84173025);

// Read reply of data item 0x22: the 0x46 sub-block from byte 16.
constexpr std::size_t kGen2MinimumReply = 17;
constexpr std::size_t kGen2SubBlockLengthIndex = 18;
constexpr std::size_t kGen2DataLengthIndex = 20;
constexpr std::size_t kGen2LimitsIndex = 22;
constexpr std::size_t kGen2ChannelCountIndex = 28;
constexpr std::size_t kGen2PointCountIndex = 29;
constexpr std::size_t kGen2FirstChannelIndex = 30;
// The bytes 16 to 21 in front of the limits: the sub-block's length counts them, the data length
// does not.
constexpr unsigned long kGen2SubBlockHeaderSize = 6;
// Three 16-bit values: power, detector value and power control value.
constexpr std::size_t kGen2PointSize = 6;

// The six values of a caller's object; a getter that fails leaves its value at 0.
Gen2TxTuningLimits ReadGen2Limits(IWlanGen2TxTuningValues* values)
{
    Gen2TxTuningLimits limits;
    values->get_RfPowerLimitOfdmBpsk(&limits.rfPowerLimitOfdmBpsk);
    values->get_RfPowerLimitOfdmQpsk(&limits.rfPowerLimitOfdmQpsk);
    values->get_RfPowerLimitOfdm16Qam(&limits.rfPowerLimitOfdm16Qam);
    values->get_RfPowerLimitOfdm64Qam(&limits.rfPowerLimitOfdm64Qam);
    values->get_RfPowerLimitBarkerCck(&limits.rfPowerLimitBarkerCck);
    values->get_DetectorGain(&limits.detectorGain);
    return limits;
}

// Writes channel `index` (1-based) of a caller's object: its point count, frequency and points.
// A channel or point that cannot be read counts as one with zeros.
HRESULT WriteGen2Channel(IWlanGen2TxTuningChannelMeasurements* channels, long index, CGen2TxTuningPayload& writer)
{
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
    // The result is not looked at: if the call fails the pointer stays null, and the tests below
    // lead to a channel with no points and frequency 0.
    channels->get_Item(index, &channel);
    ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
    long pointCount = 0, frequency = 0;
    if (channel) {
        channel->get_RfPowerMeasurementPoints(&points);
        channel->get_Frequency(&frequency);
    }
    if (points)
        points->get_Count(&pointCount);
    // The channel has to be opened before its points are added. A refusal ends the writing here
    // and goes back to the caller, which gives up the whole request.
    const HRESULT hr = writer.BeginChannel(pointCount, frequency);
    if (FAILED(hr))
        return hr;
    // The count can be above 0 only if `points` was there to deliver it, so the pointer needs no
    // further test inside the loop.
    for (long j = 1; j <= pointCount; ++j) {
        // Declared inside the loop on purpose: the pointer is empty and the three values are 0
        // again for each point. Taken outside, an unreadable point would repeat the values of the
        // one before, and the smart pointer would be filled while still holding a reference.
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> point;
        long rfPower = 0, paDetectorValue = 0, powerControlValue = 0;
        points->get_Item(j, &point);
        if (point) {
            point->get_RfPower(&rfPower);
            point->get_PaDetectorValue(&paDetectorValue);
            point->get_PowerControlValue(&powerControlValue);
        }
        // Called for an unreadable point too, so the number of points written agrees with the
        // count given to BeginChannel.
        writer.AddPoint(rfPower, paDetectorValue, powerControlValue);
    }
    return S_OK;
}

// IQ alignment values.
constexpr HRESULT kErrIqListCount = static_cast<HRESULT>(0x84173056);
constexpr HRESULT kErrIqListReplyCount = static_cast<HRESULT>(0x84173057);
constexpr HRESULT kErrIqListReplyShort = static_cast<HRESULT>(0x84173058);
constexpr long kIqListFirstCount = 1;
constexpr long kIqListLastCount = 13;
constexpr std::size_t kIqMinimumReply = 17;
// Four bytes up to the values and four 16-bit values: 4 + 8.
constexpr std::size_t kIqSubBlockSize = 12;
// Offsets of the fields in an IQ sub-block, and of the values in the AlignTxIq reply.
constexpr std::size_t kIqChannelOffset = 2;
constexpr std::size_t kIqValuesOffset = 4;
constexpr std::size_t kAlignIqValuesIndex = 12;

TxIqFields ReadTxIqFields(IWlanTxIqAlignmentValues* values)
{
    TxIqFields fields;
    values->get_Channel(&fields.channel);
    values->get_IOffset(&fields.iOffset);
    values->get_QOffset(&fields.qOffset);
    values->get_Phase(&fields.phase);
    values->get_Gain(&fields.gain);
    return fields;
}

// The payload of a request carrying `count` IQ sub-blocks (bytes 10 and 11: sub id, count).
Payload TxIqPayloadHeader(unsigned char transaction, unsigned char subId, long count)
{
    Payload payload = BuildCommandPayload(transaction, subId, static_cast<unsigned char>(count));
    // Room for the header and the sub-blocks, so that appending does not reallocate: 13 elements
    // need 4 + 12 * 13 = 160 bytes. It changes capacity only; the sub-blocks themselves are still
    // to be appended.
    payload.reserve(4 + kIqSubBlockSize * static_cast<std::size_t>(count));
    return payload;
}

// Puts the decoded values, the four 16-bit values from `valuesAt` on, into a new object.
void PutTxIqValues(IWlanTxIqAlignmentValues* values, long channel, const CReplyView& view, std::size_t valuesAt,
                   const IqPutTags& tags)
{
    // The put always runs, but a failure counts only when the caller supplied a channel tag.
    // Without one the new object keeps its own starting channel.
    const HRESULT channelResult = values->put_Channel(channel);
    if (tags.channel)
        Ozm::ThrowIfFailed(channelResult, tags.channel);
    // The four values follow each other in steps of two bytes and are signed. For the first
    // sub-block of a reply, whose values start at 16 + 4, they stand at bytes 20, 22, 24 and 26.
    Ozm::ThrowIfFailed(values->put_IOffset(view.I16(valuesAt)), tags.iOffset);
    Ozm::ThrowIfFailed(values->put_QOffset(view.I16(valuesAt + 2)), tags.qOffset);
    Ozm::ThrowIfFailed(values->put_Phase(view.I16(valuesAt + 4)), tags.phase);
    Ozm::ThrowIfFailed(values->put_Gain(view.I16(valuesAt + 6)), tags.gain);
}

// Burst test: channels 1 to 14; the detector reply's 0x51 sub-block carries 1 to 16 readings.
constexpr HRESULT kErrBurstGainCount = static_cast<HRESULT>(0x84173059);
constexpr HRESULT kErrBurstReadingCount = static_cast<HRESULT>(0x84173060);
constexpr long kBurstFirstChannel = 1;
constexpr long kBurstLastChannel = 14;
// Sent in place of a gain that the caller's list does not deliver.
constexpr long kUnreadableGain = 0xFF;
// 19 bytes reach index 18, the reading count; whether the readings themselves came is tested
// separately once the count is known.
constexpr std::size_t kBurstMinimumReply = 19;
constexpr std::size_t kBurstReadingCountIndex = 18;
constexpr std::size_t kBurstFirstReadingIndex = 20;
constexpr unsigned long kBurstLastReadingCount = 16;

// Reply of a simple read: the value in byte 12.
constexpr std::size_t kCommandValueIndex = 12;

// Reply of get parameter: one sub-block 0x50 naming the parameter, the value in bytes 24-27.
constexpr std::size_t kSubBlockCountIndex = 15;
constexpr std::size_t kFirstSubBlockIndex = 16;
constexpr std::size_t kParameterIdIndex = 18;
constexpr std::size_t kParameterValueIndex = 24;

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
    // The smart BSTR frees the text when the function is left, so the fields get a copy of their
    // own.
    ATL::CComBSTR address;
    // A successful call may still give a null BSTR, which stands for empty text and must not reach
    // assign. The length is taken from the BSTR and not from the first zero character.
    if (SUCCEEDED(parameters->get_DestinationMacAddress(&address)) && address)
        fields.destinationMacAddress.assign(address, SysStringLen(address));
    return fields;
}
}  // namespace

CWlanTx::CWlanTx() : m_framing(*this, kFramingTraits) {}

// ATL calls this once the last reference is gone but before the destructor, so the object is still
// complete while the streams and the configuration are let go.
void CWlanTx::FinalRelease()
{
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

STDMETHODIMP CWlanTx::StartTxPer(IWlanTxPerParameters* parameters)
{
    CTraceScope trace("CWlanTx::StartTxPer", GetLog());
    // The checks throw, and a C++ exception must not cross a COM interface, so they belong inside
    // this lambda and not in front of it. The other methods are built the same way.
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagStartTxPerNull);
        // The object is read once. The checks and the payload then work on the same copy, even if
        // the caller changes the object in the meantime.
        const TxPerFields fields = ReadTxPerFields(parameters);
        Ozm::ThrowHrIfFalse(fields.channel >= kTxPerFirstChannel && fields.channel <= kTxPerLastChannel, kErrChannel,
                            kTagStartTxPerChannel);
        // Compared without sign, so a negative length fails; a length of 0 passes. 2304 is the
        // largest one accepted.
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(fields.packetLength) <= kTxPerMaxPacketLength,
                            kErrPacketLength, kTagStartTxPerPacketLength);
        return m_framing.Request(kSubIdStartTxPer, kStartTxPerTags, [&](unsigned char transaction, Payload* payload) {
            // The builder can refuse the fields as well: its HRESULT is returned from the lambda,
            // so checks that belong to the byte layout need not be repeated above.
            return BuildTxPerPayload(transaction, fields, payload);
        });
    });
}

STDMETHODIMP CWlanTx::StartTxCarrierWave(long channel)
{
    CTraceScope trace("CWlanTx::StartTxCarrierWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Wave starts count channels from 0 to 13, not from 1 to 14 like StartTxPer: channel 0 is
        // valid here and 14 is refused.
        CheckWaveChannel(channel, kTagCarrierWaveChannel);
        return m_framing.Request(kSubIdStartCarrierWave, kCarrierWaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildCarrierWavePayload(transaction, channel);
                                     // This builder cannot fail and returns the bytes directly, so
                                     // the lambda reports success itself.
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
                                     // Data rate and loop type are not checked before this point;
                                     // the builder has the say on them and returns its verdict as
                                     // an HRESULT.
                                     return BuildContinuousWavePayload(transaction, channel, dataRate, testLoopType,
                                                                       payload);
                                 });
    });
}

// Takes no argument and keeps no record of whether something was started. StopTxBurstTest calls it
// too, as its last step.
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
        // The class named here decides which object is built; the caller sees just the interface.
        // A failure is thrown with the tag.
        vx::CreateValueObject<CWlanTxPerParameters>(parameters, kTagCreateTxPerParameters);
        return S_OK;
    });
}

// For commands whose reply matters only as success or failure. The sub id is used twice, once for
// the framing and once inside the payload, and taking both from one argument keeps them equal.
HRESULT CWlanTx::SendCommand(unsigned char subId, unsigned char field, const WlanRequestTags& tags)
{
    return m_framing.Request(subId, tags, [&](unsigned char transaction, Payload* payload) {
        *payload = BuildCommandPayload(transaction, subId, field);
        return S_OK;
    });
}

// Same payload as SendCommand, but the messages belong to the caller. It reads its values from
// `reply`, and it needs both messages again if it has to report that the content is wrong.
HRESULT CWlanTx::ExchangeCommand(unsigned char subId, unsigned char field, const WlanRequestTags& tags,
                                 Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply)
{
    return m_framing.Request(
        subId, tags,
        [&](unsigned char transaction, Payload* payload) {
            *payload = BuildCommandPayload(transaction, subId, field);
            return S_OK;
        },
        request, reply);
}

HRESULT CWlanTx::ReadCommandValue(unsigned char subId, const WlanRequestTags& tags, long* value)
{
    Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
    const HRESULT hr = ExchangeCommand(subId, 0x00, tags, request, reply);
    // *value is written on success alone, so after a failure the caller's variable is unchanged.
    if (FAILED(hr))
        return hr;
    *value = CReplyView(reply).U8(kCommandValueIndex);
    return S_OK;
}

// Reads a 32-bit parameter. The reply names the parameter it answers for, which is compared with
// the requested id before the value is taken.
HRESULT CWlanTx::GetParameter(unsigned char parameterId, const WlanRequestTags& tags, long* value)
{
    Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
    const HRESULT hr = ExchangeCommand(kSubIdGetParameter, parameterId, tags, request, reply);
    if (FAILED(hr))
        return hr;
    // A value that did not come whole is not read as zeros.
    const CReplyView view(reply);
    // One sub-block, of the right kind, for this parameter, with bytes 24 to 27 received: the
    // reply must pass all four tests, and a reply of 27 bytes, ending at index 26, fails the last
    // one.
    if (view.U8(kSubBlockCountIndex) != 1 || view.U8(kFirstSubBlockIndex) != kSubBlockParameterValue ||
        view.U8(kParameterIdIndex) != parameterId || !view.Holds(kParameterValueIndex, 4))
        return m_framing.ReplyError(kErrReplyContent, request, reply);
    *value = view.I32(kParameterValueIndex);
    return S_OK;
}

// The value is handed to the builder as a whole long and no range is tested, in contrast to the
// one-byte settings below.
HRESULT CWlanTx::SetParameter(unsigned char parameterId, long value, const WlanRequestTags& tags)
{
    return m_framing.Request(kSubIdSetParameter, tags, [&](unsigned char transaction, Payload* payload) {
        *payload = BuildSetParameterPayload(transaction, parameterId, value);
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::SetPowerLevel(long level)
{
    CTraceScope trace("CWlanTx::SetPowerLevel", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The range must be tested on the long, before the cast: 257 cut to a byte would be 1 and
        // pass for a valid level.
        Ozm::ThrowHrIfFalse(InUnsignedRange(level, kFirstPowerLevel, kLastPowerLevel), kErrPowerLevel,
                            kSetPowerLevelTags.argument);
        return SendCommand(kSubIdSetPowerLevel, static_cast<unsigned char>(level), kSetPowerLevelTags.request);
    });
}

STDMETHODIMP CWlanTx::GetDacValue(long* value)
{
    CTraceScope trace("CWlanTx::GetDacValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Tested before the request, so a null pointer costs no exchange with the phone.
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kGetDacValueTags.argument);
        return ReadCommandValue(kSubIdGetDacValue, kGetDacValueTags.request, value);
    });
}

STDMETHODIMP CWlanTx::SetDacValue(long value)
{
    CTraceScope trace("CWlanTx::SetDacValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // 0 is allowed for the DAC. 256 is refused here; the cast below would otherwise turn it
        // into 0.
        Ozm::ThrowHrIfFalse(InUnsignedRange(value, 0, kLastDacValue), kErrDacValue, kSetDacValueTags.argument);
        return SendCommand(kSubIdSetDacValue, static_cast<unsigned char>(value), kSetDacValueTags.request);
    });
}

STDMETHODIMP CWlanTx::GetAdcValue(long* value)
{
    CTraceScope trace("CWlanTx::GetAdcValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kGetAdcValueTags.argument);
        return ReadCommandValue(kSubIdGetAdcValue, kGetAdcValueTags.request, value);
    });
}

STDMETHODIMP CWlanTx::SetAdcValue(long value)
{
    CTraceScope trace("CWlanTx::SetAdcValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Unlike the DAC value, 0 is refused: the ADC range is 1 to 255.
        Ozm::ThrowHrIfFalse(InUnsignedRange(value, kFirstAdcValue, kLastAdcValue), kErrAdcValue,
                            kSetAdcValueTags.argument);
        return SendCommand(kSubIdSetAdcValue, static_cast<unsigned char>(value), kSetAdcValueTags.request);
    });
}

// Power control, detector and ladder control are parameters and not commands: one pair of sub ids
// serves them, and the parameter id tells them apart.
STDMETHODIMP CWlanTx::SetPowerControlValue(long value)
{
    CTraceScope trace("CWlanTx::SetPowerControlValue", GetLog());
    return Ozm::MethodBoundary(GetLog(),
                               [&] { return SetParameter(kParameterPowerControl, value, kSetPowerControlValueTags); });
}

STDMETHODIMP CWlanTx::GetPowerControlValue(long* value)
{
    CTraceScope trace("CWlanTx::GetPowerControlValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kGetPowerControlValueTags.argument);
        // The reply is compared with this same parameter id, so the getter and the setter have to
        // name the same constant for a written value to be read back.
        return GetParameter(kParameterPowerControl, kGetPowerControlValueTags.request, value);
    });
}

STDMETHODIMP CWlanTx::GetDetectorValue(long* value)
{
    CTraceScope trace("CWlanTx::GetDetectorValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kGetDetectorValueTags.argument);
        return GetParameter(kParameterDetector, kGetDetectorValueTags.request, value);
    });
}

STDMETHODIMP CWlanTx::SetDetectorValue(long value)
{
    CTraceScope trace("CWlanTx::SetDetectorValue", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] { return SetParameter(kParameterDetector, value, kSetDetectorValueTags); });
}

STDMETHODIMP CWlanTx::SetLadderControl(long value)
{
    CTraceScope trace("CWlanTx::SetLadderControl", GetLog());
    return Ozm::MethodBoundary(GetLog(),
                               [&] { return SetParameter(kParameterLadderControl, value, kSetLadderControlTags); });
}

STDMETHODIMP CWlanTx::GetLadderControl(long* value)
{
    CTraceScope trace("CWlanTx::GetLadderControl", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kGetLadderControlTags.argument);
        return GetParameter(kParameterLadderControl, kGetLadderControlTags.request, value);
    });
}

STDMETHODIMP CWlanTx::CreateGen2TxTuningValues(IWlanGen2TxTuningValues** values)
{
    CTraceScope trace("CWlanTx::CreateGen2TxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagCreateGen2Null);
        // ReadGen2TxTuningValues gets its object from this method as well, so a read object and a
        // newly created one are of the same class.
        vx::CreateValueObject<CWlanGen2TxTuningValues>(values, kTagCreateGen2);
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::WriteGen2TxTuningValues(IWlanGen2TxTuningValues* values)
{
    CTraceScope trace("CWlanTx::WriteGen2TxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagWriteGen2Null);
        // Placed ahead of reading the object and of the request, so a refusal leaves the phone's
        // stored values as they were.
        CheckSecurity(kTagWriteGen2Security);
        const Gen2TxTuningLimits limits = ReadGen2Limits(values);
        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
        long channelCount = 0;
        // If the collection cannot be had, or cannot be counted, the count stays 0 and goes to the
        // range check below like any other number.
        values->get_ChannelMeasurements(&channels);
        if (channels)
            channels->get_Count(&channelCount);
        Ozm::ThrowHrIfFalse(channelCount >= kGen2FirstChannelCount && channelCount <= kGen2LastChannelCount,
                            kErrGen2ChannelCount, kTagWriteGen2ChannelCount);
        return m_framing.Request(kSubIdWriteDataItem, kWriteGen2Tags, [&](unsigned char transaction, Payload* payload) {
            // The writer works directly on the payload and follows a fixed order: construction
            // with the limits and the channel count, then the channels one by one, then Finish.
            CGen2TxTuningPayload writer(payload, transaction, limits, channelCount);
            // COM collections count from 1, so the loop runs up to and including channelCount.
            for (long i = 1; i <= channelCount; ++i) {
                const HRESULT hr = WriteGen2Channel(channels, i, writer);
                // One refused channel gives up the whole write; Finish is then not called and the
                // code goes back to the framing.
                if (FAILED(hr))
                    return hr;
            }
            // Has to follow the last channel, when nothing more will be added to the payload.
            writer.Finish();
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanTx::ReadGen2TxTuningValues(IWlanGen2TxTuningValues** values)
{
    CTraceScope trace("CWlanTx::ReadGen2TxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagReadGen2Null);
        *values = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        // The request and the reply are kept beyond the exchange, because a refusal of the content
        // below puts both into the error report.
        HRESULT hr = ExchangeCommand(kSubIdReadDataItem, kItemGen2TxTuningValues, kReadGen2Tags, request, reply);
        if (FAILED(hr))
            return hr;

        // The block, and every channel entry it announces, must lie within the received bytes.
        const CReplyView view(reply);
        // Both counts are read ahead of the size test, because the last condition needs them;
        // nothing is built from them until that condition has passed.
        const unsigned long channelCount = view.U8(kGen2ChannelCountIndex);
        const unsigned long pointCount = view.U8(kGen2PointCountIndex);
        // One point count applies to all channels, so the entries are equally long: two bytes of
        // frequency and six for each point. Three points give 20 bytes, and channel entries then
        // start at 30, 50, 70 and so on.
        const std::size_t entrySize = Gen2ChannelEntrySize(pointCount);
        // The sub-block's length must cover the data length and the six header bytes: a data
        // length of 48 needs at least 54. The last test covers the entries themselves: two
        // channels of 20 bytes need the bytes 30 to 69.
        if (view.Size() < kGen2MinimumReply || view.U8(kSubBlockCountIndex) != 1 ||
            view.U8(kFirstSubBlockIndex) != kSubBlockGen2TxTuningValues ||
            view.U16(kGen2SubBlockLengthIndex) < view.U16(kGen2DataLengthIndex) + kGen2SubBlockHeaderSize ||
            !view.Holds(kGen2FirstChannelIndex, channelCount * entrySize))
            return m_framing.ReplyError(kErrReplyContent, request, reply);

        // The object is filled under this smart pointer and detached at the very end. If a step in
        // between throws or returns, it is released and the caller keeps the null set at the
        // start.
        ATL::CComPtr<IWlanGen2TxTuningValues> read;
        // This is the public method with its own boundary, so a failure arrives as an HRESULT and
        // is passed on, not caught.
        hr = CreateGen2TxTuningValues(&read);
        if (FAILED(hr))
            return hr;
        // The setters in the order of the limit bytes 22 to 27. Position i here, byte 22 + i and
        // tag i belong together, so a change in one list has to be made in the others.
        HRESULT (STDMETHODCALLTYPE IWlanGen2TxTuningValues::*const puts[])(long) = {
            &IWlanGen2TxTuningValues::put_RfPowerLimitOfdmBpsk, &IWlanGen2TxTuningValues::put_RfPowerLimitOfdmQpsk,
            &IWlanGen2TxTuningValues::put_RfPowerLimitOfdm16Qam, &IWlanGen2TxTuningValues::put_RfPowerLimitOfdm64Qam,
            &IWlanGen2TxTuningValues::put_RfPowerLimitBarkerCck, &IWlanGen2TxTuningValues::put_DetectorGain};
        for (std::size_t i = 0; i < 6; ++i)
            Ozm::ThrowIfFailed((read->*puts[i])(view.U8(kGen2LimitsIndex + i)), kTagReadGen2Limits[i]);

        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
        // The collection belongs to the new object; the channels added to it below therefore need
        // no step that stores them back.
        Ozm::ThrowIfFailed(read->get_ChannelMeasurements(&channels), kTagReadGen2AddChannel);
        for (unsigned long i = 0; i < channelCount; ++i) {
            std::size_t at = kGen2FirstChannelIndex + i * entrySize;
            Ozm::ThrowIfFailed(channels->AddChannel(view.U16(at)), kTagReadGen2AddChannel);
            ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
            ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
            // The channel just added is fetched again to reach its points. Entry i is item i + 1,
            // which holds because the collection of a new object starts without channels.
            Ozm::ThrowIfFailed(channels->get_Item(static_cast<long>(i + 1), &channel), kTagReadGen2AddPoint);
            Ozm::ThrowIfFailed(channel->get_RfPowerMeasurementPoints(&points), kTagReadGen2AddPoint);
            // `at` starts on the frequency, skips its two bytes and then moves from point to point
            // up to the start of the next entry. With a point count of 0 the body never runs.
            for (at += 2; at < kGen2FirstChannelIndex + (i + 1) * entrySize; at += kGen2PointSize)
                Ozm::ThrowIfFailed(points->AddPoint(view.U16(at), view.U16(at + 2), view.U16(at + 4)),
                                   kTagReadGen2AddPoint);
        }
        *values = read.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::CalculateGen2TxTuningValues(VARIANT, VARIANT*)
{
    CTraceScope trace("CWlanTx::CalculateGen2TxTuningValues", GetLog());
    // A fixed answer: neither VARIANT is looked at and no request is sent.
    return Error(kErrCalculateGen2NotSupported);
}

STDMETHODIMP CWlanTx::CreateTxIqAlignmentValues(IWlanTxIqAlignmentValues** values)
{
    CTraceScope trace("CWlanTx::CreateTxIqAlignmentValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // A null pointer is answered with a returned code here and not with a throw, as AlignTxIq
        // passes null on purpose and hands the result on to its caller.
        if (!values)
            return Error(kErrNullPointer);
        vx::CreateValueObject<CWlanTxIqAlignmentValues>(values, kTagCreateIq);
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::CreateTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** list)
{
    CTraceScope trace("CWlanTx::CreateTxIqAlignmentValuesList", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(list != nullptr, kErrNullPointer, kTagCreateIqListNull);
        vx::CreateValueObject<CWlanTxIqAlignmentValuesList>(list, kTagCreateIqList);
        return S_OK;
    });
}

// Shared by the method that sets the values in use and the one that writes them as a data item;
// the sub id makes the difference, the sub-block is the same. The caller must have tested `values`
// for null.
HRESULT CWlanTx::SendTxIqAlignmentValues(IWlanTxIqAlignmentValues* values, unsigned char subId,
                                         const WlanRequestTags& tags)
{
    const TxIqFields fields = ReadTxIqFields(values);
    // Checked outside the request, so values out of range come back as an error with its text
    // before anything is framed.
    const HRESULT rejected = CheckTxIqFields(fields);
    if (FAILED(rejected))
        return Error(rejected);
    return m_framing.Request(subId, tags, [&](unsigned char transaction, Payload* payload) {
        *payload = TxIqPayloadHeader(transaction, subId, 1);
        // Exactly one sub-block follows the header, which is what the count of 1 given to
        // TxIqPayloadHeader announces.
        AppendTxIqSubBlock(*payload, fields);
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::SetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues* values)
{
    CTraceScope trace("CWlanTx::SetUsedTxIqAlignmentValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagSetUsedIqNull);
        // Goes out as a parameter and so without CheckSecurity, which the two methods that write
        // the data item call first.
        return SendTxIqAlignmentValues(values, kSubIdSetParameter, kSetUsedIqTags);
    });
}

STDMETHODIMP CWlanTx::WriteTxIqAlignmentValues(IWlanTxIqAlignmentValues* values)
{
    CTraceScope trace("CWlanTx::WriteTxIqAlignmentValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Comes before the null test, the other way round than in WriteGen2TxTuningValues. With
        // both at fault, the caller learns of the security refusal first.
        CheckSecurity(kTagWriteIqSecurity);
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagWriteIqNull);
        return SendTxIqAlignmentValues(values, kSubIdWriteDataItem, kWriteIqTags);
    });
}

STDMETHODIMP CWlanTx::GetUsedTxIqAlignmentValues(IWlanTxIqAlignmentValues** values)
{
    CTraceScope trace("CWlanTx::GetUsedTxIqAlignmentValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagGetUsedIqNull);
        *values = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        HRESULT hr = ExchangeCommand(kSubIdGetParameter, kParameterUsedTxIqAlignment, kGetUsedIqTags, request, reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        // A reply with other than one sub-block, or with a different kind, is refused before an
        // object is made.
        if (view.U8(kSubBlockCountIndex) != 1 || view.U8(kFirstSubBlockIndex) != kSubBlockTxIqAlignmentValues)
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        // Holds the new object until it is complete; if a put throws, it is released here and
        // *values stays null.
        ATL::CComPtr<IWlanTxIqAlignmentValues> used;
        hr = CreateTxIqAlignmentValues(&used);
        if (FAILED(hr))
            return hr;
        // A channel the object does not take leaves its 1.
        PutTxIqValues(used, view.U8(kFirstSubBlockIndex + kIqChannelOffset), view, kFirstSubBlockIndex + kIqValuesOffset,
                      kGetUsedIqPuts);
        *values = used.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::ReadTxIqAlignmentValues(IWlanTxIqAlignmentValues** values)
{
    CTraceScope trace("CWlanTx::ReadTxIqAlignmentValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagReadIqNull);
        *values = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        // Asks for the same data item as ReadTxIqAlignmentValuesList. Further sub-blocks in the
        // reply are accepted but not looked at.
        HRESULT hr = ExchangeCommand(kSubIdReadDataItem, kItemTxIqAlignmentValues, kReadIqTags, request, reply);
        if (FAILED(hr))
            return hr;
        // Only the first sub-block is read, and it must have come whole.
        const CReplyView view(reply);
        // The sub-block takes bytes 16 to 27, so a reply needs 28 bytes to pass. The count may be
        // above 1, as a list may have been stored.
        if (view.Size() < kIqMinimumReply || view.U8(kSubBlockCountIndex) < 1 ||
            view.U8(kFirstSubBlockIndex) != kSubBlockTxIqAlignmentValues ||
            !view.Holds(kFirstSubBlockIndex, kIqSubBlockSize))
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        ATL::CComPtr<IWlanTxIqAlignmentValues> stored;
        hr = CreateTxIqAlignmentValues(&stored);
        if (FAILED(hr))
            return hr;
        // This tag set has a channel tag, so a channel that the object refuses fails the read,
        // unlike in GetUsedTxIqAlignmentValues.
        PutTxIqValues(stored, view.U8(kFirstSubBlockIndex + kIqChannelOffset), view,
                      kFirstSubBlockIndex + kIqValuesOffset, kReadIqPuts);
        *values = stored.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::WriteTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList* list)
{
    CTraceScope trace("CWlanTx::WriteTxIqAlignmentValuesList", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagWriteIqListSecurity);
        Ozm::ThrowHrIfFalse(list != nullptr, kErrNullPointer, kTagWriteIqListNull);
        long count = 0;
        // Set explicitly, so a getter that fails after writing a number cannot slip through: -1 is
        // below the first allowed count.
        if (FAILED(list->get_Count(&count)))
            count = -1;
        // An empty list is refused as well, since the allowed counts are 1 to 13.
        if (count < kIqListFirstCount || count > kIqListLastCount)
            return Error(kErrIqListCount);
        return m_framing.Request(kSubIdWriteDataItem, kWriteIqListTags, [&](unsigned char transaction, Payload* payload) {
            *payload = TxIqPayloadHeader(transaction, kSubIdWriteDataItem, count);
            for (long i = 1; i <= count; ++i) {
                // A new pointer for each round, empty when get_Item is called, so an element that
                // cannot be fetched is seen as null and not as the one before it.
                ATL::CComPtr<IWlanTxIqAlignmentValues> element;
                list->get_Item(i, &element);
                // A missing element is replaced by default fields, which then go through the same
                // check as real ones.
                const TxIqFields fields = element ? ReadTxIqFields(element) : TxIqFields();
                const HRESULT rejected = CheckTxIqFields(fields);
                // The first refused element ends the payload, so a list is written as a whole or
                // not at all.
                if (FAILED(rejected))
                    return rejected;
                AppendTxIqSubBlock(*payload, fields);
            }
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanTx::ReadTxIqAlignmentValuesList(IWlanTxIqAlignmentValuesList** list)
{
    CTraceScope trace("CWlanTx::ReadTxIqAlignmentValuesList", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(list != nullptr, kErrNullPointer, kTagReadIqListNull);
        *list = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        HRESULT hr = ExchangeCommand(kSubIdReadDataItem, kItemTxIqAlignmentValues, kReadIqListTags, request, reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        const long count = view.U8(kSubBlockCountIndex);
        // Comes before the upper limit, so a reply that is too short or of another kind is
        // reported as wrong content whatever its count byte says.
        if (view.Size() < kIqMinimumReply || count < 1 || view.U8(kFirstSubBlockIndex) != kSubBlockTxIqAlignmentValues)
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        // More than 13 gets a code of its own, separate from wrong content; 13 is also the most
        // WriteTxIqAlignmentValuesList sends.
        if (count > kIqListLastCount)
            return m_framing.ReplyError(kErrIqListReplyCount, request, reply);
        ATL::CComPtr<IWlanTxIqAlignmentValuesList> read;
        hr = CreateTxIqAlignmentValuesList(&read);
        if (FAILED(hr))
            return hr;
        for (long i = 0; i < count; ++i) {
            // Sub-blocks stand back to back, 12 bytes each: the first at 16, the second at 28, the
            // thirteenth at 160.
            const std::size_t at = kFirstSubBlockIndex + kIqSubBlockSize * static_cast<std::size_t>(i);
            // Tested for each element in turn, before any of its bytes is used. If the reply ends
            // early, the elements read so far are released with the list, and the caller gets no
            // partial result.
            if (!view.Holds(at, kIqSubBlockSize))
                return m_framing.ReplyError(kErrIqListReplyShort, request, reply);
            // The first sub-block was tested above; this is for the later ones, which could be of
            // another kind.
            if (view.U8(at) != kSubBlockTxIqAlignmentValues)
                return m_framing.ReplyError(kErrReplyContent, request, reply);
            // Made afresh for each sub-block, so the list gets separate objects and not one object
            // added several times.
            ATL::CComPtr<IWlanTxIqAlignmentValues> element;
            hr = CreateTxIqAlignmentValues(&element);
            if (FAILED(hr))
                return hr;
            PutTxIqValues(element, view.U8(at + kIqChannelOffset), view, at + kIqValuesOffset, kReadIqListPuts);
            Ozm::ThrowIfFailed(read->Add(element), kTagReadIqListAdd);
        }
        *list = read.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::AlignTxIq(long channel, IWlanTxIqAlignmentValues** values)
{
    CTraceScope trace("CWlanTx::AlignTxIq", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(IsIqChannel(channel), kErrChannel, kTagAlignIqChannel);
        // A null pointer is passed over here without an error; it is dealt with after the
        // exchange.
        if (values)
            *values = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        HRESULT hr = ExchangeCommand(kSubIdAlignTxIq, static_cast<unsigned char>(channel), kAlignIqTags, request, reply);
        if (FAILED(hr))
            return hr;
        // The out-pointer is looked at only now: a null one fails after the alignment ran.
        ATL::CComPtr<IWlanTxIqAlignmentValues> aligned;
        // With a null out-pointer this call is given null and returns kErrNullPointer, so the code
        // below can write through `values` without another test.
        hr = CreateTxIqAlignmentValues(values ? &aligned : nullptr);
        if (FAILED(hr))
            return hr;
        // This reply is not asked for a channel, so the argument is stored. The values have no
        // sub-block in front of them and start at byte 12, which puts them at 12, 14, 16 and 18.
        PutTxIqValues(aligned, channel, CReplyView(reply), kAlignIqValuesIndex, kAlignIqPuts);
        *values = aligned.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::CreateTxBurstRfGains(IWlanTxBurstRfGains** gains)
{
    CTraceScope trace("CWlanTx::CreateTxBurstRfGains", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(gains != nullptr, kErrNullPointer, kTagCreateBurstGainsNull);
        vx::CreateValueObject<CWlanTxBurstRfGains>(gains, kTagCreateBurstGains);
        return S_OK;
    });
}

STDMETHODIMP CWlanTx::StartTxBurstTest(long channel, IWlanTxBurstRfGains* gains)
{
    CTraceScope trace("CWlanTx::StartTxBurstTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(channel >= kBurstFirstChannel && channel <= kBurstLastChannel, kErrChannel,
                            kTagStartBurstChannel);
        Ozm::ThrowHrIfFalse(gains != nullptr, kErrNullPointer, kTagStartBurstNull);
        long count = 0;
        // A list that cannot be counted becomes -1 and, without sign, 4294967295, so the limit
        // test below refuses it with the same code as a list that is too long.
        if (FAILED(gains->get_Count(&count)))
            count = -1;
        const unsigned long gainCount = static_cast<unsigned long>(count);
        if (gainCount > kBurstMaxGainCount)
            return Error(kErrBurstGainCount);
        // One type query serves the gain list and the start.
        long accessType = kAccessTypeNotSet;
        // Done before either request, so both are sent with the same access type, and a failure
        // here ends the call with nothing changed on the phone.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(nullptr, &accessType), kTagStartBurstTypeQuery, GetLog());
        // An empty list is allowed: no gains are sent and the test is started at once.
        if (gainCount > 0) {
            const HRESULT hr = m_framing.RequestAs(
                accessType, kSubIdSetParameter, kBurstGainsTags, [&](unsigned char transaction, Payload* payload) {
                    *payload = BurstGainsPayloadHeader(transaction, gainCount);
                    // Runs over the signed count, which equals gainCount at this point because the
                    // negative case has been refused.
                    for (long i = 1; i <= count; ++i) {
                        long gain = kUnreadableGain;
                        // Set again after a failure in case the getter wrote something first. The
                        // entry is sent as 0xFF and not left out, so the number of gains still
                        // agrees with the header.
                        if (FAILED(gains->get_Item(i, &gain)))
                            gain = kUnreadableGain;
                        AppendBurstGain(*payload, gain);
                    }
                    // Has to come after the last gain, when the length of the list is settled.
                    FinishBurstGains(*payload);
                    return S_OK;
                });
            // The gains must be in place before the start; if they are refused, the burst is not
            // started.
            if (FAILED(hr))
                return hr;
        }
        return m_framing.RequestAs(accessType, kSubIdStartTxBurst, kStartBurstTags,
                                   [&](unsigned char transaction, Payload* payload) {
                                       *payload = BuildCommandPayload(transaction, kSubIdStartTxBurst,
                                                                      static_cast<unsigned char>(channel));
                                       return S_OK;
                                   });
    });
}

STDMETHODIMP CWlanTx::StopTxBurstTest(IWlanTxBurstDetectorValues** detectorValues)
{
    CTraceScope trace("CWlanTx::StopTxBurstTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(detectorValues != nullptr, kErrNullPointer, kTagStopBurstNull);
        *detectorValues = nullptr;
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        // The readings are fetched before the transmitter is told to stop, as the order of the two
        // requests in this method shows; swapping them would ask for them after the stop.
        const HRESULT hr = ExchangeCommand(kSubIdGetParameter, kParameterBurstDetectorValues, kStopBurstTags, request,
                                           reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        // The reply must reach the count byte at 18 and hold one sub-block of readings; the count
        // itself is judged next, with its own code.
        if (view.Size() < kBurstMinimumReply || view.U8(kSubBlockCountIndex) != 1 ||
            view.U8(kFirstSubBlockIndex) != kSubBlockBurstDetectorValues)
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        const unsigned long readingCount = view.U8(kBurstReadingCountIndex);
        // The limit also bounds the length test below: 16 readings of two bytes take the bytes 20
        // to 51.
        if (readingCount < 1 || readingCount > kBurstLastReadingCount)
            return m_framing.ReplyError(kErrBurstReadingCount, request, reply);
        // Readings that did not come are not read as zeros.
        if (!view.Holds(kBurstFirstReadingIndex, 2 * readingCount))
            return m_framing.ReplyError(kErrReplyContent, request, reply);

        // Created directly and not through a Create method of this class, as the object is only
        // ever a result and the caller has no use for an empty one here.
        ATL::CComPtr<IWlanTxBurstDetectorValues> readings;
        vx::CreateValueObject<CWlanTxBurstDetectorValues>(&readings.p, kTagStopBurstCreate);
        // Readings are 16-bit values without sign, so they reach the list as 0 to 65535, in the
        // order of the reply.
        for (unsigned long i = 0; i < readingCount; ++i)
            Ozm::ThrowIfFailed(readings->Add(static_cast<long>(view.U16(kBurstFirstReadingIndex + 2 * i))),
                               kTagStopBurstAdd);
        // The readings are handed out only if the stop succeeds. StopTx returns its failure as an
        // HRESULT, which is thrown again here with this step's tag, and the list is released on
        // the way out.
        Ozm::ThrowIfFailed(StopTx(), kTagStopBurstStopTx);
        *detectorValues = readings.Detach();
        return S_OK;
    });
}
