/*
 * Makes the test phone answer from a script and reads back what it received. Tests build frames
 * with the reply helpers and queue them with Answer; Hook, which gets the fixture as its context,
 * gives the front of the queue to each request. The queue is touched only under m_lock, as the
 * hook may run on another thread than the test. SetUp installs the hook once the base class is
 * ready, and TearDown removes it before the base class goes.
 */
#include "tests/bluetooth/bt_fixture.h"

#include <cstring>

namespace bttest {

Bytes Reply(BYTE resource, const Bytes& from9)
{
    // This zero takes byte 8, so that the caller's bytes start at byte 9 of the frame.
    Bytes payload{0x00};
    payload.insert(payload.end(), from9.begin(), from9.end());
    return vx::test::Frame(resource, payload);
}

Bytes TunnelReply(BYTE status) { return Reply(kTunnel, {0x31, status}); }

Bytes EventReply(BYTE hciStatus)
{
    return Reply(kTunnel, {0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x04, 0x01, 0x00, 0x00, hciStatus});
}

Bytes Acknowledgement() { return Reply(kTunnel, {0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x04}); }

Bytes ServerReply(BYTE id, BYTE status) { return Reply(kServer, {id, 0x00, status}); }

Bytes CommonError(BYTE resource) { return Reply(resource, {0xF0, 0x17, 0x00}); }

std::wstring Configuration(const std::wstring& os, const std::wstring& chip)
{
    return L"<ProductConfiguration><BluetoothConfiguration><OperatingSystem>" + os +
           L"</OperatingSystem><Chip>" + chip + L"</Chip></BluetoothConfiguration></ProductConfiguration>";
}

void BluetoothTest::SetUp()
{
    FeatureTest::SetUp();
    m_phone->SetAnswerHook(&BluetoothTest::Hook, this);
}

void BluetoothTest::TearDown()
{
    m_phone->SetAnswerHook(nullptr, nullptr);
    FeatureTest::TearDown();
}

ATL::CComPtr<IBluetoothLocals6> BluetoothTest::Create(const std::wstring& os, const std::wstring& chip)
{
    // With both names empty the host's configuration is left as it is, which lets a test choose
    // its own or none.
    if (!os.empty() || !chip.empty())
        Configure(os, chip);
    return FeatureTest::Create<IBluetoothLocals6>(CLSID_BluetoothLocals);
}

void BluetoothTest::Configure(const std::wstring& os, const std::wstring& chip)
{
    m_host->SetConfigurationXml(Configuration(os, chip));
}

void BluetoothTest::Answer(const Bytes& frame, const Bytes& after)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_script.push_back(Scripted{frame, after});
}

void BluetoothTest::ResetPhone()
{
    m_phone->Reset();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_script.clear();
    }
    // Sets the hook again, so the phone keeps asking the script whatever Reset did to it.
    m_phone->SetAnswerHook(&BluetoothTest::Hook, this);
}

std::vector<Bytes> BluetoothTest::SentFrom9() const
{
    std::vector<Bytes> sent;
    // A frame of nine bytes or fewer still gets an entry, an empty one, so that entry i belongs to
    // frame i.
    for (const Bytes& frame : m_phone->SentFrames())
        sent.push_back(frame.size() > 9 ? Bytes(frame.begin() + 9, frame.end()) : Bytes());
    return sent;
}

std::vector<BYTE> BluetoothTest::SentResources() const
{
    std::vector<BYTE> resources;
    for (const Bytes& frame : m_phone->SentFrames())
        resources.push_back(frame.size() > 3 ? frame[3] : 0);
    return resources;
}

std::vector<BYTE> BluetoothTest::SentTransactions() const
{
    std::vector<BYTE> transactions;
    for (const Bytes& frame : m_phone->SentFrames())
        transactions.push_back(frame.size() > 8 ? frame[8] : 0);
    return transactions;
}

DWORD PHONE_API BluetoothTest::Hook(void* context, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity,
                                     DWORD* flags)
{
    auto* test = static_cast<BluetoothTest*>(context);
    (void)length;
    Scripted answer;
    {
        std::lock_guard<std::mutex> guard(test->m_lock);
        if (test->m_script.empty())
            return 0;
        answer = test->m_script.front();
        // A reply that does not fit stays in the queue and only its size is returned, so a later
        // call with a larger buffer gets the same frame. An empty reply always fits: it is used up
        // and returned as no answer.
        if (answer.reply.size() <= capacity)
            test->m_script.pop_front();
    }
    if (answer.reply.empty())
        return 0;
    if (answer.reply.size() > capacity)
        return static_cast<DWORD>(answer.reply.size());
    std::memcpy(reply, answer.reply.data(), answer.reply.size());
    // Too short for the header fields the phone fills in: sent as it stands.
    *flags = answer.reply.size() < 9 ? 0 : PHONE_ANSWER_DEFAULT;
    if (!answer.after.empty()) {
        Bytes after = answer.after;
        // The second message copies byte 7 of the request, which addresses it to the sender. Bytes
        // 4 and 5 hold the size less 6, high byte first: a message of 22 bytes gets 00 10.
        if (after.size() > 7)
            after[7] = request[7];
        if (after.size() >= 6) {
            after[4] = static_cast<BYTE>((after.size() - 6) >> 8);
            after[5] = static_cast<BYTE>((after.size() - 6) & 0xFF);
        }
        test->m_phone->SendIndication(after, PHONE_AFTER_NEXT_REPLY);
    }
    return static_cast<DWORD>(answer.reply.size());
}

}  // namespace bttest
