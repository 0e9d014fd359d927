// Bluetooth: the module's variant, DUT mode, the transmitter on one channel, RF off, BER test,
// self-tests, the device address read and written, module start, a connection.
#include "demo/demo.h"

namespace demo {
namespace {

// All steps share one object and run in the order written. A failed step is reported and the next
// one still runs; only a failed creation ends the section. Many steps set their result text before
// the call, which does no harm because Step prints it only on success.
void RunBluetoothSection(CDemo& demo)
{
    ATL::CComPtr<IBluetoothLocals6> bt;
    CPlan& plan = demo.plan;
    plan.Step("Create the Bluetooth object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_BluetoothLocals, bt);
        *result = "created; chip and operating system come from the product configuration";
        return hr;
    });
    // Every later step dereferences bt, so the section ends here if creation left it null.
    if (!bt)
        return;
    plan.Step("Switch the Bluetooth module to DUT mode", [&](std::string* result) {
        *result = "device under test mode";
        return bt->SetOperationMode(4);
    });
    plan.Step("Read the chip and operating-system variant", [&](std::string* result) {
        long variant = 0;
        const HRESULT hr = bt->get_Variant(&variant);
        *result = "variant " + std::to_string(variant);
        return hr;
    });
    plan.Step("Start the transmitter on channel 39", [&](std::string* result) {
        *result = "transmitting";
        return bt->SetTxState(0, 39, 4);
    });
    plan.Step("Switch the RF off", [&](std::string* result) {
        *result = "RF off";
        return bt->SetRfOff(0);
    });
    plan.Step("Start a BER test against tester 0123456789AB", [&](std::string* result) {
        *result = "1000 packets";
        return bt->StartBerTest(ATL::CComBSTR(L"0123456789AB"), 1000, 1, 2, 3);
    });
    plan.Step("Read the BER test results", [&](std::string* result) {
        ATL::CComPtr<IBtBerTestResults> results;
        const HRESULT hr = bt->GetBerTestResults(&results);
        // The results object may be used only after success, so a failure leaves before the first
        // getter.
        if (FAILED(hr))
            return hr;
        double rate = 0;
        results->get_BitErrorRate(&rate);
        char text[64];
        // The doubled percent sign prints one: a rate of 0.4 becomes "bit error rate 0.40 %".
        std::snprintf(text, sizeof(text), "bit error rate %.2f %%", rate);
        *result = text;
        return hr;
    });
    plan.Step("Run the module's self-tests", [&](std::string* result) {
        ATL::CComPtr<IBtSelftests> tests;
        const HRESULT hr = bt->PerformSelftests(&tests);
        if (FAILED(hr))
            return hr;
        long count = 0;
        tests->get_Count(&count);
        // This collection is indexed from 0, while the peak and satellite collections of the GPS
        // section start at 1.
        for (long i = 0; i < count; ++i) {
            // Declared inside the loop because the address-of operator of CComPtr expects an empty
            // pointer; each pass starts with a fresh one and releases it at the end.
            ATL::CComPtr<IBtSelftest> test;
            tests->get_Item(i, &test);
            ATL::CComBSTR name;
            long passed = 0;
            test->get_Name(&name);
            test->get_Result(&passed);
            char line[96];
            // The comma goes before every entry but the first. A null BSTR is a valid empty
            // string, so it is replaced by L"" before %ls reads it. Only a result of exactly 1
            // counts as passed, and a failed self-test changes the text, not the step's HRESULT.
            std::snprintf(line, sizeof(line), "%s%ls %s", i ? ", " : "", name.m_str ? name.m_str : L"",
                          passed == 1 ? "passed" : "failed");
            *result += line;
        }
        return hr;
    });
    plan.Step("Read the device address", [&](std::string* result) {
        ATL::CComBSTR address;
        const HRESULT hr = bt->ReadDeviceAddress(&address);
        char text[64];
        std::snprintf(text, sizeof(text), "address %ls", address.m_str ? address.m_str : L"");
        *result = text;
        return hr;
    });
    plan.Step("Write a new device address 0123456789AB", [&](std::string* result) {
        *result = "written with the host's check code";
        return bt->WriteDeviceAddress(ATL::CComBSTR(L"0123456789AB"));
    });
    plan.Step("Use the zos-ti variant and wait for the module", [&](std::string* result) {
        // The variant is put before the wait, so the wait runs with the new one selected.
        bt->put_Variant(5);
        ATL::CComPtr<IBtModuleStateInfo> state;
        const HRESULT hr = bt->WaitForBtModuleInitialized(2000, &state);
        if (FAILED(hr))
            return hr;
        long status = 0, moduleState = 0;
        state->get_Status(&status);
        state->get_ModuleState(&moduleState);
        *result = "module state " + std::to_string(moduleState) + ", status " + std::to_string(status);
        return hr;
    });
    plan.Step("Open a connection with an audio link to 0123456789AB", [&](std::string* result) {
        *result = "connected";
        // The temporary BSTRs live until the call has returned and are then freed.
        return bt->OpenConnection(0x11, 1, ATL::CComBSTR(L"0000"), ATL::CComBSTR(L"0123456789AB"));
    });
    plan.Step("Close the connection", [&](std::string* result) {
        *result = "closed";
        return bt->CloseConnection();
    });
    plan.Step("Deactivate the test media", [&](std::string* result) {
        *result = "deactivated";
        return bt->Deactivate();
    });
}

}  // namespace

// Order 400 places this section after the GPS ones (300 and 310) and before DVB-H (600).
DEMO_SECTION(400, "Bluetooth", RunBluetoothSection);

}  // namespace demo
