// The DVB-H receiver tests: wide-band detector and AGC calibrations, the antenna calibration
// (start, wait, read), the GSM filter switch, manual tuning and the signal-quality measurement.
// Every operation is one test request 0x60 to the DVB-H test server (resource 0x58), answered by
// message 0x61 with a status byte and one result sub-block.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "atl/atl.h"
#include "vx_common/classname.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/productapifeature.h"
#include "vx_common/replyerrors.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/vx_securitycheck_impl.h"

class CDvbh;
VX_CLASS_NAME(CDvbh);

class CDvbh : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
              public ATL::CComCoClass<CDvbh, &CLSID_Dvbh>,
              public ATL::ISupportErrorInfoImpl<IDvbh, IDvbh2, IDvbh3>,
              public CProductApiFeature<CDvbh>,
              public CSecurityCheckClientImpl<CDvbh>,
              public ATL::IDispatchImpl<IDvbh>,
              public ATL::IDispatchImpl<IDvbh2>,
              public ATL::IDispatchImpl<IDvbh3> {
public:
    COM_MAP_BEGIN(CDvbh)
        COM_MAP_ENTRY(IDvbh)
        COM_MAP_ENTRY(IDvbh2)
        COM_MAP_ENTRY(IDvbh3)
        COM_MAP_ENTRY_AS(IDispatch, IDvbh)
        COM_MAP_ENTRY(ISupportErrorInfo)
        COM_MAP_CHAIN(CProductApiFeature<CDvbh>)
    COM_MAP_END()

    void FinalRelease();

    // Shared by IDvbh, IDvbh2 and IDvbh3.
    STDMETHODIMP CalibrateWidebandDetector(ULONG value, LONG* detectorValue) override;
    STDMETHODIMP CalibrateAutomaticGainControl(ULONG value, IDvbhAgcCalibrationResult** result) override;
    STDMETHODIMP Tune(ULONG argument1, LONG argument2, LONG argument3, LONG argument4, LONG argument5,
                      LONG argument6, LONG argument7, LONG argument8, LONG argument9, LONG argument10,
                      LONG argument11, IDvbhManualTuneResult** result) override;
    STDMETHODIMP MeasureSignalQuality(USHORT argument1, LONG argument2, LONG argument3, LONG argument4,
                                      LONG argument5, LONG argument6, LONG argument7, LONG argument8,
                                      LONG argument9, LONG argument10, IDvbhSignalQualityResult** result) override;
    // IDvbh2 and IDvbh3
    STDMETHODIMP StartAntennaCalibration(LONG first, LONG second) override;
    STDMETHODIMP WaitAntennaCalibrationResult(LONG timeoutMs, IDvbhAntennaCalibrationResult** result) override;
    STDMETHODIMP ReadAntennaCalibrationResult(LONG first, LONG second,
                                              IDvbhAntennaCalibrationResult** result) override;
    // IDvbh3
    STDMETHODIMP SetGsmFilterState(LONG state) override;

    // The status table: the status's code with the status text and the three inserts.
    HRESULT ReportStatusError(unsigned char status, const vx::ReplyInserts& inserts);

private:
    // Increments the object's counter (255 wraps to 0) and returns the new value.
    unsigned char NextTransaction() { return static_cast<unsigned char>(m_transaction.fetch_add(1) + 1); }

    // Test request of the fixed frame: counter, 0x60, test id, one sub-block of `body`; sent and
    // answered on the default stream. The reply comes back as received, with its size.
    unsigned int FixedFrameExchange(unsigned char testId, unsigned char subBlockId, const unsigned char* body,
                                    std::size_t bodySize, Ozm::Communication::CMessage& request,
                                    Ozm::Communication::CMessage& reply, const char* sendTag);
    // The reply checks of the fixed frame, in order: message id (the common server error reply
    // first), status, then size, sub-block count and first sub-block. S_OK or the reported error.
    HRESULT CheckFixedFrameReply(Ozm::Communication::CMessage& request, Ozm::Communication::CMessage& reply,
                                 unsigned int replySize, HRESULT wrongReply, unsigned int minimumSize,
                                 unsigned char expectedSubBlock);
    HRESULT ReplyError(HRESULT hr, const vx::ReplyInserts& inserts);

    // The antenna calibration request (16 bytes from byte 8), cleared and sent as a link-layer
    // message so the counter reaches the phone.
    void SendAntennaRequest(Ozm::Communication::CMessage& request, LONG first, LONG second,
                            unsigned char subCommand, const char* clearTag, const char* sendTag);
    // The antenna result from a received reply, handed out only when complete.
    HRESULT DecodeAntennaReply(Ozm::Communication::CMessage& reply, const vx::ReplyInserts& inserts,
                               IDvbhAntennaCalibrationResult** result, const char* createTag);

    std::atomic<unsigned char> m_transaction{0};
};
