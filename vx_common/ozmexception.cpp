#include "vx_common/ozmexception.h"

#include <new>
#include <stdexcept>

#include "vx_common/errorreport.h"

namespace Ozm {

namespace {
// Facility and customer bits of the framework codes 0x840Exxxx.
constexpr DWORD kFacilityMask = 0x1FFF0000;
constexpr DWORD kFrameworkFacility = 0x040E0000;
}  // namespace

HRESULT HResultFromException(IDLogInterface* log, const std::exception& e) noexcept
{
    // The code's text was set where it arose, or it is a host or station-library code.
    if (const auto* hrException = dynamic_cast<const CHrException*>(&e))
        return hrException->GetHResult();
    // Argument and state checks throw without a text: it is set here, without inserts.
    if (const auto* unhandled = dynamic_cast<const CHrUnhandledException*>(&e)) {
        const HRESULT hr = unhandled->GetHResult();
        if ((static_cast<DWORD>(hr) & kFacilityMask) == kFrameworkFacility)
            return ReportFrameworkError(log, hr);
        return ReportFeatureError(log, hr);
    }
    if (dynamic_cast<const CException*>(&e))
        return ReportFrameworkError(log, kInternalException);
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ReportFeatureError(log, E_OUTOFMEMORY);
    if (dynamic_cast<const std::out_of_range*>(&e))
        return ReportFrameworkError(log, kOutOfRange, e.what());
    if (dynamic_cast<const std::logic_error*>(&e))
        return ReportFrameworkError(log, kLogicError, e.what());
    return ReportFrameworkError(log, kStandardException);
}

HRESULT ReportUnexpectedError(IDLogInterface* log) noexcept
{
    return ReportFrameworkError(log, kUnexpectedException);
}

}  // namespace Ozm
