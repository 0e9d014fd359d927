// SAFEARRAYs of 32-bit integers as callers hand them over and receive them, and the message bytes
// of a host indication VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <vector>

namespace vx {

// The elements of a one-dimensional array of VT_I4, or of VT_VARIANT whose every element converts
// to VT_I4 (as script callers pass them), in index order. E_INVALIDARG for a null array, another
// element type, another number of dimensions or an element that does not convert; `values` is
// only written on success.
HRESULT ReadLongArray(SAFEARRAY* array, std::vector<long>& values) noexcept;

// A new one-dimensional VT_I4 array with lower bound 0 holding `values`; E_OUTOFMEMORY when it
// cannot be made. *array is overwritten, not destroyed.
HRESULT MakeLongArray(const std::vector<long>& values, SAFEARRAY** array) noexcept;

// The framework's codes for an indication VARIANT that holds no message bytes.
constexpr HRESULT kErrIndicationEmpty = static_cast<HRESULT>(0x840E03EB);
constexpr HRESULT kErrIndicationNotArray = static_cast<HRESULT>(0x840E03EC);
constexpr HRESULT kErrIndicationElementType = static_cast<HRESULT>(0x840E03ED);
constexpr HRESULT kErrIndicationDimensions = static_cast<HRESULT>(0x840E03EE);

// The bytes of an indication VARIANT: a one-dimensional array of VT_UI1, or an array of VARIANTs
// that each hold one VT_UI1, read from the lower to the upper bound. VT_EMPTY gives
// kErrIndicationEmpty, anything that is not an array kErrIndicationNotArray, an element of
// another type kErrIndicationElementType, a byte array of more dimensions
// kErrIndicationDimensions. `bytes` is only written on success; nothing is reported.
HRESULT ReadIndicationBytes(const VARIANT& message, std::vector<unsigned char>& bytes) noexcept;

}  // namespace vx
