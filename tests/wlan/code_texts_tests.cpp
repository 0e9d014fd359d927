// Every WLAN code has its text, reading as many inserts as its reporters pass: argument and
// range checks none, reply errors the resource name, the request dump and the reply dump.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"
#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanrxrequests.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxiqalignmentvalues.h"

namespace {

using namespace vx::wlan;

// Codes kept beside the one class that reports them.
constexpr HRESULT kCalculateGen2NotSupported = static_cast<HRESULT>(0x84173000);
// These are local copies of the values, and the compiler does not tie them to the ones in the
// reporting classes. If a class changes its code, the number here has to follow, or the test goes
// on looking up the old one.
constexpr HRESULT kDacValue = static_cast<HRESULT>(0x84173002);
constexpr HRESULT kPowerLevel = static_cast<HRESULT>(0x84173003);
// The cast is needed for the type: a literal with the top bit set, such as 0x84173025, does not
// fit a signed 32-bit long and is unsigned, while HRESULT is signed. The set top bit is what makes
// the value a failure code.
constexpr HRESULT kGen2ChannelCount = static_cast<HRESULT>(0x84173025);
constexpr HRESULT kGen2PointCount = static_cast<HRESULT>(0x84173026);
constexpr HRESULT kGen2DataLength = static_cast<HRESULT>(0x84173027);
constexpr HRESULT kGen2PointCountDiffers = static_cast<HRESULT>(0x84173028);
constexpr HRESULT kAdcValue = static_cast<HRESULT>(0x84173041);
constexpr HRESULT kYodTuningValueCount = static_cast<HRESULT>(0x84173083);
constexpr HRESULT kYodCarrierWaveValue = static_cast<HRESULT>(0x84173084);

// The test calls none of the WLAN classes. It only compares the table with the message texts, so a
// reporter that passes another number of inserts than its row states has to be caught by that
// class's own tests.
TEST(CodeTexts, EveryWlanCodeHasItsText)
{
    // The second value of a row is the number of inserts its text reads. It is 3 for the codes
    // reported about a reply (resource, request, reply) and 4 where the status text is put in
    // front of those three. Change a row together with the text and the reporter's arguments.
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kErrChannel, 0),
        VX_CODE_TEXT(kErrContinuousWaveTestLoopType, 0),
        VX_CODE_TEXT(kErrDataRate, 0),
        VX_CODE_TEXT(kErrUnexpectedReply, 3),
        VX_CODE_TEXT(kErrRequestFailed, 3),
        VX_CODE_TEXT(kErrStatus02, 3),
        VX_CODE_TEXT(kErrUnknownStatus, 4),  // the status text first
        VX_CODE_TEXT(kErrNullPointer, 0),
        VX_CODE_TEXT(kErrPreambleMode, 0),
        VX_CODE_TEXT(kErrPacketLength, 0),
        VX_CODE_TEXT(kErrSequenceNumberingMode, 0),
        VX_CODE_TEXT(kErrTestLoopType, 0),
        VX_CODE_TEXT(kErrCarrierSuppressionMode, 0),
        VX_CODE_TEXT(kErrMacAddress, 0),
        VX_CODE_TEXT(kErrStatus04, 3),
        VX_CODE_TEXT(kErrReplyContent, 3),
        VX_CODE_TEXT(kErrTypeQueryRefused, 3),
        VX_CODE_TEXT(kErrInvalidCommand, 3),
        VX_CODE_TEXT(kErrStatus16, 3),
        VX_CODE_TEXT(kErrWlanAccessType, 0),
        VX_CODE_TEXT(kErrNoWlanService, 0),
        VX_CODE_TEXT(kErrWlanType, 0),
        VX_CODE_TEXT(kErrStatus5E, 3),
        VX_CODE_TEXT(kErrBand, 0),
        VX_CODE_TEXT(kErrHtMode, 0),
        VX_CODE_TEXT(kErrGiType, 0),
        VX_CODE_TEXT(kErrMcsIndex, 0),
        VX_CODE_TEXT(kErrSourceMacAddress, 0),
        VX_CODE_TEXT(kErrNoTransmitter, 0),
        VX_CODE_TEXT(kErrIqIOffset, 0),
        VX_CODE_TEXT(kErrIqQOffset, 0),
        VX_CODE_TEXT(kErrIqPhase, 0),
        VX_CODE_TEXT(kErrIqGain, 0),
        VX_CODE_TEXT(kErrRssiTuningValue, 0),
        VX_CODE_TEXT(kErrNoReceiverObject, 0),
        VX_CODE_TEXT(kCalculateGen2NotSupported, 0),
        VX_CODE_TEXT(kDacValue, 0),
        VX_CODE_TEXT(kPowerLevel, 0),
        VX_CODE_TEXT(kGen2ChannelCount, 0),
        VX_CODE_TEXT(kGen2PointCount, 0),
        VX_CODE_TEXT(kGen2DataLength, 0),
        VX_CODE_TEXT(kGen2PointCountDiffers, 0),
        VX_CODE_TEXT(kAdcValue, 0),
        VX_CODE_TEXT(kYodTuningValueCount, 0),
        VX_CODE_TEXT(kYodCarrierWaveValue, 0),
    };
    // The array is passed whole, so its length follows from the rows and a new code needs nothing
    // but a new row.
    vx::test::ExpectCodeTexts(kFeatureMessageDll, rows);
}

}  // namespace
