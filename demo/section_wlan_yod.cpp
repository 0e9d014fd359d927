// The Yod transmitter: a packet-error-rate test and a carrier wave, its stop reaching the phone
// through the host's transmitter, the tuning values and the power calibration.
#include <cstdio>

#include "demo/demo.h"

namespace demo {
namespace {

// The count and the first values of a tuning array.
std::string DescribeTuningValues(SAFEARRAY* values)
{
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(values, 1, &lower);
    SafeArrayGetUBound(values, 1, &upper);
    std::string text = std::to_string(upper - lower + 1) + " values:";
    LONG* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(values, reinterpret_cast<void**>(&data)))) {
        for (LONG i = 0; i < 8 && i <= upper - lower; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02lX", static_cast<unsigned long>(data[i]));
            text += hex;
        }
        SafeArrayUnaccessData(values);
    }
    return text + " ...";
}

void RunWlanYodSection(CDemo& demo)
{
    ATL::CComPtr<IWlanYodTx> yod;
    CPlan& plan = demo.plan;
    plan.Step("Create the Yod transmitter", [&](std::string* result) {
        *result = "created through the library's class factory";
        return demo.Create(CLSID_WlanYodTx, yod);
    });
    if (!yod)
        return;
    plan.Step("Start a Yod packet-error-rate test: band 1, channel 5, MCS 3", [&](std::string* result) {
        ATL::CComPtr<IWlanTxPerParameters2> parameters;
        HRESULT hr = yod->CreateTxPerParameters(&parameters);
        if (SUCCEEDED(hr))
            hr = parameters->put_Band(1);
        if (SUCCEEDED(hr))
            hr = parameters->put_Channel(5);
        if (SUCCEEDED(hr))
            hr = parameters->put_HtMode(1);
        if (SUCCEEDED(hr))
            hr = parameters->put_McsIndex(3);
        if (SUCCEEDED(hr))
            hr = parameters->put_SourceMacAddress(ATL::CComBSTR(L"0024E8A1B2C4"));
        if (SUCCEEDED(hr))
            hr = yod->StartTxPer(parameters);
        *result = "the phone is transmitting";
        return hr;
    });
    plan.Step("Stop it through the host's transmitter", [&](std::string* result) {
        *result = "stopped";
        return yod->StopTx();
    });
    plan.Step("Start a carrier wave: band 0, channel 6, third value 40", [&](std::string* result) {
        ATL::CComQIPtr<IWlanCw1100Tx> cw1100(yod);
        *result = "the phone is sending a carrier";
        return cw1100 ? cw1100->StartTxCarrierWave(0, 6, 40) : E_NOINTERFACE;
    });
    plan.Step("Stop it", [&](std::string* result) {
        *result = "stopped";
        return yod->StopTx();
    });
    SAFEARRAY* values = nullptr;
    plan.Step("Read the TX tuning values", [&](std::string* result) {
        const HRESULT hr = yod->ReadTxTuningValues(&values);
        if (SUCCEEDED(hr))
            *result = DescribeTuningValues(values);
        return hr;
    });
    if (values) {
        plan.Step("Write them back", [&](std::string* result) {
            *result = "written";
            return yod->WriteTxTuningValues(values);
        });
        SafeArrayDestroy(values);
    }
    plan.Step("Start the power calibration with target 0x20", [&](std::string* result) {
        long calibrated = 0;
        const HRESULT hr = yod->StartPowerCalibration(0x20, &calibrated);
        *result = "result " + std::to_string(calibrated);
        return hr;
    });
    plan.Step("Stop the power calibration", [&](std::string* result) {
        long calibrated = 0;
        const HRESULT hr = yod->StopPowerCalibration(0, &calibrated);
        *result = "result " + std::to_string(calibrated);
        return hr;
    });
}

}  // namespace

DEMO_SECTION(120, "WLAN Yod transmitter", RunWlanYodSection);

}  // namespace demo
