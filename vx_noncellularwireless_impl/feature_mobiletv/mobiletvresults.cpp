/*
 * Serves the numbers of a mobile TV result to COM callers and keeps the collection of such
 * results. The three getters share GetTraced and differ only in field, trace name and tag. The
 * collection holds a reference to each result until it is cleared or destroyed.
 */
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvresults.h"

#include <new>
#include <vector>

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvcodes.h"

using namespace vx::mobiletv;

namespace {
#define VX_MOBILETV_RESULTS_TAG(line) "feature_mobiletv\\mobiletvresults.cpp(" #line ") : Warning: "
constexpr char kTagMeasuredSignalsNull[] = VX_MOBILETV_RESULTS_TAG(104);
constexpr char kTagRssiNull[] = VX_MOBILETV_RESULTS_TAG(118);
constexpr char kTagPerNull[] = VX_MOBILETV_RESULTS_TAG(132);
#undef VX_MOBILETV_RESULTS_TAG

// The field is passed by value, so it is read before the trace starts and before the pointer is
// checked. A null pointer throws kErrNullPointer with the getter's own tag, which tells the three
// apart.
HRESULT GetTraced(IDLogInterface* log, const char* traceName, const char* nullTag, long value, LONG* out)
{
    CTraceScope trace(traceName, log);
    return Ozm::MethodBoundary(log, [&] {
        Ozm::ThrowHrIfFalse(out != nullptr, kErrNullPointer, nullTag);
        *out = value;
        return S_OK;
    });
}
}  // namespace

STDMETHODIMP CMobileTvSignalQualityResult::get_MeasuredSignals(LONG* value)
{
    return GetTraced(GetLog(), "CMobileTvSignalQualityResult::get_MeasuredSignals", kTagMeasuredSignalsNull,
                     m_measuredSignals, value);
}

STDMETHODIMP CMobileTvSignalQualityResult::get_Rssi(LONG* value)
{
    return GetTraced(GetLog(), "CMobileTvSignalQualityResult::get_Rssi", kTagRssiNull, m_rssi, value);
}

STDMETHODIMP CMobileTvSignalQualityResult::get_Per(LONG* value)
{
    return GetTraced(GetLog(), "CMobileTvSignalQualityResult::get_Per", kTagPerNull, m_per, value);
}

HRESULT CMobileTvSignalQualityResults::Add(IMobileTvSignalQualityResult* result)
{
    CTraceScope trace("CMobileTvSignalQualityResults::Add", GetLog());
    // Catching bad_alloc turns a failed vector growth into an HRESULT instead of letting it reach
    // the caller; the items already held stay as they were.
    try {
        m_coll.emplace_back(result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CMobileTvSignalQualityResults::Clear()
{
    std::vector<ATL::CComPtr<IMobileTvSignalQualityResult>> released;
    // Emptying the member first means that code run by a final Release sees an empty collection,
    // not one half destroyed.
    released.swap(m_coll);
    released.clear();
    return S_OK;
}
