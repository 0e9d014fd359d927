// The parameter objects of the measurement-engine test: IO pins, oscillator offset limits and
// signal SNR. They only store what the caller sets; the test's exchange encodes them.
#pragma once

#include <atomic>
#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/dlog.h"
#include "vx_common/ownobject.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"

// Declared ahead so that the VX_CLASS_NAME lines can name the classes before their definitions.
class CGpsMeIoPinParameters;
class CGpsMeOscillatorOffsetParameters;
class CGpsMeSignalSnrParameters;
VX_CLASS_NAME(CGpsMeIoPinParameters);
VX_CLASS_NAME(CGpsMeOscillatorOffsetParameters);
VX_CLASS_NAME(CGpsMeSignalSnrParameters);

namespace vx {
namespace gps {

// A list property of 32-bit integers: replaced whole by its setter, copied out by its getter.
class CLongList {
public:
    // Callers get their own copy, which later calls to Set or Append do not change.
    std::vector<long> Get() const
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        // The copy is made before the guard is destroyed, so it is complete when the lock is
        // released.
        return m_values;
    }
    // Takes the vector by value, so a caller can move its data in and any copying is done before
    // the lock is taken.
    void Set(std::vector<long> values)
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        // The swap keeps the locked part short: the old values end up in the parameter and are
        // freed after the guard has released the lock.
        m_values.swap(values);
    }
    void Append(long value)
    {
        ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_lock);
        m_values.push_back(value);
    }

private:
    // Mutable because the const Get must lock too. Every access to m_values has to hold it.
    mutable ATL::CComAutoCriticalSection m_lock;
    std::vector<long> m_values;
};

// The list setter and getter of the measurement-engine objects: a null argument gives 0x84172000
// with its text; an array that is not a list of integers E_INVALIDARG, the list unchanged.
HRESULT PutLongList(CLongList& list, SAFEARRAY** values);
HRESULT GetLongList(const CLongList& list, SAFEARRAY** result);

}  // namespace gps
}  // namespace vx

namespace vx {
namespace gps {

// A traced scalar getter: null out-pointer 0x84172000 through the object's error handler.
template <class Object, class Value, class Stored>
HRESULT GetScalar(const Object& object, const char* name, Value* out, const Stored& stored)
{
    // Traced before the argument is tested, so a call with a null pointer also leaves its trace.
    CTraceScope trace(name, object.GetLog());
    if (!out)
        return object.Error(vx::gps::kErrNullPointer);
    *out = stored.load();
    return S_OK;
}

// Stores the value with no range test and returns S_OK whatever it is. Stored must offer store and
// load, as std::atomic does, so a field used with VX_SCALAR_PROPERTY cannot be a plain long or
// double.
template <class Object, class Value, class Stored>
HRESULT PutScalar(const Object& object, const char* name, Value value, Stored& stored)
{
    CTraceScope trace(name, object.GetLog());
    stored.store(value);
    return S_OK;
}

}  // namespace gps
}  // namespace vx

