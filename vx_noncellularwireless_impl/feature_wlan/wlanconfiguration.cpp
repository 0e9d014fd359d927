#include "vx_noncellularwireless_impl/feature_wlan/wlanconfiguration.h"

#include <new>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanconfigurationrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanversioninformation.h"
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

constexpr char kTagReadMacNull[] = VX_WLANCONFIG_TAG(216);
constexpr WlanRequestTags kReadMacTags = {"", VX_WLANCONFIG_TAG(256), VX_WLANCONFIG_TAG(261),
                                          VX_WLANCONFIG_TAG(263)};
constexpr char kTagWriteMacSecurity[] = VX_WLANCONFIG_TAG(296);
constexpr WlanRequestTags kWriteMacTags = {"", VX_WLANCONFIG_TAG(356), VX_WLANCONFIG_TAG(359),
                                           VX_WLANCONFIG_TAG(361)};
constexpr char kTagPowerSaveNull[] = VX_WLANCONFIG_TAG(374);
constexpr WlanRequestTags kGetPowerSaveTags = {VX_WLANCONFIG_TAG(379), VX_WLANCONFIG_TAG(406),
                                               VX_WLANCONFIG_TAG(409), VX_WLANCONFIG_TAG(411)};
constexpr WlanRequestTags kSetPowerSaveTags = {VX_WLANCONFIG_TAG(443), VX_WLANCONFIG_TAG(476),
                                               VX_WLANCONFIG_TAG(479), VX_WLANCONFIG_TAG(481)};
constexpr WlanRequestTags kSetPowerStateTags = {VX_WLANCONFIG_TAG(503), VX_WLANCONFIG_TAG(535),
                                                VX_WLANCONFIG_TAG(538), VX_WLANCONFIG_TAG(540)};
constexpr char kTagVersionNull[] = VX_WLANCONFIG_TAG(959);
constexpr char kTagVersionTypeQuery[] = VX_WLANCONFIG_TAG(964);
constexpr char kTagVersionSend[] = VX_WLANCONFIG_TAG(993);
constexpr char kTagVersionStatus[] = VX_WLANCONFIG_TAG(1007);
constexpr char kTagVersionCreate[] = VX_WLANCONFIG_TAG(1020);
constexpr char kTagVersionDriver[] = VX_WLANCONFIG_TAG(1029);
constexpr char kTagVersionFirmware[] = VX_WLANCONFIG_TAG(1034);
constexpr char kTagVersionHardware[] = VX_WLANCONFIG_TAG(1038);
constexpr char kTagMibNull[] = VX_WLANCONFIG_TAG(1050);
constexpr WlanRequestTags kGetMibTags = {VX_WLANCONFIG_TAG(1055), VX_WLANCONFIG_TAG(1081), VX_WLANCONFIG_TAG(1084),
                                         VX_WLANCONFIG_TAG(1086)};
constexpr WlanRequestTags kSetMibTags = {VX_WLANCONFIG_TAG(1123), VX_WLANCONFIG_TAG(1171), VX_WLANCONFIG_TAG(1174),
                                         VX_WLANCONFIG_TAG(1176)};
constexpr WlanRequestTags kResetTags = {VX_WLANCONFIG_TAG(1190), VX_WLANCONFIG_TAG(1216), VX_WLANCONFIG_TAG(1219),
                                        VX_WLANCONFIG_TAG(1221)};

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

// A text of the reply, in the thread's ANSI code page, as a new BSTR.
BSTR AnsiToBstr(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR converted = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!converted)
        throw std::bad_alloc();
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), converted, length);
    return converted;
}

// Hands the string to the version object, which takes it over; freed here only when refused.
void PutVersion(CWlanVersionInformation& information, HRESULT (CWlanVersionInformation::*put)(BSTR),
                const std::string& text, const char* tag)
{
    BSTR value = AnsiToBstr(text);
    const HRESULT hr = (information.*put)(value);
    if (FAILED(hr))
        SysFreeString(value);
    Ozm::ThrowIfFailed(hr, tag);
}

// A MAC text as the caller passed it: characters and length (a null BSTR has none).
std::size_t TextLength(BSTR text)
{
    return text ? SysStringLen(text) : 0;
}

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

