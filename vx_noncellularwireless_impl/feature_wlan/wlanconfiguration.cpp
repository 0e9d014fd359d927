#include "vx_noncellularwireless_impl/feature_wlan/wlanconfiguration.h"

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantypeinformation.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantyperequests.h"

using namespace vx::wlan;
using Ozm::Communication::CDravikMessage;

namespace {
#define VX_WLANCONFIG_TAG(line) "feature_wlan\\wlanconfiguration(" #line ") : Warning: "

// The class answers the type query itself and never asks the host's WLAN service, so it has no
// tag for that lookup.
const WlanFramingTraits kFramingTraits = {"CWlanConfiguration", "", &StandardStatusTable(), false, false};

constexpr char kTagTypeNull[] = VX_WLANCONFIG_TAG(554);
constexpr char kTagTypeServerFailed[] = VX_WLANCONFIG_TAG(587);
constexpr char kTagTypeInformationNull[] = VX_WLANCONFIG_TAG(737);
constexpr char kTagTypeInformationCreate[] = VX_WLANCONFIG_TAG(740);
constexpr char kTagCachedType[] = VX_WLANCONFIG_TAG(747);
constexpr char kTagCachedAccessType[] = VX_WLANCONFIG_TAG(748);
constexpr char kTagTypeInformationServerFailed[] = VX_WLANCONFIG_TAG(784);
constexpr char kTagServerTypeNull[] = VX_WLANCONFIG_TAG(1239);
constexpr char kTagServerTypeSend[] = VX_WLANCONFIG_TAG(1253);

// Location tags of the two puts of the second form, by how the type was found.
struct PutTags {
    const char* wlanType;
    const char* accessType;
};
PutTags PutTagsFor(CWlanConfiguration::TypeAnswerPath path)
{
    using Path = CWlanConfiguration::TypeAnswerPath;
    switch (path) {
    case Path::FailedExchange: return {VX_WLANCONFIG_TAG(790), VX_WLANCONFIG_TAG(791)};
    case Path::NotAtModule: return {VX_WLANCONFIG_TAG(813), VX_WLANCONFIG_TAG(814)};
    case Path::OtherCommonError: return {VX_WLANCONFIG_TAG(846), VX_WLANCONFIG_TAG(847)};
    case Path::OtherMessage: return {VX_WLANCONFIG_TAG(872), VX_WLANCONFIG_TAG(873)};
    case Path::Module: break;
    }
    return {VX_WLANCONFIG_TAG(946), VX_WLANCONFIG_TAG(947)};
}

#undef VX_WLANCONFIG_TAG

// The module's reply to the type request.
constexpr unsigned char kTypeStatusOk = 0x00;
constexpr unsigned char kTypeStatusFailed = 0x40;
constexpr unsigned char kTypeStatusBadParameters = 0x04;
constexpr unsigned char kTypeStatusInvalidCommand = 0x44;
// The module knows no type query: it is WLAN type 1, answered at the module.
constexpr unsigned char kTypeStatusNoTypeQuery = 0x46;
constexpr unsigned short kRawTypeOfModuleWithoutQuery = 1;
constexpr unsigned char kTypeSubBlockId = 0x4A;
// {0xF0, 0x01}: the module does not take the request; a failing WLAN server then means type 1.
constexpr unsigned char kCommonErrorNotAtModule = 0x01;
// The WLAN server's reply status that tells it failed.
constexpr unsigned char kServerStatusFailed = 0x01;

unsigned short RawTypeAt(CDravikMessage& reply)
{
    return static_cast<unsigned short>(MakeWord16(reply.ByteAt(16), reply.ByteAt(17)));
}
}  // namespace

CWlanConfiguration::CWlanConfiguration() : m_framing(*this, kFramingTraits) {}

void CWlanConfiguration::FinalRelease()
{
    ReleaseProductDetection();
    ReleaseAllStreams();
    m_framing.ReleaseConfiguration();
}

