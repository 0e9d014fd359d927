// The WiMAX server's request scheme: message 0x68 to resource 0x58 with a command byte, reply
// 0x69; the codes, the request sub-blocks, and the readers of the status and report sub-blocks.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>

#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/ozmmessage.h"

namespace vx {
namespace wimax {

constexpr unsigned char kResource = 0x58;
constexpr unsigned char kRequestMessage = 0x68;
constexpr unsigned char kReplyMessage = 0x69;

// Command bytes (byte 10 of a request).
constexpr unsigned char kCmdStopTest = 0;
constexpr unsigned char kCmdConfigMetrics = 4;
constexpr unsigned char kCmdReadReport = 6;
constexpr unsigned char kCmdReadTemperature = 8;
constexpr unsigned char kCmdStart = 10;
constexpr unsigned char kCmdStartCalibration = 12;
constexpr unsigned char kCmdInternalCalibrationData = 14;
constexpr unsigned char kCmdSetTpc = 16;
constexpr unsigned char kCmdWriteCalibration = 24;
constexpr unsigned char kCmdReadDeviceInfo = 26;
constexpr unsigned char kCmdLineConnectivity = 30;
constexpr unsigned char kCmdWriteMacAddress = 34;
constexpr unsigned char kCmdWriteNvmImage = 44;
constexpr unsigned char kCmdSlowClockConnectivity = 46;
constexpr unsigned char kCmdStartTxOfdm = 48;
constexpr unsigned char kCmdBootIo = 56;
constexpr unsigned char kCmdSetTxAttenuation = 58;
constexpr unsigned char kCmdConnection = 66;

// Every feature object starts with both of its time-outs at this.
constexpr DWORD kDefaultTimeoutMs = 15000;

// CheckResponse offsets: the status byte is message byte 9 + offset.
constexpr int kStatusAt11 = 2;
constexpr int kStatusAt18 = 9;
constexpr int kStatusAt19 = 10;

// HRESULTs of the feature.
constexpr HRESULT kErrCalibrationMode = static_cast<HRESULT>(0x84176003);
constexpr HRESULT kErrStatusBlock121 = static_cast<HRESULT>(0x84176004);
constexpr HRESULT kErrStatusBlock = static_cast<HRESULT>(0x84176005);
constexpr HRESULT kErrStatusFailure0 = static_cast<HRESULT>(0x84176006);
constexpr HRESULT kErrStatusFailure1 = static_cast<HRESULT>(0x84176007);
constexpr HRESULT kErrStatusFailure2 = static_cast<HRESULT>(0x84176008);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84176009);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x8417600A);
constexpr HRESULT kErrStatus64 = static_cast<HRESULT>(0x8417600B);
constexpr HRESULT kErrStatus4 = static_cast<HRESULT>(0x8417600C);
constexpr HRESULT kErrOutOfRange = static_cast<HRESULT>(0x8417600D);
constexpr HRESULT kErrDetectorMode = static_cast<HRESULT>(0x8417600F);
constexpr HRESULT kErrStatusBlock129 = static_cast<HRESULT>(0x84176010);
constexpr HRESULT kErrStatusBlock128 = static_cast<HRESULT>(0x84176011);
constexpr HRESULT kErrNoEntries = static_cast<HRESULT>(0x84176012);
constexpr HRESULT kErrCounterTotalZero = static_cast<HRESULT>(0x84176013);
constexpr HRESULT kErrCounterSet = static_cast<HRESULT>(0x84176014);
constexpr HRESULT kErrNoReportBlocks = static_cast<HRESULT>(0x84176015);
constexpr HRESULT kErrRxOffsetMode3 = static_cast<HRESULT>(0x84176016);
constexpr HRESULT kErrEntryMode = static_cast<HRESULT>(0x84176017);
constexpr HRESULT kErrStatus94 = static_cast<HRESULT>(0x84176018);
constexpr HRESULT kErrBandwidth = static_cast<HRESULT>(0x84176019);

// The HRESULT of a reply status byte: S_OK for 0.
HRESULT StatusResult(unsigned char status);

// Report of command 6.
constexpr unsigned int kReportRssiIndex = 16;
constexpr unsigned int kReportCountIndex = 27;
constexpr unsigned int kReportFirstBlock = 28;
constexpr unsigned char kReportOutlet = 0x71;
constexpr unsigned char kReportChainGain = 0x72;
constexpr unsigned char kReportRxCounters = 0x73;
constexpr unsigned char kReportPaVoltage = 0x7F;

