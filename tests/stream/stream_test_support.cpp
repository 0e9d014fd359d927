/*
 * Records log entries for later inspection, turns stream construction and COM error state into
 * plain values, and builds the byte layouts the stream tests compare. Requests are made as message
 * objects, while what the phone sends is made as raw bytes; MessageBytes brings the first into the
 * form of the second. The log's entries are the one shared state here, and a mutex guards each
 * access to them.
 */
#include "tests/stream/stream_test_support.h"

#include <oleauto.h>

#include <algorithm>

#include "vx_common/ozmexception.h"

namespace streamtest {

void CRecordingLog::Add(int level, const CLogEntry& entry)
{
    Entry e{level, entry.Kind(), entry.Text(), entry.Value(), entry.Direction(), {}};
    // The bytes are copied into the entry, so a record does not depend on the caller's buffer. The
    // lock is taken only for the append.
    if (entry.Data() && entry.Length()) {
        const BYTE* data = static_cast<const BYTE*>(entry.Data());
        e.data.assign(data, data + entry.Length());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(e));
}

std::vector<CRecordingLog::Entry> CRecordingLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<CRecordingLog::Entry> CRecordingLog::WithText(const std::string& text) const
{
    std::vector<Entry> selected;
    // Walks the copy Entries() returns. Holding m_mutex here as well would lock it twice on one
    // thread.
    for (const Entry& e : Entries())
        if (e.text == text)
            selected.push_back(e);
    return selected;
}

void CRecordingLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

std::wstring TakeErrorText()
{
    ATL::CComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so a second call in a row returns an
    // empty string.
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return L"";
    BSTR description = nullptr;
    std::wstring text;
    if (SUCCEEDED(info->GetDescription(&description)) && description)
        text = description;
    // SysFreeString accepts null, so the failure path needs no branch.
    SysFreeString(description);
    return text;
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

ConstructResult TryCreateStream(IUnknown* connection, const wchar_t* name, DWORD capacity, IDLogInterface* log)
{
    ConstructResult result;
    try {
        // The tests' logs outlive their streams: the stream shares them without owning them.
        std::shared_ptr<IDLogInterface> shared(std::shared_ptr<void>(), log);
        result.stream = std::make_unique<Ozm::Communication::CStream>(connection, name, capacity, shared);
    } catch (const Ozm::CHrException& e) {
        // Without a throw, hr keeps its default S_OK; exceptions of other types pass through to
        // the test.
        result.hr = e.GetHResult();
        result.location = e.what();
    }
    return result;
}

ATL::CComPtr<IUnknown> MakeSource(vx::host::StreamSourceKind kind, HRESULT connectionResult)
{
    ATL::CComPtr<IUnknown> source;
    EXPECT_EQ(vx::host::CreateStreamSource(kind, &source, connectionResult), S_OK);
    return source;
}

std::unique_ptr<Ozm::Communication::CMessage> DravikRequest(BYTE resource, const Bytes& payloadFrom8,
                                                            IDLogInterface* log)
{
    auto message = std::make_unique<Ozm::Communication::CDravikMessage>(log);
    message->SetLinkHeaderByte(3, resource);
    if (!payloadFrom8.empty())
        message->SetDravikPayload(payloadFrom8.data(), static_cast<unsigned int>(payloadFrom8.size()));
    return message;
}

std::unique_ptr<Ozm::Communication::CMessage> EktRequest(BYTE resource, BYTE messageId, const Bytes& payloadFrom10,
                                                         IDLogInterface* log)
{
    auto message = std::make_unique<Ozm::Communication::CEktMessage>(log);
    message->SetHeaderByte(3, resource);
    message->SetHeaderByte(9, messageId);
    if (!payloadFrom10.empty())
        message->SetEktPayload(payloadFrom10.data(), static_cast<unsigned int>(payloadFrom10.size()));
    return message;
}

Bytes PhoneMessage(BYTE resource, const Bytes& from8, BYTE objectId)
{
    Bytes bytes(8 + from8.size());
    bytes[2] = 0x10;
    bytes[3] = resource;
    bytes[7] = objectId;
    std::copy(from8.begin(), from8.end(), bytes.begin() + 8);
    // The length field leaves out the first six bytes and is stored high byte first: a 2000-byte
    // message gives 1994, stored as 0x07 0xCA.
    const size_t length = bytes.size() - 6;
    bytes[4] = static_cast<BYTE>(length >> 8);
    bytes[5] = static_cast<BYTE>(length);
    return bytes;
}

Bytes MessageBytes(Ozm::Communication::CMessage& message)
{
    unsigned int size = 0;
    const unsigned char* data = message.GetRawData(size);
    // A copy, so a snapshot taken before a send stays unchanged when the stream writes into the
    // message.
    return Bytes(data, data + size);
}

std::string Location(int line)
{
    return "..\\vx_common\\communicationstream\\ozmcommunicationstream(" + std::to_string(line) + ") : Warning: ";
}

}  // namespace streamtest
