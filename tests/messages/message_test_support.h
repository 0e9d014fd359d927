// Shared pieces of the message tests: a recording log, the thread's COM error information and
// byte helpers that read a message without writing its length field.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/dlog.h"

namespace message_test {

using Bytes = std::vector<unsigned char>;

struct Record {
    int level;
    long value;
    std::string text;
};

class RecordingLog : public IDLogInterface {
public:
    void LogCategory(int level, const char*, const CLogEntry& entry) override { Log(level, entry); }
    void Log(int level, const CLogEntry& entry) override
    {
        records.push_back({level, entry.Value(), entry.Text()});
    }
    void LogInstance(int level, const char*, long, const CLogEntry& entry) override { Log(level, entry); }

    std::vector<Record> records;
};

// The description of the thread's COM error information, taken ("" when none is set).
inline std::string TakeErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return std::string();
    std::string text;
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
        for (const wchar_t* c = description; *c; ++c)
            text += static_cast<char>(*c);
        SysFreeString(description);
    }
    info->Release();
    return text;
}

// The bytes as they are, length field untouched.
inline Bytes Contents(Ozm::Communication::CMessage& message)
{
    Bytes bytes;
    const unsigned int size = message.GetSize();
    for (unsigned int i = 0; i < size; ++i)
        bytes.push_back(message.ByteAt(i));
    return bytes;
}

// The bytes as they are sent: GetData writes the length field.
inline Bytes Sent(Ozm::Communication::CMessage& message)
{
    return *message.GetData();
}

// COM initialised and no error information left over from another test.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { CoUninitialize(); }

    // A failure reported as the code, its text set as COM error information and logged once.
    void ExpectReported(HRESULT actual, HRESULT expected, const std::string& text)
    {
        EXPECT_EQ(actual, expected);
        const std::string description = TakeErrorDescription();
        EXPECT_EQ(description, std::string("Communication stream error: ") + text);
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].level, 1);
        EXPECT_EQ(log.records[0].value, static_cast<long>(expected));
        EXPECT_EQ(log.records[0].text, description);
        log.records.clear();
    }

    void ExpectNothingReported()
    {
        EXPECT_EQ(TakeErrorDescription(), "");
        EXPECT_TRUE(log.records.empty());
    }

    RecordingLog log;
};

}  // namespace message_test
