// WiMAX RX and TX tests and the network connection.
#include <cstdio>
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

// Runs a receiver sensitivity test, an antenna test, a transmitter test and a network connection
// on one WiMAX tests object. The sensitivity and TX tests are started in one step and read in the
// next, so their order matters, while the antenna test does both in a single step. One stop
// request follows the TX result and precedes the connection. Where calls within a step build on
// each other, they are chained on the HRESULT, so the first failure skips the rest and becomes the
// step's outcome.
void RunWiMaxTestsSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWiMaxTests3> tests;
    plan.Step("Create the WiMAX tests object", [&](std::string* result) {
        *result = "created";
        return demo.Create(CLSID_WiMaxTests, tests);
    });
    if (!tests)
        return;
    plan.Step("Start an RX sensitivity test at 2500000 kHz", [&](std::string* result) {
        *result = "the receiver runs";
        return tests->StartRxSensitivityTest(2500000, VARIANT_FALSE, 1);
    });
    plan.Step("Read the RX sensitivity result (counter set 2)", [&](std::string* result) {
        ATL::CComPtr<IWiMaxRxSensitivityTestData> data;
        const HRESULT hr = tests->GetRxSensitivityTestResult(2, 100, 1000, &data);
        // The data object comes from the call above, so the getters may run only after it
        // succeeded.
        if (FAILED(hr))
            return hr;
        double ber = 0, rssi = 0;
        data->get_Ber(&ber);
        data->get_Rssi(&rssi);
        char text[80];
        std::snprintf(text, sizeof text, "BER %.4f, RSSI %.2f dBm", ber, rssi);
        *result = text;
        return hr;
    });
    plan.Step("Run an antenna test", [&](std::string* result) {
        HRESULT hr = tests->StartAntennaTest(2500000, 1, VARIANT_FALSE);
        double rssi = 0;
        // The result is requested only if the test started; hr ends up holding the outcome of the
        // last call made.
        if (SUCCEEDED(hr))
            hr = tests->GetAntennaTestResult(&rssi);
        char text[40];
        std::snprintf(text, sizeof text, "RSSI %.2f dBm", rssi);
        *result = text;
        return hr;
    });
    plan.Step("Start a TX test with the default values", [&](std::string* result) {
        ATL::CComPtr<IWiMaxTxTestValues> values;
        // No setter is called between creating the values and starting the test, which is what
        // makes this a run with the defaults.
        HRESULT hr = tests->CreateTxTestValues(&values);
        if (SUCCEEDED(hr))
            hr = tests->StartTxTest(values);
        *result = "the transmitter runs at 2500000 kHz, TPC power 0";
        return hr;
    });
    plan.Step("Read the TX test result", [&](std::string* result) {
        ATL::CComPtr<IWiMaxTxTestResults> data;
        const HRESULT hr = tests->GetTxTestResult(&data);
        if (FAILED(hr))
            return hr;
        double voltage = 0, power = 0;
        data->get_PaDetVoltage(&voltage);
        data->get_TxPower(&power);
        char text[80];
        std::snprintf(text, sizeof text, "PA detector voltage %.0f, TX power %.2f dBm", voltage, power);
        *result = text;
        return hr;
    });
    // Has to stay behind the step that reads the TX result, which is taken while the test has not
    // yet been told to stop.
    plan.Step("Stop the test", [&](std::string* result) {
        *result = "stopped";
        return tests->StopTest();
    });
    plan.Step("Connect to a WiMAX network and disconnect", [&](std::string* result) {
        ATL::CComPtr<IWiMaxConnectionParameters> parameters;
        // The parameters must be filled before Connect receives them. Disconnect is reached only
        // after a successful Connect, so a failed attempt does not try to end a connection that
        // was never made.
        HRESULT hr = tests->CreateConnectionParameters(&parameters);
        if (SUCCEEDED(hr))
            hr = parameters->put_NapId(0x123456);
        if (SUCCEEDED(hr))
            hr = parameters->put_Frequency(2600000);
        if (SUCCEEDED(hr))
            hr = tests->Connect(parameters);
        if (SUCCEEDED(hr))
            hr = tests->Disconnect();
        *result = "connected to NAP 0x123456 at 2600000 kHz, then disconnected";
        return hr;
    });
}

}  // namespace

DEMO_SECTION(520, "WiMAX RX and TX tests", RunWiMaxTestsSection);

}  // namespace demo
