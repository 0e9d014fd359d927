// The mobile TV (CMMB) receiver tests: tuning and the signal-quality measurement, each a start
// that only sends and a wait that takes the answer later, and the power-off. All go to the test
// server on resource 0x58 as message 0x60 with a sub-command, answered by message 0x61.
#pragma once

#include <windows.h>

#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless.h"

// The events connection point: sinks are accepted and enumerated, nothing is ever fired.
template <class T>
class CProxy_IMobileTvEvents : public ATL::IConnectionPointImpl<T, &DIID_IMobileTvEvents> {
};

namespace vx {
namespace mobiletv {
// A received reply that remembers how many bytes arrived: a preset message keeps its tail when a
// shorter one is copied over it.
class CReceivedReply : public Ozm::Communication::CEktMessage {
public:
    explicit CReceivedReply(IDLogInterface* log) : CEktMessage(log) {}
    void SetData(const Ozm::Communication::ByteVector& data) override
    {
        CEktMessage::SetData(data);
        m_received = static_cast<unsigned int>(data.size());
    }
    unsigned int Received() const { return m_received; }

private:
    unsigned int m_received = 0;
};

// The status byte's code.
HRESULT MobileTvStatusToHResult(unsigned char status);
}  // namespace mobiletv
}  // namespace vx

class CMobileTv;
VX_CLASS_NAME(CMobileTv);

class CMobileTvSignalQualityResults;

class CMobileTv : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                  public ATL::CComCoClass<CMobileTv, &CLSID_MobileTv>,
                  public ATL::ISupportErrorInfoImpl<IMobileTv, IMobileTv2>,
                  public ATL::IConnectionPointContainerImpl<CMobileTv>,
                  public CProxy_IMobileTvEvents<CMobileTv>,
                  public CProductApiFeature<CMobileTv>,
                  public ATL::IDispatchImpl<IMobileTv>,
                  public ATL::IDispatchImpl<IMobileTv2> {
public:
    COM_MAP_BEGIN(CMobileTv)
        COM_MAP_ENTRY(IMobileTv)
        COM_MAP_ENTRY_AS(IDispatch, IMobileTv)
        COM_MAP_ENTRY(IMobileTv2)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_ENTRY(IConnectionPointContainer)
        COM_MAP_CHAIN(CProductApiFeature<CMobileTv>)
    COM_MAP_END()

    CONNECTION_POINT_MAP_BEGIN(CMobileTv)
        CONNECTION_POINT_ENTRY(CProxy_IMobileTvEvents<CMobileTv>)
    CONNECTION_POINT_MAP_END()

    void FinalRelease();

    // Shared by IMobileTv and IMobileTv2.
    STDMETHODIMP StartTune(LONG value) override;
    STDMETHODIMP WaitForTuningResults(LONG timeoutMs, IMobileTvSignalQualityResults** results) override;
    STDMETHODIMP StartMeasureSignalQuality(IMobileTvSignalQualityConfigurationCollection* configurations) override;
    STDMETHODIMP WaitForSignalQualityMeasureResults(LONG timeoutMs, IMobileTvSignalQualityResults** results) override;
    STDMETHODIMP CreateSignalQualityConfiguration(LONG type, IMobileTvSignalQualityConfiguration** configuration) override;
    STDMETHODIMP CreateSignalQualityConfigurationCollection(
        IMobileTvSignalQualityConfigurationCollection** configurations) override;
    // IMobileTv2
    STDMETHODIMP PowerOff() override;

private:
    // Clears the stream, sends, and keeps the request's resource name and dump for the waits.
    void SendStartRequest(Ozm::Communication::CMessage& request, const char* clearTag, const char* sendTag);
    // What both wait methods do.
    HRESULT WaitForResults(LONG timeoutMs, IMobileTvSignalQualityResults** results);
    // The message id, status and count of a reply; S_OK or the reported error.
    HRESULT CheckReply(vx::mobiletv::CReceivedReply& reply, const vx::ReplyInserts& inserts);
    // The result blocks of a reply that passed CheckReply, into `results`.
    HRESULT ReadResults(vx::mobiletv::CReceivedReply& reply, const vx::ReplyInserts& inserts,
                        CMobileTvSignalQualityResults& results);
    HRESULT ReplyError(HRESULT hr, const vx::ReplyInserts& inserts);
    // The last start request's resource name and dump, and the received reply's dump.
    vx::ReplyInserts WaitInserts(Ozm::Communication::CMessage& reply);

    // A start and the wait after it may run on different threads.
    ATL::CComAutoCriticalSection m_lastRequestLock;
    std::string m_lastResourceName;
    std::string m_lastRequestDump;
};
