// The result of a sync test: the receiver's state and five times, from the AI2 result packet 0x14.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

class CGpsSyncTestResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                            public ATL::CComCoClass<CGpsSyncTestResults>,
                            public ATL::ISupportErrorInfoImpl<IGpsSyncTestResults>,
                            public ATL::IDispatchImpl<IGpsSyncTestResults>,
                            public CProductApiFeatureLite<CGpsSyncTestResults> {
public:
    COM_MAP_BEGIN(CGpsSyncTestResults)
        COM_MAP_ENTRY(IGpsSyncTestResults)
        COM_MAP_ENTRY_AS(IDispatch, IGpsSyncTestResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsSyncTestResults>)
    COM_MAP_END()

    STDMETHODIMP get_State(long* value) override;
    STDMETHODIMP get_OnTime(double* value) override;
    STDMETHODIMP get_StartTime(double* value) override;
    STDMETHODIMP get_CodeSyncTime(double* value) override;
    STDMETHODIMP get_BitSyncTime(double* value) override;
    STDMETHODIMP get_FrameSyncTime(double* value) override;

    // Takes the result from the AI2 packet 0x14 (at least 32 bytes, state 0 to 4); otherwise
    // 0x841720A8 and nothing changes.
    HRESULT SetPacketData(vx::gps::Ai2Packet packet);

private:
    long m_state = 0;
    double m_onTime = 0.0;
    double m_startTime = 0.0;
    double m_codeSyncTime = 0.0;
    double m_bitSyncTime = 0.0;
    double m_frameSyncTime = 0.0;
};

VX_CLASS_NAME(CGpsSyncTestResults);
