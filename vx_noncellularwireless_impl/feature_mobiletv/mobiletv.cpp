/*
 * Builds the mobile TV requests byte by byte and turns the answers into result objects. A start
 * checks its arguments, clears the default stream and sends without waiting; a later wait takes a
 * reply from the same stream, judges it with CheckReply and unpacks it with ReadResults. The two
 * halves share the last start's resource name and dump, kept under a lock so that a wait's error
 * text can show what was asked. Power-off sends and receives in one exchange and needs none of
 * that state. The waits do not test which start a reply belongs to, so callers pair each start
 * with its own wait.
 */
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletv.h"

#include <array>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvcodes.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvconfiguration.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvresults.h"

using namespace vx::mobiletv;
using Ozm::Communication::CMessage;

namespace {
// The number is passed as a literal and turned into text, so a tag such as "mobiletv.cpp(141)"
// stays the same when the code below moves.
#define VX_MOBILETV_TAG(line) "feature_mobiletv\\mobiletv.cpp(" #line ") : Warning: "

constexpr char kTagTuneClear[] = VX_MOBILETV_TAG(141);
constexpr char kTagTuneSend[] = VX_MOBILETV_TAG(142);
constexpr char kTagMeasureNull[] = VX_MOBILETV_TAG(168);
constexpr char kTagMeasureCount[] = VX_MOBILETV_TAG(171);
constexpr char kTagMeasureItem[] = VX_MOBILETV_TAG(176);
constexpr char kTagMeasureItemNull[] = VX_MOBILETV_TAG(177);
constexpr char kTagMeasureType[] = VX_MOBILETV_TAG(178);
constexpr char kTagMeasureParams[] = VX_MOBILETV_TAG(183);
constexpr char kTagMeasureSignals[] = VX_MOBILETV_TAG(190);
constexpr char kTagMeasureSampleCount[] = VX_MOBILETV_TAG(191);
constexpr char kTagMeasureClear[] = VX_MOBILETV_TAG(226);
constexpr char kTagMeasureSend[] = VX_MOBILETV_TAG(227);
constexpr char kTagWaitNull[] = VX_MOBILETV_TAG(262);
constexpr char kTagWaitTimeout[] = VX_MOBILETV_TAG(268);
constexpr char kTagWaitReceive[] = VX_MOBILETV_TAG(270);
constexpr char kTagWaitRestore[] = VX_MOBILETV_TAG(276);
constexpr char kTagWaitCreate[] = VX_MOBILETV_TAG(287);
constexpr char kTagPowerOffSend[] = VX_MOBILETV_TAG(364);
constexpr char kTagConfigurationNull[] = VX_MOBILETV_TAG(412);
constexpr char kTagConfigurationCreate[] = VX_MOBILETV_TAG(415);

#undef VX_MOBILETV_TAG

constexpr char kTooManyConfigurations[] = "a measurement takes at most 20 configurations";

// A byte of a reply, 0 past what arrived.
unsigned char At(CReceivedReply& reply, unsigned int index)
{
    return index < reply.Received() ? reply.ByteAt(index) : 0;
}

// The cast to short makes the 16-bit word signed before it widens to long: 0xFFFF comes out as -1,
// not 65535. A byte past what arrived counts as 0, so the caller has to check the length first if
// that matters.
long SignedWordAt(CReceivedReply& reply, unsigned int index)
{
    return static_cast<short>(MakeWord16(At(reply, index), At(reply, index + 1)));
}

// The type of a configuration item must be CMMB; the text of that refusal has no inserts.
HRESULT CheckConfigurationType(IMobileTvSignalQualityConfiguration* item, const CErrorHandlerBase& errors)
{
    // Two ways out: a getter that fails is thrown, while a type other than CMMB comes back as a
    // failed HRESULT. Callers must therefore test the return value as well.
    LONG type = 0;
    Ozm::ThrowIfFailed(item->get_Type(&type), kTagMeasureType);
    return type == kCmmbType ? S_OK : errors.Error(kErrConfigurationType);
}

using ParameterGetter = HRESULT (STDMETHODCALLTYPE ICmmbSignalQualityParams::*)(LONG*);
// The order of this table is the order of the parameter bytes in a configuration block; moving an
// entry changes the message.
constexpr ParameterGetter kParameterGetters[] = {
    &ICmmbSignalQualityParams::get_Parameter1, &ICmmbSignalQualityParams::get_Parameter2,
    &ICmmbSignalQualityParams::get_Parameter3, &ICmmbSignalQualityParams::get_Parameter4,
    &ICmmbSignalQualityParams::get_Parameter5, &ICmmbSignalQualityParams::get_Parameter6,
    &ICmmbSignalQualityParams::get_Parameter7, &ICmmbSignalQualityParams::get_Parameter8,
};
}  // namespace

