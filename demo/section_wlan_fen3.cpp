// The Fen3 transmitter: a carrier wave forwarded to the host's transmitter, the TX tuning values
// written and read back, the power detector control and the PA configuration.
#include "demo/demo.h"

namespace demo {
namespace {

// "range 1: high 18, low 6, calibrated 12; channels 1 (-2/3), 7 (1/-1)"
std::string DescribeRanges(IWlanFen3TxTuningPowerRangeResults* ranges)
{
    long count = 0;
    ranges->get_Count(&count);
    std::string text = std::to_string(count) + " ranges";
    for (long i = 1; i <= count; ++i) {
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
        ATL::CComPtr<IWlanFen3PaCalibrationResults> results;
        if (FAILED(ranges->get_Item(i, &range)) || FAILED(range->get_PaCalibrationResults(&results)))
            continue;
        long high = 0, low = 0, calibrated = 0, channels = 0;
        range->get_RangeHighPower(&high);
        range->get_RangeLowPower(&low);
        range->get_CalibratedPower(&calibrated);
        results->get_Count(&channels);
        text += "; range " + std::to_string(i) + ": high " + std::to_string(high) + ", low " + std::to_string(low) +
                ", calibrated " + std::to_string(calibrated) + ", channels";
        for (long j = 1; j <= channels; ++j) {
            ATL::CComPtr<IWlanFen3PaCalibrationResult> result;
            if (FAILED(results->get_Item(j, &result)))
                continue;
            long channel = 0, offset11b = 0, offset11g = 0;
            result->get_Channel(&channel);
            result->get_TxDacOffset11b(&offset11b);
            result->get_TxDacOffset11g(&offset11g);
            text += " " + std::to_string(channel) + " (" + std::to_string(offset11b) + "/" +
                    std::to_string(offset11g) + ")";
        }
    }
    return text;
}

HRESULT BuildTuningValues(IWlanFen3Tx* tx, ATL::CComPtr<IWlanFen3TxTuningPowerRangeResults>& ranges)
{
    HRESULT hr = tx->CreateFen3TxTuningValues(&ranges);
    const long channels[2] = {1, 7};
    for (long i = 0; SUCCEEDED(hr) && i < 2; ++i) {
        hr = ranges->AddPowerRange(18 - 8 * i, 10 - 8 * i, 17 - 8 * i, 9 - 8 * i, 12 - 6 * i, 0x21, 0x42, 0x63,
                                   11 - 6 * i, 0x21, 0x42, 0x64);
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResult> range;
        ATL::CComPtr<IWlanFen3PaCalibrationResults> results;
        if (SUCCEEDED(hr))
            hr = ranges->get_Item(i + 1, &range);
        if (SUCCEEDED(hr))
            hr = range->get_PaCalibrationResults(&results);
        for (long channel : channels) {
            if (SUCCEEDED(hr))
                hr = results->Add(channel, static_cast<long>(i) - 2, 3 - static_cast<long>(i), 1, -1);
        }
    }
    return hr;
}

void RunWlanFen3Section(CDemo& demo)
{
    ATL::CComPtr<IWlanFen3Tx> tx;
    CPlan& plan = demo.plan;
    plan.Step("Create the Fen3 transmitter", [&](std::string* result) {
        *result = "created through the library's class factory";
        return demo.Create(CLSID_WlanFen3Tx, tx);
    });
    if (!tx)
        return;
    plan.Step("Start a carrier wave on channel 3 through the host's transmitter", [&](std::string* result) {
        *result = "the phone is sending a carrier";
        return tx->StartTxCarrierWave(3);
    });
    plan.Step("Stop it", [&](std::string* result) {
        *result = "stopped";
        return tx->StopTx();
    });
    plan.Step("Write TX tuning values: two power ranges of two channels", [&](std::string* result) {
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResults> ranges;
        HRESULT hr = BuildTuningValues(tx, ranges);
        if (SUCCEEDED(hr))
            hr = tx->WriteFen3TxTuningValues(ranges);
        *result = "written";
        return hr;
    });
    plan.Step("Read the TX tuning values back", [&](std::string* result) {
        ATL::CComPtr<IWlanFen3TxTuningPowerRangeResults> ranges;
        const HRESULT hr = tx->ReadFen3TxTuningValues(&ranges);
        if (SUCCEEDED(hr))
            *result = DescribeRanges(ranges);
        return hr;
    });
    ATL::CComPtr<IWlanFen3PowerDetectorControl> control;
    plan.Step("Read the power detector control", [&](std::string* result) {
        const HRESULT hr = tx->GetFen3PowerDetectorControl(&control);
        if (FAILED(hr))
            return hr;
        long dac = 0, high = 0, low = 0, range = 0;
        control->get_TxDac(&dac);
        control->get_TxPowerDetectorHigh(&high);
        control->get_TxPowerDetectorLow(&low);
        control->get_TxPowerDetectorRange(&range);
        *result = "TX DAC " + std::to_string(dac) + ", detector high " + std::to_string(high) + ", low " +
                  std::to_string(low) + ", range " + std::to_string(range);
        return hr;
    });
    if (control) {
        plan.Step("Set the detector range to 6", [&](std::string* result) {
            HRESULT hr = control->put_TxPowerDetectorRange(6);
            if (SUCCEEDED(hr))
                hr = tx->SetFen3PowerDetectorControl(control);
            *result = "set";
            return hr;
        });
    }
    ATL::CComPtr<IWlanFen3PaConfiguration> configuration;
    plan.Step("Read the PA configuration", [&](std::string* result) {
        const HRESULT hr = tx->GetFen3PaConfiguration(&configuration);
        if (FAILED(hr))
            return hr;
        long v1 = 0, v2 = 0, v3 = 0;
        configuration->get_TxPaConfigurationValue1(&v1);
        configuration->get_TxPaConfigurationValue2(&v2);
        configuration->get_TxPaConfigurationValue3(&v3);
        *result = "values " + std::to_string(v1) + ", " + std::to_string(v2) + ", " + std::to_string(v3);
        return hr;
    });
    if (configuration) {
        plan.Step("Set the first PA configuration value to 40", [&](std::string* result) {
            HRESULT hr = configuration->put_TxPaConfigurationValue1(40);
            if (SUCCEEDED(hr))
                hr = tx->SetFen3PaConfiguration(configuration);
            *result = "set";
            return hr;
        });
    }
}

}  // namespace

DEMO_SECTION(140, "WLAN Fen3 transmitter", RunWlanFen3Section);

}  // namespace demo
