// Replies a decoder must survive: a good reply cut at every length, from another resource, with
// a wrong sub id, with a failure status, and random bytes. Each is queued as the phone's next
// answer before the test's own call runs.
//
//   ForEachHostileReply(*m_phone, good, [&](const HostileReply& c) {
//       long value = 77;
//       ExpectFailedWithText(tx->GetDetectorValue(&value));
//       EXPECT_EQ(value, 77);
//   });
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/wlan/wlan_fixture.h"

namespace wlantest {

constexpr size_t kLinkHeaderBytes = 8;

struct HostileReply {
    enum Kind { Truncated, WrongResource, WrongSubId, FailureStatus, Random };
    Kind kind;
    size_t length;  // Truncated: the bytes kept
    Bytes bytes;
};

// A failure whose text the thread's error information carries.
inline void ExpectFailedWithText(HRESULT hr)
{
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_FALSE(TakeErrorText().empty()) << std::hex << hr;
}

// `good` is a whole reply frame of the WLAN test server (sub id in byte 10, status in 11).
template <class Run>
void ForEachHostileReply(const vx::test::CStationPhone& phone, const Bytes& good, Run&& run)
{
    auto once = [&](HostileReply c, const std::string& what) {
        SCOPED_TRACE(what);
        phone.Reset();
        phone.AnswerNext(c.bytes);
        SetErrorInfo(0, nullptr);
        run(c);
    };
    // Shorter than its link header a frame is no message: the station delivers none, and the
    // receive fails with the station's own time-out.
    for (size_t length = kLinkHeaderBytes; length < good.size(); ++length)
        once({HostileReply::Truncated, length, Bytes(good.begin(), good.begin() + length)},
             "cut to " + std::to_string(length) + " bytes");
    Bytes other = good;
    other[3] = static_cast<BYTE>(other[3] ^ 0x01);
    once({HostileReply::WrongResource, good.size(), other}, "from another resource");
    other = good;
    other[10] = static_cast<BYTE>(other[10] + 2);
    once({HostileReply::WrongSubId, good.size(), other}, "wrong sub id");
    other = good;
    other[11] = 0x40;
    once({HostileReply::FailureStatus, good.size(), other}, "failure status");
    std::uint32_t seed = 0x2545F491u;
    for (int round = 0; round < 8; ++round) {
        other = good;
        for (size_t i = 8; i < other.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            other[i] = static_cast<BYTE>(seed >> 24);
        }
        once({HostileReply::Random, good.size(), other}, "random bytes, round " + std::to_string(round));
    }
}

}  // namespace wlantest
