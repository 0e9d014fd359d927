#include "vx_noncellularwireless_impl/feature_wlan/wlaneepromdatavalues.h"

#include <new>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

using namespace vx::wlan;

namespace {
constexpr char kTagGetId[] = "feature_wlan\\wlaneepromdatavalues(116) : Warning: ";
constexpr char kTagGetOffset[] = "feature_wlan\\wlaneepromdatavalues(139) : Warning: ";
constexpr char kTagGetDataCount[] = "feature_wlan\\wlaneepromdatavalues(162) : Warning: ";
constexpr char kNotAnEepromArray[] = "the EEPROM data must be a one-dimensional array of 32-bit integers";

// The array's elements when it is a one-dimensional SAFEARRAY of VT_I4; false otherwise.
bool ReadLongArray(SAFEARRAY* array, std::vector<long>* values)
{
    VARTYPE type = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_I4 ||
        SafeArrayGetElemsize(array) != sizeof(long))
        return false;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return false;
    void* raw = nullptr;
    if (FAILED(SafeArrayAccessData(array, &raw)))
        return false;
    const long* elements = static_cast<const long*>(raw);
    try {
        values->assign(elements, elements + (upper >= lower ? upper - lower + 1 : 0));
    } catch (...) {
        SafeArrayUnaccessData(array);
        throw;
    }
    SafeArrayUnaccessData(array);
    return true;
}
}  // namespace

HRESULT CWlanEepromDataValues::GetLong(const char* traceName, const char* nullTag, long stored, long* out)
{
    CTraceScope trace(traceName, GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(out != nullptr, kErrNullPointer, nullTag);
        *out = stored;
        return S_OK;
    });
}

HRESULT CWlanEepromDataValues::PutLong(const char* traceName, long value, long* stored)
{
    CTraceScope trace(traceName, GetLog());
    *stored = value;
    return S_OK;
}

STDMETHODIMP CWlanEepromDataValues::get_Id(long* value)
{
    return GetLong("CWlanEepromDataValues::get_Id", kTagGetId, m_id, value);
}
STDMETHODIMP CWlanEepromDataValues::put_Id(long value)
{
    return PutLong("CWlanEepromDataValues::put_Id", value, &m_id);
}
STDMETHODIMP CWlanEepromDataValues::get_Offset(long* value)
{
    return GetLong("CWlanEepromDataValues::get_Offset", kTagGetOffset, m_offset, value);
}
STDMETHODIMP CWlanEepromDataValues::put_Offset(long value)
{
    return PutLong("CWlanEepromDataValues::put_Offset", value, &m_offset);
}
STDMETHODIMP CWlanEepromDataValues::get_DataCount(long* value)
{
    return GetLong("CWlanEepromDataValues::get_DataCount", kTagGetDataCount, m_dataCount, value);
}
STDMETHODIMP CWlanEepromDataValues::put_DataCount(long value)
{
    return PutLong("CWlanEepromDataValues::put_DataCount", value, &m_dataCount);
}

STDMETHODIMP CWlanEepromDataValues::get_Data(SAFEARRAY** data)
{
    CTraceScope trace("CWlanEepromDataValues::get_Data", GetLog());
    if (!data)
        return FormatError(kErrNullPointer);
    *data = nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(m_data.size()));
    if (!array)
        return FormatError(E_OUTOFMEMORY);
    void* raw = nullptr;
    if (FAILED(SafeArrayAccessData(array, &raw))) {
        SafeArrayDestroy(array);
        return FormatError(E_OUTOFMEMORY);
    }
    std::copy(m_data.begin(), m_data.end(), static_cast<long*>(raw));
    SafeArrayUnaccessData(array);
    *data = array;
    return S_OK;
}

STDMETHODIMP CWlanEepromDataValues::put_Data(SAFEARRAY** data)
{
    try {
        std::vector<long> values;
        if (!data || !ReadLongArray(*data, &values))
            return FormatError(E_INVALIDARG, kNotAnEepromArray);
        m_data.swap(values);
        return S_OK;
    } catch (...) {
        return FormatError(E_FAIL);
    }
}
