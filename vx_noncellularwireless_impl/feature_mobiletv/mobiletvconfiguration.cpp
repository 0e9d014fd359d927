/*
 * Holds the settings of a mobile TV measurement: a configuration with a type and eight numbers,
 * and a collection of such configurations with two numbers of its own. The creator's SetType
 * decides whether the parameter accessors work at all, since both go through a check against
 * kCmmbType. The collection owns references to its items and stores its two numbers unchecked.
 * Failures come back as an HRESULT, or are thrown inside Ozm::MethodBoundary in the traced
 * getters.
 */
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvconfiguration.h"

#include <utility>
#include <vector>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvcodes.h"

using namespace vx::mobiletv;

namespace {
// In the macro body, #line is the stringizing operator applied to the parameter, so 214 ends up as
// text between the brackets. The number is a literal and does not follow edits to this file.
#define VX_MOBILETV_CONFIGURATION_TAG(line) "feature_mobiletv\\mobiletvconfiguration.cpp(" #line ") : Warning: "
constexpr char kTagSignalsNull[] = VX_MOBILETV_CONFIGURATION_TAG(214);
constexpr char kTagSampleCountNull[] = VX_MOBILETV_CONFIGURATION_TAG(236);
#undef VX_MOBILETV_CONFIGURATION_TAG
}  // namespace

HRESULT CMobileTvSignalQualityConfiguration::get_ConfigurationType(LONG* type)
{
    if (!type)
        return FormatError(kErrNullPointer);
    *type = m_type;
    return S_OK;
}

HRESULT CMobileTvSignalQualityConfiguration::get_CmmbType(LONG* type)
{
    const HRESULT hr = get_ConfigurationType(type);
    if (FAILED(hr))
        return hr;
    // The check reads the caller's copy rather than m_type again, so the verdict belongs to the
    // value handed out even if SetType runs meanwhile.
    return *type == kCmmbType ? S_OK : FormatError(kErrNotCmmb);
}

// The type is checked before the pointer, so a null pointer on a configuration that is not CMMB
// yields kErrNotCmmb. The index is not checked; callers must pass 0 to 7.
HRESULT CMobileTvSignalQualityConfiguration::GetParameter(int index, LONG* value)
{
    if (m_type != kCmmbType)
        return FormatError(kErrNotCmmb);
    if (!value)
        return FormatError(kErrNullPointer);
    *value = m_parameters[index];
    return S_OK;
}

// No range is enforced: 300 is kept and read back as 300, although its low byte is 44.
HRESULT CMobileTvSignalQualityConfiguration::PutParameter(int index, LONG value)
{
    if (m_type != kCmmbType)
        return FormatError(kErrNotCmmb);
    // Stored as given; only the low byte goes to the phone.
    m_parameters[index] = value;
    return S_OK;
}

STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::get_Signals(LONG* value)
{
    CTraceScope trace("CMobileTvSignalQualityConfigurationCollection::get_Signals", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The check throws instead of returning, so it has to stay inside the lambda given to
        // MethodBoundary.
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagSignalsNull);
        *value = m_signals;
        return S_OK;
    });
}

STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::put_Signals(LONG value)
{
    m_signals = value;
    return S_OK;
}

STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::get_SampleCount(LONG* value)
{
    CTraceScope trace("CMobileTvSignalQualityConfigurationCollection::get_SampleCount", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagSampleCountNull);
        *value = m_sampleCount;
        return S_OK;
    });
}

STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::put_SampleCount(LONG value)
{
    m_sampleCount = value;
    return S_OK;
}

STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::Add(IMobileTvSignalQualityConfiguration* configuration)
{
    try {
        // The smart pointer built here takes a reference of its own. Adding the same object twice
        // makes two entries.
        m_coll.emplace_back(configuration);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Only the items go; Signals and SampleCount keep their values.
STDMETHODIMP CMobileTvSignalQualityConfigurationCollection::Clear()
{
    // The items go after the collection is empty: a last Release may reach back here.
    std::vector<ATL::CComPtr<IMobileTvSignalQualityConfiguration>> released;
    released.swap(m_coll);
    released.clear();
    return S_OK;
}
