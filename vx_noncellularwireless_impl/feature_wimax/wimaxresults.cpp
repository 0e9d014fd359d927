/*
 * Holds measurement results as plain values between the feature that measured them and the client
 * that reads them. SetData stores a complete set at once, and the getters hand one field each to
 * GetValue together with the log, a trace name and the tag for errors. Nothing is computed, scaled
 * or checked on the way in, so units and ranges are those the feature passed. A getter called
 * before SetData gives the initial value from the class definition.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxresults.h"

#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxvalueaccess.h"

using vx::wimax::GetValue;

#define VX_TAG VX_WIMAX_TAG("wimaxresults.cpp")

STDMETHODIMP CWiMaxChainGainData::get_Rssi(double* value)
{
    return GetValue(GetLog(), "CWiMaxChainGainData::get_Rssi", m_rssi, value, VX_TAG);
}

STDMETHODIMP CWiMaxChainGainData::get_AgcRfAttenuation(long* value)
{
    return GetValue(GetLog(), "CWiMaxChainGainData::get_AgcRfAttenuation", m_agcRfAttenuation, value, VX_TAG);
}

// Has no failure path, so the result is S_OK whatever the values are.
HRESULT CWiMaxChainGainData::SetData(double rssi, long agcRfAttenuation)
{
    m_rssi = rssi;
    m_agcRfAttenuation = agcRfAttenuation;
    return S_OK;
}

STDMETHODIMP CWiMaxTemperatureData::get_Temperature(double* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureData::get_Temperature", m_temperature, value, VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureData::get_Voltage(double* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureData::get_Voltage", m_voltage, value, VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureData::get_DetectorMode(long* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureData::get_DetectorMode", m_detectorMode, value, VX_TAG);
}

// The arguments come as temperature, voltage, mode. The first two are both doubles, so swapping
// them would compile without a word.
HRESULT CWiMaxTemperatureData::SetData(double temperature, double voltage, long detectorMode)
{
    CTraceScope trace("CWiMaxTemperatureData::SetData", GetLog());
    m_temperature = temperature;
    m_voltage = voltage;
    m_detectorMode = detectorMode;
    return S_OK;
}

STDMETHODIMP CWiMaxTemperatureDetectorCalibrationData::get_LowRangeOffset(double* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureDetectorCalibrationData::get_LowRangeOffset", m_lowRangeOffset, value,
                    VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureDetectorCalibrationData::get_HighRangeOffset(double* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureDetectorCalibrationData::get_HighRangeOffset", m_highRangeOffset,
                    value, VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureDetectorCalibrationData::get_HighRangeValid(VARIANT_BOOL* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureDetectorCalibrationData::get_HighRangeValid", m_highRangeValid,
                    value, VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureDetectorCalibrationData::get_Voltage(double* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureDetectorCalibrationData::get_Voltage", m_voltage, value, VX_TAG);
}

STDMETHODIMP CWiMaxTemperatureDetectorCalibrationData::get_DetectorMode(long* value)
{
    return GetValue(GetLog(), "CWiMaxTemperatureDetectorCalibrationData::get_DetectorMode", m_detectorMode, value,
                    VX_TAG);
}

HRESULT CWiMaxTemperatureDetectorCalibrationData::SetData(double lowRangeOffset, double highRangeOffset,
                                                          VARIANT_BOOL highRangeValid, double voltage,
                                                          long detectorMode)
{
    CTraceScope trace("CWiMaxTemperatureDetectorCalibrationData::SetData", GetLog());
    m_lowRangeOffset = lowRangeOffset;
    m_highRangeOffset = highRangeOffset;
    m_highRangeValid = highRangeValid;
    m_voltage = voltage;
    m_detectorMode = detectorMode;
    return S_OK;
}

STDMETHODIMP CWiMaxRxSensitivityTestData::get_Ber(double* value)
{
    return GetValue(GetLog(), "CWiMaxRxSensitivityTestData::get_Ber", m_ber, value, VX_TAG);
}

STDMETHODIMP CWiMaxRxSensitivityTestData::get_Rssi(double* value)
{
    return GetValue(GetLog(), "CWiMaxRxSensitivityTestData::get_Rssi", m_rssi, value, VX_TAG);
}

// Stores the error ratio first, then the RSSI. GetRxSensitivityTestResult has by then divided the
// counters and scaled the raw RSSI by 0.25.
HRESULT CWiMaxRxSensitivityTestData::SetData(double ber, double rssi)
{
    m_ber = ber;
    m_rssi = rssi;
    return S_OK;
}
