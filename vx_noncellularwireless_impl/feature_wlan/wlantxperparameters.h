// Parameter object of a transmitter packet-error-rate test: stores the values a caller sets and
// rejects values outside their ranges at the put. Created by the transmitter classes only.
#pragma once

#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlongvalue.h"

// Both interfaces work on one set of fields. The numbers kept here are the caller's own values,
// not the codes that travel: the request builders look those up later and refuse a value without a
// code, so the ranges accepted by the puts and the code tables have to be changed together.
class CWlanTxPerParameters : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                             public ATL::CComCoClass<CWlanTxPerParameters>,
                             public ATL::ISupportErrorInfoImpl<IWlanTxPerParameters, IWlanTxPerParameters2>,
                             public CDiagnosticLogClientLite,
                             public ATL::IDispatchImpl<IWlanTxPerParameters2> {
public:
    // IWlanTxPerParameters and IDispatch are mapped through IWlanTxPerParameters2 because the
    // class inherits them only by way of it.
    COM_MAP_BEGIN(CWlanTxPerParameters)
        COM_MAP_ENTRY_AS(IWlanTxPerParameters, IWlanTxPerParameters2)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IWlanTxPerParameters2)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTxPerParameters2)
    COM_MAP_END()

    CWlanTxPerParameters();

    // The wider channel and packet-length ranges of the Yod transmitter; set once, right after
    // creation, by the class that creates the object.
    void SetYodRanges(bool yodRanges) { m_yodRanges = yodRanges; }

    // IWlanTxPerParameters
    STDMETHODIMP get_Channel(long* value) override;
    STDMETHODIMP put_Channel(long value) override;
    STDMETHODIMP get_DataRate(long* value) override;
    STDMETHODIMP put_DataRate(long value) override;
    STDMETHODIMP get_PreambleMode(long* value) override;
    STDMETHODIMP put_PreambleMode(long value) override;
    STDMETHODIMP get_PacketLength(long* value) override;
    STDMETHODIMP put_PacketLength(long value) override;
    STDMETHODIMP get_PacketInterval(long* value) override;
    STDMETHODIMP put_PacketInterval(long value) override;
    STDMETHODIMP get_NumberOfFrames(long* value) override;
    STDMETHODIMP put_NumberOfFrames(long value) override;
    // By COM convention the caller owns the returned string and frees it with SysFreeString.
    STDMETHODIMP get_DestinationMacAddress(BSTR* value) override;
    STDMETHODIMP put_DestinationMacAddress(BSTR value) override;
    STDMETHODIMP get_SequenceNumberingMode(long* value) override;
    STDMETHODIMP put_SequenceNumberingMode(long value) override;
    STDMETHODIMP get_TestLoopType(long* value) override;
    STDMETHODIMP put_TestLoopType(long value) override;
    STDMETHODIMP get_CarrierSuppressionMode(long* value) override;
    STDMETHODIMP put_CarrierSuppressionMode(long value) override;

    // IWlanTxPerParameters2
    STDMETHODIMP get_Band(long* value) override;
    STDMETHODIMP put_Band(long value) override;
    STDMETHODIMP get_HtMode(long* value) override;
    STDMETHODIMP put_HtMode(long value) override;
    STDMETHODIMP get_GiType(long* value) override;
    STDMETHODIMP put_GiType(long value) override;
    STDMETHODIMP get_McsIndex(long* value) override;
    STDMETHODIMP put_McsIndex(long value) override;
    STDMETHODIMP get_SourceMacAddress(BSTR* value) override;
    STDMETHODIMP put_SourceMacAddress(BSTR value) override;

    using Range = vx::wlan::LongRange;

private:
    HRESULT GetLong(const char* traceName, const char* nullTag, const long& stored, long* out);
    HRESULT PutLong(const char* traceName, const Range& range, long value, long* stored);
    HRESULT GetText(const char* traceName, const char* nullTag, const std::wstring& stored, BSTR* out);
    // Takes the error for a bad address as an argument, so the destination and source puts can
    // each report their own code, as the request builders do with kErrMacAddress and
    // kErrSourceMacAddress.
    HRESULT PutMacText(const char* traceName, HRESULT invalid, BSTR value, std::wstring* stored);

    long m_channel = 1;
    // A position in the builders' code table, not a rate: 0 is sent as 0x0D.
    long m_dataRate = 0;
    long m_preambleMode = 0;
    // Travels as 16 bits, so 1000 becomes 0x03 0xE8; the packet interval and the frame count take
    // 32 bits.
    long m_packetLength = 1000;
    long m_packetInterval = 0;
    long m_numberOfFrames = 1000;
    std::wstring m_destinationMacAddress;
    long m_sequenceNumberingMode = 0;
    long m_testLoopType = 0;
    long m_carrierSuppressionMode = 0;
    // The band and the other IWlanTxPerParameters2 values belong to the Yod request;
    // BuildTxPerPayload has no place for them.
    long m_band = 0;
    long m_htMode = 0;
    long m_giType = 0;
    long m_mcsIndex = 0;
    std::wstring m_sourceMacAddress;
    // Setting the flag does not recheck values already stored, so it has to be set before the
    // first put.
    bool m_yodRanges = false;
};

VX_CLASS_NAME(CWlanTxPerParameters);
