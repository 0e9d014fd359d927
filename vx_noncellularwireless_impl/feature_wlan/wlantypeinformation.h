// Value object of the WLAN type query: the WLAN type and how the phone answered the query.
// Read-only through COM; CWlanConfiguration fills it through the two puts of the class.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanTypeInformation : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                             public ATL::CComCoClass<CWlanTypeInformation>,
                             public ATL::ISupportErrorInfoImpl<IWlanTypeInformation>,
                             public CDiagnosticLogClientLite,
                             public ATL::IDispatchImpl<IWlanTypeInformation> {
public:
    COM_MAP_BEGIN(CWlanTypeInformation)
        COM_MAP_ENTRY(IWlanTypeInformation)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTypeInformation)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // IWlanTypeInformation
    STDMETHODIMP get_WlanType(long* value) override;
    STDMETHODIMP get_WlanAccessType(long* value) override;

    // Not on the interface: only the configuration object sets the values.
    virtual HRESULT put_WlanType(long value);
    virtual HRESULT put_WlanAccessType(long value);

private:
    long m_wlanType = 0;
    long m_wlanAccessType = 0;
};

VX_CLASS_NAME(CWlanTypeInformation);
