/*
 * Keeps the IQ correction of a channel as range-checked numbers, and an ordered list of such
 * objects. Every put ends in PutChecked, which receives the verdict already computed together with
 * the error code of that property. Offsets, phase and gain may be given as signed or unsigned
 * 16-bit numbers but are stored signed, so a get can return another number than was put. The list
 * shares its items instead of copying them, so a later change to an added object shows through the
 * list.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantxiqalignmentvalues.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanvalueaccessors.h"

using namespace vx::wlan;

namespace {
// A checked put: a rejected value keeps the stored one and returns its code with its text.
HRESULT PutChecked(const char* traceName, IDLogInterface* log, bool accepted, HRESULT rejected, long value,
                   long* stored)
{
    CTraceScope trace(traceName, log);
    if (!accepted)
        return FormatError(rejected);
    *stored = value;
    return S_OK;
}

// The signed reading of a 16-bit number given in either reading.
long Signed16(long value)
{
    // 32767 stays as it is, 32768 becomes -32768 and 65535 becomes -1; negative input passes
    // through unchanged.
    return value > 32767 ? value - 65536 : value;
}

HRESULT Put16Bit(const char* traceName, IDLogInterface* log, HRESULT rejected, long value, long* stored)
{
    // The range test looks at the raw value, because folding first would hide an overflow: 70000
    // would turn into 4464 and look valid. Signed16 still runs for such a value, but PutChecked
    // drops the result.
    return PutChecked(traceName, log, IsIq16BitValue(value), rejected, Signed16(value), stored);
}
}  // namespace

STDMETHODIMP CWlanTxIqAlignmentValues::get_Channel(long* value)
{
    return GetTracedValue("CWlanTxIqAlignmentValues::get_Channel", GetLog(), m_channel, value);
}
STDMETHODIMP CWlanTxIqAlignmentValues::put_Channel(long value)
{
    // Channels are limited to 1 to 13 and are not folded, so 14 is refused here although the
    // packet-error-rate parameters have room for it.
    return PutChecked("CWlanTxIqAlignmentValues::put_Channel", GetLog(), IsIqChannel(value), kErrChannel, value,
                      &m_channel);
}
STDMETHODIMP CWlanTxIqAlignmentValues::get_IOffset(long* value)
{
    return GetTracedValue("CWlanTxIqAlignmentValues::get_IOffset", GetLog(), m_iOffset, value);
}
STDMETHODIMP CWlanTxIqAlignmentValues::put_IOffset(long value)
{
    return Put16Bit("CWlanTxIqAlignmentValues::put_IOffset", GetLog(), kErrIqIOffset, value, &m_iOffset);
}
STDMETHODIMP CWlanTxIqAlignmentValues::get_QOffset(long* value)
{
    return GetTracedValue("CWlanTxIqAlignmentValues::get_QOffset", GetLog(), m_qOffset, value);
}
STDMETHODIMP CWlanTxIqAlignmentValues::put_QOffset(long value)
{
    return Put16Bit("CWlanTxIqAlignmentValues::put_QOffset", GetLog(), kErrIqQOffset, value, &m_qOffset);
}
STDMETHODIMP CWlanTxIqAlignmentValues::get_Phase(long* value)
{
    return GetTracedValue("CWlanTxIqAlignmentValues::get_Phase", GetLog(), m_phase, value);
}
STDMETHODIMP CWlanTxIqAlignmentValues::put_Phase(long value)
{
    return Put16Bit("CWlanTxIqAlignmentValues::put_Phase", GetLog(), kErrIqPhase, value, &m_phase);
}
STDMETHODIMP CWlanTxIqAlignmentValues::get_Gain(long* value)
{
    return GetTracedValue("CWlanTxIqAlignmentValues::get_Gain", GetLog(), m_gain, value);
}
STDMETHODIMP CWlanTxIqAlignmentValues::put_Gain(long value)
{
    return Put16Bit("CWlanTxIqAlignmentValues::put_Gain", GetLog(), kErrIqGain, value, &m_gain);
}

STDMETHODIMP CWlanTxIqAlignmentValuesList::Add(IWlanTxIqAlignmentValues* item)
{
    CTraceScope trace("CWlanTxIqAlignmentValuesList::Add", GetLog());
    if (!item)
        return FormatError(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The smart pointer adds the list's own reference. Growing the container can throw, and no
        // exception may cross a COM method, hence the boundary around it.
        m_coll.push_back(ATL::CComPtr<IWlanTxIqAlignmentValues>(item));
        return S_OK;
    });
}

STDMETHODIMP CWlanTxIqAlignmentValuesList::Clear()
{
    CTraceScope trace("CWlanTxIqAlignmentValuesList::Clear", GetLog());
    // Drops the list's references; an item lives on if someone else still holds it.
    m_coll.clear();
    return S_OK;
}
