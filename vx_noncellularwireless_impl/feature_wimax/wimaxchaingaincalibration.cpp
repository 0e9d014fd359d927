/*
 * Runs the WiMAX chain gain calibration: a start request, readings of signal and gain, a stop, and
 * the write of the collected values to the phone. The caller's mode is mapped to a request byte
 * and to one of two writes, and both the start and the write use that mapping. Each write checks
 * the whole list before it builds a request, so a bad list sends nothing. Helpers report failure
 * by throwing, and the public methods that call them do so inside a MethodBoundary. Readings, stop
 * and the exchange itself come from CWiMaxCommon.
 */
#include <set>
#include <stdexcept>
#include <utility>

#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrations.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrationvalues.h"

using namespace vx::wimax;
using Ozm::Communication::CEktMessage;
using Common = CWiMaxCommon<CWiMaxChainGainCalibration>;

#define VX_TAG VX_WIMAX_TAG("wimaxchaingaincalibration.cpp")

namespace {
// The start and the TX write always wait this long.
constexpr DWORD kFixedTimeoutMs = 15000;

// The ids of the sub-blocks in the write requests. An RX write has one 0x8D block; a TX write has
// twelve 0x89 blocks followed by one 0x88 block.
constexpr unsigned char kRxBlock = 0x8D;
constexpr unsigned char kTxOffsetBlock = 0x89;
constexpr unsigned char kTxMeasurementBlock = 0x88;
constexpr long kFirstTxIndex = 2;
constexpr long kLastTxIndex = 13;
constexpr long kTxPositions = 4;
// Block lengths are literal numbers in the writers, so changing this count, or the two below, also
// means changing the length passed to AddSubBlock16.
constexpr size_t kTxMeasurements = 4;
constexpr size_t kRxTemperatures = 1;
constexpr size_t kRxListBytes = 5;

// The start request's mode byte of a calibration mode, and which write it takes.
enum class Write { Rx, Tx };
// Modes 1 and 3 share start byte 1 and differ only in the write: mode 1 takes the RX write, mode 3
// the TX write. Mode 4 is sent as byte 0. For any other mode it returns false and leaves both
// outputs untouched.
bool MapMode(long mode, unsigned char* modeByte, Write* write)
{
    switch (mode) {
    case 1: *modeByte = 1; *write = Write::Rx; return true;
    case 2: *modeByte = 2; *write = Write::Rx; return true;
    case 3: *modeByte = 1; *write = Write::Tx; return true;
    case 4: *modeByte = 0; *write = Write::Rx; return true;
    default: return false;
    }
}

// The calibration mode the entries of an RX write must carry.
long EntryMode(unsigned char modeByte)
{
    // The reverse of MapMode for RX writes: 1 and 2 stand for themselves and 0 goes back to 4.
    // Byte 1 cannot mean mode 3 here, because mode 3 goes to WriteTx.
    return modeByte == 1 || modeByte == 2 ? modeByte : 4;
}
}  // namespace

// Sends the start and waits for the reply. It has no boundary of its own, so a failure goes up as
// an exception to StartCalibration.
void CWiMaxChainGainCalibration::StartRxTxCalibration(long frequency, unsigned char modeByte,
                                                      VARIANT_BOOL extraSubBlock)
{
    CTraceScope trace("CWiMaxChainGainCalibration::StartRxTxCalibration", GetLog());
    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BuildCalibrationStart(request, modeByte, static_cast<std::uint32_t>(frequency), IsTrue(extraSubBlock));
    CEktMessage reply(GetLog());
    Run(request, reply, kFixedTimeoutMs, kStatusAt11, VX_TAG);
}

