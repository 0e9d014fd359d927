#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btvalues.h"

#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"

using namespace vx::bluetooth;

void CBtBerTestResults::SetResults(long status, long flag, long thirdCount, double bitErrorRate)
{
    Lock();
    m_status = status;
    m_flag = flag;
    m_thirdCount = thirdCount;
    m_bitErrorRate = bitErrorRate;
    Unlock();
}

template <class Value>
HRESULT CBtBerTestResults::Copy(const Value& field, Value* out)
{
    if (!out)
        return FormatError(kErrNullPointer);
    Lock();
    *out = field;
    Unlock();
    return S_OK;
}

STDMETHODIMP CBtBerTestResults::get_BitErrorRate(double* value) { return Copy(m_bitErrorRate, value); }
STDMETHODIMP CBtBerTestResults::get_ThirdCount(long* value) { return Copy(m_thirdCount, value); }
STDMETHODIMP CBtBerTestResults::get_ResultFlag(long* value) { return Copy(m_flag, value); }
STDMETHODIMP CBtBerTestResults::get_ResultStatus(long* value) { return Copy(m_status, value); }

void CBtSelftest::SetData(const wchar_t* name, long result)
{
    m_name = name ? name : L"";
    m_result = result;
}

STDMETHODIMP CBtSelftest::get_Result(long* value)
{
    if (!value)
        return kErrNullPointer;
    *value = m_result;
    return S_OK;
}

STDMETHODIMP CBtSelftest::get_Name(BSTR* value)
{
    if (!value)
        return kErrNullPointer;
    *value = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBtScanMode::get_Mode(long*) { return kErrNotSupported; }
STDMETHODIMP CBtScanMode::put_Mode(long) { return kErrNotSupported; }
