// The Bluetooth object as a host meets it, with a phone that answers each request with the next
// scripted frame (and, where scripted, a second message addressed to the sender after it).
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/feature_fixture.h"
#include "vx_noncellularwireless.h"

namespace bttest {

using Bytes = std::vector<BYTE>;

constexpr BYTE kTunnel = 0x58;
constexpr BYTE kServer = 0xD7;
constexpr BYTE kInfo = 0x1B;

// A frame from `resource` whose bytes from 9 on are `from9` (byte 8 is the request's).
Bytes Reply(BYTE resource, const Bytes& from9);
// Tunnel reply 0x31 with `status` (no HCI event).
Bytes TunnelReply(BYTE status = 0x00);
// A tunnel reply carrying a final Command Complete with `hciStatus` in byte 21 (22 bytes).
Bytes EventReply(BYTE hciStatus = 0x00);
// The tunnel's acknowledgement before the chip's event: bytes 16, 17 = 0E 04 (18 bytes).
Bytes Acknowledgement();
// A Bluetooth-server reply `id` with `status` in byte 11.
Bytes ServerReply(BYTE id, BYTE status = 0x00);
// The server's common error reply F0 17.
Bytes CommonError(BYTE resource);

// The product configuration with the two Bluetooth keys.
std::wstring Configuration(const std::wstring& os, const std::wstring& chip);

class BluetoothTest : public vx::test::FeatureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new object, handed the host; the configuration names os and chip unless empty.
    ATL::CComPtr<IBluetoothLocals6> Create(const std::wstring& os = L"sos", const std::wstring& chip = L"ti");
    void Configure(const std::wstring& os, const std::wstring& chip);

    // The next request gets `frame`; an empty frame is no answer (the receive times out).
    void Answer(const Bytes& frame, const Bytes& after = Bytes());
    void NoAnswer() { Answer(Bytes()); }
    // Forgets the scripted answers and the phone's journal.
    void ResetPhone();

    // The bytes from 9 of each frame the phone received.
    std::vector<Bytes> SentFrom9() const;
    std::vector<BYTE> SentResources() const;
    std::vector<BYTE> SentTransactions() const;

private:
    struct Scripted {
        Bytes reply;
        Bytes after;
    };
    static DWORD PHONE_API Hook(void* context, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity,
                                DWORD* flags);

    std::mutex m_lock;
    std::deque<Scripted> m_script;
};

}  // namespace bttest
