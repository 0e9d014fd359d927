#include "vx_noncellularwireless_impl/feature_wlan/wlanfen3tx.h"

#include <iterator>

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanfen3values.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanreplyview.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

using namespace vx::wlan;

namespace {
#define VX_FEN3_TAG(line) "feature_wlan\\wlanfen3tx(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanFen3Tx", VX_FEN3_TAG(1402), &StandardStatusTable(), true, false};
constexpr char kTagWlanTxService[] = VX_FEN3_TAG(1381);

constexpr char kTagCreateTuningValues[] = VX_FEN3_TAG(365);
constexpr char kTagCreatePowerDetectorControl[] = VX_FEN3_TAG(1049);
constexpr char kTagCreatePaConfiguration[] = VX_FEN3_TAG(1279);
constexpr char kTagWriteSecurity[] = VX_FEN3_TAG(402);
constexpr char kTagWriteSend[] = VX_FEN3_TAG(568);
constexpr char kTagReadSend[] = VX_FEN3_TAG(650);
constexpr char kTagReadCreate[] = VX_FEN3_TAG(703);
constexpr char kTagGetDetectorSend[] = VX_FEN3_TAG(859);
constexpr char kTagGetDetectorCreate[] = VX_FEN3_TAG(914);
// The four puts of the get, in reply order.
const char* const kTagGetDetectorPut[] = {VX_FEN3_TAG(915), VX_FEN3_TAG(916), VX_FEN3_TAG(917), VX_FEN3_TAG(918)};
constexpr char kTagSetDetectorSend[] = VX_FEN3_TAG(988);
constexpr char kTagGetPaSend[] = VX_FEN3_TAG(1096);
constexpr char kTagGetPaCreate[] = VX_FEN3_TAG(1147);
const char* const kTagGetPaPut[] = {VX_FEN3_TAG(1148), VX_FEN3_TAG(1149), VX_FEN3_TAG(1150)};
constexpr char kTagSetPaSend[] = VX_FEN3_TAG(1218);

#undef VX_FEN3_TAG

constexpr HRESULT kErrWriteRefused = static_cast<HRESULT>(0x84173029);
constexpr HRESULT kErrRangeCount = static_cast<HRESULT>(0x84173070);
constexpr HRESULT kErrCalibrationCount = static_cast<HRESULT>(0x84173071);
constexpr HRESULT kErrCalibrationCountDiffers = static_cast<HRESULT>(0x84173072);
constexpr HRESULT kErrNoPowerRange = static_cast<HRESULT>(0x84173073);
constexpr HRESULT kErrNoCalibrationResult = static_cast<HRESULT>(0x84173074);

constexpr unsigned char kItemTuning = 0x59;
constexpr unsigned char kSubBlockTuning = 0x63;
constexpr unsigned char kParameterDetectorControl = 0x5A;
constexpr unsigned char kSubBlockDetectorControl = 0x64;
constexpr unsigned char kParameterPaConfiguration = 0x5B;
constexpr unsigned char kSubBlockPaConfiguration = 0x65;
constexpr unsigned char kSubBlockParameterLength = 0x08;

constexpr long kMaxPowerRanges = 4;
constexpr long kMaxCalibrationResults = 6;
constexpr std::size_t kRangeRecordSize = 12;
constexpr std::size_t kCalibrationRecordSize = 6;

// Reply offsets of the reading methods.
constexpr std::size_t kSubBlockCountIndex = 15;
constexpr std::size_t kSubBlockIdIndex = 16;
constexpr std::size_t kContentIndex = 18;
constexpr std::size_t kTuningSubBlockLengthIndex = 18;
constexpr std::size_t kTuningDataLengthIndex = 20;
constexpr std::size_t kTuningRangeCountIndex = 22;
constexpr std::size_t kTuningCalibrationCountIndex = 23;
constexpr std::size_t kTuningRecordsIndex = 24;
// Payload offsets of the write (frame offset less 8).
constexpr std::size_t kWriteSubBlockLengthAt = 6;
constexpr std::size_t kWriteDataLengthAt = 8;
constexpr std::size_t kWriteCalibrationCountAt = 11;
constexpr std::size_t kWriteSubBlockStart = 4;
constexpr std::size_t kWriteDataStart = 10;

// The status tables of the four kinds of request.
const WlanStatusRow kWriteRows[] = {{0x40, kErrWriteRefused}};
const WlanStatusRow kReadRows[] = {{0x40, kErrRequestFailed}};
const WlanStatusRow kGetRows[] = {{0x40, kErrRequestFailed}, {0x02, kErrStatus02}};
const WlanStatusRow kSetRows[] = {{0x40, kErrRequestFailed}, {0x04, kErrStatus04}};
const WlanStatusTable kWriteStatus = {kWriteRows, 1, kErrUnknownStatus, true};
const WlanStatusTable kReadStatus = {kReadRows, 1, kErrUnknownStatus, true};
const WlanStatusTable kGetStatus = {kGetRows, 2, kErrUnknownStatus, true};
const WlanStatusTable kSetStatus = {kSetRows, 2, kErrUnknownStatus, true};

// The power-range record's bytes in the order of the range's properties (AddPowerRange's).
constexpr std::size_t kRecordByteOfProperty[kRangeRecordSize] = {0, 1, 2, 3, 7, 4, 5, 6, 11, 8, 9, 10};

using RangeGetter = HRESULT (STDMETHODCALLTYPE IWlanFen3TxTuningPowerRangeResult::*)(long*);
const RangeGetter kRangeGetters[kRangeRecordSize] = {
    &IWlanFen3TxTuningPowerRangeResult::get_RangeHighPower,
    &IWlanFen3TxTuningPowerRangeResult::get_RangeLowPower,
    &IWlanFen3TxTuningPowerRangeResult::get_RangeHighPowerCh14,
    &IWlanFen3TxTuningPowerRangeResult::get_RangeLowPowerCh14,
    &IWlanFen3TxTuningPowerRangeResult::get_CalibratedPower,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue1,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue2,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue3,
    &IWlanFen3TxTuningPowerRangeResult::get_CalibratedPowerCh14,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue1Ch14,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue2Ch14,
    &IWlanFen3TxTuningPowerRangeResult::get_TxPaConfigurationValue3Ch14,
};

using CalibrationGetter = HRESULT (STDMETHODCALLTYPE IWlanFen3PaCalibrationResult::*)(long*);
const CalibrationGetter kCalibrationGetters[] = {
    &IWlanFen3PaCalibrationResult::get_Channel,
    &IWlanFen3PaCalibrationResult::get_TxDacOffset11b,
    &IWlanFen3PaCalibrationResult::get_TxDacOffset11g,
    &IWlanFen3PaCalibrationResult::get_TxHighPowerDetectorOffset,
    &IWlanFen3PaCalibrationResult::get_TxLowPowerDetectorOffset,
};

template <class I, class Getter>
unsigned char LowByteOf(I* object, Getter getter)
{
    long value = 0;  // a getter that fails counts as 0
    (object->*getter)(&value);
    return static_cast<unsigned char>(value);
}

void PutU16At(Payload& payload, std::size_t at, std::size_t value)
{
    payload[at] = static_cast<unsigned char>(value >> 8);
    payload[at + 1] = static_cast<unsigned char>(value);
}

// Appends the power ranges and their calibration records of the write; the code of what cannot
// be written otherwise.
HRESULT AppendTuningRecords(IWlanFen3TxTuningPowerRangeResults* values, long rangeCount, Payload* payload)
{
    long firstCount = -1;
    for (long i = 1; i <= rangeCount; ++i) {
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
        if (FAILED(values->get_Item(i, &range)) || !range)
            return kErrNoPowerRange;
        unsigned char record[kRangeRecordSize];
        for (std::size_t p = 0; p < kRangeRecordSize; ++p)
            record[kRecordByteOfProperty[p]] = LowByteOf(range.p, kRangeGetters[p]);
        payload->insert(payload->end(), record, record + kRangeRecordSize);

        ATL::CComPtr<IWlanFen3PaCalibrationResults> results;
        if (FAILED(range->get_PaCalibrationResults(&results)) || !results)
            return kErrNoCalibrationResult;
        long count = -1;
        results->get_Count(&count);
        if (i == 1) {
            if (count < 1 || count > kMaxCalibrationResults)
                return kErrCalibrationCount;
            firstCount = count;
            (*payload)[kWriteCalibrationCountAt] = static_cast<unsigned char>(count);
        } else if (count != firstCount) {
            return kErrCalibrationCountDiffers;
        }
        for (long j = 1; j <= count; ++j) {
            ATL::CComPtr<IWlanFen3PaCalibrationResult> result;
            if (FAILED(results->get_Item(j, &result)) || !result)
                return kErrNoCalibrationResult;
            for (CalibrationGetter getter : kCalibrationGetters)
                payload->push_back(LowByteOf(result.p, getter));
            payload->push_back(0x00);
        }
    }
    return S_OK;
}
}  // namespace

