// A feature class as a host meets it: created from the library's class factory, handed a
// stand-in host, talking to the station stand-in's phone (cmn_lqm, version 4).
//
//   TEST_F(FeatureTest, ...) {
//       ATL::CComPtr<IDvbh3> dvbh = Create<IDvbh3>(CLSID_Dvbh);
//       m_phone->AnswerNext(Frame(0x58, {0x00, 0x61, 0x00, ...}));
//       ... call, then assert on the HRESULT, TakeErrorText(), m_phone->SentFrames() ...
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
#include "vx_noncellularwireless.h"

namespace featuretest {

using Bytes = std::vector<BYTE>;
using vx::test::TakeErrorText;

// A frame from the phone: the link header with `resource` in byte 3, then `payload` from byte 8.
// Answered with the default flags, byte 8 becomes the request's transaction number.
Bytes Frame(BYTE resource, const Bytes& payload);
// Frame bytes 8 onward.
Bytes PayloadOf(const Bytes& frame);
// Bytes [from, to) of a frame; shorter when the frame ends first.
Bytes Slice(const Bytes& frame, size_t from, size_t to);

// Runs `call` with the thread's error information cleared and expects it to return `expected`
// with an error text that contains `fragment`.
template <class Call>
void ExpectFailureWithText(HRESULT expected, const std::string& fragment, Call&& call)
{
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(call(), expected);
    const std::string text = TakeErrorText();
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
}

class FeatureTest : public ::testing::Test {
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

    // The frame with byte 7 set to the object id of the newest stream, so its object-id filter
    // lets it through as an unsolicited message.
    Bytes AddressedToStream(Bytes frame) const;

    // The receive time-outs of the library's receive calls so far, in order.
    std::vector<DWORD> ReceiveTimeouts() const;

    std::unique_ptr<vx::test::CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;

private:
    ATL::CComPtr<IUnknown> CreateObject(REFCLSID clsid, bool handOver);

    HMODULE m_library = nullptr;
    bool m_comInitialized = false;
};

}  // namespace featuretest
