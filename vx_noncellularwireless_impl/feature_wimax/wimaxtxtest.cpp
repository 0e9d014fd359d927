#include "vx_noncellularwireless_impl/feature_wimax/wimaxtxtest.h"

#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxvalueaccess.h"

using vx::wimax::GetValue;
using vx::wimax::PutInRange;

#define VX_TAG VX_WIMAX_TAG("wimaxtxtest.cpp")

STDMETHODIMP CWiMaxTxTestValues::get_Frequency(long* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_Frequency", m_frequency, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_Frequency(long value)
{
    return PutInRange(GetLog(), "CWiMaxTxTestValues::put_Frequency", value, 2496000, 2690000, &m_frequency, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::get_TestMode(long* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_TestMode", m_testMode, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_TestMode(long value)
{
    m_testMode = value;
    return S_OK;
}

STDMETHODIMP CWiMaxTxTestValues::get_Bandwidth(long* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_Bandwidth", m_bandwidth, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_Bandwidth(long value)
{
    m_bandwidth = value;
    return S_OK;
}

STDMETHODIMP CWiMaxTxTestValues::get_TxModulationType(long* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_TxModulationType", m_txModulationType, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_TxModulationType(long value)
{
    m_txModulationType = value;
    return S_OK;
}

STDMETHODIMP CWiMaxTxTestValues::get_PowerControlMode(long* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_PowerControlMode", m_powerControlMode, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_PowerControlMode(long value)
{
    m_powerControlMode = value;
    return S_OK;
}

STDMETHODIMP CWiMaxTxTestValues::get_TpcPower(double* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_TpcPower", m_tpcPower, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_TpcPower(double value)
{
    return PutInRange(GetLog(), "CWiMaxTxTestValues::put_TpcPower", value, -160, 120, &m_tpcPower, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::get_Attenuation(double* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_Attenuation", m_attenuation, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_Attenuation(double value)
{
    return PutInRange(GetLog(), "CWiMaxTxTestValues::put_Attenuation", value, 0, 260, &m_attenuation, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::get_UsePreAmble(VARIANT_BOOL* value)
{
    const VARIANT_BOOL stored = m_usePreAmble ? VARIANT_TRUE : VARIANT_FALSE;
    return GetValue(GetLog(), "CWiMaxTxTestValues::get_UsePreAmble", stored, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestValues::put_UsePreAmble(VARIANT_BOOL value)
{
    CTraceScope trace("CWiMaxTxTestValues::put_UsePreAmble", GetLog());
    m_usePreAmble = value == VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CWiMaxTxTestResults::get_PaDetVoltage(double* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestResults::get_PaDetVoltage", m_paDetVoltage, value, VX_TAG);
}

STDMETHODIMP CWiMaxTxTestResults::get_TxPower(double* value)
{
    return GetValue(GetLog(), "CWiMaxTxTestResults::get_TxPower", m_txPower, value, VX_TAG);
}

HRESULT CWiMaxTxTestResults::SetData(double paDetVoltage, double txPower)
{
    CTraceScope trace("CWiMaxTxTestResults::SetData", GetLog());
    m_paDetVoltage = paDetVoltage;
    m_txPower = txPower;
    return S_OK;
}
