// The customer configuration of the GPS receiver: read from the phone as the AI2 packet 0xDC,
// changed by the caller, written back as the packet 0xDD.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/ownobject.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

// Holds one copy of the receiver's settings between a read and a write. SetPacketData fills the
// fields, the property setters change them one by one, and GetPacketData builds the outgoing
// packet, so read first: a field that neither a packet nor a setter has touched is still zero. A
// failed SetPacketData can leave new values in the earlier fields and old ones in the rest; read
// again before writing after such a failure. ATL's multithread model makes the reference count
// interlocked but does not by itself guard these plain fields.
class CGpsCustomerConfiguration : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::CComCoClass<CGpsCustomerConfiguration>,
                                  public ATL::ISupportErrorInfoImpl<IGpsCustomerConfiguration>,
                                  public ATL::IDispatchImpl<IGpsCustomerConfiguration>,
                                  public CProductApiFeatureLite<CGpsCustomerConfiguration>,
                                  public vx::COwnObject<CGpsCustomerConfiguration> {
public:
    // ATL answers a query for IUnknown from the first entry, so that entry decides the object's
    // COM identity. IDispatch is reached through the dual interface, which serves late-bound
    // callers with the same methods. The chain entry sends interfaces not matched above it to the
    // base class's own map before IVxOwnObject is tried.
    COM_MAP_BEGIN(CGpsCustomerConfiguration)
        COM_MAP_ENTRY(IGpsCustomerConfiguration)
        COM_MAP_ENTRY_AS(IDispatch, IGpsCustomerConfiguration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsCustomerConfiguration>)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP put_OscillatorQuality(double value) override;
    STDMETHODIMP get_OscillatorQuality(double* value) override;
    STDMETHODIMP put_OscillatorFrequency(double value) override;
    STDMETHODIMP get_OscillatorFrequency(double* value) override;
    STDMETHODIMP put_TimeStampPolarity(long value) override;
    STDMETHODIMP get_TimeStampPolarity(long* value) override;
    STDMETHODIMP put_PaBlankingControl(VARIANT_BOOL value) override;
    STDMETHODIMP get_PaBlankingControl(VARIANT_BOOL* value) override;
    STDMETHODIMP put_PaBlankingSignalPolarity(long value) override;
    STDMETHODIMP get_PaBlankingSignalPolarity(long* value) override;
    STDMETHODIMP put_MaximumClockAcceleration(long value) override;
    STDMETHODIMP get_MaximumClockAcceleration(long* value) override;
    STDMETHODIMP put_CNoRfFrontEndLoss(double value) override;
    STDMETHODIMP get_CNoRfFrontEndLoss(double* value) override;
    STDMETHODIMP put_WatchdogControl(VARIANT_BOOL value) override;
    STDMETHODIMP get_WatchdogControl(VARIANT_BOOL* value) override;
    STDMETHODIMP put_AutosleepControl(VARIANT_BOOL value) override;
    STDMETHODIMP get_AutosleepControl(VARIANT_BOOL* value) override;
    STDMETHODIMP put_Uart2BaudRate(long value) override;
    STDMETHODIMP get_Uart2BaudRate(long* value) override;
    STDMETHODIMP put_PrmAdjustment(double value) override;
    STDMETHODIMP get_PrmAdjustment(double* value) override;
    STDMETHODIMP put_UtcLeapSeconds(long value) override;
    STDMETHODIMP get_UtcLeapSeconds(long* value) override;
    STDMETHODIMP put_CalibrationControl(VARIANT_BOOL value) override;
    STDMETHODIMP get_CalibrationControl(VARIANT_BOOL* value) override;
    STDMETHODIMP put_PpsOutput(VARIANT_BOOL value) override;
    STDMETHODIMP get_PpsOutput(VARIANT_BOOL* value) override;
    STDMETHODIMP put_PpsPolarity(long value) override;
    STDMETHODIMP get_PpsPolarity(long* value) override;

    // Takes the fields of a read packet (0xDC) in byte order; an enumerated byte out of its
    // range stops there with 0x84172005, the fields before it already taken.
    HRESULT SetPacketData(vx::gps::Ai2Packet packet);
    // The 27-byte packet to write (0xDD); scaled values are truncated toward zero.
    HRESULT GetPacketData(vx::gps::Ai2Packet* packet);

private:
    // The doubles hold the scaled values, not the raw packet counts, so a setter can leave a value
    // that lies between two packet steps. Truncation on writing then drops the fraction: a value
    // worth 2.9 steps goes out as 2, one worth -2.9 steps as -2, and a later read returns that
    // coarser value.
    double m_oscillatorQuality = 0.0;
    double m_oscillatorFrequency = 0.0;
    long m_timeStampPolarity = 0;
    // Zero is VARIANT_FALSE; VARIANT_TRUE is -1, so compare a switch with zero, not with 1.
    VARIANT_BOOL m_paBlankingControl = 0;
    long m_paBlankingSignalPolarity = 0;
    long m_maximumClockAcceleration = 0;
    double m_cnoRfFrontEndLoss = 0.0;
    VARIANT_BOOL m_watchdogControl = 0;
    VARIANT_BOOL m_autosleepControl = 0;
    long m_uart2BaudRate = 0;
    double m_prmAdjustment = 0.0;
    long m_utcLeapSeconds = 0;
    VARIANT_BOOL m_calibrationControl = 0;
    VARIANT_BOOL m_ppsOutput = 0;
    long m_ppsPolarity = 0;
};

VX_CLASS_NAME(CGpsCustomerConfiguration);
