/*
 * Runs the antenna test and transfers the two reference limits by exchanging messages with
 * resource 0x9F. The antenna test is split in two: StartAntennaTest sends the request and returns,
 * and a later GetAntennaTestResult waits for the result message. Each limit method instead does
 * its request and reply in one SendReceive. The two halves of the antenna test share the request's
 * dump, kept under m_dumpLock for error texts. The interface methods run their bodies inside
 * Ozm::MethodBoundary, where a failure is either thrown or returned through Error.
 */
#include "vx_noncellularwireless_impl/feature_wwan/wwantests.h"

#include <cmath>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/ektmessageex.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_common/replyerrors.h"
#include "vx_common/valueobject.h"

// The second macro level is needed because # does not expand its argument: used directly, it would
// give the text __LINE__ instead of the number.
#define VX_WWAN_STRING2(x) #x
#define VX_WWAN_STRING(x) VX_WWAN_STRING2(x)
#define VX_TAG "feature_wwan\\wwantests.cpp(" VX_WWAN_STRING(__LINE__) ") : Warning: "

using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;

namespace {
constexpr unsigned char kResource = 0x9F;
constexpr unsigned char kStartAntennaTest = 0x0F;
constexpr unsigned char kAntennaTestResult = 0x10;
constexpr unsigned char kSetLimits = 0x1F;
constexpr unsigned char kSetLimitsReply = 0x20;
constexpr unsigned char kGetLimits = 0x21;
constexpr unsigned char kGetLimitsReply = 0x22;

constexpr HRESULT kErrNoResult = static_cast<HRESULT>(0x84175000);
constexpr HRESULT kErrLimitsRefused = static_cast<HRESULT>(0x84175001);
constexpr HRESULT kErrUnexpectedMessage = static_cast<HRESULT>(0x84175002);
constexpr HRESULT kErrLimitsStatus9 = static_cast<HRESULT>(0x84175003);
constexpr HRESULT kErrLimitsUnreadable = static_cast<HRESULT>(0x84175004);
// CWwanValuePair::Get in the header repeats this code as a literal, so the two must change
// together.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84175005);

constexpr DWORD kResultWaitMs = 5000;
constexpr int kFractionBits = 6;
// Must stay equal to 1 / (1 << kFractionBits): reading multiplies by this unit, while writing and
// the range check use the bit count.
constexpr double kUnit = 0.015625;  // 2^-6

// Result message: status at 10, count at 11, 4-byte entries from 12, the value in their last two.
constexpr unsigned int kStatusIndex = 10;
constexpr unsigned int kCountIndex = 11;
constexpr unsigned int kFirstEntry = 12;
constexpr unsigned int kEntrySize = 4;

// Joins two bytes, high byte first; the cast to short restores the sign before scaling. Bytes FF
// C0 become -64 and give -1.0, and bytes 01 20 become 288 and give 4.5. The caller must make sure
// that index + 1 lies inside the message.
double FixedValue(CMessage& message, unsigned int index)
{
    return static_cast<short>((message.ByteAt(index) << 8) | message.ByteAt(index + 1)) * kUnit;
}

// A limit 16 bits with 6 fraction bits can carry.
bool FitsFixedPoint(double limit)
{
    // Turns away NaN and the infinities before any arithmetic is done on them.
    if (!std::isfinite(limit))
        return false;
    const double scaled = limit * (1 << kFractionBits);
    // Rounds half away from zero, and the range is tested on the rounded number. So 511.99 scales
    // to 32767.36, rounds to 32767 and passes, while 512 scales to 32768 and fails.
    const double rounded = std::trunc(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
    return rounded >= -32768 && rounded <= 32767;
}
}  // namespace

// Returns a copy made under the lock, so a StartAntennaTest on another thread cannot change the
// text while an error is being built from it.
std::string CWwanTests::RequestDump()
{
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_dumpLock);
    return m_requestDump;
}

STDMETHODIMP CWwanTests::StartAntennaTest(long first, long second)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        EktMessageEx request(kStartAntennaTest, kResource, GetLog());
        request.AddU8(0x02);
        request.BeginSubBlocks();
        request.AddSubBlock(0x0D, 4);
        // The second argument goes into the message before the first; this is the wire order, not
        // a slip to tidy up.
        request.AddU8(static_cast<unsigned char>(second));
        request.AddU8(static_cast<unsigned char>(first));
        std::string dump = FormatHexDump(*request.GetData());
        {
            // The dump is formatted before the lock is taken, so the lock covers only the swap. It
            // is stored before sending and thus describes the latest attempt, even one whose send
            // failed.
            ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_dumpLock);
            m_requestDump.swap(dump);
        }
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        // Clearing has to come before the send: done afterwards, it could discard the result of
        // the test just started.
        Ozm::ThrowIfFailed(stream->ClearBuffer(), VX_TAG, GetLog());
        Ozm::ThrowIfFailed(stream->Send(request), VX_TAG, GetLog());
        return S_OK;
    });
}

