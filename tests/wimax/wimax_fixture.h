// The WiMAX classes through COM, on the shared feature fixture: replies of the phone's WiMAX
// server (message 0x69 from resource 0x58) built by absolute offset, and the requests it got.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/feature_fixture.h"
#include "vx_noncellularwireless.h"

namespace wimaxtest {

using vx::test::Bytes;
using vx::test::ExpectFailureWithText;
using vx::test::TakeErrorText;

constexpr BYTE kResource = 0x58;

constexpr HRESULT kErrStatusBlock121 = static_cast<HRESULT>(0x84176004);
constexpr HRESULT kErrStatusBlock = static_cast<HRESULT>(0x84176005);
constexpr HRESULT kErrStatusFailure0 = static_cast<HRESULT>(0x84176006);
constexpr HRESULT kErrStatusFailure1 = static_cast<HRESULT>(0x84176007);
constexpr HRESULT kErrStatusFailure2 = static_cast<HRESULT>(0x84176008);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84176009);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x8417600A);
constexpr HRESULT kErrStatus64 = static_cast<HRESULT>(0x8417600B);
constexpr HRESULT kErrStatus4 = static_cast<HRESULT>(0x8417600C);
constexpr HRESULT kErrOutOfRange = static_cast<HRESULT>(0x8417600D);
constexpr HRESULT kErrDetectorMode = static_cast<HRESULT>(0x8417600F);
constexpr HRESULT kErrStatusBlock129 = static_cast<HRESULT>(0x84176010);
constexpr HRESULT kErrStatusBlock128 = static_cast<HRESULT>(0x84176011);
constexpr HRESULT kErrStatus94 = static_cast<HRESULT>(0x84176018);
constexpr HRESULT kErrReplyMismatch = static_cast<HRESULT>(0x8400A00C);

// A reply of `size` bytes (at least 12): byte 3 = 0x58, byte 9 = 0x69, byte 11 = status.
Bytes Reply(size_t size = 12, BYTE status = 0);
// Writes `bytes` into `frame` from the absolute offset, growing it as needed.
void Put(Bytes& frame, size_t offset, std::initializer_list<BYTE> bytes);
// The reply of command 8: voltage at 14-15, temperature (1/8 degree) at 16-17, mode at 18,
// status at 19.
Bytes TemperatureReply(short voltage, short eighths, BYTE mode, BYTE status = 0);
// A command-14 reply whose status sub-blocks start at byte 16 with the count at 15.
Bytes StatusReply(BYTE count, const Bytes& blocks);

// A command-6 report: RSSI at 16-19, the count at 27, the sub-blocks from 28.
Bytes ReportReply(long rssi, BYTE count, const Bytes& blocks);
// A report sub-block of `size` bytes with `id` and the bytes given by offset.
Bytes ReportBlock(BYTE id, size_t size, std::initializer_list<std::pair<size_t, BYTE>> bytes = {});

class WiMaxTest : public vx::test::FeatureTest {
protected:
    ATL::CComPtr<IWiMaxTests3> CreateTests() { return Create<IWiMaxTests3>(CLSID_WiMaxTests); }

public:
    // Queues `count` replies of status 0.
    void AnswerOk(int count = 1);
    void Answer(const Bytes& reply) { m_phone->AnswerNext(reply); }
protected:
    // The frames the phone got.
    std::vector<Bytes> Sent() const { return m_phone->SentFrames(); }
};

}  // namespace wimaxtest