CWlanFen3Tx::CWlanFen3Tx() : m_framing(*this, kFramingTraits), m_transmitter(*this, kTagWlanTxService, nullptr) {}

void CWlanFen3Tx::FinalRelease()
{
    ReleaseAllStreams();
    m_transmitter.Release();
    m_framing.ReleaseConfiguration();
}

// ---- forwarding ----------------------------------------------------------------------------

template <class I, class Call>
HRESULT CWlanFen3Tx::Forward(ATL::CComPtr<I> (HostTransmitter::*pointer)() const, Call&& call)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        const HRESULT hr = m_transmitter.GetWlanTx();
        if (FAILED(hr))
            return Error(hr);
        // A version interface whose query failed when the object was fetched is not called.
        const ATL::CComPtr<I> target = (m_transmitter.*pointer)();
        if (!target)
            return Error(kErrNoTransmitter);
        return call(target.p);
    });
}

STDMETHODIMP CWlanFen3Tx::StartTxPer(IWlanTxPerParameters* parameters)
{
    return Forward(&HostTransmitter::Tx, [&](IWlanTx* tx) { return tx->StartTxPer(parameters); });
}

#define VX_FEN3_FORWARD(Method, pointer, Interface, parameters, arguments)                        \
    STDMETHODIMP CWlanFen3Tx::Method parameters                                                   \
    {                                                                                            \
        CTraceScope trace("CWlanFen3Tx::" #Method, GetLog());                                      \
        return Forward(&HostTransmitter::pointer, [&](Interface* tx) { return tx->Method arguments; }); \
    }

VX_FEN3_FORWARD(StartTxCarrierWave, Tx, IWlanTx, (long channel), (channel))
VX_FEN3_FORWARD(StartTxContinuousWave, Tx, IWlanTx, (long channel, long dataRate, long testLoopType),
                (channel, dataRate, testLoopType))
VX_FEN3_FORWARD(StopTx, Tx, IWlanTx, (), ())
VX_FEN3_FORWARD(CreateTxPerParameters, Tx, IWlanTx, (IWlanTxPerParameters * *parameters), (parameters))
VX_FEN3_FORWARD(SetPowerControlValue, Tx, IWlanTx, (long value), (value))
VX_FEN3_FORWARD(GetPowerControlValue, Tx, IWlanTx, (long* value), (value))
VX_FEN3_FORWARD(GetDetectorValue, Tx, IWlanTx, (long* value), (value))
VX_FEN3_FORWARD(SetDetectorValue, Tx, IWlanTx, (long value), (value))
VX_FEN3_FORWARD(CreateTxBurstRfGains, Tx3, IWlanTx3, (IWlanTxBurstRfGains * *gains), (gains))
VX_FEN3_FORWARD(StartTxBurstTest, Tx2, IWlanTx2, (long channel, IWlanTxBurstRfGains* gains), (channel, gains))
VX_FEN3_FORWARD(StopTxBurstTest, Tx2, IWlanTx2, (IWlanTxBurstDetectorValues * *detectorValues), (detectorValues))
VX_FEN3_FORWARD(SetLadderControl, Tx3, IWlanTx3, (long value), (value))
VX_FEN3_FORWARD(GetLadderControl, Tx3, IWlanTx3, (long* value), (value))

#undef VX_FEN3_FORWARD

// ---- factories -----------------------------------------------------------------------------

STDMETHODIMP CWlanFen3Tx::CreateFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults** values)
{
    CTraceScope trace("CWlanFen3Tx::CreateFen3TxTuningValues", GetLog());
    if (!values)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanFen3TxTuningPowerRangeResults>(values, kTagCreateTuningValues);
        return S_OK;
    });
}

