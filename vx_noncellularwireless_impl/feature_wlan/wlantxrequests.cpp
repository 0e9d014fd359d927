/*
 * Turns the settings of transmitter tests into request bytes. A request opens with the
 * transaction, the message id and a sub id; its fields are then appended in the order they travel,
 * so the order of the append calls is the layout. Values with a fixed set of choices go through
 * code tables, while plain numbers are cut to a byte or written high byte first. Builders that can
 * fail work on a local vector and hand it over only when complete. Burst gains and Gen2 tuning
 * values are written in steps instead: start, append each entry, then finish, which fills up to a
 * multiple of 4.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

#include <iterator>

#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanprotocol.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxiqalignmentvalues.h"

namespace vx {
namespace wlan {

namespace {
// The code of `index` among the first `count` codes of the table (all of them by default).
template <std::size_t N>
bool CodeAt(const unsigned char (&codes)[N], long index, unsigned char* code, std::size_t count = N)
{
    // The sign is tested first, since a negative index cast to unsigned would become a huge
    // number. On failure `code` stays untouched. With a count of 15, data rate 14 gives 0x2C and
    // 15 fails, although the table has a sixteenth entry.
    if (index < 0 || static_cast<unsigned long>(index) >= count)
        return false;
    *code = codes[index];
    return true;
}

// The Yod transmitter knows one data rate and two preamble modes more than the generic one.
const unsigned char kDataRateCodes[] = {0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x25,
                                        0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x67};
// The generic transmitter sees only the front of the table, so codes for Yod alone have to stay at
// the end. An entry's position is the caller's value, and the codes are not continuous (6 gives
// 0x13, 7 gives 0x25), so entries must not be reordered.
constexpr std::size_t kGenericDataRates = 15;
const unsigned char kPreambleCodes[] = {0x0B, 0x0C, 0x6A, 0x6B};
constexpr std::size_t kGenericPreambleModes = 2;
const unsigned char kHtModeCodes[] = {0x68, 0x69};
const unsigned char kGiTypeCodes[] = {0x6C, 0x6D};
const unsigned char kSequenceNumberingCodes[] = {0x09, 0x0A};
const unsigned char kTestLoopCodes[] = {0x14, 0x15, 0x52};
const unsigned char kCarrierSuppressionCodes[] = {0x20, 0x21};

// High byte first, dropping everything above the low 16 bits: 1000 gives 0x03 0xE8. A negative
// long cast by the caller keeps its two's complement form, so -2 gives 0xFF 0xFE.
void AppendU16(std::vector<unsigned char>& out, unsigned long value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// High half first; the second call relies on AppendU16 dropping the upper bits.
void AppendU32(std::vector<unsigned char>& out, unsigned long value)
{
    AppendU16(out, value >> 16);
    AppendU16(out, value);
}

// Fills payload offsets 0 to 2, which are frame bytes 8 to 10, so the first field of a request
// lands in byte 11.
std::vector<unsigned char> Header(unsigned char transaction, unsigned char subId)
{
    return {transaction, kRequestMessageId, subId};
}

// Appends the code of `value`; false, with nothing appended, when the value has none.
bool AppendCode(std::vector<unsigned char>& out, bool (*codeOf)(long, unsigned char*), long value)
{
    unsigned char code = 0;
    if (!codeOf(value, &code))
        return false;
    out.push_back(code);
    return true;
}

// Six bytes of a 12-digit address text; false when the text is not one.
bool AppendMac(std::vector<unsigned char>& out, const std::wstring& text)
{
    // Converted into a local buffer first, so a refused address leaves no partial bytes in `out`.
    unsigned char mac[kMacByteCount];
    if (!MacTextToBytes(text.c_str(), text.size(), mac))
        return false;
    out.insert(out.end(), std::begin(mac), std::end(mac));
    return true;
}
}  // namespace

bool DataRateCode(long dataRate, unsigned char* code)
{
    return CodeAt(kDataRateCodes, dataRate, code, kGenericDataRates);
}
bool PreambleCode(long preambleMode, unsigned char* code)
{
    return CodeAt(kPreambleCodes, preambleMode, code, kGenericPreambleModes);
}
bool YodDataRateCode(long dataRate, unsigned char* code)
{
    return CodeAt(kDataRateCodes, dataRate, code);
}
bool YodPreambleCode(long preambleMode, unsigned char* code)
{
    return CodeAt(kPreambleCodes, preambleMode, code);
}
bool HtModeCode(long htMode, unsigned char* code)
{
    return CodeAt(kHtModeCodes, htMode, code);
}
bool GiTypeCode(long giType, unsigned char* code)
{
    return CodeAt(kGiTypeCodes, giType, code);
}
bool SequenceNumberingCode(long mode, unsigned char* code)
{
    return CodeAt(kSequenceNumberingCodes, mode, code);
}
bool TestLoopCode(long testLoopType, unsigned char* code)
{
    return CodeAt(kTestLoopCodes, testLoopType, code);
}
bool CarrierSuppressionCode(long mode, unsigned char* code)
{
    return CodeAt(kCarrierSuppressionCodes, mode, code);
}

namespace {
using CodeFunction = bool (*)(long, unsigned char*);

// Bytes 8 to 32 of both packet-error-rate requests; the rate and preamble codes by transmitter.
HRESULT AppendTxPerFields(std::vector<unsigned char>& out, const TxPerFields& fields, CodeFunction dataRateCode,
                          CodeFunction preambleCode)
{
    out.push_back(static_cast<unsigned char>(fields.channel));
    if (!AppendCode(out, dataRateCode, fields.dataRate))
        return kErrDataRate;
    if (!AppendCode(out, preambleCode, fields.preambleMode))
        return kErrPreambleMode;
    // Lands in frame bytes 14 and 15, the interval in 16 to 19 and the frame count in 20 to 23. No
    // field widths are sent along, so changing one here would shift every field behind it.
    AppendU16(out, static_cast<unsigned long>(fields.packetLength));
    AppendU32(out, static_cast<unsigned long>(fields.packetInterval));
    AppendU32(out, static_cast<unsigned long>(fields.numberOfFrames));
    if (!AppendMac(out, fields.destinationMacAddress))
        return kErrMacAddress;
    if (!AppendCode(out, SequenceNumberingCode, fields.sequenceNumberingMode))
        return kErrSequenceNumberingMode;
    if (!AppendCode(out, TestLoopCode, fields.testLoopType))
        return kErrTestLoopType;
    if (!AppendCode(out, CarrierSuppressionCode, fields.carrierSuppressionMode))
        return kErrCarrierSuppressionMode;
    return S_OK;
}
}  // namespace

HRESULT BuildTxPerPayload(unsigned char transaction, const TxPerFields& fields, std::vector<unsigned char>* payload)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartTxPer);
    // These code functions refuse data rate 15 and preamble modes 2 and 3, which the Yod builder
    // accepts. After a failure the caller's vector still has its earlier content.
    const HRESULT hr = AppendTxPerFields(out, fields, DataRateCode, PreambleCode);
    if (FAILED(hr))
        return hr;
    *payload = std::move(out);
    return S_OK;
}

std::vector<unsigned char> BuildCarrierWavePayload(unsigned char transaction, long channel)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartCarrierWave);
    out.push_back(static_cast<unsigned char>(channel));
    return out;
}

HRESULT BuildContinuousWavePayload(unsigned char transaction, long channel, long dataRate, long testLoopType,
                                   std::vector<unsigned char>* payload)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartContinuousWave);
    out.push_back(static_cast<unsigned char>(channel));
    if (!AppendCode(out, DataRateCode, dataRate))
        return kErrDataRate;
    // This request has its own code for a bad loop type.
    if (!AppendCode(out, TestLoopCode, testLoopType))
        return kErrContinuousWaveTestLoopType;
    *payload = std::move(out);
    return S_OK;
}

std::vector<unsigned char> BuildStopTxPayload(unsigned char transaction)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStopTx);
    // Fills the field byte, giving the stop request the same four bytes as a simple command.
    out.push_back(0x00);
    return out;
}

std::vector<unsigned char> BuildCommandPayload(unsigned char transaction, unsigned char subId, unsigned char field)
{
    return {transaction, kRequestMessageId, subId, field};
}

std::vector<unsigned char> BuildSetParameterPayload(unsigned char transaction, unsigned char parameterId, long value)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdSetParameter);
    // The length 0x0C counts the sub-block's own id and length bytes: 2, plus the parameter id,
    // five zeros and the four value bytes, make 12. With the four bytes in front the payload has
    // 16.
    out.insert(out.end(), {0x01, kSubBlockParameterValue, kSubBlockParameterValueLength, parameterId, 0, 0, 0, 0, 0});
    // The cast keeps the bit pattern, so -1 travels as four 0xFF bytes.
    AppendU32(out, static_cast<unsigned long>(value));
    return out;
}

HRESULT BuildYodTxPerPayload(unsigned char transaction, const YodTxPerFields& fields,
                             std::vector<unsigned char>* payload)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartTxPer);
    // Only the TxPerFields part is used here. That common part ends at frame byte 32, so the Yod
    // fields start at 33 and the finished payload has 35 bytes.
    HRESULT hr = AppendTxPerFields(out, fields, YodDataRateCode, YodPreambleCode);
    if (FAILED(hr))
        return hr;
    out.push_back(static_cast<unsigned char>(fields.band));
    if (!AppendCode(out, HtModeCode, fields.htMode))
        return kErrHtMode;
    if (!AppendCode(out, GiTypeCode, fields.giType))
        return kErrGiType;
    out.push_back(static_cast<unsigned char>(fields.mcsIndex));
    if (!AppendMac(out, fields.sourceMacAddress))
        return kErrSourceMacAddress;
    *payload = std::move(out);
    return S_OK;
}

// The parameters come as band, then channel, but the channel is written first. Only the low byte
// of `value` travels, so 0x1FF would go out as 0xFF.
std::vector<unsigned char> BuildYodCarrierWavePayload(unsigned char transaction, long band, long channel,
                                                      unsigned long value)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartCarrierWave);
    out.push_back(static_cast<unsigned char>(channel));
    out.push_back(static_cast<unsigned char>(band));
    out.push_back(static_cast<unsigned char>(value));
    out.insert(out.end(), {0x00, 0x00});
    return out;
}

HRESULT BuildYodContinuousWavePayload(unsigned char transaction, const YodContinuousWaveFields& fields,
                                      std::vector<unsigned char>* payload)
{
    std::vector<unsigned char> out = Header(transaction, kSubIdStartContinuousWave);
    out.push_back(static_cast<unsigned char>(fields.channel));
    if (!AppendCode(out, YodDataRateCode, fields.dataRate))
        return kErrDataRate;
    // Unlike BuildContinuousWavePayload, this form reports a bad loop type with the same code as
    // the packet-error-rate requests.
    if (!AppendCode(out, TestLoopCode, fields.testLoopType))
        return kErrTestLoopType;
    out.push_back(static_cast<unsigned char>(fields.band));
    if (!AppendCode(out, HtModeCode, fields.htMode))
        return kErrHtMode;
    if (!AppendCode(out, GiTypeCode, fields.giType))
        return kErrGiType;
    out.push_back(static_cast<unsigned char>(fields.mcsIndex));
    if (!AppendCode(out, YodPreambleCode, fields.preambleMode))
        return kErrPreambleMode;
    out.push_back(static_cast<unsigned char>(fields.powerLevel));
    AppendU32(out, static_cast<unsigned long>(fields.packetInterval));
    if (!AppendCode(out, CarrierSuppressionCode, fields.carrierSuppressionMode))
        return kErrCarrierSuppressionMode;
    // Brings the payload from 17 to 20 bytes.
    out.insert(out.end(), {0x00, 0x00, 0x00});
    *payload = std::move(out);
    return S_OK;
}

// Call this before AppendTxIqSubBlock, which casts the values without testing them.
HRESULT CheckTxIqFields(const TxIqFields& fields)
{
    if (!IsIqChannel(fields.channel))
        return kErrChannel;
    if (!IsIq16BitValue(fields.iOffset))
        return kErrIqIOffset;
    if (!IsIq16BitValue(fields.qOffset))
        return kErrIqQOffset;
    if (!IsIq16BitValue(fields.phase))
        return kErrIqPhase;
    if (!IsIq16BitValue(fields.gain))
        return kErrIqGain;
    return S_OK;
}

void AppendTxIqSubBlock(std::vector<unsigned char>& out, const TxIqFields& fields)
{
    // These four bytes and the four 16-bit values make up the 12 bytes that the length announces,
    // so another value would need a new length constant.
    out.insert(out.end(), {kSubBlockTxIqAlignmentValues, kSubBlockTxIqAlignmentValuesLength,
                           static_cast<unsigned char>(fields.channel), 0x00});
    for (long value : {fields.iOffset, fields.qOffset, fields.phase, fields.gain})
        AppendU16(out, static_cast<unsigned long>(value));
}

namespace {
// Offset 3 holds 0x01 and offset 4 the sub-block id, which puts the length at 5. FinishBurstGains
// reads it back from there, so this must follow any change to the bytes in front.
constexpr std::size_t kBurstGainsLengthAt = 5;
// id, length and count
constexpr unsigned long kBurstGainsHeaderSize = 3;
}  // namespace

std::vector<unsigned char> BurstGainsPayloadHeader(unsigned char transaction, unsigned long gainCount)
{
    // Rounds up to a multiple of 4: two gains give (3 + 2 + 3) & ~3 = 8, hence a payload of 12
    // bytes of which three are fill. The result has to fit the single length byte;
    // kBurstMaxGainCount gains give 20.
    const unsigned long length = (kBurstGainsHeaderSize + gainCount + 3) & ~3ul;
    std::vector<unsigned char> out = Header(transaction, kSubIdSetParameter);
    out.reserve(4 + length);
    out.insert(out.end(), {0x01, kSubBlockBurstRfGains, static_cast<unsigned char>(length),
                           static_cast<unsigned char>(gainCount)});
    return out;
}

void AppendBurstGain(std::vector<unsigned char>& out, long gain)
{
    out.push_back(static_cast<unsigned char>(gain));
}

void FinishBurstGains(std::vector<unsigned char>& out)
{
    // Sizes the payload by the announced length, not by what was appended: missing gains become
    // zeros and a surplus is cut off. AppendBurstGain must therefore have run exactly `gainCount`
    // times.
    out.resize(4 + out[kBurstGainsLengthAt], 0x00);
}

namespace {
constexpr HRESULT kErrGen2PointCount = static_cast<HRESULT>(0x84173026);
constexpr HRESULT kErrGen2DataLength = static_cast<HRESULT>(0x84173027);
constexpr HRESULT kErrGen2PointCountDiffers = static_cast<HRESULT>(0x84173028);
constexpr long kGen2LastPointCount = 255;

// Payload offsets (frame offset less 8) of the Gen2 sub-block's fields.
constexpr std::size_t kGen2SubBlockLengthAt = 6;
// This length covers the data alone, while the one at offset 6 also counts the sub-block header
// and the fill.
constexpr std::size_t kGen2DataLengthAt = 8;
constexpr std::size_t kGen2PointCountAt = 17;
// What the sub-block holds beyond its data: id, 0x00, its length, the data length.
constexpr unsigned long kGen2SubBlockHeaderSize = 6;

// Overwrites bytes already present and does not grow the vector, so `at + 1` must lie inside it.
void PutU16At(std::vector<unsigned char>& out, std::size_t at, unsigned long value)
{
    out[at] = static_cast<unsigned char>(value >> 8);
    out[at + 1] = static_cast<unsigned char>(value);
}
}  // namespace

// Replaces what `payload` held and keeps a reference to it, so the vector must outlive the writer.
// `channelCount` has to match the number of BeginChannel calls, because both lengths are computed
// from it before the channels are counted by anything else.
CGen2TxTuningPayload::CGen2TxTuningPayload(std::vector<unsigned char>* payload, unsigned char transaction,
                                           const Gen2TxTuningLimits& limits, long channelCount)
    : m_out(*payload), m_channelCount(static_cast<unsigned long>(channelCount))
{
    m_out = Header(transaction, kSubIdWriteDataItem);
    // The last four zeros are placeholders for the sub-block length, written by Finish, and the
    // data length, written by the first BeginChannel.
    m_out.insert(m_out.end(), {0x01, kSubBlockGen2TxTuningValues, 0x00, 0x00, 0x00, 0x00, 0x00});
    for (long value : {limits.rfPowerLimitOfdmBpsk, limits.rfPowerLimitOfdmQpsk, limits.rfPowerLimitOfdm16Qam,
                       limits.rfPowerLimitOfdm64Qam, limits.rfPowerLimitBarkerCck, limits.detectorGain})
        m_out.push_back(static_cast<unsigned char>(value));
    m_out.push_back(static_cast<unsigned char>(channelCount));
    m_out.push_back(0x00);  // the point count, once the first channel is read
}

HRESULT CGen2TxTuningPayload::BeginChannel(long pointCount, long frequency)
{
    // The first channel fixes the point count for the whole block, which has room for just one. If
    // its count is refused, m_pointCount stays -1 and nothing is written.
    if (m_pointCount < 0) {
        if (pointCount < 1 || pointCount > kGen2LastPointCount)
            return kErrGen2PointCount;
        // With 13 channels, 25 points give 8 + 13 * 152 = 1984 bytes and pass, while 26 give 2062
        // and are refused.
        const unsigned long dataLength = Gen2DataLength(m_channelCount, static_cast<unsigned long>(pointCount));
        if (dataLength > kGen2MaxDataLength)
            return kErrGen2DataLength;
        m_pointCount = pointCount;
        m_out[kGen2PointCountAt] = static_cast<unsigned char>(pointCount);
        PutU16At(m_out, kGen2DataLengthAt, dataLength);
        // Room for the whole block and up to three fill bytes, so adding the announced points
        // causes no reallocation.
        m_out.reserve(4 + kGen2SubBlockHeaderSize + dataLength + 3);
    } else if (pointCount != m_pointCount) {
        return kErrGen2PointCountDiffers;
    }
    AppendU16(m_out, static_cast<unsigned long>(frequency));
    return S_OK;
}

void CGen2TxTuningPayload::AddPoint(long rfPower, long paDetectorValue, long powerControlValue)
{
    // Three 16-bit values are the 6 bytes per point in Gen2ChannelEntrySize; a further value would
    // have to be counted there too.
    AppendU16(m_out, static_cast<unsigned long>(rfPower));
    AppendU16(m_out, static_cast<unsigned long>(paDetectorValue));
    AppendU16(m_out, static_cast<unsigned long>(powerControlValue));
}

void CGen2TxTuningPayload::Finish()
{
    // Needs a successful BeginChannel first: with the point count still at -1 the computed size
    // would be meaningless.
    const unsigned long dataLength = Gen2DataLength(m_channelCount, static_cast<unsigned long>(m_pointCount));
    const unsigned long subBlockLength = (dataLength + kGen2SubBlockHeaderSize + 3) & ~3ul;
    // One channel with one point has a data length of 16, so the sub-block takes (16 + 6 + 3) & ~3
    // = 24 bytes and the payload 28, the last two being fill. Points beyond the announced number
    // would be cut off here.
    m_out.resize(4 + subBlockLength, 0x00);
    PutU16At(m_out, kGen2SubBlockLengthAt, subBlockLength);
}

}  // namespace wlan
}  // namespace vx
