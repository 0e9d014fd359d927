// WLAN networks: what the phone sees, then joining one, creating one and leaving.
#include "demo/demo.h"

namespace demo {
namespace {

std::string Narrow(BSTR text)
{
    return text ? ATL::WideToNarrow(std::wstring(text, SysStringLen(text))) : std::string("(none)");
}

void RunWlanNetworksSection(CDemo& demo)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations;
    CPlan& plan = demo.plan;
    plan.Step("Create the WLAN network operations object", [&](std::string* result) {
        *result = "created through the library's class factory";
        return demo.Create(CLSID_WlanNetworkOperations, operations);
    });
    if (!operations)
        return;
    ATL::CComBSTR firstBssId;
    plan.Step("Scan for WLAN networks (mode 0, no filter)", [&](std::string* result) {
        ATL::CComPtr<IWlanNetworks> networks;
        const HRESULT hr = operations->ScanWlanNetworks(0, nullptr, &networks);
        if (FAILED(hr))
            return hr;
        long count = 0;
        networks->get_Count(&count);
        *result = std::to_string(count) + " networks";
        for (long i = 1; i <= count; ++i) {
            ATL::CComPtr<IWlanNetwork> network;
            ATL::CComBSTR bssId, ssId;
            long channel = 0, signal = 0;
            networks->get_Item(i, &network);
            network->get_BssId(&bssId);
            network->get_SsId(&ssId);
            network->get_Channel(&channel);
            network->get_SignalLevel(&signal);
            if (i == 1)
                firstBssId = bssId;
            *result += "\n        " + Narrow(bssId) + "  channel " + std::to_string(channel) + "  signal level " +
                       std::to_string(signal) + "  \"" + Narrow(ssId) + "\"";
        }
        return hr;
    });
    plan.Step("Scan the user networks whose SSID starts with \"lab\"", [&](std::string* result) {
        ATL::CComPtr<IWlanUserNetworks> networks;
        const HRESULT hr = operations->ScanWlanUserNetworks(ATL::CComBSTR(L"lab"), &networks);
        if (FAILED(hr))
            return hr;
        long count = 0;
        networks->get_Count(&count);
        *result = std::to_string(count) + " networks";
        for (long i = 1; i <= count; ++i) {
            ATL::CComPtr<IWlanUserNetwork> network;
            ATL::CComBSTR ssId;
            long quality = 0, security = 0, percentage = 0;
            networks->get_Item(i, &network);
            network->get_SsId(&ssId);
            network->get_SignalQuality(&quality);
            network->get_SecurityMode(&security);
            network->get_SignalLevelPercentage(&percentage);
            *result += "\n        \"" + Narrow(ssId) + "\"  quality " + std::to_string(quality) + "  security mode " +
                       std::to_string(security) + "  signal " + std::to_string(percentage) + " %";
        }
        return hr;
    });
    plan.Step("Connect to the first network found", [&](std::string* result) {
        *result = "joined " + Narrow(firstBssId);
        return operations->ConnectNetwork(firstBssId);
    });
    plan.Step("Create the network \"vx-demo\"", [&](std::string* result) {
        *result = "the phone runs \"vx-demo\"";
        return operations->CreateNetwork(100, 3, 0, 0, 1, ATL::CComBSTR(L"vx-demo"));
    });
    plan.Step("Disconnect from the network", [&](std::string* result) {
        *result = "disconnected";
        return operations->DisconnectNetwork();
    });
}

}  // namespace

DEMO_SECTION(170, "WLAN networks", RunWlanNetworksSection);

}  // namespace demo
