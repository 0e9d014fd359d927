/*
 * Starts and stops transmissions of a WLAN module, moves its TX tuning values and runs its power
 * calibration. The start methods check band and channel, then give m_framing a callback that
 * builds the payload for the transaction number it receives. Tuning and calibration first ask
 * m_framing for the access type and pass it on with their request; tuning also needs the WLAN type
 * to choose the data item. StopTx goes through m_transmitter instead. Failures are raised as
 * exceptions inside a MethodBoundary or returned as codes, and the tuning values last read are
 * kept under their own lock.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanyodtx.h"

#include <cstddef>

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/safearrayholder.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanreplyview.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxperparameters.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanyodtxparameters.h"

using namespace vx::wlan;

namespace {
// The argument is turned into text and joined with its neighbours at compile time: VX_YOD_TAG(182)
// gives "feature_wlan\wlanyodtx(182) : Warning: ". Each tag is thus a constant that needs no
// formatting when a check fails.
#define VX_YOD_TAG(line) "feature_wlan\\wlanyodtx(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanYodTx", VX_YOD_TAG(1236), &StandardStatusTable(), false, true};

constexpr char kTagWlanTxService[] = VX_YOD_TAG(1201);

// Channel checks of the three bands.
struct BandTags {
    // CheckBandAndChannel picks the tag by the band argument: band0 goes with channels 1 to 14,
    // band1 with 0 to 19, band2 with 0 to 199.
    const char* band0;
    const char* band1;
    const char* band2;
};

constexpr char kTagStartTxPerNull[] = VX_YOD_TAG(182);
constexpr BandTags kStartTxPerBandTags = {VX_YOD_TAG(220), VX_YOD_TAG(223), VX_YOD_TAG(226)};
constexpr char kTagStartTxPerPacketLength[] = VX_YOD_TAG(233);
constexpr WlanRequestTags kStartTxPerTags = {VX_YOD_TAG(237), VX_YOD_TAG(451), VX_YOD_TAG(453), VX_YOD_TAG(455)};

// The two StartTxCarrierWave overloads have separate tag sets, so a failure text shows which one
// refused. StartTxCarrierWave2 forwards to the three-argument overload and so reports with the
// second set.
constexpr BandTags kCarrierWaveBandTags = {VX_YOD_TAG(472), VX_YOD_TAG(475), VX_YOD_TAG(478)};
constexpr WlanRequestTags kCarrierWaveTags = {VX_YOD_TAG(487), VX_YOD_TAG(514), VX_YOD_TAG(517), VX_YOD_TAG(519)};
constexpr BandTags kCarrierWave3BandTags = {VX_YOD_TAG(549), VX_YOD_TAG(552), VX_YOD_TAG(555)};
constexpr char kTagCarrierWaveValue[] = VX_YOD_TAG(561);
constexpr WlanRequestTags kCarrierWave3Tags = {VX_YOD_TAG(565), VX_YOD_TAG(592), VX_YOD_TAG(595), VX_YOD_TAG(597)};

constexpr char kTagContinuousWaveNull[] = VX_YOD_TAG(610);
constexpr BandTags kContinuousWaveBandTags = {VX_YOD_TAG(640), VX_YOD_TAG(643), VX_YOD_TAG(646)};
constexpr WlanRequestTags kContinuousWaveTags = {VX_YOD_TAG(655), VX_YOD_TAG(818), VX_YOD_TAG(820),
                                                 VX_YOD_TAG(822)};

constexpr char kTagStopTx[] = VX_YOD_TAG(834);

constexpr char kTagReadTuningNull[] = VX_YOD_TAG(880);
constexpr WlanRequestTags kReadTuningTags = {VX_YOD_TAG(886), VX_YOD_TAG(924), VX_YOD_TAG(926), VX_YOD_TAG(928)};
constexpr char kTagReadTuningArray[] = VX_YOD_TAG(951);
constexpr char kTagWriteTuningNull[] = VX_YOD_TAG(972);
constexpr WlanRequestTags kWriteTuningTags = {VX_YOD_TAG(977), VX_YOD_TAG(1029), VX_YOD_TAG(1031),
                                              VX_YOD_TAG(1033)};
// Used for three steps of the write: reading the lower bound, reading the upper bound and getting
// at the array data.
constexpr char kTagWriteTuningBounds[] = VX_YOD_TAG(981);

constexpr char kTagStartCalibrationNull[] = VX_YOD_TAG(1111);
constexpr char kTagStartCalibration[] = VX_YOD_TAG(1112);
constexpr char kTagStopCalibrationNull[] = VX_YOD_TAG(1128);
constexpr char kTagStopCalibration[] = VX_YOD_TAG(1129);
// Start and stop share this set because both send through SendPowerCalibrationMessage. The tags
// above it, used by the public methods, tell the two apart.
constexpr WlanRequestTags kCalibrationTags = {VX_YOD_TAG(1147), VX_YOD_TAG(1171), VX_YOD_TAG(1174),
                                              VX_YOD_TAG(1185)};

constexpr char kTagCreateTxPerParameters[] = VX_YOD_TAG(1262);
constexpr char kTagCreateTxParameters[] = VX_YOD_TAG(1281);

#undef VX_YOD_TAG

constexpr HRESULT kErrTuningValueCount = static_cast<HRESULT>(0x84173083);
constexpr HRESULT kErrCarrierWaveValue = static_cast<HRESULT>(0x84173084);

constexpr long kMaxPacketLength = 0x1000;
// The largest value accepted, 56. The check compares as unsigned, so a negative argument is
// refused by the same test.
constexpr unsigned long kMaxCarrierWaveValue = 0x38;

constexpr unsigned char kSubIdPowerCalibration = 0x40;
constexpr unsigned char kCalibrationStart = 0x0F;
constexpr unsigned char kCalibrationStop = 0x10;
// Equal to kSubIdPowerCalibration by value only: that one goes out in the request, this one is
// compared with the status byte of the reply.
constexpr unsigned char kStatusCalibrated = 0x40;

// The tuning item of the module, by WLAN type.
struct TuningItem {
    // itemId is named in the read request. subBlockId is expected back in the read reply and sent
    // in the write request. count is the number of values, one byte each on the wire, and countTag
    // reports an array of another length on a write.
    unsigned char itemId;
    unsigned char subBlockId;
    std::size_t count;
    const char* countTag;
};
// The count tags are spelled out because VX_YOD_TAG is no longer defined at this point.
constexpr TuningItem kTuningType10 = {0x6E, 0xA3, 912, "feature_wlan\\wlanyodtx(1017) : Warning: "};
constexpr TuningItem kTuningType7 = {0x66, 0x80, 800, "feature_wlan\\wlanyodtx(1019) : Warning: "};
constexpr TuningItem kTuningOther = {0x65, 0x7F, 192, "feature_wlan\\wlanyodtx(1021) : Warning: "};

// Types other than 10 and 7, including unknown ones, get the 192-value item. The result refers to
// a constant, so callers may keep the reference for as long as they like.
const TuningItem& TuningItemFor(long wlanType)
{
    switch (wlanType) {
    case 10: return kTuningType10;
    case 7: return kTuningType7;
    default: return kTuningOther;
    }
}

// Reply of the read: the sub-block id, then the values after its 4-byte header.
constexpr std::size_t kTuningSubBlockIdIndex = 16;
constexpr std::size_t kTuningValuesIndex = 20;
// Request of the write: one sub-block from byte 12, values from byte 16.
constexpr std::size_t kTuningSubBlockHeaderSize = 4;

// A channel outside the band's range is an argument failure; an unknown band is returned.
HRESULT CheckBandAndChannel(long band, long channel, const BandTags& tags)
{
    // The cast lets one comparison refuse negative channels too: -1 becomes 4294967295, which is
    // above each upper limit. Band 1 and band 2 accept channel 0, band 0 does not.
    const unsigned long unsignedChannel = static_cast<unsigned long>(channel);
    switch (band) {
    case 0:
        Ozm::ThrowHrIfFalse(unsignedChannel >= 1 && unsignedChannel <= 14, kErrChannel, tags.band0);
        return S_OK;
    case 1:
        Ozm::ThrowHrIfFalse(unsignedChannel <= 19, kErrChannel, tags.band1);
        return S_OK;
    case 2:
        Ozm::ThrowHrIfFalse(unsignedChannel <= 199, kErrChannel, tags.band2);
        return S_OK;
    default:
        // Returned rather than raised, so callers must test the result. They report kErrBand
        // through Error, while a bad channel leaves this function as an exception: band 0 with
        // channel 15 raises kErrChannel, band 3 with any channel comes back here.
        return kErrBand;
    }
}

// What the parameter object delivers; a getter that fails leaves its value at 0 (empty text).
std::wstring ReadText(IWlanTxPerParameters2* parameters, HRESULT (STDMETHODCALLTYPE IWlanTxPerParameters2::*get)(BSTR*))
{
    // Owns the string the getter hands out and frees it on return, after the text has been copied
    // by its stored length.
    ATL::CComBSTR text;
    if (SUCCEEDED((parameters->*get)(&text)) && text)
        return std::wstring(text, SysStringLen(text));
    return std::wstring();
}

// Takes all values once, before any check. The checks and the payload then work on the same
// numbers even if the caller changes the parameter object meanwhile. Results of the getters are
// not looked at, so a failing getter does not stop the start by itself; the value it leaves still
// has to pass the checks that follow.
YodTxPerFields ReadYodTxPerFields(IWlanTxPerParameters2* parameters)
{
    YodTxPerFields fields;
    parameters->get_Channel(&fields.channel);
    parameters->get_DataRate(&fields.dataRate);
    parameters->get_PreambleMode(&fields.preambleMode);
    parameters->get_PacketLength(&fields.packetLength);
    parameters->get_PacketInterval(&fields.packetInterval);
    parameters->get_NumberOfFrames(&fields.numberOfFrames);
    fields.destinationMacAddress = ReadText(parameters, &IWlanTxPerParameters2::get_DestinationMacAddress);
    parameters->get_SequenceNumberingMode(&fields.sequenceNumberingMode);
    parameters->get_TestLoopType(&fields.testLoopType);
    parameters->get_CarrierSuppressionMode(&fields.carrierSuppressionMode);
    parameters->get_Band(&fields.band);
    parameters->get_HtMode(&fields.htMode);
    parameters->get_GiType(&fields.giType);
    parameters->get_McsIndex(&fields.mcsIndex);
    fields.sourceMacAddress = ReadText(parameters, &IWlanTxPerParameters2::get_SourceMacAddress);
    return fields;
}

// The same single reading as for the packet-error-rate start, with the fields of the continuous
// wave. Here the power level is included and the MAC addresses and frame counts are not.
YodContinuousWaveFields ReadContinuousWaveFields(IWlanYodTxParameters* parameters)
{
    YodContinuousWaveFields fields;
    parameters->get_Channel(&fields.channel);
    parameters->get_DataRate(&fields.dataRate);
    parameters->get_TestLoopType(&fields.testLoopType);
    parameters->get_Band(&fields.band);
    parameters->get_HtMode(&fields.htMode);
    parameters->get_GiType(&fields.giType);
    parameters->get_McsIndex(&fields.mcsIndex);
    parameters->get_PreambleMode(&fields.preambleMode);
    parameters->get_PowerLevel(&fields.powerLevel);
    parameters->get_PacketInterval(&fields.packetInterval);
    parameters->get_CarrierSuppressionMode(&fields.carrierSuppressionMode);
    return fields;
}

// Only a one-dimensional array of 32-bit integers is read as tuning values.
bool IsLongVector(SAFEARRAY* values)
{
    // The element type matters because WriteTxTuningValues reads the data as LONG: an array of
    // 16-bit integers would be read past its end. A failed type query counts as a mismatch.
    VARTYPE type = VT_EMPTY;
    return SafeArrayGetDim(values) == 1 && SUCCEEDED(SafeArrayGetVartype(values, &type)) && type == VT_I4;
}
}  // namespace

// Both helpers receive this object while it is still being built: the tuning lock and vector are
// declared after them and do not exist yet. The traits and tags passed along are namespace
// constants, so they outlive the object.
CWlanYodTx::CWlanYodTx() : m_framing(*this, kFramingTraits), m_transmitter(*this, kTagWlanTxService, "CWlanYodTx::GetWlanTx")
{
}

// ATL calls this once the last reference is gone and before the destructor, so the object's log
// and members can still be used here.
void CWlanYodTx::FinalRelease()
{
    CTraceScope trace("CWlanYodTx::FinalRelease", GetLog());
    ReleaseAllStreams();
    m_transmitter.Release();
    m_framing.ReleaseConfiguration();
}

STDMETHODIMP CWlanYodTx::CreateTxPerParameters(IWlanTxPerParameters2** parameters)
{
    CTraceScope trace("CWlanYodTx::CreateTxPerParameters", GetLog());
    if (!parameters)
        return E_POINTER;
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The callback gives the new object this transmitter's log and switches it to the Yod
        // ranges. Without the second call it would keep the ranges it is built with.
        vx::CreateValueObject<CWlanTxPerParameters>(parameters, kTagCreateTxPerParameters, nullptr,
                                                    [this](CWlanTxPerParameters& created) {
                                                        created.SetLogInterface(GetSharedLog());
                                                        created.SetYodRanges(true);
                                                    });
        return S_OK;
    });
}

STDMETHODIMP CWlanYodTx::CreateTxParameters(IWlanYodTxParameters** parameters)
{
    CTraceScope trace("CWlanYodTx::CreateTxParameters", GetLog());
    if (!parameters)
        return E_POINTER;
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanYodTxParameters>(
            parameters, kTagCreateTxParameters, nullptr,
            [this](CWlanYodTxParameters& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWlanYodTx::StartTxPer(IWlanTxPerParameters2* parameters)
{
    CTraceScope trace("CWlanYodTx::StartTxPer", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagStartTxPerNull);
        // The null check has to come first, as the reading calls straight into the object. Band
        // and channel are then checked before the packet length, so with several bad values the
        // band or channel error is the one reported.
        const YodTxPerFields fields = ReadYodTxPerFields(parameters);
        if (FAILED(CheckBandAndChannel(fields.band, fields.channel, kStartTxPerBandTags)))
            return Error(kErrBand);
        Ozm::ThrowHrIfFalse(fields.packetLength <= kMaxPacketLength, kErrPacketLength, kTagStartTxPerPacketLength);
        // The callback captures locals by reference, so it is valid only while Request runs. Its
        // result reports whether the payload could be built.
        return m_framing.Request(kSubIdStartTxPer, kStartTxPerTags, [&](unsigned char transaction, Payload* payload) {
            return BuildYodTxPerPayload(transaction, fields, payload);
        });
    });
}

STDMETHODIMP CWlanYodTx::StartTxCarrierWave(long band, long channel)
{
    CTraceScope trace("CWlanYodTx::StartTxCarrierWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // This overload sends the same sub id as the three-argument one with the value fixed at 0,
        // so it needs no value check.
        if (FAILED(CheckBandAndChannel(band, channel, kCarrierWaveBandTags)))
            return Error(kErrBand);
        return m_framing.Request(kSubIdStartCarrierWave, kCarrierWaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildYodCarrierWavePayload(transaction, band, channel, 0);
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanYodTx::StartTxCarrierWave(long band, long channel, long value)
{
    CTraceScope trace("CWlanYodTx::StartTxCarrierWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (FAILED(CheckBandAndChannel(band, channel, kCarrierWave3BandTags)))
            return Error(kErrBand);
        // 56 passes and 57 is refused; -1 turns into 4294967295 and is refused as well.
        Ozm::ThrowHrIfFalse(static_cast<unsigned long>(value) <= kMaxCarrierWaveValue, kErrCarrierWaveValue,
                            kTagCarrierWaveValue);
        return m_framing.Request(kSubIdStartCarrierWave, kCarrierWave3Tags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildYodCarrierWavePayload(transaction, band, channel,
                                                                           static_cast<unsigned long>(value));
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanYodTx::StartTxCarrierWave2(long band, long channel, long value)
{
    CTraceScope trace("CWlanYodTx::StartTxCarrierWave2", GetLog());
    // No MethodBoundary is needed here, since the called overload has its own. The log shows both
    // methods, one nested in the other.
    return StartTxCarrierWave(band, channel, value);
}

STDMETHODIMP CWlanYodTx::StartTxContinuousWave(IWlanYodTxParameters* parameters)
{
    CTraceScope trace("CWlanYodTx::StartTxContinuousWave", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, kTagContinuousWaveNull);
        const YodContinuousWaveFields fields = ReadContinuousWaveFields(parameters);
        if (FAILED(CheckBandAndChannel(fields.band, fields.channel, kContinuousWaveBandTags)))
            return Error(kErrBand);
        return m_framing.Request(kSubIdStartContinuousWave, kContinuousWaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     // Only band and channel are checked in this method; the other
                                     // fields go to the payload builder, whose failure code is
                                     // returned through the callback.
                                     return BuildYodContinuousWavePayload(transaction, fields, payload);
                                 });
    });
}

STDMETHODIMP CWlanYodTx::StopTx()
{
    CTraceScope trace("CWlanYodTx::StopTx", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Tx() is dereferenced right after this, so GetWlanTx must have succeeded. The result of
        // the forwarded StopTx is returned as it is, without a tag of this class.
        Ozm::ThrowIfFailed(m_transmitter.GetWlanTx(), kTagStopTx, GetLog());
        return m_transmitter.Tx()->StopTx();
    });
}

STDMETHODIMP CWlanYodTx::ReadTxTuningValues(SAFEARRAY** values)
{
    CTraceScope trace("CWlanYodTx::ReadTxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagReadTuningNull);
        {
            // Emptied before the module is asked, so a read that fails later does not leave older
            // values behind. The lock covers only the vector and is not held during the exchange
            // with the module.
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_tuningLock);
            m_tuningValues.clear();
        }
        long wlanType = 0;
        long accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kReadTuningTags.typeQuery, GetLog());
        // For WLAN type 10 the request names item 0x6E and the reply must carry sub-block 0xA3
        // with 912 values.
        const TuningItem& item = TuningItemFor(wlanType);

        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        // Request and reply live in this method because the values are taken from the reply
        // afterwards, and ReplyError needs both messages.
        const HRESULT hr = m_framing.RequestAs(
            accessType, kSubIdReadDataItem, kReadTuningTags,
            [&](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdReadDataItem, item.itemId};
                return S_OK;
            },
            request, reply);
        if (FAILED(hr))
            return hr;

        // The values are taken only when the reply holds all of them.
        const CReplyView view(reply);
        // For type 10 the values fill reply bytes 20 to 931, so a reply that ends earlier is
        // refused as a whole. The sub-block id is compared too, as the values of another sub-block
        // would otherwise be taken for tuning values.
        if (view.U8(kTuningSubBlockIdIndex) != item.subBlockId || !view.Holds(kTuningValuesIndex, item.count))
            return m_framing.ReplyError(kErrReplyContent, request, reply);

        // The values are needed twice: this vector becomes the kept copy, the safe array goes to
        // the caller.
        std::vector<long> read(item.count);
        for (std::size_t i = 0; i < item.count; ++i)
            read[i] = view.U8(kTuningValuesIndex + i);

        vx::CSafeArrayHolder array(SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(item.count)));
        if (!array.Get())
            throw std::bad_alloc();
        {
            // The inner block ends this access to the array data before the array is detached and
            // handed over.
            vx::CSafeArrayData<LONG> data(array.Get());
            Ozm::ThrowIfFailed(data.Result(), kTagReadTuningArray);
            for (std::size_t i = 0; i < item.count; ++i)
                data.Data()[i] = read[i];
        }
        {
            // Done only once the caller's array is complete, so a failure up to here leaves the
            // kept copy empty. The swap moves the values without copying, which keeps the lock
            // short.
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_tuningLock);
            m_tuningValues.swap(read);
        }
        *values = array.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanYodTx::WriteTxTuningValues(SAFEARRAY* values)
{
    CTraceScope trace("CWlanYodTx::WriteTxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, kTagWriteTuningNull);
        // Must precede the bounds queries and the data access below, which rely on one dimension
        // and 32-bit elements.
        if (!IsLongVector(values))
            return Error(E_INVALIDARG, "the tuning values must be a one-dimensional array of 32-bit integers");

        long wlanType = 0;
        long accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kWriteTuningTags.typeQuery, GetLog());
        const TuningItem& item = TuningItemFor(wlanType);
        // These start as the bounds of an empty array, which fits none of the tuning items.
        LONG lower = 0, upper = -1;
        Ozm::ThrowIfFailed(SafeArrayGetLBound(values, 1, &lower), kTagWriteTuningBounds);
        Ozm::ThrowIfFailed(SafeArrayGetUBound(values, 1, &upper), kTagWriteTuningBounds);

        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        return m_framing.RequestAs(
            accessType, kSubIdWriteDataItem, kWriteTuningTags,
            [&](unsigned char transaction, Payload* payload) {
                // The required length depends on the WLAN type, so it can be checked only after
                // the type query. For type 7 the bounds must be 0 and 799, since 799 + 1 = 800;
                // longer and shorter arrays are refused, not cut or padded. The sum is made in 64
                // bits because an upper bound of LONG_MAX would overflow a LONG.
                Ozm::ThrowHrIfFalse(lower == 0 && static_cast<long long>(upper) + 1 == static_cast<long long>(item.count),
                                    kErrTuningValueCount, item.countTag);
                vx::CSafeArrayData<LONG> data(values);
                Ozm::ThrowIfFailed(data.Result(), kTagWriteTuningBounds);
                // The length counts the 4 header bytes as well and is sent high byte first: 912 +
                // 4 = 916 = 0x0394 goes out as 0x03, 0x94.
                const std::size_t subBlockLength = item.count + kTuningSubBlockHeaderSize;
                payload->reserve(8 + item.count);
                payload->assign({transaction, kRequestMessageId, kSubIdWriteDataItem, 0x01, item.subBlockId, 0x00,
                                 static_cast<unsigned char>(subBlockLength >> 8),
                                 static_cast<unsigned char>(subBlockLength)});
                // One byte per value is sent, the low one: 255 goes out as 0xFF.
                for (std::size_t i = 0; i < item.count; ++i)
                    payload->push_back(static_cast<unsigned char>(data.Data()[i]));
                return S_OK;
            },
            request, reply);
    });
}

HRESULT CWlanYodTx::SendPowerCalibrationMessage(unsigned char command, unsigned char value, long* result)
{
    CTraceScope trace("CWlanYodTx::SendPowerCalibrationMessage", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        long accessType = kAccessTypeNotSet;
        // Only the access type is wanted; the calibration request is the same for each WLAN type,
        // so null is passed for the type.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(nullptr, &accessType), kCalibrationTags.typeQuery, GetLog());
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        // SendAs is followed by a status check made here, because status 0x40 has to be accepted
        // for this request. Other nonzero statuses go to CheckMessageStatus, and a failure it
        // returns is raised.
        const HRESULT hr = m_framing.SendAs(
            accessType, kSubIdPowerCalibration, kCalibrationTags,
            [&](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdPowerCalibration, command, value, 0x00, 0x00, 0x00};
                return S_OK;
            },
            request, reply);
        if (FAILED(hr))
            return hr;
        // Status 0x40 is the module's "calibrated" answer here, not a failure.
        const unsigned char status = reply.ByteAt(kStatusIndex);
        if (status != kStatusSuccess && status != kStatusCalibrated)
            Ozm::ThrowIfFailed(m_framing.CheckMessageStatus(request, reply, status), kCalibrationTags.statusCheck,
                               GetLog());
        *result = status == kStatusCalibrated ? 1 : 0;
        return S_OK;
    });
}

STDMETHODIMP CWlanYodTx::StartPowerCalibration(long value, long* result)
{
    CTraceScope trace("CWlanYodTx::StartPowerCalibration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagStartCalibrationNull);
        long calibrated = 0;
        // The helper has its own MethodBoundary and returns a code, which is raised again here
        // with the tag of the start. The answer goes through a local, so *result is left alone
        // when the call fails.
        Ozm::ThrowIfFailed(
            SendPowerCalibrationMessage(kCalibrationStart, static_cast<unsigned char>(value), &calibrated),
            kTagStartCalibration, GetLog());
        *result = calibrated;
        return S_OK;
    });
}

STDMETHODIMP CWlanYodTx::StopPowerCalibration(long value, long* result)
{
    CTraceScope trace("CWlanYodTx::StopPowerCalibration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagStopCalibrationNull);
        long calibrated = 0;
        // Same path as the start; only the command byte, 0x10 instead of 0x0F, and the tags
        // differ.
        Ozm::ThrowIfFailed(
            SendPowerCalibrationMessage(kCalibrationStop, static_cast<unsigned char>(value), &calibrated),
            kTagStopCalibration, GetLog());
        *result = calibrated;
        return S_OK;
    });
}
