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

// Transmitter settings: simple commands with the value in byte 11.
constexpr unsigned char kSubIdSetPowerLevel = 0x12;
constexpr unsigned char kSubIdGetDacValue = 0x16;
constexpr unsigned char kSubIdSetDacValue = 0x18;
constexpr unsigned char kSubIdGetAdcValue = 0x1A;
constexpr unsigned char kSubIdSetAdcValue = 0x1C;

// Request families of the test server.
constexpr unsigned char kSubIdReadDataItem = 0x32;
constexpr unsigned char kSubIdWriteDataItem = 0x34;
constexpr unsigned char kSubIdAlignTxIq = 0x38;
constexpr unsigned char kSubIdGetParameter = 0x3A;
constexpr unsigned char kSubIdSetParameter = 0x3C;
constexpr unsigned char kSubIdStartTxBurst = 0x3E;

// Transmitter parameters (get and set parameter) and their sub-blocks.
constexpr unsigned char kParameterUsedTxIqAlignment = 0x53;
constexpr unsigned char kParameterDetector = 0x54;
constexpr unsigned char kParameterLadderControl = 0x55;
constexpr unsigned char kParameterPowerControl = 0x57;
constexpr unsigned char kParameterBurstDetectorValues = 0x58;
constexpr unsigned char kSubBlockParameterValue = 0x50;
constexpr unsigned char kSubBlockParameterValueLength = 0x0C;
constexpr unsigned char kSubBlockBurstDetectorValues = 0x51;
constexpr unsigned char kSubBlockBurstRfGains = 0x52;

// Data items (read and write data item) and their sub-blocks.
constexpr unsigned char kItemGen2TxTuningValues = 0x22;
constexpr unsigned char kItemTxIqAlignmentValues = 0x24;
constexpr unsigned char kSubBlockGen2TxTuningValues = 0x46;
constexpr unsigned char kSubBlockTxIqAlignmentValues = 0x48;
constexpr unsigned char kSubBlockTxIqAlignmentValuesLength = 0x0C;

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

// What the Yod StartTxPer reads beyond the generic fields.
struct YodTxPerFields : TxPerFields {
    long band = 0;
    long htMode = 0;
    long giType = 0;
    long mcsIndex = 0;
    std::wstring sourceMacAddress;
};

// What the Yod StartTxContinuousWave reads from its parameter object.
struct YodContinuousWaveFields {
    long channel = 0;
    long dataRate = 0;
    long testLoopType = 0;
    long band = 0;
    long htMode = 0;
    long giType = 0;
    long mcsIndex = 0;
    long preambleMode = 0;
    long powerLevel = 0;
    long packetInterval = 0;
    long carrierSuppressionMode = 0;
};

// Codes of the fields; false when the value has no code.
bool DataRateCode(long dataRate, unsigned char* code);
bool PreambleCode(long preambleMode, unsigned char* code);
bool SequenceNumberingCode(long mode, unsigned char* code);
bool TestLoopCode(long testLoopType, unsigned char* code);
bool CarrierSuppressionCode(long mode, unsigned char* code);
// The Yod transmitter's: data rates 0 to 15, preamble modes 0 to 3, and its own two fields.
bool YodDataRateCode(long dataRate, unsigned char* code);
bool YodPreambleCode(long preambleMode, unsigned char* code);
bool HtModeCode(long htMode, unsigned char* code);
bool GiTypeCode(long giType, unsigned char* code);

