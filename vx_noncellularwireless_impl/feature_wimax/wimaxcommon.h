// CWiMaxCommon<T>: the WiMAX request layer of every WiMAX feature class T. It runs one
// request/reply exchange with a time-out of its own, checks the reply's status byte and status
// sub-blocks with their error texts, and carries the operations the calibrations and tests
// share.
//
//   class CWiMaxTests : ..., public CWiMaxCommon<CWiMaxTests> {
//       CWiMaxTests() : CWiMaxCommon<CWiMaxTests>(this) {}
//   };
//   EktMessageEx request(kRequestMessage, kResource, GetLog());
//   BeginRequest(request, kCmdWriteNvmImage); request.AddU8(0);
//   Ozm::Communication::CEktMessage reply(GetLog());
//   Run(request, reply, m_timeout, kStatusAt11, kTag);   // throws; the error text is set
//
// T is composed on CProductApiFeature<T>: GetLog, GetDefaultStream and Error.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "vx_common/classname.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/diagnosticlogclient.h"
#include "vx_common/dlog.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_host.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxprotocol.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxresults.h"

#define VX_WIMAX_STRING2(x) #x
#define VX_WIMAX_STRING(x) VX_WIMAX_STRING2(x)
// The location tag of a throw site in a WiMAX source file.
#define VX_WIMAX_TAG(file) "feature_wimax\\" file "(" VX_WIMAX_STRING(__LINE__) ") : Warning: "

template <class T>
class CWiMaxCommon {
public:
    using CMessage = Ozm::Communication::CMessage;
    using CEktMessage = Ozm::Communication::CEktMessage;

    explicit CWiMaxCommon(T* owner) : m_owner(owner) {}
    CWiMaxCommon(const CWiMaxCommon&) = delete;
    CWiMaxCommon& operator=(const CWiMaxCommon&) = delete;

    DWORD GetCommonTimeout() const { return m_commonTimeout; }
    void SetCommonTimeout(DWORD milliseconds) { m_commonTimeout = milliseconds; }

    // The status byte at 9 + offset; a failure is reported with the reply's resource name, an
    // empty text and the reply dump, and returned.
    HRESULT CheckResponse(CMessage& reply, int offset)
    {
        static const std::string name = TraceName("CheckResponse");
        CTraceScope trace(name, Log());
        const HRESULT hr = vx::wimax::StatusResult(reply.ByteAt(static_cast<unsigned int>(9 + offset)));
        return FAILED(hr) ? ReportReply(hr, reply) : hr;
    }

    // The status sub-blocks from the count byte at 9 + offset.
    HRESULT CheckSubblockStatuses(CMessage& reply, int offset)
    {
        static const std::string name = TraceName("CheckSubblockStatuses");
        CTraceScope trace(name, Log());
        const HRESULT hr = vx::wimax::WalkStatusBlocks(reply, reply.GetSize(), static_cast<std::size_t>(9 + offset));
        return FAILED(hr) ? ReportReply(hr, reply) : hr;
    }

    HRESULT StopTest()
    {
        static const std::string name = TraceName("StopTest");
        return Operation(name, [&] {
            RunSimple(vx::wimax::kCmdStopTest, VX_WIMAX_TAG("wimaxcommon.h"));
            return S_OK;
        });
    }