void CWlanConfiguration::InitializeFeature()
{
    InitProductDetection();
}

void CWlanConfiguration::OnProductEvent1(bool, bool, bool, long, long)
{
    m_typeKnown = false;
    m_typeInformationKnown = false;
}

STDMETHODIMP CWlanConfiguration::ReadWlanType(long* wlanType)
{
    CTraceScope trace("CWlanConfiguration::ReadWlanType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(wlanType != nullptr, kErrNullPointer, kTagTypeNull);
        if (m_typeKnown) {
            *wlanType = m_cachedWlanType;
            return S_OK;
        }
        TypeAnswer answer;
        const HRESULT hr = QueryAndCacheWlanType(false, &answer);
        if (FAILED(hr))
            return hr;
        *wlanType = answer.wlanType;
        m_typeKnown = true;
        return S_OK;
    });
}

STDMETHODIMP CWlanConfiguration::ReadWlanType(IWlanTypeInformation** typeInformation)
{
    CTraceScope trace("CWlanConfiguration::ReadWlanType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(typeInformation != nullptr, kErrNullPointer, kTagTypeInformationNull);
        // Handed out only when the query succeeds; on any failure the caller gets null.
        *typeInformation = nullptr;

        // A new object on every call, also when the cache answers.
        ATL::CComObject<CWlanTypeInformation>* created = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanTypeInformation>::CreateInstance(&created), kTagTypeInformationCreate);
        ATL::CComPtr<IWlanTypeInformation> information(created);

        if (m_typeInformationKnown) {
            Ozm::ThrowIfFailed(created->put_WlanType(m_cachedWlanType), kTagCachedType);
            Ozm::ThrowIfFailed(created->put_WlanAccessType(m_cachedAccessType), kTagCachedAccessType);
            *typeInformation = information.Detach();
            return S_OK;
        }

        TypeAnswer answer;
        const HRESULT hr = QueryAndCacheWlanType(true, &answer);
        if (FAILED(hr))
            return hr;
        m_cachedAccessType = answer.accessType;
        m_typeInformationKnown = true;
        const PutTags tags = PutTagsFor(answer.path);
        Ozm::ThrowIfFailed(created->put_WlanType(answer.wlanType), tags.wlanType);
        Ozm::ThrowIfFailed(created->put_WlanAccessType(answer.accessType), tags.accessType);
        *typeInformation = information.Detach();
        return S_OK;
    });
}

HRESULT CWlanConfiguration::QueryAndCacheWlanType(bool secondForm, TypeAnswer* answer)
{
    const HRESULT hr = QueryWlanType(secondForm, answer);
    if (FAILED(hr))
        return hr;
    answer->wlanType = MapRawWlanType(answer->rawType);
    m_cachedWlanType = answer->wlanType;
    return S_OK;
}

