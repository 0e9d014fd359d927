/*
 * Collects the numbers for three WiMAX calibrations, one value or one row per call, until a writer
 * takes them. Values meant in quarter units are multiplied by 4 as they come in, and the readers
 * give them out still multiplied, so a writer must not scale them again. Checks that need only one
 * entry are made here; those that need the whole list, such as counts and duplicates, are left to
 * the chain gain writer. A refused entry throws before the append and leaves the list as it was.
 * Only the PA detector object locks its data.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrationvalues.h"

#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"

using namespace vx::wimax;

#define VX_TAG VX_WIMAX_TAG("wimaxcalibrationvalues.cpp")

namespace {
// An input of 2.25 is stored as 9. Nothing is rounded here, so 0.3 stays a fraction, 1.2, until
// the writer makes a field of it.
constexpr double kQuarters = 4;
// The calibration mode that WriteCalibrationData sends to the TX write.
constexpr long kTxMode = 3;
// Twelve indices, 2 to 13. The chain gain writer has its own copy of both limits and builds one
// block per index, so the two must change together.
constexpr long kFirstTxIndex = 2;
constexpr long kLastTxIndex = 13;

// One traced method of a values object with its boundary.
template <class Body>
HRESULT Traced(const char* name, IDLogInterface* log, Body&& body)
{
    // Declared outside the boundary, so the trace also spans the handling of a failure.
    CTraceScope trace(name, log);
    // The body returns nothing: reaching its end means S_OK, and the only way for it to report an
    // error is to throw.
    return Ozm::MethodBoundary(log, [&] {
        body();
        return S_OK;
    });
}
}  // namespace

// The mode is stored unchecked; WriteRx later compares it with the mode being written. That write
// takes exactly one temperature, so a second call on the same object makes it fail.
STDMETHODIMP CWiMaxPowerChainGainCalibrationValues::AddRxTemperature(long mode, double first, double second,
                                                                     long integer)
{
    return Traced("CWiMaxPowerChainGainCalibrationValues::AddRxTemperature", GetLog(),
                  [&] { m_rxTemperatures.push_back({mode, first, second, integer}); });
}

STDMETHODIMP CWiMaxPowerChainGainCalibrationValues::AddRxOffset(long mode, long kind, double value)
{
    return Traced("CWiMaxPowerChainGainCalibrationValues::AddRxOffset", GetLog(), [&] {
        // There is no upper limit here: a kind above 4 is stored, but WriteRx does not send it.
        Ozm::ThrowHrIfFalse(kind >= 1, kErrOutOfRange, VX_TAG);
        // Mode 3 is written as TX, and RX writes look for entries of mode 1, 2 or 4, so an RX
        // offset with mode 3 could never be used.
        Ozm::ThrowHrIfFalse(mode != kTxMode, kErrRxOffsetMode3, VX_TAG);
        m_rxOffsets.push_back({mode, kind, value * kQuarters});
    });
}

STDMETHODIMP CWiMaxPowerChainGainCalibrationValues::put_D2AOutlet(double value)
{
    return Traced("CWiMaxPowerChainGainCalibrationValues::put_D2AOutlet", GetLog(), [&] { m_d2aOutlet = value; });
}

// Only the first value is scaled. The TX write needs exactly four of these rows and sends them in
// the order they were added.
STDMETHODIMP CWiMaxPowerChainGainCalibrationValues::AddTxMeasurements(double first, double second, double third,
                                                                      long integer)
{
    return Traced("CWiMaxPowerChainGainCalibrationValues::AddTxMeasurements", GetLog(),
                  [&] { m_txMeasurements.push_back({first * kQuarters, second, third, integer}); });
}

STDMETHODIMP CWiMaxPowerChainGainCalibrationValues::AddTxOffset(long position, long index, double value)
{
    return Traced("CWiMaxPowerChainGainCalibrationValues::AddTxOffset", GetLog(), [&] {
        // The upper limit of 4 is checked in WriteTx, together with duplicates and gaps, since
        // those show only in the full list.
        Ozm::ThrowHrIfFalse(position >= 1, kErrOutOfRange, VX_TAG);
        Ozm::ThrowHrIfFalse(index >= kFirstTxIndex && index <= kLastTxIndex, kErrOutOfRange, VX_TAG);
        m_txOffsets.push_back({position, index, value * kQuarters});
    });
}

STDMETHODIMP CWiMaxPaDetectorCalibrationData::put_Slope(double slope)
{
    ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
    m_slope = slope;
    return S_OK;
}

// Stored as quarters, so -1.25 becomes -5, and getChipDependantOffset gives back -5, not the value
// set here.
STDMETHODIMP CWiMaxPaDetectorCalibrationData::put_ChipDependantOffset(double offset)
{
    ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
    m_chipDependantOffset = offset * kQuarters;
    return S_OK;
}

STDMETHODIMP CWiMaxPaDetectorCalibrationData::Add(double first, double second)
{
    return Traced("CWiMaxPaDetectorCalibrationData::Add", GetLog(), [&] {
        // Taken inside the body, so the guard also unlocks when push_back throws.
        ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
        m_entries.push_back({first, second * kQuarters});
    });
}

HRESULT CWiMaxPaDetectorCalibrationData::getSlope(double* slope)
{
    return Traced("CWiMaxPaDetectorCalibrationData::getSlope", GetLog(), [&] {
        // Checked before the lock is taken, so a null pointer never holds up other threads.
        Ozm::ThrowHrIfFalse(slope != nullptr, kErrNullPointer, VX_TAG);
        ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
        *slope = m_slope;
    });
}

HRESULT CWiMaxPaDetectorCalibrationData::getChipDependantOffset(double* offset)
{
    return Traced("CWiMaxPaDetectorCalibrationData::getChipDependantOffset", GetLog(), [&] {
        Ozm::ThrowHrIfFalse(offset != nullptr, kErrNullPointer, VX_TAG);
        ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
        *offset = m_chipDependantOffset;
    });
}

// Returns a copy made while the lock is still held, so the caller can walk the list without a lock
// while others go on adding.
std::vector<PaDetectorEntry> CWiMaxPaDetectorCalibrationData::Entries()
{
    ATL::CComCritSecLock<CWiMaxPaDetectorCalibrationData> guard(*this);
    return m_entries;
}

STDMETHODIMP CWiMaxMaximumOutputPowerCalibrationValues::Add(double a, double b, double c, double d, double e, long f)
{
    return Traced("CWiMaxMaximumOutputPowerCalibrationValues::Add", GetLog(), [&] {
        // The first three values are scaled to quarters, the last three stored as given.
        m_entries.push_back({a * kQuarters, b * kQuarters, c * kQuarters, d, e, f});
    });
}
