// The WiMAX production tests: NVM image, MAC address, device information, connectivity and boot
// I/O tests, temperature detector calibration, and the RX and TX tests and network connection.
#pragma once

#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxcommon.h"
#include "vx_noncellularwireless_impl/vx_productinformation_clientimpl/vx_productdetectionclient.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CWiMaxTests;
VX_CLASS_NAME(CWiMaxTests);

class CWiMaxTests : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                    public ATL::CComCoClass<CWiMaxTests, &CLSID_WiMaxTests>,
                    public ATL::ISupportErrorInfoImpl<IWiMaxTests, IWiMaxTests2, IWiMaxTests3>,
                    public ATL::IConnectionPointContainerImpl<CWiMaxTests>,
                    public CProductApiFeature<CWiMaxTests>,
                    public ATL::IDispatchImpl<IWiMaxTests3>,
                    public CSecurityCheckClientImpl<CWiMaxTests>,
                    public CProductDetectionClientImpl<CWiMaxTests>,
                    public CWiMaxCommon<CWiMaxTests> {
public:
    COM_MAP_BEGIN(CWiMaxTests)
        COM_MAP_ENTRY(IWiMaxTests)
        COM_MAP_ENTRY(IWiMaxTests2)
        COM_MAP_ENTRY(IWiMaxTests3)
        COM_MAP_ENTRY_AS(IDispatch, IWiMaxTests)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CWiMaxTests>)
    COM_MAP_END()

    // A failing product-detection step fails the hand-over.
    static constexpr bool kHandOverReturnsInitializeFailure = true;

    CWiMaxTests();
    void FinalRelease();
    void InitializeFeature() override;

    using CProductApiFeature<CWiMaxTests>::GetLog;

    // IWiMaxTests
    STDMETHODIMP WriteNvmImage() override;
    STDMETHODIMP RunLineConnectivityTest(long line) override;
    STDMETHODIMP StartRxSensitivityTest(long frequency, VARIANT_BOOL preamble, long mode) override;
    STDMETHODIMP GetRxSensitivityTestResult(long counterSet, long rssiSampleCount, long berSampleCount,
                                            IWiMaxRxSensitivityTestData** result) override;
    STDMETHODIMP StartAntennaTest(long frequency, long mode, VARIANT_BOOL preamble) override;
    STDMETHODIMP GetAntennaTestResult(double* rssi) override;
    STDMETHODIMP CalibrateTemperatureDetector(double referenceTemperature, long correction,
                                              IWiMaxTemperatureDetectorCalibrationData** result) override;
    STDMETHODIMP ReadMacAddress(BSTR* address) override;
    STDMETHODIMP WriteMacAddress(BSTR address) override;
    STDMETHODIMP InitializeLineConnectivityTests(long frequency, long second, long third,
                                                 VARIANT_BOOL preamble) override;
    STDMETHODIMP ReadDeviceInfo(IWiMaxDeviceInfoData** result) override;
    STDMETHODIMP RunBootIoTest(long* result) override;
    STDMETHODIMP RunSlowClockConnectivityTest() override;
    STDMETHODIMP StopTest() override;
    STDMETHODIMP put_Timeout(long milliseconds) override;
    STDMETHODIMP get_Timeout(long* milliseconds) override;
    STDMETHODIMP StartTxTest(IWiMaxTxTestValues* values) override;
    STDMETHODIMP GetTxTestResult(IWiMaxTxTestResults** result) override;
    STDMETHODIMP CreateTxTestValues(IWiMaxTxTestValues** values) override;
    STDMETHODIMP SetTxAttenuation(double attenuation) override;
    STDMETHODIMP SetTpc(double first, double second) override;

    // IWiMaxTests2
    STDMETHODIMP CreateConnectionParameters(IWiMaxConnectionParameters** parameters) override;
    STDMETHODIMP Connect(IWiMaxConnectionParameters* parameters) override;
    STDMETHODIMP Disconnect() override;

    // IWiMaxTests3
    STDMETHODIMP StartRxSensitivityTest2(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode) override;

private:
    struct TxStart;

    HRESULT StartRxTest(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode);
    // The start and its internal calibration data read, untraced: the antenna test sends the
    // same start under its own name.
    HRESULT SendRxStart(long frequency, long bandwidth, VARIANT_BOOL preamble, long mode);
    HRESULT StartRxTxTest(IWiMaxTxTestValues* values);
    HRESULT StartTxOfdmTest(IWiMaxTxTestValues* values);
    // Reads what both TX starts need; false for a bandwidth the phone does not take.
    bool ReadTxStart(IWiMaxTxTestValues* values, TxStart* start);
    // Exchanges the start; with power control mode 0 then sets the test's attenuation.
    void FinishTxStart(IWiMaxTxTestValues* values, EktMessageEx& request, const TxStart& start);

    // A request of the command byte and one more byte, with the object's time-out; status byte 11.
    void RunCommand(unsigned char command, unsigned char parameter, const char* tag);
    std::string MakeDeviceAddressString(Ozm::Communication::CMessage& reply);
    std::string MakeLockNonceString(Ozm::Communication::CMessage& reply);
    std::string MakeNvmVersionString(Ozm::Communication::CMessage& reply);
    std::string HexText(const char* traceName, Ozm::Communication::CMessage& reply, unsigned int first,
                        unsigned int count);

    DWORD m_timeout = vx::wimax::kDefaultTimeoutMs;
};
