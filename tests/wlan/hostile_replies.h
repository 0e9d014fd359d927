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
#include <functional>
#include <random>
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

// The first `length` bytes of a frame (all of it when shorter).
inline Bytes Cut(const Bytes& bytes, size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// One row of a decoder table: a good reply and the call that decodes it.
template <class Object>
struct HostileDecoder {
    const char* what;
    Bytes reply;
    size_t succeedsFrom;  // a reply cut at this length or later still succeeds (0: none does)
    unsigned subIdIndex;
    unsigned statusIndex;
    std::function<HRESULT(Object*, bool* outNull)> run;
};

// Runs the decoder on its reply cut at every length, from another resource, with another sub
// id, with a failure status, and on random bytes (`noiseSpan` sizes above 12, `shapeNoise` may
// keep a byte off an id the call would accept). Failures leave the out-pointer null and, but for
// the station's own time-out and (unless `cutsNeedText`) cut replies, carry a text.
template <class Object>
void RunHostileDecoder(const vx::test::CStationPhone& phone, Object* object, const HostileDecoder<Object>& d,
                       std::mt19937& random, unsigned noiseSpan, bool cutsNeedText,
                       const std::function<void(Bytes&)>& shapeNoise = {})
{
    SCOPED_TRACE(d.what);
    auto expectFailure = [&](const Bytes& reply, const char* how, bool needsText) {
        SCOPED_TRACE(how);
        phone.AnswerNext(reply);
        bool outNull = true;
        SetErrorInfo(0, nullptr);
        const HRESULT hr = d.run(object, &outNull);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_TRUE(outNull);
        if (needsText && hr != PHONE_E_TIMEOUT) {
            EXPECT_FALSE(TakeErrorText().empty());
        }
    };
    for (size_t length = 1; length < d.reply.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        // From the status byte on a fixed-layout reply reads missing fields as zeros.
        if (d.succeedsFrom != 0 && length >= d.succeedsFrom) {
            phone.AnswerNext(Cut(d.reply, length));
            bool outNull = true;
            EXPECT_EQ(d.run(object, &outNull), S_OK) << TakeErrorText();
            continue;
        }
        expectFailure(Cut(d.reply, length), "cut", cutsNeedText);
    }
    Bytes other = d.reply;
    other[3] = kWlanServer;
    expectFailure(other, "another resource", true);
    other = d.reply;
    other[d.subIdIndex] ^= 0x80;
    expectFailure(other, "another sub id", true);
    other = d.reply;
    other[d.statusIndex] = 0x40;
    expectFailure(other, "failure status", true);
    for (int round = 0; round < 20; ++round) {
        Bytes noise(12 + random() % noiseSpan);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        noise[3] = kModule;
        if (shapeNoise)
            shapeNoise(noise);
        noise[10] = static_cast<BYTE>(noise[10] | 0x80);  // never the expected sub id
        expectFailure(noise, "random bytes", true);
    }
}

}  // namespace wlantest
