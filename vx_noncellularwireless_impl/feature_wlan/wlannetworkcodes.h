// HRESULTs of the network scans, the network objects and the network operations.
#pragma once

#include <windows.h>

namespace vx {
namespace wlan {

constexpr HRESULT kErrSsIdLength = static_cast<HRESULT>(0x84173031);
constexpr HRESULT kErrBssId = static_cast<HRESULT>(0x84173032);
constexpr HRESULT kErrScanMode = static_cast<HRESULT>(0x84173033);
constexpr HRESULT kErrSsIdEmpty = static_cast<HRESULT>(0x84173034);
constexpr HRESULT kErrPrivacyMode = static_cast<HRESULT>(0x84173035);
constexpr HRESULT kErrOperatingMode = static_cast<HRESULT>(0x84173036);
constexpr HRESULT kErrNetworkValue = static_cast<HRESULT>(0x84173037);
constexpr HRESULT kErrScanOnType5 = static_cast<HRESULT>(0x8417307C);

constexpr unsigned int kMaxSsIdLength = 32;

}  // namespace wlan
}  // namespace vx
