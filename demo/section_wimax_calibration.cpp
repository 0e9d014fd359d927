// WiMAX calibrations on the simulated phone: the chain-gain RX calibration, the PA-detector
// calibration and the TX maximum output power calibration.
#include <cstdio>
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

// Runs three WiMAX calibrations in turn, each on its own object that is created, started, used for
// measuring, given values to write and finally stopped. Readings needed by a later step sit in
// function locals that the step lambdas capture by reference, so they outlive the step that took
// them. When an object cannot be created, its function returns early and the section carries on
// with the next calibration. Report texts are mostly built by one small printf-style helper.
std::string Format(const char* format, double a, double b = 0, double c = 0)
{
    char text[200];
    // All three values are passed whatever the format uses, since printf ignores surplus
    // arguments. They arrive as double, so formats must use conversions such as %.0f; an integer
    // conversion like %ld would be undefined behaviour. Text beyond 199 characters is cut off.
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Reads the RSSI and the outlet value, then writes a set of RX offsets plus one temperature entry
// that contains the outlet reading. The reading step therefore has to stay ahead of the writing
// step.
void RunChainGain(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWiMaxChainGainCalibration> calibration;
    plan.Step("Create the chain-gain calibration object", [&](std::string* result) {
        *result = "created";
        return demo.Create(CLSID_WiMaxChainGainCalibration, calibration);
    });
    if (!calibration)
        return;
    plan.Step("Start the RX calibration (mode 1) at 2600000 kHz", [&](std::string* result) {
        *result = "started; the internal calibration data report no failure";
        return calibration->StartCalibration(1, 2600000, VARIANT_FALSE);
    });
    plan.Step("Set the TX attenuation to 20 dB", [&](std::string* result) {
        *result = "set";
        return calibration->SetTxAttenuation(20);
    });
    // Kept outside the lambdas because outlet is needed again when the calibration values are
    // written.
    double rssi = 0, outlet = 0;
    plan.Step("Read the RSSI", [&](std::string* result) {
        const HRESULT hr = calibration->ReadRssi(&rssi);
        *result = Format("%.2f dBm", rssi);
        return hr;
    });
    plan.Step("Read the D/A outlet value", [&](std::string* result) {
        const HRESULT hr = calibration->ReadOutlet(&outlet);
        *result = Format("%.0f", outlet);
        return hr;
    });
    plan.Step("Read the chain-gain values", [&](std::string* result) {
        ATL::CComPtr<IWiMaxChainGainData> data;
        const HRESULT hr = calibration->ReadChainGainValues(&data);
        if (FAILED(hr))
            return hr;
        double dataRssi = 0;
        // An integer here, but converted to double on its way into Format, which is why it is
        // printed with %.0f: 12 appears as "12".
        long attenuation = 0;
        data->get_Rssi(&dataRssi);
        data->get_AgcRfAttenuation(&attenuation);
        *result = Format("RSSI %.2f dBm, AGC RF attenuation %.0f", dataRssi, attenuation);
        return hr;
    });
    plan.Step("Write the RX calibration values", [&](std::string* result) {
        ATL::CComPtr<IWiMaxPowerChainGainCalibrationValues> values;
        // From here hr gates every later call: the first failure skips the rest and is what the
        // step returns, so WriteCalibrationData runs only with a complete set. The first loop adds
        // 0.5, 0.75, 1.0, 1.25 and 1.5, all as kind 1.
        HRESULT hr = calibration->CreateCalibrationValues(&values);
        // Five gain offsets, the three single offsets and the temperature entry of mode 1.
        for (int i = 0; SUCCEEDED(hr) && i < 5; ++i)
            hr = values->AddRxOffset(1, 1, 0.5 + 0.25 * i);
        // Kinds 2, 3 and 4 get one offset each: -1.0, -1.5 and -2.0.
        for (long kind = 2; SUCCEEDED(hr) && kind <= 4; ++kind)
            hr = values->AddRxOffset(1, kind, -0.5 * kind);
        if (SUCCEEDED(hr))
            hr = values->AddRxTemperature(1, 25.5, outlet, 1);
        if (SUCCEEDED(hr))
            hr = calibration->WriteCalibrationData(1, values);
        *result = "written to the phone";
        return hr;
    });
    plan.Step("Stop the calibration", [&](std::string* result) {
        *result = "stopped";
        return calibration->StopCalibration();
    });
}

// Measures a voltage at each of six fixed attenuations, derives a slope from them and writes
// slope, offset and points. The measuring step must precede the writing step, which works from the
// voltages it left behind.
void RunPaDetector(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWiMaxPaDetectorCalibration> calibration;
    plan.Step("Create the PA-detector calibration object", [&](std::string* result) {
        *result = "created";
        return demo.Create(CLSID_WiMaxPaDetectorCalibration, calibration);
    });
    if (!calibration)
        return;
    plan.Step("Start the PA-detector calibration at 2600000 kHz", [&](std::string* result) {
        *result = "the transmitter runs";
        return calibration->StartCalibration(2600000, VARIANT_FALSE);
    });
    // Parallel arrays: voltages[i] is the reading taken at attenuations[i], so both must keep the
    // same length and order, and the loops below run to that length.
    const double attenuations[6] = {10, 15, 20, 25, 30, 35};
    double voltages[6] = {};
    plan.Step("Measure the PA detector voltage at six attenuations (4 samples each)", [&](std::string* result) {
        HRESULT hr = S_OK;
        for (int i = 0; SUCCEEDED(hr) && i < 6; ++i) {
            hr = calibration->CalculateVoltage(attenuations[i], 4, &voltages[i]);
            *result += (i ? ", " : "") + Format("%.0f dB: %.2f", attenuations[i], voltages[i]);
        }
        return hr;
    });
    plan.Step("Write slope, chip-dependent offset and the six points", [&](std::string* result) {
        // Only the two end points count. With 900 at 10 dB and 400 at 35 dB the slope is (400 -
        // 900) / (35 - 10) = -20 per dB, whatever the four middle readings are. The divisor is a
        // fixed 25, so it cannot be zero.
        const double slope = (voltages[5] - voltages[0]) / (attenuations[5] - attenuations[0]);
        ATL::CComPtr<IWiMaxPaDetectorCalibrationData> data;
        HRESULT hr = calibration->CreateCalibrationValues(&data);
        // The slope is stored multiplied by 100, and the report prints the same scaled number: -20
        // per dB becomes -2000.
        if (SUCCEEDED(hr))
            hr = data->put_Slope(slope * 100);
        if (SUCCEEDED(hr))
            hr = data->put_ChipDependantOffset(-0.875);
        // Add takes the voltage first and the attenuation second, the reverse of the order in
        // which they were measured.
        for (int i = 0; SUCCEEDED(hr) && i < 6; ++i)
            hr = data->Add(voltages[i], attenuations[i]);
        if (SUCCEEDED(hr))
            hr = calibration->WriteCalibrationData(data);
        *result = Format("slope %.2f, offset -0.875 dB written", slope * 100);
        return hr;
    });
    plan.Step("Stop the calibration", [&](std::string* result) {
        *result = "stopped";
        return calibration->StopCalibration();
    });
}

// Spreads the filling of one values object over several plan steps: four measuring steps add a row
// each, and a later step writes the whole table.
void RunMaximumOutputPower(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWiMaxTxMaximumOutputPowerCalibration> calibration;
    plan.Step("Create the TX maximum output power calibration object", [&](std::string* result) {
        *result = "created";
        return demo.Create(CLSID_WiMaxTxMaximumOutputPowerCalibration, calibration);
    });
    if (!calibration)
        return;
    plan.Step("Start the maximum output power calibration at 2600000 kHz", [&](std::string* result) {
        *result = "the transmitter runs";
        return calibration->StartCalibration(2600000, VARIANT_FALSE);
    });
    // Lives outside the steps because the four measuring steps add to it and the write step passes
    // it on.
    ATL::CComPtr<IWiMaxMaximumOutputPowerCalibrationValues> values;
    calibration->CreateCalibrationValues(&values);
    for (int step = 0; step < 4; ++step) {
        // Gives 10, 12, 14 and 16 dB for steps 0 to 3.
        const double attenuation = 10 + 2 * step;
        const std::string what = Format("Attenuation %.0f dB: output power and temperature", attenuation);
        plan.Step(what.c_str(), [&](std::string* result) {
            double power = 0;
            // The attenuation has to be set before the power is read, or the reading would not
            // belong to this row.
            HRESULT hr = calibration->SetAttenuation(attenuation);
            if (SUCCEEDED(hr))
                hr = calibration->GetOutputPower(&power);
            ATL::CComPtr<IWiMaxTemperatureData> temperature;
            if (SUCCEEDED(hr))
                hr = calibration->GetTemperature(&temperature);
            if (FAILED(hr))
                return hr;
            double degrees = 0;
            temperature->get_Temperature(&degrees);
            *result = Format("PA detector voltage %.0f, %.3f degrees C", power, degrees);
            // In step 2, a power of 800 at 30 degrees adds the row 14, 15, 0.5, 200, 800, 2.
            // Without a values object the step reports E_POINTER instead of calling through null.
            return values ? values->Add(attenuation, degrees / 2, 0.25 * step, power / 4, power, step) : E_POINTER;
        });
    }
    plan.Step("Write the maximum output power table", [&](std::string* result) {
        *result = "four entries written";
        return calibration->WriteCalibrationData(values);
    });
    plan.Step("Stop the calibration", [&](std::string* result) {
        *result = "stopped";
        return calibration->StopCalibration();
    });
}

// The three calibrations exchange no readings, but each requests its own stop before the next one
// starts.
void RunWiMaxCalibrationSection(CDemo& demo)
{
    RunChainGain(demo);
    RunPaDetector(demo);
    RunMaximumOutputPower(demo);
}

}  // namespace

DEMO_SECTION(510, "WiMAX calibrations", RunWiMaxCalibrationSection);

}  // namespace demo