namespace vx {
namespace mobiletv {
// Status 0 means success and has no case here. CheckReply handles it before calling; passed in
// anyway, it would come back as kErrUnknownStatus.
HRESULT MobileTvStatusToHResult(unsigned char status)
{
    switch (status) {
    case 0x03: return kErrStatus3;
    case 0x04: return kErrStatus4;
    case 0x08: return kErrStatus8;
    case 0x43: return kErrStatus43;
    case 0x44: return kErrInvalidCommand;
    default: return kErrUnknownStatus;
    }
}
}  // namespace mobiletv
}  // namespace vx

void CMobileTv::FinalRelease()
{
    // ATL calls FinalRelease when the last reference is gone but before the destructor, so the
    // object is still whole while its streams are released.
    ReleaseAllStreams();
}

HRESULT CMobileTv::ReplyError(HRESULT hr, const vx::ReplyInserts& inserts)
{
    return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

// The clear must come before the send: it drops answers left from an earlier start, which the next
// wait could otherwise take for its own, and after the send it could drop the new answer. If
// either step fails, the exception leaves the kept name and dump of the previous request
// unchanged.
void CMobileTv::SendStartRequest(CMessage& request, const char* clearTag, const char* sendTag)
{
    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    Ozm::ThrowIfFailed(stream->ClearBuffer(), clearTag, GetLog());
    Ozm::ThrowIfFailed(stream->Send(request), sendTag, GetLog());
    // As sent: with the transaction id and object id the stream wrote.
    const counting_ptr<Ozm::Communication::ByteVector> bytes = request.GetData();
    // Both strings are made before the lock is taken, so the lock covers just the two swaps.
    // Swapping them together keeps a wait on another thread from pairing the name of one request
    // with the dump of another.
    std::string resourceName = LoadUtilityLibrary(*bytes);
    std::string requestDump = FormatHexDump(*bytes);
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lastRequestLock);
    m_lastResourceName.swap(resourceName);
    m_lastRequestDump.swap(requestDump);
}

// Returns copies, so the error text can be built after the lock is released. They describe the
// latest start of either kind: after StartTune and then StartMeasureSignalQuality, a wait reports
// the measurement request.
vx::ReplyInserts CMobileTv::WaitInserts(CMessage& reply)
{
    vx::ReplyInserts inserts;
    inserts.replyDump = FormatHexDump(*reply.GetData());
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lastRequestLock);
    inserts.resourceName = m_lastResourceName;
    inserts.requestDump = m_lastRequestDump;
    return inserts;
}

STDMETHODIMP CMobileTv::StartTune(LONG value)
{
    CTraceScope trace("CMobileTv::StartTune", GetLog());
    // Failures are thrown inside the lambda and have to stop at this boundary, because a C++
    // exception must not leave a COM method.
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kRequestMessageId, kResource, GetLog());
        request.AddU8(kCommandTune);
        request.BeginSubBlocks();
        request.AddSubBlock(kSubBlockTune, 8);
        request.AddFill(2);
        // The value is sent as its 32-bit pattern with no range test, so -1 goes out as
        // 0xFFFFFFFF.
        request.AddU32(static_cast<std::uint32_t>(value));
        SendStartRequest(request, kTagTuneClear, kTagTuneSend);
        return S_OK;
    });
}