    HRESULT ConfigMetrics(unsigned short c1, unsigned short c2, unsigned short c3, unsigned short c4,
                          unsigned short c5)
    {
        static const std::string name = TraceName("ConfigMetrics");
        return Operation(name, [&] {
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdConfigMetrics);
            request.BeginSubBlocks();
            request.AddSubBlock16(0x70, 20);
            for (unsigned short count : {c1, c2, c3, c4, c5})
                request.AddU16(count);
            request.AddU16(0);
            request.AddU8(0x03);
            request.AddU8(0x01);
            request.AddFill(2);
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, VX_WIMAX_TAG("wimaxcommon.h"));
            return S_OK;
        });
    }

    HRESULT GetRssi(double* rssi)
    {
        static const std::string name = TraceName("GetRssi");
        return Operation(name, [&] {
            Ozm::ThrowHrIfFalse(rssi != nullptr, vx::wimax::kErrNullPointer, VX_WIMAX_TAG("wimaxcommon.h"));
            CEktMessage reply(Log());
            ReadReport(reply, VX_WIMAX_TAG("wimaxcommon.h"));
            *rssi = vx::wimax::I32At(reply, vx::wimax::kReportRssiIndex);
            return S_OK;
        });
    }

    // The signed 16-bit at offset 8 of a 0x71 first sub-block.
    HRESULT GetD2AOutlet(double* outlet)
    {
        static const std::string name = TraceName("GetD2AOutlet");
        return Operation(name, [&] {
            return FirstReportValue(outlet, vx::wimax::kReportOutlet, 8, VX_WIMAX_TAG("wimaxcommon.h"),
                                    VX_WIMAX_TAG("wimaxcommon.h"));
        });
    }

    // The signed 16-bit at offset 4 of a 0x7F first sub-block.
    HRESULT GetPaVoltage(double* voltage)
    {
        static const std::string name = TraceName("GetPaVoltage");
        return Operation(name, [&] {
            return FirstReportValue(voltage, vx::wimax::kReportPaVoltage, 4, VX_WIMAX_TAG("wimaxcommon.h"),
                                    VX_WIMAX_TAG("wimaxcommon.h"));
        });
    }

    // The RSSI and the value of the last 0x72 sub-block; without one, chainGain keeps its value.
    HRESULT GetRxChainGainReports(double* rssi, long* chainGain)
    {
        static const std::string name = TraceName("GetRxChainGainReports");
        return Operation(name, [&] {
            Ozm::ThrowHrIfFalse(rssi != nullptr && chainGain != nullptr, vx::wimax::kErrNullPointer,
                                VX_WIMAX_TAG("wimaxcommon.h"));
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            CEktMessage reply(Log());
            const std::size_t size = ExchangeReport(request, reply, VX_WIMAX_TAG("wimaxcommon.h"));
            *rssi = vx::wimax::I32At(reply, vx::wimax::kReportRssiIndex);
            RequireReportBlocks(request, reply, VX_WIMAX_TAG("wimaxcommon.h"));
            long gain = *chainGain;
            const HRESULT walked = vx::wimax::WalkReport(reply, size, [&](unsigned char id, std::size_t index) {
                if (id == vx::wimax::kReportChainGain)
                    gain = static_cast<long>(vx::wimax::U32At(reply, static_cast<unsigned int>(index + 8)));
                return S_OK;
            });
            if (FAILED(walked)) {
                const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
                return FormatError(walked, inserts.resourceName, inserts.requestDump, inserts.replyDump);
            }
            *chainGain = gain;
            return S_OK;
        });
    }

    // Each out-pointer may be null. The status is byte 19.
    HRESULT GetTemperature(long* detectorMode, double* temperature, double* voltage)
    {
        static const std::string name = TraceName("GetTemperature");
        return Operation(name, [&] {
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdReadTemperature);
            request.AddFill();
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt19, VX_WIMAX_TAG("wimaxcommon.h"));
            if (voltage)
                *voltage = vx::wimax::I16At(reply, 14);
            if (temperature)
                *temperature = vx::wimax::I16At(reply, 16) * 0.125;
            if (detectorMode)
                *detectorMode = reply.ByteAt(18);
            return S_OK;
        });
    }

    HRESULT StartCalibration(long mode, unsigned long frequency)
    {
        static const std::string name = TraceName("StartCalibration");
        return Operation(name, [&] {
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdStartCalibration);
            request.AddU8(static_cast<unsigned char>(mode));
            request.AddFill(3);
            if (mode == 0) {
                request.AddU8(0);
            } else {
                request.BeginSubBlocks();
                vx::wimax::AddFrequencyBlock(request, frequency, 0x05, 0x02);
            }
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, VX_WIMAX_TAG("wimaxcommon.h"));
            return S_OK;
        });
    }

    HRESULT GetInternalCalibrationData(unsigned char id)
    {
        static const std::string name = TraceName("GetInternalCalibrationData");
        return Operation(name, [&] {
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdInternalCalibrationData);
            request.AddU8(id);
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, VX_WIMAX_TAG("wimaxcommon.h"));
            Ozm::ThrowIfFailed(CheckSubblockStatuses(reply, 6), VX_WIMAX_TAG("wimaxcommon.h"), Log());
            return S_OK;
        });
    }

    HRESULT SetTpc(double first, double second)
    {
        static const std::string name = TraceName("SetTpc");
        return Operation(name, [&] {
            Ozm::ThrowHrIfFalse(vx::wimax::InRange(first, -40, 25) && vx::wimax::InRange(second, -160, 120),
                                vx::wimax::kErrOutOfRange, VX_WIMAX_TAG("wimaxcommon.h"));
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdSetTpc);
            request.AddU8(static_cast<unsigned char>(static_cast<int>(first)));
            request.AddU16(static_cast<unsigned short>(static_cast<int>(second)));
            request.AddFill(2);
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, VX_WIMAX_TAG("wimaxcommon.h"));
            return S_OK;
        });
    }

    // In the phone's units (quarter dB): 0 to 260.
    HRESULT SetTxAttenuation(double attenuation)
    {
        static const std::string name = TraceName("SetTxAttenuation");
        return Operation(name, [&] {
            Ozm::ThrowHrIfFalse(vx::wimax::InRange(attenuation, 0, 260), vx::wimax::kErrOutOfRange,
                                VX_WIMAX_TAG("wimaxcommon.h"));
            EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
            vx::wimax::BeginRequest(request, vx::wimax::kCmdSetTxAttenuation);
            request.AddU16(static_cast<unsigned short>(attenuation));
            request.AddFill(3);
            CEktMessage reply(Log());
            Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, VX_WIMAX_TAG("wimaxcommon.h"));
            return S_OK;
        });
    }

