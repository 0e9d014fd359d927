// The receiver configuration of the GPS receiver: read from the phone as the AI2 packet 0x04,
// changed by the caller, written back as the packet 0x08.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/ownobject.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

class CGpsReceiverConfiguration : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::CComCoClass<CGpsReceiverConfiguration>,
                                  public ATL::ISupportErrorInfoImpl<IGpsReceiverConfiguration>,
                                  public ATL::IDispatchImpl<IGpsReceiverConfiguration>,
                                  public CProductApiFeatureLite<CGpsReceiverConfiguration>,
                                  public vx::COwnObject<CGpsReceiverConfiguration> {
public:
    COM_MAP_BEGIN(CGpsReceiverConfiguration)
        COM_MAP_ENTRY(IGpsReceiverConfiguration)
        COM_MAP_ENTRY_AS(IDispatch, IGpsReceiverConfiguration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsReceiverConfiguration>)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP put_DgpsCorrections(VARIANT_BOOL value) override;
    STDMETHODIMP get_DgpsCorrections(VARIANT_BOOL* value) override;
    STDMETHODIMP put_DgpsMaximumInterval(long value) override;
    STDMETHODIMP get_DgpsMaximumInterval(long* value) override;
    STDMETHODIMP put_ServerMode(long value) override;
    STDMETHODIMP get_ServerMode(long* value) override;
    STDMETHODIMP put_UseFdic(VARIANT_BOOL value) override;
    STDMETHODIMP get_UseFdic(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AltitudeHoldMode(long value) override;
    STDMETHODIMP get_AltitudeHoldMode(long* value) override;
    STDMETHODIMP put_MaximumClockFrequencyUncertainty(long value) override;
    STDMETHODIMP get_MaximumClockFrequencyUncertainty(long* value) override;
    STDMETHODIMP put_MaximumClockAcceleration(long value) override;
    STDMETHODIMP get_MaximumClockAcceleration(long* value) override;
    STDMETHODIMP put_MaximumUserAcceleration(long value) override;
    STDMETHODIMP get_MaximumUserAcceleration(long* value) override;
    STDMETHODIMP put_ElevationMask(double value) override;
    STDMETHODIMP get_ElevationMask(double* value) override;
    STDMETHODIMP put_PdopMask(long value) override;
    STDMETHODIMP get_PdopMask(long* value) override;
    STDMETHODIMP put_PdopMask2d(long value) override;
    STDMETHODIMP get_PdopMask2d(long* value) override;
    STDMETHODIMP put_TimestampEventEdge(long value) override;
    STDMETHODIMP get_TimestampEventEdge(long* value) override;
    STDMETHODIMP put_OperationalMode(long value) override;
    STDMETHODIMP get_OperationalMode(long* value) override;

    // Takes the fields of a read packet (0x04) in byte order; an enumerated byte out of its
    // range stops there with 0x84172005, the fields before it already taken.
    HRESULT SetPacketData(vx::gps::Ai2Packet packet);
    // The 27-byte packet to write (0x08); the bytes the receiver does not use are 0.
    HRESULT GetPacketData(vx::gps::Ai2Packet* packet);

private:
    VARIANT_BOOL m_dgpsCorrections = 0;
    long m_dgpsMaximumInterval = 0;
    long m_serverMode = 0;
    VARIANT_BOOL m_useFdic = 0;
    long m_altitudeHoldMode = 0;
    long m_maximumClockFrequencyUncertainty = 0;
    long m_maximumClockAcceleration = 0;
    long m_maximumUserAcceleration = 0;
    double m_elevationMask = 0.0;
    long m_pdopMask = 0;
    long m_pdopMask2d = 0;
    long m_timestampEventEdge = 0;
    long m_operationalMode = 0;
};

VX_CLASS_NAME(CGpsReceiverConfiguration);