// Reads of received bytes by absolute index; a read past the end gives 0 (and lengthens the
// message, as every read of a reply does).
std::int32_t I32At(Ozm::Communication::CMessage& message, unsigned int index);
std::int16_t I16At(Ozm::Communication::CMessage& message, unsigned int index);
std::uint32_t U32At(Ozm::Communication::CMessage& message, unsigned int index);

// The report sub-blocks: calls visit(id, index) for each of `count` sub-blocks from byte 28,
// each inside the first `size` bytes of the reply. S_OK after all, kErrUnexpectedReply at an id
// without a known size or a sub-block the reply does not hold whole; visit returning a failure
// ends the walk with it.
template <class Visit>
HRESULT WalkReport(Ozm::Communication::CMessage& reply, std::size_t size, Visit&& visit);
// Size of the report sub-block at `index`, 0 when its id has none or it is not held whole.
std::size_t ReportBlockSize(Ozm::Communication::CMessage& reply, std::size_t size, std::size_t index);

// The status sub-blocks of command 14 from the count byte at `countIndex`, inside the first
// `size` bytes: S_OK or the first failure's code.
HRESULT WalkStatusBlocks(Ozm::Communication::CMessage& reply, std::size_t size, std::size_t countIndex);

// Rounding half away from zero.
double RoundHalfAwayFromZero(double value);
// R(value) when it is finite and lies in [low, high] after rounding.
bool RoundedInRange(double value, long long low, long long high, long long* rounded);
// value in [low, high]; NaN is never inside.
inline bool InRange(double value, double low, double high) { return value >= low && value <= high; }

// Fields of the calibration writes: a value its field cannot carry (one byte -128..255, 16 bits
// -32768..65535, after rounding half away from zero or truncation), NaN or an infinity is thrown
// as 0x8417600D with `tag`; the result is the field's bits in two's complement.
unsigned char ByteField(double value, const char* tag);
std::uint16_t WordField(double value, const char* tag);
std::uint16_t TruncatedWordField(double value, const char* tag);

// Request builders. A request starts with its command byte.
void BeginRequest(EktMessageEx& request, unsigned char command);
// Sub-block 117: frequency, 0x01, 0x01, bandwidth value and code.
void AddFrequencyBlock(EktMessageEx& request, std::uint32_t frequency, unsigned char bandwidth, unsigned char code);
// Sub-block 118: 0x01, 3 fill.
void AddBlock118(EktMessageEx& request);
// Sub-block 112 of a start: six 16-bit zeros, `kind` (0x03, or 0x01 for the OFDM test), 0x01, 2 fill.
void AddStartBlock112(EktMessageEx& request, unsigned char kind);
// Sub-block 139: 0x01, 15 fill.
void AddPreambleBlock(EktMessageEx& request);
// Sub-block 119: TPC power (16 bits), 0x19, 1 fill.
void AddTpcBlock(EktMessageEx& request, double tpcPower);
// Command 10 with the mode byte, 3 fill, the count, 117 (bandwidth 5), 118, 112 and, when
// asked, 139.
void BuildCalibrationStart(EktMessageEx& request, unsigned char modeByte, std::uint32_t frequency, bool preamble);
// VARIANT_TRUE only; every other value is false.
inline bool IsTrue(VARIANT_BOOL value) { return value == VARIANT_TRUE; }

template <class Visit>
HRESULT WalkReport(Ozm::Communication::CMessage& reply, std::size_t size, Visit&& visit)
{
    const unsigned int count = kReportCountIndex < size ? reply.ByteAt(kReportCountIndex) : 0;
    std::size_t index = kReportFirstBlock;
    for (unsigned int block = 0; block < count; ++block) {
        const std::size_t blockSize = ReportBlockSize(reply, size, index);
        if (blockSize == 0)
            return kErrUnexpectedReply;
        const HRESULT hr = visit(reply.ByteAt(static_cast<unsigned int>(index)), index);
        if (FAILED(hr))
            return hr;
        index += blockSize;
    }
    return S_OK;
}

}  // namespace wimax
}  // namespace vx
