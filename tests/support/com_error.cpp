/*
 * Takes the thread's COM error object, converts its description to the ANSI code page and releases
 * both the string and the object.
 */
#include "tests/support/com_error.h"

#include <windows.h>
#include <oleauto.h>

namespace vx {
namespace test {

std::string TakeErrorText()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return std::string();
    std::string text;
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) {
        const int length = static_cast<int>(SysStringLen(description));
        // This call only measures; given an explicit length it counts no terminator, so the result
        // holds just the text.
        const int size = WideCharToMultiByte(CP_ACP, 0, description, length, nullptr, 0, nullptr, nullptr);
        text.resize(size > 0 ? size : 0);
        if (size > 0)
            WideCharToMultiByte(CP_ACP, 0, description, length, &text[0], size, nullptr, nullptr);
        SysFreeString(description);
    }
    info->Release();
    return text;
}

}  // namespace test
}  // namespace vx
