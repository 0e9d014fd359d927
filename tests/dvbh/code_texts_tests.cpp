// Every DVB-H code has its text, reading as many inserts as its reporters pass: argument and
// range checks none, reply errors the resource name, the request dump and the reply dump, status
// errors the status text first.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_dvbh/dvbhcodes.h"

namespace {

using namespace vx::dvbh;

// The argument codes of tuning and measuring, kept beside their checks.
constexpr HRESULT kArgument400F = static_cast<HRESULT>(0x8417400F);
// The argument codes run without a gap from 0x8417400F to 0x84174020. Each needs its row in the
// table below.
constexpr HRESULT kArgument4010 = static_cast<HRESULT>(0x84174010);
constexpr HRESULT kArgument4011 = static_cast<HRESULT>(0x84174011);
constexpr HRESULT kArgument4012 = static_cast<HRESULT>(0x84174012);
constexpr HRESULT kArgument4013 = static_cast<HRESULT>(0x84174013);
constexpr HRESULT kArgument4014 = static_cast<HRESULT>(0x84174014);
constexpr HRESULT kArgument4015 = static_cast<HRESULT>(0x84174015);
constexpr HRESULT kArgument4016 = static_cast<HRESULT>(0x84174016);
constexpr HRESULT kArgument4017 = static_cast<HRESULT>(0x84174017);
constexpr HRESULT kArgument4018 = static_cast<HRESULT>(0x84174018);
constexpr HRESULT kArgument4019 = static_cast<HRESULT>(0x84174019);
constexpr HRESULT kArgument401A = static_cast<HRESULT>(0x8417401A);
constexpr HRESULT kArgument401B = static_cast<HRESULT>(0x8417401B);
constexpr HRESULT kArgument401C = static_cast<HRESULT>(0x8417401C);
constexpr HRESULT kArgument401D = static_cast<HRESULT>(0x8417401D);
constexpr HRESULT kArgument401E = static_cast<HRESULT>(0x8417401E);
constexpr HRESULT kArgument401F = static_cast<HRESULT>(0x8417401F);
// Follows 0x8417401F directly, since the numbers count in hexadecimal.
constexpr HRESULT kArgument4020 = static_cast<HRESULT>(0x84174020);

// Each row pairs a code with the number of inserts its text reads. That number is a contract
// between the message text and the code that reports the error: a text reading more inserts than
// are passed would use arguments that are not there. Change the text, the reporter and the row
// together.
TEST(CodeTexts, EveryDvbhCodeHasItsText)
{
    // The count tells the kind of error: 0 for argument and range checks, 3 for a reply of the
    // wrong kind or layout, 4 for a status. Status 0x44, for example, passes "(invalid command:
    // 0x44)", then the resource name, the request dump and the reply dump. The row for status 0x04
    // stands apart from the other statuses because its code, 0x8417400C, comes after the layout
    // code 0x84174009.
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(kErrUnexpectedReply, 3),
        VX_CODE_TEXT(kErrStatus40, 4),
        VX_CODE_TEXT(kErrStatus08, 4),
        VX_CODE_TEXT(kErrStatus03, 4),
        VX_CODE_TEXT(kErrStatus43, 4),
        VX_CODE_TEXT(kErrInvalidCommand, 4),
        VX_CODE_TEXT(kErrOtherStatus, 4),
        VX_CODE_TEXT(kErrReplyLayout, 3),
        VX_CODE_TEXT(kErrFirstValue, 0),
        VX_CODE_TEXT(kErrSecondValue, 0),
        VX_CODE_TEXT(kErrStatus04, 4),
        VX_CODE_TEXT(kErrBer, 0),
        VX_CODE_TEXT(kErrRssi, 0),
        VX_CODE_TEXT(kErrWrssi, 0),
        VX_CODE_TEXT(kErrVber, 0),
        VX_CODE_TEXT(kErrTsPer, 0),
        VX_CODE_TEXT(kErrEsr, 0),
        VX_CODE_TEXT(kErrFer, 0),
        VX_CODE_TEXT(kErrMfer, 0),
        VX_CODE_TEXT(kErrSyt, 0),
        VX_CODE_TEXT(kErrNlt, 0),
        VX_CODE_TEXT(kErrCalibrationReply, 3),
        VX_CODE_TEXT(kArgument400F, 0),
        VX_CODE_TEXT(kArgument4010, 0),
        VX_CODE_TEXT(kArgument4011, 0),
        VX_CODE_TEXT(kArgument4012, 0),
        VX_CODE_TEXT(kArgument4013, 0),
        VX_CODE_TEXT(kArgument4014, 0),
        VX_CODE_TEXT(kArgument4015, 0),
        VX_CODE_TEXT(kArgument4016, 0),
        VX_CODE_TEXT(kArgument4017, 0),
        VX_CODE_TEXT(kArgument4018, 0),
        VX_CODE_TEXT(kArgument4019, 0),
        VX_CODE_TEXT(kArgument401A, 0),
        VX_CODE_TEXT(kArgument401B, 0),
        VX_CODE_TEXT(kArgument401C, 0),
        VX_CODE_TEXT(kArgument401D, 0),
        VX_CODE_TEXT(kArgument401E, 0),
        VX_CODE_TEXT(kArgument401F, 0),
        VX_CODE_TEXT(kArgument4020, 0),
    };
    // The rows are checked against the message DLL itself, so an edited text can fail this test
    // without any change to the reporters.
    vx::test::ExpectCodeTexts(kFeatureMessageDll, rows);
}

}  // namespace
