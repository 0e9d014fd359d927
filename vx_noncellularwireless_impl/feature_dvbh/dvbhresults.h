// The result objects the DVB-H operations hand out. Their interfaces only read; CDvbh fills them
// through the class's own setters before anyone else sees them.
#pragma once

#include <windows.h>

#include <climits>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"

namespace vx {
namespace dvbh {
// No bound: the setter stores any value.
constexpr unsigned long kUnbounded = ULONG_MAX;
// Both bounds are inclusive and equal the largest value that fits one or two unsigned bytes.
constexpr unsigned long kU8Bound = 0xFF;
constexpr unsigned long kU16Bound = 0xFFFF;

// A traced getter: 0x84174001 for a null out-pointer, else the stored value.
HRESULT GetResultValue(IDLogInterface* log, const char* traceName, long value, long* out);
// A traced setter: the value, compared without sign, must not pass `bound`; else `error` is
// reported and the stored value stays.
HRESULT SetResultValue(IDLogInterface* log, const char* traceName, long& field, long value, unsigned long bound,
                       HRESULT error);
}  // namespace dvbh
}  // namespace vx

// The forward declarations let the VX_CLASS_NAME lines name each type ahead of its definition.
class CDvbhAgcCalibrationResult;
VX_CLASS_NAME(CDvbhAgcCalibrationResult);
class CDvbhAntennaCalibrationResult;
VX_CLASS_NAME(CDvbhAntennaCalibrationResult);
class CDvbhManualTuneResult;
VX_CLASS_NAME(CDvbhManualTuneResult);
class CDvbhSignalQualityResult;
VX_CLASS_NAME(CDvbhSignalQualityResult);

// Carries the two values of an AGC calibration. CComCoClass gets no class id and falls back to
// CLSID_NULL, so clients receive the object from an operation's out-parameter instead of creating
// it by a registered id.
class CDvbhAgcCalibrationResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::CComCoClass<CDvbhAgcCalibrationResult>,
                                  public ATL::ISupportErrorInfoImpl<IDvbhAgcCalibrationResult>,
                                  public ATL::IDispatchImpl<IDvbhAgcCalibrationResult>,
                                  public CDiagnosticLogClientLite {
public:
    // IDispatch is answered through the result interface, so scripting clients see the same
    // getters as clients of the typed interface.
    COM_MAP_BEGIN(CDvbhAgcCalibrationResult)
        COM_MAP_ENTRY(IDvbhAgcCalibrationResult)
        COM_MAP_ENTRY_AS(IDispatch, IDvbhAgcCalibrationResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_RfAgc(long* value) override;
    STDMETHODIMP get_BbAgc(long* value) override;

    // In spite of the put_ prefix these are no interface methods: they override nothing, so only
    // code that holds the C++ class can call them. They can fail, and a failure leaves the field
    // unchanged.
    HRESULT put_RfAgc(long value);
    HRESULT put_BbAgc(long value);

private:
    // Both fields start at 0, which a getter returns with S_OK if nothing was stored.
    long m_rfAgc = 0;
    long m_bbAgc = 0;
};

// Built on the lite framework base and answers ISetSubsystemAccess; CDvbh hands it no access,
// so its records go nowhere.
class CDvbhAntennaCalibrationResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                      public ATL::CComCoClass<CDvbhAntennaCalibrationResult>,
                                      public ATL::ISupportErrorInfoImpl<IDvbhAntennaCalibrationResult>,
                                      public ATL::IDispatchImpl<IDvbhAntennaCalibrationResult>,
                                      public CProductApiFeatureLite<CDvbhAntennaCalibrationResult> {
public:
    // Besides its own interfaces this map chains to the framework base, which the other three
    // result classes do not; without the chain, QueryInterface could not reach the interfaces of
    // that base.
    COM_MAP_BEGIN(CDvbhAntennaCalibrationResult)
        COM_MAP_ENTRY(IDvbhAntennaCalibrationResult)
        COM_MAP_ENTRY_AS(IDispatch, IDvbhAntennaCalibrationResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CDvbhAntennaCalibrationResult>)
    COM_MAP_END()

    STDMETHODIMP get_Rssi(long* value) override;
    STDMETHODIMP get_AlignmentValue(long* value) override;

    // The bounds differ: Rssi must fit one byte, the alignment value two.
    HRESULT put_Rssi(long value);
    HRESULT put_AlignmentValue(long value);

private:
    // The only initial value in these classes that is not zero. It lies within the byte bound, so
    // a reader cannot tell it from a stored 29.
    static constexpr long kInitialRssi = 29;

    long m_rssi = kInitialRssi;
    long m_alignmentValue = 0;
};

// Carries the four values of a manual tune. Ber and Rssi are range-checked when stored; the two
// lock values are kept as given.
class CDvbhManualTuneResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                              public ATL::CComCoClass<CDvbhManualTuneResult>,
                              public ATL::ISupportErrorInfoImpl<IDvbhManualTuneResult>,
                              public ATL::IDispatchImpl<IDvbhManualTuneResult>,
                              public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CDvbhManualTuneResult)
        COM_MAP_ENTRY(IDvbhManualTuneResult)
        COM_MAP_ENTRY_AS(IDispatch, IDvbhManualTuneResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Ber(long* value) override;
    STDMETHODIMP get_Rssi(long* value) override;
    STDMETHODIMP get_ValidLockInfo(long* value) override;
    STDMETHODIMP get_LockInfo(long* value) override;

    HRESULT put_Ber(long value);
    HRESULT put_Rssi(long value);
    // This setter and the next cannot fail, since they use kUnbounded.
    HRESULT put_ValidLockInfo(long value);
    HRESULT put_LockInfo(long value);

private:
    // Zero until the matching setter succeeds.
    long m_ber = 0;
    long m_rssi = 0;
    long m_validLockInfo = 0;
    long m_lockInfo = 0;
};

