// The GPS measurement-engine test: the caller selects tests and parameter blocks, Execute sends
// one request to the phone's GPS test server (resource 0x54, or the test server at 0x58) and
// decodes its reply into a new result object.
#pragma once

#include <windows.h>

#include <atomic>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CGpsMeTest;
class CGpsMeTestResults;
VX_CLASS_NAME(CGpsMeTest);

namespace vx {
namespace gps {
constexpr HRESULT kErrInputPinResult = static_cast<HRESULT>(0x841720AB);
constexpr HRESULT kErrOutputPinResult = static_cast<HRESULT>(0x841720AC);
constexpr HRESULT kErrGpsServerType = static_cast<HRESULT>(0x841720AD);
}  // namespace gps
}  // namespace vx

class CGpsMeTest : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                   public ATL::CComCoClass<CGpsMeTest, &CLSID_GpsMeTest>,
                   public ATL::ISupportErrorInfoImpl<IGpsMeTest, IGpsMeTest2>,
                   public CProductApiFeature<CGpsMeTest>,
                   public CSecurityCheckClientImpl<CGpsMeTest>,
                   public ATL::IDispatchImpl<IGpsMeTest>,
                   public ATL::IDispatchImpl<IGpsMeTest2> {
public:
    COM_MAP_BEGIN(CGpsMeTest)
        COM_MAP_ENTRY(IGpsMeTest)
        COM_MAP_ENTRY(IGpsMeTest2)
        COM_MAP_ENTRY_AS(IDispatch, IGpsMeTest)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CGpsMeTest>)
    COM_MAP_END()

    void FinalRelease() { ReleaseAllStreams(); }

    // Shared by IGpsMeTest and IGpsMeTest2.
    STDMETHODIMP SetTest(long test, long select) override;
    STDMETHODIMP SetConfigurationParameter(long block, long select) override;
    STDMETHODIMP CreateIoPinParameters(IGpsMeIoPinParameters** result) override;
    STDMETHODIMP CreateOscillatorOffsetParameters(IGpsMeOscillatorOffsetParameters** result) override;
    STDMETHODIMP CreateSignalSnrParameters(IGpsMeSignalSnrParameters** result) override;
    STDMETHODIMP Execute(IGpsMeIoPinParameters* ioPins, IGpsMeOscillatorOffsetParameters* oscillatorOffset,
                         IGpsMeSignalSnrParameters* signalSnr, IGpsMeTestResults** results) override;
    // IGpsMeTest2
    STDMETHODIMP get_GpsServerType(long* value) override;
    STDMETHODIMP put_GpsServerType(long value) override;

    // The resource of the server to use; reads the configuration when GpsServerType is 0.
    HRESULT ReadGpsConfiguration(BYTE* resource);

private:
    struct ExchangeIds;

    HRESULT ExecuteSos(IGpsMeIoPinParameters* ioPins, IGpsMeOscillatorOffsetParameters* oscillatorOffset,
                       IGpsMeSignalSnrParameters* signalSnr, IGpsMeTestResults** results);
    // The exchange both servers share.
    HRESULT Exchange(const ExchangeIds& ids, IGpsMeIoPinParameters* ioPins,
                     IGpsMeOscillatorOffsetParameters* oscillatorOffset, IGpsMeSignalSnrParameters* signalSnr,
                     IGpsMeTestResults** results);
    HRESULT addIoPin(IGpsMeIoPinParameters* parameters, Ozm::Communication::CMessage& request);
    HRESULT addOscOffset(IGpsMeOscillatorOffsetParameters* parameters, Ozm::Communication::CMessage& request);
    HRESULT addSignalSnr(IGpsMeSignalSnrParameters* parameters, Ozm::Communication::CMessage& request);
    // Walks the result sub-blocks into `results`; a failure is returned with its inserts.
    HRESULT DecodeResults(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                          unsigned int received, unsigned long selectedTests, CGpsMeTestResults& results);
    HRESULT ReplyError(HRESULT hr, Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply);
    unsigned long SelectedBlockCount() const;

    std::atomic<unsigned long> m_selectedTests{0};
    std::atomic<unsigned long> m_selectedBlocks{0};
    std::atomic<long> m_failedTests{0};
    std::atomic<unsigned long> m_validResults{0};
    std::atomic<long> m_timeout{5000};
    std::atomic<long> m_gpsServerType{0};
};
