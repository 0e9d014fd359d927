// What every WLAN feature class shares around the WLAN test server's request scheme: the
// per-object transaction number, the WLAN type query through the host's WLAN service, the reply
// and status checks with their error texts, and the request sequence that runs them in order.
//
// Written once; a class keeps one CWlanFraming<T> member, set up with its own names, tags and
// status table:
//
//   const vx::wlan::WlanFramingTraits kFraming = {"CWlanTx", kTagWlanService,
//                                                 &vx::wlan::StandardStatusTable(), true, false};
//   vx::wlan::CWlanFraming<CWlanTx> m_framing{*this, kFraming};
//   ...
//   return m_framing.Request(kSubIdStopTx, kStopTxTags, [](unsigned char tn, Payload* payload) {
//       *payload = BuildStopTxPayload(tn);
//       return S_OK;
//   });
//
// A request whose reply carries fields passes its own request and reply messages and decodes the
// reply afterwards.
//
// T is a class composed on CProductApiFeature<T>: it has GetSubsystemAccess, GetDefaultStream,
// GetLog and Error (CErrorHandler<T>).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "atl/atl.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/communicationstream/reusablemessages.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanprotocol.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanstatus.h"

namespace vx {
namespace wlan {

using Payload = std::vector<unsigned char>;

struct WlanFramingTraits {
    const char* className;                // trace names are "<className>::GetWlanType" and so on
    const char* wlanServiceTag;           // location of a failed GetSubsystem(SUBSYSTEM_Wlan)
    const WlanStatusTable* statusTable;
    bool reportType3AsType2;              // GetWlanType hands out type 3 as 2
    bool traceStatusInfo;                 // GetStatusInfo writes trace records
};

// A class that answers the WLAN type query itself (the configuration object) says so with
//   template <> struct vx::wlan::WlanTypeFromOwner<CClass> : std::true_type {};
// and provides HRESULT ReadOwnWlanType(long* wlanType, long* accessType); its requests then take
// the type from there rather than from the host's WLAN service.
template <class T>
struct WlanTypeFromOwner : std::false_type {};

// Location tags of the steps of one request.
struct WlanRequestTags {
    const char* typeQuery;
    const char* send;
    const char* responseCheck;
    const char* statusCheck;
};

template <class T>
class CWlanFraming {
public:
    CWlanFraming(T& owner, const WlanFramingTraits& traits)
        : m_owner(owner),
          m_traits(traits),
          m_traceGetWlanType(TraceName("GetWlanType")),
          m_traceCheckResponseMessage(TraceName("CheckResponseMessage")),
          m_traceCheckMessageStatus(TraceName("CheckMessageStatus")),
          m_traceGetStatusInfo(TraceName("GetStatusInfo")),
          m_messages(owner.GetLog())
    {
    }
    CWlanFraming(const CWlanFraming&) = delete;
    CWlanFraming& operator=(const CWlanFraming&) = delete;

    // Increments the object's one counter (255 wraps to 0) and returns the new value.
    unsigned char NextTransactionNumber() { return static_cast<unsigned char>(m_transaction.fetch_add(1) + 1); }

    // Drops the cached configuration object (final release).
    void ReleaseConfiguration()
    {
        ATL::CComPtr<IWlanConfiguration2> released;
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_cacheLock);
        released.Attach(m_configuration.Detach());
    }

    // The WLAN type and access type as the host's configuration object reports them. Either out
    // value may be null; on a failure of the query both are left as they were.
    HRESULT GetWlanType(long* wlanType, long* accessType)
    {
        CTraceScope trace(m_traceGetWlanType, Log());
        ATL::CComPtr<IWlanConfiguration2> configuration = Configuration();
        if (!configuration)
            return m_owner.Error(kErrNoWlanService);

        ATL::CComPtr<IWlanTypeInformation> information;
        const HRESULT hr = configuration->ReadWlanType(&information);
        if (hr != S_OK)
            return hr;
        // A configuration object that claims success without an object is as good as none.
        if (!information)
            return m_owner.Error(kErrNoWlanService);
        if (wlanType) {
            information->get_WlanType(wlanType);
            if (m_traits.reportType3AsType2 && *wlanType == 3)
                *wlanType = 2;
        }
        if (accessType)
            information->get_WlanAccessType(accessType);
        return hr;
    }

    HRESULT CheckResponseMessage(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                                 unsigned char messageId, unsigned char subId,
                                 unsigned int messageIdIndex = kMessageIdIndex, unsigned int subIdIndex = kSubIdIndex)
    {
        CTraceScope trace(m_traceCheckResponseMessage, Log());
        const unsigned char replyMessageId = reply.ByteAt(messageIdIndex);
        const unsigned char replySubId = reply.ByteAt(subIdIndex);
        if (replyMessageId == messageId && replySubId == subId)
            return S_OK;
        if (replyMessageId == kCommonErrorMessageId && replySubId == kCommonErrorSubId)
            return ReportServerCommonError();
        return ReplyError(kErrUnexpectedReply, request, reply);
    }

