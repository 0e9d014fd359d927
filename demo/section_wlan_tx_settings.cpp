// WLAN transmitter settings and calibration, on the transmitter the WLAN section left in the
// host's WLAN service.
#include "demo/demo.h"

namespace demo {
namespace {

ATL::CComPtr<IWlanTx3> HostTransmitter(CDemo& demo)
{
    ATL::CComPtr<IUnknown> service;
    ATL::CComPtr<IUnknown> transmitter;
    if (FAILED(demo.host.Access()->GetSubsystem(SUBSYSTEM_Wlan, &service)) || !service)
        return nullptr;
    ATL::CComQIPtr<IVxWlanSubsystem> wlan(service);
    if (!wlan || FAILED(wlan->GetTransmitter(&transmitter)))
        return nullptr;
    ATL::CComQIPtr<IWlanTx3> typed(transmitter);
    return ATL::CComPtr<IWlanTx3>(typed);
}

// "name value" for a read that succeeded.
HRESULT ReadValue(HRESULT (STDMETHODCALLTYPE IWlanTx3::*read)(long*), IWlanTx3* tx, const char* name,
                  std::string* result)
{
    long value = 0;
    const HRESULT hr = (tx->*read)(&value);
    if (SUCCEEDED(hr))
        *result = std::string(name) + " " + std::to_string(value);
    return hr;
}

// Two channels of three points each, as a calibration would measure them.
HRESULT FillGen2Values(IWlanGen2TxTuningValues* values)
{
    const long limits[] = {17, 16, 14, 12, 19, 5};
    HRESULT (STDMETHODCALLTYPE IWlanGen2TxTuningValues::*const puts[])(long) = {
        &IWlanGen2TxTuningValues::put_RfPowerLimitOfdmBpsk, &IWlanGen2TxTuningValues::put_RfPowerLimitOfdmQpsk,
        &IWlanGen2TxTuningValues::put_RfPowerLimitOfdm16Qam, &IWlanGen2TxTuningValues::put_RfPowerLimitOfdm64Qam,
        &IWlanGen2TxTuningValues::put_RfPowerLimitBarkerCck, &IWlanGen2TxTuningValues::put_DetectorGain};
    HRESULT hr = S_OK;
    for (int i = 0; i < 6 && SUCCEEDED(hr); ++i)
        hr = (values->*puts[i])(limits[i]);
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    if (SUCCEEDED(hr))
        hr = values->get_ChannelMeasurements(&channels);
    const long frequencies[] = {2412, 2472};
    for (long i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
        hr = channels->AddChannel(frequencies[i]);
        if (SUCCEEDED(hr))
            hr = channels->get_Item(i + 1, &channel);
        if (SUCCEEDED(hr))
            hr = channel->get_RfPowerMeasurementPoints(&points);
        for (long j = 0; j < 3 && SUCCEEDED(hr); ++j)
            hr = points->AddPoint(10 + 4 * j, 220 + 60 * j - 3 * i, 180 + 40 * j);
    }
    return hr;
}

// "2412 MHz: 10/220/180 14/280/220 ..." for each channel.
std::string DescribeGen2Values(IWlanGen2TxTuningValues* values)
{
    ATL::CComPtr<IWlanGen2TxTuningChannelMeasurements> channels;
    long count = 0;
    if (FAILED(values->get_ChannelMeasurements(&channels)) || FAILED(channels->get_Count(&count)))
        return "no channels";
    std::string text = std::to_string(count) + " channels";
    for (long i = 1; i <= count; ++i) {
        ATL::CComPtr<IWlanGen2TxTuningChannelMeasurement> channel;
        ATL::CComPtr<IWlanGen2RfPowerMeasurementPoints> points;
        long frequency = 0, pointCount = 0;
        if (FAILED(channels->get_Item(i, &channel)))
            break;
        channel->get_Frequency(&frequency);
        channel->get_RfPowerMeasurementPoints(&points);
        points->get_Count(&pointCount);
        text += (i == 1 ? "; " : ", ") + std::to_string(frequency) + " MHz:";
        for (long j = 1; j <= pointCount; ++j) {
            ATL::CComPtr<IWlanGen2RfPowerMeasurementPoint> point;
            long rfPower = 0, detector = 0, powerControl = 0;
            points->get_Item(j, &point);
            point->get_RfPower(&rfPower);
            point->get_PaDetectorValue(&detector);
            point->get_PowerControlValue(&powerControl);
            text += " " + std::to_string(rfPower) + "/" + std::to_string(detector) + "/" + std::to_string(powerControl);
        }
    }
    return text;
}

std::string DescribeIq(IWlanTxIqAlignmentValues* values)
{
    long channel = 0, iOffset = 0, qOffset = 0, phase = 0, gain = 0;
    values->get_Channel(&channel);
    values->get_IOffset(&iOffset);
    values->get_QOffset(&qOffset);
    values->get_Phase(&phase);
    values->get_Gain(&gain);
    return "channel " + std::to_string(channel) + ": I offset " + std::to_string(iOffset) + ", Q offset " +
           std::to_string(qOffset) + ", phase " + std::to_string(phase) + ", gain " + std::to_string(gain);
}

void RunWlanTxSettingsSection(CDemo& demo)
{
    ATL::CComPtr<IWlanTx3> tx = HostTransmitter(demo);
    CPlan& plan = demo.plan;
    plan.Step("Take the transmitter from the host's WLAN service", [&](std::string* result) {
        *result = "the transmitter of the WLAN section";
        return tx ? S_OK : E_NOINTERFACE;
    });
    if (!tx)
        return;
    plan.Step("Set the power level to 3", [&](std::string* result) {
        *result = "power level 3";
        return tx->SetPowerLevel(3);
    });
    plan.Step("Read the DAC value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetDacValue, tx, "DAC", result);
    });
    plan.Step("Read the ADC value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetAdcValue, tx, "ADC", result);
    });
    plan.Step("Read the detector value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetDetectorValue, tx, "detector", result);
    });
    plan.Step("Read the power control value", [&](std::string* result) {
        return ReadValue(&IWlanTx3::GetPowerControlValue, tx, "power control", result);
    });
    plan.Step("Write Gen2 TX tuning values for channels 1 and 13", [&](std::string* result) {
        ATL::CComPtr<IWlanGen2TxTuningValues> values;
        HRESULT hr = tx->CreateGen2TxTuningValues(&values);
        if (SUCCEEDED(hr))
            hr = FillGen2Values(values);
        if (SUCCEEDED(hr))
            hr = tx->WriteGen2TxTuningValues(values);
        if (SUCCEEDED(hr))
            *result = "written: " + DescribeGen2Values(values);
        return hr;
    });
    plan.Step("Read the Gen2 TX tuning values back", [&](std::string* result) {
        ATL::CComPtr<IWlanGen2TxTuningValues> values;
        const HRESULT hr = tx->ReadGen2TxTuningValues(&values);
        if (SUCCEEDED(hr))
            *result = "read: " + DescribeGen2Values(values) + " (RF power/PA detector/power control)";
        return hr;
    });
    ATL::CComPtr<IWlanTxIqAlignmentValues> aligned;
    plan.Step("Align the transmitter's IQ on channel 6", [&](std::string* result) {
        const HRESULT hr = tx->AlignTxIq(6, &aligned);
        if (SUCCEEDED(hr))
            *result = DescribeIq(aligned);
        return hr;
    });
    plan.Step("Use the aligned values and store them", [&](std::string* result) {
        ATL::CComQIPtr<IWlanTx> tx1(tx);
        HRESULT hr = aligned ? tx->SetUsedTxIqAlignmentValues(aligned) : E_POINTER;
        if (SUCCEEDED(hr))
            hr = tx1->WriteTxIqAlignmentValues(aligned);
        ATL::CComPtr<IWlanTxIqAlignmentValues> stored;
        if (SUCCEEDED(hr))
            hr = tx1->ReadTxIqAlignmentValues(&stored);
        if (SUCCEEDED(hr))
            *result = "stored " + DescribeIq(stored);
        return hr;
    });
    plan.Step("Run a TX burst test on channel 1 with RF gains 10, 20 and 30", [&](std::string* result) {
        ATL::CComPtr<IWlanTxBurstRfGains> gains;
        HRESULT hr = tx->CreateTxBurstRfGains(&gains);
        for (long gain : {10, 20, 30})
            if (SUCCEEDED(hr))
                hr = gains->Add(gain);
        if (SUCCEEDED(hr))
            hr = tx->StartTxBurstTest(1, gains);
        ATL::CComPtr<IWlanTxBurstDetectorValues> readings;
        if (SUCCEEDED(hr))
            hr = tx->StopTxBurstTest(&readings);
        if (FAILED(hr))
            return hr;
        long count = 0;
        readings->get_Count(&count);
        *result = "detector readings";
        for (long i = 1; i <= count; ++i) {
            long reading = 0;
            readings->get_Item(i, &reading);
            *result += (i == 1 ? " " : ", ") + std::to_string(reading);
        }
        *result += "; transmitter stopped";
        return hr;
    });
}

}  // namespace

DEMO_SECTION(110, "WLAN transmitter settings and calibration", RunWlanTxSettingsSection);

}  // namespace demo
