// HRESULTs and protocol constants of the mobile TV feature.
#pragma once

#include <windows.h>

namespace vx {
namespace mobiletv {

constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84178001);
constexpr HRESULT kErrUnknownStatus = static_cast<HRESULT>(0x84178002);
constexpr HRESULT kErrStatus3 = static_cast<HRESULT>(0x84178003);
constexpr HRESULT kErrStatus43 = static_cast<HRESULT>(0x84178004);
constexpr HRESULT kErrInvalidCommand = static_cast<HRESULT>(0x84178005);
constexpr HRESULT kErrStatus4 = static_cast<HRESULT>(0x84178006);
constexpr HRESULT kErrStatus8 = static_cast<HRESULT>(0x84178007);
constexpr HRESULT kErrResultBlock = static_cast<HRESULT>(0x84178008);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84178009);
constexpr HRESULT kErrConfigurationType = static_cast<HRESULT>(0x8417800A);
constexpr HRESULT kErrCommonErrorReply = static_cast<HRESULT>(0x8417800B);
constexpr HRESULT kErrNotCmmb = static_cast<HRESULT>(0x8417800C);

// The only configuration kind.
constexpr long kCmmbType = 0xA8;

// The mobile TV test server.
constexpr unsigned char kResource = 0x58;
constexpr unsigned char kRequestMessageId = 0x60;
constexpr unsigned char kReplyMessageId = 0x61;

// Sub-commands (request byte 10).
constexpr unsigned char kCommandTune = 3;
constexpr unsigned char kCommandMeasure = 4;
constexpr unsigned char kCommandPowerOff = 7;

// Request sub-blocks.
constexpr unsigned char kSubBlockTune = 0x60;
constexpr unsigned char kSubBlockMeasure = 0xA4;
constexpr unsigned char kSubBlockConfiguration = 0xA8;
constexpr unsigned char kConfigurationBlockLength = 12;
constexpr unsigned char kMeasureBlockBaseLength = 8;
// The measure block's length byte holds 8 + 12 per configuration.
constexpr long kMaxConfigurations = 20;

// Reply sub-blocks.
constexpr unsigned char kSubBlockResult = 0xA5;
constexpr unsigned char kNestedRssi = 0xA6;
constexpr unsigned char kNestedPer = 0xA7;
constexpr unsigned int kResultBlockHeaderSize = 8;
constexpr unsigned int kNestedBlockSize = 4;

// Reply positions.
constexpr unsigned int kMessageIdIndex = 9;
constexpr unsigned int kStatusIndex = 10;
constexpr unsigned int kCountIndex = 11;
constexpr unsigned int kFirstResultIndex = 12;

// The phone's common EKT error reply and the two causes that mean it refused the request.
constexpr unsigned char kCommonErrorMessageId = 0xF0;
constexpr unsigned char kCommonErrorNotSupported = 0x14;
constexpr unsigned char kCommonErrorNotAtServer = 0x01;

}  // namespace mobiletv
}  // namespace vx
