// The DVB-H test object and the test server's replies.
#pragma once

#include "tests/support/feature_fixture.h"
#include "vx_noncellularwireless.h"

namespace dvbhtest {

using vx::test::Bytes;
using vx::test::Frame;
using vx::test::PayloadOf;
using vx::test::BytesAt;
using vx::test::TakeErrorText;

constexpr BYTE kResource = 0x58;

constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84174001);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84174002);
constexpr HRESULT kErrReplyLayout = static_cast<HRESULT>(0x84174009);
constexpr HRESULT kErrCalibrationReply = static_cast<HRESULT>(0x84174029);
constexpr HRESULT kErrServerCommonError = static_cast<HRESULT>(0x8403002E);
constexpr HRESULT kErrReplyMismatch = static_cast<HRESULT>(0x8400A00C);

// A result sub-block: id, length (header included), body.
Bytes Block(BYTE id, const Bytes& body);
// A test server reply: message 0x61, the status, the sub-block count, then the blocks.
Bytes Reply(BYTE status, BYTE count, const Bytes& blocks = {});
// Status 0 with one block.
Bytes Reply(const Bytes& block);

// Valid replies of each test.
Bytes DetectorReply(BYTE high = 0x02, BYTE low = 0xA4);
Bytes AgcReply();
Bytes TuneReply();
Bytes SignalQualityReply();
Bytes AntennaReply(BYTE rssi = 0x29, BYTE alignmentHigh = 0x01, BYTE alignmentLow = 0x23);
Bytes GsmFilterReply();

class DvbhTest : public vx::test::FeatureTest {
protected:
    ATL::CComPtr<IDvbh3> CreateDvbh() { return Create<IDvbh3>(CLSID_Dvbh); }
};

}  // namespace dvbhtest
