// HRESULTs of the WLAN feature that several WLAN classes share. Codes used by one class only
// live beside that class.
#pragma once

#include <windows.h>

namespace vx {
namespace wlan {

constexpr HRESULT kErrChannel = static_cast<HRESULT>(0x84173001);
constexpr HRESULT kErrContinuousWaveTestLoopType = static_cast<HRESULT>(0x84173004);
constexpr HRESULT kErrDataRate = static_cast<HRESULT>(0x84173005);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84173006);
constexpr HRESULT kErrRequestFailed = static_cast<HRESULT>(0x84173007);
constexpr HRESULT kErrStatus02 = static_cast<HRESULT>(0x84173008);
constexpr HRESULT kErrUnknownStatus = static_cast<HRESULT>(0x84173009);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84173010);
constexpr HRESULT kErrPreambleMode = static_cast<HRESULT>(0x84173011);
constexpr HRESULT kErrPacketLength = static_cast<HRESULT>(0x84173012);
constexpr HRESULT kErrSequenceNumberingMode = static_cast<HRESULT>(0x84173013);
constexpr HRESULT kErrTestLoopType = static_cast<HRESULT>(0x84173014);
constexpr HRESULT kErrCarrierSuppressionMode = static_cast<HRESULT>(0x84173015);
constexpr HRESULT kErrMacAddress = static_cast<HRESULT>(0x84173016);
constexpr HRESULT kErrStatus04 = static_cast<HRESULT>(0x84173021);
constexpr HRESULT kErrReplyContent = static_cast<HRESULT>(0x84173022);
constexpr HRESULT kErrTypeQueryRefused = static_cast<HRESULT>(0x84173023);
constexpr HRESULT kErrInvalidCommand = static_cast<HRESULT>(0x84173024);
constexpr HRESULT kErrStatus16 = static_cast<HRESULT>(0x84173042);
constexpr HRESULT kErrWlanAccessType = static_cast<HRESULT>(0x84173052);
constexpr HRESULT kErrNoWlanService = static_cast<HRESULT>(0x84173053);
constexpr HRESULT kErrWlanType = static_cast<HRESULT>(0x84173054);
constexpr HRESULT kErrStatus5E = static_cast<HRESULT>(0x8417307D);
constexpr HRESULT kErrBand = static_cast<HRESULT>(0x8417307E);
constexpr HRESULT kErrHtMode = static_cast<HRESULT>(0x8417307F);
constexpr HRESULT kErrGiType = static_cast<HRESULT>(0x84173080);
constexpr HRESULT kErrMcsIndex = static_cast<HRESULT>(0x84173081);
constexpr HRESULT kErrSourceMacAddress = static_cast<HRESULT>(0x84173082);
// The host's WLAN service has no usable transmitter object.
constexpr HRESULT kErrNoTransmitter = static_cast<HRESULT>(0x84173078);

// The phone server's common error reply {0xF0, 0x17}; its text is in the server table.

}  // namespace wlan
}  // namespace vx