    HRESULT CheckMessageStatus(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                               unsigned char status)
    {
        CTraceScope trace(m_traceCheckMessageStatus, Log());
        bool hasOwnRow = true;
        const HRESULT hr = m_traits.statusTable->Lookup(status, &hasOwnRow);
        if (hr == S_OK)
            return S_OK;
        if (!hasOwnRow && m_traits.statusTable->otherWithStatusText)
            return ReplyErrorWithText(hr, GetStatusInfo(status), request, reply);
        return ReplyError(hr, request, reply);
    }

    std::string GetStatusInfo(unsigned char status)
    {
        if (!m_traits.traceStatusInfo)
            return FormatStatusInfo(status);
        CTraceScope trace(m_traceGetStatusInfo, Log());
        return FormatStatusInfo(status);
    }

    // hr with the three reply inserts, logged and set as COM error information.
    HRESULT ReplyError(HRESULT hr, Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply)
    {
        const ReplyInserts inserts = MakeReplyInserts(request, reply);
        return m_owner.Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
    }

    // The same with a text in front of the three inserts.
    HRESULT ReplyErrorWithText(HRESULT hr, const std::string& text, Ozm::Communication::CMessage& request,
                               Ozm::Communication::CMessage& reply)
    {
        const ReplyInserts inserts = MakeReplyInserts(request, reply);
        return m_owner.Error(hr, text, inserts.resourceName, inserts.requestDump, inserts.replyDump);
    }

    // One request of the scheme: WLAN type query, the resource by access type, the next
    // transaction number, the payload, send and receive on the default stream, the reply and
    // status checks. Failures are thrown with the step's tag (their texts already set); a field
    // that `build` cannot code is returned with its code's text, after the transaction number was
    // taken and before anything is sent.
    //   build: HRESULT(unsigned char transactionNumber, Payload* payload), payload from frame byte 8
    template <class Build>
    HRESULT Request(unsigned char subId, const WlanRequestTags& tags, Build&& build,
                    Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply)
    {
        return RequestWith(subId, tags, std::forward<Build>(build), DefaultExchange(tags), request, reply);
    }

    // The same with the exchange in the caller's hands: `exchange(request, reply)` sends and
    // receives in place of Exchange (under a receive time-out of its own, say); a failure is thrown.
    template <class Build, class Exchanger>
    HRESULT RequestWith(unsigned char subId, const WlanRequestTags& tags, Build&& build, Exchanger&& exchange,
                        Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply)
    {
        long wlanType = 0;
        long accessType = kAccessTypeNotSet;
        Ozm::ThrowIfFailed(QueryWlanType(&wlanType, &accessType), tags.typeQuery, Log());
        return RequestAsWith(accessType, subId, tags, std::forward<Build>(build), std::forward<Exchanger>(exchange),
                             request, reply);
    }

    // The steps after the type query, for a method that needs the WLAN type itself: it runs
    // GetWlanType (with tags.typeQuery) and passes the access type it got.
    template <class Build>
    HRESULT RequestAs(long accessType, unsigned char subId, const WlanRequestTags& tags, Build&& build,
                      Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply)
    {
        return RequestAsWith(accessType, subId, tags, std::forward<Build>(build), DefaultExchange(tags), request,
                             reply);
    }

    template <class Build, class Exchanger>
    HRESULT RequestAsWith(long accessType, unsigned char subId, const WlanRequestTags& tags, Build&& build,
                          Exchanger&& exchange, Ozm::Communication::CDravikMessage& request,
                          Ozm::Communication::CDravikMessage& reply)
    {
        const HRESULT sent = SendWith(accessType, subId, tags, std::forward<Build>(build),
                                      std::forward<Exchanger>(exchange), request, reply);
        if (FAILED(sent))
            return sent;
        Ozm::ThrowIfFailed(CheckMessageStatus(request, reply, reply.ByteAt(kStatusIndex)), tags.statusCheck, Log());
        return S_OK;
    }

    // The same up to the reply check, for a request whose status byte the caller reads itself.
    template <class Build>
    HRESULT SendAs(long accessType, unsigned char subId, const WlanRequestTags& tags, Build&& build,
                   Ozm::Communication::CDravikMessage& request, Ozm::Communication::CDravikMessage& reply)
    {
        return SendWith(accessType, subId, tags, std::forward<Build>(build), DefaultExchange(tags), request, reply);
    }

