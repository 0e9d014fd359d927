// The WiMAX calibrations: chain gain, PA detector and TX maximum output power. Each keeps two
// time-outs (its own, used by the exchanges the class itself builds, and the common one of the
// request layer), both 15000 ms and both written by put_Timeout.
#pragma once

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

// Declared ahead so that VX_CLASS_NAME can name the classes before the base template below is
// instantiated with them.
class CWiMaxChainGainCalibration;
class CWiMaxPaDetectorCalibration;
class CWiMaxTxMaximumOutputPowerCalibration;
VX_CLASS_NAME(CWiMaxChainGainCalibration);
VX_CLASS_NAME(CWiMaxPaDetectorCalibration);
VX_CLASS_NAME(CWiMaxTxMaximumOutputPowerCalibration);

// What the three share besides the request layer: the hand-over, the release and the time-outs.
template <class T, class I>
class CWiMaxCalibrationBase : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                              public ATL::ISupportErrorInfoImpl<I>,
                              public ATL::IConnectionPointContainerImpl<T>,
                              public CProductApiFeature<T>,
                              public ATL::IDispatchImpl<I>,
                              public CSecurityCheckClientImpl<T>,
                              public CProductDetectionClientImpl<T>,
                              public CWiMaxCommon<T> {
public:
    static constexpr bool kHandOverReturnsInitializeFailure = true;

    // CWiMaxCommon is the last base in the list, so the bases before it are already built when it
    // gets this pointer. The T part is not, so during construction the pointer may be kept but not
    // used to reach members of T.
    CWiMaxCalibrationBase() : CWiMaxCommon<T>(static_cast<T*>(this)) {}

    using CProductApiFeature<T>::GetLog;

    // ATL calls this once the last reference has gone, while the bases and members still exist.
    // Product detection is let go first, then the streams. The this-> is needed because both names
    // come from bases that depend on T.
    void FinalRelease()
    {
        this->ReleaseProductDetection();
        this->ReleaseAllStreams();
    }
    void InitializeFeature() override { this->InitializeWiMaxFeature(); }

    // Writes both time-outs together; with only one set, exchanges built in the class and those of
    // the request layer would wait for different times. After put_Timeout(30000) the chain gain RX
    // write waits 30000 ms, while its start and TX write keep their own fixed 15000 ms.
    STDMETHODIMP put_Timeout(long milliseconds) override
    {
        m_timeout = static_cast<DWORD>(milliseconds);
        this->SetCommonTimeout(static_cast<DWORD>(milliseconds));
        return S_OK;
    }

protected:
    // The shared body of the get_Timeout methods. The trace name and tag are passed in so that the
    // log shows the derived class and its source file instead of this template. It reads the
    // class's own time-out, not the common one; put_Timeout gives both the same value.
    HRESULT GetOwnTimeout(const char* traceName, long* milliseconds, const char* tag)
    {
        CTraceScope trace(traceName, GetLog());
        return Ozm::MethodBoundary(GetLog(), [&] {
            Ozm::ThrowHrIfFalse(milliseconds != nullptr, vx::wimax::kErrNullPointer, tag);
            *milliseconds = static_cast<long>(m_timeout);
            return S_OK;
        });
    }

    // Starts at the default, so an exchange made before any put_Timeout still has a limit.
    DWORD m_timeout = vx::wimax::kDefaultTimeoutMs;
};

// Measures and writes chain gain in one of four modes, 1 to 4. The class has no member for the
// mode, so the caller passes it to StartCalibration and again to WriteCalibrationData, where it
// selects the RX or the TX write and the mode the entries must carry.
class CWiMaxChainGainCalibration
    : public CWiMaxCalibrationBase<CWiMaxChainGainCalibration, IWiMaxChainGainCalibration>,
      public ATL::CComCoClass<CWiMaxChainGainCalibration, &CLSID_WiMaxChainGainCalibration> {
public:
    // ATL searches the entries in order and answers IUnknown from the first, which must therefore
    // stay a plain interface entry. IDispatch is served through the class's own dual interface,
    // and the chained map of CProductApiFeature is asked only when no entry above it matches.
    COM_MAP_BEGIN(CWiMaxChainGainCalibration)
        COM_MAP_ENTRY(IWiMaxChainGainCalibration)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxChainGainCalibration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CWiMaxChainGainCalibration>)
    COM_MAP_END()

    STDMETHODIMP GetTemperature(IWiMaxTemperatureData** result) override;
    STDMETHODIMP StartCalibration(long mode, long frequency, VARIANT_BOOL extraSubBlock) override;
    STDMETHODIMP ReadRssi(double* rssi) override;
    STDMETHODIMP StopCalibration() override;
    STDMETHODIMP WriteCalibrationData(long mode, IWiMaxPowerChainGainCalibrationValues* values) override;
    STDMETHODIMP CreateCalibrationValues(IWiMaxPowerChainGainCalibrationValues** values) override;
    STDMETHODIMP SetTxAttenuation(double attenuation) override;
    STDMETHODIMP ReadOutlet(double* outlet) override;
    STDMETHODIMP get_Timeout(long* milliseconds) override;
    STDMETHODIMP ReadChainGainValues(IWiMaxChainGainData** result) override;

