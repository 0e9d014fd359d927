// DVB-H: the calibrations, the antenna calibration, the GSM filter, tuning and signal quality.
#include "demo/demo.h"

namespace demo {
namespace {

// Gives name and number with a space between: Figure("RSSI", -62) is "RSSI -62".
std::string Figure(const char* name, long value)
{
    return std::string(name) + " " + std::to_string(value);
}

// One object serves all the steps, and a failed step does not keep the later ones from running.
// Steps that receive a result object return before touching it when the call failed.
void RunDvbhSection(CDemo& demo)
{
    ATL::CComPtr<IDvbh3> dvbh;
    CPlan& plan = demo.plan;
    plan.Step("Create the DVB-H test object", [&](std::string* result) {
        const HRESULT hr = demo.Create(CLSID_Dvbh, dvbh);
        *result = "created through the library's class factory";
        return hr;
    });
    if (!dvbh)
        return;
    plan.Step("Calibrate the wide-band detector", [&](std::string* result) {
        // Set to 0 because the text below is built even when the call fails; Step then ignores it.
        LONG value = 0;
        const HRESULT hr = dvbh->CalibrateWidebandDetector(0x00000100, &value);
        *result = Figure("detector value", value);
        return hr;
    });
    plan.Step("Calibrate the automatic gain control", [&](std::string* result) {
        ATL::CComPtr<IDvbhAgcCalibrationResult> agc;
        const HRESULT hr = dvbh->CalibrateAutomaticGainControl(0x00000200, &agc);
        if (FAILED(hr))
            return hr;
        LONG rf = 0, bb = 0;
        agc->get_RfAgc(&rf);
        agc->get_BbAgc(&bb);
        *result = Figure("RF AGC", rf) + ", " + Figure("baseband AGC", bb);
        return hr;
    });
    plan.Step("Run the antenna calibration (start, wait for the result, read it)", [&](std::string* result) {
        // The order matters: start, wait for the result, then read it. Each stage is tried only if
        // the one before succeeded, and the read repeats the two arguments given to the start.
        HRESULT hr = dvbh->StartAntennaCalibration(600, 0x00010000);
        if (FAILED(hr))
            return hr;
        ATL::CComPtr<IDvbhAntennaCalibrationResult> waited;
        hr = dvbh->WaitAntennaCalibrationResult(2000, &waited);
        if (FAILED(hr))
            return hr;
        // A second pointer, since CComPtr's address-of operator expects an empty one and waited
        // already holds an object. The figures printed come from this one; waited only shows that
        // the wait delivered.
        ATL::CComPtr<IDvbhAntennaCalibrationResult> read;
        hr = dvbh->ReadAntennaCalibrationResult(600, 0x00010000, &read);
        if (FAILED(hr))
            return hr;
        LONG rssi = 0, alignment = 0;
        read->get_Rssi(&rssi);
        read->get_AlignmentValue(&alignment);
        *result = Figure("RSSI", rssi) + ", " + Figure("alignment value", alignment);
        return hr;
    });
    plan.Step("Switch the GSM filter on", [&](std::string* result) {
        const HRESULT hr = dvbh->SetGsmFilterState(1);
        *result = "GSM filter on";
        return hr;
    });
    plan.Step("Tune the receiver manually", [&](std::string* result) {
        ATL::CComPtr<IDvbhManualTuneResult> tune;
        const HRESULT hr = dvbh->Tune(618000, 1, 2, 1, 3, 0, 2, 2, 1, 0, 1, &tune);
        if (FAILED(hr))
            return hr;
        // Initialized so that a getter that writes nothing still leaves a defined figure to print.
        LONG valid = 0, lock = 0, ber = 0, rssi = 0;
        tune->get_ValidLockInfo(&valid);
        tune->get_LockInfo(&lock);
        tune->get_Ber(&ber);
        tune->get_Rssi(&rssi);
        *result = Figure("valid lock info", valid) + ", " + Figure("lock info", lock) + ", " + Figure("BER", ber) +
                  ", " + Figure("RSSI", rssi);
        return hr;
    });
    plan.Step("Measure the signal quality", [&](std::string* result) {
        ATL::CComPtr<IDvbhSignalQualityResult> quality;
        const HRESULT hr = dvbh->MeasureSignalQuality(100, 0x1FFF, 1, 2, 3, 4, 5, 6, 4, 7, &quality);
        if (FAILED(hr))
            return hr;
        // Pairs a label with a pointer to a getter, so that one loop can call all thirteen. The
        // calling convention is part of the pointer's type and must match the interface's. A
        // further LONG figure needs only a new row in the table, and the rows' order is the order
        // of the output.
        struct Getter {
            const char* name;
            HRESULT (STDMETHODCALLTYPE IDvbhSignalQualityResult::*get)(LONG*);
        };
        const Getter getters[] = {
            {"measured signals", &IDvbhSignalQualityResult::get_MeasuredSignals},
            {"valid lock info", &IDvbhSignalQualityResult::get_ValidLockInfo},
            {"lock info", &IDvbhSignalQualityResult::get_LockInfo},
            {"WRSSI", &IDvbhSignalQualityResult::get_Wrssi},
            {"RSSI", &IDvbhSignalQualityResult::get_Rssi},
            {"VBER", &IDvbhSignalQualityResult::get_Vber},
            {"BER", &IDvbhSignalQualityResult::get_Ber},
            {"TS PER", &IDvbhSignalQualityResult::get_TsPer},
            {"ESR", &IDvbhSignalQualityResult::get_Esr},
            {"FER", &IDvbhSignalQualityResult::get_Fer},
            {"MFER", &IDvbhSignalQualityResult::get_Mfer},
            {"SYT", &IDvbhSignalQualityResult::get_Syt},
            {"NLT", &IDvbhSignalQualityResult::get_Nlt},
        };
        // The call goes through the raw pointer quality.p because CComPtr does not overload the
        // ->* operator. It is still a virtual call, so the object's own implementation runs.
        for (const Getter& getter : getters) {
            LONG value = 0;
            (quality.p->*getter.get)(&value);
            // Works as a test for the first entry because Step hands in an empty string.
            if (!result->empty())
                *result += ", ";
            *result += Figure(getter.name, value);
        }
        return hr;
    });
}

}  // namespace

// Order 600 puts this section after Bluetooth at 400.
DEMO_SECTION(600, "DVB-H", RunDvbhSection);

}  // namespace demo
