// NFC codes and the Kel and APE servers' message ids.
#pragma once

#include <windows.h>

namespace vx {
namespace nfc {

// The top bit marks each of these as a failure, so FAILED() holds for all of them. The cast is
// explicit because such a value lies above the positive range of the signed HRESULT. The low words
// run without a gap from 0x7000 to 0x700F.
constexpr HRESULT kErrBadMode = static_cast<HRESULT>(0x84177000);
constexpr HRESULT kErrServerFailure = static_cast<HRESULT>(0x84177001);
constexpr HRESULT kErrUnexpectedMessage = static_cast<HRESULT>(0x84177002);
constexpr HRESULT kErrBadServerType = static_cast<HRESULT>(0x84177003);
constexpr HRESULT kErrProductionModeRefused = static_cast<HRESULT>(0x84177004);
constexpr HRESULT kErrProductionModeReply = static_cast<HRESULT>(0x84177005);
constexpr HRESULT kErrProductionModeIndication = static_cast<HRESULT>(0x84177006);
constexpr HRESULT kErrNormalModeReply = static_cast<HRESULT>(0x84177007);
constexpr HRESULT kErrNormalModeIndication = static_cast<HRESULT>(0x84177008);
constexpr HRESULT kErrSwpTestReply = static_cast<HRESULT>(0x84177009);
// The number in the name is no offset into the codes: 8 goes with 0x700A, 24 with 0x700B and 29
// with 0x700C. One cannot be computed from the other by adding a base.
constexpr HRESULT kErrFirmwareStatus8 = static_cast<HRESULT>(0x8417700A);
constexpr HRESULT kErrFirmwareStatus24 = static_cast<HRESULT>(0x8417700B);
constexpr HRESULT kErrFirmwareStatus29 = static_cast<HRESULT>(0x8417700C);
constexpr HRESULT kErrFirmwareStatus30 = static_cast<HRESULT>(0x8417700D);
constexpr HRESULT kErrFirmwareStatus31 = static_cast<HRESULT>(0x8417700E);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x8417700F);

constexpr unsigned char kResourceKel = 0x96;
constexpr unsigned char kResourceApe = 0x58;

// The firmware-download status byte as an HRESULT.
HRESULT FirmwareDownloadStatusToHResult(unsigned char status);

}  // namespace nfc
}  // namespace vx