STDMETHODIMP CMobileTv::StartMeasureSignalQuality(IMobileTvSignalQualityConfigurationCollection* configurations)
{
    CTraceScope trace("CMobileTv::StartMeasureSignalQuality", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(configurations != nullptr, kErrNullPointer, kTagMeasureNull);
        LONG count = 0;
        Ozm::ThrowIfFailed(configurations->get_Count(&count), kTagMeasureCount);
        // The block's length byte holds no more; a foreign collection may also claim a negative count.
        if (count < 0 || count > kMaxConfigurations)
            return Error(E_INVALIDARG, kTooManyConfigurations);

        // The whole collection is checked before anything is built.
        std::array<ATL::CComPtr<IMobileTvSignalQualityConfiguration>, kMaxConfigurations> items;
        // The interfaces obtained in the first pass are held here for the second, which builds the
        // message. The smart pointers release them on each way out, early returns and exceptions
        // included.
        std::array<ATL::CComPtr<ICmmbSignalQualityParams>, kMaxConfigurations> parameters;
        for (LONG i = 0; i < count; ++i) {
            // The collection counts from 1 and the arrays from 0, so items[0] receives item 1.
            Ozm::ThrowIfFailed(configurations->get_Item(i + 1, &items[i]), kTagMeasureItem);
            Ozm::ThrowHrIfFalse(items[i] != nullptr, kErrNullPointer, kTagMeasureItemNull);
            const HRESULT type = CheckConfigurationType(items[i], *this);
            if (FAILED(type))
                return type;
            const HRESULT query = items[i]->QueryInterface(__uuidof(ICmmbSignalQualityParams),
                                                           reinterpret_cast<void**>(&parameters[i]));
            // A missing interface is an expected refusal for a foreign item and is returned with
            // error information; a success code with a null pointer is treated the same way. Other
            // query failures are thrown below.
            if (query == E_NOINTERFACE || (SUCCEEDED(query) && !parameters[i]))
                return Error(E_NOINTERFACE);
            Ozm::ThrowIfFailed(query, kTagMeasureParams);
        }

        LONG signals = 0, sampleCount = 0;
        Ozm::ThrowIfFailed(configurations->get_Signals(&signals), kTagMeasureSignals);
        Ozm::ThrowIfFailed(configurations->get_SampleCount(&sampleCount), kTagMeasureSampleCount);
        EktMessageEx request(kRequestMessageId, kResource, GetLog());
        request.AddU8(kCommandMeasure);
        request.BeginSubBlocks();
        // The length covers the nested configuration blocks too, so it has to be worked out before
        // they are added: two configurations give the base length plus twice the configuration
        // block length.
        request.AddSubBlock(kSubBlockMeasure,
                            static_cast<unsigned char>(kMeasureBlockBaseLength + kConfigurationBlockLength * count));
        request.AddU16(static_cast<std::uint16_t>(signals));
        request.AddFill(2);
        request.AddU8(static_cast<unsigned char>(sampleCount));
        request.BeginSubBlocks();  // the nested count
        for (LONG i = 0; i < count; ++i) {
            // The type is asked for again because the item is the caller's object and may have
            // changed since the first pass. Returning here sends nothing, as the request is still
            // a local message.
            const HRESULT type = CheckConfigurationType(items[i], *this);
            if (FAILED(type))
                return type;
            request.AddSubBlock(kSubBlockConfiguration, kConfigurationBlockLength);
            for (ParameterGetter get : kParameterGetters) {
                LONG value = 0;
                // A parameter that cannot be read is sent as 0 rather than left out. Skipping it
                // would shift the later bytes and break the fixed block length.
                if (FAILED((parameters[i].p->*get)(&value)))
                    value = 0;
                request.AddU8(static_cast<unsigned char>(value));
            }
            request.AddFill(2);
        }
        SendStartRequest(request, kTagMeasureClear, kTagMeasureSend);
        return S_OK;
    });
}

