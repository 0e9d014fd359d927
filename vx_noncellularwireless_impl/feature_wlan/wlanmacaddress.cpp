/*
 * Checks and converts 12-digit MAC address texts, either into six bytes or into an upper-case
 * copy; both conversions pass a character through IsHexDigit before they use it.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"

namespace vx {
namespace wlan {

namespace {
// Expects a character that IsHexDigit accepted: whatever is not 0-9 or A-F is taken for a
// lower-case digit.
unsigned HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return static_cast<unsigned>(c - L'0');
    if (c >= L'A' && c <= L'F')
        return static_cast<unsigned>(c - L'A' + 10);
    return static_cast<unsigned>(c - L'a' + 10);
}
}  // namespace

bool MacTextToBytes(const wchar_t* text, std::size_t length, unsigned char (&out)[kMacByteCount])
{
    if (!text || length != kMacTextLength)
        return false;
    for (std::size_t i = 0; i < kMacByteCount; ++i) {
        const wchar_t high = text[2 * i];
        const wchar_t low = text[2 * i + 1];
        if (!IsHexDigit(high) || !IsHexDigit(low))
            return false;
        // The shift binds tighter than the |, so "3C" gives (3 << 4) | 12 = 0x3C.
        out[i] = static_cast<unsigned char>(HexValue(high) << 4 | HexValue(low));
    }
    return true;
}

bool NormalizeMacText(const wchar_t* text, std::size_t length, std::wstring* upper)
{
    if (!text || length != kMacTextLength)
        return false;
    // The work is done on a copy, so `*upper` stays unchanged when a character is rejected.
    std::wstring result(text, length);
    for (wchar_t& c : result) {
        if (!IsHexDigit(c))
            return false;
        if (c >= L'a' && c <= L'f')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    *upper = std::move(result);
    return true;
}

}  // namespace wlan
}  // namespace vx