HRESULT CWlanConfiguration::QueryWlanType(bool secondForm, TypeAnswer* answer)
{
    CDravikMessage request(GetLog()), reply(GetLog());
    request.SetLinkHeaderByte(kResourceIndex, kResourceWlanModule);
    const Payload payload = BuildTypeRequestPayload(m_framing.NextTransactionNumber());
    request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));

    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    if (FAILED(stream->SendReceive(request, reply))) {
        unsigned short rawType = 0;
        const HRESULT server = QueryWlanTypeFromWlanServer(&rawType);
        if (FAILED(server))
            throw Ozm::CHrException(secondForm ? kTagTypeInformationServerFailed : kTagTypeServerFailed, server);
        *answer = {rawType, kAccessTypeWlanServer, TypeAnswerPath::FailedExchange};
        return S_OK;
    }

    const unsigned char messageId = reply.ByteAt(kMessageIdIndex);
    const unsigned char status = reply.ByteAt(kSubIdIndex);  // the type reply has its status here
    if (messageId == kTypeReplyMessageId) {
        switch (status) {
        case kTypeStatusOk:
            if (reply.ByteAt(11) == 0x01 && reply.ByteAt(12) == kTypeSubBlockId && reply.ByteAt(14) == 0x00 &&
                reply.ByteAt(15) == 0x01) {
                *answer = {RawTypeAt(reply), kAccessTypeModule, TypeAnswerPath::Module};
                return S_OK;
            }
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        case kTypeStatusFailed: return m_framing.ReplyError(kErrRequestFailed, request, reply);
        case kTypeStatusBadParameters: return m_framing.ReplyError(kErrStatus04, request, reply);
        case kTypeStatusInvalidCommand: return m_framing.ReplyError(kErrInvalidCommand, request, reply);
        case kTypeStatusNoTypeQuery:
            *answer = {kRawTypeOfModuleWithoutQuery, kAccessTypeModule, TypeAnswerPath::Module};
            return S_OK;
        default:
            return m_framing.ReplyErrorWithText(kErrUnknownStatus, m_framing.GetStatusInfo(status), request, reply);
        }
    }

    if (messageId == kCommonErrorMessageId) {
        if (secondForm && status == kCommonErrorSubId)
            return vx::ReportServerCommonError();
        if (status == kCommonErrorNotAtModule) {
            if (!TryWlanServer(TypeAnswerPath::NotAtModule, answer))
                *answer = {kRawTypeOfModuleWithoutQuery, kAccessTypeModule, TypeAnswerPath::NotAtModule};
            return S_OK;
        }
        if (TryWlanServer(TypeAnswerPath::OtherCommonError, answer))
            return S_OK;
        return m_framing.ReplyError(kErrTypeQueryRefused, request, reply);
    }

    if (TryWlanServer(TypeAnswerPath::OtherMessage, answer))
        return S_OK;
    return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
}

bool CWlanConfiguration::TryWlanServer(TypeAnswerPath path, TypeAnswer* answer)
{
    unsigned short rawType = 0;
    if (FAILED(QueryWlanTypeFromWlanServer(&rawType)))
        return false;
    *answer = {rawType, kAccessTypeWlanServer, path};
    return true;
}

HRESULT CWlanConfiguration::QueryWlanTypeFromWlanServer(unsigned short* rawType)
{
    CTraceScope trace("CWlanConfiguration::QueryWlanTypeFromWlanServer", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(rawType != nullptr, kErrNullPointer, kTagServerTypeNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        request.SetLinkHeaderByte(kResourceIndex, kResourceWlanServer);
        const Payload payload = BuildServerTypeRequestPayload(m_framing.NextTransactionNumber());
        request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));
        m_framing.Exchange(request, reply, kTagServerTypeSend);

        const unsigned char messageId = reply.ByteAt(kMessageIdIndex);
        const unsigned char status = reply.ByteAt(kSubIdIndex);
        if (messageId == kTypeReplyMessageId) {
            if (status == 0x00 && reply.ByteAt(11) != 0x00 && reply.ByteAt(12) == kTypeSubBlockId) {
                *rawType = RawTypeAt(reply);
                return S_OK;
            }
            *rawType = kRawTypeNone;
            if (status == kServerStatusFailed)
                return m_framing.ReplyError(kErrRequestFailed, request, reply);
            return S_OK;
        }
        if (messageId == kCommonErrorMessageId && status == kCommonErrorSubId)
            return vx::ReportServerCommonError();
        return m_framing.ReplyError(kErrUnexpectedReply, request, reply);
    });
}

// The other configuration operations are not built yet.
STDMETHODIMP CWlanConfiguration::ReadMacAddress(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::WriteMacAddress(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::GetPowerSaveMode(long*) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::SetPowerSaveMode(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::SetPowerState(long) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::ReadVersionInfo(IWlanVersionInformation**) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::GetMibMacAddress(BSTR*) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::SetMibMacAddress(BSTR) { return E_NOTIMPL; }
STDMETHODIMP CWlanConfiguration::ResetWlan() { return E_NOTIMPL; }
