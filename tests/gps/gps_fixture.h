// The GPS test object as a host meets it (from the library's class factory) and in process (its
// internal routines on the same stand-in host), talking to the station stand-in's phone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/com_error.h"
#include "tests/support/feature_fixture.h"
#include "tests/support/station_fixture.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpstest.h"

namespace gpstest {

using Bytes = std::vector<BYTE>;
using InProcessGps = ATL::CComPtr<ATL::CComObject<CGpsTest>>;

constexpr BYTE kGpsServer = 0x54;
constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";

constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84172000);
constexpr HRESULT kErrStatusNotAccepted = static_cast<HRESULT>(0x84172001);
constexpr HRESULT kErrUnexpectedReply = static_cast<HRESULT>(0x84172002);
constexpr HRESULT kErrIndicationSubBlock = static_cast<HRESULT>(0x84172003);
constexpr HRESULT kErrOtherPacket = static_cast<HRESULT>(0x84172004);
constexpr HRESULT kErrConfigurationPacket = static_cast<HRESULT>(0x84172005);
constexpr HRESULT kErrOutOfRange = static_cast<HRESULT>(0x84172006);
constexpr HRESULT kErrValueAbsent = static_cast<HRESULT>(0x84172009);
constexpr HRESULT kErrNotAnIndication = static_cast<HRESULT>(0x84172016);
constexpr HRESULT kErrMalformedAnswer = static_cast<HRESULT>(0x84172018);
constexpr HRESULT kTestPending = static_cast<HRESULT>(0x84172019);
constexpr HRESULT kTestNotStarted = static_cast<HRESULT>(0x841720A0);
constexpr HRESULT kTestTimedOut = static_cast<HRESULT>(0x841720A7);
constexpr HRESULT kErrNotAResultPacket = static_cast<HRESULT>(0x841720A8);
constexpr HRESULT kErrServerCommonError = static_cast<HRESULT>(0x8403002E);
constexpr HRESULT kErrServerNotReachable = static_cast<HRESULT>(0x8403002C);
constexpr HRESULT kErrNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);
constexpr HRESULT kErrReceiverAction = static_cast<HRESULT>(0x84172007);
constexpr HRESULT kErrServerMode = static_cast<HRESULT>(0x84172008);
constexpr HRESULT kErrSignalAcquisitionSecond = static_cast<HRESULT>(0x84172010);
constexpr HRESULT kErrFirstArgument = static_cast<HRESULT>(0x84172011);
constexpr HRESULT kErrSyncSecond = static_cast<HRESULT>(0x84172012);
constexpr HRESULT kErrRfAgcLevel = static_cast<HRESULT>(0x84172014);
constexpr HRESULT kErrRfRegister = static_cast<HRESULT>(0x84172015);
constexpr HRESULT kErrAnswerStatus = static_cast<HRESULT>(0x84172017);
constexpr HRESULT kErrTestRejected = static_cast<HRESULT>(0x841720A1);
constexpr HRESULT kErrTestFailed = static_cast<HRESULT>(0x841720A3);
constexpr HRESULT kErrAntenna = static_cast<HRESULT>(0x841720A9);
constexpr HRESULT kErrAntennaNotSelected = static_cast<HRESULT>(0x841720AA);

// A message from the GPS test server: the link header (byte 7 the addressee), then `from9`
// from the message id on; byte 8 is the transaction number the phone echoes.
Bytes ServerMessage(const Bytes& from9, BYTE objectId = 0);
// The answer to an AI2 packet request: 0x37 and the status, padded to the 12 bytes a reply holds.
Bytes Ai2Reply(BYTE status);
// An AI2 indication 0x38 carrying `packet`.
Bytes Ai2Indication(BYTE status, const Bytes& packet, BYTE objectId = 0);
// The AI2 packet a request carries (from byte 18, n bytes as its length field says).
Bytes PacketOf(const Bytes& request);

// Deterministic pseudo-random bytes for the hostile-input tests.
class CRandomBytes {
public:
    explicit CRandomBytes(std::uint32_t seed) : m_seed(seed) {}
    BYTE Next()
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return static_cast<BYTE>(m_seed >> 16);
    }
    // 1 to `most` bytes.
    Bytes Some(size_t most)
    {
        Bytes bytes(1 + Next() % most);
        for (BYTE& byte : bytes)
            byte = Next();
        return bytes;
    }

private:
    std::uint32_t m_seed;
};

using vx::test::ExpectFailureWithText;
using vx::test::TakeErrorText;

// A caller's own implementation of the parameters interface, on the caller's stack: setters
// that take anything, no dispatch. The deriving test decides what QueryInterface answers.
class CCallerParameters : public IGpsCwTestParameters {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP put_WidebandHanningWindow(VARIANT_BOOL) override { return S_OK; }
    STDMETHODIMP put_WidebandPeaks(LONG) override { return S_OK; }
    STDMETHODIMP put_WidebandAdjacentSamples(LONG) override { return S_OK; }
    STDMETHODIMP put_NarrowbandHanningWindow(VARIANT_BOOL) override { return S_OK; }
    STDMETHODIMP put_NarrowbandPeaks(LONG) override { return S_OK; }
    STDMETHODIMP put_NarrowbandAdjacentSamples(LONG) override { return S_OK; }
};

class GpsTest : public vx::test::FeatureTest {
protected:
    using FeatureTest::Create;
    using FeatureTest::CreateObject;

    // A new GPS test object from the library's factory, handed the host unless told otherwise.
    ATL::CComPtr<IUnknown> CreateObject(bool handOver = true)
    {
        ATL::CComPtr<IUnknown> object = CreateObject(CLSID_GpsTest);
        if (object && handOver) {
            EXPECT_EQ(HandOver(object), S_OK);
        }
        return object;
    }
    template <class I>
    ATL::CComPtr<I> Create(bool handOver = true)
    {
        return Create<I>(CLSID_GpsTest, handOver);
    }

    // The class compiled into the test, on the same host, for the routines no interface reaches.
    InProcessGps CreateInProcess(bool handOver = true);

    // Every AI2 packet request is answered with this status (matching answers come before
    // queued ones).
    void AnswerAi2Requests(BYTE status = 0x00);
    // A test result as the GPS test server sends it (addressed to nobody, so only the indication
    // stream takes it), delivered before this returns.
    void DeliverResult(BYTE status, const Bytes& packet);
    // The AI2 packets of the requests sent so far.
    std::vector<Bytes> SentPackets() const;

    // The registrations of the object's two streams.
    std::vector<PhoneRegistrationInfo> RegistrationsNamed(const std::wstring& name) const;
    // The object id of the default stream, once a request has opened it.
    BYTE DefaultStreamObjectId() const;
};

}  // namespace gpstest
