// The configurations of a mobile TV signal-quality measurement: one configuration with its eight
// CMMB parameters, and the collection of one measurement with its Signals and SampleCount.
#pragma once

#include <windows.h>

#include <atomic>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// Both interfaces of a configuration have Type in slot 7. Each shim answers its interface's slot
// through a function of its own, so the two can behave differently.
class IMobileTvSignalQualityConfigurationForwardingShim
    : public ATL::IDispatchImpl<IMobileTvSignalQualityConfiguration> {
public:
    // A get_Type declared in the derived class would override the slots of both interfaces at
    // once; final rules that out and keeps the two answers separate.
    STDMETHODIMP get_Type(LONG* type) final { return get_ConfigurationType(type); }

protected:
    // The two shims use different names for their hooks so that one class can override each of
    // them independently.
    virtual HRESULT get_ConfigurationType(LONG* type) = 0;
};

// Counterpart for the CMMB interface. On an object whose type is still 0, get_Type called here
// writes 0 and returns a failure, while the same call through the other interface writes 0 and
// succeeds.
class ICmmbSignalQualityParamsForwardingShim : public ATL::IDispatchImpl<ICmmbSignalQualityParams> {
public:
    STDMETHODIMP get_Type(LONG* type) final { return get_CmmbType(type); }

protected:
    virtual HRESULT get_CmmbType(LONG* type) = 0;
};

class CMobileTvSignalQualityConfiguration;
VX_CLASS_NAME(CMobileTvSignalQualityConfiguration);
class CMobileTvSignalQualityConfigurationCollection;
VX_CLASS_NAME(CMobileTvSignalQualityConfigurationCollection);

// One object behind two interfaces that share a single type and parameter set. The creator has to
// call SetType(kCmmbType) before any parameter is read or written. State is held in atomics,
// matching the multi-threaded reference count: each value is consistent alone, but eight separate
// reads are not a snapshot of one moment.
class CMobileTvSignalQualityConfiguration
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CMobileTvSignalQualityConfiguration, &CLSID_MobileTvSignalQualityConfiguration>,
      public ATL::ISupportErrorInfoImpl<IMobileTvSignalQualityConfiguration, ICmmbSignalQualityParams>,
      public IMobileTvSignalQualityConfigurationForwardingShim,
      public ICmmbSignalQualityParamsForwardingShim,
      public CDiagnosticLogClientLite {
public:
    // IDispatch is reachable through both shims, so the map must name one path. It goes through
    // IMobileTvSignalQualityConfiguration, hence a late-bound caller gets the Type that only
    // copies.
    COM_MAP_BEGIN(CMobileTvSignalQualityConfiguration)
        COM_MAP_ENTRY_AS(IDispatch, IMobileTvSignalQualityConfiguration)
        COM_MAP_ENTRY(IMobileTvSignalQualityConfiguration)
        COM_MAP_ENTRY(ICmmbSignalQualityParams)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    // The configuration kind, fixed by the creator.
    void SetType(long type) { m_type = type; }

    // Property names count from 1 and the array from 0, so Parameter3 lives at index 2. The getter
    // and setter of a pair must use the same index.
    STDMETHODIMP get_Parameter1(LONG* value) override { return GetParameter(0, value); }
    STDMETHODIMP put_Parameter1(LONG value) override { return PutParameter(0, value); }
    STDMETHODIMP get_Parameter2(LONG* value) override { return GetParameter(1, value); }
    STDMETHODIMP put_Parameter2(LONG value) override { return PutParameter(1, value); }
    STDMETHODIMP get_Parameter3(LONG* value) override { return GetParameter(2, value); }
    STDMETHODIMP put_Parameter3(LONG value) override { return PutParameter(2, value); }
    STDMETHODIMP get_Parameter4(LONG* value) override { return GetParameter(3, value); }
    STDMETHODIMP put_Parameter4(LONG value) override { return PutParameter(3, value); }
    STDMETHODIMP get_Parameter5(LONG* value) override { return GetParameter(4, value); }
    STDMETHODIMP put_Parameter5(LONG value) override { return PutParameter(4, value); }
    STDMETHODIMP get_Parameter6(LONG* value) override { return GetParameter(5, value); }
    STDMETHODIMP put_Parameter6(LONG value) override { return PutParameter(5, value); }
    STDMETHODIMP get_Parameter7(LONG* value) override { return GetParameter(6, value); }
    STDMETHODIMP put_Parameter7(LONG value) override { return PutParameter(6, value); }
    STDMETHODIMP get_Parameter8(LONG* value) override { return GetParameter(7, value); }
    STDMETHODIMP put_Parameter8(LONG value) override { return PutParameter(7, value); }

protected:
    // IMobileTvSignalQualityConfiguration::get_Type: only copies.
    HRESULT get_ConfigurationType(LONG* type) override;
    // ICmmbSignalQualityParams::get_Type: writes the type, then fails unless it is CMMB.
    HRESULT get_CmmbType(LONG* type) override;

private:
    // Sizes the array; the accessors above pass the constants 0 to 7, which is what keeps the
    // unchecked index in range.
    static constexpr int kParameterCount = 8;

    HRESULT GetParameter(int index, LONG* value);
    HRESULT PutParameter(int index, LONG value);

    // 0 differs from kCmmbType, so a configuration whose type was not set refuses access to its
    // parameters.
    std::atomic<long> m_type{0};
    // Parameter3 and Parameter7 start at 1 and the others at 0; a caller who sets nothing reads
    // back these values.
    std::atomic<long> m_parameters[kParameterCount] = {{0}, {0}, {1}, {0}, {0}, {0}, {1}, {0}};
};

// Collects the configurations of one measurement along with its two numbers. The reference count
// uses the single-threaded model and the numbers are plain longs, so unlike the configuration it
// has no protection of its own against concurrent use. The item vector m_coll is inherited.
class CMobileTvSignalQualityConfigurationCollection
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CMobileTvSignalQualityConfigurationCollection>,
      public ATL::ISupportErrorInfoImpl<IMobileTvSignalQualityConfigurationCollection>,
      public ATL::IInterfaceCollectionImpl<IMobileTvSignalQualityConfigurationCollection,
                                           IMobileTvSignalQualityConfiguration>,
      public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CMobileTvSignalQualityConfigurationCollection)
        COM_MAP_ENTRY_AS(IDispatch, IMobileTvSignalQualityConfigurationCollection)
        COM_MAP_ENTRY(IMobileTvSignalQualityConfigurationCollection)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Signals(LONG* value) override;
    // Setters accept any LONG, negative ones included, and always succeed.
    STDMETHODIMP put_Signals(LONG value) override;
    STDMETHODIMP get_SampleCount(LONG* value) override;
    STDMETHODIMP put_SampleCount(LONG value) override;
    // Any item is taken, a null one too; the measurement start refuses what it cannot send.
    STDMETHODIMP Add(IMobileTvSignalQualityConfiguration* configuration) override;
    STDMETHODIMP Clear() override;

private:
    // Both numbers start at 0 and change only through their setters.
    long m_signals = 0;
    long m_sampleCount = 0;
};
