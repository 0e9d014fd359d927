// The values a WiMAX calibration writes to the phone, collected by the caller in objects the
// calibration classes create. Offsets and most powers are held in quarter units (value x 4).
// The writers reach the lists through the private identity interface only.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/ownobject.h"
#include "vx_noncellularwireless.h"

namespace vx {
namespace wimax {
// Kind 1 may occur several times: the RX write sends five such values, in the order added. Kinds
// 2, 3 and 4 have one byte each, so the last entry of a kind wins and a missing one is sent as 0.
struct RxOffset {
    long mode;
    long kind;
    double value;  // x 4
};
// The pair of position and index is the key. A complete TX write has every pair of positions 1 to
// 4 and indices 2 to 13 exactly once, 48 entries in all.
struct TxOffset {
    long position;
    long index;
    double value;  // x 4
};
// The TX write sends these by column, not by row: the first values of all four entries, then the
// second, the third and the integers.
struct TxMeasurement {
    double first;  // x 4
    double second;
    double third;
    long integer;
};
// The mode only serves to check that the entry fits the write. The integer and the first value go
// out as one byte each, the second value as a 16-bit word.
struct RxTemperature {
    long mode;
    double first;
    double second;
    long integer;
};
// Only the second value is scaled; the first is kept as the caller gave it.
struct PaDetectorEntry {
    double first;
    double second;  // x 4
};
// The members must stay in this order, because Add fills the struct by position.
struct MaximumOutputPowerEntry {
    double a, b, c;  // x 4
    double d, e;
    long f;
};
}  // namespace wimax
}  // namespace vx

// Carries the entries of both chain gain writes, RX and TX; each write reads only its own lists.
// The class has no lock, in line with its single-threaded model. It names no class id, as callers
// get the object from CreateCalibrationValues.
class CWiMaxPowerChainGainCalibrationValues
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CWiMaxPowerChainGainCalibrationValues>,
      public ATL::ISupportErrorInfoImpl<IWiMaxPowerChainGainCalibrationValues>,
      public CDiagnosticLogClientLite,
      public ATL::IDispatchImpl<IWiMaxPowerChainGainCalibrationValues>,
      public vx::COwnObject<CWiMaxPowerChainGainCalibrationValues> {
public:
    // The IVxOwnObject entry belongs to COwnObject. WriteCalibrationData needs the class behind
    // the interface pointer to read the lists, and refuses the call when OwnObjectOf gives null.
    COM_MAP_BEGIN(CWiMaxPowerChainGainCalibrationValues)
        COM_MAP_ENTRY(IWiMaxPowerChainGainCalibrationValues)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxPowerChainGainCalibrationValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP AddRxTemperature(long mode, double first, double second, long integer) override;
    STDMETHODIMP AddRxOffset(long mode, long kind, double value) override;
    STDMETHODIMP put_D2AOutlet(double value) override;
    STDMETHODIMP AddTxMeasurements(double first, double second, double third, long integer) override;
    STDMETHODIMP AddTxOffset(long position, long index, double value) override;

    // These four are not on the COM interface. They return copies, so a writer works on a fixed
    // list even if the caller adds entries meanwhile on the same thread.
    std::vector<vx::wimax::RxOffset> RxOffsets() const { return m_rxOffsets; }
    std::vector<vx::wimax::TxOffset> TxOffsets() const { return m_txOffsets; }
    std::vector<vx::wimax::TxMeasurement> TxMeasurements() const { return m_txMeasurements; }
    std::vector<vx::wimax::RxTemperature> RxTemperatures() const { return m_rxTemperatures; }

private:
    double m_d2aOutlet = 0;
    std::vector<vx::wimax::RxOffset> m_rxOffsets;
    std::vector<vx::wimax::TxOffset> m_txOffsets;
    std::vector<vx::wimax::TxMeasurement> m_txMeasurements;
    std::vector<vx::wimax::RxTemperature> m_rxTemperatures;
};

// Free-threaded: the slope, offset and list are read and written under the object's lock.
class CWiMaxPaDetectorCalibrationData : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                        public ATL::CComCoClass<CWiMaxPaDetectorCalibrationData>,
                                        public ATL::ISupportErrorInfoImpl<IWiMaxPaDetectorCalibrationData>,
                                        public CDiagnosticLogClientLite,
                                        public ATL::IDispatchImpl<IWiMaxPaDetectorCalibrationData>,
                                        public vx::COwnObject<CWiMaxPaDetectorCalibrationData> {
public:
    // Also answers IVxOwnObject, which gives a writer the way from the interface pointer to the
    // getters and Entries below.
    COM_MAP_BEGIN(CWiMaxPaDetectorCalibrationData)
        COM_MAP_ENTRY(IWiMaxPaDetectorCalibrationData)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxPaDetectorCalibrationData)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP put_Slope(double slope) override;
    STDMETHODIMP put_ChipDependantOffset(double offset) override;
    STDMETHODIMP Add(double first, double second) override;

    // These are plain C++ methods for the writer, not part of the interface. A value that was
    // never set reads as 0 with a success code.
    HRESULT getSlope(double* slope);
    HRESULT getChipDependantOffset(double* offset);
    // Not const, because the guard needs a non-const object to lock.
    std::vector<vx::wimax::PaDetectorEntry> Entries();

private:
    double m_slope = 0;
    double m_chipDependantOffset = 0;  // x 4
    std::vector<vx::wimax::PaDetectorEntry> m_entries;
};

// One list of rows and no other state. Unlike the PA detector data it has no lock, in line with
// its single-threaded model.
class CWiMaxMaximumOutputPowerCalibrationValues
    : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
      public ATL::CComCoClass<CWiMaxMaximumOutputPowerCalibrationValues>,
      public ATL::ISupportErrorInfoImpl<IWiMaxMaximumOutputPowerCalibrationValues>,
      public CDiagnosticLogClientLite,
      public ATL::IDispatchImpl<IWiMaxMaximumOutputPowerCalibrationValues>,
      public vx::COwnObject<CWiMaxMaximumOutputPowerCalibrationValues> {
public:
    COM_MAP_BEGIN(CWiMaxMaximumOutputPowerCalibrationValues)
        COM_MAP_ENTRY(IWiMaxMaximumOutputPowerCalibrationValues)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxMaximumOutputPowerCalibrationValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP Add(double a, double b, double c, double d, double e, long f) override;

    // A copy of the list, with a, b and c already in quarter units.
    std::vector<vx::wimax::MaximumOutputPowerEntry> Entries() const { return m_entries; }

private:
    std::vector<vx::wimax::MaximumOutputPowerEntry> m_entries;
};

// Placed after the definitions here, so no forward declarations are needed.
VX_CLASS_NAME(CWiMaxPowerChainGainCalibrationValues);
VX_CLASS_NAME(CWiMaxPaDetectorCalibrationData);
VX_CLASS_NAME(CWiMaxMaximumOutputPowerCalibrationValues);