private:
    // These three return nothing and report failure by throwing, so they must be called from
    // inside a MethodBoundary, as StartCalibration and WriteCalibrationData do. The mode byte is
    // the mapped one, not the caller's mode.
    void StartRxTxCalibration(long frequency, unsigned char modeByte, VARIANT_BOOL extraSubBlock);
    // The word class in the parameter declares the values type on the spot, so this header does
    // not need wimaxcalibrationvalues.h.
    void WriteRx(unsigned char modeByte, class CWiMaxPowerChainGainCalibrationValues& values);
    void WriteTx(class CWiMaxPowerChainGainCalibrationValues& values);
};

// Unlike the chain gain calibration it has no mode: the start takes only the frequency and a flag,
// and the write only the data object.
class CWiMaxPaDetectorCalibration
    : public CWiMaxCalibrationBase<CWiMaxPaDetectorCalibration, IWiMaxPaDetectorCalibration>,
      public ATL::CComCoClass<CWiMaxPaDetectorCalibration, &CLSID_WiMaxPaDetectorCalibration> {
public:
    // The same layout as the chain gain map: own interface first, chained feature map last.
    COM_MAP_BEGIN(CWiMaxPaDetectorCalibration)
        COM_MAP_ENTRY(IWiMaxPaDetectorCalibration)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxPaDetectorCalibration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CWiMaxPaDetectorCalibration>)
    COM_MAP_END()

    STDMETHODIMP StartCalibration(long frequency, VARIANT_BOOL extraSubBlock) override;
    STDMETHODIMP CalculateVoltage(double attenuation, long sampleCount, double* voltage) override;
    STDMETHODIMP StopCalibration() override;
    STDMETHODIMP WriteCalibrationData(IWiMaxPaDetectorCalibrationData* data) override;
    STDMETHODIMP CreateCalibrationValues(IWiMaxPaDetectorCalibrationData** data) override;
    STDMETHODIMP get_Timeout(long* milliseconds) override;
};

// Has no mode either. Its start takes a preamble flag where the other two take one for an extra
// sub-block.
class CWiMaxTxMaximumOutputPowerCalibration
    : public CWiMaxCalibrationBase<CWiMaxTxMaximumOutputPowerCalibration, IWiMaxTxMaximumOutputPowerCalibration>,
      public ATL::CComCoClass<CWiMaxTxMaximumOutputPowerCalibration, &CLSID_WiMaxTxMaximumOutputPowerCalibration> {
public:
    COM_MAP_BEGIN(CWiMaxTxMaximumOutputPowerCalibration)
        COM_MAP_ENTRY(IWiMaxTxMaximumOutputPowerCalibration)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTxMaximumOutputPowerCalibration)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CWiMaxTxMaximumOutputPowerCalibration>)
    COM_MAP_END()

    STDMETHODIMP GetTemperature(IWiMaxTemperatureData** result) override;
    STDMETHODIMP StartCalibration(long frequency, VARIANT_BOOL preamble) override;
    STDMETHODIMP SetAttenuation(double attenuation) override;
    STDMETHODIMP GetOutputPower(double* value) override;
    STDMETHODIMP StopCalibration() override;
    STDMETHODIMP WriteCalibrationData(IWiMaxMaximumOutputPowerCalibrationValues* values) override;
    STDMETHODIMP CreateCalibrationValues(IWiMaxMaximumOutputPowerCalibrationValues** values) override;
    STDMETHODIMP get_Timeout(long* milliseconds) override;
};
