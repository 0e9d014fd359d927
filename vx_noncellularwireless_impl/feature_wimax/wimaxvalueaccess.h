// The getters and range-checked setters of the WiMAX value and result objects: one traced or
// untraced form, each with its own method boundary.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxprotocol.h"

namespace vx {
namespace wimax {

// Copies `stored` to *out; a null out-pointer gives 0x84176009. traceName null: no records.
template <class V, class Out>
HRESULT GetValue(IDLogInterface* log, const char* traceName, const V& stored, Out* out, const char* nullTag)
{
    std::optional<CTraceScope> trace;
    if (traceName)
        trace.emplace(traceName, log);
    return Ozm::MethodBoundary(log, [&] {
        Ozm::ThrowHrIfFalse(out != nullptr, kErrNullPointer, nullTag);
        *out = stored;
        return S_OK;
    });
}

// Stores value when it lies in [low, high] (never for NaN), else 0x8417600D and the old value stays.
template <class V>
HRESULT PutInRange(IDLogInterface* log, const char* traceName, V value, double low, double high, V* stored,
                   const char* rangeTag)
{
    std::optional<CTraceScope> trace;
    if (traceName)
        trace.emplace(traceName, log);
    return Ozm::MethodBoundary(log, [&] {
        Ozm::ThrowHrIfFalse(InRange(static_cast<double>(value), low, high), kErrOutOfRange, rangeTag);
        *stored = value;
        return S_OK;
    });
}

// A narrow text as a new BSTR in the thread's ANSI code page (an empty BSTR for an empty text).
BSTR AnsiToBstr(const std::string& text);

}  // namespace wimax
}  // namespace vx
