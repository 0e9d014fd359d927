// Shared pieces of the stream tests: a recording log, COM error text, message builders.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atl/atl_ptr.h"
#include "host/streamsource.h"
#include "tests/support/station_fixture.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/dlog.h"

namespace streamtest {

using Bytes = std::vector<BYTE>;

class CRecordingLog : public IDLogInterface {
public:
    struct Entry {
        int level;
        int kind;
        std::string text;
        long value;
        int direction;
        Bytes data;
    };

    void LogCategory(int level, const char*, const CLogEntry& entry) override { Add(level, entry); }
    void Log(int level, const CLogEntry& entry) override { Add(level, entry); }
    void LogInstance(int level, const char*, long, const CLogEntry& entry) override { Add(level, entry); }

    std::vector<Entry> Entries() const;
    std::vector<Entry> WithText(const std::string& text) const;
    void Clear();

private:
    void Add(int level, const CLogEntry& entry);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// The description of the thread's COM error information (empty when none); clears it.
std::wstring TakeErrorText();
std::string Narrow(const std::wstring& text);

// The HRESULT a stream constructor throws as Ozm::CHrException, S_OK when it does not throw.
struct ConstructResult {
    HRESULT hr = S_OK;
    std::string location;
    std::unique_ptr<Ozm::Communication::CStream> stream;
};
ConstructResult TryCreateStream(IUnknown* connection, const wchar_t* name, DWORD capacity, IDLogInterface* log);

ATL::CComPtr<IUnknown> MakeSource(vx::host::StreamSourceKind kind, HRESULT connectionResult = S_OK);

// Messages as the features build them.
std::unique_ptr<Ozm::Communication::CMessage> DravikRequest(BYTE resource, const Bytes& payloadFrom8,
                                                            IDLogInterface* log);
std::unique_ptr<Ozm::Communication::CMessage> EktRequest(BYTE resource, BYTE messageId, const Bytes& payloadFrom10,
                                                         IDLogInterface* log);
// A phone message: link header with the resource, then the bytes from byte 8 on.
Bytes PhoneMessage(BYTE resource, const Bytes& from8, BYTE objectId = 0);

Bytes MessageBytes(Ozm::Communication::CMessage& message);

// The nine-word receive filter of the GPS feature's indication stream.
constexpr DWORD kGpsFilter[] = {0x10000001, 3, 0x10000002, 0x54, 0x10000200, 0x10000001, 9, 0x10000002, 0x38};

constexpr HRESULT kSuccess = 0x04000000;
constexpr HRESULT kReplyMismatch = static_cast<HRESULT>(0x8400A00C);
constexpr HRESULT kOutOfRange = static_cast<HRESULT>(0x840E0503);

std::string Location(int line);

// COM for the test thread.
class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// COM, the version-4 station with its phone, a plain stream source and a recording log.
class PhoneStreamTest : public ComTest {
protected:
    // A stream on the plain source; one that cannot be constructed fails the test.
    std::unique_ptr<Ozm::Communication::CStream> NewStream(const wchar_t* name, DWORD capacity = 1024)
    {
        auto result = TryCreateStream(m_source, name, capacity, &m_log);
        EXPECT_EQ(result.hr, S_OK) << result.location;
        return std::move(result.stream);
    }

    // The entry and exit records of one traced stream operation: level 3, scope kind.
    void ExpectScopeRecords(const std::string& name)
    {
        const auto scope = m_log.WithText(name);
        ASSERT_EQ(scope.size(), 2u) << name;
        for (const auto& record : scope) {
            EXPECT_EQ(record.level, 3);
            EXPECT_EQ(record.kind, CLogEntry::kScope);
        }
    }

    vx::test::CStationPhone m_phone{vx::test::StationVariant::V4};
    CRecordingLog m_log;
    ATL::CComPtr<IUnknown> m_source = MakeSource(vx::host::StreamSourceKind::Plain);
};

}  // namespace streamtest
