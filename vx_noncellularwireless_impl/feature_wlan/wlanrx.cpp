/*
 * Each receiver method checks its arguments, sends a request to the phone's WLAN module and hands
 * a decoded value or an object back through its out parameter; creating an empty tuning object is
 * the one call that needs no phone. Requests without fields share one helper that throws on
 * failure, both packet-error-rate starts share another that changes the receive time-out, and the
 * RSSI reading passes the stream to a helper of its own. The payload builders run as callbacks
 * because the framing supplies the transaction number. The framing member is the only state an
 * object keeps here, so no measured value is cached between calls. A failure leaves a method
 * either as a thrown, tagged error or as a returned HRESULT.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanrx.h"

#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxresults.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

using namespace vx::wlan;
using Ozm::Communication::CDravikMessage;

namespace {
// The number is an argument turned into text, not the current source line, so moving code leaves
// the tags unchanged. VX_WLANRX_TAG(183) becomes the literal "feature_wlan\wlanrx(183) : Warning:
// " at compile time, which lets the tags be constexpr.
#define VX_WLANRX_TAG(line) "feature_wlan\\wlanrx(" #line ") : Warning: "

// Filled by position, so the values must stay in the order of the WlanFramingTraits fields. It is
// a namespace-scope constant and therefore serves every CWlanRx object.
const WlanFramingTraits kFramingTraits = {"CWlanRx", VX_WLANRX_TAG(1108), &StandardStatusTable(), true, false};

constexpr char kTagSignalQualityNull[] = VX_WLANRX_TAG(183);
// Each WlanRequestTags set is filled by position too; swapping two entries would still compile but
// would attach the wrong tag to a failing step.
constexpr WlanRequestTags kSignalQualityTags = {VX_WLANRX_TAG(187), VX_WLANRX_TAG(210), VX_WLANRX_TAG(213),
                                                VX_WLANRX_TAG(215)};
constexpr char kTagSignalStrengthNull[] = VX_WLANRX_TAG(229);
constexpr WlanRequestTags kSignalStrengthTags = {VX_WLANRX_TAG(233), VX_WLANRX_TAG(256), VX_WLANRX_TAG(259),
                                                 VX_WLANRX_TAG(261)};
constexpr char kTagStartRxPerChannel[] = VX_WLANRX_TAG(276);
constexpr WlanRequestTags kStartRxPerTags = {VX_WLANRX_TAG(286), VX_WLANRX_TAG(322), VX_WLANRX_TAG(327),
                                             VX_WLANRX_TAG(329)};
constexpr char kTagStartRxPerSetTimeout[] = VX_WLANRX_TAG(320);
constexpr char kTagStartRxPerRestoreTimeout[] = VX_WLANRX_TAG(324);
constexpr char kTagYodRxPerBand0[] = VX_WLANRX_TAG(349);
constexpr char kTagYodRxPerBand1[] = VX_WLANRX_TAG(352);
constexpr char kTagYodRxPerBand2[] = VX_WLANRX_TAG(355);
constexpr WlanRequestTags kYodRxPerTags = {VX_WLANRX_TAG(371), VX_WLANRX_TAG(426), VX_WLANRX_TAG(431),
                                           VX_WLANRX_TAG(433)};
constexpr char kTagYodRxPerSetTimeout[] = VX_WLANRX_TAG(424);
constexpr char kTagYodRxPerRestoreTimeout[] = VX_WLANRX_TAG(428);
constexpr char kTagRxPerResultsNull[] = VX_WLANRX_TAG(445);
constexpr WlanRequestTags kRxPerResultsTags = {VX_WLANRX_TAG(449), VX_WLANRX_TAG(472), VX_WLANRX_TAG(475),
                                               VX_WLANRX_TAG(477)};
constexpr char kTagRxPerResultsCreate[] = VX_WLANRX_TAG(480);
constexpr char kTagRxPerResultsStore[] = VX_WLANRX_TAG(485);
constexpr WlanRequestTags kStopRxTags = {VX_WLANRX_TAG(510), VX_WLANRX_TAG(533), VX_WLANRX_TAG(536),
                                         VX_WLANRX_TAG(538)};
constexpr WlanRequestTags kClearRxPerResultTags = {VX_WLANRX_TAG(551), VX_WLANRX_TAG(574), VX_WLANRX_TAG(577),
                                                   VX_WLANRX_TAG(579)};
constexpr char kTagReadTuningNull[] = VX_WLANRX_TAG(592);
constexpr WlanRequestTags kReadTuningTags = {VX_WLANRX_TAG(596), VX_WLANRX_TAG(620), VX_WLANRX_TAG(623),
                                             VX_WLANRX_TAG(625)};
constexpr char kTagReadTuningA[] = VX_WLANRX_TAG(641);
constexpr char kTagReadTuningB[] = VX_WLANRX_TAG(652);
constexpr char kTagReadTuningC[] = VX_WLANRX_TAG(655);
constexpr char kTagWriteTuningSecurity[] = VX_WLANRX_TAG(673);
constexpr char kTagWriteTuningNull[] = VX_WLANRX_TAG(675);
constexpr WlanRequestTags kWriteTuningTags = {VX_WLANRX_TAG(699), VX_WLANRX_TAG(733), VX_WLANRX_TAG(736),
                                              VX_WLANRX_TAG(738)};
constexpr char kTagReadRssiSecurity[] = VX_WLANRX_TAG(756);
constexpr char kTagReadRssiNull[] = VX_WLANRX_TAG(758);
constexpr char kTagReadRssiTypeQuery[] = VX_WLANRX_TAG(762);
constexpr char kTagReadRssiSend[] = VX_WLANRX_TAG(775);
constexpr char kTagCreateTuningNull[] = VX_WLANRX_TAG(818);
constexpr char kTagCreateTuning[] = VX_WLANRX_TAG(821);
constexpr char kTagStartRssiBand0[] = VX_WLANRX_TAG(967);
constexpr char kTagStartRssiBand1[] = VX_WLANRX_TAG(970);
constexpr char kTagStartRssiBand2[] = VX_WLANRX_TAG(973);
constexpr WlanRequestTags kStartRssiTags = {VX_WLANRX_TAG(982), VX_WLANRX_TAG(1009), VX_WLANRX_TAG(1012),
                                            VX_WLANRX_TAG(1014)};
constexpr char kTagRssiResultNull[] = VX_WLANRX_TAG(1027);
constexpr WlanRequestTags kRssiResultTags = {VX_WLANRX_TAG(1031), VX_WLANRX_TAG(1054), VX_WLANRX_TAG(1056),
                                             VX_WLANRX_TAG(1058)};

#undef VX_WLANRX_TAG

// Signal quality and strength: one unsigned byte.
constexpr unsigned int kSignalValueIndex = 12;

// Both ends are inclusive. Only the StartRxPer without a band uses this range; the other one asks
// ChannelInBand.
constexpr long kRxPerFirstChannel = 1;
constexpr long kRxPerLastChannel = 14;

// The channel check of a band: a channel outside it is an argument failure with the band's tag;
// a band that does not exist is false (reported by the caller).
bool CheckBandChannel(long band, long channel, const char* const (&bandTags)[3])
{
    // This test must come first because band indexes bandTags below. The array has three entries,
    // so BandKnown may accept nothing outside 0 to 2 unless the tag arrays grow with it.
    if (!BandKnown(band))
        return false;
    // The tag is looked up even when the channel is good, since arguments are evaluated before the
    // call.
    Ozm::ThrowHrIfFalse(ChannelInBand(band, channel), kErrChannel, bandTags[band]);
    return true;
}

// The position is the band number: band 2 takes the third tag. The same holds for the RSSI tags
// below.
constexpr const char* kYodRxPerBandTags[3] = {kTagYodRxPerBand0, kTagYodRxPerBand1, kTagYodRxPerBand2};
constexpr const char* kStartRssiBandTags[3] = {kTagStartRssiBand0, kTagStartRssiBand1, kTagStartRssiBand2};

// A value the caller's tuning object did not deliver counts as 0.
long TuningValue(IWlanRssiTuningResult* result, HRESULT (STDMETHODCALLTYPE IWlanRssiTuningResult::*get)(long*))
{
    long value = 0;
    // The value is reset on failure because a getter may have written to it before failing. The
    // resulting 0 then goes through the caller's range check like any delivered value.
    if (FAILED((result->*get)(&value)))
        value = 0;
    return value;
}
}  // namespace

// The framing receives this object while it is still under construction. The base classes are
// complete by then, because members are initialised after them.
CWlanRx::CWlanRx() : m_framing(*this, kFramingTraits) {}

// ATL calls this when the last reference is gone but before the destructor runs, so m_framing and
// the base classes can still be used.
void CWlanRx::FinalRelease()
{
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

STDMETHODIMP CWlanRx::GetSignalQuality(long* quality)
{
    CTraceScope trace("CWlanRx::GetSignalQuality", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // A null pointer is refused before anything is sent. The caller's variable is written only
        // after the request has succeeded, so a failure leaves it unchanged.
        Ozm::ThrowHrIfFalse(quality != nullptr, kErrNullPointer, kTagSignalQualityNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        CommandRequest(kSubIdSignalQuality, kSignalQualityTags, request, reply);
        *quality = reply.ByteAt(kSignalValueIndex);
        return S_OK;
    });
}

STDMETHODIMP CWlanRx::GetSignalStrength(long* strength)
{
    CTraceScope trace("CWlanRx::GetSignalStrength", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(strength != nullptr, kErrNullPointer, kTagSignalStrengthNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        CommandRequest(kSubIdSignalStrength, kSignalStrengthTags, request, reply);
        *strength = reply.ByteAt(kSignalValueIndex);
        return S_OK;
    });
}

// The caller owns both messages, so it can still decode the reply after this returns. Returning at
// all means success, which is why callers read the reply without a further check.
void CWlanRx::CommandRequest(unsigned char subId, const WlanRequestTags& tags, CDravikMessage& request,
                             CDravikMessage& reply)
{
    // A command of no fields can always be coded, so the request either succeeds or throws.
    m_framing.Request(
        subId, tags,
        [subId](unsigned char transaction, Payload* payload) {
            *payload = BuildCommandPayload(transaction, subId);
            return S_OK;
        },
        request, reply);
}

// Both starts use the same sub id and differ only in payload, tags and argument checks. The
// builder is a template parameter so that each start can pass its own lambda, and the HRESULT
// result leaves room for a builder that can fail.
template <class Build>
HRESULT CWlanRx::StartRxPerRequest(const WlanRequestTags& tags, const TimeoutTags& timeoutTags, Build&& build)
{
    CDravikMessage request(GetLog()), reply(GetLog());
    return m_framing.RequestWith(
        kSubIdStartRxPer, tags, std::forward<Build>(build),
        [&](Ozm::Communication::CMessage& sent, Ozm::Communication::CMessage& received) {
            // The local shared pointer keeps the stream alive for the whole exchange. It is
            // declared before the time-out object, which refers to the stream, and is therefore
            // destroyed after it.
            std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
            // This has to precede SendReceive, or the start would be awaited on the stream's
            // previous time-out.
            Ozm::Communication::CReceiveTimeout timeout(*stream, kRxPerStartTimeoutMs, timeoutTags.set, GetLog());
            // A failed exchange throws here, so the explicit Restore with its own tag is reached
            // only after a successful one.
            Ozm::ThrowIfFailed(stream->SendReceive(sent, received), tags.send, GetLog());
            timeout.Restore(timeoutTags.restore);
        },
        request, reply);
}

STDMETHODIMP CWlanRx::StartRxPer(long channel, long sequenceNumberingMode)
{
    CTraceScope trace("CWlanRx::StartRxPer", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Channels 1 and 14 pass, while 0 and 15 throw kErrChannel before any request is built.
        Ozm::ThrowHrIfFalse(channel >= kRxPerFirstChannel && channel <= kRxPerLastChannel, kErrChannel,
                            kTagStartRxPerChannel);
        unsigned char modeCode = 0;
        // The caller's mode is translated up front, so an unknown one costs no traffic. modeCode
        // is meaningful only when this returns true.
        if (!SequenceNumberingCode(sequenceNumberingMode, &modeCode))
            return Error(kErrSequenceNumberingMode);
        // The builder captures locals by reference, so it must run before this call returns and
        // must not be stored.
        return StartRxPerRequest(kStartRxPerTags, {kTagStartRxPerSetTimeout, kTagStartRxPerRestoreTimeout},
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildRxPerPayload(transaction, channel, modeCode);
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanRx::StartRxPer(long band, long channel, long sequenceNumberingMode, BSTR macAddress)
{
    CTraceScope trace("CWlanRx::StartRxPer", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Two different failures come out of this check: an unknown band returns kErrBand, whereas
        // a known band with a channel outside it throws kErrChannel.
        if (!CheckBandChannel(band, channel, kYodRxPerBandTags))
            return Error(kErrBand);
        unsigned char modeCode = 0;
        if (!SequenceNumberingCode(sequenceNumberingMode, &modeCode))
            return Error(kErrSequenceNumberingMode);
        // A null address counts as length 0, but the null pointer itself is still passed on, so
        // the builder has to go by the length before it reads characters.
        const std::size_t macLength = macAddress ? SysStringLen(macAddress) : 0;
        return StartRxPerRequest(kYodRxPerTags, {kTagYodRxPerSetTimeout, kTagYodRxPerRestoreTimeout},
                                 [&](unsigned char transaction, Payload* payload) {
                                     // Unlike the other builders here, this one can fail, so its
                                     // HRESULT is handed on in place of a fixed S_OK.
                                     return BuildYodRxPerPayload(transaction, band, channel, modeCode, macAddress,
                                                                 macLength, payload);
                                 });
    });
}

STDMETHODIMP CWlanRx::GetRxPerResults(IWlanRxPerResults** results)
{
    CTraceScope trace("CWlanRx::GetRxPerResults", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The check must precede the clearing of the out pointer below. From then on, a failure
        // leaves the caller with null, never with a half-filled object.
        Ozm::ThrowHrIfFalse(results != nullptr, kErrNullPointer, kTagRxPerResultsNull);
        *results = nullptr;
        CDravikMessage request(GetLog()), reply(GetLog());
        CommandRequest(kSubIdGetRxPerResults, kRxPerResultsTags, request, reply);

        // The reply is decoded into plain fields before the result object exists, so creating that
        // object happens only after an accepted reply.
        const RxPerFields fields = DecodeRxPerResults(reply);
        IWlanRxPerResults* raw = nullptr;
        CWlanRxPerResults* object = nullptr;
        // The creation returns the interface in raw, and the callback records the concrete object
        // behind it for the setters below. Both point to the same instance; object holds no
        // reference and is valid only while created does.
        vx::CreateValueObject<CWlanRxPerResults>(&raw, kTagRxPerResultsCreate, nullptr,
                                                 [&](CWlanRxPerResults& value) { object = &value; });
        ATL::CComPtr<IWlanRxPerResults> created;
        // Attach takes over the existing reference without adding one. If a setter below throws,
        // the smart pointer releases the object.
        created.Attach(raw);
        // All ten setters share one tag, so a logged failure does not tell which field was
        // refused.
        Ozm::ThrowIfFailed(object->put_FramesReceived(fields.framesReceived), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_FramesLost(fields.framesLost), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_FcsErrors(fields.fcsErrors), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_PlcpErrors(fields.plcpErrors), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_SnrMinimum(fields.snrMinimum), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_SnrMaximum(fields.snrMaximum), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_SnrCurrent(fields.snrCurrent), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_RxLevelMinimum(fields.rxLevelMinimum), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_RxLevelMaximum(fields.rxLevelMaximum), kTagRxPerResultsStore);
        Ozm::ThrowIfFailed(object->put_RxLevelCurrent(fields.rxLevelCurrent), kTagRxPerResultsStore);
        // Handed out only once it is complete.
        *results = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanRx::StopRx()
{
    CTraceScope trace("CWlanRx::StopRx", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CDravikMessage request(GetLog()), reply(GetLog());
        // The reply carries nothing the caller needs. Its messages exist because CommandRequest
        // requires them, and a failure has already been thrown before S_OK is returned.
        CommandRequest(kSubIdStopRx, kStopRxTags, request, reply);
        return S_OK;
    });
}

STDMETHODIMP CWlanRx::ClearRxPerResult()
{
    CTraceScope trace("CWlanRx::ClearRxPerResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CDravikMessage request(GetLog()), reply(GetLog());
        CommandRequest(kSubIdClearRxPerResult, kClearRxPerResultTags, request, reply);
        return S_OK;
    });
}

// The type is queried here rather than left to the framing because the decoder needs the WLAN type
// as well. RequestAs then takes the access type from that same query, so request and decoding rest
// on one answer.
STDMETHODIMP CWlanRx::ReadRssiTuningResult(IWlanRssiTuningResult** result)
{
    CTraceScope trace("CWlanRx::ReadRssiTuningResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagReadTuningNull);
        *result = nullptr;
        // The WLAN type decides how tuning value B is read.
        long wlanType = 0;
        long accessType = kAccessTypeNotSet;
        // This must succeed before the request: accessType goes into RequestAs and wlanType into
        // DecodeRssiTuning.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(&wlanType, &accessType), kReadTuningTags.typeQuery, GetLog());
        CDravikMessage request(GetLog()), reply(GetLog());
        m_framing.RequestAs(accessType, kSubIdReadDataItem, kReadTuningTags,
                            [](unsigned char transaction, Payload* payload) {
                                *payload = BuildReadRssiTuningPayload(transaction);
                                return S_OK;
                            },
                            request, reply);

        RssiTuningFields fields;
        // A reply can pass the framing and still hold content that does not decode. That is
        // reported with both messages, and the caller's pointer stays null.
        if (!DecodeRssiTuning(reply, wlanType, &fields))
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        ATL::CComPtr<IWlanRssiTuningResult> created;
        // This public method has a method boundary of its own, so its failure arrives as an
        // HRESULT and is passed on unchanged.
        const HRESULT hr = CreateRssiTuningResult(&created);
        if (FAILED(hr))
            return hr;
        // Here each value has its own tag, so a failure shows which of the three was refused.
        Ozm::ThrowIfFailed(created->put_RssiValueA(fields.a), kTagReadTuningA);
        Ozm::ThrowIfFailed(created->put_RssiValueB(fields.b), kTagReadTuningB);
        Ozm::ThrowIfFailed(created->put_RssiValueC(fields.c), kTagReadTuningC);
        *result = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanRx::WriteRssiTuningResult(IWlanRssiTuningResult* result)
{
    CTraceScope trace("CWlanRx::WriteRssiTuningResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The security check comes before the argument check and before the caller's object is
        // touched.
        CheckSecurity(kTagWriteTuningSecurity);
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagWriteTuningNull);
        // Each value is read once into a local, so the numbers that are range-checked are exactly
        // those written to the phone.
        const long a = TuningValue(result, &IWlanRssiTuningResult::get_RssiValueA);
        const long b = TuningValue(result, &IWlanRssiTuningResult::get_RssiValueB);
        const long c = TuningValue(result, &IWlanRssiTuningResult::get_RssiValueC);
        // A and C share one range and B has another. A single value out of range rejects the whole
        // write, so no partial set is sent.
        if (!IsRssiValueAOrCInRange(a) || !IsRssiValueBInRange(b) || !IsRssiValueAOrCInRange(c))
            return Error(kErrRssiTuningValue);
        // This form of Request takes no message objects, as the reply holds nothing to decode; its
        // result becomes the method's result.
        return m_framing.Request(kSubIdWriteDataItem, kWriteTuningTags, [&](unsigned char transaction, Payload* payload) {
            *payload = BuildWriteRssiTuningPayload(transaction, a, b, c);
            return S_OK;
        });
    });
}

// Callers get an object here to fill and pass to WriteRssiTuningResult, and ReadRssiTuningResult
// uses the same method for its own result.
STDMETHODIMP CWlanRx::CreateRssiTuningResult(IWlanRssiTuningResult** result)
{
    CTraceScope trace("CWlanRx::CreateRssiTuningResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, kTagCreateTuningNull);
        vx::CreateValueObject<CWlanRssiTuningResult>(result, kTagCreateTuning);
        return S_OK;
    });
}

STDMETHODIMP CWlanRx::ReadRssi(long* rssi)
{
    CTraceScope trace("CWlanRx::ReadRssi", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagReadRssiSecurity);
        Ozm::ThrowHrIfFalse(rssi != nullptr, kErrNullPointer, kTagReadRssiNull);
        long accessType = kAccessTypeNotSet;
        // Only the access type matters for this reading, so null is passed for the WLAN type. The
        // query must come first because ReadRssiReading is given its answer.
        Ozm::ThrowIfFailed(m_framing.GetWlanType(nullptr, &accessType), kTagReadRssiTypeQuery, GetLog());
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        // The framing's Request is not used: the helper works directly on the stream with its own
        // status table and writes the reading through rssi. The local shared pointer keeps the
        // stream alive until it returns.
        return ReadRssiReading(*stream, *this, RxEktStatusTable(), accessType, kTagReadRssiSend, GetLog(), rssi);
    });
}

STDMETHODIMP CWlanRx::StartRssi(long band, long channel)
{
    CTraceScope trace("CWlanRx::StartRssi", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The band rules are those of the StartRxPer with a band, but with tags of this method's
        // own, so a log tells the two apart.
        if (!CheckBandChannel(band, channel, kStartRssiBandTags))
            return Error(kErrBand);
        return m_framing.Request(kSubIdStartRssi, kStartRssiTags, [&](unsigned char transaction, Payload* payload) {
            *payload = BuildStartRssiPayload(transaction, band, channel);
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanRx::GetRssiResult(long* rssi)
{
    CTraceScope trace("CWlanRx::GetRssiResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(rssi != nullptr, kErrNullPointer, kTagRssiResultNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        // A failed request throws here, so rssi is written only from an accepted reply. This
        // object keeps no record of whether StartRssi ran before.
        CommandRequest(kSubIdGetRssiResult, kRssiResultTags, request, reply);
        *rssi = DecodeRssiResult(reply);
        return S_OK;
    });
}
