/*
 * Keeps the numbers decoded from DVB-H replies and gives them to COM clients as properties. Two
 * shared helpers do the work: one copies a field to the caller's pointer, the other checks a value
 * against an upper bound before storing it. Each property method is a single call that adds the
 * object's log, a trace name, the field and, for a setter, the bound and error code. A refused
 * value leaves the field as it was, so whoever fills an object has to look at every setter's
 * HRESULT. No lock is taken here, so filling has to be finished before an object is shared.
 */
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhresults.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhcodes.h"

namespace vx {
namespace dvbh {

// The field arrives as a copy, so one free function can serve the private members of all four
// classes. With 7 stored and a valid pointer, the caller's variable becomes 7 and the result is
// S_OK.
HRESULT GetResultValue(IDLogInterface* log, const char* traceName, long value, long* out)
{
    // Opened before the pointer check, so that a refused call is traced as well.
    CTraceScope trace(traceName, log);
    if (!out)
        return ReportFeatureError(log, kErrNullPointer);
    *out = value;
    // S_OK says only that the copy was made; a field that was never filled is returned as its
    // initial value in the same way.
    return S_OK;
}

// The field comes by reference, so the helper writes straight into the private member of the
// calling object. The caller picks both the bound and the code that names the refused quantity.
HRESULT SetResultValue(IDLogInterface* log, const char* traceName, long& field, long value, unsigned long bound,
                       HRESULT error)
{
    CTraceScope trace(traceName, log);
    // The cast lets one comparison cover both ends of the range. A value of -1 turns into
    // 4294967295 and is refused by the 8-bit and 16-bit bounds. The bound itself is allowed: with
    // kU8Bound, 255 is stored and 256 is refused.
    if (static_cast<unsigned long>(value) > bound)
        return ReportFeatureError(log, error);
    // Reached only after the bound check, so a bounded field never takes a value outside its
    // range.
    field = value;
    return S_OK;
}

}  // namespace dvbh
}  // namespace vx

using namespace vx::dvbh;

STDMETHODIMP CDvbhAgcCalibrationResult::get_RfAgc(long* value)
{
    return GetResultValue(GetLog(), "CDvbhAgcCalibrationResult::get_RfAgc", m_rfAgc, value);
}

STDMETHODIMP CDvbhAgcCalibrationResult::get_BbAgc(long* value)
{
    return GetResultValue(GetLog(), "CDvbhAgcCalibrationResult::get_BbAgc", m_bbAgc, value);
}

// Accepts 0 to 65535. The error code is the one the antenna result uses for its Rssi.
HRESULT CDvbhAgcCalibrationResult::put_RfAgc(long value)
{
    return SetResultValue(GetLog(), "CDvbhAgcCalibrationResult::put_RfAgc", m_rfAgc, value, kU16Bound, kErrFirstValue);
}

HRESULT CDvbhAgcCalibrationResult::put_BbAgc(long value)
{
    return SetResultValue(GetLog(), "CDvbhAgcCalibrationResult::put_BbAgc", m_bbAgc, value, kU16Bound, kErrSecondValue);
}

STDMETHODIMP CDvbhAntennaCalibrationResult::get_Rssi(long* value)
{
    return GetResultValue(GetLog(), "CDvbhAntennaCalibrationResult::get_Rssi", m_rssi, value);
}

STDMETHODIMP CDvbhAntennaCalibrationResult::get_AlignmentValue(long* value)
{
    return GetResultValue(GetLog(), "CDvbhAntennaCalibrationResult::get_AlignmentValue", m_alignmentValue, value);
}

HRESULT CDvbhAntennaCalibrationResult::put_Rssi(long value)
{
    // Limited to one byte, unlike the alignment value below. If 300 is put into a new object, the
    // call fails and get_Rssi still returns the initial 29.
    return SetResultValue(GetLog(), "CDvbhAntennaCalibrationResult::put_Rssi", m_rssi, value, kU8Bound, kErrFirstValue);
}

HRESULT CDvbhAntennaCalibrationResult::put_AlignmentValue(long value)
{
    // The alignment value has the full 16-bit range, so 65535 is stored and 65536 is reported as
    // kErrSecondValue.
    return SetResultValue(GetLog(), "CDvbhAntennaCalibrationResult::put_AlignmentValue", m_alignmentValue, value, kU16Bound, kErrSecondValue);
}

STDMETHODIMP CDvbhManualTuneResult::get_Ber(long* value)
{
    return GetResultValue(GetLog(), "CDvbhManualTuneResult::get_Ber", m_ber, value);
}

STDMETHODIMP CDvbhManualTuneResult::get_Rssi(long* value)
{
    return GetResultValue(GetLog(), "CDvbhManualTuneResult::get_Rssi", m_rssi, value);
}

STDMETHODIMP CDvbhManualTuneResult::get_ValidLockInfo(long* value)
{
    return GetResultValue(GetLog(), "CDvbhManualTuneResult::get_ValidLockInfo", m_validLockInfo, value);
}

