// WWAN: the antenna test and the reference limits.
#include <cstdio>
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

// The object made in the first step is shared by reference with the two steps after it, so the
// order of the steps matters.
void RunWwanSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IWwanTests> tests;
    plan.Step("Create the WWAN tests object", [&](std::string* result) {
        *result = "created through the library's class factory";
        return demo.Create(CLSID_WwanTests, tests);
    });
    // Both later steps call through tests without checking it, so the section ends here when
    // creation left it null.
    if (!tests)
        return;
    plan.Step("Run the WWAN antenna test", [&](std::string* result) {
        HRESULT hr = tests->StartAntennaTest(1, 2);
        ATL::CComPtr<IWwanAntennaTestResult> antenna;
        // The result is fetched only if the start succeeded, so hr keeps the first failure. The
        // check below returns it before antenna, which may still be null then, is used.
        if (SUCCEEDED(hr))
            hr = tests->GetAntennaTestResult(&antenna);
        if (FAILED(hr))
            return hr;
        long status = 0;
        double value = 0;
        antenna->get_Status(&status);
        antenna->get_Value(&value);
        char text[80];
        std::snprintf(text, sizeof text, "status %ld, value %.4f", status, value);
        *result = text;
        return hr;
    });
    plan.Step("Write the reference limits -3.5 and 12.25 and read them back", [&](std::string* result) {
        // The step's outcome comes from the HRESULTs alone, and the values are only reported.
        // Limits that come back unchanged read "read back -3.5000 and 12.2500".
        HRESULT hr = tests->SetReferenceLimits(-3.5, 12.25);
        ATL::CComPtr<IWwanReferenceLimits> limits;
        if (SUCCEEDED(hr))
            hr = tests->GetReferenceLimits(&limits);
        if (FAILED(hr))
            return hr;
        double limit1 = 0, limit2 = 0;
        limits->get_Limit1(&limit1);
        limits->get_Limit2(&limit2);
        char text[80];
        std::snprintf(text, sizeof text, "read back %.4f and %.4f", limit1, limit2);
        *result = text;
        return hr;
    });
}

}  // namespace

DEMO_SECTION(550, "WWAN", RunWwanSection);

}  // namespace demo