STDMETHODIMP CWiMaxChainGainCalibration::StartCalibration(long mode, long frequency, VARIANT_BOOL extraSubBlock)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        unsigned char modeByte = 0;
        Write write = Write::Rx;
        // An unknown mode is returned as an error before any request is built.
        if (!MapMode(mode, &modeByte, &write))
            return Error(kErrCalibrationMode);
        StartRxTxCalibration(frequency, modeByte, extraSubBlock);
        // Runs only after the start has been answered. If it fails, the whole call fails although
        // the start request has already gone out.
        Ozm::ThrowIfFailed(GetInternalCalibrationData(1), VX_TAG, GetLog());
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::GetTemperature(IWiMaxTemperatureData** result)
{
    CTraceScope trace("CWiMaxChainGainCalibration::GetTemperature", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        HandOutTemperature(result, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::ReadRssi(double* rssi)
{
    CTraceScope trace("CWiMaxChainGainCalibration::ReadRssi", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        MeasureRssi(rssi, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::ReadOutlet(double* outlet)
{
    CTraceScope trace("CWiMaxChainGainCalibration::ReadOutlet", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(outlet != nullptr, kErrNullPointer, VX_TAG);
        // GetD2AOutlet returns an HRESULT; turning a failure into an exception takes it out
        // through WithMetrics to the boundary.
        WithMetrics(10, 0, 0, 0, 0, VX_TAG, [&] { Ozm::ThrowIfFailed(GetD2AOutlet(outlet), VX_TAG, GetLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::ReadChainGainValues(IWiMaxChainGainData** result)
{
    CTraceScope trace("CWiMaxChainGainCalibration::ReadChainGainValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        // Owns the new object until Detach below. If anything throws before that, the object is
        // released and the caller's pointer stays null.
        ATL::CComPtr<IWiMaxChainGainData> data;
        WithMetrics(0, 100, 100, 0, 0, VX_TAG, [&] {
            double rssi = 0;
            long chainGain = 0;
            Ozm::ThrowIfFailed(GetRxChainGainReports(&rssi, &chainGain), VX_TAG, GetLog());
            vx::CreateValueObject<CWiMaxChainGainData>(&data, VX_TAG, nullptr, [&](CWiMaxChainGainData& values) {
                values.SetLogInterface(GetSharedLog());
                // The reading is in quarter units and is scaled back here: -300 becomes -75. The
                // chain gain is passed on as read.
                values.SetData(rssi * 0.25, chainGain);
            });
        });
        *result = data.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::SetTxAttenuation(double attenuation)
{
    CTraceScope trace("CWiMaxChainGainCalibration::SetTxAttenuation", GetLog());
    // The qualifier is needed: this method hides the base method of the same name, so an
    // unqualified call would call itself without end. The base takes quarter units, so 10.5 is
    // passed as 42.
    return Common::SetTxAttenuation(attenuation * 4);
}

STDMETHODIMP CWiMaxChainGainCalibration::StopCalibration()
{
    CTraceScope trace("CWiMaxChainGainCalibration::StopCalibration", GetLog());
    // The HRESULT of the shared layer is returned as it is, with no boundary here.
    return StopTest();
}

STDMETHODIMP CWiMaxChainGainCalibration::CreateCalibrationValues(IWiMaxPowerChainGainCalibrationValues** values)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, VX_TAG);
        // The new object gets this object's log, so the traces of its Add calls land in the same
        // place as those of the calibration.
        vx::CreateValueObject<CWiMaxPowerChainGainCalibrationValues>(
            values, VX_TAG, nullptr,
            [&](CWiMaxPowerChainGainCalibrationValues& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxChainGainCalibration::get_Timeout(long* milliseconds)
{
    return GetOwnTimeout("CWiMaxChainGainCalibration::get_Timeout", milliseconds, VX_TAG);
}

STDMETHODIMP CWiMaxChainGainCalibration::WriteCalibrationData(long mode, IWiMaxPowerChainGainCalibrationValues* values)
{
    CTraceScope trace("CWiMaxChainGainCalibration::WriteCalibrationData", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // A plain pointer to the object behind the interface, used only during this call, while
        // the caller holds its own reference.
        CWiMaxPowerChainGainCalibrationValues* own = vx::OwnObjectOf<CWiMaxPowerChainGainCalibrationValues>(values);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, VX_TAG);
        unsigned char modeByte = 0;
        Write write = Write::Rx;
        // The mode is mapped afresh and not compared with the one given to StartCalibration, so
        // the caller must pass the same one.
        if (!MapMode(mode, &modeByte, &write))
            return Error(kErrCalibrationMode);
        if (write == Write::Rx)
            WriteRx(modeByte, *own);
        else
            WriteTx(*own);
        return S_OK;
    });
}

void CWiMaxChainGainCalibration::WriteRx(unsigned char modeByte, CWiMaxPowerChainGainCalibrationValues& values)
{
    CTraceScope trace("CWiMaxChainGainCalibration::WriteRx", GetLog());
    std::vector<double> gainOffsets;
    // Starts at zero, so a kind that was never added is sent as 0.
    double singles[3] = {0, 0, 0};  // kinds 2, 3 and 4
    const std::vector<RxOffset> offsets = values.RxOffsets();
    const std::vector<RxTemperature> temperatures = values.RxTemperatures();
    // Both lists are needed, since the one block carries offsets and a temperature.
    if (offsets.empty() || temperatures.empty())
        Ozm::ThrowIfFailed(Error(kErrNoEntries), VX_TAG, GetLog());

    const long entryMode = EntryMode(modeByte);
    // Each pass appends all kind 1 values again. Two values A and B thus give A, B, A, B, A in the
    // five places used below, while a single value gives only four and is refused. With five or
    // more, the first five are used. For kinds 2 to 4 the repeats change nothing.
    for (int pass = 0; pass < 4; ++pass) {
        for (const RxOffset& offset : offsets) {
            // One entry of another mode refuses the whole write, so a values object can serve only
            // one RX mode. For mode 4 the byte is 0 and the entries must carry 4.
            Ozm::ThrowHrIfFalse(offset.mode == entryMode, kErrEntryMode, VX_TAG);
            if (offset.kind == 1)
                gainOffsets.push_back(offset.value);
            else if (offset.kind >= 2 && offset.kind <= 4)
                singles[offset.kind - 2] = offset.value;
        }
    }
    // Guards the reads of gainOffsets[0] to [4] below.
    if (gainOffsets.size() < kRxListBytes)
        throw std::out_of_range("invalid vector<T> subscript");
    for (const RxTemperature& temperature : temperatures)
        Ozm::ThrowHrIfFalse(temperature.mode == entryMode, kErrEntryMode, VX_TAG);
    // The block's length field holds exactly one temperature entry.
    Ozm::ThrowHrIfFalse(temperatures.size() == kRxTemperatures, kErrOutOfRange, VX_TAG);

    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginCalibrationWrite(request);
    // The length is the content plus 4: two leading bytes, eight offsets, four bytes of
    // temperature and two of fill make 16, hence 20.
    request.AddSubBlock16(kRxBlock, 20);
    request.AddU8(modeByte);
    request.AddU8(0xFF);
    // The first kind 1 value comes before kinds 2, 3 and 4, and the other four follow them. The
    // values were multiplied by 4 when added, so no scaling is done here.
    for (double value : {gainOffsets[0], singles[0], singles[1], singles[2], gainOffsets[1], gainOffsets[2],
                         gainOffsets[3], gainOffsets[4]})
        request.AddU8(ByteField(value, VX_TAG));
    for (const RxTemperature& temperature : temperatures) {
        request.AddU8(static_cast<unsigned char>(temperature.integer));
        request.AddU8(ByteField(temperature.first, VX_TAG));
        request.AddU16(TruncatedWordField(temperature.second, VX_TAG));
    }
    request.AddFill(2);
    CEktMessage reply(GetLog());
    // The one exchange built in this file that follows put_Timeout.
    Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
}

void CWiMaxChainGainCalibration::WriteTx(CWiMaxPowerChainGainCalibrationValues& values)
{
    CTraceScope trace("CWiMaxChainGainCalibration::WriteTx", GetLog());
    const std::vector<TxOffset> offsets = values.TxOffsets();
    if (offsets.empty())
        Ozm::ThrowIfFailed(Error(kErrNoEntries), VX_TAG, GetLog());
    // Each of the twelve blocks holds exactly one offset per position.
    std::set<std::pair<long, long>> pairs;
    // A repeated pair collapses in the set, which then has fewer members than the list; that is
    // how duplicates are found.
    for (const TxOffset& offset : offsets)
        pairs.insert({offset.position, offset.index});
    // Needs 4 x 12 = 48 entries, all different. AddTxOffset already limits the index to 2 to 13,
    // so with positions 1 to 4 there are just 48 possible pairs and none can be missing. The set
    // sorts by position first, so its first and last members hold the lowest and highest position.
    // The list is known not to be empty here, so both exist.
    const bool complete = pairs.size() == offsets.size() &&
                          offsets.size() == static_cast<size_t>(kTxPositions * (kLastTxIndex - kFirstTxIndex + 1)) &&
                          pairs.begin()->first >= 1 && pairs.rbegin()->first <= kTxPositions;
    Ozm::ThrowHrIfFalse(complete, kErrOutOfRange, VX_TAG);
    const std::vector<TxMeasurement> measurements = values.TxMeasurements();
    if (measurements.empty())
        Ozm::ThrowIfFailed(Error(kErrNoEntries), VX_TAG, GetLog());
    Ozm::ThrowHrIfFalse(measurements.size() == kTxMeasurements, kErrOutOfRange, VX_TAG);

    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginCalibrationWrite(request);
    for (long index = kFirstTxIndex; index <= kLastTxIndex; ++index) {
        // One index byte, three of fill and four offsets make 8, plus 4 gives 12.
        request.AddSubBlock16(kTxOffsetBlock, 12);
        request.AddU8(static_cast<unsigned char>(index));
        request.AddFill(3);
        // Searches the list for each position, so the bytes go out in order 1 to 4 whatever order
        // the caller added them in. The check above ensures exactly one match each time; a missing
        // or double match would break the block length.
        for (long position = 1; position <= kTxPositions; ++position) {
            for (const TxOffset& offset : offsets) {
                if (offset.position == position && offset.index == index)
                    request.AddU8(ByteField(offset.value, VX_TAG));
            }
        }
    }
    // Four entries of 1 + 1 + 2 + 1 bytes make 20, plus 4 gives 24. Each loop below sends one
    // column for all four entries, so the loops cannot be merged into one.
    request.AddSubBlock16(kTxMeasurementBlock, 24);
    for (const TxMeasurement& measurement : measurements)
        request.AddU8(ByteField(measurement.first, VX_TAG));
    for (const TxMeasurement& measurement : measurements)
        request.AddU8(ByteField(measurement.second, VX_TAG));
    for (const TxMeasurement& measurement : measurements)
        request.AddU16(TruncatedWordField(measurement.third, VX_TAG));
    for (const TxMeasurement& measurement : measurements)
        request.AddU8(static_cast<unsigned char>(measurement.integer));
    CEktMessage reply(GetLog());
    // Uses the fixed limit, so put_Timeout has no effect on this write.
    Run(request, reply, kFixedTimeoutMs, kStatusAt11, VX_TAG);
}