STDMETHODIMP CDvbhManualTuneResult::get_LockInfo(long* value)
{
    return GetResultValue(GetLog(), "CDvbhManualTuneResult::get_LockInfo", m_lockInfo, value);
}

// Uses the same bound and error code as the Ber of the signal-quality result; keep the two in step
// if the range changes.
HRESULT CDvbhManualTuneResult::put_Ber(long value)
{
    return SetResultValue(GetLog(), "CDvbhManualTuneResult::put_Ber", m_ber, value, kU16Bound, kErrBer);
}

HRESULT CDvbhManualTuneResult::put_Rssi(long value)
{
    return SetResultValue(GetLog(), "CDvbhManualTuneResult::put_Rssi", m_rssi, value, kU8Bound, kErrRssi);
}

// No unsigned long is above kUnbounded, so the check cannot fail and the S_OK passed as error is
// never reported. Negative values are stored too. If a real bound is ever set here, a real error
// code has to replace S_OK, or a refusal would be reported under a success code.
HRESULT CDvbhManualTuneResult::put_ValidLockInfo(long value)
{
    return SetResultValue(GetLog(), "CDvbhManualTuneResult::put_ValidLockInfo", m_validLockInfo, value, kUnbounded, S_OK);
}

HRESULT CDvbhManualTuneResult::put_LockInfo(long value)
{
    return SetResultValue(GetLog(), "CDvbhManualTuneResult::put_LockInfo", m_lockInfo, value, kUnbounded, S_OK);
}

// As in the other result classes, the getters do not show whether a field was ever set: 0 may be a
// stored value or the initial one.
STDMETHODIMP CDvbhSignalQualityResult::get_MeasuredSignals(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_MeasuredSignals", m_measuredSignals, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_ValidLockInfo(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_ValidLockInfo", m_validLockInfo, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_LockInfo(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_LockInfo", m_lockInfo, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Wrssi(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Wrssi", m_wrssi, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Rssi(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Rssi", m_rssi, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Vber(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Vber", m_vber, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Ber(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Ber", m_ber, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_TsPer(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_TsPer", m_tsPer, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Esr(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Esr", m_esr, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Fer(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Fer", m_fer, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Mfer(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Mfer", m_mfer, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Syt(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Syt", m_syt, value);
}

STDMETHODIMP CDvbhSignalQualityResult::get_Nlt(long* value)
{
    return GetResultValue(GetLog(), "CDvbhSignalQualityResult::get_Nlt", m_nlt, value);
}

// Stored without a range check, as are the two lock values that follow; the remaining setters of
// this class are bounded.
HRESULT CDvbhSignalQualityResult::put_MeasuredSignals(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_MeasuredSignals", m_measuredSignals, value, kUnbounded, S_OK);
}

HRESULT CDvbhSignalQualityResult::put_ValidLockInfo(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_ValidLockInfo", m_validLockInfo, value, kUnbounded, S_OK);
}

HRESULT CDvbhSignalQualityResult::put_LockInfo(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_LockInfo", m_lockInfo, value, kUnbounded, S_OK);
}

// One-byte range, 0 to 255, with an error code separate from that of Rssi, so the caller can tell
// which of the two was refused.
HRESULT CDvbhSignalQualityResult::put_Wrssi(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Wrssi", m_wrssi, value, kU8Bound, kErrWrssi);
}

HRESULT CDvbhSignalQualityResult::put_Rssi(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Rssi", m_rssi, value, kU8Bound, kErrRssi);
}

HRESULT CDvbhSignalQualityResult::put_Vber(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Vber", m_vber, value, kU16Bound, kErrVber);
}

HRESULT CDvbhSignalQualityResult::put_Ber(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Ber", m_ber, value, kU16Bound, kErrBer);
}

HRESULT CDvbhSignalQualityResult::put_TsPer(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_TsPer", m_tsPer, value, kU16Bound, kErrTsPer);
}

// The one 8-bit field among the 16-bit ones around it: 256 is refused here but accepted by
// put_TsPer and put_Fer.
HRESULT CDvbhSignalQualityResult::put_Esr(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Esr", m_esr, value, kU8Bound, kErrEsr);
}

HRESULT CDvbhSignalQualityResult::put_Fer(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Fer", m_fer, value, kU16Bound, kErrFer);
}

HRESULT CDvbhSignalQualityResult::put_Mfer(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Mfer", m_mfer, value, kU16Bound, kErrMfer);
}

HRESULT CDvbhSignalQualityResult::put_Syt(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Syt", m_syt, value, kU16Bound, kErrSyt);
}

// Accepts 0 to 65535; a refusal affects this field alone and leaves values stored by earlier
// setters in place.
HRESULT CDvbhSignalQualityResult::put_Nlt(long value)
{
    return SetResultValue(GetLog(), "CDvbhSignalQualityResult::put_Nlt", m_nlt, value, kU16Bound, kErrNlt);
}
