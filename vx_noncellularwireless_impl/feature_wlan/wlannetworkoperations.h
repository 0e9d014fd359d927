// Network operations of the phone's WLAN module: scan (through the WLAN test server, or through
// the WLAN server for the user networks), connect to a network, create one and leave it.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"

class CWlanNetworkOperations;
VX_CLASS_NAME(CWlanNetworkOperations);

class CWlanNetworks;

class CWlanNetworkOperations : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                               public ATL::CComCoClass<CWlanNetworkOperations, &CLSID_WlanNetworkOperations>,
                               public ATL::ISupportErrorInfoImpl<IWlanNetworkOperations, IWlanNetworkOperations2>,
                               public CProductApiFeature<CWlanNetworkOperations>,
                               public ATL::IDispatchImpl<IWlanNetworkOperations2> {
public:
    COM_MAP_BEGIN(CWlanNetworkOperations)
        COM_MAP_ENTRY(IWlanNetworkOperations)
        COM_MAP_ENTRY(IWlanNetworkOperations2)
        COM_MAP_ENTRY_AS(IDispatch, IWlanNetworkOperations)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanNetworkOperations>)
    COM_MAP_END()

    CWlanNetworkOperations();
    void FinalRelease();

    STDMETHODIMP ScanWlanNetworks(long scanMode, BSTR ssidFilter, IWlanNetworks** networks) override;
    STDMETHODIMP ConnectNetwork(BSTR bssId) override;
    STDMETHODIMP CreateNetwork(long valueA, long valueB, long valueC, long valueD, long valueE, BSTR ssId) override;
    STDMETHODIMP DisconnectNetwork() override;
    STDMETHODIMP ScanWlanUserNetworks(BSTR ssidFilter, IWlanUserNetworks** networks) override;

private:
    // The reply check of the four test-server requests; `status02` tells whether status 0x02 has
    // a code of its own for the request.
    HRESULT CheckReply(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                       unsigned char subId, bool status02);
    // A request on the stream's current receive time-out; its failure is returned.
    HRESULT Exchange(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply);
    // Fills the networks of a scan reply; the collection keeps what was filled on a failure.
    HRESULT ReadScanEntries(long wlanType, Ozm::Communication::CMessage& request,
                            Ozm::Communication::CMessage& reply, CWlanNetworks& networks);
    HRESULT ReadUserScanEntries(long wlanType, Ozm::Communication::CMessage& request,
                                Ozm::Communication::CMessage& reply, CWlanNetworks& networks);

    vx::wlan::CWlanFraming<CWlanNetworkOperations> m_framing;
};
