/*
 * Loads a message-table DLL from the test program's folder, fetches the text of each listed code
 * and compares the insert numbers found in it with 1 to the row's count. A DLL that does not load
 * ends the check at once, while a code without a text fails its own row and the loop goes on.
 */
#include "tests/support/code_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace vx {
namespace test {
namespace {

// The folder of the test program, where every DLL of the build lands.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// The insert numbers a message text reads (%1 to %99).
std::set<int> InsertsRead(const std::string& text)
{
    std::set<int> read;
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '%')
            continue;
        // An escaped percent sign uses up both characters, so "%%1" yields no insert 1.
        if (text[at + 1] == '%') {
            ++at;
            continue;
        }
        int number = 0;
        size_t digit = at + 1;
        // Two digits at most: "%123" gives 12, and "%0" gives 0, which is dropped below.
        while (digit < text.size() && std::isdigit(static_cast<unsigned char>(text[digit])) && digit < at + 3)
            number = number * 10 + (text[digit++] - '0');
        if (number > 0)
            read.insert(number);
    }
    return read;
}

}  // namespace

void ExpectCodeTexts(const char* dll, const CodeText* rows, std::size_t count)
{
    const std::wstring path = ProgramFolder() + std::wstring(dll, dll + strlen(dll));
    HMODULE table = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(table, nullptr) << dll;
    for (std::size_t index = 0; index < count; ++index) {
        const CodeText& row = rows[index];
        SCOPED_TRACE(::testing::Message() << dll << " " << row.name << " 0x" << std::hex
                                          << static_cast<unsigned long>(row.code));
        char* text = nullptr;
        // The inserts stay unexpanded, so the %1 marks are still in the text to be counted and no
        // argument array is needed.
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, table,
            static_cast<DWORD>(row.code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
        if (length == 0 || !text) {
            ADD_FAILURE() << "no text";
            continue;
        }
        const std::string body(text, length);
        LocalFree(text);
        // A row with 3 inserts expects {1, 2, 3}, so a text that leaves out %2 or adds %4 fails.
        std::set<int> expected;
        for (int insert = 1; insert <= row.inserts; ++insert)
            expected.insert(insert);
        EXPECT_EQ(InsertsRead(body), expected) << body;
    }
    FreeLibrary(table);
}

}  // namespace test
}  // namespace vx
