/*
 * Creates measurement points of three long values and keeps them in a collection. AddPoint makes a
 * point, gives it the collection's log, fills it through the point's own setters and appends it
 * last, so a failed step before that leaves the collection as it was. The getters and setters hand
 * the work to shared helpers together with a trace name and the object's log.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2rfpowermeasurementpoints.h"

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanvalueaccessors.h"

using namespace vx::wlan;

namespace {
// The macro turns its argument into text, so the numbers in the tags are fixed and don't follow
// the lines of this file: VX_POINTS_TAG(192) ends in "(192) : Warning: ".
#define VX_POINTS_TAG(line) "feature_wlan\\wlangen2rfpowermeasurementpoints(" #line ") : Warning: "
constexpr char kTagCreatePoint[] = VX_POINTS_TAG(192);
constexpr char kTagPutRfPower[] = VX_POINTS_TAG(195);
constexpr char kTagPutPaDetectorValue[] = VX_POINTS_TAG(196);
constexpr char kTagPutPowerControlValue[] = VX_POINTS_TAG(197);
#undef VX_POINTS_TAG
}  // namespace

STDMETHODIMP CWlanGen2RfPowerMeasurementPoint::get_RfPower(long* value)
{
    return GetTracedValue("CWlanGen2RfPowerMeasurementPoint::get_RfPower", GetLog(), m_rfPower, value);
}
STDMETHODIMP CWlanGen2RfPowerMeasurementPoint::get_PaDetectorValue(long* value)
{
    return GetTracedValue("CWlanGen2RfPowerMeasurementPoint::get_PaDetectorValue", GetLog(), m_paDetectorValue,
                          value);
}
STDMETHODIMP CWlanGen2RfPowerMeasurementPoint::get_PowerControlValue(long* value)
{
    return GetTracedValue("CWlanGen2RfPowerMeasurementPoint::get_PowerControlValue", GetLog(), m_powerControlValue,
                          value);
}
HRESULT CWlanGen2RfPowerMeasurementPoint::put_RfPower(long value)
{
    return PutTracedValue("CWlanGen2RfPowerMeasurementPoint::put_RfPower", GetLog(), value, &m_rfPower);
}
HRESULT CWlanGen2RfPowerMeasurementPoint::put_PaDetectorValue(long value)
{
    return PutTracedValue("CWlanGen2RfPowerMeasurementPoint::put_PaDetectorValue", GetLog(), value,
                          &m_paDetectorValue);
}
HRESULT CWlanGen2RfPowerMeasurementPoint::put_PowerControlValue(long value)
{
    return PutTracedValue("CWlanGen2RfPowerMeasurementPoint::put_PowerControlValue", GetLog(), value,
                          &m_powerControlValue);
}

STDMETHODIMP CWlanGen2RfPowerMeasurementPoints::AddPoint(long rfPower, long paDetectorValue, long powerControlValue)
{
    CTraceScope trace("CWlanGen2RfPowerMeasurementPoints::AddPoint", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        ATL::CComObject<CWlanGen2RfPowerMeasurementPoint>* point = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanGen2RfPowerMeasurementPoint>::CreateInstance(&point),
                           kTagCreatePoint);
        // CreateInstance returns the object with a reference count of zero. This pointer takes the
        // first reference, so a throw in a later step frees the point.
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> item(point);
        // Set before the values, because the setters below pass the point's GetLog() on for their
        // trace.
        point->SetLogInterface(GetSharedLog());
        Ozm::ThrowIfFailed(point->put_RfPower(rfPower), kTagPutRfPower);
        Ozm::ThrowIfFailed(point->put_PaDetectorValue(paDetectorValue), kTagPutPaDetectorValue);
        Ozm::ThrowIfFailed(point->put_PowerControlValue(powerControlValue), kTagPutPowerControlValue);
        m_coll.push_back(item);
        return S_OK;
    });
}

STDMETHODIMP CWlanGen2RfPowerMeasurementPoints::Clear()
{
    CTraceScope trace("CWlanGen2RfPowerMeasurementPoints::Clear", GetLog());
    // Succeeds on an empty collection too, so callers can clear before refilling without a check.
    m_coll.clear();
    return S_OK;
}
