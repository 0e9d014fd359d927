// The traced accessors of the WLAN value and collection classes: every getter and put writes
// an entry and an exit record into the object's log; a getter with a null out-pointer returns
// 0x84173010 with its text.
#pragma once

#include <windows.h>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

namespace vx {
namespace wlan {

inline HRESULT GetTracedValue(const char* traceName, IDLogInterface* log, long stored, long* out)
{
    CTraceScope trace(traceName, log);
    if (!out)
        return FormatError(kErrNullPointer);
    *out = stored;
    return S_OK;
}

// Hands out the object's own member with a new reference.
template <class I>
HRESULT GetTracedInterface(const char* traceName, IDLogInterface* log, I* stored, I** out)
{
    CTraceScope trace(traceName, log);
    if (!out)
        return FormatError(kErrNullPointer);
    *out = stored;
    if (stored)
        stored->AddRef();
    return S_OK;
}

// A put that takes any value.
inline HRESULT PutTracedValue(const char* traceName, IDLogInterface* log, long value, long* stored)
{
    CTraceScope trace(traceName, log);
    *stored = value;
    return S_OK;
}

}  // namespace wlan
}  // namespace vx
