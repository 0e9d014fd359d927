/*
 * Stores the values of the two result objects and hands them out over COM. The property methods
 * are thin: getters pass the member and their trace name to Get, setters pass the member's address
 * to Put, so null checks, tracing and error texts sit in one place for each class. The
 * packet-error-rate object takes any value, while the tuning object's setters first ask a range
 * function and give its verdict to Put. Nothing here talks to the phone.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxresults.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxrequests.h"

using namespace vx::wlan;

namespace vx {
namespace wlan {

bool IsRssiValueAOrCInRange(long value)
{
    // The conversion makes a negative value larger than 0xFFFF, so one comparison covers both
    // ends: -1 becomes 0xFFFFFFFF and fails.
    return static_cast<unsigned long>(value) <= 0xFFFFul;
}

bool IsRssiValueBInRange(long value)
{
    // -32768 to 65535: shifted by 32768, compared without sign.
    return static_cast<unsigned long>(value) + 0x8000ul <= 0x17FFFul;
}

}  // namespace wlan
}  // namespace vx

// Failures are not thrown: the text is set here and the code returned.
HRESULT CWlanRxPerResults::Get(const char* traceName, long stored, long* out)
{
    CTraceScope trace(traceName, GetLog());
    // On a null pointer the caller gets the code with its error text, and nothing is written.
    if (!out)
        return FormatError(kErrNullPointer);
    *out = stored;
    return S_OK;
}

// Here `stored` is the address of a member, and the store cannot be refused: S_OK is the one
// result.
HRESULT CWlanRxPerResults::Put(const char* traceName, long value, long* stored)
{
    CTraceScope trace(traceName, GetLog());
    *stored = value;
    return S_OK;
}

STDMETHODIMP CWlanRxPerResults::get_FramesReceived(long* value)
{
    return Get("CWlanRxPerResults::get_FramesReceived", m_framesReceived, value);
}
STDMETHODIMP CWlanRxPerResults::get_FramesLost(long* value)
{
    return Get("CWlanRxPerResults::get_FramesLost", m_framesLost, value);
}
STDMETHODIMP CWlanRxPerResults::get_FcsErrors(long* value)
{
    return Get("CWlanRxPerResults::get_FcsErrors", m_fcsErrors, value);
}
STDMETHODIMP CWlanRxPerResults::get_PlcpErrors(long* value)
{
    return Get("CWlanRxPerResults::get_PlcpErrors", m_plcpErrors, value);
}
STDMETHODIMP CWlanRxPerResults::get_SnrMinimum(long* value)
{
    return Get("CWlanRxPerResults::get_SnrMinimum", m_snrMinimum, value);
}
STDMETHODIMP CWlanRxPerResults::get_SnrMaximum(long* value)
{
    return Get("CWlanRxPerResults::get_SnrMaximum", m_snrMaximum, value);
}
STDMETHODIMP CWlanRxPerResults::get_SnrCurrent(long* value)
{
    return Get("CWlanRxPerResults::get_SnrCurrent", m_snrCurrent, value);
}
STDMETHODIMP CWlanRxPerResults::get_RxLevelMinimum(long* value)
{
    return Get("CWlanRxPerResults::get_RxLevelMinimum", m_rxLevelMinimum, value);
}
STDMETHODIMP CWlanRxPerResults::get_RxLevelMaximum(long* value)
{
    return Get("CWlanRxPerResults::get_RxLevelMaximum", m_rxLevelMaximum, value);
}
STDMETHODIMP CWlanRxPerResults::get_RxLevelCurrent(long* value)
{
    return Get("CWlanRxPerResults::get_RxLevelCurrent", m_rxLevelCurrent, value);
}

// From here on the setters are plain virtual methods of the class, without an interface
// declaration behind them, so the creator needs the class pointer and not IWlanRxPerResults to
// fill the object.
HRESULT CWlanRxPerResults::put_FramesReceived(long value)
{
    return Put("CWlanRxPerResults::put_FramesReceived", value, &m_framesReceived);
}
HRESULT CWlanRxPerResults::put_FramesLost(long value)
{
    return Put("CWlanRxPerResults::put_FramesLost", value, &m_framesLost);
}
HRESULT CWlanRxPerResults::put_FcsErrors(long value)
{
    return Put("CWlanRxPerResults::put_FcsErrors", value, &m_fcsErrors);
}
HRESULT CWlanRxPerResults::put_PlcpErrors(long value)
{
    return Put("CWlanRxPerResults::put_PlcpErrors", value, &m_plcpErrors);
}
HRESULT CWlanRxPerResults::put_SnrMinimum(long value)
{
    return Put("CWlanRxPerResults::put_SnrMinimum", value, &m_snrMinimum);
}
HRESULT CWlanRxPerResults::put_SnrMaximum(long value)
{
    return Put("CWlanRxPerResults::put_SnrMaximum", value, &m_snrMaximum);
}
HRESULT CWlanRxPerResults::put_SnrCurrent(long value)
{
    return Put("CWlanRxPerResults::put_SnrCurrent", value, &m_snrCurrent);
}
HRESULT CWlanRxPerResults::put_RxLevelMinimum(long value)
{
    return Put("CWlanRxPerResults::put_RxLevelMinimum", value, &m_rxLevelMinimum);
}
HRESULT CWlanRxPerResults::put_RxLevelMaximum(long value)
{
    return Put("CWlanRxPerResults::put_RxLevelMaximum", value, &m_rxLevelMaximum);
}
HRESULT CWlanRxPerResults::put_RxLevelCurrent(long value)
{
    return Put("CWlanRxPerResults::put_RxLevelCurrent", value, &m_rxLevelCurrent);
}

HRESULT CWlanRssiTuningResult::Get(const char* traceName, long stored, long* out)
{
    CTraceScope trace(traceName, GetLog());
    if (!out)
        return FormatError(kErrNullPointer);
    *out = stored;
    return S_OK;
}

// The range verdict comes in as a flag, because A and C have another range than B; the check
// itself has run before the trace scope opens.
HRESULT CWlanRssiTuningResult::Put(const char* traceName, bool accepted, long value, long* stored)
{
    CTraceScope trace(traceName, GetLog());
    // A refused value leaves the member as it was, so the object goes on holding its last accepted
    // value.
    if (!accepted)
        return FormatError(kErrRssiTuningValue);
    *stored = value;
    return S_OK;
}

STDMETHODIMP CWlanRssiTuningResult::get_RssiValueA(long* value)
{
    return Get("CWlanRssiTuningResult::get_RssiValueA", m_valueA, value);
}
STDMETHODIMP CWlanRssiTuningResult::put_RssiValueA(long value)
{
    return Put("CWlanRssiTuningResult::put_RssiValueA", IsRssiValueAOrCInRange(value), value, &m_valueA);
}
STDMETHODIMP CWlanRssiTuningResult::get_RssiValueB(long* value)
{
    return Get("CWlanRssiTuningResult::get_RssiValueB", m_valueB, value);
}
STDMETHODIMP CWlanRssiTuningResult::put_RssiValueB(long value)
{
    // B may be given in either reading of its 16 bits: -10 and 65526 are both accepted, and
    // AppendU16 would send both as 0xFFF6. The getter returns the number as it was put.
    return Put("CWlanRssiTuningResult::put_RssiValueB", IsRssiValueBInRange(value), value, &m_valueB);
}
STDMETHODIMP CWlanRssiTuningResult::get_RssiValueC(long* value)
{
    return Get("CWlanRssiTuningResult::get_RssiValueC", m_valueC, value);
}
STDMETHODIMP CWlanRssiTuningResult::put_RssiValueC(long value)
{
    return Put("CWlanRssiTuningResult::put_RssiValueC", IsRssiValueAOrCInRange(value), value, &m_valueC);
}
