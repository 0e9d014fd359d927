// Every code the core reports has its text, reading as many inserts as its reporters pass.
#include <gtest/gtest.h>

#include "tests/support/code_texts.h"
#include "vx_common/communicationstream/lqmdll.h"
#include "vx_common/communicationstream/ozmcommunicationstream.h"
#include "vx_common/communicationstream/ozmmessage.h"
#include "vx_common/errorreport.h"
#include "vx_common/isetsubsystemaccessimpl.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_common/valueobject.h"
#include "vx_common/vx_connectionclient.h"

namespace {

using namespace Ozm::Communication;

TEST(CodeTexts, EveryStreamCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(kStreamBadTimeoutKind, 0),
        VX_CODE_TEXT(kStreamNullPointer, 0),
        VX_CODE_TEXT(kStreamReplyMismatch, 0),
        VX_CODE_TEXT(kMessageNullPointer, 0),
        VX_CODE_TEXT(kMessageHeaderIndex, 0),
        VX_CODE_TEXT(kMessageNoPayload, 0),
        VX_CODE_TEXT(kLqmLoadFailed, 0),
        VX_CODE_TEXT(kLqmEntryPointMissing, 1),     // the entry point
        VX_CODE_TEXT(kLqmKeyOpenFailed, 1),         // the key
        VX_CODE_TEXT(kLqmStreamsDllReadFailed, 1),  // the value
        VX_CODE_TEXT(kLqmVersionReadFailed, 0),
        VX_CODE_TEXT(kLqmVersionTooOld, 0),
        VX_CODE_TEXT(kHeapAllocationFailed, 2),  // the system text, the error
        VX_CODE_TEXT(kWRpPathFailed, 2),         // the error, the key
    };
    vx::test::ExpectCodeTexts(kStreamMessageDll, rows);
}

TEST(CodeTexts, EveryFrameworkCodeHasItsText)
{
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(Ozm::kStandardException, 0),
        VX_CODE_TEXT(Ozm::kInternalException, 0),
        VX_CODE_TEXT(Ozm::kUnexpectedException, 0),
        VX_CODE_TEXT(Ozm::kOutOfRange, 1),  // what()
        VX_CODE_TEXT(Ozm::kLogicError, 1),  // what()
        VX_CODE_TEXT(vx::framework::kNoSubsystemAccess, 0),
        VX_CODE_TEXT(vx::connection::kNoStreamSource, 0),
        VX_CODE_TEXT(vx::kErrNoSetSubsystemAccess, 0),
    };
    vx::test::ExpectCodeTexts(kFrameworkMessageDll, rows);
}

TEST(CodeTexts, EveryServerCodeTheCoreReportsHasItsText)
{
    // Both are reported with one empty insert, which carries nothing.
    const vx::test::CodeText rows[] = {
        VX_CODE_TEXT(vx::kErrServerNotReachable, 0),
        VX_CODE_TEXT(vx::kErrServerCommonError, 0),
    };
    vx::test::ExpectCodeTexts(kServerMessageDll, rows);
}

}  // namespace
