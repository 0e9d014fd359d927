#include "vx_common/communicationstream/bytevalue.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr unsigned int kMacAddressCharacters = 12;
constexpr unsigned int kMacAddressBytes = 6;
}  // namespace

int MakeWord16(unsigned char high, unsigned char low)
{
    return high * 256 + low;
}

std::uint32_t HighByte(std::uint32_t value)
{
    return value >> 8;
}

unsigned char LowByte(unsigned char value)
{
    return value;
}

unsigned char TopByte(std::int32_t value)
{
    return static_cast<unsigned char>((static_cast<std::uint32_t>(value) >> 24) & 0xFFu);
}

std::uint16_t HighWord(std::uint32_t value)
{
    return static_cast<std::uint16_t>(value >> 16);
}

std::uint16_t ToFixedPoint16(double value, int fractionBits)
{
    // The scale is the 32-bit integer 1 << (bits mod 32): a shift by 31 gives a negative scale.
    const std::int32_t scale = static_cast<std::int32_t>(1u << (static_cast<unsigned int>(fractionBits) & 31u));
    const double rounded = std::round(value * scale);  // half away from zero
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return 0;
    const std::int32_t fixed = static_cast<std::int32_t>(rounded);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(fixed) & 0xFFFFu);
}

HRESULT ParseMacAddressString(const wchar_t* text, unsigned int length, unsigned char address[6])
{
    // A null text of length 0 (an empty BSTR) is too short, not a null pointer.
    if (length < kMacAddressCharacters)
        return E_INVALIDARG;
    if (!text || !address)
        return E_POINTER;
    unsigned char parsed[kMacAddressBytes];
    for (unsigned int i = 0; i < kMacAddressBytes; ++i) {
        const char pair[3] = {static_cast<char>(text[2 * i] & 0xFF), static_cast<char>(text[2 * i + 1] & 0xFF), 0};
        parsed[i] = static_cast<unsigned char>(std::strtol(pair, nullptr, 16) & 0xFF);
    }
    for (unsigned int i = 0; i < kMacAddressBytes; ++i)
        address[i] = parsed[i];
    return S_OK;
}
