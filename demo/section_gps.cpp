// GPS: the test object and the indication stream it keeps open for the test results; the
// receiver commands, the five tests with their results, both configurations, the connectivity
// tests and the antenna selection.
#include <cstdio>
#include <string>

#include "demo/demo.h"

namespace demo {
namespace {

// Compared with the whole client name, case included, so it must equal the name under which the
// object registers its stream.
constexpr wchar_t kIndicationStreamName[] = L"GpsTest";

std::string Narrow(const WCHAR* text)
{
    // Keeps the low byte of each character, which is enough for ASCII names; a character above
    // 0xFF would come out as a different one. A null pointer gives an empty string.
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The station's view of the object's indication stream.
bool FindIndicationRegistration(const SimulatedPhone& phone, PhoneRegistrationInfo* found)
{
    // Both entries are callable pointers that may be unset; without them the stream counts as not
    // found.
    if (!phone.registrationCount || !phone.getRegistration)
        return false;
    const DWORD count = phone.registrationCount();
    for (DWORD i = 0; i < count; ++i) {
        // Cleared on each pass, so nothing of the previous registration remains. The name is
        // looked at only if getRegistration succeeded, and the first match ends the search. The
        // caller's structure is written only on a match.
        PhoneRegistrationInfo info{};
        if (phone.getRegistration(i, &info) && std::wstring(info.clientName) == kIndicationStreamName) {
            *found = info;
            return true;
        }
    }
    return false;
}

// Checks the object itself: its creation, its stream in the station, and one property written and
// read back. The object is released when the function returns, so RunGpsTestsSection creates its
// own.
void RunGpsSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IGpsTest4> gps;
    plan.Step("Create the GPS test object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_GpsTest, gps);
        if (SUCCEEDED(hr))
            *result = "created through the library's class factory";
        return hr;
    });
    if (!gps)
        return;
    plan.Step("Look at its indication stream in the station", [&](std::string* result) {
        PhoneRegistrationInfo info{};
        // Looked up while gps is still held, since the stream belongs to that object. A missing
        // stream fails the step, although no COM call has failed.
        if (!FindIndicationRegistration(demo.phone, &info))
            return E_FAIL;
        *result = "stream \"" + Narrow(info.clientName) + "\", object-id filter " + (info.objectIdFilter ? "on" : "off") +
                  ", " + std::to_string(info.filterWordCount) + " filter words, " +
                  (info.hasCallback ? "results delivered by callback" : "no callback");
        return S_OK;
    });
    plan.Step("Set the LTM type to 2 and read it back", [&](std::string* result) {
        // The read is made only if the write succeeded, and hr keeps the first failure. Most GPS
        // steps chain their calls this way and fill in the text only at the end.
        HRESULT hr = gps->put_LtmType(2);
        long type = 0;
        if (SUCCEEDED(hr))
            hr = gps->get_LtmType(&type);
        if (SUCCEEDED(hr))
            *result = "LTM type " + std::to_string(type);
        return hr;
    });
}

std::string Number(double value, const char* format = "%.3f")
{
    // The format must take exactly one double. With the default 0.5 becomes "0.500"; text beyond
    // 63 characters would be cut off.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "index 42 at 30.1 dB, ..." of a peak collection.
std::string PeakList(IGpsCwTestPeaks* peaks)
{
    // A null collection, a failed count and an empty collection all give "none", so the caller
    // needs no check of its own.
    long count = 0;
    if (!peaks || FAILED(peaks->get_Count(&count)) || count == 0)
        return "none";
    std::string text;
    // Items are numbered from 1. Two peaks read like "bin 42 at SNR 30.1, bin 57 at SNR 28.0".
    for (long i = 1; i <= count; ++i) {
        ATL::CComPtr<IGpsCwTestPeak> peak;
        long index = 0;
        double snr = 0;
        // A peak that cannot be read in full is left out and the rest are still listed; the
        // HRESULT is not passed on.
        if (FAILED(peaks->get_Item(i, &peak)) || FAILED(peak->get_Index(&index)) || FAILED(peak->get_Snr(&snr)))
            continue;
        text += (i > 1 ? ", " : "") + std::string("bin ") + std::to_string(index) + " at SNR " + Number(snr, "%.1f");
    }
    return text;
}

// "the CW test" steps: its result as several lines.
HRESULT DescribeCwResult(IGpsCwTestResults* results, std::string* text)
{
    // Every getter runs only if all before it succeeded, and the caller's text is assigned after
    // the last of them, so a failure leaves it untouched.
    double wideband = 0, narrowband = 0;
    HRESULT hr = results->get_WidebandCenterFrequency(&wideband);
    if (SUCCEEDED(hr))
        hr = results->get_NarrowbandCenterFrequency(&narrowband);
    ATL::CComPtr<IGpsCwTestPeaks> widebandPeaks, narrowbandPeaks;
    if (SUCCEEDED(hr))
        hr = results->get_GpsCwTestWidebandPeaks(&widebandPeaks);
    if (SUCCEEDED(hr))
        hr = results->get_GpsCwTestNarrowbandPeaks(&narrowbandPeaks);
    std::string noise;
    // Nine noise readings, indexed 0 to 8, unlike the peaks, which start at 1. The success test in
    // the loop condition stops at the first reading that fails, and the check after the loop
    // returns that error.
    for (long i = 0; SUCCEEDED(hr) && i < 9; ++i) {
        double value = 0;
        hr = results->get_CarrierAverageNoise(i, &value);
        noise += (i ? " " : "") + Number(value, "%.1f");
    }
    if (FAILED(hr))
        return hr;
    *text = "centre frequencies " + Number(wideband, "%.6f") + " (wideband) and " + Number(narrowband, "%.6f") +
            " (narrowband) MHz\n        wideband peaks: " + PeakList(widebandPeaks) +
            "\n        narrowband peaks: " + PeakList(narrowbandPeaks) + "\n        carrier noise: " + noise;
    return hr;
}

// Runs the tests on a single object. A test that delivers results is started first and asked for
// them afterwards, within the same step, so no step depends on a result left by another.
void RunGpsTestsSection(CDemo& demo)
{
    CPlan& plan = demo.plan;
    ATL::CComPtr<IGpsTest4> gps;
    plan.Step("Create the GPS test object for the tests", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_GpsTest, gps);
        if (SUCCEEDED(hr))
            *result = "created";
        return hr;
    });
    if (!gps)
        return;
    plan.Step("Receiver action 1, server mode 0, NMEA output 0x0003/0x0001, RF AGC level 8",
              [&](std::string* result) {
                  // The four settings go out one after another. The first refusal skips the rest,
                  // and its HRESULT becomes the step's.
                  HRESULT hr = gps->SetReceiverAction(1);
                  if (SUCCEEDED(hr))
                      hr = gps->SetServerMode(0);
                  if (SUCCEEDED(hr))
                      hr = gps->SetNmeaOutputControl(0x0003, 0x0001);
                  if (SUCCEEDED(hr))
                      hr = gps->SetRfAgcLevel(8);
                  if (SUCCEEDED(hr))
                      *result = "all four accepted by the receiver";
                  return hr;
              });
    plan.Step("Read RF register 2", [&](std::string* result) {
        long value = 0;
        const HRESULT hr = gps->ReadRfRegister(2, &value);
        // The cast shows the register's bit pattern: a value of -1 prints as 0xFFFFFFFF.
        if (SUCCEEDED(hr))
            *result = "register 2 holds " + Hex32(static_cast<unsigned long>(value));
        return hr;
    });
    plan.Step("Receiver self-test", [&](std::string* result) {
        // Asks the object for its IGpsTest interface and calls the self-test through that. The
        // smart pointer holds its own reference until the lambda ends.
        ATL::CComQIPtr<IGpsTest> runner(gps);
        // Starts at -1 so that only a 0 written by the object reads as passed. The verdict affects
        // the text alone: a completed self-test that reports a failure still counts as a passed
        // step.
        long verdict = -1;
        const HRESULT hr = runner->RunRxSelfTest(&verdict);
        if (SUCCEEDED(hr))
            *result = verdict == 0 ? "passed" : "failed";
        return hr;
    });
    plan.Step("Oscillator test", [&](std::string* result) {
        HRESULT hr = gps->StartOscillatorTest();
        // The offset can be asked for only after a successful start; if either call fails, no text
        // is set.
        long offset = 0;
        if (SUCCEEDED(hr))
            hr = gps->GetOscillatorTestResult(5000, &offset);
        if (SUCCEEDED(hr))
            *result = "oscillator offset " + std::to_string(offset);
        return hr;
    });
    plan.Step("CW test: Hanning windows on, 2 wideband and 1 narrowband peaks", [&](std::string* result) {
        // The parameters object comes from the test object and is filled in completely before
        // StartCwTest receives it. If one setting is refused, the test is not started.
        ATL::CComPtr<IGpsCwTestParameters> parameters;
        HRESULT hr = gps->CreateGpsCwTestParameters(&parameters);
        if (SUCCEEDED(hr))
            hr = parameters->put_WidebandHanningWindow(VARIANT_TRUE);
        if (SUCCEEDED(hr))
            hr = parameters->put_NarrowbandHanningWindow(VARIANT_TRUE);
        if (SUCCEEDED(hr))
            hr = parameters->put_WidebandPeaks(2);
        if (SUCCEEDED(hr))
            hr = parameters->put_WidebandAdjacentSamples(3);
        if (SUCCEEDED(hr))
            hr = parameters->put_NarrowbandPeaks(1);
        if (SUCCEEDED(hr))
            hr = parameters->put_NarrowbandAdjacentSamples(2);
        if (SUCCEEDED(hr))
            hr = gps->StartCwTest(parameters);
        ATL::CComPtr<IGpsCwTestResults> results;
        if (SUCCEEDED(hr))
            hr = gps->GetCwTestResults(5000, &results);
        // DescribeCwResult writes straight into the step's text, and its HRESULT decides whether
        // the step passed.
        if (SUCCEEDED(hr))
            hr = DescribeCwResult(results, result);
        return hr;
    });
    plan.Step("Signal-acquisition test with arguments 8 and 10", [&](std::string* result) {
        HRESULT hr = gps->StartSignalAcquisitionTest(8, 10);
        ATL::CComPtr<IGpsSignalAcquisitionResults> satellites;
        if (SUCCEEDED(hr))
            hr = gps->GetSignalAcquisitionTestResults(5000, &satellites);
        long count = 0;
        if (SUCCEEDED(hr))
            hr = satellites->get_Count(&count);
        std::string text = std::to_string(count) + " satellites:";
        // Items count from 1. In contrast to PeakList, which skips an unreadable entry, the first
        // failure here ends the loop and fails the step.
        for (long i = 1; SUCCEEDED(hr) && i <= count; ++i) {
            ATL::CComPtr<IGpsSignalAcquisitionResult> satellite;
            long svId = 0;
            double cno = 0;
            hr = satellites->get_Item(i, &satellite);
            if (SUCCEEDED(hr))
                hr = satellite->get_SvId(&svId);
            if (SUCCEEDED(hr))
                hr = satellite->get_CNo(&cno);
            // Also runs when a getter has just failed, which is harmless because text is copied to
            // the result only on success. Every satellite but the last is followed by a comma.
            // With a count of 0 the text is just "0 satellites:".
            text += " SV " + std::to_string(svId) + " at " + Number(cno, "%.1f") + " dB-Hz" + (i < count ? "," : "");
        }
        if (SUCCEEDED(hr))
            *result = text;
        return hr;
    });
    plan.Step("Sync test with arguments 1 and 4", [&](std::string* result) {
        HRESULT hr = gps->StartSyncTest(1, 4);
        ATL::CComPtr<IGpsSyncTestResults> sync;
        if (SUCCEEDED(hr))
            hr = gps->GetSyncTestResults(5000, &sync);
        long state = 0;
        // The times are doubles but are printed with "%.0f", so the text shows them rounded to
        // whole numbers.
        double on = 0, start = 0, code = 0, bit = 0, frame = 0;
        if (SUCCEEDED(hr))
            hr = sync->get_State(&state);
        if (SUCCEEDED(hr))
            hr = sync->get_OnTime(&on);
        if (SUCCEEDED(hr))
            hr = sync->get_StartTime(&start);
        if (SUCCEEDED(hr))
            hr = sync->get_CodeSyncTime(&code);
        if (SUCCEEDED(hr))
            hr = sync->get_BitSyncTime(&bit);
        if (SUCCEEDED(hr))
            hr = sync->get_FrameSyncTime(&frame);
        if (SUCCEEDED(hr))
            *result = "state " + std::to_string(state) + "; on " + Number(on, "%.0f") + ", start " +
                      Number(start, "%.0f") + ", code sync " + Number(code, "%.0f") + ", bit sync " +
                      Number(bit, "%.0f") + ", frame sync " + Number(frame, "%.0f");
        return hr;
    });
    plan.Step("Read the customer configuration and write it back", [&](std::string* result) {
        ATL::CComPtr<IGpsCustomerConfiguration> customer;
        // The object that was read is handed back with no property changed. The write comes after
        // the getters, so nothing is written if any of them failed.
        HRESULT hr = gps->ReadCustomerConfiguration(&customer);
        double quality = 0, frequency = 0;
        long uart = 0, leapSeconds = 0;
        if (SUCCEEDED(hr))
            hr = customer->get_OscillatorQuality(&quality);
        if (SUCCEEDED(hr))
            hr = customer->get_OscillatorFrequency(&frequency);
        if (SUCCEEDED(hr))
            hr = customer->get_Uart2BaudRate(&uart);
        if (SUCCEEDED(hr))
            hr = customer->get_UtcLeapSeconds(&leapSeconds);
        if (SUCCEEDED(hr))
            hr = gps->WriteCustomerConfiguration(customer);
        if (SUCCEEDED(hr))
            *result = "oscillator quality " + Number(quality, "%.2f") + ", frequency " + Number(frequency, "%.0f") +
                      " Hz, UART 2 code " + std::to_string(uart) + ", " + std::to_string(leapSeconds) +
                      " leap seconds; written back";
        return hr;
    });
    plan.Step("Read the receiver configuration", [&](std::string* result) {
        ATL::CComPtr<IGpsReceiverConfiguration> receiver;
        HRESULT hr = gps->ReadReceiverConfiguration(&receiver);
        // Unlike the customer configuration, this one is only read and shown.
        double mask = 0;
        long pdop = 0, mode = 0;
        if (SUCCEEDED(hr))
            hr = receiver->get_ElevationMask(&mask);
        if (SUCCEEDED(hr))
            hr = receiver->get_PdopMask(&pdop);
        if (SUCCEEDED(hr))
            hr = receiver->get_OperationalMode(&mode);
        if (SUCCEEDED(hr))
            *result = "elevation mask " + Number(mask, "%.5f") + " degrees, PDOP mask " + std::to_string(pdop) +
                      ", operational mode " + std::to_string(mode);
        return hr;
    });
    plan.Step("Connectivity tests", [&](std::string* result) {
        // There is no result object here; the HRESULT alone tells whether the tests passed.
        const HRESULT hr = gps->RunConnectivityTests();
        if (SUCCEEDED(hr))
            *result = "passed";
        return hr;
    });
    plan.Step("Select GPS antenna 1", [&](std::string* result) {
        const HRESULT hr = gps->SelectAntenna(1);
        if (SUCCEEDED(hr))
            *result = "antenna 1 selected";
        return hr;
    });
}

}  // namespace

// Orders 300 and 310 put the check of the object ahead of its tests, and both ahead of Bluetooth
// at 400.
DEMO_SECTION(300, "GPS test object", RunGpsSection);
DEMO_SECTION(310, "GPS tests", RunGpsTestsSection);

}  // namespace demo