STDMETHODIMP CWlanFen3Tx::CreateFen3PowerDetectorControl(IWlanFen3PowerDetectorControl** control)
{
    CTraceScope trace("CWlanFen3Tx::CreateFen3PowerDetectorControl", GetLog());
    if (!control)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanFen3PowerDetectorControl>(control, kTagCreatePowerDetectorControl);
        return S_OK;
    });
}

STDMETHODIMP CWlanFen3Tx::CreateFen3PaConfiguration(IWlanFen3PaConfiguration** configuration)
{
    CTraceScope trace("CWlanFen3Tx::CreateFen3PaConfiguration", GetLog());
    if (!configuration)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanFen3PaConfiguration>(configuration, kTagCreatePaConfiguration);
        return S_OK;
    });
}

// ---- own requests --------------------------------------------------------------------------

template <class Build>
HRESULT CWlanFen3Tx::Fen3Request(unsigned char subId, const WlanStatusTable& statusTable, const char* sendTag,
                                 Build&& build, Ozm::Communication::CDravikMessage& request,
                                 Ozm::Communication::CDravikMessage& reply)
{
    long wlanType = 0;
    long accessType = kAccessTypeNotSet;
    const HRESULT typeHr = m_framing.GetWlanType(&wlanType, &accessType);
    if (FAILED(typeHr))
        return typeHr;
    request.SetLinkHeaderByte(kResourceIndex, ResourceForAccessType(accessType));
    Payload payload;
    const HRESULT coded = build(m_framing.NextTransactionNumber(), &payload);
    if (FAILED(coded))
        return Error(coded);
    request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));
    m_framing.Exchange(request, reply, sendTag);

    const CReplyView view(reply);
    const unsigned char messageId = view.U8(kMessageIdIndex);
    const unsigned char replySubId = view.U8(kSubIdIndex);
    if (messageId != kReplyMessageId || replySubId != static_cast<unsigned char>(subId + 1)) {
        if (messageId == kCommonErrorMessageId && replySubId == kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    }
    // A reply that ends before its status byte has no status to pass.
    if (!view.Holds(kStatusIndex, 1))
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    const unsigned char status = view.U8(kStatusIndex);
    bool hasOwnRow = true;
    const HRESULT statusHr = statusTable.Lookup(status, &hasOwnRow);
    if (statusHr == S_OK)
        return S_OK;
    if (!hasOwnRow)
        return m_framing.ReplyErrorWithText(statusHr, m_framing.GetStatusInfo(status), request, reply);
    return m_framing.ReplyError(statusHr, request, reply);
}

