// Mobile TV: tuning, a signal-quality measurement over two CMMB configurations, power-off.
#include "demo/demo.h"

namespace demo {
namespace {

// "MeasuredSignals 1, RSSI -62, PER 3" per result, one line each after the first.
HRESULT DescribeResults(IMobileTvSignalQualityResults* results, std::string* text)
{
    LONG count = 0;
    HRESULT hr = results->get_Count(&count);
    if (FAILED(hr))
        return hr;
    *text = std::to_string(count) + " result(s)";
    // The collection is one-based: a count of 2 asks for items 1 and 2, and a count of 0 leaves
    // just "0 result(s)".
    for (LONG i = 1; i <= count; ++i) {
        // Scoped to the loop body so that each pass releases the previous result and starts empty;
        // CComPtr asserts in debug builds when its address is taken while it still holds a
        // pointer.
        ATL::CComPtr<IMobileTvSignalQualityResult> result;
        hr = results->get_Item(i, &result);
        // An error part-way is returned at once, with the count and the lines gathered so far
        // still in the text.
        if (FAILED(hr))
            return hr;
        LONG measured = 0, rssi = 0, per = 0;
        result->get_MeasuredSignals(&measured);
        result->get_Rssi(&rssi);
        result->get_Per(&per);
        *text += "\n        " + std::to_string(i) + ": MeasuredSignals " + std::to_string(measured) + ", RSSI " +
                 std::to_string(rssi) + ", PER " + std::to_string(per);
    }
    return S_OK;
}

// Takes one receiver object through tuning, measuring and power-off. Tuning and measuring follow
// the same pattern: a start call, then a wait call that yields a results collection, which
// DescribeResults turns into text. Past the creation check there is no early exit, so power-off is
// still requested after a failed tune or measurement.
void RunMobileTvSection(CDemo& demo)
{
    constexpr long kCmmb = 0xA8;
    ATL::CComPtr<IMobileTv2> mobileTv;
    CPlan& plan = demo.plan;
    plan.Step("Create the mobile TV test object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_MobileTv, mobileTv);
        *result = "created through the library's class factory";
        return hr;
    });
    if (!mobileTv)
        return;
    plan.Step("Start tuning and wait for the result", [&](std::string* result) {
        HRESULT hr = mobileTv->StartTune(0x00096A00);
        if (FAILED(hr))
            return hr;
        ATL::CComPtr<IMobileTvSignalQualityResults> results;
        hr = mobileTv->WaitForTuningResults(3000, &results);
        if (FAILED(hr))
            return hr;
        return DescribeResults(results, result);
    });
    plan.Step("Measure the signal quality over two CMMB configurations (Signals 2, SampleCount 10)",
              [&](std::string* result) {
                  ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> configurations;
                  HRESULT hr = mobileTv->CreateSignalQualityConfigurationCollection(&configurations);
                  if (FAILED(hr))
                      return hr;
                  configurations->put_Signals(2);
                  configurations->put_SampleCount(10);
                  // The loop condition tests hr, so a failed create or Add ends the loop, and the
                  // check after it keeps the measurement from starting with an incomplete
                  // collection.
                  for (long i = 0; i < 2 && SUCCEEDED(hr); ++i) {
                      ATL::CComPtr<IMobileTvSignalQualityConfiguration> configuration;
                      hr = mobileTv->CreateSignalQualityConfiguration(kCmmb, &configuration);
                      if (SUCCEEDED(hr)) {
                          // CComQIPtr calls QueryInterface and stays null if the configuration
                          // does not offer the CMMB interface; the configuration is then added
                          // without Parameter1 being set here. Otherwise the first one gets 1 and
                          // the second 2.
                          ATL::CComQIPtr<ICmmbSignalQualityParams> parameters(configuration);
                          if (parameters)
                              parameters->put_Parameter1(i + 1);
                          hr = configurations->Add(configuration);
                      }
                  }
                  if (SUCCEEDED(hr))
                      hr = mobileTv->StartMeasureSignalQuality(configurations);
                  if (FAILED(hr))
                      return hr;
                  ATL::CComPtr<IMobileTvSignalQualityResults> results;
                  hr = mobileTv->WaitForSignalQualityMeasureResults(3000, &results);
                  if (FAILED(hr))
                      return hr;
                  return DescribeResults(results, result);
              });
    plan.Step("Power the mobile TV receiver off", [&](std::string* result) {
        const HRESULT hr = mobileTv->PowerOff();
        *result = "receiver off";
        return hr;
    });
}

}  // namespace

DEMO_SECTION(650, "Mobile TV", RunMobileTvSection);

}  // namespace demo
