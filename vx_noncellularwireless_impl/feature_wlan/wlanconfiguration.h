// The WLAN configuration of the phone: MAC addresses, power save and power state, versions, and
// the WLAN type query, which every WLAN class reaches through the host's WLAN service.
#pragma once

#include <atomic>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWlanConfiguration;
VX_CLASS_NAME(CWlanConfiguration);

class CWlanTypeInformation;

// The configuration object's requests take the type from its own type query.
template <>
struct vx::wlan::WlanTypeFromOwner<CWlanConfiguration> : std::true_type {};

class CWlanConfiguration : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                           public ATL::CComCoClass<CWlanConfiguration, &CLSID_WlanConfiguration>,
                           public ATL::ISupportErrorInfoImpl<IWlanConfiguration, IWlanConfiguration2>,
                           public CProductApiFeature<CWlanConfiguration>,
                           public CProductDetectionClientImpl<CWlanConfiguration>,
                           public CSecurityCheckClientImpl<CWlanConfiguration>,
                           public ATL::IDispatchImpl<IWlanConfiguration>,
                           public ATL::IDispatchImpl<IWlanConfiguration2> {
public:
    COM_MAP_BEGIN(CWlanConfiguration)
        COM_MAP_ENTRY(IWlanConfiguration)
        COM_MAP_ENTRY(IWlanConfiguration2)
        COM_MAP_ENTRY_AS(IDispatch, IWlanConfiguration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanConfiguration>)
    COM_MAP_END()

    CWlanConfiguration();
    void FinalRelease();

    void InitializeFeature() override;
    // The phone may have changed: both forms of ReadWlanType ask it again.
    void OnProductEvent1(bool flag1, bool flag2, bool flag3, IUnknown* product, long value) override;

    // Shared by IWlanConfiguration and IWlanConfiguration2.
    STDMETHODIMP ReadMacAddress(BSTR* macAddress) override;
    STDMETHODIMP WriteMacAddress(BSTR macAddress) override;
    STDMETHODIMP GetPowerSaveMode(long* mode) override;
    STDMETHODIMP SetPowerSaveMode(long mode) override;
    STDMETHODIMP SetPowerState(long state) override;
    STDMETHODIMP ReadVersionInfo(IWlanVersionInformation** versionInformation) override;

    // IWlanConfiguration: the WLAN type only.
    STDMETHODIMP ReadWlanType(long* wlanType) override;
    // IWlanConfiguration2: a new object with the WLAN type and the access type.
    STDMETHODIMP ReadWlanType(IWlanTypeInformation** typeInformation) override;

    // IWlanConfiguration2
    STDMETHODIMP GetMibMacAddress(BSTR* macAddress) override;
    STDMETHODIMP SetMibMacAddress(BSTR macAddress) override;
    STDMETHODIMP ResetWlan() override;

    // The WLAN type and access type from this object's own IWlanConfiguration2::ReadWlanType
    // (the cache, else the phone); its failure is returned as it is.
    HRESULT ReadOwnWlanType(long* wlanType, long* accessType);

    // How a type query was answered, which decides the location tags of the second form.
    enum class TypeAnswerPath { FailedExchange, NotAtModule, OtherCommonError, OtherMessage, Module };
    struct TypeAnswer {
        unsigned short rawType = 0;
        long accessType = 0;
        TypeAnswerPath path = TypeAnswerPath::Module;
        long wlanType = 0;  // the raw type mapped
    };

private:
    // Asks the phone: the module at resource 0x58 first, the WLAN server at 0xB2 where the
    // module does not answer. Failures are reported (text set) and returned, or thrown.
    HRESULT QueryWlanType(bool secondForm, TypeAnswer* answer);
    // The query, with the raw type mapped and stored as the cached type; each form then sets
    // its own flag.
    HRESULT QueryAndCacheWlanType(bool secondForm, TypeAnswer* answer);
    // Raw type from the WLAN server; 0xFFFF when it answers without one. Maps its own exceptions.
    HRESULT QueryWlanTypeFromWlanServer(unsigned short* rawType);
    // The server query as a fallback: its raw type with access type 2 on success.
    bool TryWlanServer(TypeAnswerPath path, TypeAnswer* answer);

    vx::wlan::CWlanFraming<CWlanConfiguration> m_framing;

    // Type cache: one stored type, one known-flag per form; cleared by product event 1.
    std::atomic<long> m_cachedWlanType{0};
    std::atomic<long> m_cachedAccessType{0};
    std::atomic<bool> m_typeKnown{false};
    std::atomic<bool> m_typeInformationKnown{false};
};
