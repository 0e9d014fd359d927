// The fixture of feature tests that meet the library as a host does: COM on the test thread, the
// library loaded by name, objects from its class factories handed a fresh stand-in host, and the
// station stand-in's phone (cmn_lqm, version 4).
//
//   class WimaxTest : public vx::test::FeatureTest {};
//   TEST_F(WimaxTest, Something) {
//       ATL::CComPtr<IWiMaxTests> tests = Create<IWiMaxTests>(CLSID_WiMaxTests);
//       m_phone->AnswerNext(vx::test::Frame(0x58, {0x00, 0x69, 0x00}));
//       ...
//   }
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/com_error.h"
#include "tests/support/station_fixture.h"
#include "vx_host.h"

namespace vx {
namespace test {

using Bytes = std::vector<BYTE>;

constexpr size_t kLinkHeaderSize = 8;

// A frame from the phone: the link header from `resource`, then `payload` from byte 8 (byte 8 is
// overwritten with the request's transaction number unless the answer flags say otherwise).
Bytes Frame(BYTE resource, const Bytes& payload);
// Frame bytes 8 onward of a frame the phone received.
Bytes PayloadOf(const Bytes& frame);
// `count` bytes of `frame` from `offset` (fewer when the frame ends first).
Bytes BytesAt(const Bytes& frame, size_t offset, size_t count);

// Runs `call` with the thread's error information cleared and expects it to return `expected`
// with an error text that contains `fragment`.
template <class Call>
void ExpectFailureWithText(HRESULT expected, const char* fragment, Call&& call)
{
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(call(), expected);
    const std::string text = TakeErrorText();
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
}

// IUnknown and IDispatch of a fake object that answers IUnknown, IDispatch and I; its dispatch
// part is not used.
template <class Derived, class I>
class CFakeObject : public I {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!InlineIsEqualGUID(iid, IID_IUnknown) && !InlineIsEqualGUID(iid, IID_IDispatch) &&
            !InlineIsEqualGUID(iid, __uuidof(I)))
            return E_NOINTERFACE;
        *out = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete static_cast<Derived*>(this);
        return static_cast<ULONG>(left);
    }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

private:
    LONG m_refs = 0;
};

class FeatureTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object of the class from the library's factory, answered as I; handed the host's
    // subsystem access (expected to succeed) unless told otherwise.
    template <class I>
    ATL::CComPtr<I> Create(REFCLSID clsid, bool handOver = true)
    {
        ATL::CComPtr<IUnknown> object = CreateObject(clsid);
        if (object && handOver) {
            EXPECT_EQ(HandOver(object), S_OK);
        }
        ATL::CComQIPtr<I> typed(object);
        EXPECT_TRUE(typed);
        return ATL::CComPtr<I>(typed);
    }

    ATL::CComPtr<IUnknown> CreateObject(REFCLSID clsid);
    // SetSubsystemAccess with the host's subsystem access.
    HRESULT HandOver(IUnknown* object);

    // The frames the phone received, from byte 8 on.
    std::vector<Bytes> SentPayloads() const;
    // The receive time-out of each receive, in order.
    std::vector<DWORD> ReceiveTimeouts() const;
    // The frame with byte 7 set to the object id of the newest stream, so that its object-id
    // filter lets it through as an unsolicited message (m_phone->SendIndication).
    Bytes AddressedToStream(Bytes frame) const;

    std::unique_ptr<CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;

private:
    HMODULE m_library = nullptr;
    bool m_comInitialized = false;
};

}  // namespace test
}  // namespace vx
