// One block of the WLAN module's EEPROM: its id, start offset, byte count and bytes. DataCount
// and Data are set independently; a write sends both and refuses a block where they differ.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/ownobject.h"
#include "vx_noncellularwireless.h"

class CWlanEepromDataValues : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                              public ATL::CComCoClass<CWlanEepromDataValues>,
                              public ATL::ISupportErrorInfoImpl<IWlanEepromDataValues>,
                              public CDiagnosticLogClientLite,
                              public ATL::IDispatchImpl<IWlanEepromDataValues>,
                              public vx::COwnObject<CWlanEepromDataValues> {
public:
    COM_MAP_BEGIN(CWlanEepromDataValues)
        COM_MAP_ENTRY(IWlanEepromDataValues)
        COM_MAP_ENTRY_AS(IDispatch, IWlanEepromDataValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP get_Id(long* value) override;
    STDMETHODIMP put_Id(long value) override;
    STDMETHODIMP get_Offset(long* value) override;
    STDMETHODIMP put_Offset(long value) override;
    STDMETHODIMP get_DataCount(long* value) override;
    STDMETHODIMP put_DataCount(long value) override;
    // A new one-dimensional SAFEARRAY of VT_I4 from index 0; the caller owns it.
    STDMETHODIMP get_Data(SAFEARRAY** data) override;
    // Only a one-dimensional SAFEARRAY of VT_I4 is taken; anything else leaves Data as it was.
    STDMETHODIMP put_Data(SAFEARRAY** data) override;

    // The bytes as the object holds them, for the write and the read of this library.
    const std::vector<long>& Data() const { return m_data; }
    void SetData(std::vector<long> data) { m_data.swap(data); }

private:
    HRESULT GetLong(const char* traceName, const char* nullTag, long stored, long* out);
    HRESULT PutLong(const char* traceName, long value, long* stored);

    long m_id = 0;
    long m_offset = 0;
    long m_dataCount = 0;
    std::vector<long> m_data;
};

VX_CLASS_NAME(CWlanEepromDataValues);
