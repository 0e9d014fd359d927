// The WLAN type query: its two requests and the mapping of the raw type the phone reports.
#pragma once

#include <vector>

namespace vx {
namespace wlan {

constexpr unsigned char kTypeRequestMessageId = 0x5A;
constexpr unsigned char kTypeReplyMessageId = 0x5B;

// Raw type a WLAN server reports when it answers without a type; it stands for WLAN type 2.
constexpr unsigned short kRawTypeNone = 0xFFFF;

constexpr long kMaxWlanType = 10;

// 1..10 stay, 0xFFFF becomes 2, everything else 0.
long MapRawWlanType(unsigned short raw);

// Payload (frame bytes 8 onward) of the type request to the module (resource 0x58).
std::vector<unsigned char> BuildTypeRequestPayload(unsigned char transaction);

// Payload of the type request to the WLAN server (resource 0xB2).
std::vector<unsigned char> BuildServerTypeRequestPayload(unsigned char transaction);

}  // namespace wlan
}  // namespace vx