protected:
    // The hand-over's initialisation of every WiMAX feature class: register for product
    // detection, then ask the detection object for its product-type object (slot 7), which is
    // only released. A failure is thrown.
    void InitializeWiMaxFeature()
    {
        ATL::CComPtr<IUnknown> detectionObject = m_owner->InitProductDetection();
        ATL::CComQIPtr<IProductDetection> detection(detectionObject);
        Ozm::ThrowIfNoInterface(detection, __uuidof(IProductDetection), VX_WIMAX_TAG("wimaxcommon.h"));
        ATL::CComPtr<IUnknown> productType;
        Ozm::ThrowIfFailed(detection->GetProductTypeObject(&productType), VX_WIMAX_TAG("wimaxcommon.h"), Log());
    }

    // The start of the calibration classes: command 10 with the mode byte and `timeout`, then
    // the internal calibration data 1.
    void StartCalibrationRun(unsigned char modeByte, long frequency, VARIANT_BOOL preamble, DWORD timeout,
                             const char* tag)
    {
        EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
        vx::wimax::BuildCalibrationStart(request, modeByte, static_cast<std::uint32_t>(frequency),
                                         vx::wimax::IsTrue(preamble));
        CEktMessage reply(Log());
        Run(request, reply, timeout, vx::wimax::kStatusAt11, tag);
        Ozm::ThrowIfFailed(GetInternalCalibrationData(1), tag, Log());
    }

    // Metrics on with the five counts, `measure`, metrics off. A failure on the way leaves the
    // phone's metrics on.
    template <class Measure>
    void WithMetrics(unsigned short c1, unsigned short c2, unsigned short c3, unsigned short c4, unsigned short c5,
                     const char* tag, Measure&& measure)
    {
        Ozm::ThrowIfFailed(ConfigMetrics(c1, c2, c3, c4, c5), tag, Log());
        measure();
        Ozm::ThrowIfFailed(ConfigMetrics(0, 0, 0, 0, 0), tag, Log());
    }

    // The RSSI in dBm: the report's quarter units with the RSSI samples switched on, then off.
    void MeasureRssi(double* rssi, const char* tag)
    {
        Ozm::ThrowHrIfFalse(rssi != nullptr, vx::wimax::kErrNullPointer, tag);
        WithMetrics(0, 100, 0, 0, 0, tag, [&] {
            double value = 0;
            Ozm::ThrowIfFailed(GetRssi(&value), tag, Log());
            *rssi = value * 0.25;
        });
    }

    // The phone's temperature as a new object, handed out only when all went well.
    void HandOutTemperature(IWiMaxTemperatureData** result, const char* tag)
    {
        Ozm::ThrowHrIfFalse(result != nullptr, vx::wimax::kErrNullPointer, tag);
        *result = nullptr;
        long detectorMode = 1;
        double temperature = 0;
        double voltage = 0;
        Ozm::ThrowIfFailed(GetTemperature(&detectorMode, &temperature, &voltage), tag, Log());
        vx::CreateValueObject<CWiMaxTemperatureData>(result, tag, nullptr, [&](CWiMaxTemperatureData& data) {
            data.SetLogInterface(m_owner->GetSharedLog());
            data.SetData(temperature, voltage, detectorMode);
        });
    }

    // A calibration write: command 24 and the count, then the caller's sub-blocks.
    static void BeginCalibrationWrite(EktMessageEx& request)
    {
        vx::wimax::BeginRequest(request, vx::wimax::kCmdWriteCalibration);
        request.BeginSubBlocks();
    }

    // Run without the status check; the caller checks after it has read what it needs.
    static constexpr int kNoStatusCheck = -1;

    // The exchange: the receive time-out set to `timeout` for the send-and-receive and put back
    // on every path, then the status at 9 + statusOffset. Failures are thrown with their text
    // set. Returns the number of bytes the reply held as received.
    std::size_t Run(CMessage& request, CEktMessage& reply, DWORD timeout, int statusOffset, const char* tag)
    {
        reply.SetHeaderByte(3, vx::wimax::kResource);
        reply.SetHeaderByte(9, vx::wimax::kReplyMessage);
        std::shared_ptr<Ozm::Communication::CStream> stream = m_owner->GetDefaultStream();
        Ozm::Communication::CReceiveTimeout guard(*stream, timeout, tag, Log());
        Ozm::ThrowIfFailed(stream->SendReceive(request, reply), tag, Log());
        guard.Restore(tag);
        const std::size_t size = reply.GetSize();
        // Matched by resource and transaction, but another message is no answer to the request.
        if (reply.ByteAt(9) != vx::wimax::kReplyMessage)
            Ozm::ThrowIfFailed(ReportReply(vx::wimax::kErrUnexpectedReply, reply), tag, Log());
        if (statusOffset != kNoStatusCheck)
            Ozm::ThrowIfFailed(CheckResponse(reply, statusOffset), tag, Log());
        return size;
    }

    // A request of the command byte and one fill byte, with the common time-out; status byte 11.
    void RunSimple(unsigned char command, const char* tag)
    {
        EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
        vx::wimax::BeginRequest(request, command);
        request.AddFill();
        CEktMessage reply(Log());
        Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, tag);
    }

    // Command 6 with the common time-out; returns the received size.
    std::size_t ExchangeReport(EktMessageEx& request, CEktMessage& reply, const char* tag)
    {
        vx::wimax::BeginRequest(request, vx::wimax::kCmdReadReport);
        request.AddFill();
        return Run(request, reply, m_commonTimeout, vx::wimax::kStatusAt11, tag);
    }

    std::size_t ReadReport(CEktMessage& reply, const char* tag)
    {
        EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
        return ExchangeReport(request, reply, tag);
    }

    // A report without sub-blocks is thrown as 0x84176015 with the reply inserts.
    void RequireReportBlocks(CMessage& request, CMessage& reply, const char* tag)
    {
        if (reply.ByteAt(vx::wimax::kReportCountIndex) >= 1)
            return;
        Ozm::ThrowIfFailed(ReportExchange(vx::wimax::kErrNoReportBlocks, request, reply), tag, Log());
    }

    // hr with the three inserts of the request and reply, logged; returned.
    HRESULT ReportExchange(HRESULT hr, CMessage& request, CMessage& reply)
    {
        const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
        return m_owner->Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
    }

    // One traced operation of the layer with its own boundary; the name, built once per
    // operation, is "CWiMaxCommon<class T>::<operation>".
    template <class Body>
    HRESULT Operation(const std::string& name, Body&& body)
    {
        CTraceScope trace(name, Log());
        return Ozm::MethodBoundary(Log(), body);
    }

    static std::string TraceName(const char* operation)
    {
        return std::string("CWiMaxCommon<") + VxClassName<T>::value + ">::" + operation;
    }

    IDLogInterface* Log() const { return m_owner->GetLog(); }