// Each builder fills `payload` and returns S_OK, or returns the code of the first field that
// cannot be coded (the payload is then incomplete and must not be sent).
HRESULT BuildTxPerPayload(unsigned char transaction, const TxPerFields& fields, std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildCarrierWavePayload(unsigned char transaction, long channel);
HRESULT BuildContinuousWavePayload(unsigned char transaction, long channel, long dataRate, long testLoopType,
                                   std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildStopTxPayload(unsigned char transaction);

// transaction, 0x54, sub id, one field byte: the simple commands, get parameter (the parameter
// id), read data item (the item id), IQ alignment and burst start (the channel).
std::vector<unsigned char> BuildCommandPayload(unsigned char transaction, unsigned char subId, unsigned char field);
// Set parameter with one 0x50 sub-block carrying all 32 bits of the value.
std::vector<unsigned char> BuildSetParameterPayload(unsigned char transaction, unsigned char parameterId, long value);

// The Yod transmitter's forms of the three starts; `value` is the carrier wave's third value
// (0 for the two-value form).
HRESULT BuildYodTxPerPayload(unsigned char transaction, const YodTxPerFields& fields,
                             std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildYodCarrierWavePayload(unsigned char transaction, long band, long channel,
                                                      unsigned long value);
HRESULT BuildYodContinuousWavePayload(unsigned char transaction, const YodContinuousWaveFields& fields,
                                      std::vector<unsigned char>* payload);

// What the transmitter reads from an IQ alignment values object; a value not delivered is 0.
struct TxIqFields {
    long channel = 0;
    long iOffset = 0;
    long qOffset = 0;
    long phase = 0;
    long gain = 0;
};
// S_OK, or the code of the first value (in the order of the fields) that cannot be sent.
HRESULT CheckTxIqFields(const TxIqFields& fields);
// The 12-byte 0x48 sub-block: id, length, channel, 0x00, then the four values as 16 bits.
void AppendTxIqSubBlock(std::vector<unsigned char>& out, const TxIqFields& fields);

// Set parameter with one 0x52 sub-block: the gain count, then the gains, filled with zeros to
// a multiple of 4 (its length counts its header).
constexpr unsigned long kBurstMaxGainCount = 16;
std::vector<unsigned char> BurstGainsPayloadHeader(unsigned char transaction, unsigned long gainCount);
void AppendBurstGain(std::vector<unsigned char>& out, long gain);
void FinishBurstGains(std::vector<unsigned char>& out);

// The six single values of the Gen2 TX tuning values, in the order they travel.
struct Gen2TxTuningLimits {
    long rfPowerLimitOfdmBpsk = 0;
    long rfPowerLimitOfdmQpsk = 0;
    long rfPowerLimitOfdm16Qam = 0;
    long rfPowerLimitOfdm64Qam = 0;
    long rfPowerLimitBarkerCck = 0;
    long detectorGain = 0;
};

constexpr long kGen2FirstChannelCount = 1;
constexpr long kGen2LastChannelCount = 13;
constexpr unsigned long kGen2MaxDataLength = 2000;
// Bytes of one channel entry with `points` points, and the data length of the whole block.
constexpr unsigned long Gen2ChannelEntrySize(unsigned long points)
{
    return 2 + 6 * points;
}
constexpr unsigned long Gen2DataLength(unsigned long channels, unsigned long points)
{
    return 8 + channels * Gen2ChannelEntrySize(points);
}

// Writes data item 0x22 (one 0x46 sub-block) into the payload as its channels are read:
//   CGen2TxTuningPayload writer(payload, transaction, limits, channelCount);
//   for each channel: BeginChannel(pointCount, frequency), then AddPoint for each point;
//   Finish();
// BeginChannel returns the code of a point count that cannot be written (0x84173026 for the
// first channel outside 1 to 255, 0x84173027 for a data length above 2000, 0x84173028 for a later
// channel whose count differs from the first's); the payload must not be sent then.
class CGen2TxTuningPayload {
public:
    CGen2TxTuningPayload(std::vector<unsigned char>* payload, unsigned char transaction,
                         const Gen2TxTuningLimits& limits, long channelCount);
    HRESULT BeginChannel(long pointCount, long frequency);
    void AddPoint(long rfPower, long paDetectorValue, long powerControlValue);
    // Pads the sub-block to a multiple of 4 and writes its length.
    void Finish();

private:
    std::vector<unsigned char>& m_out;
    unsigned long m_channelCount;
    long m_pointCount = -1;  // of the first channel; -1 before it
};

}  // namespace wlan
}  // namespace vx
