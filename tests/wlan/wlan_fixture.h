// The WLAN classes as a host meets them: created from the library's class factories, handed a
// stand-in host, talking to the station stand-in's phone. Fakes stand in for the objects the
// host's WLAN service hands out and for a caller's parameter object.
#pragma once

#include "tests/support/com_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/feature_fixture.h"
#include "tests/support/station_fixture.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace wlantest {

using Bytes = std::vector<BYTE>;

constexpr BYTE kModule = 0x58;      // the WLAN module's resource
constexpr BYTE kWlanServer = 0xB2;  // the phone's WLAN server

// Codes the tests expect.
constexpr HRESULT kErrChannel = static_cast<HRESULT>(0x84173001);
constexpr HRESULT kErrCwTestLoopType = static_cast<HRESULT>(0x84173004);
constexpr HRESULT kErrDataRate = static_cast<HRESULT>(0x84173005);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84173006);
constexpr HRESULT kErrRequestFailed = static_cast<HRESULT>(0x84173007);
constexpr HRESULT kErrUnknownStatus = static_cast<HRESULT>(0x84173009);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84173010);
constexpr HRESULT kErrPreambleMode = static_cast<HRESULT>(0x84173011);
constexpr HRESULT kErrPacketLength = static_cast<HRESULT>(0x84173012);
constexpr HRESULT kErrSequenceNumbering = static_cast<HRESULT>(0x84173013);
constexpr HRESULT kErrTestLoopType = static_cast<HRESULT>(0x84173014);
constexpr HRESULT kErrCarrierSuppression = static_cast<HRESULT>(0x84173015);
constexpr HRESULT kErrMacAddress = static_cast<HRESULT>(0x84173016);
constexpr HRESULT kErrReplyContent = static_cast<HRESULT>(0x84173022);
constexpr HRESULT kErrTypeQueryRefused = static_cast<HRESULT>(0x84173023);
constexpr HRESULT kErrNoWlanService = static_cast<HRESULT>(0x84173053);
constexpr HRESULT kErrServerCommonError = static_cast<HRESULT>(0x8403002E);
constexpr HRESULT kErrReplyMismatch = static_cast<HRESULT>(0x8400A00C);

// The generic helpers of the shared feature fixture.
using vx::test::CFakeObject;
using vx::test::ExpectFailureWithText;
using vx::test::Frame;
using vx::test::PayloadOf;
using vx::test::TakeErrorText;

// A reply of the WLAN test server: message 0x55, the sub id, the status, then `fields`.
Bytes WlanReply(BYTE resource, BYTE replySubId, BYTE status, const Bytes& fields = {});

// The configuration object a host's WLAN service hands out, with a chosen answer.
class CFakeWlanConfiguration;
ATL::CComPtr<CFakeWlanConfiguration> MakeFakeConfiguration(long wlanType, long accessType,
                                                           HRESULT result = S_OK);
class CFakeWlanConfiguration final : public CFakeObject<CFakeWlanConfiguration, IWlanConfiguration2> {
public:
    long wlanType = 0;
    long accessType = 0;
    HRESULT result = S_OK;
    long readCalls = 0;

