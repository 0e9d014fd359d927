/*
 * Implements small COM objects that carry results to the client: setters fill the fields, and
 * property getters copy them out after testing the output pointer. The BER results take the object
 * lock on both sides, while the self-test, collection and module-state objects take none and so
 * must be filled before they are shared. The scan-mode properties and the collection's enumerator
 * answer not supported, so a client walks the self-tests by count and index.
 */
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btvalues.h"

#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_bluetoothlocals/btcodes.h"

using namespace vx::bluetooth;

// All four fields change under one lock, so no getter sees a half-written value. Each getter locks
// separately, though, so a client reading during an update can combine fields from two calls.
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
    // Tested before Lock, so this early return has no lock to release.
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
    // A null name is stored as an empty string, because constructing a wstring from a null pointer
    // is undefined.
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

// The caller owns the returned string and frees it with SysFreeString. An empty name still yields
// a non-null BSTR, so null here means the allocation failed.
STDMETHODIMP CBtSelftest::get_Name(BSTR* value)
{
    if (!value)
        return kErrNullPointer;
    *value = SysAllocStringLen(m_name.data(), static_cast<UINT>(m_name.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBtScanMode::get_Mode(long*) { return kErrNotSupported; }
STDMETHODIMP CBtScanMode::put_Mode(long) { return kErrNotSupported; }

STDMETHODIMP CBtSelftests::get__NewEnum(IUnknown** enumerator)
{
    if (enumerator)
        *enumerator = nullptr;
    return FormatError(kErrNotSupported);
}

STDMETHODIMP CBtSelftests::get_Item(long index, IBtSelftest** item)
{
    if (!item)
        return FormatError(kErrNullPointer);
    *item = nullptr;
    // With three items, indexes 0 to 2 are accepted; 3 or -1 returns E_INVALIDARG with *item
    // already null. The AddRef below gives the caller a reference of its own, independent of the
    // collection's.
    if (index < 0 || static_cast<size_t>(index) >= m_items.size())
        return E_INVALIDARG;
    *item = m_items[static_cast<size_t>(index)];
    (*item)->AddRef();
    return S_OK;
}

STDMETHODIMP CBtSelftests::get_Count(long* count)
{
    if (!count)
        return FormatError(kErrNullPointer);
    *count = static_cast<long>(m_items.size());
    return S_OK;
}

STDMETHODIMP CBtSelftests::get_Status(long* status)
{
    if (!status)
        return FormatError(kErrNullPointer);
    *status = m_status;
    return S_OK;
}

// The four getters pass their own name for the trace and the field by value, so the field is read
// before the null test.
HRESULT CBtModuleStateInfo::Get(const char* name, long field, long* value)
{
    CTraceScope trace(name, GetLog());
    if (!value)
        return FormatError(kErrNullPointer);
    *value = field;
    return S_OK;
}

STDMETHODIMP CBtModuleStateInfo::get_Status(long* value)
{
    return Get("CBtModuleStateInfo::get_Status", m_status, value);
}
STDMETHODIMP CBtModuleStateInfo::get_ModuleState(long* value)
{
    return Get("CBtModuleStateInfo::get_ModuleState", m_moduleState, value);
}
STDMETHODIMP CBtModuleStateInfo::get_ResetReason(long* value)
{
    return Get("CBtModuleStateInfo::get_ResetReason", m_resetReason, value);
}
STDMETHODIMP CBtModuleStateInfo::get_InitFailReason(long* value)
{
    return Get("CBtModuleStateInfo::get_InitFailReason", m_initFailReason, value);
}