void CWlanConfiguration::OnProductEvent1(bool, bool, bool, IUnknown*, long)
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

HRESULT CWlanConfiguration::ReadOwnWlanType(long* wlanType, long* accessType)
{
    ATL::CComPtr<IWlanTypeInformation> information;
    const HRESULT hr = ReadWlanType(&information);
    if (FAILED(hr))
        return hr;
    if (!information)
        return Error(kErrNoWlanService);
    information->get_WlanType(wlanType);
    information->get_WlanAccessType(accessType);
    return hr;
}

STDMETHODIMP CWlanConfiguration::ReadMacAddress(BSTR* macAddress)
{
    CTraceScope trace("CWlanConfiguration::ReadMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(macAddress != nullptr, kErrNullPointer, kTagReadMacNull);
        long wlanType = 0, accessType = kAccessTypeNotSet;
        const HRESULT typeQuery = ReadOwnWlanType(&wlanType, &accessType);
        if (FAILED(typeQuery))
            return typeQuery;
        CDravikMessage request(GetLog()), reply(GetLog());
        m_framing.RequestAs(accessType, kSubIdReadDataItem, kReadMacTags,
                            [](unsigned char transaction, Payload* payload) {
                                *payload = BuildReadMacAddressPayload(transaction);
                                return S_OK;
                            },
                            request, reply);
        std::wstring text;
        if (!DecodeMacAddress(reply, &text))
            return m_framing.ReplyError(kErrNoMacAddress, request, reply);
        BSTR address = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!address)
            throw std::bad_alloc();
        *macAddress = address;
        return S_OK;
    });
}

STDMETHODIMP CWlanConfiguration::WriteMacAddress(BSTR macAddress)
{
    CTraceScope trace("CWlanConfiguration::WriteMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CheckSecurity(kTagWriteMacSecurity);
        long wlanType = 0, accessType = kAccessTypeNotSet;
        const HRESULT typeQuery = ReadOwnWlanType(&wlanType, &accessType);
        if (FAILED(typeQuery))
            return typeQuery;
        // A bad text is found after the transaction number was taken; nothing is sent then.
        CDravikMessage request(GetLog()), reply(GetLog());
        return m_framing.RequestAs(
            accessType, kSubIdWriteDataItem, kWriteMacTags,
            [&](unsigned char transaction, Payload* payload) {
                return BuildWriteMacAddressPayload(transaction, macAddress, TextLength(macAddress), payload);
            },
            request, reply);
    });
}

STDMETHODIMP CWlanConfiguration::GetPowerSaveMode(long* mode)
{
    CTraceScope trace("CWlanConfiguration::GetPowerSaveMode", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(mode != nullptr, kErrNullPointer, kTagPowerSaveNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        m_framing.Request(kSubIdGetPowerSaveMode, kGetPowerSaveTags,
                          [](unsigned char transaction, Payload* payload) {
                              *payload = BuildGetPowerSaveModePayload(transaction);
                              return S_OK;
                          },
                          request, reply);
        unsigned char raw = 0;
        if (!DecodePowerSaveMode(reply, mode, &raw)) {
            const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
            return Error(kErrPowerSaveModeReply, static_cast<unsigned>(raw), inserts.resourceName,
                         inserts.requestDump, inserts.replyDump);
        }
        return S_OK;
    });
}

