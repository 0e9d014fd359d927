// The two value lists of the TX burst test: the RF gains a caller hands to the start, and the
// detector readings the stop hands back. Both hold plain integers and enumerate them as VT_I4.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <vector>

#include "atl/atl.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless.h"

namespace vx {
namespace wlan {
constexpr HRESULT kErrBurstValue = static_cast<HRESULT>(0x84173048);
}  // namespace wlan
}  // namespace vx

// Copy policy of the enumerator: an integer leaves as a VT_I4 VARIANT.
struct BurstCopy {
    static void Copy(VARIANT* target, long source)
    {
        VariantInit(target);
        target->vt = VT_I4;
        target->lVal = source;
    }
};

// The three collection methods of I over m_values (1-based items).
template <class I>
class CBurstValueCollectionImpl : public ATL::IDispatchImpl<I> {
public:
    STDMETHODIMP get_Count(long* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<long>(m_values.size());
        return S_OK;
    }

    STDMETHODIMP get_Item(long index, long* value) override
    {
        if (!value)
            return E_POINTER;
        if (index < 1)
            return E_INVALIDARG;
        if (static_cast<unsigned long>(index) > m_values.size())
            return E_FAIL;
        *value = m_values[static_cast<size_t>(index) - 1];
        return S_OK;
    }

    STDMETHODIMP get__NewEnum(IUnknown** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try {
            std::vector<VARIANT> items(m_values.size());
            for (size_t i = 0; i < m_values.size(); ++i)
                BurstCopy::Copy(&items[i], m_values[i]);
            ATL::CComPtr<IEnumVARIANT> enumerator;
            const HRESULT hr = ATL::CreateEnumVariant(items.data(), items.size(), static_cast<I*>(this), &enumerator);
            if (FAILED(hr))
                return hr;
            *out = enumerator.Detach();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

protected:
    // Appends when the value is at most `highest` (any negative value is taken), else 0x84173048
    // with its text.
    HRESULT AddBounded(const char* traceName, IDLogInterface* log, long value, long highest)
    {
        CTraceScope trace(traceName, log);
        if (value > highest)
            return FormatError(vx::wlan::kErrBurstValue);
        return Ozm::MethodBoundary(log, [&] {
            m_values.push_back(value);
            return S_OK;
        });
    }
    HRESULT ClearTraced(const char* traceName, IDLogInterface* log)
    {
        CTraceScope trace(traceName, log);
        m_values.clear();
        return S_OK;
    }

    std::vector<long> m_values;
};

class CWlanTxBurstRfGains : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                            public ATL::CComCoClass<CWlanTxBurstRfGains>,
                            public ATL::ISupportErrorInfoImpl<IWlanTxBurstRfGains>,
                            public CDiagnosticLogClientLite,
                            public CBurstValueCollectionImpl<IWlanTxBurstRfGains> {
public:
    COM_MAP_BEGIN(CWlanTxBurstRfGains)
        COM_MAP_ENTRY(IWlanTxBurstRfGains)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTxBurstRfGains)
    COM_MAP_END()

    STDMETHODIMP Add(long value) override;
    STDMETHODIMP Clear() override;
};

class CWlanTxBurstDetectorValues : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                   public ATL::CComCoClass<CWlanTxBurstDetectorValues>,
                                   public ATL::ISupportErrorInfoImpl<IWlanTxBurstDetectorValues>,
                                   public CDiagnosticLogClientLite,
                                   public CBurstValueCollectionImpl<IWlanTxBurstDetectorValues> {
public:
    COM_MAP_BEGIN(CWlanTxBurstDetectorValues)
        COM_MAP_ENTRY(IWlanTxBurstDetectorValues)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY_AS(IDispatch, IWlanTxBurstDetectorValues)
    COM_MAP_END()

    STDMETHODIMP Add(long value) override;
    STDMETHODIMP Clear() override;
};
