// The result of a CW test: centre frequency and spectral peaks of the wideband and narrowband
// measurements and nine carrier noise values, decoded from the AI2 result packet 0x15.
#pragma once

#include <vector>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsprotocol.h"

class CGpsCwTestPeak : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                       public ATL::CComCoClass<CGpsCwTestPeak>,
                       public ATL::ISupportErrorInfoImpl<IGpsCwTestPeak>,
                       public ATL::IDispatchImpl<IGpsCwTestPeak>,
                       public CProductApiFeatureLite<CGpsCwTestPeak> {
public:
    COM_MAP_BEGIN(CGpsCwTestPeak)
        COM_MAP_ENTRY(IGpsCwTestPeak)
        COM_MAP_ENTRY_AS(IDispatch, IGpsCwTestPeak)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsCwTestPeak>)
    COM_MAP_END()

    STDMETHODIMP get_Index(long* value) override;
    STDMETHODIMP get_Snr(double* value) override;

    // Set by the collection that creates the peak; no range test.
    HRESULT put_Index(long value);
    HRESULT put_Snr(double value);

private:
    long m_index = 0;
    double m_snr = 0.0;
};

class CGpsCwTestPeaks : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                        public ATL::CComCoClass<CGpsCwTestPeaks>,
                        public ATL::ISupportErrorInfoImpl<IGpsCwTestPeaks>,
                        public ATL::IInterfaceCollectionImpl<IGpsCwTestPeaks, IGpsCwTestPeak>,
                        public CProductApiFeatureLite<CGpsCwTestPeaks> {
public:
    COM_MAP_BEGIN(CGpsCwTestPeaks)
        COM_MAP_ENTRY(IGpsCwTestPeaks)
        COM_MAP_ENTRY_AS(IDispatch, IGpsCwTestPeaks)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsCwTestPeaks>)
    COM_MAP_END()

    // Appends a new peak that traces into the collection's host; nothing is appended on a
    // failure (0x840E0005 without a subsystem access).
    HRESULT AddPeak(long index, float snr);
};

class CGpsCwTestResults : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                          public ATL::CComCoClass<CGpsCwTestResults>,
                          public ATL::ISupportErrorInfoImpl<IGpsCwTestResults>,
                          public ATL::IDispatchImpl<IGpsCwTestResults>,
                          public CProductApiFeatureLite<CGpsCwTestResults> {
public:
    COM_MAP_BEGIN(CGpsCwTestResults)
        COM_MAP_ENTRY(IGpsCwTestResults)
        COM_MAP_ENTRY_AS(IDispatch, IGpsCwTestResults)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeatureLite<CGpsCwTestResults>)
    COM_MAP_END()

    // Creates the two peak collections with this object's subsystem access.
    void InitializeFeature() override;

    STDMETHODIMP get_WidebandCenterFrequency(double* value) override;
    STDMETHODIMP get_GpsCwTestWidebandPeaks(IGpsCwTestPeaks** peaks) override;
    STDMETHODIMP get_NarrowbandCenterFrequency(double* value) override;
    STDMETHODIMP get_GpsCwTestNarrowbandPeaks(IGpsCwTestPeaks** peaks) override;
    STDMETHODIMP get_CarrierAverageNoise(long index, double* value) override;

    // Takes the result from the AI2 packet 0x15; a packet that is not one, or that is shorter
    // than its counts announce, gives 0x841720A8 and changes nothing.
    HRESULT SetPacketData(vx::gps::Ai2Packet packet);

private:
    HRESULT GetPeaks(const char* traceName, IGpsCwTestPeaks* collection, IGpsCwTestPeaks** peaks);
    HRESULT GetFrequency(const char* traceName, bool valid, double frequency, double* value);

    double m_widebandCenterFrequency = 0.0;
    ATL::CComPtr<ATL::CComObject<CGpsCwTestPeaks>> m_widebandPeaks;
    double m_narrowbandCenterFrequency = 0.0;
    ATL::CComPtr<ATL::CComObject<CGpsCwTestPeaks>> m_narrowbandPeaks;
    std::vector<double> m_carrierAverageNoise;
    bool m_widebandValid = false;
    bool m_narrowbandValid = false;
};

VX_CLASS_NAME(CGpsCwTestPeak);
VX_CLASS_NAME(CGpsCwTestPeaks);
VX_CLASS_NAME(CGpsCwTestResults);
