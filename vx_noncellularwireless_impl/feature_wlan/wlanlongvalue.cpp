/*
 * Reads or writes one long under a trace scope, with errors mapped at the method boundary.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanlongvalue.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

namespace vx {
namespace wlan {

HRESULT GetLongValue(IDLogInterface* log, const char* traceName, const char* nullTag, const long& stored, long* out)
{
    CTraceScope trace(traceName, log);
    return Ozm::MethodBoundary(log, [&] {
        Ozm::ThrowHrIfFalse(out != nullptr, kErrNullPointer, nullTag);
        *out = stored;
        return S_OK;
    });
}

HRESULT PutLongValue(IDLogInterface* log, const char* traceName, const LongRange& range, long value, long* stored)
{
    CTraceScope trace(traceName, log);
    return Ozm::MethodBoundary(log, [&] {
        // Both ends belong to the range: with min 1 and max 14, 14 passes and 15 doesn't.
        const bool accepted = value >= range.min && value <= range.max;
        if (!accepted && !range.tag)
            return FormatError(range.hr);
        // Reached with a rejected value only when there is a tag to throw with.
        Ozm::ThrowHrIfFalse(accepted, range.hr, range.tag);
        *stored = value;
        return S_OK;
    });
}

}  // namespace wlan
}  // namespace vx
