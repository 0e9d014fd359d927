// Every WiMAX code has its text, reading as many inserts as its reporters pass: argument and
// range checks none, reply, status and report errors the resource name, the request dump and
// the reply dump.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"
#include "vx_noncellularwireless_impl/feature_wimax/wimaxprotocol.h"

namespace {

using namespace vx::wimax;

TEST(CodeTexts, EveryWiMaxCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrCalibrationMode, 0),
        VX_CODE_TEXT(kErrStatusBlock121, 3),
        VX_CODE_TEXT(kErrStatusBlock, 3),
        VX_CODE_TEXT(kErrStatusFailure0, 3),
        VX_CODE_TEXT(kErrStatusFailure1, 3),
        VX_CODE_TEXT(kErrStatusFailure2, 3),
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(kErrUnexpectedReply, 3),
        VX_CODE_TEXT(kErrStatus64, 3),
        VX_CODE_TEXT(kErrStatus4, 3),
        VX_CODE_TEXT(kErrOutOfRange, 0),
        VX_CODE_TEXT(kErrDetectorMode, 0),
        VX_CODE_TEXT(kErrStatusBlock129, 3),
        VX_CODE_TEXT(kErrStatusBlock128, 3),
        VX_CODE_TEXT(kErrNoEntries, 0),
        VX_CODE_TEXT(kErrCounterTotalZero, 3),
        VX_CODE_TEXT(kErrCounterSet, 0),
        VX_CODE_TEXT(kErrNoReportBlocks, 3),
        VX_CODE_TEXT(kErrRxOffsetMode3, 0),
        VX_CODE_TEXT(kErrEntryMode, 0),
        VX_CODE_TEXT(kErrStatus94, 3),
        VX_CODE_TEXT(kErrBandwidth, 0),
        VX_CODE_TEXT(E_INVALIDARG, 1),  // the connection data's shape
    };
    vx::test::ExpectCodeTexts("vx_noncellularwireless_lib.dll", rows);
}

}  // namespace
