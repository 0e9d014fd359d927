// Every code has its text: a table of a message-table DLL's codes, each with the number of
// inserts its reporters pass, checked against the DLL beside the test program.
//
//   const vx::test::CodeText kRows[] = {
//       VX_CODE_TEXT(vx::wlan::kErrChannel, 0),
//       VX_CODE_TEXT(vx::wlan::kErrUnexpectedReply, 3),   // resource name, request, reply
//   };
//   vx::test::ExpectCodeTexts("vx_noncellularwireless_lib.dll", kRows);
//
// A feature lists its own codes in its own test folder.
#pragma once

#include <windows.h>

#include <cstddef>

namespace vx {
namespace test {

struct CodeText {
    const char* name;
    HRESULT code;
    int inserts;  // inserts with content that every reporter of the code passes
};

#define VX_CODE_TEXT(code, inserts) ::vx::test::CodeText{#code, (code), (inserts)}

// Each code has a text in the DLL, and the text reads exactly the inserts 1 to `inserts`.
void ExpectCodeTexts(const char* dll, const CodeText* rows, std::size_t count);
template <std::size_t N>
void ExpectCodeTexts(const char* dll, const CodeText (&rows)[N])
{
    ExpectCodeTexts(dll, rows, N);
}

}  // namespace test
}  // namespace vx