STDMETHODIMP CMobileTv::WaitForTuningResults(LONG timeoutMs, IMobileTvSignalQualityResults** results)
{
    CTraceScope trace("CMobileTv::WaitForTuningResults", GetLog());
    return WaitForResults(timeoutMs, results);
}

STDMETHODIMP CMobileTv::WaitForSignalQualityMeasureResults(LONG timeoutMs, IMobileTvSignalQualityResults** results)
{
    CTraceScope trace("CMobileTv::WaitForSignalQualityMeasureResults", GetLog());
    return WaitForResults(timeoutMs, results);
}

// Tests run in the order of the bytes, each after a check that its byte arrived. The count of
// received bytes is used because WaitForResults presets the expected message id: a message too
// short to hold an id must not pass on the preset one.
HRESULT CMobileTv::CheckReply(CReceivedReply& reply, const vx::ReplyInserts& inserts)
{
    if (reply.Received() <= kMessageIdIndex)
        return ReplyError(kErrUnexpectedReply, inserts);
    const unsigned char messageId = At(reply, kMessageIdIndex);
    if (messageId != kReplyMessageId) {
        // The same index that holds the status in a normal reply holds the cause in a common error
        // message. Two causes get a code of their own; other causes and other message ids are
        // reported as an unexpected reply.
        const unsigned char cause = At(reply, kStatusIndex);
        if (messageId == kCommonErrorMessageId && (cause == kCommonErrorNotSupported || cause == kCommonErrorNotAtServer))
            return ReplyError(kErrCommonErrorReply, inserts);
        return ReplyError(kErrUnexpectedReply, inserts);
    }
    if (reply.Received() <= kStatusIndex)
        return ReplyError(kErrUnexpectedReply, inserts);
    const unsigned char status = At(reply, kStatusIndex);
    if (status != 0)
        return ReplyError(MobileTvStatusToHResult(status), inserts);
    // A successful reply carries its count of result blocks.
    if (reply.Received() <= kCountIndex)
        return ReplyError(kErrUnexpectedReply, inserts);
    return S_OK;
}

// Walks the blocks by offset, each one starting where the one before it ended. A count of 0 gives
// S_OK and an empty collection. On a bad block the results already added stay in the collection,
// and the caller must discard it.
HRESULT CMobileTv::ReadResults(CReceivedReply& reply, const vx::ReplyInserts& inserts,
                               CMobileTvSignalQualityResults& results)
{
    const unsigned int received = reply.Received();
    const unsigned int blocks = At(reply, kCountIndex);
    unsigned int offset = kFirstResultIndex;
    for (unsigned int block = 0; block < blocks; ++block) {
        // Every block lies wholly inside what arrived.
        if (offset + kResultBlockHeaderSize > received || At(reply, offset) != kSubBlockResult)
            return ReplyError(kErrResultBlock, inserts);
        // The block's extent comes from its nested count, not from a length field: a count of 2
        // puts the end at the header size plus two nested blocks past offset. The header test
        // above guarantees that this byte arrived.
        const unsigned int nested = At(reply, offset + 7);
        const unsigned int end = offset + kResultBlockHeaderSize + kNestedBlockSize * nested;
        if (end > received)
            return ReplyError(kErrResultBlock, inserts);

        // CreateInstance hands back an object with no references, and the smart pointer takes the
        // first one. The raw pointer is kept for the setters and stays valid while result holds
        // the object.
        ATL::CComObject<CMobileTvSignalQualityResult>* created = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CMobileTvSignalQualityResult>::CreateInstance(&created), kTagWaitCreate);
        ATL::CComPtr<IMobileTvSignalQualityResult> result(created);
        created->SetMeasuredSignals(SignedWordAt(reply, offset + 2));
        // Other nested ids are stepped over; a later one of the same id wins.
        for (unsigned int at = offset + kResultBlockHeaderSize; at < end; at += kNestedBlockSize) {
            if (At(reply, at) == kNestedRssi)
                created->SetRssi(SignedWordAt(reply, at + 2));
            else if (At(reply, at) == kNestedPer)
                created->SetPer(SignedWordAt(reply, at + 2));
        }
        Ozm::ThrowIfFailed(results.Add(result), kTagWaitCreate);
        offset = end;
    }
    return S_OK;
}

