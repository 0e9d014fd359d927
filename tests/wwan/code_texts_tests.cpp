// Every WWAN code has its text, reading as many inserts as its reporters pass: the message
// errors the resource name, the request dump and the message dump, the others none.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"

namespace {

constexpr HRESULT kErrNoResult = static_cast<HRESULT>(0x84175000);
constexpr HRESULT kErrLimitsRefused = static_cast<HRESULT>(0x84175001);
constexpr HRESULT kErrUnexpectedMessage = static_cast<HRESULT>(0x84175002);
constexpr HRESULT kErrLimitsStatus9 = static_cast<HRESULT>(0x84175003);
constexpr HRESULT kErrLimitsUnreadable = static_cast<HRESULT>(0x84175004);
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84175005);

TEST(CodeTexts, EveryWwanCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrNoResult, 0),
        VX_CODE_TEXT(kErrLimitsRefused, 3),
        VX_CODE_TEXT(kErrUnexpectedMessage, 3),
        VX_CODE_TEXT(kErrLimitsStatus9, 3),
        VX_CODE_TEXT(kErrLimitsUnreadable, 3),
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(E_INVALIDARG, 1),  // the limits' range
    };
    vx::test::ExpectCodeTexts("vx_noncellularwireless_lib.dll", rows);
}

}  // namespace
