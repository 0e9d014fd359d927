// WLAN: the type query and the transmitter test modes. The configuration and transmitter objects
// stay in the host's WLAN service for the later WLAN sections.
#include "demo/demo.h"

namespace demo {
namespace {

// Creates a WLAN configuration object and a transmitter object, registers both with the host, then
// queries the WLAN type and starts two transmissions, each followed by a stop. The type query uses
// the configuration object and the transmissions use the transmitter, which serves both in turn.
// The function here turns the access type number from the query into words for the report.
const char* AccessTypeText(long accessType)
{
    switch (accessType) {
    case 1: return "answered by the WLAN module (resource 0x58)";
    case 2: return "answered by the phone's WLAN server (resource 0xB2)";
    // Also covers 0, the value the caller starts with before asking for the access type.
    default: return "access type not set";
    }
}

void RunWlanSection(CDemo& demo)
{
    ATL::CComPtr<IWlanConfiguration2> configuration;
    ATL::CComPtr<IWlanTx> transmitter;
    CPlan& plan = demo.plan;
    plan.Step("Create the WLAN configuration and transmitter objects", [&](std::string* result) {
        HRESULT hr = demo.Create(CLSID_WlanConfiguration, configuration);
        // The transmitter is attempted only once the configuration exists, and registration below
        // waits for both, so this step never hands the host just one of the pair.
        if (SUCCEEDED(hr))
            hr = demo.Create(CLSID_WlanTx, transmitter);
        if (SUCCEEDED(hr)) {
            // The host's WLAN service hands these out to the library's WLAN classes.
            demo.host.SetWlanObject(vx::host::WlanSlot::Configuration, configuration);
            demo.host.SetWlanObject(vx::host::WlanSlot::Transmitter, transmitter);
            *result = "created through the library's class factories";
        }
        return hr;
    });
    // Both need checking: the configuration can exist while the transmitter is null, and the steps
    // below use each without a further test.
    if (!configuration || !transmitter)
        return;
    plan.Step("Read the WLAN type", [&](std::string* result) {
        ATL::CComPtr<IWlanTypeInformation> information;
        const HRESULT hr = configuration->ReadWlanType(&information);
        if (FAILED(hr))
            return hr;
        LONG type = 0, accessType = 0;
        information->get_WlanType(&type);
        information->get_WlanAccessType(&accessType);
        *result = "WLAN type " + std::to_string(type) + ", " + AccessTypeText(accessType);
        return hr;
    });
    plan.Step("Start a TX packet-error-rate test: channel 6, data rate 7, 1500-byte packets, 2000 frames",
              [&](std::string* result) {
                  ATL::CComPtr<IWlanTxPerParameters> parameters;
                  // Each call runs only if those before it succeeded, so StartTxPer never gets
                  // partly filled parameters and the step returns the first error.
                  HRESULT hr = transmitter->CreateTxPerParameters(&parameters);
                  if (SUCCEEDED(hr))
                      hr = parameters->put_Channel(6);
                  if (SUCCEEDED(hr))
                      hr = parameters->put_DataRate(7);
                  if (SUCCEEDED(hr))
                      hr = parameters->put_PacketLength(1500);
                  if (SUCCEEDED(hr))
                      hr = parameters->put_NumberOfFrames(2000);
                  if (SUCCEEDED(hr))
                      hr = parameters->put_PacketInterval(100);
                  // The temporary CComBSTR lives until the end of the full expression, so the
                  // string stays valid during the call and is freed straight after it. The address
                  // is written as twelve hexadecimal digits without separators.
                  if (SUCCEEDED(hr))
                      hr = parameters->put_DestinationMacAddress(ATL::CComBSTR(L"0024E8A1B2C3"));
                  if (SUCCEEDED(hr))
                      hr = transmitter->StartTxPer(parameters);
                  // The text claims a running transmission, so it is set only when the start call
                  // succeeded.
                  if (SUCCEEDED(hr))
                      *result = "the phone is transmitting";
                  return hr;
              });
    // Ends the packet test before the next step starts a carrier on the same transmitter.
    plan.Step("Stop the transmitter", [&](std::string* result) {
        const HRESULT hr = transmitter->StopTx();
        *result = "stopped";
        return hr;
    });
    plan.Step("Start a carrier wave on channel 11", [&](std::string* result) {
        const HRESULT hr = transmitter->StartTxCarrierWave(11);
        *result = "the phone is sending a carrier";
        return hr;
    });
    // Pairs with the carrier start, so the section does not finish without asking the transmitter
    // to stop.
    plan.Step("Stop the transmitter", [&](std::string* result) {
        const HRESULT hr = transmitter->StopTx();
        *result = "stopped";
        return hr;
    });
}

}  // namespace

DEMO_SECTION(100, "WLAN transmitter", RunWlanSection);

}  // namespace demo
