/*
 * Runs the WiMAX tests by sending one command per step and decoding the reply. A typical test is a
 * start, which sends the radio settings and then checks the internal calibration data, followed by
 * a result method, which sets up metrics and reads the report, and finally a stop. Requests built
 * here use m_timeout, while those of the common base have a time-out of their own. Helpers throw
 * on failure, so they must run inside a MethodBoundary lambda. Result objects reach the caller
 * only after the whole exchange has succeeded.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxtests.h"

#include <cstdio>
#include <cwctype>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxconnection.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxresults.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxtxtest.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxvalueaccess.h"

using namespace vx::wimax;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

#define VX_TAG VX_WIMAX_TAG("wimaxtests.cpp")

namespace {
// Reply of command 26.
constexpr unsigned int kInfoText1 = 12;
// The fields follow one another without gaps: 12 + 32 = 44, 44 + 32 = 76, 76 + 6 = 82, 82 + 8 =
// 90, 90 + 2 = 92. A changed length therefore moves the offsets after it.
constexpr unsigned int kInfoText2 = 44;
constexpr unsigned int kDeviceAddress = 76;
constexpr unsigned int kLockNonce = 82;
constexpr unsigned int kNvmVersion = 90;
constexpr unsigned int kInfoText3 = 92;
constexpr unsigned int kInfoTextLength = 32;
constexpr unsigned int kDeviceAddressLength = 6;
constexpr unsigned int kLockNonceLength = 8;
constexpr unsigned int kNvmVersionLength = 2;
// Belongs to the reply of command 56, not to the one above; four bytes are read from here.
constexpr unsigned int kBootIoResult = 12;

// The temperature detector: the detector voltage's weight, the distance of the high range.
constexpr double kDetectorVoltageWeight = 0.001953125 * 39;
// Added after the multiplication by 8, so it equals 73.875 on the scale of the reference
// temperature.
constexpr double kHighRangeDistance = 591;
constexpr long kRequiredDetectorMode = 2;
constexpr unsigned char kTemperatureDetectorBlock = 0x85;

constexpr unsigned int kMacAddressDigits = 12;

unsigned char LineCode(long line)
{
    switch (line) {
    case 0: return 3;
    case 1: return 0;
    case 2: return 1;
    default: return 2;
    }
}

// Up to `count` bytes of the reply from `offset`, never past its received end.
std::string ReadText(CMessage& reply, std::size_t size, unsigned int offset, unsigned int count)
{
    // The comparison comes before the subtraction because the sizes are unsigned and would wrap.
    // With 60 bytes received and offset 44, a count of 32 is cut to 16; with 40 received nothing
    // is read.
    const std::size_t available = size > offset ? size - offset : 0;
    return EktMessageEx::ReadString(reply, static_cast<int>(offset),
                                    static_cast<int>(available < count ? available : count));
}

// Accepts exactly twelve hex digits without separators, in upper or lower case. A null string is
// false, so the caller needs no test of its own.
bool IsMacAddressText(BSTR text)
{
    if (!text || SysStringLen(text) != kMacAddressDigits)
        return false;
    for (unsigned int i = 0; i < kMacAddressDigits; ++i) {
        // iswxdigit depends on the locale and may take digits outside ASCII, hence the second
        // test.
        if (!std::iswxdigit(text[i]) || text[i] > 0x7F)
            return false;
    }
    return true;
}
}  // namespace

// The base receives the pointer before the members of this class are constructed, so its
// constructor must not use them through it.
CWiMaxTests::CWiMaxTests() : CWiMaxCommon<CWiMaxTests>(this) {}

// ATL calls this when the last reference is gone and before the destructor, so the object is still
// whole while the streams are given back.
void CWiMaxTests::FinalRelease()
{
    ReleaseProductDetection();
    ReleaseAllStreams();
}

void CWiMaxTests::InitializeFeature()
{
    InitializeWiMaxFeature();
}

// Sends a command that has one parameter byte and whose reply matters only for its status. Run
// throws on a bad status, so returning means success.
void CWiMaxTests::RunCommand(unsigned char command, unsigned char parameter, const char* tag)
{
    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginRequest(request, command);
    request.AddU8(parameter);
    CEktMessage reply(GetLog());
    Run(request, reply, m_timeout, kStatusAt11, tag);
}

STDMETHODIMP CWiMaxTests::WriteNvmImage()
{
    CTraceScope trace("CWiMaxTests::WriteNvmImage", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        RunCommand(kCmdWriteNvmImage, 0, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::RunLineConnectivityTest(long line)
{
    CTraceScope trace("CWiMaxTests::RunLineConnectivityTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        RunCommand(kCmdLineConnectivity, LineCode(line), VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::RunSlowClockConnectivityTest()
{
    CTraceScope trace("CWiMaxTests::RunSlowClockConnectivityTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        RunCommand(kCmdSlowClockConnectivity, 0, VX_TAG);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::StopTest()
{
    CTraceScope trace("CWiMaxTests::StopTest", GetLog());
    // The qualified name selects the base's version; a plain StopTest() would call this method
    // again without end.
    return CWiMaxCommon<CWiMaxTests>::StopTest();
}

STDMETHODIMP CWiMaxTests::put_Timeout(long milliseconds)
{
    // Both time-outs must be set together, otherwise the requests built here and those of the base
    // would wait for different times. The value is stored unsigned: -1 becomes 0xFFFFFFFF, and
    // get_Timeout gives it back as -1.
    m_timeout = static_cast<DWORD>(milliseconds);
    SetCommonTimeout(static_cast<DWORD>(milliseconds));
    return S_OK;
}

STDMETHODIMP CWiMaxTests::get_Timeout(long* milliseconds)
{
    CTraceScope trace("CWiMaxTests::get_Timeout", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(milliseconds != nullptr, kErrNullPointer, VX_TAG);
        *milliseconds = static_cast<long>(m_timeout);
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::WriteMacAddress(BSTR address)
{
    CTraceScope trace("CWiMaxTests::WriteMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The format is checked before parsing, so separators, a wrong length and null end with
        // the same out-of-range code and nothing is sent.
        Ozm::ThrowHrIfFalse(IsMacAddressText(address), kErrOutOfRange, VX_TAG);
        unsigned char bytes[6] = {};
        Ozm::ThrowIfFailed(ParseMacAddressString(address, SysStringLen(address), bytes), VX_TAG);
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdWriteMacAddress);
        request.AddU8(1);
        // The bytes go out in the order of the text: 0011AABBCCDD is sent as 00 11 AA BB CC DD.
        for (unsigned char byte : bytes)
            request.AddU8(byte);
        request.AddFill(2);
        CEktMessage reply(GetLog());
        // This reply has its status at byte 18 (9 + 9), not at 11 as in the other exchanges of
        // this class.
        Run(request, reply, m_timeout, kStatusAt18, VX_TAG);
        return S_OK;
    });
}

// Gives two upper-case digits per byte without separators, so six address bytes become twelve
// characters, the form WriteMacAddress takes. It does not know the received size; callers must
// make sure that first + count bytes have arrived.
std::string CWiMaxTests::HexText(const char* traceName, CMessage& reply, unsigned int first, unsigned int count)
{
    CTraceScope trace(traceName, GetLog());
    std::string text;
    text.reserve(2 * count);
    for (unsigned int i = 0; i < count; ++i) {
        // Two digits and the terminator.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", reply.ByteAt(first + i));
        text += digits;
    }
    return text;
}

// Needs at least 82 received bytes; both callers test this first.
std::string CWiMaxTests::MakeDeviceAddressString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeDeviceAddressString", reply, kDeviceAddress, kDeviceAddressLength);
}

// Needs at least 90 received bytes and gives 16 digits.
std::string CWiMaxTests::MakeLockNonceString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeLockNonceString", reply, kLockNonce, kLockNonceLength);
}

// Needs at least 92 received bytes and gives four digits.
std::string CWiMaxTests::MakeNvmVersionString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeNvmVersionString", reply, kNvmVersion, kNvmVersionLength);
}

// Uses the device info command and takes just the address from its reply. *address is cleared
// before the exchange, so a failure leaves null. A reply that is too short is no failure: the text
// is then empty. The caller owns the string, as usual for a BSTR result.
STDMETHODIMP CWiMaxTests::ReadMacAddress(BSTR* address)
{
    CTraceScope trace("CWiMaxTests::ReadMacAddress", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(address != nullptr, kErrNullPointer, VX_TAG);
        *address = nullptr;
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdReadDeviceInfo);
        request.AddU8(0);
        CEktMessage reply(GetLog());
        // The size must be taken from Run. Later reads can lengthen the reply, so its length at
        // that point would prove nothing.
        const std::size_t size = Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        const std::string text =
            size >= kDeviceAddress + kDeviceAddressLength ? MakeDeviceAddressString(reply) : std::string();
        *address = AnsiToBstr(text);
        return S_OK;
    });
}

// Fills an info object with whatever part of the reply arrived. A short reply still succeeds, and
// the missing fields keep the values the object was created with.
STDMETHODIMP CWiMaxTests::ReadDeviceInfo(IWiMaxDeviceInfoData** result)
{
    CTraceScope trace("CWiMaxTests::ReadDeviceInfo", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdReadDeviceInfo);
        request.AddU8(0);
        CEktMessage reply(GetLog());
        const std::size_t size = Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        vx::CreateValueObject<CWiMaxDeviceInfoData>(result, VX_TAG, nullptr, [&](CWiMaxDeviceInfoData& info) {
            info.SetLogInterface(GetSharedLog());
            // Texts may be cut short, so one byte is enough to set them; the hex fields are set
            // whole or not at all. With 60 bytes received, the first text is complete, the second
            // has 16 bytes and the address is left out.
            if (size > kInfoText1)
                info.SetInfoText1(ReadText(reply, size, kInfoText1, kInfoTextLength));
            if (size > kInfoText2)
                info.SetInfoText2(ReadText(reply, size, kInfoText2, kInfoTextLength));
            if (size >= kDeviceAddress + kDeviceAddressLength)
                info.SetDeviceAddress(MakeDeviceAddressString(reply));
            if (size >= kLockNonce + kLockNonceLength)
                info.SetLockNonce(MakeLockNonceString(reply));
            if (size >= kNvmVersion + kNvmVersionLength)
                info.SetNvmVersion(MakeNvmVersionString(reply));
            if (size > kInfoText3)
                info.SetInfoText3(ReadText(reply, size, kInfoText3, kInfoTextLength));
        });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::RunBootIoTest(long* result)
{
    CTraceScope trace("CWiMaxTests::RunBootIoTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdBootIo);
        request.AddU8(0);
        CEktMessage reply(GetLog());
        // The status check is put off here: if Run threw on a bad status, the value would never be
        // stored.
        Run(request, reply, m_timeout, kNoStatusCheck, VX_TAG);
        // The value counts even when the status reports a failure.
        *result = static_cast<long>(vx::wimax::U32At(reply, kBootIoResult));
        // Now the status decides the result, so a caller can get a failure code and a valid
        // *result together.
        Ozm::ThrowIfFailed(CheckResponse(reply, kStatusAt11), VX_TAG, GetLog());
        return S_OK;
    });
}

// The second and third parameters are unnamed and have no effect. The start uses mode byte 1 and
// bandwidth 5.
STDMETHODIMP CWiMaxTests::InitializeLineConnectivityTests(long frequency, long, long, VARIANT_BOOL preamble)
{
    CTraceScope trace("CWiMaxTests::InitializeLineConnectivityTests", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BuildCalibrationStart(request, 1, static_cast<std::uint32_t>(frequency), IsTrue(preamble));
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        return S_OK;
    });
}

// Derives the two offsets of the temperature detector from one measurement at a known temperature
// and writes them to the phone. The order is fixed: start the calibration, check the internal
// data, measure, calculate, write. *result stays null unless the write succeeds.
STDMETHODIMP CWiMaxTests::CalibrateTemperatureDetector(double referenceTemperature, long correction,
                                                       IWiMaxTemperatureDetectorCalibrationData** result)
{
    CTraceScope trace("CWiMaxTests::CalibrateTemperatureDetector", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        Ozm::ThrowIfFailed(StartCalibration(0, 0), VX_TAG, GetLog());
        Ozm::ThrowIfFailed(GetInternalCalibrationData(0), VX_TAG, GetLog());
        // Preset to a mode that fails the check below, so a mode that was not filled in cannot
        // pass as the required one.
        long detectorMode = 1;
        double temperature = 0;
        double voltage = 0;
        Ozm::ThrowIfFailed(GetTemperature(&detectorMode, &temperature, &voltage), VX_TAG, GetLog());
        Ozm::ThrowHrIfFalse(detectorMode == kRequiredDetectorMode, kErrDetectorMode, VX_TAG);

        // With a reference of 25, a voltage of 100 and no correction: 100 * 0.076171875 =
        // 7.6171875, 25 - 7.6171875 = 17.3828125, times 8 is 139.0625. The high offset is then
        // 730.0625, and the fields sent are 139 and 730.
        const double low = (referenceTemperature - voltage * kDetectorVoltageWeight + correction) * 8;
        const double high = low + kHighRangeDistance;
        // The phone keeps both offsets in 16 bits.
        long long lowField = 0, highField = 0;
        // Checked before anything is created or sent, so offsets that do not fit leave the phone's
        // calibration as it was.
        Ozm::ThrowHrIfFalse(RoundedInRange(low, -32768, 65535, &lowField) &&
                                RoundedInRange(high, -32768, 65535, &highField),
                            kErrOutOfRange, VX_TAG);

        // The smart pointer holds the object until the write has succeeded. If Run throws, the
        // object is released and the caller gets none.
        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> data;
        vx::CreateValueObject<CWiMaxTemperatureDetectorCalibrationData>(
            &data, VX_TAG, nullptr, [&](CWiMaxTemperatureDetectorCalibrationData& values) {
                values.SetLogInterface(GetSharedLog());
                // The object keeps the offsets before rounding, while the request below carries
                // the rounded fields.
                values.SetData(low, high, VARIANT_TRUE, voltage, detectorMode);
            });

        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdWriteCalibration);
        request.BeginSubBlocks();
        request.AddSubBlock16(kTemperatureDetectorBlock, 12);
        // The high offset goes first. The cast keeps the two's complement bits, so -5 is sent as
        // 0xFFFB.
        request.AddU16(static_cast<std::uint16_t>(highField));
        request.AddU16(static_cast<std::uint16_t>(lowField));
        request.AddU8(0x01);
        request.AddFill(3);
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        *result = data.Detach();
        return S_OK;
    });
}

namespace {
// The bandwidth code of a test start; false for a bandwidth the phone does not take.
bool BandwidthCode(long bandwidth, unsigned char* code)
{
    // On false *code is not written, so callers must leave before using it.
    switch (bandwidth) {
    case 2: *code = 1; return true;
    case 5: *code = 2; return true;
    default: return false;
    }
}

// Modes 1 and 2 are sent as they are; any other value becomes 0 instead of an error.
unsigned char ModeCode(long mode)
{
    return mode == 1 || mode == 2 ? static_cast<unsigned char>(mode) : 0;
}

// The RX sensitivity report: 0x73 without entries at 28, 0x74 at 36 with three counter pairs.
constexpr unsigned int kRxCountersBlock = 36;
constexpr unsigned char kRxCountersId = 0x74;
// Absolute indexes, one per counter set. Each pair is eight bytes: the total first, then the
// errors.
constexpr unsigned int kCounterPairs[3] = {40, 72, 152};

// Counted from the start of the sub-block, unlike the absolute indexes above.
constexpr unsigned int kTxPowerOffset = 12;
constexpr unsigned int kPaVoltageOffset = 4;
constexpr size_t kConnectionDataBytes = 15;

template <class I, class V>
V ReadProperty(I* object, HRESULT (STDMETHODCALLTYPE I::*getter)(V*), V preset, const char* tag)
{
    // The preset survives when the getter succeeds without writing a value. A failing getter
    // throws, so callers never continue with the preset after an error.
    V value = preset;
    Ozm::ThrowIfFailed((object->*getter)(&value), tag);
    return value;
}
}  // namespace

HRESULT CWiMaxTests::StartRxTest(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode)
{
    CTraceScope trace("CWiMaxTests::StartRxTest", GetLog());
    // Does nothing but add a trace. The antenna test calls SendRxStart directly and so appears in
    // the log under its own name alone.
    return SendRxStart(frequency, bandwidth, preamble, mode);
}

// Starts reception with the given radio settings. An unsupported bandwidth is returned as an error
// before anything is sent; the other failures are thrown.
HRESULT CWiMaxTests::SendRxStart(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode)
{
    unsigned char code = 0;
    if (!BandwidthCode(bandwidth, &code))
        return Error(kErrBandwidth);
    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginRequest(request, kCmdStart);
    request.AddU8(ModeCode(mode));
    request.AddFill(3);
    // From here on the order of the calls is the order of the blocks in the message: 117, 118, 112
    // and then the optional 139.
    request.BeginSubBlocks();
    // The cast to a byte loses nothing, because BandwidthCode lets only 2 and 5 through.
    AddFrequencyBlock(request, static_cast<std::uint32_t>(frequency), static_cast<unsigned char>(bandwidth), code);
    AddBlock118(request);
    AddStartBlock112(request, 0x03);
    if (IsTrue(preamble))
        AddPreambleBlock(request);
    CEktMessage reply(GetLog());
    Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
    // A start is reported as successful only when this check passes too, although the phone has by
    // then accepted the start command.
    Ozm::ThrowIfFailed(GetInternalCalibrationData(1), VX_TAG, GetLog());
    return S_OK;
}

STDMETHODIMP CWiMaxTests::StartRxSensitivityTest(long frequency, VARIANT_BOOL preamble, long mode)
{
    CTraceScope trace("CWiMaxTests::StartRxSensitivityTest", GetLog());
    // This version has no bandwidth parameter and always uses 5.
    return Ozm::MethodBoundary(GetLog(), [&] { return StartRxTest(frequency, 5, preamble, mode); });
}

STDMETHODIMP CWiMaxTests::StartRxSensitivityTest2(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode)
{
    CTraceScope trace("CWiMaxTests::StartRxSensitivityTest2", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] { return StartRxTest(frequency, bandwidth, preamble, mode); });
}

STDMETHODIMP CWiMaxTests::StartAntennaTest(long frequency, long mode, VARIANT_BOOL preamble)
{
    CTraceScope trace("CWiMaxTests::StartAntennaTest", GetLog());
    // Here the mode comes before the preamble flag, the reverse of the sensitivity starts and of
    // SendRxStart, so the arguments change places.
    return Ozm::MethodBoundary(GetLog(), [&] { return SendRxStart(frequency, 5, preamble, mode); });
}

// Reads one report and turns a counter pair into an error ratio. The sample counts are set through
// WithMetrics around the exchange, so the report must be requested inside that lambda.
STDMETHODIMP CWiMaxTests::GetRxSensitivityTestResult(long counterSet, long rssiSampleCount, long berSampleCount,
                                                     IWiMaxRxSensitivityTestData** result)
{
    CTraceScope trace("CWiMaxTests::GetRxSensitivityTestResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        // Must come before the table access, as the set number minus one is the index.
        if (counterSet < 1 || counterSet > 3)
            return Error(kErrCounterSet);
        const unsigned int pair = kCounterPairs[counterSet - 1];
        ATL::CComPtr<IWiMaxRxSensitivityTestData> data;
        WithMetrics(0, static_cast<unsigned short>(rssiSampleCount), 0, static_cast<unsigned short>(berSampleCount), 0,
                    VX_TAG, [&] {
                        EktMessageEx request(kRequestMessage, kResource, GetLog());
                        BeginRequest(request, kCmdReadReport);
                        request.AddFill();
                        CEktMessage reply(GetLog());
                        const std::size_t size = Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
                        const double rssi = I32At(reply, kReportRssiIndex);
                        // Without report blocks there is nothing to decode, so this comes before
                        // the look at the block ids.
                        RequireReportBlocks(request, reply, VX_TAG);
                        // The counters are read at fixed places, so the layout must be the
                        // expected one: a 0x73 block without entries takes 8 bytes from 28, which
                        // puts the 0x74 block at 36. Both counters must have been received as
                        // well; set 3 needs 152 + 8 = 160 bytes.
                        const bool expected = reply.ByteAt(kReportFirstBlock) == kReportRxCounters &&
                                              reply.ByteAt(kRxCountersBlock) == kRxCountersId && pair + 8 <= size;
                        if (!expected)
                            Ozm::ThrowIfFailed(ReportExchange(kErrUnexpectedReply, request, reply), VX_TAG, GetLog());
                        const std::int32_t total = I32At(reply, pair);
                        const std::int32_t errors = I32At(reply, pair + 4);
                        // A total of zero would make the ratio meaningless, so it is thrown under
                        // its own code before the division.
                        if (total == 0)
                            Ozm::ThrowIfFailed(ReportExchange(kErrCounterTotalZero, request, reply), VX_TAG, GetLog());
                        vx::CreateValueObject<CWiMaxRxSensitivityTestData>(
                            &data, VX_TAG, nullptr, [&](CWiMaxRxSensitivityTestData& values) {
                                values.SetLogInterface(GetSharedLog());
                                // The cast comes before the division, which would otherwise be
                                // done in integers: 25 errors of 1000 give 0.025 and not 0. The
                                // raw RSSI counts quarter steps.
                                values.SetData(static_cast<double>(errors) / total, rssi * 0.25);
                            });
                    });
        *result = data.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::GetAntennaTestResult(double* rssi)
{
    CTraceScope trace("CWiMaxTests::GetAntennaTestResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        MeasureRssi(rssi, VX_TAG);
        return S_OK;
    });
}

// What both TX starts read before they build the request.
struct CWiMaxTests::TxStart {
    // Decides how the power is set: 1 puts a TPC block into the start request, 0 sets the
    // attenuation after the start, and other values do neither.
    long powerControlMode = 1;
    long frequency = 0;
    long bandwidth = 5;
    // Filled by BandwidthCode; valid only when ReadTxStart returned true.
    unsigned char code = 0;
    // Stays 0 unless the power control mode is 1.
    double tpcPower = 0.0;
};

// Reads the common settings and checks them before a request exists. False means a bandwidth
// without a code, which the callers turn into kErrBandwidth; a failing getter or a power outside
// the range is thrown.
bool CWiMaxTests::ReadTxStart(IWiMaxTxTestValues* values, TxStart* start)
{
    start->powerControlMode = ReadProperty(values, &IWiMaxTxTestValues::get_PowerControlMode, 1L, VX_TAG);
    start->frequency = ReadProperty(values, &IWiMaxTxTestValues::get_Frequency, 0L, VX_TAG);
    start->bandwidth = ReadProperty(values, &IWiMaxTxTestValues::get_Bandwidth, 5L, VX_TAG);
    if (!BandwidthCode(start->bandwidth, &start->code))
        return false;
    // The power is read and checked only in the mode that sends it, so a bad value does not stop a
    // start that would ignore it. The range also keeps the conversion in AddTpcBlock within its 16
    // bits.
    if (start->powerControlMode == 1) {
        start->tpcPower = ReadProperty(values, &IWiMaxTxTestValues::get_TpcPower, 0.0, VX_TAG);
        // A values object of another kind may hold what its 16 bits cannot carry.
        Ozm::ThrowHrIfFalse(InRange(start->tpcPower, -160, 120), kErrOutOfRange, VX_TAG);
    }
    return true;
}

// Sends the finished request and, in mode 0, sets the attenuation. That has to come second: Run
// throws on a bad status, so the attenuation is set only for a test that has started.
void CWiMaxTests::FinishTxStart(IWiMaxTxTestValues* values, EktMessageEx& request, const TxStart& start)
{
    CEktMessage reply(GetLog());
    Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
    if (start.powerControlMode == 0) {
        const double attenuation = ReadProperty(values, &IWiMaxTxTestValues::get_Attenuation, 0.0, VX_TAG);
        Ozm::ThrowIfFailed(SetTxAttenuation(attenuation), VX_TAG, GetLog());
    }
}

// Starts the test that receives and transmits. It runs inside StartTxTest, which has already
// refused a null values pointer and catches what is thrown here.
HRESULT CWiMaxTests::StartRxTxTest(IWiMaxTxTestValues* values)
{
    CTraceScope trace("CWiMaxTests::StartRxTxTest", GetLog());
    TxStart start;
    if (!ReadTxStart(values, &start))
        return Error(kErrBandwidth);
    // Read before the request is built, so a failing getter means that nothing is sent.
    const bool preamble =
        IsTrue(ReadProperty(values, &IWiMaxTxTestValues::get_UsePreAmble, static_cast<VARIANT_BOOL>(VARIANT_FALSE), VX_TAG));
    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginRequest(request, kCmdStart);
    request.AddU8(1);
    request.AddFill(3);
    request.BeginSubBlocks();
    AddFrequencyBlock(request, static_cast<std::uint32_t>(start.frequency), static_cast<unsigned char>(start.bandwidth),
                      start.code);
    AddBlock118(request);
    AddStartBlock112(request, 0x03);
    // The TPC block goes between 112 and the preamble block; the optional blocks do not change
    // places.
    if (start.powerControlMode == 1)
        AddTpcBlock(request, start.tpcPower);
    if (preamble)
        AddPreambleBlock(request);
    FinishTxStart(values, request, start);
    return S_OK;
}

// Differs from the RX/TX start in more than the command: there is no mode byte with its fill, no
// block 118 and no preamble, block 112 carries 0x01 instead of 0x03, and two further blocks close
// the request.
HRESULT CWiMaxTests::StartTxOfdmTest(IWiMaxTxTestValues* values)
{
    CTraceScope trace("CWiMaxTests::StartTxOfdmTest", GetLog());
    TxStart start;
    if (!ReadTxStart(values, &start))
        return Error(kErrBandwidth);
    const long modulation = ReadProperty(values, &IWiMaxTxTestValues::get_TxModulationType, 1L, VX_TAG);
    EktMessageEx request(kRequestMessage, kResource, GetLog());
    BeginRequest(request, kCmdStartTxOfdm);
    request.BeginSubBlocks();
    AddFrequencyBlock(request, static_cast<std::uint32_t>(start.frequency), static_cast<unsigned char>(start.bandwidth),
                      start.code);
    AddStartBlock112(request, 0x01);
    if (start.powerControlMode == 1)
        AddTpcBlock(request, start.tpcPower);
    // The length includes four header bytes: 4 + 1 + 3 = 8. The same holds for the next block.
    request.AddSubBlock16(0x8A, 8);
    request.AddU8(0x02);
    request.AddFill(3);
    request.AddSubBlock16(0x8C, 8);
    request.AddU8(static_cast<unsigned char>(modulation));
    request.AddFill(3);
    FinishTxStart(values, request, start);
    return S_OK;
}

// Chooses the start by test mode: 1 is the OFDM start, and any other value takes the RX/TX start.
// Both then need the check of the internal calibration data.
STDMETHODIMP CWiMaxTests::StartTxTest(IWiMaxTxTestValues* values)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, VX_TAG);
        const long testMode = ReadProperty(values, &IWiMaxTxTestValues::get_TestMode, 0L, VX_TAG);
        // The starts return an unsupported bandwidth instead of throwing it, so the result has to
        // be tested before going on.
        const HRESULT started = testMode == 1 ? StartTxOfdmTest(values) : StartRxTxTest(values);
        if (FAILED(started))
            return started;
        Ozm::ThrowIfFailed(GetInternalCalibrationData(1), VX_TAG, GetLog());
        return S_OK;
    });
}

// Reads the TX power and the PA voltage from one report. The blocks are found by walking the
// report, so their order does not matter, unlike in the RX result.
STDMETHODIMP CWiMaxTests::GetTxTestResult(IWiMaxTxTestResults** result)
{
    CTraceScope trace("CWiMaxTests::GetTxTestResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        ATL::CComPtr<IWiMaxTxTestResults> data;
        WithMetrics(10, 0, 0, 0, 10, VX_TAG, [&] {
            EktMessageEx request(kRequestMessage, kResource, GetLog());
            BeginRequest(request, kCmdReadReport);
            request.AddFill();
            CEktMessage reply(GetLog());
            const std::size_t size = Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
            RequireReportBlocks(request, reply, VX_TAG);
            // A report without one of the blocks is no error; that value then stays 0.
            double txPower = 0.0;
            double paVoltage = 0.0;
            // Other ids of known size are passed over. If an id occurs twice, the later block
            // wins.
            const HRESULT walked = WalkReport(reply, size, [&](unsigned char id, std::size_t index) {
                const unsigned int at = static_cast<unsigned int>(index);
                if (id == kReportOutlet)
                    txPower = I32At(reply, at + kTxPowerOffset);
                else if (id == kReportPaVoltage)
                    paVoltage = I16At(reply, at + kPaVoltageOffset);
                return S_OK;
            });
            if (FAILED(walked))
                Ozm::ThrowIfFailed(ReportExchange(walked, request, reply), VX_TAG, GetLog());
            vx::CreateValueObject<CWiMaxTxTestResults>(&data, VX_TAG, nullptr, [&](CWiMaxTxTestResults& values) {
                values.SetLogInterface(GetSharedLog());
                // The voltage is the first argument. The power arrives in quarter steps, so a raw
                // 92 is stored as 23, while the voltage is stored as read.
                values.SetData(paVoltage, txPower * 0.25);
            });
        });
        *result = data.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::CreateTxTestValues(IWiMaxTxTestValues** values)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(values != nullptr, kErrNullPointer, VX_TAG);
        // The new object shares this feature's log. Its settings are read back through the
        // interface when StartTxTest is called, so the caller can still change them until then.
        vx::CreateValueObject<CWiMaxTxTestValues>(
            values, VX_TAG, nullptr, [&](CWiMaxTxTestValues& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

STDMETHODIMP CWiMaxTests::SetTxAttenuation(double attenuation)
{
    CTraceScope trace("CWiMaxTests::SetTxAttenuation", GetLog());
    // Qualified for the same reason as in StopTest: without it the method would call itself.
    return CWiMaxCommon<CWiMaxTests>::SetTxAttenuation(attenuation);
}

STDMETHODIMP CWiMaxTests::SetTpc(double first, double second)
{
    CTraceScope trace("CWiMaxTests::SetTpc", GetLog());
    return CWiMaxCommon<CWiMaxTests>::SetTpc(first, second);
}

STDMETHODIMP CWiMaxTests::CreateConnectionParameters(IWiMaxConnectionParameters** parameters)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(parameters != nullptr, kErrNullPointer, VX_TAG);
        vx::CreateValueObject<CWiMaxConnectionParameters>(
            parameters, VX_TAG, nullptr,
            [&](CWiMaxConnectionParameters& created) { created.SetLogInterface(GetSharedLog()); });
        return S_OK;
    });
}

// Sends the network and radio settings in a fixed layout without sub-blocks: two single bytes,
// five 32-bit fields, 15 data bytes, a zero byte and the NSP id, 42 bytes in all from the command
// byte on.
STDMETHODIMP CWiMaxTests::Connect(IWiMaxConnectionParameters* parameters)
{
    CTraceScope trace("CWiMaxTests::Connect", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The connection data are read from the object itself, so it must be one of ours.
        CWiMaxConnectionParameters* own = vx::OwnObjectOf<CWiMaxConnectionParameters>(parameters);
        Ozm::ThrowHrIfFalse(own != nullptr, kErrNullPointer, VX_TAG);
        const long napId = ReadProperty(parameters, &IWiMaxConnectionParameters::get_NapId, 0L, VX_TAG);
        const long napIdMask = ReadProperty(parameters, &IWiMaxConnectionParameters::get_NapIdMask, 0L, VX_TAG);
        const long frequency = ReadProperty(parameters, &IWiMaxConnectionParameters::get_Frequency, 0L, VX_TAG);
        const long bandwidth = ReadProperty(parameters, &IWiMaxConnectionParameters::get_Bandwidth, 5L, VX_TAG);
        const long nspId = ReadProperty(parameters, &IWiMaxConnectionParameters::get_NspId, 0L, VX_TAG);
        // A reference into the caller's object, not a copy, so the object must live until the
        // request is built.
        const std::vector<unsigned char>& data = own->ConnectionData();

        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdConnection);
        // 0 asks for a connection; Disconnect sends 1 with the same command.
        request.AddU8(0);
        // The last field is the bandwidth code: 2 for a bandwidth of 5 and 1 for the others.
        // BandwidthCode is not used here, so no bandwidth is refused. Data beyond 15 bytes are not
        // sent.
        for (long field : {napId, napIdMask, frequency, bandwidth, bandwidth == 5 ? 2L : 1L})
            request.AddU32(static_cast<std::uint32_t>(field));
        // Shorter data are padded with zero bytes.
        for (size_t i = 0; i < kConnectionDataBytes; ++i)
            request.AddU8(i < data.size() ? data[i] : 0);
        request.AddU8(0);
        request.AddU32(static_cast<std::uint32_t>(nspId));
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        return S_OK;
    });
}

// Repeats the layout of Connect with fixed values, so the two must be changed together.
STDMETHODIMP CWiMaxTests::Disconnect()
{
    CTraceScope trace("CWiMaxTests::Disconnect", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdConnection);
        request.AddU8(1);
        // Zeros for the two NAP fields and the frequency, then bandwidth 5 with its code 2.
        for (std::uint32_t field : {0u, 0u, 0u, 5u, 2u})
            request.AddU32(field);
        // Covers the 15 data bytes and the single byte after them, which keeps the last field at
        // the same place as in Connect.
        request.AddFill(static_cast<int>(kConnectionDataBytes) + 1);
        request.AddU32(0);
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        return S_OK;
    });
}
