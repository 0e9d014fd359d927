#include "vx_noncellularwireless_impl/feature_wimax/wimaxtests.h"

#include <cstdio>
#include <cwctype>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxconnection.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxresults.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxvalueaccess.h"

using namespace vx::wimax;
using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

#define VX_TAG VX_WIMAX_TAG("wimaxtests.cpp")

namespace {
// Reply of command 26.
constexpr unsigned int kInfoText1 = 12;
constexpr unsigned int kInfoText2 = 44;
constexpr unsigned int kDeviceAddress = 76;
constexpr unsigned int kLockNonce = 82;
constexpr unsigned int kNvmVersion = 90;
constexpr unsigned int kInfoText3 = 92;
constexpr unsigned int kInfoTextLength = 32;
constexpr unsigned int kDeviceAddressLength = 6;
constexpr unsigned int kLockNonceLength = 8;
constexpr unsigned int kNvmVersionLength = 2;
constexpr unsigned int kBootIoResult = 12;

// The temperature detector: the detector voltage's weight, the distance of the high range.
constexpr double kDetectorVoltageWeight = 0.001953125 * 39;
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
    const std::size_t available = size > offset ? size - offset : 0;
    return EktMessageEx::ReadString(reply, static_cast<int>(offset),
                                    static_cast<int>(available < count ? available : count));
}

bool IsMacAddressText(BSTR text)
{
    if (!text || SysStringLen(text) != kMacAddressDigits)
        return false;
    for (unsigned int i = 0; i < kMacAddressDigits; ++i) {
        if (!std::iswxdigit(text[i]) || text[i] > 0x7F)
            return false;
    }
    return true;
}
}  // namespace

CWiMaxTests::CWiMaxTests() : CWiMaxCommon<CWiMaxTests>(this) {}

void CWiMaxTests::FinalRelease()
{
    ReleaseProductDetection();
    ReleaseAllStreams();
}

void CWiMaxTests::InitializeFeature()
{
    InitializeWiMaxFeature();
}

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
    return CWiMaxCommon<CWiMaxTests>::StopTest();
}

STDMETHODIMP CWiMaxTests::put_Timeout(long milliseconds)
{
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
        Ozm::ThrowHrIfFalse(IsMacAddressText(address), kErrOutOfRange, VX_TAG);
        unsigned char bytes[6] = {};
        Ozm::ThrowIfFailed(ParseMacAddressString(address, SysStringLen(address), bytes), VX_TAG);
        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdWriteMacAddress);
        request.AddU8(1);
        for (unsigned char byte : bytes)
            request.AddU8(byte);
        request.AddFill(2);
        CEktMessage reply(GetLog());
        Run(request, reply, m_timeout, kStatusAt18, VX_TAG);
        return S_OK;
    });
}

std::string CWiMaxTests::HexText(const char* traceName, CMessage& reply, unsigned int first, unsigned int count)
{
    CTraceScope trace(traceName, GetLog());
    std::string text;
    text.reserve(2 * count);
    for (unsigned int i = 0; i < count; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", reply.ByteAt(first + i));
        text += digits;
    }
    return text;
}

std::string CWiMaxTests::MakeDeviceAddressString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeDeviceAddressString", reply, kDeviceAddress, kDeviceAddressLength);
}

std::string CWiMaxTests::MakeLockNonceString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeLockNonceString", reply, kLockNonce, kLockNonceLength);
}

std::string CWiMaxTests::MakeNvmVersionString(CMessage& reply)
{
    return HexText("CWiMaxTests::MakeNvmVersionString", reply, kNvmVersion, kNvmVersionLength);
}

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
        const std::size_t size = Run(request, reply, m_timeout, kStatusAt11, VX_TAG);
        const std::string text =
            size >= kDeviceAddress + kDeviceAddressLength ? MakeDeviceAddressString(reply) : std::string();
        *address = AnsiToBstr(text);
        return S_OK;
    });
}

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
        Run(request, reply, m_timeout, kNoStatusCheck, VX_TAG);
        // The value counts even when the status reports a failure.
        *result = static_cast<long>(vx::wimax::U32At(reply, kBootIoResult));
        Ozm::ThrowIfFailed(CheckResponse(reply, kStatusAt11), VX_TAG, GetLog());
        return S_OK;
    });
}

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

STDMETHODIMP CWiMaxTests::CalibrateTemperatureDetector(double referenceTemperature, long correction,
                                                       IWiMaxTemperatureDetectorCalibrationData** result)
{
    CTraceScope trace("CWiMaxTests::CalibrateTemperatureDetector", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        Ozm::ThrowIfFailed(StartCalibration(0, 0), VX_TAG, GetLog());
        Ozm::ThrowIfFailed(GetInternalCalibrationData(0), VX_TAG, GetLog());
        long detectorMode = 1;
        double temperature = 0;
        double voltage = 0;
        Ozm::ThrowIfFailed(GetTemperature(&detectorMode, &temperature, &voltage), VX_TAG, GetLog());
        Ozm::ThrowHrIfFalse(detectorMode == kRequiredDetectorMode, kErrDetectorMode, VX_TAG);

        const double low = (referenceTemperature - voltage * kDetectorVoltageWeight + correction) * 8;
        const double high = low + kHighRangeDistance;
        // The phone keeps both offsets in 16 bits.
        long long lowField = 0, highField = 0;
        Ozm::ThrowHrIfFalse(RoundedInRange(low, -32768, 65535, &lowField) &&
                                RoundedInRange(high, -32768, 65535, &highField),
                            kErrOutOfRange, VX_TAG);

        ATL::CComPtr<IWiMaxTemperatureDetectorCalibrationData> data;
        vx::CreateValueObject<CWiMaxTemperatureDetectorCalibrationData>(
            &data, VX_TAG, nullptr, [&](CWiMaxTemperatureDetectorCalibrationData& values) {
                values.SetLogInterface(GetSharedLog());
                values.SetData(low, high, VARIANT_TRUE, voltage, detectorMode);
            });

        EktMessageEx request(kRequestMessage, kResource, GetLog());
        BeginRequest(request, kCmdWriteCalibration);
        request.BeginSubBlocks();
        request.AddSubBlock16(kTemperatureDetectorBlock, 12);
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

// The RX and TX tests and the network connection are not built yet.
STDMETHODIMP CWiMaxTests::StartRxSensitivityTest(long, VARIANT_BOOL, long) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::GetRxSensitivityTestResult(long, long, long, IWiMaxRxSensitivityTestData**)
{
    return E_NOTIMPL;
}
STDMETHODIMP CWiMaxTests::StartAntennaTest(long, long, VARIANT_BOOL) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::GetAntennaTestResult(double*) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::StartTxTest(IWiMaxTxTestValues*) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::GetTxTestResult(IWiMaxTxTestResults**) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::CreateTxTestValues(IWiMaxTxTestValues**) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::SetTxAttenuation(double) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::SetTpc(double, double) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::CreateConnectionParameters(IWiMaxConnectionParameters**) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::Connect(IWiMaxConnectionParameters*) { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::Disconnect() { return E_NOTIMPL; }
STDMETHODIMP CWiMaxTests::StartRxSensitivityTest2(long, long, VARIANT_BOOL, long) { return E_NOTIMPL; }
