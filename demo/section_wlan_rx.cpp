// WLAN receivers: signal readings, an RX packet-error-rate test, the RSSI tuning values, and the
// Lum3 receiver, which hands its receiver tests to the receiver object of the host's WLAN service.
#include "demo/demo.h"

#include <cstdio>

namespace demo {
namespace {

std::string Number(long value)
{
    return std::to_string(value);
}

void RunWlanRxSection(CDemo& demo)
{
    ATL::CComPtr<IWlanRx2> receiver;
    ATL::CComPtr<IWlanLum3Rx> lum3;
    CPlan& plan = demo.plan;
    plan.Step("Create the WLAN receiver and the Lum3 receiver", [&](std::string* result) {
        HRESULT hr = demo.Create(CLSID_WlanRx, receiver);
        if (SUCCEEDED(hr))
            hr = demo.Create(CLSID_WlanLum3Rx, lum3);
        if (SUCCEEDED(hr)) {
            // The Lum3 receiver reaches the receiver tests through the host's WLAN service.
            demo.host.SetWlanObject(vx::host::WlanSlot::Receiver, receiver);
            *result = "the receiver is the host's WLAN receiver object";
        }
        return hr;
    });
    if (!receiver || !lum3)
        return;
    plan.Step("Read the signal quality and strength", [&](std::string* result) {
        LONG quality = 0, strength = 0;
        HRESULT hr = receiver->GetSignalQuality(&quality);
        if (SUCCEEDED(hr))
            hr = receiver->GetSignalStrength(&strength);
        *result = "quality " + Number(quality) + ", strength " + Number(strength);
        return hr;
    });
    plan.Step("Start an RX packet-error-rate test on channel 6", [&](std::string* result) {
        HRESULT hr = receiver->ClearRxPerResult();
        if (SUCCEEDED(hr))
            hr = receiver->StartRxPer(6, 0);
        *result = "the phone is receiving";
        return hr;
    });
    plan.Step("Read the RX packet-error-rate counters", [&](std::string* result) {
        ATL::CComPtr<IWlanRxPerResults> counters;
        const HRESULT hr = receiver->GetRxPerResults(&counters);
        if (FAILED(hr))
            return hr;
        const struct {
            const char* name;
            HRESULT (STDMETHODCALLTYPE IWlanRxPerResults::*get)(LONG*);
        } fields[] = {
            {"frames received", &IWlanRxPerResults::get_FramesReceived},
            {"lost", &IWlanRxPerResults::get_FramesLost},
            {"FCS errors", &IWlanRxPerResults::get_FcsErrors},
            {"PLCP errors", &IWlanRxPerResults::get_PlcpErrors},
            {"SNR min", &IWlanRxPerResults::get_SnrMinimum},
            {"max", &IWlanRxPerResults::get_SnrMaximum},
            {"current", &IWlanRxPerResults::get_SnrCurrent},
            {"RX level min", &IWlanRxPerResults::get_RxLevelMinimum},
            {"max", &IWlanRxPerResults::get_RxLevelMaximum},
            {"current", &IWlanRxPerResults::get_RxLevelCurrent},
        };
        for (const auto& field : fields) {
            LONG value = 0;
            (counters.p->*field.get)(&value);
            if (!result->empty())
                *result += ", ";
            *result += std::string(field.name) + " " + Number(value);
        }
        return hr;
    });
    plan.Step("Stop the receiver", [&](std::string* result) {
        const HRESULT hr = receiver->StopRx();
        *result = "stopped";
        return hr;
    });
    plan.Step("Read the RSSI tuning values", [&](std::string* result) {
        ATL::CComPtr<IWlanRssiTuningResult> tuning;
        const HRESULT hr = receiver->ReadRssiTuningResult(&tuning);
        if (FAILED(hr))
            return hr;
        LONG a = 0, b = 0, c = 0;
        tuning->get_RssiValueA(&a);
        tuning->get_RssiValueB(&b);
        tuning->get_RssiValueC(&c);
        *result = "A " + Number(a) + ", B " + Number(b) + ", C " + Number(c);
        return hr;
    });
    plan.Step("Read the RSSI through the Lum3 receiver", [&](std::string* result) {
        LONG rssi = 0;
        const HRESULT hr = lum3->ReadRssi(&rssi);
        *result = Number(rssi) + " (as the phone reports it)";
        return hr;
    });
    plan.Step("Read the signal quality through the Lum3 receiver", [&](std::string* result) {
        LONG quality = 0;
        const HRESULT hr = lum3->GetSignalQuality(&quality);
        *result = "quality " + Number(quality) + ", answered by the host's receiver object";
        return hr;
    });
}

}  // namespace

DEMO_SECTION(150, "WLAN receivers", RunWlanRxSection);

}  // namespace demo
