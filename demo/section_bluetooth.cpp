// Bluetooth: the module's variant, DUT mode, the transmitter on one channel, RF off.
#include "demo/demo.h"

namespace demo {
namespace {

void RunBluetoothSection(CDemo& demo)
{
    ATL::CComPtr<IBluetoothLocals6> bt;
    CPlan& plan = demo.plan;
    plan.Step("Create the Bluetooth object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_BluetoothLocals, bt);
        *result = "created; chip and operating system come from the product configuration";
        return hr;
    });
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
}

}  // namespace

DEMO_SECTION(400, "Bluetooth", RunBluetoothSection);

}  // namespace demo
