/*
 * Stores the settings of a packet-error-rate transmission and checks each one as it is put;
 * nothing is sent from here. The properties are thin wrappers over four helpers: GetLong and
 * PutLong for numbers, GetText and PutMacText for the two addresses. A numeric put pairs its
 * member with a Range constant that carries the limits and the error code. Settings are checked
 * one at a time, so no put looks at whether its value fits the others. m_yodRanges selects the
 * wider limits for channel and packet length and is read at each of those puts.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlantxperparameters.h"

#include <climits>
#include <new>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanmacaddress.h"

using namespace vx::wlan;

namespace {
// The # operator turns the argument into text and the adjacent literals join at compile time, so
// 201 yields a tag containing "(201)". The numbers are written out by hand, so moving code does
// not change the tags.
#define VX_PER_TAG(line) "feature_wlan\\wlantxperparameters(" #line ") : Warning: "

// Twelve hex digits without separators, two for each of the six bytes of a MAC address.
constexpr wchar_t kNoAddress[] = L"000000000000";

// Null out-pointer tags of the getters.
constexpr char kTagGetChannel[] = VX_PER_TAG(201);
constexpr char kTagGetDataRate[] = VX_PER_TAG(258);
constexpr char kTagGetPreambleMode[] = VX_PER_TAG(333);
constexpr char kTagGetPacketLength[] = VX_PER_TAG(397);
constexpr char kTagGetPacketInterval[] = VX_PER_TAG(454);
constexpr char kTagGetNumberOfFrames[] = VX_PER_TAG(503);
// The tags of the two address getters are used by GetText when it throws; the numeric ones are
// passed on to GetLongValue.
constexpr char kTagGetDestinationMacAddress[] = VX_PER_TAG(551);
constexpr char kTagGetSequenceNumberingMode[] = VX_PER_TAG(616);
constexpr char kTagGetTestLoopType[] = VX_PER_TAG(679);
constexpr char kTagGetCarrierSuppressionMode[] = VX_PER_TAG(742);
constexpr char kTagGetBand[] = VX_PER_TAG(804);
constexpr char kTagGetHtMode[] = VX_PER_TAG(866);
constexpr char kTagGetGiType[] = VX_PER_TAG(927);
constexpr char kTagGetMcsIndex[] = VX_PER_TAG(988);
constexpr char kTagGetSourceMacAddress[] = VX_PER_TAG(1041);

// Ranges of the puts. Channel and packet length depend on the creator.
constexpr CWlanTxPerParameters::Range kChannel = {1, 14, kErrChannel, VX_PER_TAG(231)};
// Takes the place of kChannel when m_yodRanges is set. Channels 0 and 36, for example, lie inside
// this span and outside the usual one. Both ranges share kErrChannel, so the code alone does not
// tell a caller which limits applied.
constexpr CWlanTxPerParameters::Range kChannelYod = {0, 199, kErrChannel, VX_PER_TAG(229)};
constexpr CWlanTxPerParameters::Range kPacketLength = {0, 0x900, kErrPacketLength, VX_PER_TAG(427)};
// The limits are 2304 and 4096 in decimal, so a length of 3000 fits only this wider range. Zero
// lies within both.
constexpr CWlanTxPerParameters::Range kPacketLengthYod = {0, 0x1000, kErrPacketLength, VX_PER_TAG(425)};
// A null last field means that the range has no tag text of its own.
constexpr CWlanTxPerParameters::Range kDataRate = {0, 15, kErrDataRate, nullptr};
constexpr CWlanTxPerParameters::Range kPreambleMode = {0, 3, kErrPreambleMode, nullptr};
constexpr CWlanTxPerParameters::Range kSequenceNumberingMode = {0, 1, kErrSequenceNumberingMode, nullptr};
constexpr CWlanTxPerParameters::Range kTestLoopType = {0, 2, kErrTestLoopType, nullptr};
constexpr CWlanTxPerParameters::Range kCarrierSuppressionMode = {0, 1, kErrCarrierSuppressionMode, nullptr};
constexpr CWlanTxPerParameters::Range kBand = {0, 2, kErrBand, nullptr};
constexpr CWlanTxPerParameters::Range kHtMode = {0, 1, kErrHtMode, nullptr};
constexpr CWlanTxPerParameters::Range kGiType = {0, 1, kErrGiType, nullptr};
constexpr CWlanTxPerParameters::Range kMcsIndex = {0, 7, kErrMcsIndex, VX_PER_TAG(1015)};
// The packet interval and the number of frames take any value.
constexpr CWlanTxPerParameters::Range kAnyValue = {LONG_MIN, LONG_MAX, S_OK, nullptr};

#undef VX_PER_TAG
}  // namespace

// Both addresses start as valid text, so a get before any put returns twelve zeros and not an
// empty string.
CWlanTxPerParameters::CWlanTxPerParameters() : m_destinationMacAddress(kNoAddress), m_sourceMacAddress(kNoAddress) {}

// The member is passed by reference and is therefore read inside GetLongValue, not at the call in
// the getter.
HRESULT CWlanTxPerParameters::GetLong(const char* traceName, const char* nullTag, const long& stored, long* out)
{
    return GetLongValue(GetLog(), traceName, nullTag, stored, out);
}

// Range and member are chosen separately by each put, and the compiler cannot notice a mismatched
// pair, since all ranges share one type and all numeric members are long.
HRESULT CWlanTxPerParameters::PutLong(const char* traceName, const Range& range, long value, long* stored)
{
    return PutLongValue(GetLog(), traceName, range, value, stored);
}

// Returns a fresh copy that the caller frees with SysFreeString. The out-pointer is written only
// once the copy exists, so a failure leaves the caller's variable untouched.
HRESULT CWlanTxPerParameters::GetText(const char* traceName, const char* nullTag, const std::wstring& stored, BSTR* out)
{
    CTraceScope trace(traceName, GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Tested before the lock is taken, so a null pointer is refused without waiting for
        // another thread.
        Ozm::ThrowHrIfFalse(out != nullptr, kErrNullPointer, nullTag);
        // The texts are the only members a get and a put of the same property could tear.
        ATL::CComCritSecLock<CWlanTxPerParameters> guard(*this);
        // SysAllocStringLen reports lack of memory by returning null; that is turned into an
        // exception so that MethodBoundary handles it like the other failures.
        BSTR copy = SysAllocStringLen(stored.data(), static_cast<UINT>(stored.size()));
        if (!copy)
            throw std::bad_alloc();
        *out = copy;
        return S_OK;
    });
}

// Normalizes into a local string first, so rejected text leaves the stored address as it was. The
// invalid code comes from the property, which lets a caller tell a bad destination from a bad
// source.
HRESULT CWlanTxPerParameters::PutMacText(const char* traceName, HRESULT invalid, BSTR value, std::wstring* stored)
{
    CTraceScope trace(traceName, GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        std::wstring upper;
        // A null BSTR is COM's form of the empty string and goes in with length 0. Otherwise the
        // length is the BSTR's own character count, so text after an embedded null character is
        // not silently cut off.
        if (!NormalizeMacText(value, value ? SysStringLen(value) : 0, &upper))
            return FormatError(invalid);
        ATL::CComCritSecLock<CWlanTxPerParameters> guard(*this);
        // Swapping allocates nothing, which keeps the locked section short. The old text ends up
        // in the local string, which is destroyed after the guard, so its memory is freed outside
        // the lock.
        stored->swap(upper);
        return S_OK;
    });
}

STDMETHODIMP CWlanTxPerParameters::get_Channel(long* value)
{
    return GetLong("CWlanTxPerParameters::get_Channel", kTagGetChannel, m_channel, value);
}
STDMETHODIMP CWlanTxPerParameters::put_Channel(long value)
{
    // The limits are picked at the moment of the put; a channel already stored is not checked
    // again if the flag changes later.
    return PutLong("CWlanTxPerParameters::put_Channel", m_yodRanges ? kChannelYod : kChannel, value, &m_channel);
}
STDMETHODIMP CWlanTxPerParameters::get_DataRate(long* value)
{
    return GetLong("CWlanTxPerParameters::get_DataRate", kTagGetDataRate, m_dataRate, value);
}
STDMETHODIMP CWlanTxPerParameters::put_DataRate(long value)
{
    return PutLong("CWlanTxPerParameters::put_DataRate", kDataRate, value, &m_dataRate);
}
STDMETHODIMP CWlanTxPerParameters::get_PreambleMode(long* value)
{
    return GetLong("CWlanTxPerParameters::get_PreambleMode", kTagGetPreambleMode, m_preambleMode, value);
}
STDMETHODIMP CWlanTxPerParameters::put_PreambleMode(long value)
{
    return PutLong("CWlanTxPerParameters::put_PreambleMode", kPreambleMode, value, &m_preambleMode);
}
STDMETHODIMP CWlanTxPerParameters::get_PacketLength(long* value)
{
    return GetLong("CWlanTxPerParameters::get_PacketLength", kTagGetPacketLength, m_packetLength, value);
}
STDMETHODIMP CWlanTxPerParameters::put_PacketLength(long value)
{
    // Uses the same flag as the channel, so one object has either both wide ranges or neither.
    return PutLong("CWlanTxPerParameters::put_PacketLength", m_yodRanges ? kPacketLengthYod : kPacketLength, value,
                   &m_packetLength);
}
STDMETHODIMP CWlanTxPerParameters::get_PacketInterval(long* value)
{
    return GetLong("CWlanTxPerParameters::get_PacketInterval", kTagGetPacketInterval, m_packetInterval, value);
}
STDMETHODIMP CWlanTxPerParameters::put_PacketInterval(long value)
{
    // Negative numbers and zero are accepted too, so code that reads this back cannot count on a
    // positive interval.
    return PutLong("CWlanTxPerParameters::put_PacketInterval", kAnyValue, value, &m_packetInterval);
}
STDMETHODIMP CWlanTxPerParameters::get_NumberOfFrames(long* value)
{
    return GetLong("CWlanTxPerParameters::get_NumberOfFrames", kTagGetNumberOfFrames, m_numberOfFrames, value);
}
STDMETHODIMP CWlanTxPerParameters::put_NumberOfFrames(long value)
{
    return PutLong("CWlanTxPerParameters::put_NumberOfFrames", kAnyValue, value, &m_numberOfFrames);
}
STDMETHODIMP CWlanTxPerParameters::get_DestinationMacAddress(BSTR* value)
{
    return GetText("CWlanTxPerParameters::get_DestinationMacAddress", kTagGetDestinationMacAddress,
                   m_destinationMacAddress, value);
}
STDMETHODIMP CWlanTxPerParameters::put_DestinationMacAddress(BSTR value)
{
    // The stored form is the normalized text, so a get may return a different spelling from the
    // one that was put.
    return PutMacText("CWlanTxPerParameters::put_DestinationMacAddress", kErrMacAddress, value,
                      &m_destinationMacAddress);
}
STDMETHODIMP CWlanTxPerParameters::get_SequenceNumberingMode(long* value)
{
    return GetLong("CWlanTxPerParameters::get_SequenceNumberingMode", kTagGetSequenceNumberingMode,
                   m_sequenceNumberingMode, value);
}
STDMETHODIMP CWlanTxPerParameters::put_SequenceNumberingMode(long value)
{
    return PutLong("CWlanTxPerParameters::put_SequenceNumberingMode", kSequenceNumberingMode, value,
                   &m_sequenceNumberingMode);
}
STDMETHODIMP CWlanTxPerParameters::get_TestLoopType(long* value)
{
    return GetLong("CWlanTxPerParameters::get_TestLoopType", kTagGetTestLoopType, m_testLoopType, value);
}
STDMETHODIMP CWlanTxPerParameters::put_TestLoopType(long value)
{
    return PutLong("CWlanTxPerParameters::put_TestLoopType", kTestLoopType, value, &m_testLoopType);
}
STDMETHODIMP CWlanTxPerParameters::get_CarrierSuppressionMode(long* value)
{
    return GetLong("CWlanTxPerParameters::get_CarrierSuppressionMode", kTagGetCarrierSuppressionMode,
                   m_carrierSuppressionMode, value);
}
STDMETHODIMP CWlanTxPerParameters::put_CarrierSuppressionMode(long value)
{
    return PutLong("CWlanTxPerParameters::put_CarrierSuppressionMode", kCarrierSuppressionMode, value,
                   &m_carrierSuppressionMode);
}
STDMETHODIMP CWlanTxPerParameters::get_Band(long* value)
{
    return GetLong("CWlanTxPerParameters::get_Band", kTagGetBand, m_band, value);
}
STDMETHODIMP CWlanTxPerParameters::put_Band(long value)
{
    // Changes the band alone; the stored channel is neither adjusted nor checked against it.
    return PutLong("CWlanTxPerParameters::put_Band", kBand, value, &m_band);
}
STDMETHODIMP CWlanTxPerParameters::get_HtMode(long* value)
{
    return GetLong("CWlanTxPerParameters::get_HtMode", kTagGetHtMode, m_htMode, value);
}
STDMETHODIMP CWlanTxPerParameters::put_HtMode(long value)
{
    return PutLong("CWlanTxPerParameters::put_HtMode", kHtMode, value, &m_htMode);
}
STDMETHODIMP CWlanTxPerParameters::get_GiType(long* value)
{
    return GetLong("CWlanTxPerParameters::get_GiType", kTagGetGiType, m_giType, value);
}
STDMETHODIMP CWlanTxPerParameters::put_GiType(long value)
{
    return PutLong("CWlanTxPerParameters::put_GiType", kGiType, value, &m_giType);
}
STDMETHODIMP CWlanTxPerParameters::get_McsIndex(long* value)
{
    return GetLong("CWlanTxPerParameters::get_McsIndex", kTagGetMcsIndex, m_mcsIndex, value);
}
STDMETHODIMP CWlanTxPerParameters::put_McsIndex(long value)
{
    // The index has its own member beside the data rate, and putting one leaves the other as it
    // was.
    return PutLong("CWlanTxPerParameters::put_McsIndex", kMcsIndex, value, &m_mcsIndex);
}
STDMETHODIMP CWlanTxPerParameters::get_SourceMacAddress(BSTR* value)
{
    return GetText("CWlanTxPerParameters::get_SourceMacAddress", kTagGetSourceMacAddress, m_sourceMacAddress, value);
}
STDMETHODIMP CWlanTxPerParameters::put_SourceMacAddress(BSTR value)
{
    // Shares the normalization and the lock with the destination address but reports its own error
    // code.
    return PutMacText("CWlanTxPerParameters::put_SourceMacAddress", kErrSourceMacAddress, value, &m_sourceMacAddress);
}
