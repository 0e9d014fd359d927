// Reads and writes blocks of the WLAN module's EEPROM, each with one EKT request whose
// transaction id the stream sets.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanframing.h"

class CWlanEepromData;
VX_CLASS_NAME(CWlanEepromData);

class CWlanEepromData : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                        public ATL::CComCoClass<CWlanEepromData, &CLSID_WlanEepromData>,
                        public ATL::ISupportErrorInfoImpl<IWlanEepromData>,
                        public CProductApiFeature<CWlanEepromData>,
                        public ATL::IDispatchImpl<IWlanEepromData> {
public:
    COM_MAP_BEGIN(CWlanEepromData)
        COM_MAP_ENTRY(IWlanEepromData)
        COM_MAP_ENTRY_AS(IDispatch, IWlanEepromData)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWlanEepromData>)
    COM_MAP_END()

    CWlanEepromData();
    void FinalRelease();

    STDMETHODIMP CreateEepromDataValues(IWlanEepromDataValues** values) override;
    STDMETHODIMP Read(long blockId, long offset, long dataCount, IWlanEepromDataValues** values) override;
    STDMETHODIMP Write(IWlanEepromDataValues* values) override;

private:
    // The reply check of both requests: message id, sub id, status.
    HRESULT CheckReply(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                       unsigned char subId);

    vx::wlan::CWlanFraming<CWlanEepromData> m_framing;
};