STDMETHODIMP CWlanFen3Tx::WriteFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults* values)
{
    CTraceScope trace("CWlanFen3Tx::WriteFen3TxTuningValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagWriteSecurity);
        if (!values)
            return Error(kErrNullPointer);
        long rangeCount = -1;
        values->get_Count(&rangeCount);
        if (rangeCount < 1 || rangeCount > kMaxPowerRanges)
            return Error(kErrRangeCount);

        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        return Fen3Request(
            kSubIdWriteDataItem, kWriteStatus, kTagWriteSend,
            [&](unsigned char transaction, Payload* payload) {
                payload->reserve(kWriteSubBlockStart + 200);
                payload->assign({transaction, kRequestMessageId, kSubIdWriteDataItem, 0x01, kSubBlockTuning, 0x00,
                                 0x00, 0x00, 0x00, 0x00, static_cast<unsigned char>(rangeCount), 0x00});
                const HRESULT hr = AppendTuningRecords(values, rangeCount, payload);
                if (FAILED(hr))
                    return hr;
                const std::size_t written = payload->size();
                const std::size_t subBlockLength = (written - kWriteSubBlockStart + 3) / 4 * 4;
                payload->resize(kWriteSubBlockStart + subBlockLength, 0x00);
                PutU16At(*payload, kWriteDataLengthAt, written - kWriteDataStart);
                PutU16At(*payload, kWriteSubBlockLengthAt, subBlockLength);
                return S_OK;
            },
            request, reply);
    });
}

