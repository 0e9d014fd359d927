// Settings of the CW test, which the caller sets and StartCwTest reads back through the accessors.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/ownobject.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"

// The setters form the COM side and return an HRESULT; the Get accessors are plain C++ for code
// that holds the concrete class, and they neither trace nor report errors. An object the caller
// leaves untouched describes a test with both windows off and zero counts.
class CGpsCwTestParameters : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                             public ATL::CComCoClass<CGpsCwTestParameters>,
                             public ATL::ISupportErrorInfoImpl<IGpsCwTestParameters>,
                             public ATL::IDispatchImpl<IGpsCwTestParameters>,
                             public CProductApiFeatureLite<CGpsCwTestParameters>,
                             public vx::COwnObject<CGpsCwTestParameters> {
public:
    // ISupportErrorInfo stands first, so ATL also answers IUnknown through it. Moving another
    // entry to the top changes which pointer serves as the identity, though it stays the same for
    // the life of an object.
    COM_MAP_BEGIN(CGpsCwTestParameters)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IGpsCwTestParameters)
        COM_MAP_ENTRY_AS(IDispatch, IGpsCwTestParameters)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsCwTestParameters>)
        COM_MAP_ENTRY(IVxOwnObject)
    COM_MAP_END()

    STDMETHODIMP put_WidebandHanningWindow(VARIANT_BOOL value) override;
    STDMETHODIMP put_WidebandPeaks(long value) override;
    STDMETHODIMP put_WidebandAdjacentSamples(long value) override;
    STDMETHODIMP put_NarrowbandHanningWindow(VARIANT_BOOL value) override;
    STDMETHODIMP put_NarrowbandPeaks(long value) override;
    STDMETHODIMP put_NarrowbandAdjacentSamples(long value) override;

    // For the CW test command: the windows as VARIANT_TRUE or VARIANT_FALSE, the counts 0 to 255.
    VARIANT_BOOL GetWidebandHanningWindow() const { return m_widebandHanningWindow; }
    long GetWidebandPeaks() const { return m_widebandPeaks; }
    long GetWidebandAdjacentSamples() const { return m_widebandAdjacentSamples; }
    VARIANT_BOOL GetNarrowbandHanningWindow() const { return m_narrowbandHanningWindow; }
    long GetNarrowbandPeaks() const { return m_narrowbandPeaks; }
    long GetNarrowbandAdjacentSamples() const { return m_narrowbandAdjacentSamples; }

private:
    // Each helper writes through a pointer to the field, so one body serves both the wideband and
    // the narrowband setter. The trace name comes from the caller to keep the log entry under the
    // property's own name.
    HRESULT PutWindow(const char* traceName, VARIANT_BOOL value, VARIANT_BOOL* stored);
    HRESULT PutCount(const char* traceName, long value, long* stored);

    // The defaults already satisfy the ranges promised by the accessors. Keep that true for a new
    // field, as the accessors do no check of their own.
    VARIANT_BOOL m_widebandHanningWindow = VARIANT_FALSE;
    long m_widebandPeaks = 0;
    long m_widebandAdjacentSamples = 0;
    VARIANT_BOOL m_narrowbandHanningWindow = VARIANT_FALSE;
    long m_narrowbandPeaks = 0;
    long m_narrowbandAdjacentSamples = 0;
};

VX_CLASS_NAME(CGpsCwTestParameters);
