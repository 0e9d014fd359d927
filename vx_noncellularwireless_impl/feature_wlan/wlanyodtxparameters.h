// Parameter object of a Yod continuous-wave test: stores the values a caller sets and rejects
// values outside their ranges at the put. Created by CWlanYodTx only.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// Carries the eleven settings of a transmit test as plain long fields, each reached through a get
// and put pair of IWlanYodTxParameters. Late-bound clients reach the same pairs through IDispatch.
// The class gives CComCoClass no CLSID and the DLL's object map has no row for it, so
// DllGetClassObject cannot create it and a client has to obtain it from another object.
class CWlanYodTxParameters : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                             public ATL::CComCoClass<CWlanYodTxParameters>,
                             public ATL::ISupportErrorInfoImpl<IWlanYodTxParameters>,
                             public CDiagnosticLogClientLite,
                             public ATL::IDispatchImpl<IWlanYodTxParameters> {
public:
    // IDispatch is answered with the IWlanYodTxParameters pointer, so scripts and early-bound
    // callers work on the same object and the same values.
    COM_MAP_BEGIN(CWlanYodTxParameters)
        COM_MAP_ENTRY(IWlanYodTxParameters)
        COM_MAP_ENTRY_AS(IDispatch, IWlanYodTxParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Channel(long* value) override;
    STDMETHODIMP put_Channel(long value) override;
    STDMETHODIMP get_DataRate(long* value) override;
    STDMETHODIMP put_DataRate(long value) override;
    STDMETHODIMP get_TestLoopType(long* value) override;
    STDMETHODIMP put_TestLoopType(long value) override;
    STDMETHODIMP get_Band(long* value) override;
    STDMETHODIMP put_Band(long value) override;
    STDMETHODIMP get_HtMode(long* value) override;
    STDMETHODIMP put_HtMode(long value) override;
    STDMETHODIMP get_GiType(long* value) override;
    STDMETHODIMP put_GiType(long value) override;
    STDMETHODIMP get_McsIndex(long* value) override;
    STDMETHODIMP put_McsIndex(long value) override;
    STDMETHODIMP get_PreambleMode(long* value) override;
    STDMETHODIMP put_PreambleMode(long value) override;
    STDMETHODIMP get_PowerLevel(long* value) override;
    STDMETHODIMP put_PowerLevel(long value) override;
    STDMETHODIMP get_PacketInterval(long* value) override;
    STDMETHODIMP put_PacketInterval(long value) override;
    STDMETHODIMP get_CarrierSuppressionMode(long* value) override;
    STDMETHODIMP put_CarrierSuppressionMode(long value) override;

private:
    // Channel and power level start at 1, the other nine fields at 0. A new object therefore
    // already holds a value for every setting, and a caller has to put only those that differ.
    long m_channel = 1;
    long m_dataRate = 0;
    long m_testLoopType = 0;
    long m_band = 0;
    long m_htMode = 0;
    long m_giType = 0;
    long m_mcsIndex = 0;
    long m_preambleMode = 0;
    long m_powerLevel = 1;
    long m_packetInterval = 0;
    long m_carrierSuppressionMode = 0;
};

VX_CLASS_NAME(CWlanYodTxParameters);