STDMETHODIMP CWwanTests::GetAntennaTestResult(IWwanAntennaTestResult** result)
{
    CTraceScope trace("CWwanTests::GetAntennaTestResult", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        CEktMessage reply(GetLog());
        reply.SetHeaderByte(3, kResource);
        std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
        {
            Ozm::Communication::CReceiveTimeout timeout(*stream, kResultWaitMs, VX_TAG, GetLog());
            // Any failure of the wait is reported as kErrNoResult; the stream's own HRESULT is not
            // passed on.
            if (FAILED(stream->Wait(reply)))
                return Error(kErrNoResult);
            timeout.Restore(VX_TAG);
        }
        const size_t size = reply.GetSize();
        // Byte 11 exists only from 12 bytes up. A shorter message counts as having no entries and
        // so ends in kErrUnexpectedMessage below.
        const unsigned int count = size > kCountIndex ? reply.ByteAt(kCountIndex) : 0;
        // The wait matches nothing: a message of another server is no result either.
        if (reply.ByteAt(3) != kResource || reply.ByteAt(9) != kAntennaTestResult || count == 0 ||
            kFirstEntry + kEntrySize * count > size) {
            const counting_ptr<Ozm::Communication::ByteVector> bytes = reply.GetData();
            // This method sends nothing itself, so the request shown in the error is the one
            // StartAntennaTest stored. It is empty if no test was started on this object.
            return Error(kErrUnexpectedMessage, LoadUtilityLibrary(*bytes), RequestDump(), FormatHexDump(*bytes));
        }
        // Only the last entry is handed out.
        const unsigned int last = kFirstEntry + kEntrySize * (count - 1);
        const long status = reply.ByteAt(kStatusIndex);
        // With a count of 3 the last entry starts at 12 + 4 * 2 = 20 and its value is in bytes 22
        // and 23, which the size check above covers by asking for 24 bytes.
        const double value = FixedValue(reply, last + 2);
        vx::CreateValueObject<CWwanAntennaTestResult>(result, VX_TAG, nullptr, [&](CWwanAntennaTestResult& created) {
            created.SetData(status, value);
        });
        return S_OK;
    });
}

STDMETHODIMP CWwanTests::SetReferenceLimits(double limit1, double limit2)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Both limits are checked before anything is sent, so a bad second limit cannot leave the
        // first one changed on the phone.
        if (!FitsFixedPoint(limit1) || !FitsFixedPoint(limit2))
            return Error(E_INVALIDARG, "a reference limit must lie in -512 to 511.984375");
        EktMessageEx request(kSetLimits, kResource, GetLog());
        request.AddU8(0x00);
        request.BeginSubBlocks();
        // The length is two more than the payload that follows: two 16-bit limits and two fill
        // bytes make 6, just as 4 goes with two payload bytes in StartAntennaTest.
        request.AddSubBlock(0x10, 8);
        request.AddU16(ToFixedPoint16(limit1, kFractionBits));
        request.AddU16(ToFixedPoint16(limit2, kFractionBits));
        request.AddFill(2);
        // Not preset with the expected id: a reply too short to carry its id and status would
        // otherwise pass as the expected one with status 0.
        CEktMessage reply(GetLog());
        Ozm::ThrowIfFailed(GetDefaultStream()->SendReceive(request, reply), VX_TAG, GetLog());
        HRESULT hr = S_OK;
        // The size test comes first because index 10 must exist, and the id test comes before the
        // status, since byte 10 is a status only in the expected reply.
        if (reply.GetSize() <= kStatusIndex || reply.ByteAt(9) != kSetLimitsReply)
            hr = kErrUnexpectedMessage;
        else if (reply.ByteAt(10) != 0)
            hr = kErrLimitsRefused;
        if (FAILED(hr)) {
            const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
            return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
        }
        return S_OK;
    });
}

STDMETHODIMP CWwanTests::GetReferenceLimits(IWwanReferenceLimits** result)
{
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(result != nullptr, kErrNullPointer, VX_TAG);
        *result = nullptr;
        EktMessageEx request(kGetLimits, kResource, GetLog());
        CEktMessage reply(GetLog());
        reply.SetHeaderByte(3, kResource);
        Ozm::ThrowIfFailed(GetDefaultStream()->SendReceive(request, reply), VX_TAG, GetLog());
        HRESULT hr = S_OK;
        // A wrong id or a byte 11 other than 1 takes precedence over the status. After that,
        // status 9 has its own error code and any other non-zero status gives
        // kErrLimitsUnreadable.
        if (reply.ByteAt(9) != kGetLimitsReply || reply.ByteAt(11) != 1)
            hr = kErrUnexpectedMessage;
        else if (reply.ByteAt(10) != 0)
            hr = reply.ByteAt(10) == 9 ? kErrLimitsStatus9 : kErrLimitsUnreadable;
        if (FAILED(hr)) {
            const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
            return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
        }
        // Reached only with status 0. The limits lie side by side, two bytes each, in the order
        // SetReferenceLimits sends them.
        const double limit1 = FixedValue(reply, 14);
        const double limit2 = FixedValue(reply, 16);
        vx::CreateValueObject<CWwanReferenceLimits>(result, VX_TAG, nullptr,
                                                    [&](CWwanReferenceLimits& created) { created.SetData(limit1, limit2); });
        return S_OK;
    });
}
