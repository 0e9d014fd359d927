// A network the phone found, and the collection a scan hands back. The COM interfaces read;
// only the scans fill a network, through the class's own setters.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanNetwork : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                     public ATL::CComCoClass<CWlanNetwork>,
                     public ATL::ISupportErrorInfoImpl<IWlanNetwork, IWlanUserNetwork>,
                     public ATL::IDispatchImpl<IWlanNetwork>,
                     public ATL::IDispatchImpl<IWlanUserNetwork>,
                     public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CWlanNetwork)
        COM_MAP_ENTRY(IWlanNetwork)
        COM_MAP_ENTRY(IWlanUserNetwork)
        COM_MAP_ENTRY_AS(IDispatch, IWlanNetwork)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    virtual ~CWlanNetwork() = default;

    // IWlanNetwork; IWlanUserNetwork reaches the same getters of the same names.
    STDMETHODIMP get_BssId(BSTR* value) override;
    STDMETHODIMP get_Channel(long* value) override;
    STDMETHODIMP get_BasicDataRates(long* value) override;
    STDMETHODIMP get_SupportedDataRates(long* value) override;
    STDMETHODIMP get_SignalLevel(long* value) override;
    STDMETHODIMP get_PrivacyMode(long* value) override;
    STDMETHODIMP get_OperatingMode(long* value) override;
    STDMETHODIMP get_SsId(BSTR* value) override;

    // IWlanUserNetwork
    STDMETHODIMP get_SignalQuality(long* value) override;
    STDMETHODIMP get_SecurityMode(long* value) override;
    STDMETHODIMP get_SignalLevelPercentage(long* value) override;

    // The scans' setters. The BSTR setters take ownership of their argument, also when they
    // reject it; a rejected value leaves the stored one and returns its code with its text.
    virtual HRESULT put_BssId(BSTR value);  // 12 hexadecimal digits, kept in upper case
    virtual HRESULT put_Channel(long value);
    virtual HRESULT put_BasicDataRates(long value);
    virtual HRESULT put_SupportedDataRates(long value);
    virtual HRESULT put_SignalLevel(long value);
    virtual HRESULT put_PrivacyMode(long value);
    virtual HRESULT put_OperatingMode(long value);
    virtual HRESULT put_SsId(BSTR value);
    HRESULT putUserBssId(BSTR value);  // any text but null
    void SetSecurityMode(long value) { m_securityMode = value; }
    void SetSignalQuality(long value) { m_signalQuality = value; }
    void SetSignalLevelPercentage(long value) { m_signalLevelPercentage = value; }

private:
    ATL::CComBSTR m_bssId;
    ATL::CComBSTR m_ssId;
    long m_channel = 0;
    long m_basicDataRates = 0;
    long m_supportedDataRates = 0;
    long m_signalLevel = 0;
    long m_privacyMode = 0;
    long m_operatingMode = 1;
    long m_securityMode = 0;
    long m_signalQuality = 0;
    long m_signalLevelPercentage = 0;
};

class CWlanNetworks : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                      public ATL::CComCoClass<CWlanNetworks>,
                      public ATL::ISupportErrorInfoImpl<IWlanNetworks, IWlanUserNetworks>,
                      public ATL::IInterfaceCollectionImpl<IWlanNetworks, IWlanNetwork>,
                      public ATL::IInterfaceCollectionImpl<IWlanUserNetworks, IWlanUserNetwork>,
                      public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CWlanNetworks)
        COM_MAP_ENTRY(IWlanNetworks)
        COM_MAP_ENTRY(IWlanUserNetworks)
        COM_MAP_ENTRY_AS(IDispatch, IWlanNetworks)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP AddNetwork() override;
    STDMETHODIMP AddUserNetwork() override;
    // Empties the user-network list after a user network was added, else the network list.
    STDMETHODIMP Clear() override;

    // The object behind the entry at a 1-based position, as the collection created it; null
    // past the ends. No reference is added: the entry holds one.
    CWlanNetwork* NetworkAt(long position) const;
    CWlanNetwork* UserNetworkAt(long position) const;

private:
    using NetworkList = ATL::IInterfaceCollectionImpl<IWlanNetworks, IWlanNetwork>;
    using UserNetworkList = ATL::IInterfaceCollectionImpl<IWlanUserNetworks, IWlanUserNetwork>;

    // Parallel to the two lists.
    std::vector<CWlanNetwork*> m_networks;
    std::vector<CWlanNetwork*> m_userNetworks;
    bool m_userNetworkAdded = false;
};
