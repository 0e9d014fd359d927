// The phone's NFC controller: production and normal mode, the single-wire-protocol test and the
// firmware upgrade, carried by the phone's NFC server (resource 0x96, a reply then an indication)
// or by the APE test server (resource 0x58, a reply only), as the product configuration says.
#pragma once

#include <atomic>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CNfc;
VX_CLASS_NAME(CNfc);

class CNfc : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
             public ATL::CComCoClass<CNfc, &CLSID_Nfc>,
             public ATL::ISupportErrorInfoImpl<INfc>,
             public ATL::IConnectionPointContainerImpl<CNfc>,
             public CProductApiFeature<CNfc>,
             public ATL::IDispatchImpl<INfc>,
             public CSecurityCheckClientImpl<CNfc>,
             public CProductDetectionClientImpl<CNfc> {
public:
    COM_MAP_BEGIN(CNfc)
        COM_MAP_ENTRY(INfc)
        COM_MAP_ENTRY_AS(IDispatch, INfc)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CNfc>)
    COM_MAP_END()

    CONNECTION_POINT_MAP_BEGIN(CNfc)
    CONNECTION_POINT_MAP_END()

    void FinalRelease();
    void InitializeFeature() override;

    STDMETHODIMP SetNfcMode(long mode, long timeoutMs) override;
    STDMETHODIMP RunSingleWireProtocolTest(long timeoutMs, INfcSwpTestResults** results) override;
    STDMETHODIMP UpgradeFirmware(VARIANT_BOOL flag, long timeoutMs, long* value) override;

private:
    // One request of the NFC server and what it answers.
    struct KelOperation {
        unsigned char requestId;
        unsigned char replyId;
        unsigned char indicationId;
    };

    // Reads the server type; *ape tells this call which server to use.
    HRESULT ReadOzmApiConfiguration(bool* ape);

    HRESULT SetNfcProductionMode(long timeoutMs);
    HRESULT SetNfcNormalMode(long timeoutMs);
    HRESULT RunKelSwpTest(long timeoutMs, unsigned long* failedStep, unsigned long* errorReason);
    HRESULT FwDownloadKel(VARIANT_BOOL flag, long timeoutMs, long* value);
    HRESULT RunApeSwpTest();
    HRESULT FwDownloadApe(long timeoutMs);

    // The request, its reply and the indication that follows, under the caller's receive time-out.
    // A reply with a non-zero status goes to onReplyStatus, the indication to onIndication; both
    // give the operation's HRESULT.
    template <class OnReplyStatus, class OnIndication>
    HRESULT KelExchange(const KelOperation& operation, unsigned char parameter, long timeoutMs,
                        OnReplyStatus&& onReplyStatus, OnIndication&& onIndication);
    // The APE server's request with its sub-command and the check of its reply.
    HRESULT ApeExchange(unsigned char subCommand, bool ownTimeout, long timeoutMs);

    // An error found in a received message, with the request's resource name and both dumps.
    HRESULT MessageError(HRESULT hr, Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& received);

    // Written by each call's configuration read; no call relies on another's value.
    std::atomic<bool> m_ape{false};
};