// Carries the thirteen values of a signal-quality measurement. Wrssi, Rssi and Esr must fit one
// byte, the measured signals and the two lock values are unbounded, and the other seven must fit
// 16 bits.
class CDvbhSignalQualityResult : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                 public ATL::CComCoClass<CDvbhSignalQualityResult>,
                                 public ATL::ISupportErrorInfoImpl<IDvbhSignalQualityResult>,
                                 public ATL::IDispatchImpl<IDvbhSignalQualityResult>,
                                 public CDiagnosticLogClientLite {
public:
    // The map lists the interfaces only, so a client that gets the object through QueryInterface
    // can read the values but not change them.
    COM_MAP_BEGIN(CDvbhSignalQualityResult)
        COM_MAP_ENTRY(IDvbhSignalQualityResult)
        COM_MAP_ENTRY_AS(IDispatch, IDvbhSignalQualityResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_MeasuredSignals(long* value) override;
    STDMETHODIMP get_ValidLockInfo(long* value) override;
    STDMETHODIMP get_LockInfo(long* value) override;
    STDMETHODIMP get_Wrssi(long* value) override;
    STDMETHODIMP get_Rssi(long* value) override;
    STDMETHODIMP get_Vber(long* value) override;
    STDMETHODIMP get_Ber(long* value) override;
    STDMETHODIMP get_TsPer(long* value) override;
    STDMETHODIMP get_Esr(long* value) override;
    STDMETHODIMP get_Fer(long* value) override;
    STDMETHODIMP get_Mfer(long* value) override;
    STDMETHODIMP get_Syt(long* value) override;
    STDMETHODIMP get_Nlt(long* value) override;

    // Every value is stored by its own call and there is no combined setter. If one call fails
    // midway, the object keeps the values set so far, so the code that fills it has to decide
    // whether to hand it out.
    HRESULT put_MeasuredSignals(long value);
    HRESULT put_ValidLockInfo(long value);
    HRESULT put_LockInfo(long value);
    HRESULT put_Wrssi(long value);
    HRESULT put_Rssi(long value);
    HRESULT put_Vber(long value);
    HRESULT put_Ber(long value);
    HRESULT put_TsPer(long value);
    HRESULT put_Esr(long value);
    HRESULT put_Fer(long value);
    HRESULT put_Mfer(long value);
    HRESULT put_Syt(long value);
    HRESULT put_Nlt(long value);

private:
    // All fields start at 0 and the object keeps no record of which were set.
    long m_measuredSignals = 0;
    long m_validLockInfo = 0;
    long m_lockInfo = 0;
    long m_wrssi = 0;
    long m_rssi = 0;
    long m_vber = 0;
    long m_ber = 0;
    long m_tsPer = 0;
    long m_esr = 0;
    long m_fer = 0;
    long m_mfer = 0;
    long m_syt = 0;
    long m_nlt = 0;
};
