// The mobile TV test object, the test server's replies, and a caller's own configuration object.
#pragma once

#include <tuple>
#include <vector>

#include "tests/dvbh/feature_fixture.h"

namespace mobiletvtest {

using featuretest::Bytes;
using featuretest::Frame;
using featuretest::Slice;
using featuretest::TakeErrorText;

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
class CForeignConfiguration final : public IMobileTvSignalQualityConfiguration {
public:
    explicit CForeignConfiguration(long type) : m_type(type) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Type(LONG* type) override
    {
        *type = m_type;
        return S_OK;
    }

private:
    LONG m_refs = 0;
    long m_type;
};

class MobileTvTest : public featuretest::FeatureTest {
protected:
    ATL::CComPtr<IMobileTv2> CreateMobileTv() { return Create<IMobileTv2>(CLSID_MobileTv); }
    // A collection of `count` fresh CMMB configurations made by `tv`.
    ATL::CComPtr<IMobileTvSignalQualityConfigurationCollection> MakeConfigurations(IMobileTv2* tv, int count);
};

}  // namespace mobiletvtest
