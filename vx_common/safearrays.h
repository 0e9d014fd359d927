// SAFEARRAYs of 32-bit integers as callers hand them over and receive them.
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

}  // namespace vx