    template <class Build, class Exchanger>
    HRESULT SendWith(long accessType, unsigned char subId, const WlanRequestTags& tags, Build&& build,
                     Exchanger&& exchange, Ozm::Communication::CDravikMessage& request,
                     Ozm::Communication::CDravikMessage& reply)
    {
        request.SetLinkHeaderByte(kResourceIndex, ResourceForAccessType(accessType));

        Payload payload;
        const HRESULT coded = build(NextTransactionNumber(), &payload);
        if (FAILED(coded))
            return m_owner.Error(coded);
        request.SetDravikPayload(payload.data(), static_cast<unsigned int>(payload.size()));

        exchange(request, reply);
        // Taken before the checks read the reply: a read past its end lengthens the message.
        const unsigned int received = reply.GetSize();
        Ozm::ThrowIfFailed(CheckResponseMessage(request, reply, kReplyMessageId, static_cast<unsigned char>(subId + 1)),
                           tags.responseCheck, Log());
        // A reply that ends before its status byte has no status to pass.
        if (received <= kStatusIndex)
            Ozm::ThrowIfFailed(ReplyError(kErrUnexpectedReply, request, reply), tags.responseCheck, Log());
        return S_OK;
    }

    // The same for a request whose reply carries nothing beyond the status byte.
    template <class Build>
    HRESULT Request(unsigned char subId, const WlanRequestTags& tags, Build&& build)
    {
        auto messages = m_messages.Take();
        return Request(subId, tags, std::forward<Build>(build), messages.Request(), messages.Reply());
    }

    // The same after the caller's own type query, for a method that sends several requests on one.
    template <class Build>
    HRESULT RequestAs(long accessType, unsigned char subId, const WlanRequestTags& tags, Build&& build)
    {
        auto messages = m_messages.Take();
        return RequestAs(accessType, subId, tags, std::forward<Build>(build), messages.Request(), messages.Reply());
    }

    // SendReceive on the object's default stream, held for the exchange; a failure is thrown.
    void Exchange(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply, const char* sendTag)
    {
        std::shared_ptr<Ozm::Communication::CStream> stream = m_owner.GetDefaultStream();
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), sendTag, Log());
    }

private:
    // The type query of a request: the owner's own where it answers the query itself.
    HRESULT QueryWlanType(long* wlanType, long* accessType)
    {
        if constexpr (WlanTypeFromOwner<T>::value)
            return m_owner.ReadOwnWlanType(wlanType, accessType);
        else
            return GetWlanType(wlanType, accessType);
    }

    // Exchange with the step's tag.
    auto DefaultExchange(const WlanRequestTags& tags)
    {
        return [this, &tags](Ozm::Communication::CMessage& sent, Ozm::Communication::CMessage& received) {
            Exchange(sent, received, tags.send);
        };
    }

    IDLogInterface* Log() const { return m_owner.GetLog(); }
    // "<className>::<routine>"; built once per object, referred to by the trace records.
    std::string TraceName(const char* routine) const { return std::string(m_traits.className) + "::" + routine; }

    // The cached configuration object, fetched from the host's WLAN service on first use.
    // Null when the host has none to give; no exception leaves here.
    ATL::CComPtr<IWlanConfiguration2> Configuration()
    {
        {
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_cacheLock);
            if (m_configuration)
                return m_configuration;
        }
        ATL::CComPtr<IWlanConfiguration2> fetched;
        try {
            ISubsystemAccess* access = m_owner.GetSubsystemAccess();
            ATL::CComPtr<IUnknown> service;
            Ozm::ThrowIfFailed(access->GetSubsystem(SUBSYSTEM_Wlan, &service), m_traits.wlanServiceTag, Log());
            ATL::CComQIPtr<IVxWlanSubsystem> wlanService(service);
            ATL::CComPtr<IUnknown> configuration;
            if (wlanService)
                wlanService->GetConfiguration(&configuration);  // only the object counts, not the HRESULT
            ATL::CComQIPtr<IWlanConfiguration2> typed(configuration);
            fetched = typed;
        } catch (...) {
            fetched.Release();
        }
        if (!fetched)
            return fetched;
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_cacheLock);
        if (!m_configuration)
            m_configuration = fetched;
        return m_configuration;
    }

    T& m_owner;
    const WlanFramingTraits& m_traits;
    const std::string m_traceGetWlanType;
    const std::string m_traceCheckResponseMessage;
    const std::string m_traceCheckMessageStatus;
    const std::string m_traceGetStatusInfo;
    CReusableMessages<Ozm::Communication::CDravikMessage> m_messages;
    std::atomic<unsigned char> m_transaction{0};
    ATL::CComAutoCriticalSection m_cacheLock;
    ATL::CComPtr<IWlanConfiguration2> m_configuration;
};

}  // namespace wlan
}  // namespace vx
