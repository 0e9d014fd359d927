// Payloads (frame bytes 8 onward) of the transmitter test-mode requests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vx {
namespace wlan {

constexpr unsigned char kSubIdStartCarrierWave = 0x2A;
constexpr unsigned char kSubIdStartContinuousWave = 0x2C;
constexpr unsigned char kSubIdStartTxPer = 0x2E;
constexpr unsigned char kSubIdStopTx = 0x30;

// What StartTxPer reads from its parameter object.
struct TxPerFields {
    long channel = 0;
    long packetLength = 0;
    long packetInterval = 0;
    long numberOfFrames = 0;
    long dataRate = 0;
    long preambleMode = 0;
    long sequenceNumberingMode = 0;
    long carrierSuppressionMode = 0;
    long testLoopType = 0;
    std::wstring destinationMacAddress;
};

// Codes of the fields; false when the value has no code.
bool DataRateCode(long dataRate, unsigned char* code);
bool PreambleCode(long preambleMode, unsigned char* code);
bool SequenceNumberingCode(long mode, unsigned char* code);
bool TestLoopCode(long testLoopType, unsigned char* code);
bool CarrierSuppressionCode(long mode, unsigned char* code);

// Each builder fills `payload` and returns S_OK, or returns the code of the first field that
// cannot be coded (the payload is then incomplete and must not be sent).
HRESULT BuildTxPerPayload(unsigned char transaction, const TxPerFields& fields, std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildCarrierWavePayload(unsigned char transaction, long channel);
HRESULT BuildContinuousWavePayload(unsigned char transaction, long channel, long dataRate, long testLoopType,
                                   std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildStopTxPayload(unsigned char transaction);

}  // namespace wlan
}  // namespace vx
