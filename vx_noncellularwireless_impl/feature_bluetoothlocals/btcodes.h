// Bluetooth codes, the phone resources and message ids, and the two status tables.
#pragma once

#include <windows.h>

#define VX_BT_STRING2(x) #x
#define VX_BT_STRING(x) VX_BT_STRING2(x)
// The location tag of a failure raised on this line of `file`.
#define VX_BT_TAG(file) "feature_bluetoothlocals\\" file "(" VX_BT_STRING(__LINE__) ") : Warning: "

namespace vx {
namespace bluetooth {

// The literals have the top bit set and do not fit a signed 32-bit value, hence the casts. That
// bit makes each of these codes negative as an HRESULT, so FAILED() is true for it.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84171000);
constexpr HRESULT kErrBadArgument = static_cast<HRESULT>(0x84171001);
constexpr HRESULT kErrNotSupported = static_cast<HRESULT>(0x84171002);
constexpr HRESULT kErrNoResult = static_cast<HRESULT>(0x84171003);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84171004);
constexpr HRESULT kErrBadOperationMode = static_cast<HRESULT>(0x84171022);
constexpr HRESULT kErrFailed = static_cast<HRESULT>(0x84171023);
constexpr HRESULT kErrTunnelStatus04 = static_cast<HRESULT>(0x84171024);
constexpr HRESULT kErrTunnelStatus40 = static_cast<HRESULT>(0x84171025);
constexpr HRESULT kErrNoVariant = static_cast<HRESULT>(0x84171026);
constexpr HRESULT kErrTxFirstRange = static_cast<HRESULT>(0x84171027);
constexpr HRESULT kErrReplyTooShort = static_cast<HRESULT>(0x84171028);
constexpr HRESULT kErrSelftestReply = static_cast<HRESULT>(0x84171029);
constexpr HRESULT kErrTxChannelRange = static_cast<HRESULT>(0x84171030);
// The kErrServerStatus codes must agree with the arithmetic in MapServerStatus: status 4 is
// 0x84171030 + 4. EnsurePnsMediaActive compares against this one.
constexpr HRESULT kErrServerStatus4 = static_cast<HRESULT>(0x84171034);
constexpr HRESULT kErrServerStatus1 = static_cast<HRESULT>(0x84171031);
constexpr HRESULT kErrServerStatus11 = static_cast<HRESULT>(0x84171041);
constexpr HRESULT kErrBadConfiguration = static_cast<HRESULT>(0x84171049);
constexpr HRESULT kErrVariantNotSupported = static_cast<HRESULT>(0x8417104A);
constexpr HRESULT kErrUnexpectedServerReply = static_cast<HRESULT>(0x8417104B);
constexpr HRESULT kErrConnectionStatus = static_cast<HRESULT>(0x8417104C);
constexpr HRESULT kErrConnectionStatus0B = static_cast<HRESULT>(0x8417104D);
constexpr HRESULT kErrConnectionStatusF4 = static_cast<HRESULT>(0x8417104E);
constexpr HRESULT kErrNoConnection = static_cast<HRESULT>(0x8417104F);
constexpr HRESULT kErrConnectionStatus0C = static_cast<HRESULT>(0x84171050);
constexpr HRESULT kErrConnectionStatus11 = static_cast<HRESULT>(0x84171051);
constexpr HRESULT kErrWriterNotReady = static_cast<HRESULT>(0x84171052);
constexpr HRESULT kErrAlreadyConnected = static_cast<HRESULT>(0x84171053);
constexpr HRESULT kErrProductTypeStatus = static_cast<HRESULT>(0x840B1200);

// The framework's code for a host without a product-API configuration.
constexpr HRESULT kNoProductApiConfiguration = static_cast<HRESULT>(0x840E0709);

constexpr unsigned char kResourceTestServer = 0x58;  // HCI tunnel
constexpr unsigned char kResourceBtServer = 0xD7;
constexpr unsigned char kResourceModuleState = 0x80;
constexpr unsigned char kResourceInfoServer = 0x1B;

constexpr unsigned char kTunnelRequest = 0x30;
constexpr unsigned char kTunnelReply = 0x31;
constexpr unsigned char kTunnelSubBlock = 0x18;
constexpr unsigned char kHciCommandComplete = 0x0E;
// Compared with the event's own length byte at position 17, not with the size of the whole
// message.
constexpr unsigned char kHciAcknowledgementLength = 0x04;
constexpr unsigned char kServerTestReply = 0x0A;

// Message byte positions.
constexpr unsigned int kTransactionAt = 8;
// Positions count from the start of the whole message. BuildRequest puts the transaction counter
// at 8, so the first byte a caller passes lands here, at 9.
constexpr unsigned int kMessageIdAt = 9;
constexpr unsigned int kTunnelStatusAt = 10;
constexpr unsigned int kServerStatusAt = 11;
// Seven tunnel bytes fill positions 9 to 15, so the HCI data starts at 16. In a Command Complete
// event the code, length, packet count and two opcode bytes take 16 to 20, which leaves the status
// at 21.
constexpr unsigned int kHciEventAt = 16;
constexpr unsigned int kHciEventLengthAt = 17;
constexpr unsigned int kHciStatusAt = 21;
// The minimum sizes are the last position read plus one: 21 + 1 here, 17 + 1 for the
// acknowledgement and 11 + 1 for the server reply. Move a position and its size must follow.
constexpr unsigned int kFinalEventSize = 22;
constexpr unsigned int kAcknowledgementSize = 18;
constexpr unsigned int kServerReplySize = 12;

// Bluetooth-server status (reply byte 11) and tunnel status (reply byte 10) as HRESULTs.
HRESULT MapServerStatus(unsigned char status);
HRESULT MapTunnelStatusByte(unsigned char status);

}  // namespace bluetooth
}  // namespace vx
