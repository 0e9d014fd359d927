// The WLAN test server's request scheme: link-layer frames whose payload (from byte 8) carries
// the transaction number, message id 0x54 and an even sub id; replies 0x55 with sub id + 1 and a
// status byte.
#pragma once

#include <cstddef>

#include "vx_common/replyerrors.h"

namespace vx {
namespace wlan {

// Phone resources: the module itself, or the phone's WLAN server.
constexpr unsigned char kResourceWlanModule = 0x58;
constexpr unsigned char kResourceWlanServer = 0xB2;

// Access type reported by the type query: 2 = answered by the WLAN server.
constexpr long kAccessTypeNotSet = 0;
constexpr long kAccessTypeModule = 1;
constexpr long kAccessTypeWlanServer = 2;

// The resource depends on the access type alone, never on the WLAN type.
constexpr unsigned char ResourceForAccessType(long accessType)
{
    return accessType == kAccessTypeWlanServer ? kResourceWlanServer : kResourceWlanModule;
}

constexpr unsigned char kRequestMessageId = 0x54;
constexpr unsigned char kReplyMessageId = 0x55;

// Frame offsets.
constexpr std::size_t kResourceIndex = 3;
constexpr std::size_t kPayloadOffset = 8;
constexpr std::size_t kTransactionIndex = 8;
constexpr std::size_t kMessageIdIndex = 9;
constexpr std::size_t kSubIdIndex = 10;
constexpr std::size_t kStatusIndex = 11;

// The phone server's common error reply, in the message id and sub id positions.
using vx::kCommonErrorMessageId;
using vx::kCommonErrorSubId;

}  // namespace wlan
}  // namespace vx
