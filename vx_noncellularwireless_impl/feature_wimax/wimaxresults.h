// Read-only results of WiMAX measurements: chain-gain report, temperature, temperature detector
// calibration and RX sensitivity test. The creating feature fills each once.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// Pairs an RSSI with an AGC RF attenuation. The single-thread model counts references without
// interlocked operations, so AddRef and Release must not run on several threads at once; this
// holds for the four result classes here.
class CWiMaxChainGainData : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                            public ATL::CComCoClass<CWiMaxChainGainData>,
                            public ATL::ISupportErrorInfoImpl<IWiMaxChainGainData>,
                            public CDiagnosticLogClientLite,
                            public ATL::IDispatchImpl<IWiMaxChainGainData> {
public:
    // A client asking for IDispatch gets the IWiMaxChainGainData interface, which derives from it,
    // so scripts reach the same getters.
    COM_MAP_BEGIN(CWiMaxChainGainData)
        COM_MAP_ENTRY(IWiMaxChainGainData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxChainGainData)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Rssi(double* value) override;
    STDMETHODIMP get_AgcRfAttenuation(long* value) override;

    // Not an interface method, unlike the getters marked override: the creator fills the object
    // through the class, and a client holding the interface pointer can only read.
    HRESULT SetData(double rssi, long agcRfAttenuation);

private:
    double m_rssi = 0;
    long m_agcRfAttenuation = 0;
};

// One temperature reading with the detector voltage behind it and the mode the detector was in.
class CWiMaxTemperatureData : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                              public ATL::CComCoClass<CWiMaxTemperatureData>,
                              public ATL::ISupportErrorInfoImpl<IWiMaxTemperatureData>,
                              public CDiagnosticLogClientLite,
                              public ATL::IDispatchImpl<IWiMaxTemperatureData> {
public:
    COM_MAP_BEGIN(CWiMaxTemperatureData)
        COM_MAP_ENTRY(IWiMaxTemperatureData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTemperatureData)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Temperature(double* value) override;
    STDMETHODIMP get_Voltage(double* value) override;
    STDMETHODIMP get_DetectorMode(long* value) override;

    HRESULT SetData(double temperature, double voltage, long detectorMode);

private:
    double m_temperature = 0;
    double m_voltage = 0;
    // Starts at 1, not 0, so an object that was never filled still reports a mode.
    long m_detectorMode = 1;
};

// Result of calibrating the temperature detector: the two range offsets as calculated, and the
// voltage and mode they were derived from.
class CWiMaxTemperatureDetectorCalibrationData
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CWiMaxTemperatureDetectorCalibrationData>,
      public ATL::ISupportErrorInfoImpl<IWiMaxTemperatureDetectorCalibrationData>,
      public CDiagnosticLogClientLite,
      public ATL::IDispatchImpl<IWiMaxTemperatureDetectorCalibrationData> {
public:
    COM_MAP_BEGIN(CWiMaxTemperatureDetectorCalibrationData)
        COM_MAP_ENTRY(IWiMaxTemperatureDetectorCalibrationData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTemperatureDetectorCalibrationData)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_LowRangeOffset(double* value) override;
    STDMETHODIMP get_HighRangeOffset(double* value) override;
    STDMETHODIMP get_HighRangeValid(VARIANT_BOOL* value) override;
    STDMETHODIMP get_Voltage(double* value) override;
    STDMETHODIMP get_DetectorMode(long* value) override;

    HRESULT SetData(double lowRangeOffset, double highRangeOffset, VARIANT_BOOL highRangeValid, double voltage,
                    long detectorMode);

private:
    // In eighths, since the calculation multiplies by 8 before storing: 139.0625 stands for
    // 17.3828125.
    double m_lowRangeOffset = 0;
    // Lies a fixed 591 above the low offset when CalibrateTemperatureDetector fills the object.
    double m_highRangeOffset = 0;
    // Tells a filled object from an unfilled one as well: CalibrateTemperatureDetector stores
    // VARIANT_TRUE on each success.
    VARIANT_BOOL m_highRangeValid = VARIANT_FALSE;
    double m_voltage = 0;
    long m_detectorMode = 1;
};

// Outcome of one RX sensitivity reading. Both values come from the same report, so they describe
// the same measurement.
class CWiMaxRxSensitivityTestData : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                                    public ATL::CComCoClass<CWiMaxRxSensitivityTestData>,
                                    public ATL::ISupportErrorInfoImpl<IWiMaxRxSensitivityTestData>,
                                    public CDiagnosticLogClientLite,
                                    public ATL::IDispatchImpl<IWiMaxRxSensitivityTestData> {
public:
    COM_MAP_BEGIN(CWiMaxRxSensitivityTestData)
        COM_MAP_ENTRY(IWiMaxRxSensitivityTestData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxRxSensitivityTestData)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Ber(double* value) override;
    STDMETHODIMP get_Rssi(double* value) override;

    HRESULT SetData(double ber, double rssi);

private:
    // A ratio and not a percentage: 25 errors in 1000 are stored as 0.025.
    double m_ber = 0;
    // Already scaled from quarter steps: a raw -280 is stored as -70.
    double m_rssi = 0;
};

VX_CLASS_NAME(CWiMaxChainGainData);
VX_CLASS_NAME(CWiMaxTemperatureData);
VX_CLASS_NAME(CWiMaxTemperatureDetectorCalibrationData);
VX_CLASS_NAME(CWiMaxRxSensitivityTestData);
