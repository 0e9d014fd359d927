// The value and result objects of the Bluetooth object: BER test results, self-tests and the
// scan mode. Their fields are set by the Bluetooth object before it hands them out.
#pragma once

#include <string>
#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_noncellularwireless.h"

// Declared ahead of their bodies so that the VX_CLASS_NAME lines can name them here.
class CBtBerTestResults;
class CBtSelftest;
class CBtScanMode;
VX_CLASS_NAME(CBtBerTestResults);
VX_CLASS_NAME(CBtSelftest);
VX_CLASS_NAME(CBtScanMode);

// Holds one set of BER figures that SetResults replaces as a whole. It is the one class here whose
// setter and getters take the object lock, so it can be refilled while a client reads it.
class CBtBerTestResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                          public ATL::CComCoClass<CBtBerTestResults, &CLSID_BtBerTestResults>,
                          public ATL::IDispatchImpl<IBtBerTestResults> {
public:
    // The second row answers a request for IDispatch with the IBtBerTestResults pointer, which is
    // what late-bound clients such as scripts ask for.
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
    // One template serves both the long and the double fields; its body is in the .cpp, so it can
    // be used only from there.
    template <class Value>
    HRESULT Copy(const Value& field, Value* out);

    // Guarded by the object lock: new code that touches these four fields must take it too.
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
    // IDispatchImpl supplies the methods, but QueryInterface goes by this map, so asking for
    // IDispatch yields E_NOINTERFACE.
    COM_MAP_BEGIN(CBtSelftest)
        COM_MAP_ENTRY(IBtSelftest)
    COM_MAP_END()

    void SetData(const wchar_t* name, long result);

    STDMETHODIMP get_Result(long* value) override;
    STDMETHODIMP get_Name(BSTR* value) override;

private:
    std::wstring m_name;
    // Stays -1 until SetData runs, which tells an unfilled object from one with result 0.
    long m_result = -1;
};

// Has no state: both property methods answer not supported, whatever pointer or mode they are
// given.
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

class CBtSelftests;
class CBtModuleStateInfo;
VX_CLASS_NAME(CBtSelftests);
VX_CLASS_NAME(CBtModuleStateInfo);

// The self-tests of one run, indexed from 0; not creatable.
class CBtSelftests : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                     public ATL::CComCoClass<CBtSelftests, &CLSID_BtSelftests>,
                     public ATL::IDispatchImpl<IBtSelftests> {
public:
    COM_MAP_BEGIN(CBtSelftests)
        COM_MAP_ENTRY(IBtSelftests)
        COM_MAP_ENTRY_AS(IDispatch, IBtSelftests)
    COM_MAP_END()

    void SetStatus(long status) { m_status = status; }
    // The CComPtr built here takes its own reference, so the caller still releases its own. The
    // item must not be null, because get_Item calls AddRef on what is stored. Items keep the order
    // of the Add calls, which is the order of the client's indexes.
    void Add(IBtSelftest* item) { m_items.emplace_back(item); }

    STDMETHODIMP get__NewEnum(IUnknown** enumerator) override;
    STDMETHODIMP get_Item(long index, IBtSelftest** item) override;
    STDMETHODIMP get_Count(long* count) override;
    STDMETHODIMP get_Status(long* status) override;

private:
    long m_status = 0;
    // The smart pointers release the self-tests when the collection is destroyed; an item a client
    // has already fetched lives on through that client's reference.
    std::vector<ATL::CComPtr<IBtSelftest>> m_items;
};

// The module state read by WaitForBtModuleInitialized; not creatable. Its getters trace into
// the creator's log.
class CBtModuleStateInfo : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                           public ATL::CComCoClass<CBtModuleStateInfo, &CLSID_BtModuleStateInfo>,
                           public ATL::IDispatchImpl<IBtModuleStateInfo>,
                           public CDiagnosticLogClientLite {
public:
    COM_MAP_BEGIN(CBtModuleStateInfo)
        COM_MAP_ENTRY(IBtModuleStateInfo)
        COM_MAP_ENTRY_AS(IDispatch, IBtModuleStateInfo)
    COM_MAP_END()

    void SetStatus(long value) { m_status = value; }
    // The setters take no lock, so they must all have run before another thread can reach the
    // object.
    void SetModuleState(long value) { m_moduleState = value; }
    void SetResetReason(long value) { m_resetReason = value; }
    void SetInitFailReason(long value) { m_initFailReason = value; }

    STDMETHODIMP get_Status(long* value) override;
    STDMETHODIMP get_ModuleState(long* value) override;
    STDMETHODIMP get_ResetReason(long* value) override;
    STDMETHODIMP get_InitFailReason(long* value) override;

private:
    // Shared body of the four getters: traces under `name`, tests the pointer, then copies
    // `field`.
    HRESULT Get(const char* name, long field, long* value);

    long m_status = 0;
    // Starts at 1 where the other three fields start at 0, so an object whose setters were not
    // called reports state 1.
    long m_moduleState = 1;
    long m_resetReason = 0;
    long m_initFailReason = 0;
};
