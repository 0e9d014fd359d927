/*
 * Builds the request payloads of the receiver tests and takes their replies apart. The payload
 * builders are free functions without shared state: the caller brings the transaction number and
 * sends the bytes, and the builders do not check band or channel, for which the two range
 * functions are there. The packet-error-rate, RSSI result and tuning replies are decoded from
 * fixed byte positions. The RSSI reading is a whole exchange instead: ReadRssiReading builds and
 * sends it, and DecodeRssiReading checks the ids and the status against the caller's table before
 * it touches the value.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxrequests.h"

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanprotocol.h"

namespace vx {
namespace wlan {

namespace {
constexpr unsigned char kRssiTuningItem = 0x23;
constexpr unsigned char kRssiTuningSubBlock = 0x47;
constexpr unsigned char kRssiTuningSubBlockLength = 0x08;
// The tuning reply: sub-block count at 15, the sub-block from 16, A, B, C from 18.
constexpr unsigned int kTuningCountIndex = 15;
constexpr unsigned int kTuningSubBlockIndex = 16;
constexpr unsigned int kTuningValueIndex = 18;
constexpr unsigned int kTuningMinimumSize = 17;
// The WLAN type whose tuning value B is read without sign.
constexpr long kUnsignedTuningWlanType = 1;

// The RSSI reading's reply, read as EKT: count at payload offset 5, the first sub-block at 6,
// the RSSI at payload offset 10 (message bytes 20-23).
constexpr unsigned char kRssiItem = 0x5C;
constexpr unsigned char kRssiReplySubId = 0x33;
// These positions count from the payload, which starts ten bytes into the message: 5 is message
// byte 15 and 6 is byte 16, the same places where the tuning reply has its count and sub-block.
constexpr int kRssiCountIndex = 5;
constexpr int kRssiFirstSubBlock = 6;
constexpr int kRssiValueOffset = 10;
// Index 23 holds the last RSSI byte, so 24 bytes are the least that carry the whole value.
constexpr unsigned int kRssiReplyMinimumSize = 24;
constexpr unsigned char kRssiSubBlock = 0x6B;

// High byte first, and only the low 16 bits go out: -2 becomes 0xFF 0xFE, and 0x12345 becomes 0x23
// 0x45. Ranges are left to the caller.
void AppendU16(std::vector<unsigned char>& out, long value)
{
    // Made unsigned before the shift, because the result of shifting a negative long right is up
    // to the compiler.
    out.push_back(static_cast<unsigned char>(static_cast<unsigned long>(value) >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// The first byte is the highest. The value is gathered unsigned and turned into a 32-bit long at
// the end, so FF FF FF C4 comes back as -60.
long U32At(Ozm::Communication::CMessage& reply, unsigned int index)
{
    unsigned long value = 0;
    for (unsigned int i = 0; i < 4; ++i)
        value = (value << 8) | reply.ByteAt(index + i);
    return static_cast<long>(value);
}

long U16At(Ozm::Communication::CMessage& reply, unsigned int index)
{
    return MakeWord16(reply.ByteAt(index), reply.ByteAt(index + 1));
}

const WlanStatusRow kRxEktRows[] = {{0x40, kErrRequestFailed}, {0x5E, kErrStatus5E}};
const WlanStatusRow kLum3RxEktRows[] = {{0x40, kErrRequestFailed}};
// The row count is taken from the array, so a new row needs no second change here.
const WlanStatusTable kRxEktTable = {kRxEktRows, sizeof kRxEktRows / sizeof kRxEktRows[0], kErrUnknownStatus, true};
const WlanStatusTable kLum3RxEktTable = {kLum3RxEktRows, sizeof kLum3RxEktRows / sizeof kLum3RxEktRows[0],
                                         kErrUnknownStatus, true};

HRESULT ReplyError(const CErrorHandlerBase& errors, HRESULT hr, Ozm::Communication::CMessage& request,
                   Ozm::Communication::CMessage& reply)
{
    const ReplyInserts inserts = MakeReplyInserts(request, reply);
    return errors.Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

// Message id, sub id and status of an EKT reply, read through the reader so the received
// message stays as it came (its dump goes into the texts).
HRESULT CheckEktResponseMessage(const CErrorHandlerBase& errors, const WlanStatusTable& table,
                                unsigned char messageId, unsigned char subId, Ozm::Communication::CMessage& request,
                                Ozm::Communication::CMessage& reply, EktMessageEx& reader)
{
    const unsigned char replyMessageId = reader.ByteAt(kMessageIdIndex);
    const unsigned char replySubId = reader.ByteAt(kSubIdIndex);
    if (replyMessageId == messageId && replySubId == subId) {
        const unsigned char status = reader.ByteAt(kStatusIndex);
        // Lookup tells through this flag whether the code came from a row or is the table's
        // catch-all, which decides the number of inserts below.
        bool hasOwnRow = true;
        const HRESULT hr = table.Lookup(status, &hasOwnRow);
        if (hr == S_OK)
            return S_OK;
        // The text of a code with its own row takes the three reply inserts. The catch-all code
        // takes the status text in front of them, hence the separate call further down.
        if (hasOwnRow || !table.otherWithStatusText)
            return ReplyError(errors, hr, request, reply);
        const ReplyInserts inserts = MakeReplyInserts(request, reply);
        return errors.Error(hr, FormatStatusInfo(status), inserts.resourceName, inserts.requestDump,
                            inserts.replyDump);
    }
    // Tested after the expected ids, so a reply that matches them is judged by its status alone.
    // The common error has its own report and takes no inserts from here.
    if (replyMessageId == kCommonErrorMessageId && replySubId == kCommonErrorSubId)
        return ReportServerCommonError();
    return ReplyError(errors, kErrUnexpectedReply, request, reply);
}
}  // namespace

bool BandKnown(long band)
{
    return band >= 0 && band <= 2;
}

bool ChannelInBand(long band, long channel)
{
    // A negative channel turns into a huge number, -1 into 4294967295, so the upper limits refuse
    // it even in bands 1 and 2, where 0 is a valid channel and no lower limit is tested.
    const unsigned long unsignedChannel = static_cast<unsigned long>(channel);
    switch (band) {
    case 0: return unsignedChannel >= 1 && unsignedChannel <= 14;
    case 1: return unsignedChannel <= 19;
    case 2: return unsignedChannel <= 199;
    default: return false;
    }
}

std::vector<unsigned char> BuildCommandPayload(unsigned char transaction, unsigned char subId)
{
    return {transaction, kRequestMessageId, subId, 0x00};
}

// The channel is cut to one byte; 199, the highest one ChannelInBand accepts, still fits.
std::vector<unsigned char> BuildRxPerPayload(unsigned char transaction, long channel, unsigned char modeCode)
{
    return {transaction, kRequestMessageId, kSubIdStartRxPer, static_cast<unsigned char>(channel), modeCode};
}

HRESULT BuildYodRxPerPayload(unsigned char transaction, long band, long channel, unsigned char modeCode,
                             const wchar_t* macAddress, std::size_t macLength, std::vector<unsigned char>* payload)
{
    unsigned char address[kMacByteCount] = {};
    // The text is converted before the payload is touched, so on a bad address the caller's vector
    // keeps what it had.
    if (!MacTextToBytes(macAddress, macLength, address))
        return kErrMacAddress;
    *payload = BuildRxPerPayload(transaction, channel, modeCode);
    payload->push_back(static_cast<unsigned char>(band));
    payload->insert(payload->end(), address, address + kMacByteCount);
    return S_OK;
}

std::vector<unsigned char> BuildReadRssiTuningPayload(unsigned char transaction)
{
    return {transaction, kRequestMessageId, kSubIdReadDataItem, kRssiTuningItem};
}

std::vector<unsigned char> BuildWriteRssiTuningPayload(unsigned char transaction, long a, long b, long c)
{
    // The 0x01 announces one sub-block. Its length of 8 counts the id and length bytes as well as
    // the three 16-bit values: 2 + 6.
    std::vector<unsigned char> payload = {transaction,          kRequestMessageId, kSubIdWriteDataItem, 0x01,
                                          kRssiTuningSubBlock, kRssiTuningSubBlockLength};
    AppendU16(payload, a);
    AppendU16(payload, b);
    AppendU16(payload, c);
    return payload;
}

std::vector<unsigned char> BuildStartRssiPayload(unsigned char transaction, long band, long channel)
{
    return {transaction, kRequestMessageId, kSubIdStartRssi, static_cast<unsigned char>(band),
            static_cast<unsigned char>(channel), 0x00, 0x00, 0x00};
}

long DecodeRssiResult(Ozm::Communication::CMessage& reply)
{
    return U32At(reply, 12);
}

RxPerFields DecodeRxPerResults(Ozm::Communication::CMessage& reply)
{
    // Four 32-bit counters from byte 12 on, then six single bytes from 28 to 33. A reply with all
    // the fields therefore has at least 34 bytes.
    RxPerFields fields;
    fields.framesReceived = U32At(reply, 12);
    fields.framesLost = U32At(reply, 16);
    fields.fcsErrors = U32At(reply, 20);
    fields.plcpErrors = U32At(reply, 24);
    fields.snrMinimum = reply.ByteAt(28);
    fields.snrMaximum = reply.ByteAt(29);
    fields.snrCurrent = reply.ByteAt(30);
    fields.rxLevelMinimum = reply.ByteAt(31);
    fields.rxLevelMaximum = reply.ByteAt(32);
    fields.rxLevelCurrent = reply.ByteAt(33);
    return fields;
}

bool DecodeRssiTuning(Ozm::Communication::CMessage& reply, long wlanType, RssiTuningFields* fields)
{
    // Tested before anything is stored, so when the result is false the caller's fields are
    // unchanged.
    if (reply.GetSize() < kTuningMinimumSize || reply.ByteAt(kTuningCountIndex) < 1 ||
        reply.ByteAt(kTuningSubBlockIndex) != kRssiTuningSubBlock)
        return false;
    fields->a = U16At(reply, kTuningValueIndex);
    fields->b = U16At(reply, kTuningValueIndex + 2);
    // Only B can be negative: 0xFFF6 is read as 65526 and becomes -10, while for WLAN type 1 it
    // stays 65526. A and C keep the range 0 to 65535.
    if (wlanType != kUnsignedTuningWlanType && fields->b > 0x7FFF)
        fields->b -= 0x10000;
    fields->c = U16At(reply, kTuningValueIndex + 4);
    return true;
}

const WlanStatusTable& RxEktStatusTable()
{
    return kRxEktTable;
}

const WlanStatusTable& Lum3RxEktStatusTable()
{
    return kLum3RxEktTable;
}

HRESULT DecodeRssiReading(const CErrorHandlerBase& errors, const WlanStatusTable& table,
                          Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                          IDLogInterface* log, long* rssi)
{
    EktMessageEx reader(reply, kRssiCountIndex, kRssiFirstSubBlock, log);
    // Ids and status are judged before the length, so a refusal by the phone is reported under its
    // own code even if the reply is too short to hold a value.
    const HRESULT hr =
        CheckEktResponseMessage(errors, table, kReplyMessageId, kRssiReplySubId, request, reply, reader);
    if (FAILED(hr))
        return hr;
    // The count, the sub-block id and the value are read only where the reply carries them.
    if (reply.GetSize() < kRssiReplyMinimumSize || reader.GetSubBlockCount() < 1 ||
        reader.GetSubBlockId(0) != kRssiSubBlock)
        return ReplyError(errors, kErrReplyContent, request, reply);
    *rssi = static_cast<long>(reader.GetU32(kRssiValueOffset));
    return S_OK;
}

HRESULT ReadRssiReading(Ozm::Communication::CStream& stream, const CErrorHandlerBase& errors,
                        const WlanStatusTable& table, long accessType, const char* sendTag, IDLogInterface* log,
                        long* rssi)
{
    EktMessageEx request(kRequestMessageId, ResourceForAccessType(accessType), log);
    request.AddU8(kSubIdReadDataItem);
    request.AddU8(kRssiItem);
    Ozm::Communication::CEktMessage reply(log);
    // A failed exchange leaves as an exception, but a reply that is refused comes back as an
    // HRESULT, so the caller has to be ready for both. In either case *rssi is not written.
    Ozm::ThrowIfFailed(stream.SendReceive(request, reply), sendTag, log);
    return DecodeRssiReading(errors, table, request, reply, log, rssi);
}

}  // namespace wlan
}  // namespace vx