// The caller's pointer is cleared first and filled last, so a failure after the null test leaves
// it null instead of pointing to a partly read collection.
HRESULT CMobileTv::WaitForResults(LONG timeoutMs, IMobileTvSignalQualityResults** results)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(results != nullptr, kErrNullPointer, kTagWaitNull);
        *results = nullptr;
        CReceivedReply reply(GetLog());
        reply.SetLinkHeaderByte(3, kResource);
        reply.SetHeaderByte(kMessageIdIndex, kReplyMessageId);
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        {
            // Put back on every path: the caller's wait time must not stay for the power-off.
            Ozm::Communication::CReceiveTimeout timeout(*stream, static_cast<DWORD>(timeoutMs), kTagWaitTimeout,
                                                        GetLog());
            Ozm::ThrowIfFailed(stream->Wait(reply), kTagWaitReceive, GetLog());
            // The wait time is put back before the reply is judged, so the error returns below
            // already find the stream with its former setting.
            timeout.Restore(kTagWaitRestore);
        }
        // The inserts are gathered before any check because each refusal in CheckReply and
        // ReadResults reports them.
        const vx::ReplyInserts inserts = WaitInserts(reply);
        HRESULT hr = CheckReply(reply, inserts);
        if (FAILED(hr))
            return hr;
        ATL::CComObject<CMobileTvSignalQualityResults>* created = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CMobileTvSignalQualityResults>::CreateInstance(&created), kTagWaitCreate);
        ATL::CComPtr<IMobileTvSignalQualityResults> collection(created);
        hr = ReadResults(reply, inserts, *created);
        if (FAILED(hr))
            return hr;
        *results = collection.Detach();
        return S_OK;
    });
}

STDMETHODIMP CMobileTv::PowerOff()
{
    CTraceScope trace("CMobileTv::PowerOff", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kRequestMessageId, kResource, GetLog());
        request.AddU8(kCommandPowerOff);
        request.BeginSubBlocks();
        CReceivedReply reply(GetLog());
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagPowerOffSend, GetLog());
        // The request is at hand here, so the inserts come from it directly. The texts kept for
        // the waits are neither read nor replaced by a power-off.
        const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
        const HRESULT hr = CheckReply(reply, inserts);
        if (FAILED(hr))
            return hr;
        // The power-off answer carries no results.
        if (At(reply, kCountIndex) != 0)
            return ReplyError(kErrUnexpectedReply, inserts);
        return S_OK;
    });
}

STDMETHODIMP CMobileTv::CreateSignalQualityConfiguration(LONG type, IMobileTvSignalQualityConfiguration** configuration)
{
    CTraceScope trace("CMobileTv::CreateSignalQualityConfiguration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The type is tested before the pointer, so a call with both wrong reports the type.
        if (type != kCmmbType)
            return Error(kErrConfigurationType);
        Ozm::ThrowHrIfFalse(configuration != nullptr, kErrNullPointer, kTagConfigurationNull);
        vx::CreateValueObject<CMobileTvSignalQualityConfiguration>(
            configuration, kTagConfigurationCreate, nullptr, [&](CMobileTvSignalQualityConfiguration& created) {
                created.SetLogInterface(GetSharedLog());
                created.SetType(kCmmbType);
            });
        return S_OK;
    });
}

STDMETHODIMP CMobileTv::CreateSignalQualityConfigurationCollection(
    IMobileTvSignalQualityConfigurationCollection** configurations)
{
    // This refusal is a plain E_POINTER, without the trace, boundary or kErrNullPointer text that
    // the other methods use.
    if (!configurations)
        return E_POINTER;
    return CMobileTvSignalQualityConfigurationCollection::CreateInstance(configurations);
}
