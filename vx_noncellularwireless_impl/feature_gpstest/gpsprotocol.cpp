/*
 * Builds and takes apart the messages that carry AI2 packets, and turns their status byte into a
 * name or an HRESULT. BuildAi2RequestPayload wraps an outgoing packet; ParseAi2Indication finds
 * the packet in an incoming message and returns a pointer into it, so the message has to outlive
 * the result. Both status lookups read one table, which keeps name and code of a status together.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

#include <cstdio>

#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

namespace vx {
namespace gps {

namespace {
constexpr unsigned char kSubBlockCount = 0x01;
constexpr std::size_t kSubBlockHeaderAndLength = 6;  // id, length, AI2 length

struct StatusRow {
    const char* name;
    HRESULT hr;
};

// The row index is the status byte itself, so a new status may only be appended; a row put in
// between would shift the meaning of the rows after it.
const StatusRow kStatusTable[] = {
    {"LS_LTM_TEST_ACCEPTED", S_OK},
    {"LS_LTM_TEST_REJECTED", kErrTestRejected},
    {"LS_LTM_TEST_ABORTED", kErrTestAborted},
    {"LS_LTM_TEST_PASSED", S_OK},
    {"LS_LTM_TEST_FAILED", kErrTestFailed},
    {"LS_LTM_TEST_INTERMEDIATE_RESULT", S_OK},
    {"LS_LTM_TEST_ERROR_IN_REQ", kErrErrorInRequest},
    {"LS_LTM_TEST_NOT_REGISTERED", kErrTestNotRegistered},
};
constexpr std::size_t kStatusRows = sizeof(kStatusTable) / sizeof(kStatusTable[0]);

unsigned short BigEndian16(const unsigned char* bytes)
{
    return static_cast<unsigned short>((bytes[0] << 8) | bytes[1]);
}
}  // namespace

std::vector<unsigned char> BuildAi2RequestPayload(long ltmType, const Ai2Packet& packet)
{
    const std::size_t n = packet.size();
    // The fill rounds header plus packet up to a multiple of 4. A 5-byte packet gives 6 + 5 = 11,
    // hence one fill byte and a sub-block length of 12, while the AI2 length written below stays 5
    // and so leaves the fill out.
    std::size_t fill = 0;
    while ((kSubBlockHeaderAndLength + n + fill) % 4 != 0)
        ++fill;
    const std::size_t subBlockLength = kSubBlockHeaderAndLength + n + fill;

    std::vector<unsigned char> payload;
    payload.reserve(2 + subBlockLength);
    payload.push_back(static_cast<unsigned char>(ltmType));
    payload.push_back(kSubBlockCount);
    payload.push_back(static_cast<unsigned char>(kSubBlockAi2Request >> 8));
    payload.push_back(static_cast<unsigned char>(kSubBlockAi2Request));
    payload.push_back(static_cast<unsigned char>(subBlockLength >> 8));
    payload.push_back(static_cast<unsigned char>(subBlockLength));
    payload.push_back(static_cast<unsigned char>(n >> 8));
    payload.push_back(static_cast<unsigned char>(n));
    payload.insert(payload.end(), packet.begin(), packet.end());
    payload.insert(payload.end(), fill, 0x00);
    return payload;
}

IndicationCheck ParseAi2Indication(const unsigned char* message, std::size_t length, Ai2Indication* indication)
{
    if (!message || length < kAi2IndicationHeaderSize)
        return IndicationCheck::kTooShort;
    if (message[kMessageIdIndex] != kMsgAi2Indication)
        return IndicationCheck::kNotAnIndication;
    indication->status = message[kStatusIndex];
    if (message[11] != kSubBlockCount || BigEndian16(message + 12) != kSubBlockAi2Indication)
        return IndicationCheck::kBadSubBlock;
    // The subtraction below cannot wrap, because the size was tested first. With 22 bytes
    // received, an AI2 length of 1 to 4 is accepted and 5 is refused.
    const std::size_t n = BigEndian16(message + 16);
    if (n < 1 || n > length - kAi2IndicationHeaderSize)
        return IndicationCheck::kBadLength;
    indication->packet = message + kAi2IndicationHeaderSize;
    indication->packetLength = n;
    return IndicationCheck::kOk;
}

std::string GetLtmTestStatusName(unsigned char status)
{
    if (status < kStatusRows)
        return kStatusTable[status].name;
    char text[32];
    // The fixed text takes 23 characters, so with two hex digits and the terminator 26 of the 32
    // bytes are used.
    std::snprintf(text, sizeof(text), "Unknown status code: 0x%X", static_cast<unsigned>(status));
    return text;
}

HRESULT GetLtmTestStatusHResult(unsigned char status)
{
    return status < kStatusRows ? kStatusTable[status].hr : kErrUnknownTestStatus;
}

std::string Ai2Exchange::ResourceName() const
{
    return m_request.get() ? LoadUtilityLibrary(*m_request) : std::string();
}

std::string Ai2Exchange::Dump(const counting_ptr<std::vector<unsigned char>>& bytes)
{
    return bytes.get() ? FormatHexDump(*bytes) : std::string();
}

Ai2Packet NewConfigurationPacket(unsigned char id)
{
    // Zeroed as a whole, so a byte that the calling configuration class does not set goes out as
    // 0.
    Ai2Packet packet(kConfigurationPacketSize, 0x00);
    packet[0] = id;
    WriteU16(packet, 1, kConfigurationPayloadLength);
    return packet;
}

}  // namespace gps
}  // namespace vx
