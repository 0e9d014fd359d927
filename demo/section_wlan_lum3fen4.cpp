// The Lum3/Fen4 transmitter: its tuning block, gains, burst test and power calibration.
#include <cstdio>

#include "demo/demo.h"

namespace demo {
namespace {

std::string Gains(IWlanLum3Fen4TxGainValues* gains)
{
    double gain1 = 0, gain2 = 0, gain3 = 0;
    gains->get_Gain1(&gain1);
    gains->get_Gain2(&gain2);
    gains->get_Gain3(&gain3);
    char text[96];
    std::snprintf(text, sizeof text, "gains %.2f, %.2f, %.2f", gain1, gain2, gain3);
    return text;
}

void RunWlanLum3Fen4Section(CDemo& demo)
{
    ATL::CComPtr<IWlanLum3Fen4Tx> tx;
    CPlan& plan = demo.plan;
    plan.Step("Create the Lum3/Fen4 transmitter", [&](std::string* result) {
        *result = "created through the library's class factory";
        return demo.Create(CLSID_WlanLum3Fen4Tx, tx);
    });
    if (!tx)
        return;
    ATL::CComPtr<IWlanLum3Fen4TxTuningValues> tuning;
    plan.Step("Read the TX tuning block", [&](std::string* result) {
        const HRESULT hr = tx->ReadTxTuningValues(&tuning);
        if (FAILED(hr))
            return hr;
        long value1 = 0, value2 = 0, value9 = 0;
        tuning->get_Value1(&value1);
        tuning->get_Value2(&value2);
        tuning->get_Value9(&value9);
        *result = "Value1 " + std::to_string(value1) + ", Value2 " + std::to_string(value2) + ", Value9 " +
                  std::to_string(value9);
        return hr;
    });
    if (tuning) {
        plan.Step("Set Value2 to 120 and write the block back", [&](std::string* result) {
            HRESULT hr = tuning->put_Value2(120);
            if (SUCCEEDED(hr))
                hr = tx->WriteTxTuningValues(tuning);
            *result = "written";
            return hr;
        });
    }
    plan.Step("Read the TX gains", [&](std::string* result) {
        ATL::CComPtr<IWlanLum3Fen4TxGainValues> gains;
        const HRESULT hr = tx->ReadTxGainValues(&gains);
        if (SUCCEEDED(hr))
            *result = Gains(gains);
        return hr;
    });
    plan.Step("Write a TX gain of 1.25", [&](std::string* result) {
        *result = "written";
        return tx->WriteTxGainValue(1.25);
    });
    plan.Step("Start a burst test on channel 7", [&](std::string* result) {
        *result = "the phone is sending bursts";
        return tx->StartTxBurstTest(7);
    });
    plan.Step("Stop it through the host's transmitter", [&](std::string* result) {
        *result = "stopped";
        return tx->StopTxBurstTest();
    });
    plan.Step("Start the power calibration", [&](std::string* result) {
        *result = "running";
        return tx->StartPowerCalibration();
    });
    plan.Step("Stop the power calibration", [&](std::string* result) {
        ATL::CComPtr<IWlanLum3Fen4TxPowerCalibrationResults> results;
        const HRESULT hr = tx->StopPowerCalibration(&results);
        if (FAILED(hr))
            return hr;
        long result1 = 0, result2 = 0;
        results->get_Result1(&result1);
        results->get_Result2(&result2);
        *result = "results " + std::to_string(result1) + " and " + std::to_string(result2);
        return hr;
    });
}

}  // namespace

DEMO_SECTION(130, "WLAN Lum3/Fen4 transmitter", RunWlanLum3Fen4Section);

}  // namespace demo