private:
    HRESULT ReportReply(HRESULT hr, CMessage& reply)
    {
        const counting_ptr<Ozm::Communication::ByteVector> bytes = reply.GetData();
        return m_owner->Error(hr, LoadUtilityLibrary(*bytes), "", FormatHexDump(*bytes));
    }

    // A value of the first report sub-block, which must be `id` and held whole.
    HRESULT FirstReportValue(double* value, unsigned char id, unsigned int offset, const char* nullTag,
                             const char* tag)
    {
        Ozm::ThrowHrIfFalse(value != nullptr, vx::wimax::kErrNullPointer, nullTag);
        EktMessageEx request(vx::wimax::kRequestMessage, vx::wimax::kResource, Log());
        CEktMessage reply(Log());
        const std::size_t size = ExchangeReport(request, reply, tag);
        RequireReportBlocks(request, reply, tag);
        if (reply.ByteAt(vx::wimax::kReportFirstBlock) != id ||
            vx::wimax::ReportBlockSize(reply, size, vx::wimax::kReportFirstBlock) == 0)
            Ozm::ThrowIfFailed(ReportExchange(vx::wimax::kErrUnexpectedReply, request, reply), tag, Log());
        *value = vx::wimax::I16At(reply, vx::wimax::kReportFirstBlock + offset);
        return S_OK;
    }

    T* m_owner;
    DWORD m_commonTimeout = vx::wimax::kDefaultTimeoutMs;
};
