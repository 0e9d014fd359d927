// Small byte and value routines used to pack and unpack request fields.
#pragma once

#include <windows.h>

#include <cstdint>

// high * 256 + low
int MakeWord16(unsigned char high, unsigned char low);
// value >> 8
std::uint32_t HighByte(std::uint32_t value);
unsigned char LowByte(unsigned char value);
// bits 24-31
unsigned char TopByte(std::int32_t value);
// value >> 16
std::uint16_t HighWord(std::uint32_t value);

// value * 2^(fractionBits mod 32), rounded half away from zero, as the low 16 bits of a 32-bit
// integer; a result outside the 32-bit range gives 0.
std::uint16_t ToFixedPoint16(double value, int fractionBits);

// Six pairs of characters, in text order, from the first 12 of `length` characters; each pair
// (the low byte of each character) is read as strtol reads base 16 and its low byte kept, so
// parsing stops at the first non-digit ("1G" gives 0x01, "G1" 0x00). Nothing else is checked:
// callers validate a caller's text first. E_INVALIDARG for fewer than 12 characters, then
// E_POINTER for a null text or output; the output is untouched on failure.
HRESULT ParseMacAddressString(const wchar_t* text, unsigned int length, unsigned char address[6]);
