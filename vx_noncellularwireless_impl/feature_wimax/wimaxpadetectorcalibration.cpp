/*
 * Measures averaged detector voltages and writes a finished calibration table to the phone. A
 * caller starts the run, asks for a voltage at one attenuation after another, stops the run, and
 * then hands a filled values object to the write. The voltages go back to the caller and are not
 * kept here. Failures are thrown inside the MethodBoundary lambdas, which is why the helpers
 * called there need no result checks of their own.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrations.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrationvalues.h"

using namespace vx::wimax;
using Ozm::Communication::CEktMessage;
using Common = CWiMaxCommon<CWiMaxPaDetectorCalibration>;

#define VX_TAG VX_WIMAX_TAG("wimaxpadetectorcalibration.cpp")

namespace {
constexpr unsigned char kPaDetectorBlock = 0x86;
// The block's length field holds exactly this many points.
constexpr size_t kPaDetectorEntries = 6;
}  // namespace

STDMETHODIMP CWiMaxPaDetectorCalibration::StartCalibration(long frequency, VARIANT_BOOL extraSubBlock)
{
    CTraceScope trace("CWiMaxPaDetectorCalibration::StartCalibration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        StartCalibrationRun(1, frequency, extraSubBlock, m_timeout, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxPaDetectorCalibration::CalculateVoltage(double attenuation, long sampleCount, double* voltage)
{
    CTraceScope trace("CWiMaxPaDetectorCalibration::CalculateVoltage", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(voltage != nullptr, kErrNullPointer, VX_TAG);
        Ozm::ThrowHrIfFalse(sampleCount > 0, kErrOutOfRange, VX_TAG);
        // The attenuation is handed on multiplied by four, so 2.5 arrives as 10.
        Ozm::ThrowIfFailed(Common::SetTxAttenuation(attenuation * 4), VX_TAG, GetLog());
        double sum = 0;
        // The metrics are set up once around the whole loop, so the samples share one
        // configuration. A failing sample throws out of the loop, and *voltage then keeps its old
        // value.
        WithMetrics(0, 0, 0, 0, 10, VX_TAG, [&] {
            for (long sample = 0; sample < sampleCount; ++sample) {
                double value = 0;
                Ozm::ThrowIfFailed(GetPaVoltage(&value), VX_TAG, GetLog());
                sum += value;
            }
        });
        *voltage = sum / sampleCount;
        return S_OK;
    });
}

STDMETHODIMP CWiMaxPaDetectorCalibration::StopCalibration()
{
    CTraceScope trace("CWiMaxPaDetectorCalibration::StopCalibration", GetLog());
    return StopTest();
}

STDMETHODIMP CWiMaxPaDetectorCalibration::WriteCalibrationData(IWiMaxPaDetectorCalibrationData* data)
{
    CTraceScope trace("CWiMaxPaDetectorCalibration::WriteCalibrationData", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Entries() belongs to the class and not to the interface, so the object must be of this
        // implementation.
        CWiMaxPaDetectorCalibrationData* own = vx::OwnObjectOf<CWiMaxPaDetectorCalibrationData>(data);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, VX_TAG);
        const std::vector<PaDetectorEntry> entries = own->Entries();
        double slope = 0, offset = 0;
        Ozm::ThrowIfFailed(own->getSlope(&slope), VX_TAG, GetLog());
        Ozm::ThrowIfFailed(own->getChipDependantOffset(&offset), VX_TAG, GetLog());
        // An empty table gets its own code. Without this test it would fall into the size check
        // below and be reported as out of range.
        if (entries.empty())
            return Error(kErrNoEntries);
        Ozm::ThrowHrIfFalse(entries.size() == kPaDetectorEntries, kErrOutOfRange, VX_TAG);

        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginCalibrationWrite(request);
        // The length counts four bytes of header and 24 of content: 1 fill, 1 offset, 2 slope, 6 *
        // 2 first values, 6 * 1 second values and 2 fill.
        request.AddSubBlock16(kPaDetectorBlock, 28);
        request.AddFill();
        request.AddU8(ByteField(offset, VX_TAG));
        request.AddU16(WordField(slope, VX_TAG));
        // The first values go out together as 16-bit fields and the second values follow as bytes;
        // one loop writing pairs would break this layout.
        for (const PaDetectorEntry& entry : entries)
            request.AddU16(WordField(entry.first, VX_TAG));
        for (const PaDetectorEntry& entry : entries)
            request.AddU8(ByteField(entry.second, VX_TAG));
        request.AddFill(2);
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxPaDetectorCalibration::CreateCalibrationValues(IWiMaxPaDetectorCalibrationData** data)
{
    CTraceScope trace("CWiMaxPaDetectorCalibration::CreateCalibrationValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(data != nullptr, kErrNullPointer, VX_TAG);
        vx::CreateValueObject<CWiMaxPaDetectorCalibrationData>(
            data, VX_TAG, nullptr,
            [&](CWiMaxPaDetectorCalibrationData& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxPaDetectorCalibration::get_Timeout(long* milliseconds)
{
    return GetOwnTimeout("CWiMaxPaDetectorCalibration::get_Timeout", milliseconds, VX_TAG);
}
