// The value objects of the Fen3 transmitter: the power detector control and the PA
// configuration (read-write), and the TX tuning values: a collection of power ranges, each with
// its collection of PA calibration results. The two item classes are read-only to callers; the
// collections set their values through the items' own setters.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

class CWlanFen3PowerDetectorControl : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                      public ATL::CComCoClass<CWlanFen3PowerDetectorControl>,
                                      public ATL::ISupportErrorInfoImpl<IWlanFen3PowerDetectorControl>,
                                      public CDiagnosticLogClientLite,
                                      public ATL::IDispatchImpl<IWlanFen3PowerDetectorControl> {
public:
    COM_MAP_BEGIN(CWlanFen3PowerDetectorControl)
        COM_MAP_ENTRY(IWlanFen3PowerDetectorControl)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3PowerDetectorControl)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_TxDac(long* value) override;
    STDMETHODIMP put_TxDac(long value) override;
    STDMETHODIMP get_TxPowerDetectorHigh(long* value) override;
    STDMETHODIMP put_TxPowerDetectorHigh(long value) override;
    STDMETHODIMP get_TxPowerDetectorLow(long* value) override;
    STDMETHODIMP put_TxPowerDetectorLow(long value) override;
    STDMETHODIMP get_TxPowerDetectorRange(long* value) override;
    STDMETHODIMP put_TxPowerDetectorRange(long value) override;

private:
    long m_values[4] = {};
};
VX_CLASS_NAME(CWlanFen3PowerDetectorControl);

class CWlanFen3PaConfiguration : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                 public ATL::CComCoClass<CWlanFen3PaConfiguration>,
                                 public ATL::ISupportErrorInfoImpl<IWlanFen3PaConfiguration>,
                                 public CDiagnosticLogClientLite,
                                 public ATL::IDispatchImpl<IWlanFen3PaConfiguration> {
public:
    COM_MAP_BEGIN(CWlanFen3PaConfiguration)
        COM_MAP_ENTRY(IWlanFen3PaConfiguration)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3PaConfiguration)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_TxPaConfigurationValue1(long* value) override;
    STDMETHODIMP put_TxPaConfigurationValue1(long value) override;
    STDMETHODIMP get_TxPaConfigurationValue2(long* value) override;
    STDMETHODIMP put_TxPaConfigurationValue2(long value) override;
    STDMETHODIMP get_TxPaConfigurationValue3(long* value) override;
    STDMETHODIMP put_TxPaConfigurationValue3(long value) override;

private:
    long m_values[3] = {};
};
VX_CLASS_NAME(CWlanFen3PaConfiguration);

class CWlanFen3PaCalibrationResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                     public ATL::CComCoClass<CWlanFen3PaCalibrationResult>,
                                     public ATL::ISupportErrorInfoImpl<IWlanFen3PaCalibrationResult>,
                                     public CDiagnosticLogClientLite,
                                     public ATL::IDispatchImpl<IWlanFen3PaCalibrationResult> {
public:
    COM_MAP_BEGIN(CWlanFen3PaCalibrationResult)
        COM_MAP_ENTRY(IWlanFen3PaCalibrationResult)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3PaCalibrationResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // The five values in the order of Add: channel, then the four offsets.
    static constexpr int kValueCount = 5;
    // The range test of value `which`: S_OK or its code (no text set).
    static HRESULT Check(int which, long value);
    // The class's own setter of value `which` (text set on a rejection).
    HRESULT Set(int which, long value);

    STDMETHODIMP get_Channel(long* value) override;
    STDMETHODIMP get_TxDacOffset11b(long* value) override;
    STDMETHODIMP get_TxDacOffset11g(long* value) override;
    STDMETHODIMP get_TxHighPowerDetectorOffset(long* value) override;
    STDMETHODIMP get_TxLowPowerDetectorOffset(long* value) override;

private:
    long m_values[kValueCount] = {};
};
VX_CLASS_NAME(CWlanFen3PaCalibrationResult);