STDMETHODIMP CWlanFen3Tx::ReadFen3TxTuningValues(IWlanFen3TxTuningPowerRangeResults** values)
{
    CTraceScope trace("CWlanFen3Tx::ReadFen3TxTuningValues", GetLog());
    if (!values)
        return Error(kErrNullPointer);
    *values = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr = Fen3Request(
            kSubIdReadDataItem, kReadStatus, kTagReadSend,
            [](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdReadDataItem, kItemTuning};
                return S_OK;
            },
            request, reply);
        if (FAILED(hr))
            return hr;
        return DecodeTuningValues(request, reply, values);
    });
}

HRESULT CWlanFen3Tx::DecodeTuningValues(Ozm::Communication::CDravikMessage& request,
                                        Ozm::Communication::CDravikMessage& reply,
                                        IWlanFen3TxTuningPowerRangeResults** values)
{
    const CReplyView view(reply);
    if (!view.Holds(0, kSubBlockIdIndex + 1) || view.U8(kSubBlockCountIndex) != 0x01 ||
        view.U8(kSubBlockIdIndex) != kSubBlockTuning)
        return Error(kErrReplyContent);
    if (view.U16(kTuningSubBlockLengthIndex) < view.U16(kTuningDataLengthIndex) + 6)
        return m_framing.ReplyError(kErrReplyContent, request, reply);
    const std::size_t rangeCount = view.U8(kTuningRangeCountIndex);
    const std::size_t resultCount = view.U8(kTuningCalibrationCountIndex);
    // The records are read only from bytes that came.
    const std::size_t rangeSize = kRangeRecordSize + kCalibrationRecordSize * resultCount;
    if (!view.Holds(kTuningRecordsIndex, rangeCount * rangeSize))
        return m_framing.ReplyError(kErrReplyContent, request, reply);

    ATL::CComPtr<IWlanFen3TxTuningPowerRangeResults> created;
    Ozm::ThrowIfFailed(CreateFen3TxTuningValues(&created), kTagReadCreate);
    auto fail = [&](HRESULT hr) {
        created->Clear();
        return Error(hr);
    };
    std::size_t at = kTuningRecordsIndex;
    for (std::size_t i = 0; i < rangeCount; ++i) {
        long v[kRangeRecordSize];
        for (std::size_t p = 0; p < kRangeRecordSize; ++p)
            v[p] = view.U8(at + kRecordByteOfProperty[p]);
        at += kRangeRecordSize;
        HRESULT hr = created->AddPowerRange(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
        if (FAILED(hr))
            return fail(hr);
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
        ATL::CComPtr<IWlanFen3PaCalibrationResults> results;
        hr = created->get_Item(static_cast<long>(i + 1), &range);
        if (SUCCEEDED(hr))
            hr = range->get_PaCalibrationResults(&results);
        if (FAILED(hr))
            return fail(hr);
        for (std::size_t j = 0; j < resultCount; ++j, at += kCalibrationRecordSize) {
            auto offset = [&](std::size_t k) { return static_cast<long>(static_cast<signed char>(view.U8(at + k))); };
            hr = results->Add(view.U8(at), offset(1), offset(2), offset(3), offset(4));
            if (FAILED(hr))
                return fail(hr);
        }
    }
    *values = created.Detach();
    return S_OK;
}

HRESULT CWlanFen3Tx::GetParameter(unsigned char parameterId, unsigned char subBlockId, bool contentErrorInserts,
                                  const char* sendTag, Ozm::Communication::CDravikMessage& request,
                                  Ozm::Communication::CDravikMessage& reply)
{
    const HRESULT hr = Fen3Request(
        kSubIdGetParameter, kGetStatus, sendTag,
        [&](unsigned char transaction, Payload* payload) {
            *payload = {transaction, kRequestMessageId, kSubIdGetParameter, parameterId};
            return S_OK;
        },
        request, reply);
    if (FAILED(hr))
        return hr;
    // Fixed offsets: a byte that did not come reads as 0.
    const CReplyView view(reply);
    if (view.Holds(0, kStatusIndex + 1) && view.U8(kSubBlockCountIndex) == 0x01 && view.U8(kSubBlockIdIndex) == subBlockId)
        return S_OK;
    return contentErrorInserts ? m_framing.ReplyError(kErrReplyContent, request, reply) : Error(kErrReplyContent);
}

HRESULT CWlanFen3Tx::SetParameter(unsigned char subBlockId, const unsigned char (&content)[6], const char* sendTag)
{
    Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
    return Fen3Request(
        kSubIdSetParameter, kSetStatus, sendTag,
        [&](unsigned char transaction, Payload* payload) {
            *payload = {transaction, kRequestMessageId, kSubIdSetParameter, 0x01, subBlockId, kSubBlockParameterLength};
            payload->insert(payload->end(), std::begin(content), std::end(content));
            return S_OK;
        },
        request, reply);
}

STDMETHODIMP CWlanFen3Tx::GetFen3PowerDetectorControl(IWlanFen3PowerDetectorControl** control)
{
    CTraceScope trace("CWlanFen3Tx::GetFen3PowerDetectorControl", GetLog());
    if (!control)
        return Error(kErrNullPointer);
    *control = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr = GetParameter(kParameterDetectorControl, kSubBlockDetectorControl, true, kTagGetDetectorSend,
                                        request, reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        ATL::CComPtr<IWlanFen3PowerDetectorControl> created;
        Ozm::ThrowIfFailed(CreateFen3PowerDetectorControl(&created), kTagGetDetectorCreate);
        Ozm::ThrowIfFailed(created->put_TxDac(view.U8(kContentIndex)), kTagGetDetectorPut[0]);
        Ozm::ThrowIfFailed(created->put_TxPowerDetectorHigh(view.U8(kContentIndex + 1)), kTagGetDetectorPut[1]);
        Ozm::ThrowIfFailed(created->put_TxPowerDetectorLow(view.U8(kContentIndex + 2)), kTagGetDetectorPut[2]);
        Ozm::ThrowIfFailed(created->put_TxPowerDetectorRange(view.U8(kContentIndex + 3)), kTagGetDetectorPut[3]);
        *control = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanFen3Tx::SetFen3PowerDetectorControl(IWlanFen3PowerDetectorControl* control)
{
    CTraceScope trace("CWlanFen3Tx::SetFen3PowerDetectorControl", GetLog());
    if (!control)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        const unsigned char content[6] = {
            LowByteOf(control, &IWlanFen3PowerDetectorControl::get_TxDac),
            LowByteOf(control, &IWlanFen3PowerDetectorControl::get_TxPowerDetectorHigh),
            LowByteOf(control, &IWlanFen3PowerDetectorControl::get_TxPowerDetectorLow),
            LowByteOf(control, &IWlanFen3PowerDetectorControl::get_TxPowerDetectorRange),
            0x00,
            0x00};
        return SetParameter(kSubBlockDetectorControl, content, kTagSetDetectorSend);
    });
}

STDMETHODIMP CWlanFen3Tx::GetFen3PaConfiguration(IWlanFen3PaConfiguration** configuration)
{
    CTraceScope trace("CWlanFen3Tx::GetFen3PaConfiguration", GetLog());
    if (!configuration)
        return Error(kErrNullPointer);
    *configuration = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr =
            GetParameter(kParameterPaConfiguration, kSubBlockPaConfiguration, false, kTagGetPaSend, request, reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        ATL::CComPtr<IWlanFen3PaConfiguration> created;
        Ozm::ThrowIfFailed(CreateFen3PaConfiguration(&created), kTagGetPaCreate);
        Ozm::ThrowIfFailed(created->put_TxPaConfigurationValue1(view.U8(kContentIndex)), kTagGetPaPut[0]);
        Ozm::ThrowIfFailed(created->put_TxPaConfigurationValue2(view.U8(kContentIndex + 1)), kTagGetPaPut[1]);
        Ozm::ThrowIfFailed(created->put_TxPaConfigurationValue3(view.U8(kContentIndex + 2)), kTagGetPaPut[2]);
        *configuration = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanFen3Tx::SetFen3PaConfiguration(IWlanFen3PaConfiguration* configuration)
{
    CTraceScope trace("CWlanFen3Tx::SetFen3PaConfiguration", GetLog());
    if (!configuration)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        const unsigned char content[6] = {
            LowByteOf(configuration, &IWlanFen3PaConfiguration::get_TxPaConfigurationValue1),
            LowByteOf(configuration, &IWlanFen3PaConfiguration::get_TxPaConfigurationValue2),
            LowByteOf(configuration, &IWlanFen3PaConfiguration::get_TxPaConfigurationValue3),
            0x00,
            0x00,
            0x00};
        return SetParameter(kSubBlockPaConfiguration, content, kTagSetPaSend);
    });
}
