/*
 * Holds three version strings of a WLAN module and hands out copies of them, so a caller never
 * gets the stored string itself. The public getters and puts only choose the member, the trace
 * name and, for a put, the refusal code; Get and Put do the work. Both touch a string only under
 * the object's own lock, so a reader on another thread sees either the old version or the new one.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanversioninformation.h"

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

using namespace vx::wlan;

namespace {
constexpr HRESULT kErrNoDriverVersion = static_cast<HRESULT>(0x84173044);
constexpr HRESULT kErrNoFirmwareVersion = static_cast<HRESULT>(0x84173045);
constexpr HRESULT kErrNoHardwareVersion = static_cast<HRESULT>(0x84173046);
}  // namespace

// Failures are not thrown: the text is set here and the code returned.
HRESULT CWlanVersionInformation::Get(const char* traceName, const ATL::CComBSTR& stored, BSTR* out)
{
    CTraceScope trace(traceName, GetLog());
    if (!out)
        return FormatError(kErrNullPointer);
    // A put replacing the string while it is copied would free it under the copy.
    ATL::CComCritSecLock<CWlanVersionInformation> guard(*this);
    // A version that is not set is no error: the caller gets a null string with S_OK.
    BSTR copy = nullptr;
    if (stored) {
        // Copying by stored length keeps characters after an embedded null.
        copy = SysAllocStringLen(stored, SysStringLen(stored));
        if (!copy)
            return FormatError(E_OUTOFMEMORY);
    }
    *out = copy;
    return S_OK;
}

// The string is adopted, not copied, so after S_OK the caller must not free it.
HRESULT CWlanVersionInformation::Put(const char* traceName, HRESULT refusal, BSTR value, ATL::CComBSTR& stored)
{
    CTraceScope trace(traceName, GetLog());
    if (!value)
        return FormatError(refusal);
    // Declared outside the locked block, so the old string is freed only after the lock is
    // released.
    ATL::CComBSTR replaced;
    {
        ATL::CComCritSecLock<CWlanVersionInformation> guard(*this);
        replaced.Attach(stored.Detach());
        stored.Attach(value);
    }
    return S_OK;
}

STDMETHODIMP CWlanVersionInformation::get_DriverVersion(BSTR* value)
{
    return Get("CWlanVersionInformation::get_DriverVersion", m_driverVersion, value);
}
STDMETHODIMP CWlanVersionInformation::get_FirmwareVersion(BSTR* value)
{
    return Get("CWlanVersionInformation::get_FirmwareVersion", m_firmwareVersion, value);
}
STDMETHODIMP CWlanVersionInformation::get_HardwareVersion(BSTR* value)
{
    return Get("CWlanVersionInformation::get_HardwareVersion", m_hardwareVersion, value);
}

HRESULT CWlanVersionInformation::put_DriverVersion(BSTR value)
{
    return Put("CWlanVersionInformation::put_DriverVersion", kErrNoDriverVersion, value, m_driverVersion);
}
HRESULT CWlanVersionInformation::put_FirmwareVersion(BSTR value)
{
    return Put("CWlanVersionInformation::put_FirmwareVersion", kErrNoFirmwareVersion, value, m_firmwareVersion);
}
HRESULT CWlanVersionInformation::put_HardwareVersion(BSTR value)
{
    return Put("CWlanVersionInformation::put_HardwareVersion", kErrNoHardwareVersion, value, m_hardwareVersion);
}
