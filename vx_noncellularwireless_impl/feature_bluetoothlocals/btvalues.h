// The value and result objects of the Bluetooth object: BER test results, self-tests and the
// scan mode. Their fields are set by the Bluetooth object before it hands them out.
#pragma once

#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_noncellularwireless.h"

class CBtBerTestResults;
class CBtSelftest;
class CBtScanMode;
VX_CLASS_NAME(CBtBerTestResults);
VX_CLASS_NAME(CBtSelftest);
VX_CLASS_NAME(CBtScanMode);

class CBtBerTestResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                          public ATL::CComCoClass<CBtBerTestResults, &CLSID_BtBerTestResults>,
                          public ATL::IDispatchImpl<IBtBerTestResults> {
public:
    COM_MAP_BEGIN(CBtBerTestResults)
        COM_MAP_ENTRY(IBtBerTestResults)
        COM_MAP_ENTRY_AS(IDispatch, IBtBerTestResults)
    COM_MAP_END()

    void SetResults(long status, long flag, long thirdCount, double bitErrorRate);

    STDMETHODIMP get_BitErrorRate(double* value) override;
    STDMETHODIMP get_ThirdCount(long* value) override;
    STDMETHODIMP get_ResultFlag(long* value) override;
    STDMETHODIMP get_ResultStatus(long* value) override;

private:
    template <class Value>
    HRESULT Copy(const Value& field, Value* out);

    long m_status = 0;
    long m_flag = 0;
    long m_thirdCount = 0;
    double m_bitErrorRate = 0.0;
};

// Answers IBtSelftest only (no IDispatch row).
class CBtSelftest : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CBtSelftest, &CLSID_BtSelftest>,
                    public ATL::IDispatchImpl<IBtSelftest> {
public:
    COM_MAP_BEGIN(CBtSelftest)
        COM_MAP_ENTRY(IBtSelftest)
    COM_MAP_END()

    void SetData(const wchar_t* name, long result);

    STDMETHODIMP get_Result(long* value) override;
    STDMETHODIMP get_Name(BSTR* value) override;

private:
    std::wstring m_name;
    long m_result = -1;
};

class CBtScanMode : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CBtScanMode, &CLSID_BtScanMode>,
                    public ATL::IDispatchImpl<IBtScanMode> {
public:
    COM_MAP_BEGIN(CBtScanMode)
        COM_MAP_ENTRY(IBtScanMode)
        COM_MAP_ENTRY_AS(IDispatch, IBtScanMode)
    COM_MAP_END()

    STDMETHODIMP get_Mode(long* mode) override;
    STDMETHODIMP put_Mode(long mode) override;
};
