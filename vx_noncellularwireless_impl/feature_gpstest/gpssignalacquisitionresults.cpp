/*
 * Holds the satellites found by a signal-acquisition test: AddResult makes one result object per
 * satellite, fills it through the untested put methods and appends it to the collection, from
 * which callers read it through the getters.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpssignalacquisitionresults.h"

#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;

namespace {
constexpr char kTagAddResult[] = "feature_gpstest\\gpssignalacquisitionresults(72) : Warning: ";
}  // namespace

STDMETHODIMP CGpsSignalAcquisitionResult::get_SvId(long* value)
{
    return GetProperty(*this, "CGpsSignalAcquisitionResult::get_SvId", m_svId, value);
}

STDMETHODIMP CGpsSignalAcquisitionResult::get_CNo(double* value)
{
    return GetProperty(*this, "CGpsSignalAcquisitionResult::get_CNo", m_cno, value);
}

HRESULT CGpsSignalAcquisitionResult::put_SvId(long value)
{
    CTraceScope trace("CGpsSignalAcquisitionResult::put_SvId", GetLog());
    m_svId = value;
    return S_OK;
}

HRESULT CGpsSignalAcquisitionResult::put_CNo(double value)
{
    CTraceScope trace("CGpsSignalAcquisitionResult::put_CNo", GetLog());
    m_cno = value;
    return S_OK;
}

HRESULT CGpsSignalAcquisitionResults::AddResult(long svId, double cno)
{
    CTraceScope trace("CGpsSignalAcquisitionResults::AddResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        auto result = NewValueObject<CGpsSignalAcquisitionResult>(GetSubsystemAccess(), kTagAddResult);
        result->put_SvId(svId);
        result->put_CNo(cno);
        // Appended last, after both values are set, so the collection does not show a half-filled
        // entry. An exception before this point leaves the collection as it was, and
        // MethodBoundary turns it into the returned HRESULT.
        m_coll.push_back(ATL::CComPtr<IGpsSignalAcquisitionResult>(result));
        return S_OK;
    });
}
