// Every mobile TV code has its text, reading as many inserts as its reporters pass: argument and
// type checks none, reply errors the resource name, the request dump and the reply dump.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_mobiletv/mobiletvcodes.h"

namespace {

using namespace vx::mobiletv;

TEST(CodeTexts, EveryMobileTvCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(kErrUnknownStatus, 3),
        VX_CODE_TEXT(kErrStatus3, 3),
        VX_CODE_TEXT(kErrStatus43, 3),
        VX_CODE_TEXT(kErrInvalidCommand, 3),
        VX_CODE_TEXT(kErrStatus4, 3),
        VX_CODE_TEXT(kErrStatus8, 3),
        VX_CODE_TEXT(kErrResultBlock, 3),
        VX_CODE_TEXT(kErrUnexpectedReply, 3),
        VX_CODE_TEXT(kErrConfigurationType, 0),
        VX_CODE_TEXT(kErrCommonErrorReply, 3),
        VX_CODE_TEXT(kErrNotCmmb, 0),
    };
    vx::test::ExpectCodeTexts(kFeatureMessageDll, rows);
}

}  // namespace
