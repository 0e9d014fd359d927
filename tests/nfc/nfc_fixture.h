// The NFC object as a host meets it, and a phone that answers each request with a reply and then,
// where the NFC server does, with an indication addressed to the requesting stream.
#pragma once

#include "tests/support/com_error.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atl/atl.h"
#include "host/testhost.h"
#include "tests/support/station_fixture.h"
#include "vx_host.h"
#include "vx_noncellularwireless.h"

namespace nfctest {

using Bytes = std::vector<BYTE>;

constexpr BYTE kKel = 0x96;
constexpr BYTE kApe = 0x58;

// What the phone sends back for one request id: a reply payload (from byte 9: id, status, ...)
// and, unless empty, an indication payload (from byte 9) after it. `replyResource` other than 0
// answers from that resource.
struct Answer {
    Bytes reply;
    Bytes indication;
    BYTE replyResource = 0;
};

// A message from `resource` whose bytes from 9 on are `payload`; byte 8 is set by the answer.
Bytes Message(BYTE resource, const Bytes& payload);

// The (reply, indication) pair of a Kel operation with the given statuses; `extra` follows the
// indication's status byte.
Answer KelAnswer(BYTE requestId, BYTE replyStatus, BYTE indicationStatus, const Bytes& extra = {});

class NfcTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A CNfc from the library's factory, handed the host; the configuration names `serverType`.
    ATL::CComPtr<INfc> CreateNfc(const wchar_t* serverType = L"Nfc");
    void SetServerType(const wchar_t* serverType);
    // Forgets the journal and every scripted answer.
    void ResetPhone();

    // Answers requests with this message id as given; requests without an answer get none.
    void Answer(BYTE requestId, const nfctest::Answer& answer);
    void AnswerRaw(BYTE requestId, const Bytes& replyFrame, const Bytes& indicationFrame = {});

    // Frames the phone received, and the receive time-outs the library was called with.
    std::vector<Bytes> Sent() const { return m_phone->SentFrames(); }
    std::vector<DWORD> ReceiveTimeouts() const;
    // Log texts of the host's recorder that contain `fragment`.
    std::vector<vx::host::LogRecord> LogWith(const std::string& fragment) const;

    std::unique_ptr<vx::test::CStationPhone> m_phone;
    std::unique_ptr<vx::host::CTestHost> m_host;

private:
    static DWORD PHONE_API Hook(void* context, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity,
                                DWORD* flags);

    struct Scripted {
        Bytes reply;
        Bytes indication;
    };
    std::mutex m_lock;
    std::map<BYTE, Scripted> m_answers;
    HMODULE m_library = nullptr;
    bool m_comInitialized = false;
};

}  // namespace nfctest
