// WLAN transmitter settings and calibration, on the transmitter the WLAN section left in the
// host's WLAN service.
#include "demo/demo.h"

namespace demo {
namespace {

ATL::CComPtr<IWlanTx3> HostTransmitter(CDemo& demo)
{
    ATL::CComPtr<IUnknown> service;
    ATL::CComPtr<IUnknown> transmitter;
    if (FAILED(demo.host.Access()->GetSubsystem(SUBSYSTEM_Wlan, &service)) || !service)
        return nullptr;
    ATL::CComQIPtr<IVxWlanSubsystem> wlan(service);
    if (!wlan || FAILED(wlan->GetTransmitter(&transmitter)))
        return nullptr;
    ATL::CComQIPtr<IWlanTx3> typed(transmitter);
    return ATL::CComPtr<IWlanTx3>(typed);
}

// "name value" for a read that succeeded.
HRESULT ReadValue(HRESULT (STDMETHODCALLTYPE IWlanTx3::*read)(long*), IWlanTx3* tx, const char* name,
                  std::string* result)
{
    long value = 0;
    const HRESULT hr = (tx->*read)(&value);
    if (SUCCEEDED(hr))
        *result = std::string(name) + " " + std::to_string(value);
    return hr;
}

void RunWlanTxSettingsSection(CDemo& demo)
{
    ATL::CComPtr<IWlanTx3> tx = HostTransmitter(demo);
    CPlan& plan = demo.plan;
    plan.Step("Take the transmitter from the host's WLAN service", [&](std::string* result) {
        *result = "the transmitter of the WLAN section";
        return tx ? S_OK : E_NOINTERFACE;
    });
    if (!tx)
        return;
    plan.Step("Set the power level to 3", [&](std::string* result) {
        *result = "power level 3";
        return tx->SetPowerLevel(3);
    });
    plan.Step("Read the DAC value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetDacValue, tx, "DAC", result);
    });
    plan.Step("Read the ADC value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetAdcValue, tx, "ADC", result);
    });
    plan.Step("Read the detector value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetDetectorValue, tx, "detector", result);
    });
    plan.Step("Read the power control value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetPowerControlValue, tx, "power control", result);
    });
}

}  // namespace

DEMO_SECTION(110, "WLAN transmitter settings and calibration", RunWlanTxSettingsSection);

}  // namespace demo
