// The GPS test server's framing of AI2 packets: the request that carries one packet to the
// phone, the indication that brings one back, and the LTM test status byte both report.
//
// An AI2 packet is an id byte, a 16-bit little-endian payload length and the payload; the EKT
// fields around it are big-endian.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "vx_common/communicationstream/counting_ptr.h"

namespace vx {
namespace gps {

using Ai2Packet = std::vector<unsigned char>;

constexpr unsigned char kGpsTestServer = 0x54;
constexpr unsigned char kMsgAi2Request = 0x36;
constexpr unsigned char kMsgAi2Reply = 0x37;
constexpr unsigned char kMsgAi2Indication = 0x38;
constexpr unsigned short kSubBlockAi2Request = 0x070B;
constexpr unsigned short kSubBlockAi2Indication = 0x070C;

constexpr unsigned int kMessageIdIndex = 9;
constexpr unsigned int kStatusIndex = 10;
constexpr unsigned int kAi2ReplyMinSize = 12;
constexpr unsigned int kAi2IndicationHeaderSize = 18;  // the AI2 packet starts here

// The extra receive time the phone gets for an AI2 exchange.
constexpr DWORD kAi2ExtraReceiveTimeMs = 5000;

// The EKT payload (from message byte 10) of the request carrying `packet`: LTM type, one
// sub-block 0x070B whose length counts from its id to the last fill byte and is a multiple of 4.
std::vector<unsigned char> BuildAi2RequestPayload(long ltmType, const Ai2Packet& packet);

// An AI2 indication found in a received message. The packet points into the message.
struct Ai2Indication {
    unsigned char status = 0;
    const unsigned char* packet = nullptr;
    std::size_t packetLength = 0;
};

enum class IndicationCheck {
    kOk,
    kTooShort,         // fewer than 18 bytes
    kNotAnIndication,  // another message id
    kBadSubBlock,      // sub-block count not 1 or id not 0x070C (the status is read)
    kBadLength,        // the AI2 length is 0 or runs past the message (the status is read)
};

// Reads only the `length` bytes it is given.
IndicationCheck ParseAi2Indication(const unsigned char* message, std::size_t length, Ai2Indication* indication);

// "LS_LTM_TEST_ACCEPTED" and so on; any other value "Unknown status code: 0x<hex>".
std::string GetLtmTestStatusName(unsigned char status);
// S_OK for accepted, passed and intermediate result; the status's failure code otherwise.
HRESULT GetLtmTestStatusHResult(unsigned char status);

// The messages of one exchange, kept by the method that runs it for the inserts of its error
// texts (resource name, request, reply and further-message dumps, formatted only when needed).
// A message not exchanged yet gives empty inserts.
class Ai2Exchange {
public:
    void SetRequest(const counting_ptr<std::vector<unsigned char>>& bytes) { m_request = bytes; }
    void SetReply(const counting_ptr<std::vector<unsigned char>>& bytes) { m_reply = bytes; }
    void SetIndication(const counting_ptr<std::vector<unsigned char>>& bytes) { m_indication = bytes; }

    std::string ResourceName() const;
    std::string RequestDump() const { return Dump(m_request); }
    std::string ReplyDump() const { return Dump(m_reply); }
    std::string IndicationDump() const { return Dump(m_indication); }

private:
    static std::string Dump(const counting_ptr<std::vector<unsigned char>>& bytes);

    counting_ptr<std::vector<unsigned char>> m_request;
    counting_ptr<std::vector<unsigned char>> m_reply;
    counting_ptr<std::vector<unsigned char>> m_indication;
};

}  // namespace gps
}  // namespace vx
