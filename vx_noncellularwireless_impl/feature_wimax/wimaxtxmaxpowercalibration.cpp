/*
 * Drives a transmit power calibration over COM: a run is started, attenuation is set and a PA
 * voltage read back, the run is stopped, and a table of exactly four entries is written to the
 * phone. The caller fills that table in a value object created here and passes it back to the
 * write method. Most bodies run inside Ozm::MethodBoundary, so checks in them throw instead of
 * returning codes. The start and the write both use the object's m_timeout.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrations.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcalibrationvalues.h"

using namespace vx::wimax;
using Ozm::Communication::CEktMessage;
using Common = CWiMaxCommon<CWiMaxTxMaximumOutputPowerCalibration>;

#define VX_TAG VX_WIMAX_TAG("wimaxtxmaxpowercalibration.cpp")

namespace {
constexpr unsigned char kMaximumOutputPowerBlock = 0x87;
// The block's length field holds exactly this many entries.
constexpr size_t kMaximumOutputPowerEntries = 4;
}  // namespace

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::GetTemperature(IWiMaxTemperatureData** result)
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::GetTemperature", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        HandOutTemperature(result, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::StartCalibration(long frequency, VARIANT_BOOL preamble)
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::StartCalibration", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        StartCalibrationRun(1, frequency, preamble, m_timeout, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::SetAttenuation(double attenuation)
{
    // Scales by four before delegating, so the shared setter receives quarter steps: 2.5 becomes
    // 10.
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::SetAttenuation", GetLog());
    return Common::SetTxAttenuation(attenuation * 4);
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::GetOutputPower(double* value)
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::GetOutputPower", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, VX_TAG);
        // The reading goes into a local first, so a failed read throws before the caller's
        // variable is touched. The value handed out is the PA voltage as read, with no conversion
        // to power.
        double voltage = 0;
        WithMetrics(0, 0, 0, 0, 10, VX_TAG, [&] { Ozm::ThrowIfFailed(GetPaVoltage(&voltage), VX_TAG, GetLog()); });
        *value = voltage;
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::StopCalibration()
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::StopCalibration", GetLog());
    return StopTest();
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::WriteCalibrationData(
    IWiMaxMaximumOutputPowerCalibrationValues* values)
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::WriteCalibrationData", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        CWiMaxMaximumOutputPowerCalibrationValues* own =
            vx::OwnObjectOf<CWiMaxMaximumOutputPowerCalibrationValues>(values);
        // Rejects a null result from OwnObjectOf before the entries are read through it.
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, VX_TAG);
        // The count checks and all the loops below work on this one local vector, so the columns
        // stay the same length.
        const std::vector<MaximumOutputPowerEntry> entries = own->Entries();
        // An empty table returns its own error; any other count except four, such as three or
        // five, throws kErrOutOfRange.
        if (entries.empty())
            return Error(kErrNoEntries);
        Ozm::ThrowHrIfFalse(entries.size() == kMaximumOutputPowerEntries, kErrOutOfRange, VX_TAG);

        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginCalibrationWrite(request);
        // The length is a constant and does not follow the entry count. The data goes out as a0 a1
        // a2 a3, then b, c and d likewise, then four 16-bit e values and four f bytes: 16 + 8 + 4
        // = 28 bytes. Reordering the loops would change the layout.
        request.AddSubBlock16(kMaximumOutputPowerBlock, 32);
        // Columns, not entry records.
        for (double MaximumOutputPowerEntry::*column :
             {&MaximumOutputPowerEntry::a, &MaximumOutputPowerEntry::b, &MaximumOutputPowerEntry::c,
              &MaximumOutputPowerEntry::d}) {
            for (const MaximumOutputPowerEntry& entry : entries)
                request.AddU8(ByteField(entry.*column, VX_TAG));
        }
        for (const MaximumOutputPowerEntry& entry : entries)
            request.AddU16(WordField(entry.e, VX_TAG));
        for (const MaximumOutputPowerEntry& entry : entries)
            request.AddU8(static_cast<unsigned char>(entry.f));
        CEktMessage reply(GetLog());
        // Nothing is read from the reply here; the outcome rests on Run with the status position
        // it is given.
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::CreateCalibrationValues(
    IWiMaxMaximumOutputPowerCalibrationValues** values)
{
    CTraceScope trace("CWiMaxTxMaximumOutputPowerCalibration::CreateCalibrationValues", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, VX_TAG);
        // The new object receives the shared log through the callback, as it has none from its own
        // construction here.
        vx::CreateValueObject<CWiMaxMaximumOutputPowerCalibrationValues>(
            values, VX_TAG, nullptr,
            [&](CWiMaxMaximumOutputPowerCalibrationValues& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTxMaximumOutputPowerCalibration::get_Timeout(long* milliseconds)
{
    // No trace scope is opened here; the method name is passed on instead.
    return GetOwnTimeout("CWiMaxTxMaximumOutputPowerCalibration::get_Timeout", milliseconds, VX_TAG);
}
