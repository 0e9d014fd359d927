/*
 * Keeps the two results of a WLAN type query and gives them out through COM getters. The puts
 * check a value against its range before storing it, so the getters can copy the fields out
 * without testing them again. Each method does its work in a lambda run by Ozm::MethodBoundary,
 * which supplies the HRESULT returned.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantypeinformation.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanprotocol.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantyperequests.h"

using namespace vx::wlan;

namespace {
constexpr char kTagGetWlanType[] = "feature_wlan\\wlantypeinformation(188) : Warning: ";
constexpr char kTagGetWlanAccessType[] = "feature_wlan\\wlantypeinformation(255) : Warning: ";
}  // namespace

STDMETHODIMP CWlanTypeInformation::get_WlanType(long* value)
{
    CTraceScope trace("CWlanTypeInformation::get_WlanType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Has to precede the write through `value`.
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagGetWlanType);
        *value = m_wlanType;
        return S_OK;
    });
}

STDMETHODIMP CWlanTypeInformation::get_WlanAccessType(long* value)
{
    CTraceScope trace("CWlanTypeInformation::get_WlanAccessType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagGetWlanAccessType);
        *value = m_wlanAccessType;
        return S_OK;
    });
}

HRESULT CWlanTypeInformation::put_WlanType(long value)
{
    CTraceScope trace("CWlanTypeInformation::put_WlanType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Zero is accepted because it is both the initial value and what MapRawWlanType returns
        // for an unknown type. A refused value leaves the stored one unchanged.
        if (value < 0 || value > kMaxWlanType)
            return FormatError(kErrWlanType);
        m_wlanType = value;
        return S_OK;
    });
}

HRESULT CWlanTypeInformation::put_WlanAccessType(long value)
{
    CTraceScope trace("CWlanTypeInformation::put_WlanAccessType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Both ends are accepted. The test relies on the access type constants forming one
        // unbroken range.
        if (value < kAccessTypeNotSet || value > kAccessTypeWlanServer)
            return FormatError(kErrWlanAccessType);
        m_wlanAccessType = value;
        return S_OK;
    });
}
