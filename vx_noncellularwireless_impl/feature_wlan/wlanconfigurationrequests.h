// The configuration requests (payloads from frame byte 8) and the decoders of their replies.
// Decoders read only the bytes a reply holds, so the reply dumps in the error texts show it as
// it came; fields of a fixed layout that a short reply lacks read as 0.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "vx_common/communicationstream/ozmmessage.h"

namespace vx {
namespace wlan {

constexpr HRESULT kErrNoMacAddress = static_cast<HRESULT>(0x84173030);
constexpr HRESULT kErrPowerSaveModeReply = static_cast<HRESULT>(0x84173038);
constexpr HRESULT kErrPowerSaveMode = static_cast<HRESULT>(0x84173039);
constexpr HRESULT kErrPowerState = static_cast<HRESULT>(0x84173040);
constexpr HRESULT kErrNoVersionBlock = static_cast<HRESULT>(0x84173043);
constexpr HRESULT kErrMibAddressLength = static_cast<HRESULT>(0x84173055);

constexpr unsigned char kSubIdGetPowerSaveMode = 0x04;
constexpr unsigned char kSubIdSetPowerSaveMode = 0x06;
constexpr unsigned char kSubIdResetWlan = 0x14;
constexpr unsigned char kSubIdGetMib = 0x26;
constexpr unsigned char kSubIdSetMib = 0x28;
constexpr unsigned char kSubIdSetPowerState = 0x36;

// The version request is not of the test server's scheme: message 0x4E, answered by 0x4F with
// its status in byte 10.
constexpr unsigned char kVersionRequestMessageId = 0x4E;
constexpr unsigned char kVersionReplyMessageId = 0x4F;
constexpr unsigned int kVersionStatusIndex = 10;

// The byte at `index` when the message holds it, else 0; the message is not lengthened.
unsigned char ReceivedByte(Ozm::Communication::CMessage& message, unsigned int index);

std::vector<unsigned char> BuildReadMacAddressPayload(unsigned char transaction);
// Sub-block 0x44 with the six bytes in text order; kErrMacAddress for a text that is not 12 hex
// digits.
HRESULT BuildWriteMacAddressPayload(unsigned char transaction, const wchar_t* text, std::size_t length,
                                    std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildGetPowerSaveModePayload(unsigned char transaction);
// Mode 0 and 1, state 0 and 1 (the caller checks them).
std::vector<unsigned char> BuildSetPowerSaveModePayload(unsigned char transaction, long mode);
std::vector<unsigned char> BuildSetPowerStatePayload(unsigned char transaction, long state);
std::vector<unsigned char> BuildGetMibMacAddressPayload(unsigned char transaction);
// The MIB entry carries the address last byte first.
HRESULT BuildSetMibMacAddressPayload(unsigned char transaction, const wchar_t* text, std::size_t length,
                                     std::vector<unsigned char>* payload);
std::vector<unsigned char> BuildResetWlanPayload(unsigned char transaction);
// To the WLAN server 4E 00 00, to the module 4E 4E 00.
std::vector<unsigned char> BuildVersionPayload(unsigned char transaction, bool toWlanServer);

// Twelve upper-case hex digits; false when the reply carries no address sub-block.
bool DecodeMacAddress(Ozm::Communication::CMessage& reply, std::wstring* text);
// False when the length field is not 6.
bool DecodeMibMacAddress(Ozm::Communication::CMessage& reply, std::wstring* text);
// Mode 0 or 1; false for any other byte 12, which goes to *raw.
bool DecodePowerSaveMode(Ozm::Communication::CMessage& reply, long* mode, unsigned char* raw);

struct VersionTexts {
    std::string driver;    // "%d.%d.%d"
    std::string firmware;  // up to 20 characters, to the first zero
    std::string hardware;  // "%d.%d"
};
// False when the reply carries no version sub-block (0x43).
bool HasVersionBlock(Ozm::Communication::CMessage& reply);
VersionTexts DecodeVersions(Ozm::Communication::CMessage& reply);

}  // namespace wlan
}  // namespace vx
