// GPS measurement-engine test: tests 0, 1 and 5 with the oscillator offset limits.
#include <cstdio>

#include "demo/demo.h"

namespace demo {
namespace {

// Creates one measurement-engine test object, selects three tests on it, executes them in a single
// call and turns the readings and per-test verdicts into one line of text. The two steps share the
// object through a local smart pointer that their lambdas capture by reference, so the second step
// depends on the first having filled it. Inside the second step the order is limits, test
// selection, Execute, then the getters of the results object that Execute hands back.
void RunGpsMeSection(CDemo& demo)
{
    ATL::CComPtr<IGpsMeTest2> test;
    CPlan& plan = demo.plan;
    plan.Step("Create the GPS measurement-engine test object", [&](std::string* result) {
        *result = "created";
        return demo.Create(CLSID_GpsMeTest, test);
    });
    if (!test)
        return;
    plan.Step("Run tests 0, 1 and 5 with the oscillator offset limits 100 and 1.5", [&](std::string* result) {
        ATL::CComPtr<IGpsMeOscillatorOffsetParameters> limits;
        HRESULT hr = test->CreateOscillatorOffsetParameters(&limits);
        if (FAILED(hr))
            return hr;
        limits->put_MeOscillatorOffsetLimit(100);
        limits->put_RtcOscillatorOffsetLimit(1.5);
        // Keep this list equal to the one in the reporting loop below, or a test would run
        // unreported or be reported without having been selected.
        for (long t : {0L, 1L, 5L})
            test->SetTest(t, 1);
        test->SetConfigurationParameter(1, 1);
        ATL::CComPtr<IGpsMeTestResults> results;
        hr = test->Execute(nullptr, limits, nullptr, &results);
        if (FAILED(hr))
            return hr;
        double level = 0;
        long offset = 0, meOffset = 0, rom = 0;
        results->get_SignalLevel(&level);
        results->get_FrequencyOffset(&offset);
        results->get_MeOscillatorFrequencyOffset(&meOffset);
        results->get_RomChecksumStatus(&rom);
        char text[160];
        std::snprintf(text, sizeof text, "signal level %.2f, frequency offset %ld, ME oscillator offset %ld, ROM checksum %ld",
                      level, offset, meOffset, rom);
        *result = text;
        for (long t : {0L, 1L, 5L}) {
            // Nonzero counts as set for both flags: for test 5, failed 1 and invalid 0 give ";
            // test 5 failed". A nonzero invalid flag appends " (no result)" after either verdict.
            long failed = 0, invalid = 0;
            results->TestResultStatus(t, &failed);
            results->TestResultValidity(t, &invalid);
            *result += "; test " + std::to_string(t) + (failed ? " failed" : " passed") + (invalid ? " (no result)" : "");
        }
        return hr;
    });
}

}  // namespace

DEMO_SECTION(320, "GPS measurement-engine test", RunGpsMeSection);

}  // namespace demo
