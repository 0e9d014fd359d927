#include "vx_noncellularwireless_impl/feature_wlan/wlanconfigurationrequests.h"

#include <cstdio>

#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanprotocol.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

namespace vx {
namespace wlan {

namespace {
constexpr unsigned char kMacAddressItem = 0x16;
constexpr unsigned char kMacAddressSubBlock = 0x44;
constexpr unsigned char kMacAddressSubBlockLength = 0x08;
constexpr unsigned char kMibMacAddress = 0x40;
constexpr unsigned char kVersionSubBlock = 0x43;
constexpr std::size_t kFirmwareTextLength = 20;

std::vector<unsigned char> Command(unsigned char transaction, unsigned char subId, unsigned char field)
{
    return {transaction, kRequestMessageId, subId, field};
}

std::wstring HexText(const unsigned char (&bytes)[kMacByteCount])
{
    wchar_t text[kMacTextLength + 1] = {};
    for (std::size_t i = 0; i < kMacByteCount; ++i)
        std::swprintf(text + 2 * i, 3, L"%02X", bytes[i]);
    return std::wstring(text, kMacTextLength);
}
}  // namespace

unsigned char ReceivedByte(Ozm::Communication::CMessage& message, unsigned int index)
{
    return index < message.GetSize() ? message.ByteAt(index) : 0;
}

std::vector<unsigned char> BuildReadMacAddressPayload(unsigned char transaction)
{
    return Command(transaction, kSubIdReadDataItem, kMacAddressItem);
}

HRESULT BuildWriteMacAddressPayload(unsigned char transaction, const wchar_t* text, std::size_t length,
                                    std::vector<unsigned char>* payload)
{
    *payload = {transaction, kRequestMessageId, kSubIdWriteDataItem, 0x01, kMacAddressSubBlock,
                kMacAddressSubBlockLength};
    unsigned char address[kMacByteCount] = {};
    if (!MacTextToBytes(text, length, address))
        return kErrMacAddress;
    payload->insert(payload->end(), address, address + kMacByteCount);
    return S_OK;
}

std::vector<unsigned char> BuildGetPowerSaveModePayload(unsigned char transaction)
{
    return Command(transaction, kSubIdGetPowerSaveMode, 0x00);
}

std::vector<unsigned char> BuildSetPowerSaveModePayload(unsigned char transaction, long mode)
{
    return Command(transaction, kSubIdSetPowerSaveMode, mode == 0 ? 0x01 : 0x02);
}

std::vector<unsigned char> BuildSetPowerStatePayload(unsigned char transaction, long state)
{
    return Command(transaction, kSubIdSetPowerState, state == 0 ? 0x18 : 0x19);
}

std::vector<unsigned char> BuildGetMibMacAddressPayload(unsigned char transaction)
{
    return Command(transaction, kSubIdGetMib, kMibMacAddress);
}

HRESULT BuildSetMibMacAddressPayload(unsigned char transaction, const wchar_t* text, std::size_t length,
                                     std::vector<unsigned char>* payload)
{
    *payload = {transaction, kRequestMessageId, kSubIdSetMib, kMibMacAddress, 0x00, 0x06};
    unsigned char address[kMacByteCount] = {};
    if (!MacTextToBytes(text, length, address))
        return kErrMacAddress;
    payload->insert(payload->end(), std::rbegin(address), std::rend(address));
    return S_OK;
}

std::vector<unsigned char> BuildResetWlanPayload(unsigned char transaction)
{
    return Command(transaction, kSubIdResetWlan, 0x00);
}

std::vector<unsigned char> BuildVersionPayload(unsigned char transaction, bool toWlanServer)
{
    return {transaction, kVersionRequestMessageId, toWlanServer ? 0x00 : kVersionRequestMessageId, 0x00};
}

bool DecodeMacAddress(Ozm::Communication::CMessage& reply, std::wstring* text)
{
    if (ReceivedByte(reply, 15) < 1 || ReceivedByte(reply, 16) != kMacAddressSubBlock)
        return false;
    unsigned char address[kMacByteCount];
    for (unsigned int i = 0; i < kMacByteCount; ++i)
        address[i] = ReceivedByte(reply, 18 + i);
    *text = HexText(address);
    return true;
}

bool DecodeMibMacAddress(Ozm::Communication::CMessage& reply, std::wstring* text)
{
    if (ReceivedByte(reply, 12) != 0x00 || ReceivedByte(reply, 13) != kMacByteCount)
        return false;
    unsigned char address[kMacByteCount];
    for (unsigned int i = 0; i < kMacByteCount; ++i)
        address[i] = ReceivedByte(reply, 19 - i);
    *text = HexText(address);
    return true;
}

bool DecodePowerSaveMode(Ozm::Communication::CMessage& reply, long* mode, unsigned char* raw)
{
    *raw = ReceivedByte(reply, 12);
    if (*raw != 0x01 && *raw != 0x02)
        return false;
    *mode = *raw - 1;
    return true;
}

bool HasVersionBlock(Ozm::Communication::CMessage& reply)
{
    return ReceivedByte(reply, 11) != 0 && ReceivedByte(reply, 12) == kVersionSubBlock;
}

VersionTexts DecodeVersions(Ozm::Communication::CMessage& reply)
{
    VersionTexts versions;
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d", ReceivedByte(reply, 14), ReceivedByte(reply, 15),
                  ReceivedByte(reply, 16) * 256 + ReceivedByte(reply, 17));
    versions.driver = text;
    for (unsigned int i = 0; i < kFirmwareTextLength; ++i) {
        const unsigned char c = ReceivedByte(reply, 20 + i);
        if (c == 0)
            break;
        versions.firmware += static_cast<char>(c);
    }
    std::snprintf(text, sizeof text, "%d.%d", ReceivedByte(reply, 43), ReceivedByte(reply, 42));
    versions.hardware = text;
    return versions;
}

}  // namespace wlan
}  // namespace vx
