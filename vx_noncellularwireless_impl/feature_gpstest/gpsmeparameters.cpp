/*
 * Implements the properties of the measurement-engine parameter objects. The macro lines at the
 * end generate a setter and a getter for each property; list properties pass through the two
 * conversion functions between SAFEARRAY and CLongList, and scalar ones through the templates in
 * the header.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmeparameters.h"

#include "vx_common/errorreport.h"
#include "vx_common/safearrays.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"

namespace vx {
namespace gps {

// Converts into a local vector first and replaces the list only after success, so a bad array
// cannot leave it half filled.
HRESULT PutLongList(CLongList& list, SAFEARRAY** values)
{
    if (!values)
        return FormatError(kErrNullPointer);
    std::vector<long> read;
    const HRESULT hr = vx::ReadLongArray(*values, read);
    if (FAILED(hr))
        return FormatError(hr);
    list.Set(std::move(read));
    return S_OK;
}

HRESULT GetLongList(const CLongList& list, SAFEARRAY** result)
{
    if (!result)
        return FormatError(kErrNullPointer);
    // Get returns a copy made under the list's lock, so the array is built after the lock is
    // released and a concurrent setter cannot disturb it.
    const HRESULT hr = vx::MakeLongArray(list.Get(), result);
    return FAILED(hr) ? FormatError(hr) : S_OK;
}

}  // namespace gps
}  // namespace vx

// Each line expands to full member function definitions, so it needs a matching declaration in the
// class, with the same type for scalars.
VX_LIST_PROPERTY(CGpsMeIoPinParameters, PinNumbers, m_pinNumbers)
VX_LIST_PROPERTY(CGpsMeIoPinParameters, MaskIndexes, m_maskIndexes)
VX_LIST_PROPERTY(CGpsMeIoPinParameters, Procedures, m_procedures)

VX_SCALAR_PROPERTY(CGpsMeOscillatorOffsetParameters, MeOscillatorOffsetLimit, long, m_meOscillatorOffsetLimit)
VX_SCALAR_PROPERTY(CGpsMeOscillatorOffsetParameters, RtcOscillatorOffsetLimit, double, m_rtcOscillatorOffsetLimit)

VX_SCALAR_PROPERTY(CGpsMeSignalSnrParameters, SignalFrequency, long, m_signalFrequency)
VX_SCALAR_PROPERTY(CGpsMeSignalSnrParameters, FrequencyOffsetLimit, long, m_frequencyOffsetLimit)
VX_SCALAR_PROPERTY(CGpsMeSignalSnrParameters, SignalLevel, double, m_signalLevel)
VX_SCALAR_PROPERTY(CGpsMeSignalSnrParameters, SignalLevelOffsetLimit, double, m_signalLevelOffsetLimit)
