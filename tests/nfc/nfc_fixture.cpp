/*
 * Loads the NFC library, hands its object a test host, and scripts a simulated phone by request
 * id. A test stores frames through Answer or AnswerRaw; when the library sends a request, Hook
 * looks up byte 9, returns the reply and queues the indication behind it. The script map is shared
 * between the test and the hook, so m_lock guards it. ResetPhone must come before scripting,
 * because it empties that map.
 */
#include "tests/nfc/nfc_fixture.h"

#include <cstring>

namespace nfctest {
namespace {

constexpr wchar_t kLibrary[] = L"vx_noncellularwireless_impl.dll";
using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);

std::wstring ConfigurationXml(const wchar_t* serverType)
{
    std::wstring xml = L"<ProductConfiguration><NfcConfiguration>";
    if (serverType)
        xml += std::wstring(L"<ServerType>") + serverType + L"</ServerType>";
    return xml + L"</NfcConfiguration></ProductConfiguration>";
}

// Writes the count of bytes after the first six, high byte first: a 12-byte frame gets 00 06. The
// frame needs at least six bytes, or the subtraction wraps; Hook checks this before calling.
void SetLength(Bytes& frame)
{
    const size_t length = frame.size() - 6;
    frame[4] = static_cast<BYTE>(length >> 8);
    frame[5] = static_cast<BYTE>(length);
}

}  // namespace

Bytes Message(BYTE resource, const Bytes& payload)
{
    Bytes frame{0x00, 0x00, 0x10, resource, 0x00, 0x00, 0x00, 0x00, 0x00};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// Reply and indication ids follow from the request id: 0x50 is answered by 0x51 and then 0x52.
Answer KelAnswer(BYTE requestId, BYTE replyStatus, BYTE indicationStatus, const Bytes& extra)
{
    nfctest::Answer answer;
    answer.reply = {static_cast<BYTE>(requestId + 1), replyStatus};
    answer.indication = {static_cast<BYTE>(requestId + 2), indicationStatus};
    answer.indication.insert(answer.indication.end(), extra.begin(), extra.end());
    return answer;
}

void NfcTest::SetUp()
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    m_comInitialized = true;
    m_phone.reset(new vx::test::CStationPhone(vx::test::StationVariant::V4));
    m_host = vx::host::CreateTestHost();
    m_library = LoadLibraryW(kLibrary);
    ASSERT_NE(m_library, nullptr);
    m_phone->SetAnswerHook(&NfcTest::Hook, this);
    // Drops error info left on this thread, so a test cannot read the text of an earlier one.
    SetErrorInfo(0, nullptr);
}

void NfcTest::TearDown()
{
    // The hook holds a pointer to this fixture, so it goes before the objects it uses.
    m_phone->SetAnswerHook(nullptr, nullptr);
    m_host.reset();
    m_phone.reset();
    if (m_comInitialized)
        CoUninitialize();
}

ATL::CComPtr<INfc> NfcTest::CreateNfc(const wchar_t* serverType)
{
    SetServerType(serverType);
    ATL::CComPtr<INfc> nfc;
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_library, "DllGetClassObject"));
    EXPECT_NE(getClassObject, nullptr);
    if (!getClassObject)
        return nfc;
    ATL::CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(CLSID_Nfc, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    if (!factory)
        return nfc;
    // On failure nfc stays null and is returned so; the checks here are EXPECT because ASSERT
    // needs a void function.
    EXPECT_EQ(factory->CreateInstance(nullptr, __uuidof(INfc), reinterpret_cast<void**>(&nfc)), S_OK);
    ATL::CComQIPtr<ISetSubsystemAccess> target(nfc);
    EXPECT_TRUE(target);
    if (target) {
        EXPECT_EQ(target->SetSubsystemAccess(m_host->Access()), S_OK);
    }
    return nfc;
}

void NfcTest::SetServerType(const wchar_t* serverType)
{
    m_host->SetConfigurationXml(ConfigurationXml(serverType));
}

void NfcTest::ResetPhone()
{
    m_phone->Reset();  // also removes the hook
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers.clear();
    }
    m_phone->SetAnswerHook(&NfcTest::Hook, this);
}

void NfcTest::Answer(BYTE requestId, const nfctest::Answer& answer)
{
    // The override moves the reply alone; the indication still comes from kKel.
    const BYTE resource = answer.replyResource ? answer.replyResource : kKel;
    AnswerRaw(requestId, Message(resource, answer.reply),
              answer.indication.empty() ? Bytes() : Message(kKel, answer.indication));
}

void NfcTest::AnswerRaw(BYTE requestId, const Bytes& replyFrame, const Bytes& indicationFrame)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A second script for the same id replaces the first.
    m_answers[requestId] = Scripted{replyFrame, indicationFrame};
}

std::vector<DWORD> NfcTest::ReceiveTimeouts() const
{
    std::vector<DWORD> timeouts;
    for (const auto& call : m_phone->Calls(PHONE_CALL_RECEIVE))
        timeouts.push_back(call.record.value[0]);
    return timeouts;
}

std::vector<vx::host::LogRecord> NfcTest::LogWith(const std::string& fragment) const
{
    std::vector<vx::host::LogRecord> found;
    for (const auto& record : m_host->LogRecords())
        if (record.text.find(fragment) != std::string::npos)
            found.push_back(record);
    return found;
}

// The reply echoes the request's sender and transaction; the indication is addressed to the
// sender too, so the stream's object-id filter lets it through.
DWORD PHONE_API NfcTest::Hook(void* context, const BYTE* request, DWORD length, BYTE* reply, DWORD capacity,
                               DWORD* flags)
{
    auto* test = static_cast<NfcTest*>(context);
    // The message id is byte 9, so shorter requests cannot be looked up.
    if (length < 10)
        return 0;
    Scripted answer;
    {
        std::lock_guard<std::mutex> guard(test->m_lock);
        auto found = test->m_answers.find(request[9]);
        if (found == test->m_answers.end())
            return 0;
        // Copied so that the lock is released before SendIndication is called.
        answer = found->second;
    }
    if (answer.reply.empty())
        return 0;
    // Nothing is copied when the buffer is too small; the needed size is returned instead.
    if (answer.reply.size() > capacity)
        return static_cast<DWORD>(answer.reply.size());
    std::memcpy(reply, answer.reply.data(), answer.reply.size());
    *flags = PHONE_ANSWER_DEFAULT;
    if (answer.reply.size() < 9)
        *flags = 0;  // too short for the header fields the phone would fill in
    if (!answer.indication.empty()) {
        Bytes indication = answer.indication;
        // Tests script cut-off indications, so each header field is patched only if the frame
        // reaches it.
        if (indication.size() > 7)
            indication[7] = request[7];
        if (indication.size() >= 6)
            SetLength(indication);
        // Queued before this reply is returned, hence the flag that holds it until after the
        // reply.
        test->m_phone->SendIndication(indication, PHONE_AFTER_NEXT_REPLY);
    }
    return static_cast<DWORD>(answer.reply.size());
}

}  // namespace nfctest
