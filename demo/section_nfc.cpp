// NFC: production mode, the single-wire-protocol test, a firmware upgrade, back to normal mode.
#include "demo/demo.h"

namespace demo {
namespace {

// Puts an NFC controller into production mode, runs a wire test and a firmware upgrade, then
// returns it to normal mode, all through one object held by the section function. The constant is
// the timeout handed to each of these controller calls. Past the creation check no step outcome is
// examined here, so normal mode is requested even after a failed test or upgrade.
constexpr long kTimeoutMs = 2000;

void RunNfcSection(CDemo& demo)
{
    ATL::CComPtr<INfc> nfc;
    CPlan& plan = demo.plan;
    plan.Step("Create the NFC object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_Nfc, nfc);
        *result = "created; the server type comes from the product configuration";
        return hr;
    });
    // The later lambdas use the pointer without checking it, so this return is what guards them
    // against null.
    if (!nfc)
        return;
    plan.Step("Switch the NFC controller to production mode", [&](std::string* result) {
        *result = "production mode";
        return nfc->SetNfcMode(0, kTimeoutMs);
    });
    plan.Step("Run the single-wire-protocol test", [&](std::string* result) {
        ATL::CComPtr<INfcSwpTestResults> results;
        const HRESULT hr = nfc->RunSingleWireProtocolTest(kTimeoutMs, &results);
        if (FAILED(hr))
            return hr;
        unsigned long failedStep = 0, errorReason = 0;
        results->get_FailedStep(&failedStep);
        results->get_ErrorReason(&errorReason);
        *result = "failed step " + std::to_string(failedStep) + ", error reason " + std::to_string(errorReason);
        return hr;
    });
    plan.Step("Start a firmware upgrade", [&](std::string* result) {
        // The cast to unsigned for printing keeps the bit pattern: an answer of -1 is shown as the
        // hexadecimal form of 4294967295.
        long value = 0;
        const HRESULT hr = nfc->UpgradeFirmware(VARIANT_TRUE, kTimeoutMs, &value);
        *result = "the controller answered " + Hex32(static_cast<unsigned long>(value));
        return hr;
    });
    plan.Step("Switch the NFC controller back to normal mode", [&](std::string* result) {
        *result = "normal mode";
        return nfc->SetNfcMode(1, kTimeoutMs);
    });
}

}  // namespace

DEMO_SECTION(450, "NFC", RunNfcSection);

}  // namespace demo
