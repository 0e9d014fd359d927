// MAC address texts as they cross the COM interfaces: exactly 12 hexadecimal digits without
// separators, the first digit of each pair the high nibble.
#pragma once

#include <cstddef>
#include <string>

namespace vx {
namespace wlan {

constexpr std::size_t kMacTextLength = 12;
constexpr std::size_t kMacByteCount = 6;

inline bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// Converts the text to six bytes in text order; false when it is not exactly 12 characters or a
// pair holds a character that is not a hexadecimal digit (`out` may then be partly written).
bool MacTextToBytes(const wchar_t* text, std::size_t length, unsigned char (&out)[kMacByteCount]);

// The text in upper case when it is exactly 12 hexadecimal digits; false otherwise.
bool NormalizeMacText(const wchar_t* text, std::size_t length, std::wstring* upper);

}  // namespace wlan
}  // namespace vx
