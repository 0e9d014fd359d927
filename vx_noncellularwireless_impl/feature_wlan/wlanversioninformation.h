// Value object of the version query: the driver, firmware and hardware versions of the WLAN
// module. Read-only through COM; CWlanConfiguration fills it through the three puts of the class.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanVersionInformation : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                public ATL::CComCoClass<CWlanVersionInformation>,
                                public ATL::ISupportErrorInfoImpl<IWlanVersionInformation>,
                                public CDiagnosticLogClientLite,
                                public ATL::IDispatchImpl<IWlanVersionInformation> {
public:
    COM_MAP_BEGIN(CWlanVersionInformation)
        COM_MAP_ENTRY(IWlanVersionInformation)
        COM_MAP_ENTRY_AS(IDispatch, IWlanVersionInformation)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // A copy of the version; null while it is not set.
    STDMETHODIMP get_DriverVersion(BSTR* value) override;
    STDMETHODIMP get_FirmwareVersion(BSTR* value) override;
    STDMETHODIMP get_HardwareVersion(BSTR* value) override;

    // Not on the interface. Each takes over the string (and frees the one it replaces); a null
    // string is refused and the old value kept.
    virtual HRESULT put_DriverVersion(BSTR value);
    virtual HRESULT put_FirmwareVersion(BSTR value);
    virtual HRESULT put_HardwareVersion(BSTR value);

private:
    HRESULT Get(const char* traceName, const ATL::CComBSTR& stored, BSTR* out);
    HRESULT Put(const char* traceName, HRESULT refusal, BSTR value, ATL::CComBSTR& stored);

    ATL::CComBSTR m_driverVersion;
    ATL::CComBSTR m_firmwareVersion;
    ATL::CComBSTR m_hardwareVersion;
};

VX_CLASS_NAME(CWlanVersionInformation);
