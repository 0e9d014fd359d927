// Reading received Bluetooth messages.
#pragma once

#include <string>

#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"

namespace vx {
namespace bluetooth {

// A received byte, 0 past the end (without growing the message, so its dump stays as received).
inline unsigned char At(Ozm::Communication::CMessage& message, unsigned int index)
{
    return index < message.GetSize() ? message.ByteAt(index) : 0;
}

inline unsigned int Word16At(Ozm::Communication::CMessage& message, unsigned int index)
{
    return (static_cast<unsigned int>(At(message, index)) << 8) | At(message, index + 1);
}

inline bool IsCommonError(Ozm::Communication::CMessage& reply)
{
    return At(reply, kMessageIdAt) == vx::kCommonErrorMessageId && At(reply, kTunnelStatusAt) == vx::kCommonErrorSubId;
}

// A final Command Complete of the chip with status 0.
inline bool IsFinalEvent(Ozm::Communication::CMessage& message, unsigned int minimumSize = kFinalEventSize)
{
    return message.GetSize() >= minimumSize && At(message, kHciEventAt) == kHciCommandComplete &&
           At(message, kHciStatusAt) == 0x00;
}

// The address text: two upper-case digits per byte, in the bytes' order.
std::wstring AddressText(Ozm::Communication::CMessage& message, unsigned int first);
bool IsHexDigit(wchar_t c);
// Exactly 12 hexadecimal digits.
bool IsAddressText(const wchar_t* text);

}  // namespace bluetooth
}  // namespace vx
