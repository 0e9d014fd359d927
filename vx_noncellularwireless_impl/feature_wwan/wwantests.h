// The WWAN antenna test and the two reference limits of the phone's WWAN test server
// (resource 0x9F). Values travel as signed 16-bit fixed point with 6 fraction bits.
#pragma once

#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/errorreport.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"

// Declares the COM class for the WWAN antenna test and reference limits, together with the two
// value objects that carry its results. CWwanTests decodes a reply and fills a result object
// through SetData, and the client then reads it through the getters. Both result classes get their
// storage and locking from the CWwanValuePair template. SetData is not part of the COM interfaces,
// so a result object that a client creates by CLSID keeps its zeros.
class CWwanTests;
VX_CLASS_NAME(CWwanTests);

class CWwanTests : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                   public ATL::CComCoClass<CWwanTests, &CLSID_WwanTests>,
                   public ATL::ISupportErrorInfoImpl<IWwanTests>,
                   public CProductApiFeature<CWwanTests>,
                   public ATL::IDispatchImpl<IWwanTests> {
public:
    // Interfaces not listed here are looked up in CProductApiFeature through the chain entry.
    COM_MAP_BEGIN(CWwanTests)
        COM_MAP_ENTRY(IWwanTests)
        COM_MAP_ENTRY_AS(IDispatch, IWwanTests)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CWwanTests>)
    COM_MAP_END()

    void FinalRelease() { ReleaseAllStreams(); }

    STDMETHODIMP StartAntennaTest(long first, long second) override;
    // Needs an earlier StartAntennaTest, and blocks for up to the result timeout of 5000 ms if no
    // message arrives.
    STDMETHODIMP GetAntennaTestResult(IWwanAntennaTestResult** result) override;
    STDMETHODIMP SetReferenceLimits(double limit1, double limit2) override;
    STDMETHODIMP GetReferenceLimits(IWwanReferenceLimits** result) override;

private:
    // The dump of the last antenna test request, an insert of the result's errors.
    std::string RequestDump();

    // Guards m_requestDump only; it is not held while a message is sent or awaited.
    ATL::CComAutoCriticalSection m_dumpLock;
    std::string m_requestDump;
};

// The two creatable value objects: a pair of values set at once by the creating feature.
template <class T, class I, class First, class Second>
class CWwanValuePair : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                       public ATL::ISupportErrorInfoImpl<I>,
                       public CDiagnosticLogClientLite,
                       public ATL::IDispatchImpl<I> {
public:
    // One lock spans both assignments, so no getter runs between them. T must be the class derived
    // from this template, because the cast reaches the lock through it.
    void SetData(First first, Second second)
    {
        ATL::CComCritSecLock<T> guard(*static_cast<T*>(this));
        m_first = first;
        m_second = second;
    }

protected:
    HRESULT GetFirst(First* value) { return Get(m_first, value); }
    HRESULT GetSecond(Second* value) { return Get(m_second, value); }

private:
    // A null out-pointer gives 0x84175005 with its text.
    template <class V>
    HRESULT Get(const V& stored, V* value)
    {
        // Checked before locking, so a null pointer neither takes the lock nor gets written
        // through.
        if (!value)
            return FormatError(static_cast<HRESULT>(0x84175005));
        ATL::CComCritSecLock<T> guard(*static_cast<T*>(this));
        *value = stored;
        return S_OK;
    }

    // First() and Second() value-initialise, which gives 0 for the number types used below.
    First m_first = First();
    Second m_second = Second();
};

// The status is handed on as received: GetAntennaTestResult returns S_OK even when it is not 0, so
// the client has to look at it.
class CWwanAntennaTestResult
    : public CWwanValuePair<CWwanAntennaTestResult, IWwanAntennaTestResult, long, double>,
      public ATL::CComCoClass<CWwanAntennaTestResult, &CLSID_WwanAntennaTestResult> {
public:
    COM_MAP_BEGIN(CWwanAntennaTestResult)
        COM_MAP_ENTRY(IWwanAntennaTestResult)
        COM_MAP_ENTRY_AS(IDispatch, IWwanAntennaTestResult)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Status(long* value) override { return GetFirst(value); }
    STDMETHODIMP get_Value(double* value) override { return GetSecond(value); }
};

// Holds no status, because GetReferenceLimits creates this object only after a reply with status
// 0.
class CWwanReferenceLimits : public CWwanValuePair<CWwanReferenceLimits, IWwanReferenceLimits, double, double>,
                             public ATL::CComCoClass<CWwanReferenceLimits, &CLSID_WwanReferenceLimits> {
public:
    COM_MAP_BEGIN(CWwanReferenceLimits)
        COM_MAP_ENTRY(IWwanReferenceLimits)
        COM_MAP_ENTRY_AS(IDispatch, IWwanReferenceLimits)
        COM_MAP_ENTRY(ISupportErrorInfo)
    COM_MAP_END()

    STDMETHODIMP get_Limit1(double* value) override { return GetFirst(value); }
    STDMETHODIMP get_Limit2(double* value) override { return GetSecond(value); }
};

VX_CLASS_NAME(CWwanAntennaTestResult);
VX_CLASS_NAME(CWwanReferenceLimits);
