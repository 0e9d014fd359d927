// WLAN configuration: the MAC addresses, the power-save mode and the module's versions, through
// the configuration object that the WLAN transmitter section put into the host's WLAN service.
#include "demo/demo.h"

#include <cstdio>

namespace demo {
namespace {

std::string Narrow(BSTR text)
{
    return text ? ATL::WideToNarrow(std::wstring(text, SysStringLen(text))) : std::string();
}

void RunWlanConfigurationSection(CDemo& demo)
{
    ATL::CComPtr<IWlanConfiguration2> configuration;
    CPlan& plan = demo.plan;
    plan.Step("Create a WLAN configuration object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_WlanConfiguration, configuration);
        *result = "created";
        return hr;
    });
    if (!configuration)
        return;
    plan.Step("Read the MAC address", [&](std::string* result) {
        ATL::CComBSTR address;
        const HRESULT hr = configuration->ReadMacAddress(&address);
        *result = Narrow(address);
        return hr;
    });
    plan.Step("Write the MAC address 0024e8a1b2c3 and read it back", [&](std::string* result) {
        HRESULT hr = configuration->WriteMacAddress(ATL::CComBSTR(L"0024e8a1b2c3"));
        ATL::CComBSTR address;
        if (SUCCEEDED(hr))
            hr = configuration->ReadMacAddress(&address);
        *result = "read back " + Narrow(address);
        return hr;
    });
    plan.Step("Read the MIB MAC address", [&](std::string* result) {
        ATL::CComBSTR address;
        const HRESULT hr = configuration->GetMibMacAddress(&address);
        *result = Narrow(address);
        return hr;
    });
    plan.Step("Set power-save mode 1 and read it", [&](std::string* result) {
        HRESULT hr = configuration->SetPowerSaveMode(1);
        LONG mode = -1;
        if (SUCCEEDED(hr))
            hr = configuration->GetPowerSaveMode(&mode);
        *result = "power-save mode " + std::to_string(mode);
        return hr;
    });
    plan.Step("Read the driver, firmware and hardware versions", [&](std::string* result) {
        ATL::CComPtr<IWlanVersionInformation> versions;
        const HRESULT hr = configuration->ReadVersionInfo(&versions);
        if (FAILED(hr))
            return hr;
        ATL::CComBSTR driver, firmware, hardware;
        versions->get_DriverVersion(&driver);
        versions->get_FirmwareVersion(&firmware);
        versions->get_HardwareVersion(&hardware);
        *result = "driver " + Narrow(driver) + ", firmware \"" + Narrow(firmware) + "\", hardware " + Narrow(hardware);
        return hr;
    });
    ATL::CComPtr<IWlanEepromData> eeprom;
    plan.Step("Write an EEPROM block of 16 bytes and read it back", [&](std::string* result) {
        HRESULT hr = demo.Create(CLSID_WlanEepromData, eeprom);
        ATL::CComPtr<IWlanEepromDataValues> block;
        if (SUCCEEDED(hr))
            hr = eeprom->CreateEepromDataValues(&block);
        if (FAILED(hr))
            return hr;
        block->put_Id(0x21);
        block->put_Offset(0);
        block->put_DataCount(16);
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_I4, 0, 16);
        for (LONG i = 0; i < 16; ++i) {
            LONG value = 0xA0 + i * 3;
            SafeArrayPutElement(bytes, &i, &value);
        }
        hr = block->put_Data(&bytes);
        SafeArrayDestroy(bytes);
        if (SUCCEEDED(hr))
            hr = eeprom->Write(block);
        ATL::CComPtr<IWlanEepromDataValues> readBack;
        if (SUCCEEDED(hr))
            hr = eeprom->Read(0x21, 0, 16, &readBack);
        if (FAILED(hr))
            return hr;
        SAFEARRAY* data = nullptr;
        hr = readBack->get_Data(&data);
        if (FAILED(hr))
            return hr;
        LONG upper = -1;
        SafeArrayGetUBound(data, 1, &upper);
        *result = "block 0x21:";
        for (LONG i = 0; i <= upper; ++i) {
            LONG value = 0;
            SafeArrayGetElement(data, &i, &value);
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02lX", static_cast<unsigned long>(value));
            *result += hex;
        }
        SafeArrayDestroy(data);
        return hr;
    });
}

}  // namespace

DEMO_SECTION(160, "WLAN configuration and EEPROM", RunWlanConfigurationSection);

}  // namespace demo