STDMETHODIMP CWlanConfiguration::SetPowerSaveMode(long mode)
{
    CTraceScope trace("CWlanConfiguration::SetPowerSaveMode", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (mode != 0 && mode != 1)
            return Error(kErrPowerSaveMode);
        return m_framing.Request(kSubIdSetPowerSaveMode, kSetPowerSaveTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildSetPowerSaveModePayload(transaction, mode);
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanConfiguration::SetPowerState(long state)
{
    CTraceScope trace("CWlanConfiguration::SetPowerState", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        if (state != 0 && state != 1)
            return Error(kErrPowerState);
        return m_framing.Request(kSubIdSetPowerState, kSetPowerStateTags,
                                 [&](unsigned char transaction, Payload* payload) {
                                     *payload = BuildSetPowerStatePayload(transaction, state);
                                     return S_OK;
                                 });
    });
}

STDMETHODIMP CWlanConfiguration::ReadVersionInfo(IWlanVersionInformation** versionInformation)
{
    CTraceScope trace("CWlanConfiguration::ReadVersionInfo", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(versionInformation != nullptr, kErrNullPointer, kTagVersionNull);
        *versionInformation = nullptr;
        long wlanType = 0, accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(ReadOwnWlanType(&wlanType, &accessType), kTagVersionTypeQuery, GetLog());

        const bool toWlanServer = accessType == kAccessTypeWlanServer;
        CDravikMessage request(GetLog()), reply(GetLog());
        request.SetLinkHeaderByte(kResourceIndex, ResourceForAccessType(accessType));
        const Payload payload = BuildVersionPayload(m_framing.NextTransactionNumber(), toWlanServer);
        request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));
        m_framing.Exchange(request, reply, kTagVersionSend);

        const unsigned char messageId = ReceivedByte(reply, kMessageIdIndex);
        if (messageId != kVersionReplyMessageId) {
            if (messageId == kCommonErrorMessageId && ReceivedByte(reply, kSubIdIndex) == kCommonErrorSubId)
                return vx::ReportServerCommonError();
            return Error(kErrUnexpectedReply);
        }
        Ozm::ThrowIfFailed(m_framing.CheckMessageStatus(request, reply, ReceivedByte(reply, kVersionStatusIndex)),
                           kTagVersionStatus, GetLog());
        if (!HasVersionBlock(reply))
            return m_framing.ReplyError(kErrNoVersionBlock, request, reply);

        IWlanVersionInformation* raw = nullptr;
        CWlanVersionInformation* object = nullptr;
        vx::CreateValueObject<CWlanVersionInformation>(&raw, kTagVersionCreate, nullptr,
                                                       [&](CWlanVersionInformation& value) { object = &value; });
        ATL::CComPtr<IWlanVersionInformation> created;
        created.Attach(raw);
        const VersionTexts versions = DecodeVersions(reply);
        PutVersion(*object, &CWlanVersionInformation::put_DriverVersion, versions.driver, kTagVersionDriver);
        PutVersion(*object, &CWlanVersionInformation::put_FirmwareVersion, versions.firmware, kTagVersionFirmware);
        PutVersion(*object, &CWlanVersionInformation::put_HardwareVersion, versions.hardware, kTagVersionHardware);
        // Handed out only once it is complete.
        *versionInformation = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanConfiguration::GetMibMacAddress(BSTR* macAddress)
{
    CTraceScope trace("CWlanConfiguration::GetMibMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(macAddress != nullptr, kErrNullPointer, kTagMibNull);
        CDravikMessage request(GetLog()), reply(GetLog());
        m_framing.Request(kSubIdGetMib, kGetMibTags,
                          [](unsigned char transaction, Payload* payload) {
                              *payload = BuildGetMibMacAddressPayload(transaction);
                              return S_OK;
                          },
                          request, reply);
        std::wstring text;
        if (!DecodeMibMacAddress(reply, &text))
            return m_framing.ReplyError(kErrMibAddressLength, request, reply);
        BSTR address = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!address)
            throw std::bad_alloc();
        *macAddress = address;
        return S_OK;
    });
}

STDMETHODIMP CWlanConfiguration::SetMibMacAddress(BSTR macAddress)
{
    CTraceScope trace("CWlanConfiguration::SetMibMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        return m_framing.Request(kSubIdSetMib, kSetMibTags, [&](unsigned char transaction, Payload* payload) {
            return BuildSetMibMacAddressPayload(transaction, macAddress, TextLength(macAddress), payload);
        });
    });
}

STDMETHODIMP CWlanConfiguration::ResetWlan()
{
    CTraceScope trace("CWlanConfiguration::ResetWlan", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        return m_framing.Request(kSubIdResetWlan, kResetTags, [](unsigned char transaction, Payload* payload) {
            *payload = BuildResetWlanPayload(transaction);
            return S_OK;
        });
    });
}