    STDMETHODIMP ReadMacAddress(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP WriteMacAddress(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetPowerSaveMode(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetPowerSaveMode(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetPowerState(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP ReadWlanType(IWlanTypeInformation** information) override;
    STDMETHODIMP ReadVersionInfo(IWlanVersionInformation**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMibMacAddress(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMibMacAddress(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP ResetWlan() override { return E_NOTIMPL; }
};

// A caller's own parameter object: any values, or getters that all fail.
class CFakeTxPerParameters final : public CFakeObject<CFakeTxPerParameters, IWlanTxPerParameters> {
public:
    long channel = 1, dataRate = 0, preambleMode = 0, packetLength = 1000, packetInterval = 0,
         numberOfFrames = 1000, sequenceNumberingMode = 0, testLoopType = 0, carrierSuppressionMode = 0;
    std::wstring destinationMacAddress = L"000000000000";
    bool gettersFail = false;

    STDMETHODIMP get_Channel(LONG* v) override { return Get(channel, v); }
    STDMETHODIMP put_Channel(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_DataRate(LONG* v) override { return Get(dataRate, v); }
    STDMETHODIMP put_DataRate(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_PreambleMode(LONG* v) override { return Get(preambleMode, v); }
    STDMETHODIMP put_PreambleMode(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_PacketLength(LONG* v) override { return Get(packetLength, v); }
    STDMETHODIMP put_PacketLength(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_PacketInterval(LONG* v) override { return Get(packetInterval, v); }
    STDMETHODIMP put_PacketInterval(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_NumberOfFrames(LONG* v) override { return Get(numberOfFrames, v); }
    STDMETHODIMP put_NumberOfFrames(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_DestinationMacAddress(BSTR* v) override;
    STDMETHODIMP put_DestinationMacAddress(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_SequenceNumberingMode(LONG* v) override { return Get(sequenceNumberingMode, v); }
    STDMETHODIMP put_SequenceNumberingMode(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_TestLoopType(LONG* v) override { return Get(testLoopType, v); }
    STDMETHODIMP put_TestLoopType(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_CarrierSuppressionMode(LONG* v) override { return Get(carrierSuppressionMode, v); }
    STDMETHODIMP put_CarrierSuppressionMode(LONG) override { return E_NOTIMPL; }

private:
    HRESULT Get(long value, LONG* out)
    {
        if (gettersFail)
            return E_FAIL;
        *out = value;
        return S_OK;
    }
};

// A receiver object the host's WLAN service hands out: records every call with its arguments
// and answers each with `result`.
class CFakeWlanRx final : public CFakeObject<CFakeWlanRx, IWlanRx2> {
public:
    struct Call {
        std::string method;
        std::vector<long> arguments;
        const void* pointer = nullptr;  // the out- or in-pointer passed, as it came
    };
    HRESULT result = S_OK;
    std::vector<Call> calls;

    STDMETHODIMP GetSignalQuality(LONG* quality) override { return Record("GetSignalQuality", {}, quality); }
    STDMETHODIMP GetSignalStrength(LONG* strength) override { return Record("GetSignalStrength", {}, strength); }
    STDMETHODIMP StartRxPer(LONG channel, LONG mode) override { return Record("StartRxPer", {channel, mode}); }
    STDMETHODIMP GetRxPerResults(IWlanRxPerResults** results) override
    {
        return Record("GetRxPerResults", {}, results);
    }
    STDMETHODIMP StopRx() override { return Record("StopRx", {}); }
    STDMETHODIMP ClearRxPerResult() override { return Record("ClearRxPerResult", {}); }
    STDMETHODIMP ReadRssiTuningResult(IWlanRssiTuningResult** result) override
    {
        return Record("ReadRssiTuningResult", {}, result);
    }
    STDMETHODIMP WriteRssiTuningResult(IWlanRssiTuningResult* tuning) override
    {
        return Record("WriteRssiTuningResult", {}, tuning);
    }
    STDMETHODIMP CreateRssiTuningResult(IWlanRssiTuningResult** result) override
    {
        return Record("CreateRssiTuningResult", {}, result);
    }

private:
    HRESULT Record(const char* method, std::vector<long> arguments, const void* pointer = nullptr)
    {
        calls.push_back({method, std::move(arguments), pointer});
        return result;
    }
};

// An object that answers IUnknown only.
class CFakeUnknown final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!InlineIsEqualGUID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }
private:
    LONG m_refs = 0;
};

// A caller's own tuning object: any values, or getters that fail.
class CFakeRssiTuningResult final : public CFakeObject<CFakeRssiTuningResult, IWlanRssiTuningResult> {
public:
    long a = 0, b = 0, c = 0;
    bool gettersFail = false;

    STDMETHODIMP get_RssiValueA(LONG* v) override { return Get(a, v); }
    STDMETHODIMP put_RssiValueA(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_RssiValueB(LONG* v) override { return Get(b, v); }
    STDMETHODIMP put_RssiValueB(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_RssiValueC(LONG* v) override { return Get(c, v); }
    STDMETHODIMP put_RssiValueC(LONG) override { return E_NOTIMPL; }

private:
    HRESULT Get(long value, LONG* out)
    {
        if (gettersFail)
            return E_FAIL;
        *out = value;
        return S_OK;
    }
};

// COM for the test thread, the library loaded as a host loads it, a fresh host and the station
// phone (cmn_lqm, version 4).
class WlanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the class from the library's factory, answered as I; handed the host's
    // subsystem access unless told otherwise.
    template <class I>
    ATL::CComPtr<I> Create(REFCLSID clsid, bool handOver = true)
    {
        ATL::CComPtr<IUnknown> object = CreateObject(clsid, handOver);
        ATL::CComQIPtr<I> typed(object);
        EXPECT_TRUE(typed);
        return ATL::CComPtr<I>(typed);
    }

    // A transmitter whose WLAN service hands out a fake configuration with this answer.
    ATL::CComPtr<IWlanTx> CreateTx(long wlanType = 1, long accessType = 1);

    // Any WLAN class, answered as I, whose WLAN service hands out a fake configuration.
    template <class I>
    ATL::CComPtr<I> CreateWithConfiguration(REFCLSID clsid, long wlanType = 1, long accessType = 1)
    {
        m_configuration = MakeFakeConfiguration(wlanType, accessType);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<I>(clsid);
    }

    // The phone answers every WLAN test request from its own resource with this status.
    void AnswerAllWlanRequests(BYTE status = 0x00);

    std::unique_ptr<vx::test::CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;
    ATL::CComPtr<CFakeWlanConfiguration> m_configuration;

private:
    ATL::CComPtr<IUnknown> CreateObject(REFCLSID clsid, bool handOver);

    HMODULE m_library = nullptr;
    bool m_comInitialized = false;
};

}  // namespace wlantest
