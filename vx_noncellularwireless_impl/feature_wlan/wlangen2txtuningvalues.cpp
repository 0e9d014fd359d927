/*
 * Stores a set of transmit tuning numbers and owns the collection of channel measurements that
 * belongs to them. Each number has a getter and a setter that pass one member to the shared
 * tracing helpers. The channel collection is made once, in FinalConstruct, and clients change its
 * content through its own methods. Nothing here talks to a device.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningvalues.h"

#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlangen2txtuningchannelmeasurement.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanvalueaccessors.h"

using namespace vx::wlan;

namespace {
constexpr char kTagCreateChannelMeasurements[] = "feature_wlan\\wlangen2txtuningvalues(217) : Warning: ";
}  // namespace

// ATL runs this inside CreateInstance, before the creator gets the object, so the collection is in
// place before a client can ask for it.
HRESULT CWlanGen2TxTuningValues::FinalConstruct()
{
    // The collection made here gets no log: only items added later take their collection's.
    ATL::CComObject<CWlanGen2TxTuningChannelMeasurements>* channels = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<CWlanGen2TxTuningChannelMeasurements>::CreateInstance(&channels),
                       kTagCreateChannelMeasurements);
    // The new collection has a reference count of zero until this assignment, which makes the
    // tuning object its owner.
    m_channelMeasurements = channels;
    return S_OK;
}

// The limit accessors from here on share one pattern: one member each, no scaling, and no effect
// on the other limits.
STDMETHODIMP CWlanGen2TxTuningValues::get_RfPowerLimitOfdmBpsk(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_RfPowerLimitOfdmBpsk", GetLog(), m_rfPowerLimitOfdmBpsk,
                          value);
}
STDMETHODIMP CWlanGen2TxTuningValues::put_RfPowerLimitOfdmBpsk(long value)
{
    // The helper gets the member's address and writes it. No range is passed, unlike with
    // PutLongValue, which takes a LongRange.
    return PutTracedValue("CWlanGen2TxTuningValues::put_RfPowerLimitOfdmBpsk", GetLog(), value,
                          &m_rfPowerLimitOfdmBpsk);
}
STDMETHODIMP CWlanGen2TxTuningValues::get_RfPowerLimitOfdmQpsk(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_RfPowerLimitOfdmQpsk", GetLog(), m_rfPowerLimitOfdmQpsk,
                          value);
}
STDMETHODIMP CWlanGen2TxTuningValues::put_RfPowerLimitOfdmQpsk(long value)
{
    return PutTracedValue("CWlanGen2TxTuningValues::put_RfPowerLimitOfdmQpsk", GetLog(), value,
                          &m_rfPowerLimitOfdmQpsk);
}
STDMETHODIMP CWlanGen2TxTuningValues::get_RfPowerLimitOfdm16Qam(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_RfPowerLimitOfdm16Qam", GetLog(), m_rfPowerLimitOfdm16Qam,
                          value);
}
STDMETHODIMP CWlanGen2TxTuningValues::put_RfPowerLimitOfdm16Qam(long value)
{
    return PutTracedValue("CWlanGen2TxTuningValues::put_RfPowerLimitOfdm16Qam", GetLog(), value,
                          &m_rfPowerLimitOfdm16Qam);
}
STDMETHODIMP CWlanGen2TxTuningValues::get_RfPowerLimitOfdm64Qam(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_RfPowerLimitOfdm64Qam", GetLog(), m_rfPowerLimitOfdm64Qam,
                          value);
}
STDMETHODIMP CWlanGen2TxTuningValues::put_RfPowerLimitOfdm64Qam(long value)
{
    return PutTracedValue("CWlanGen2TxTuningValues::put_RfPowerLimitOfdm64Qam", GetLog(), value,
                          &m_rfPowerLimitOfdm64Qam);
}
// Barker and CCK share this one limit, while the four OFDM modulations have one each.
STDMETHODIMP CWlanGen2TxTuningValues::get_RfPowerLimitBarkerCck(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_RfPowerLimitBarkerCck", GetLog(), m_rfPowerLimitBarkerCck,
                          value);
}
STDMETHODIMP CWlanGen2TxTuningValues::put_RfPowerLimitBarkerCck(long value)
{
    return PutTracedValue("CWlanGen2TxTuningValues::put_RfPowerLimitBarkerCck", GetLog(), value,
                          &m_rfPowerLimitBarkerCck);
}
STDMETHODIMP CWlanGen2TxTuningValues::get_DetectorGain(long* value)
{
    return GetTracedValue("CWlanGen2TxTuningValues::get_DetectorGain", GetLog(), m_detectorGain, value);
}
// The gain is a whole number here, passed on without a unit conversion.
STDMETHODIMP CWlanGen2TxTuningValues::put_DetectorGain(long value)
{
    return PutTracedValue("CWlanGen2TxTuningValues::put_DetectorGain", GetLog(), value, &m_detectorGain);
}
// There is no matching setter: a client can't swap the collection, only add channels to it or
// clear it.
STDMETHODIMP CWlanGen2TxTuningValues::get_ChannelMeasurements(IWlanGen2TxTuningChannelMeasurements** measurements)
{
    return GetTracedInterface("CWlanGen2TxTuningValues::get_ChannelMeasurements", GetLog(),
                              m_channelMeasurements.p, measurements);
}
