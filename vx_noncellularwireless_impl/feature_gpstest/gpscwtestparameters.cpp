/*
 * Stores the caller's settings for a CW test, each COM setter handing its own trace name and field
 * to one of two shared helpers. PutWindow brings a switch to one of the two VARIANT_BOOL values,
 * and PutCount admits a count only within a fixed range. Because the fields are written only here
 * and start within the same limits, the plain accessors in the header can return them without
 * testing again.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestparameters.h"

#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

namespace {
// Inclusive, and the largest value one unsigned byte can hold: 255 is accepted, 256 is not.
constexpr unsigned long kMaxCount = 255;
}  // namespace

// A caller may pass a nonzero value other than -1 for true; it is brought to VARIANT_TRUE here, so
// 1 is stored as -1 and a later comparison with VARIANT_TRUE holds.
HRESULT CGpsCwTestParameters::PutWindow(const char* traceName, VARIANT_BOOL value, VARIANT_BOOL* stored)
{
    CTraceScope trace(traceName, GetLog());
    *stored = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Compared without sign, so every negative count is refused too.
HRESULT CGpsCwTestParameters::PutCount(const char* traceName, long value, long* stored)
{
    // The cast folds both limits into one comparison: -1 becomes 4294967295 with the 32-bit long
    // of Windows, which is above 255. The value itself is passed on uncast.
    return vx::gps::PutProperty(*this, traceName, static_cast<unsigned long>(value) <= kMaxCount, value, stored);
}

STDMETHODIMP CGpsCwTestParameters::put_WidebandHanningWindow(VARIANT_BOOL value)
{
    return PutWindow("CGpsCwTestParameters::put_WidebandHanningWindow", value, &m_widebandHanningWindow);
}

STDMETHODIMP CGpsCwTestParameters::put_WidebandPeaks(long value)
{
    return PutCount("CGpsCwTestParameters::put_WidebandPeaks", value, &m_widebandPeaks);
}

STDMETHODIMP CGpsCwTestParameters::put_WidebandAdjacentSamples(long value)
{
    return PutCount("CGpsCwTestParameters::put_WidebandAdjacentSamples", value, &m_widebandAdjacentSamples);
}

STDMETHODIMP CGpsCwTestParameters::put_NarrowbandHanningWindow(VARIANT_BOOL value)
{
    return PutWindow("CGpsCwTestParameters::put_NarrowbandHanningWindow", value, &m_narrowbandHanningWindow);
}

STDMETHODIMP CGpsCwTestParameters::put_NarrowbandPeaks(long value)
{
    return PutCount("CGpsCwTestParameters::put_NarrowbandPeaks", value, &m_narrowbandPeaks);
}

STDMETHODIMP CGpsCwTestParameters::put_NarrowbandAdjacentSamples(long value)
{
    return PutCount("CGpsCwTestParameters::put_NarrowbandAdjacentSamples", value, &m_narrowbandAdjacentSamples);
}
