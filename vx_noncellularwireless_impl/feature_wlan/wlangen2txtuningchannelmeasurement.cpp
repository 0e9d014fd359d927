/*
 * Keeps the measurements of a set of channels. AddChannel creates a channel object, whose
 * FinalConstruct gives it a point collection, then sets its log and frequency and appends it.
 * Clients fill the points afterwards, through the collection that the channel's getter hands out.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningchannelmeasurement.h"

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2rfpowermeasurementpoints.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanvalueaccessors.h"

using namespace vx::wlan;

namespace {
// Written out in full because this text ends in "measurement(184)" while the macro below produces
// "measurements(", with an s.
constexpr char kTagCreatePoints[] = "feature_wlan\\wlangen2txtuningchannelmeasurement(184) : Warning: ";
#define VX_CHANNELS_TAG(line) "feature_wlan\\wlangen2txtuningchannelmeasurements(" #line ") : Warning: "
constexpr char kTagCreateChannel[] = VX_CHANNELS_TAG(190);
constexpr char kTagPutFrequency[] = VX_CHANNELS_TAG(193);
#undef VX_CHANNELS_TAG
}  // namespace

HRESULT CWlanGen2TxTuningChannelMeasurement::FinalConstruct()
{
    // The collection made here gets no log: only items added later take their collection's.
    ATL::CComObject<CWlanGen2RfPowerMeasurementPoints>* points = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<CWlanGen2RfPowerMeasurementPoints>::CreateInstance(&points), kTagCreatePoints);
    // Takes the first reference to an object whose count is still zero, so no step that can fail
    // may come between the creation and this line.
    m_points = points;
    return S_OK;
}

STDMETHODIMP CWlanGen2TxTuningChannelMeasurement::get_Frequency(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningChannelMeasurement::get_Frequency", GetLog(), m_frequency, value);
}

STDMETHODIMP CWlanGen2TxTuningChannelMeasurement::get_RfPowerMeasurementPoints(
    IWlanGen2RfPowerMeasurementPoints** points)
{
    return GetTracedInterface("CWlanGen2TxTuningChannelMeasurement::get_RfPowerMeasurementPoints", GetLog(),
                              m_points.p, points);
}

HRESULT CWlanGen2TxTuningChannelMeasurement::put_Frequency(long value)
{
    return PutTracedValue("CWlanGen2TxTuningChannelMeasurement::put_Frequency", GetLog(), value, &m_frequency);
}

STDMETHODIMP CWlanGen2TxTuningChannelMeasurements::AddChannel(long frequency)
{
    CTraceScope trace("CWlanGen2TxTuningChannelMeasurements::AddChannel", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        ATL::CComObject<CWlanGen2TxTuningChannelMeasurement>* channel = nullptr;
        Ozm::ThrowIfFailed(ATL::CComObject<CWlanGen2TxTuningChannelMeasurement>::CreateInstance(&channel),
                           kTagCreateChannel);
        // Holds the channel from here on, so that a failing put_Frequency frees it instead of
        // leaving it behind.
        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> item(channel);
        channel->SetLogInterface(GetSharedLog());
        Ozm::ThrowIfFailed(channel->put_Frequency(frequency), kTagPutFrequency);
        // There is no search for an equal frequency, so adding the same one twice appends two
        // channels, each with its own points.
        m_coll.push_back(item);
        return S_OK;
    });
}

STDMETHODIMP CWlanGen2TxTuningChannelMeasurements::Clear()
{
    CTraceScope trace("CWlanGen2TxTuningChannelMeasurements::Clear", GetLog());
    // A channel that is freed by this releases its point collection with it, through m_points.
    m_coll.clear();
    return S_OK;
}
