// WiMAX production tests: device information, MAC address, boot I/O test and the temperature
// detector calibration.
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

// Reads a WiMAX device's descriptive strings and MAC address, runs its boot I/O test and
// calibrates its temperature detector, reporting each as text in a plan step. The steps after
// creation share the one tests object but pass no readings to each other. Strings arrive as BSTRs
// and go through a small helper before they join the narrow result text.
std::string Text(const ATL::CComBSTR& text)
{
    // A null BSTR is a valid empty string in COM, but std::wstring must not be built from a null
    // pointer with a length, hence the test. Passing the length copies the whole string, even past
    // an embedded null character.
    return text ? ATL::WideToNarrow(std::wstring(text, text.Length())) : std::string();
}

void RunWiMaxSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWiMaxTests3> tests;
    plan.Step("Create the WiMAX tests object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_WiMaxTests, tests);
        *result = "created through the library's class factory";
        return hr;
    });
    if (!tests)
        return;
    plan.Step("Read the WiMAX device information", [&](std::string* result) {
        ATL::CComPtr<IWiMaxDeviceInfoData> info;
        const HRESULT hr = tests->ReadDeviceInfo(&info);
        if (FAILED(hr))
            return hr;
        // Each string needs its own empty wrapper: the getter stores a new BSTR through the
        // address, and the wrapper frees it when the lambda ends.
        ATL::CComBSTR text1, text2, address, nonce, version, text3;
        info->get_InfoText1(&text1);
        info->get_InfoText2(&text2);
        info->get_DeviceAddress(&address);
        info->get_LockNonce(&nonce);
        info->get_NvmVersion(&version);
        info->get_InfoText3(&text3);
        *result = "\"" + Text(text1) + "\", \"" + Text(text2) + "\", \"" + Text(text3) + "\"; address " +
                  Text(address) + ", lock nonce " + Text(nonce) + ", NVM version " + Text(version);
        return hr;
    });
    plan.Step("Read the WiMAX MAC address", [&](std::string* result) {
        // Starts out null, so a read that supplies no string is reported as empty text.
        ATL::CComBSTR address;
        const HRESULT hr = tests->ReadMacAddress(&address);
        *result = Text(address);
        return hr;
    });
    plan.Step("Run the boot I/O test", [&](std::string* result) {
        long value = 0;
        const HRESULT hr = tests->RunBootIoTest(&value);
        *result = "result " + Hex32(static_cast<unsigned long>(value));
        return hr;
    });
    plan.Step("Calibrate the temperature detector at 25 degrees C", [&](std::string* result) {
        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> data;
        const HRESULT hr = tests->CalibrateTemperatureDetector(25.0, 0, &data);
        if (FAILED(hr))
            return hr;
        // These are filled by separate getters and are read only after the calibration call has
        // succeeded, because the data object comes from that call.
        double low = 0, high = 0, voltage = 0;
        long mode = 0;
        data->get_LowRangeOffset(&low);
        data->get_HighRangeOffset(&high);
        data->get_Voltage(&voltage);
        data->get_DetectorMode(&mode);
        char text[160];
        std::snprintf(text, sizeof text, "low-range offset %.1f, high-range offset %.1f, detector voltage %.0f, mode %ld",
                      low, high, voltage, mode);
        *result = text;
        return hr;
    });
}

}  // namespace

DEMO_SECTION(500, "WiMAX production tests", RunWiMaxSection);

}  // namespace demo