class CWlanFen3PaCalibrationResults
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanFen3PaCalibrationResults>,
      public ATL::ISupportErrorInfoImpl<IWlanFen3PaCalibrationResults>,
      public CDiagnosticLogClientLite,
      public ATL::IInterfaceCollectionImpl<IWlanFen3PaCalibrationResults, IWlanFen3PaCalibrationResult> {
public:
    COM_MAP_BEGIN(CWlanFen3PaCalibrationResults)
        COM_MAP_ENTRY(IWlanFen3PaCalibrationResults)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3PaCalibrationResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // All five values are tested before anything is created.
    STDMETHODIMP Add(long channel, long txDacOffset11b, long txDacOffset11g, long txHighPowerDetectorOffset,
                     long txLowPowerDetectorOffset) override;
    STDMETHODIMP Clear() override;
};
VX_CLASS_NAME(CWlanFen3PaCalibrationResults);

class CWlanFen3TxTuningPowerRangeResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                          public ATL::CComCoClass<CWlanFen3TxTuningPowerRangeResult>,
                                          public ATL::ISupportErrorInfoImpl<IWlanFen3TxTuningPowerRangeResult>,
                                          public CDiagnosticLogClientLite,
                                          public ATL::IDispatchImpl<IWlanFen3TxTuningPowerRangeResult> {
public:
    COM_MAP_BEGIN(CWlanFen3TxTuningPowerRangeResult)
        COM_MAP_ENTRY(IWlanFen3TxTuningPowerRangeResult)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3TxTuningPowerRangeResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // Creates the range's own, empty calibration collection.
    HRESULT FinalConstruct();

    // The twelve values in the order of AddPowerRange (the interface's property order).
    static constexpr int kValueCount = 12;
    // The class's own setter of value `which` (text set on a rejection).
    HRESULT Set(int which, long value);
    // Hands the log to the range and to its calibration collection.
    void SetLogs(const std::shared_ptr<IDLogInterface>& log);

    STDMETHODIMP get_RangeHighPower(long* value) override;
    STDMETHODIMP get_RangeLowPower(long* value) override;
    STDMETHODIMP get_RangeHighPowerCh14(long* value) override;
    STDMETHODIMP get_RangeLowPowerCh14(long* value) override;
    STDMETHODIMP get_CalibratedPower(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue1(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue2(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue3(long* value) override;
    STDMETHODIMP get_CalibratedPowerCh14(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue1Ch14(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue2Ch14(long* value) override;
    STDMETHODIMP get_TxPaConfigurationValue3Ch14(long* value) override;
    STDMETHODIMP get_PaCalibrationResults(IWlanFen3PaCalibrationResults** results) override;

private:
    long m_values[kValueCount] = {};
    ATL::CComObject<CWlanFen3PaCalibrationResults>* m_results = nullptr;  // the object the holder keeps
    ATL::CComPtr<IWlanFen3PaCalibrationResults> m_resultsHolder;
};
VX_CLASS_NAME(CWlanFen3TxTuningPowerRangeResult);

class CWlanFen3TxTuningPowerRangeResults
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CWlanFen3TxTuningPowerRangeResults>,
      public ATL::ISupportErrorInfoImpl<IWlanFen3TxTuningPowerRangeResults>,
      public CDiagnosticLogClientLite,
      public ATL::IInterfaceCollectionImpl<IWlanFen3TxTuningPowerRangeResults, IWlanFen3TxTuningPowerRangeResult> {
public:
    COM_MAP_BEGIN(CWlanFen3TxTuningPowerRangeResults)
        COM_MAP_ENTRY(IWlanFen3TxTuningPowerRangeResults)
        COM_MAP_ENTRY_AS(IDispatch, IWlanFen3TxTuningPowerRangeResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // The item is made first; the first value its setters reject decides, and nothing is added.
    STDMETHODIMP AddPowerRange(long rangeHighPower, long rangeLowPower, long rangeHighPowerCh14,
                               long rangeLowPowerCh14, long calibratedPower, long txPaConfigurationValue1,
                               long txPaConfigurationValue2, long txPaConfigurationValue3, long calibratedPowerCh14,
                               long txPaConfigurationValue1Ch14, long txPaConfigurationValue2Ch14,
                               long txPaConfigurationValue3Ch14) override;
    STDMETHODIMP Clear() override;
};
VX_CLASS_NAME(CWlanFen3TxTuningPowerRangeResults);
