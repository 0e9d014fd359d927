// TX IQ alignment of one channel (I and Q offsets, phase, gain), and a list of them.
#pragma once

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanTxIqAlignmentValues : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                 public ATL::CComCoClass<CWlanTxIqAlignmentValues>,
                                 public ATL::ISupportErrorInfoImpl<IWlanTxIqAlignmentValues>,
                                 public CDiagnosticLogClientLite,
                                 public ATL::IDispatchImpl<IWlanTxIqAlignmentValues> {
public:
    COM_MAP_BEGIN(CWlanTxIqAlignmentValues)
        COM_MAP_ENTRY(IWlanTxIqAlignmentValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTxIqAlignmentValues)
    COM_MAP_END()

    STDMETHODIMP get_Channel(long* value) override;
    STDMETHODIMP put_Channel(long value) override;
    STDMETHODIMP get_IOffset(long* value) override;
    STDMETHODIMP put_IOffset(long value) override;
    STDMETHODIMP get_QOffset(long* value) override;
    STDMETHODIMP put_QOffset(long value) override;
    STDMETHODIMP get_Phase(long* value) override;
    STDMETHODIMP put_Phase(long value) override;
    STDMETHODIMP get_Gain(long* value) override;
    STDMETHODIMP put_Gain(long value) override;

private:
    long m_channel = 1;
    long m_iOffset = 0;
    long m_qOffset = 0;
    long m_phase = 0;
    long m_gain = 0;
};

class CWlanTxIqAlignmentValuesList
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanTxIqAlignmentValuesList>,
      public ATL::ISupportErrorInfoImpl<IWlanTxIqAlignmentValuesList>,
      public CDiagnosticLogClientLite,
      public ATL::IInterfaceCollectionImpl<IWlanTxIqAlignmentValuesList, IWlanTxIqAlignmentValues> {
public:
    COM_MAP_BEGIN(CWlanTxIqAlignmentValuesList)
        COM_MAP_ENTRY(IWlanTxIqAlignmentValuesList)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTxIqAlignmentValuesList)
    COM_MAP_END()

    // Keeps one reference to the caller's object, in the order of addition; neither channels nor
    // duplicates are looked at.
    STDMETHODIMP Add(IWlanTxIqAlignmentValues* item) override;
    STDMETHODIMP Clear() override;
};

namespace vx {
namespace wlan {

// The ranges of the IQ values, shared with the transmitter's checks of what it sends.
constexpr long kIqFirstChannel = 1;
constexpr long kIqLastChannel = 13;
constexpr long kIqLowest16BitValue = -32768;
constexpr long kIqHighest16BitValue = 65535;
constexpr HRESULT kErrIqIOffset = static_cast<HRESULT>(0x84173017);
constexpr HRESULT kErrIqQOffset = static_cast<HRESULT>(0x84173018);
constexpr HRESULT kErrIqPhase = static_cast<HRESULT>(0x84173019);
constexpr HRESULT kErrIqGain = static_cast<HRESULT>(0x84173020);

inline bool IsIqChannel(long channel)
{
    return channel >= kIqFirstChannel && channel <= kIqLastChannel;
}
// Both readings of a 16-bit number are taken.
inline bool IsIq16BitValue(long value)
{
    return value >= kIqLowest16BitValue && value <= kIqHighest16BitValue;
}

}  // namespace wlan
}  // namespace vx