// The property bodies of these objects, written once.
#define VX_LIST_PROPERTY(Class, Name, member)                                 \
    STDMETHODIMP Class::put_##Name(SAFEARRAY** values)                        \
    {                                                                         \
        CTraceScope trace(#Class "::put_" #Name, GetLog());                   \
        return vx::gps::PutLongList(member, values);                          \
    }                                                                         \
    STDMETHODIMP Class::get_##Name(SAFEARRAY** result)                        \
    {                                                                         \
        CTraceScope trace(#Class "::get_" #Name, GetLog());                   \
        return vx::gps::GetLongList(member, result);                          \
    }

// For CGpsMeSignalSnrParameters and SignalLevel this defines put_SignalLevel and get_SignalLevel,
// traced as "CGpsMeSignalSnrParameters::put_SignalLevel" and its get counterpart. The bodies are
// class members, so they reach the private field. Every line but the last needs its closing
// backslash.
#define VX_SCALAR_PROPERTY(Class, Name, Type, member)                                          \
    STDMETHODIMP Class::put_##Name(Type value)                                                 \
    {                                                                                          \
        return vx::gps::PutScalar(*this, #Class "::put_" #Name, value, member);                         \
    }                                                                                          \
    STDMETHODIMP Class::get_##Name(Type* value) { return vx::gps::GetScalar(*this, #Class "::get_" #Name, value, member); }

// Three integer lists that are set independently: no setter compares their lengths or checks their
// values, so code that pairs entries by index must check the lengths itself.
class CGpsMeIoPinParameters : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                              public ATL::CComCoClass<CGpsMeIoPinParameters, &GUID_NULL>,
                              public ATL::ISupportErrorInfoImpl<IGpsMeIoPinParameters>,
                              public ATL::IDispatchImpl<IGpsMeIoPinParameters>,
                              public CProductApiFeatureLite<CGpsMeIoPinParameters>,
                              public vx::COwnObject<CGpsMeIoPinParameters> {
public:
    // Lists IVxOwnObject because the class derives from COwnObject; the other two parameter
    // classes do neither. A new interface needs both the base class and an entry here, or
    // QueryInterface will not find it.
    COM_MAP_BEGIN(CGpsMeIoPinParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IGpsMeIoPinParameters)
        COM_MAP_ENTRY_AS(IDispatch, IGpsMeIoPinParameters)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsMeIoPinParameters>)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP put_PinNumbers(SAFEARRAY** values) override;
    STDMETHODIMP get_PinNumbers(SAFEARRAY** result) override;
    STDMETHODIMP put_MaskIndexes(SAFEARRAY** values) override;
    STDMETHODIMP get_MaskIndexes(SAFEARRAY** result) override;
    STDMETHODIMP put_Procedures(SAFEARRAY** values) override;
    STDMETHODIMP get_Procedures(SAFEARRAY** result) override;

    // Read directly by the exchange.
    std::vector<long> PinNumbers() const { return m_pinNumbers.Get(); }
    // Each accessor returns a copy taken under that list's own lock. Three calls in a row are
    // therefore not one snapshot: a setter on another thread may run between them.
    std::vector<long> MaskIndexes() const { return m_maskIndexes.Get(); }
    std::vector<long> Procedures() const { return m_procedures.Get(); }

private:
    vx::gps::CLongList m_pinNumbers;
    vx::gps::CLongList m_maskIndexes;
    vx::gps::CLongList m_procedures;
};

// Two independent limits, both zero until set. The stored numbers are returned unchanged, with no
// unit conversion or range test in this class.
class CGpsMeOscillatorOffsetParameters
    : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
      public ATL::CComCoClass<CGpsMeOscillatorOffsetParameters, &GUID_NULL>,
      public ATL::ISupportErrorInfoImpl<IGpsMeOscillatorOffsetParameters>,
      public ATL::IDispatchImpl<IGpsMeOscillatorOffsetParameters>,
      public CProductApiFeatureLite<CGpsMeOscillatorOffsetParameters> {
public:
    COM_MAP_BEGIN(CGpsMeOscillatorOffsetParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IGpsMeOscillatorOffsetParameters)
        COM_MAP_ENTRY_AS(IDispatch, IGpsMeOscillatorOffsetParameters)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsMeOscillatorOffsetParameters>)
    COM_MAP_END()

    STDMETHODIMP put_MeOscillatorOffsetLimit(long value) override;
    STDMETHODIMP get_MeOscillatorOffsetLimit(long* value) override;
    STDMETHODIMP put_RtcOscillatorOffsetLimit(double value) override;
    STDMETHODIMP get_RtcOscillatorOffsetLimit(double* value) override;

private:
    // Atomic, so a getter on one thread sees either the old or the new value while another thread
    // sets it. This holds for each field alone, not for the two together.
    std::atomic<long> m_meOscillatorOffsetLimit{0};
    std::atomic<double> m_rtcOscillatorOffsetLimit{0.0};
};

// Four independent scalars for the signal and its permitted offsets, handled by the same generated
// setters and getters as the oscillator limits.
class CGpsMeSignalSnrParameters : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::CComCoClass<CGpsMeSignalSnrParameters, &GUID_NULL>,
                                  public ATL::ISupportErrorInfoImpl<IGpsMeSignalSnrParameters>,
                                  public ATL::IDispatchImpl<IGpsMeSignalSnrParameters>,
                                  public CProductApiFeatureLite<CGpsMeSignalSnrParameters> {
public:
    COM_MAP_BEGIN(CGpsMeSignalSnrParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IGpsMeSignalSnrParameters)
        COM_MAP_ENTRY_AS(IDispatch, IGpsMeSignalSnrParameters)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsMeSignalSnrParameters>)
    COM_MAP_END()

    STDMETHODIMP put_SignalFrequency(long value) override;
    STDMETHODIMP get_SignalFrequency(long* value) override;
    STDMETHODIMP put_FrequencyOffsetLimit(long value) override;
    STDMETHODIMP get_FrequencyOffsetLimit(long* value) override;
    STDMETHODIMP put_SignalLevel(double value) override;
    STDMETHODIMP get_SignalLevel(double* value) override;
    STDMETHODIMP put_SignalLevelOffsetLimit(double value) override;
    STDMETHODIMP get_SignalLevelOffsetLimit(double* value) override;

private:
    // The types must agree with those given to VX_SCALAR_PROPERTY, since the getter loads the
    // field straight into the caller's variable; a long property over a double field would lose
    // its fraction. As above, a change to several fields is not seen as one step by another
    // thread.
    std::atomic<long> m_signalFrequency{0};
    std::atomic<long> m_frequencyOffsetLimit{0};
    std::atomic<double> m_signalLevel{0.0};
    std::atomic<double> m_signalLevelOffsetLimit{0.0};
};
