// The mobile TV test object, the test server's replies, and a caller's own configuration object.
#pragma once

#include <tuple>
#include <vector>

#include "tests/support/feature_fixture.h"
#include "vx_noncellularwireless.h"

namespace mobiletvtest {

using vx::test::Bytes;
using vx::test::Frame;
using vx::test::BytesAt;
using vx::test::TakeErrorText;

constexpr BYTE kResource = 0x58;
constexpr long kCmmb = 0xA8;

constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84178001);
constexpr HRESULT kErrResultBlock = static_cast<HRESULT>(0x84178008);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84178009);
constexpr HRESULT kErrConfigurationType = static_cast<HRESULT>(0x8417800A);
constexpr HRESULT kErrCommonErrorReply = static_cast<HRESULT>(0x8417800B);
constexpr HRESULT kErrNotCmmb = static_cast<HRESULT>(0x8417800C);
constexpr HRESULT kErrReplyMismatch = static_cast<HRESULT>(0x8400A00C);

// A reply of the test server: `fromByte9` are its bytes from the message id on.
Bytes Reply(const Bytes& fromByte9);

// MeasuredSignals, Rssi, Per of each result, in order.
using ResultValues = std::vector<std::tuple<long, long, long>>;
ResultValues ValuesOf(IMobileTvSignalQualityResults* results);

// A caller's configuration that answers only IMobileTvSignalQualityConfiguration.
class CForeignConfiguration final
    : public vx::test::CFakeObject<CForeignConfiguration, IMobileTvSignalQualityConfiguration> {
public:
    explicit CForeignConfiguration(long type) : m_type(type) {}

    STDMETHODIMP get_Type(LONG* type) override
    {
        *type = m_type;
        return S_OK;
    }

private:
    long m_type;
};

class MobileTvTest : public vx::test::FeatureTest {
protected:
    ATL::CComPtr<IMobileTv2> CreateMobileTv() { return Create<IMobileTv2>(CLSID_MobileTv); }
    // A collection of `count` fresh CMMB configurations made by `tv`.
    ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> MakeConfigurations(IMobileTv2* tv, int count);
};

}  // namespace mobiletvtest
