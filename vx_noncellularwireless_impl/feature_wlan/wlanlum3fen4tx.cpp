/*
 * Reads and writes transmit settings and runs burst and calibration tests by exchanging short byte
 * messages. Each operation gives m_framing.Request a callback that builds the payload around the
 * transaction byte it receives. The operations that need data back check the reply through a
 * CReplyView before they create a value object from it, so a reply that fails the check yields
 * none. StopTxBurstTest is the exception: it sends no message of its own but calls the host's
 * transmitter object, which m_transmitter fetches on first use.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3fen4tx.h"

#include <cmath>
#include <iterator>

#include "vx_common/dlog.h"
#include "vx_common/ownobject.h"
#include "vx_common/ozmexception.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3fen4txvalues.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlanreplyview.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlantxrequests.h"

using namespace vx::wlan;

namespace {
#define VX_LUM3FEN4_TAG(line) "feature_wlan\\wlanlum3fen4tx(" #line ") : Warning: "

const WlanFramingTraits kFramingTraits = {"CWlanLum3Fen4Tx", VX_LUM3FEN4_TAG(1032), &Lum3Fen4StatusTable(), false,
                                          true};
constexpr char kTagWlanTxService[] = VX_LUM3FEN4_TAG(986);

constexpr char kTagCreateTuningValues[] = VX_LUM3FEN4_TAG(131);
constexpr WlanRequestTags kReadTuningTags = {VX_LUM3FEN4_TAG(166), VX_LUM3FEN4_TAG(188), VX_LUM3FEN4_TAG(190),
                                             VX_LUM3FEN4_TAG(192)};
constexpr WlanRequestTags kWriteTuningTags = {VX_LUM3FEN4_TAG(246), VX_LUM3FEN4_TAG(268), VX_LUM3FEN4_TAG(270),
                                              VX_LUM3FEN4_TAG(272)};
constexpr char kTagBurstChannel[] = VX_LUM3FEN4_TAG(295);
constexpr WlanRequestTags kBurstTags = {VX_LUM3FEN4_TAG(299), VX_LUM3FEN4_TAG(318), VX_LUM3FEN4_TAG(320),
                                        VX_LUM3FEN4_TAG(322)};
constexpr WlanRequestTags kReadGainTags = {VX_LUM3FEN4_TAG(371), VX_LUM3FEN4_TAG(393), VX_LUM3FEN4_TAG(395),
                                           VX_LUM3FEN4_TAG(397)};
constexpr char kTagCreateGainValues[] = VX_LUM3FEN4_TAG(414);
constexpr WlanRequestTags kWriteGainTags = {VX_LUM3FEN4_TAG(440), VX_LUM3FEN4_TAG(468), VX_LUM3FEN4_TAG(470),
                                            VX_LUM3FEN4_TAG(472)};
constexpr WlanRequestTags kCalibrationTags = {VX_LUM3FEN4_TAG(495), VX_LUM3FEN4_TAG(515), VX_LUM3FEN4_TAG(517),
                                              VX_LUM3FEN4_TAG(519)};
constexpr char kTagCreateCalibrationResults[] = VX_LUM3FEN4_TAG(581);

#undef VX_LUM3FEN4_TAG

constexpr unsigned char kItemTuning = 0x5D;
constexpr unsigned char kSubIdStartBurst = 0x3E;
constexpr unsigned char kParameterGains = 0x5E;
constexpr unsigned char kSubBlockGains = 0x6F;
// Counts the sub-block's id and length bytes as well: 2 + 1 gain byte + 5 zero bytes = 8. The
// payload in WriteTxGainValue must keep to this sum.
constexpr unsigned char kSubBlockGainsLength = 0x08;
constexpr unsigned char kSubIdPowerCalibration = 0x40;
constexpr unsigned char kCalibrationStart = 0x0F;
constexpr unsigned char kCalibrationStop = 0x10;

// Both ends are valid channels.
constexpr long kFirstBurstChannel = 1;
constexpr long kLastBurstChannel = 14;

// Reply offsets.
constexpr std::size_t kTuningBlockIndex = 16;
// The gain reply is read at 15 (count), 16 (id) and 18 to 20 (the three gains); byte 17 is not
// looked at.
constexpr std::size_t kGainSubBlockCountIndex = 15;
constexpr std::size_t kGainSubBlockIdIndex = 16;
constexpr std::size_t kGainsIndex = 18;
constexpr std::size_t kGainCount = 3;
constexpr std::size_t kCalibrationResultsIndex = 12;
// Used for reading, while the factor 4.0 below is used for writing. The two must stay reciprocal:
// 2.5 is sent as 10 and 10 reads back as 2.5.
constexpr double kGainUnit = 0.25;
constexpr double kQuarterUnitsPerGain = 4.0;

// Quarter units as the request carries them; false for a gain whose quarter units are no
// 32-bit integer (NaN and the infinities among them).
bool GainQuarterUnits(double gain, long* quarterUnits)
{
    // The fraction is cut toward zero further down: 1.3 gives 5.2 and is sent as 5, which means
    // 1.25, and -1.3 becomes -5.
    const double scaled = gain * kQuarterUnitsPerGain;
    // The limits lie one past the 32-bit range because truncation follows: -2147483648.5 still
    // becomes the smallest long. The test is written as a negated "inside" check since comparisons
    // with NaN are false, so NaN is rejected here and doesn't reach the cast, which would be
    // undefined for it.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0))
        return false;
    *quarterUnits = static_cast<long>(std::trunc(scaled));
    return true;
}
}  // namespace

// The transmitter member only stores its arguments here; the host is not asked before the first
// GetWlanTx.
CWlanLum3Fen4Tx::CWlanLum3Fen4Tx()
    : m_framing(*this, kFramingTraits), m_transmitter(*this, kTagWlanTxService, "CWlanLum3Fen4Tx::GetWlanTx")
{
}

// ATL calls this when the last reference is gone but before the destructor, so the log and the
// members can still be used.
void CWlanLum3Fen4Tx::FinalRelease()
{
    CTraceScope trace("CWlanLum3Fen4Tx::FinalRelease", GetLog());
    ReleaseAllStreams();
    m_transmitter.Release();
    m_framing.ReleaseConfiguration();
}

// Makes a tuning object without contacting the device. ReadTxTuningValues uses it as well, for the
// object it fills.
STDMETHODIMP CWlanLum3Fen4Tx::CreateTxTuningValues(IWlanLum3Fen4TxTuningValues** values)
{
    CTraceScope trace("CWlanLum3Fen4Tx::CreateTxTuningValues", GetLog());
    if (!values)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanLum3Fen4TxTuningValues>(values, kTagCreateTuningValues);
        return S_OK;
    });
}

// Fetches the tuning block and returns it in a new object. *values is nulled first and set only as
// the last step, so it stays null on failure.
STDMETHODIMP CWlanLum3Fen4Tx::ReadTxTuningValues(IWlanLum3Fen4TxTuningValues** values)
{
    CTraceScope trace("CWlanLum3Fen4Tx::ReadTxTuningValues", GetLog());
    if (!values)
        return Error(kErrNullPointer);
    *values = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Both messages are kept here because ReplyError needs the request next to the reply when
        // the content is rejected.
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr = m_framing.Request(
            kSubIdReadDataItem, kReadTuningTags,
            [](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdReadDataItem, kItemTuning};
                return S_OK;
            },
            request, reply);
        if (FAILED(hr))
            return hr;
        // The block is copied only when all of it came.
        const CReplyView view(reply);
        // The id is the first byte of the block itself: the copy below starts at the same index
        // 16, so the id becomes block[0].
        if (view.U8(kTuningBlockIndex) != kLum3Fen4TuningSubBlockId ||
            !view.Holds(kTuningBlockIndex, kLum3Fen4TuningBlockSize))
            return m_framing.ReplyError(kErrReplyContent, request, reply);

        // Owns the new object until its block is set, so that a failure on the way frees it and
        // the caller doesn't see an object without data.
        ATL::CComPtr<IWlanLum3Fen4TxTuningValues> created;
        // This call has a method boundary of its own, so a failure comes back as an HRESULT and is
        // passed on as it is.
        const HRESULT createdHr = CreateTxTuningValues(&created);
        if (FAILED(createdHr))
            return createdHr;
        unsigned char block[kLum3Fen4TuningBlockSize];
        for (std::size_t i = 0; i < kLum3Fen4TuningBlockSize; ++i)
            block[i] = view.U8(kTuningBlockIndex + i);
        // SetBlock is called on the class, not the interface. The result is used without a check
        // because CreateTxTuningValues has just created exactly this class.
        vx::OwnObjectOf<CWlanLum3Fen4TxTuningValues>(created)->SetBlock(block);
        *values = created.Detach();
        return S_OK;
    });
}

STDMETHODIMP CWlanLum3Fen4Tx::WriteTxTuningValues(IWlanLum3Fen4TxTuningValues* values)
{
    CTraceScope trace("CWlanLum3Fen4Tx::WriteTxTuningValues", GetLog());
    // Only a tuning object of this library carries a block to send.
    CWlanLum3Fen4TxTuningValues* own = vx::OwnObjectOf<CWlanLum3Fen4TxTuningValues>(values);
    // A tuning object of another implementation is reported with the same code as a null pointer.
    if (!own)
        return Error(kErrNullPointer);
    return Ozm::MethodBoundary(GetLog(), [&] {
        return m_framing.Request(kSubIdWriteDataItem, kWriteTuningTags, [&](unsigned char transaction, Payload* payload) {
            // The block is taken while the payload is being built, not on entry to the method.
            CWlanLum3Fen4TxTuningValues::Block block;
            own->GetBlock(block);
            payload->reserve(4 + kLum3Fen4TuningBlockSize);
            // Replaces whatever the payload held, so it must come before the insert. The message
            // is these four bytes followed by the block as GetBlock delivers it.
            payload->assign({transaction, kRequestMessageId, kSubIdWriteDataItem, 0x01});
            payload->insert(payload->end(), std::begin(block), std::end(block));
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanLum3Fen4Tx::StartTxBurstTest(long channel)
{
    CTraceScope trace("CWlanLum3Fen4Tx::StartTxBurstTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Checked before a message is built, because the payload carries the channel in one byte:
        // without the check 257 would be cut to 1 and start a burst on the wrong channel.
        Ozm::ThrowHrIfFalse(channel >= kFirstBurstChannel && channel <= kLastBurstChannel, kErrChannel,
                            kTagBurstChannel);
        return m_framing.Request(kSubIdStartBurst, kBurstTags, [&](unsigned char transaction, Payload* payload) {
            *payload = {transaction, kRequestMessageId, kSubIdStartBurst, static_cast<unsigned char>(channel)};
            return S_OK;
        });
    });
}

STDMETHODIMP CWlanLum3Fen4Tx::StopTxBurstTest()
{
    CTraceScope trace("CWlanLum3Fen4Tx::StopTxBurstTest", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        const HRESULT hr = m_transmitter.GetWlanTx();
        // GetWlanTx sets no error text for the codes it returns, so Error adds it here. A failed
        // host lookup is thrown instead and ends at the method boundary.
        if (FAILED(hr))
            return Error(hr);
        // Tx() returns a counted copy, which keeps the object alive during StopTx even if
        // m_transmitter drops its own reference meanwhile.
        return m_transmitter.Tx()->StopTx();
    });
}

// Follows the same course as ReadTxTuningValues, but turns the reply bytes into three numbers
// instead of keeping them raw.
STDMETHODIMP CWlanLum3Fen4Tx::ReadTxGainValues(IWlanLum3Fen4TxGainValues** values)
{
    CTraceScope trace("CWlanLum3Fen4Tx::ReadTxGainValues", GetLog());
    if (!values)
        return Error(kErrNullPointer);
    *values = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr = m_framing.Request(
            kSubIdGetParameter, kReadGainTags,
            [](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdGetParameter, kParameterGains};
                return S_OK;
            },
            request, reply);
        if (FAILED(hr))
            return hr;
        const CReplyView view(reply);
        // Accepts only a reply with exactly one sub-block, of the gain kind, and with all three
        // gain bytes present.
        if (view.U8(kGainSubBlockCountIndex) != 0x01 || view.U8(kGainSubBlockIdIndex) != kSubBlockGains ||
            !view.Holds(kGainsIndex, kGainCount))
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        // Each gain is a signed byte in quarter units: 0xF6 is 246 unsigned but -10 signed, which
        // gives -2.5. Without the cast negative gains would come out as large positive ones. The
        // possible results run from -32 to 31.75.
        auto gain = [&](std::size_t i) { return static_cast<signed char>(view.U8(kGainsIndex + i)) * kGainUnit; };
        const double gain1 = gain(0), gain2 = gain(1), gain3 = gain(2);
        // The gains are already computed at this point, so the callback only has to store them in
        // the new object.
        vx::CreateValueObject<CWlanLum3Fen4TxGainValues>(values, kTagCreateGainValues, nullptr,
                                                         [&](CWlanLum3Fen4TxGainValues& created) {
                                                             created.SetValues(gain1, gain2, gain3);
                                                         });
        return S_OK;
    });
}

// Sends a single gain, although ReadTxGainValues returns three; the five bytes after it are sent
// as zero.
STDMETHODIMP CWlanLum3Fen4Tx::WriteTxGainValue(double gain)
{
    CTraceScope trace("CWlanLum3Fen4Tx::WriteTxGainValue", GetLog());
    long quarterUnits = 0;
    // Rejected before the request, so a gain that can't be converted causes no message.
    if (!GainQuarterUnits(gain, &quarterUnits))
        return Error(E_INVALIDARG, "the gain must be a finite number of quarter units within 32 bits");
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The gain goes out as the low byte of the quarter units, in two's complement: 2.5 becomes
        // 10 (0x0A) and -2.5 becomes -10 (0xF6), the form that the signed cast in ReadTxGainValues
        // undoes.
        return m_framing.Request(kSubIdSetParameter, kWriteGainTags, [&](unsigned char transaction, Payload* payload) {
            *payload = {transaction, kRequestMessageId, kSubIdSetParameter, 0x01, kSubBlockGains, kSubBlockGainsLength,
                        static_cast<unsigned char>(quarterUnits), 0x00, 0x00, 0x00, 0x00, 0x00};
            return S_OK;
        });
    });
}

// Shared by start and stop, which differ in the command byte and in whether they want results. The
// result pointers may be null, and on failure their targets are left untouched.
HRESULT CWlanLum3Fen4Tx::SendPowerCalibrationMessage(unsigned char command, long* result1, long* result2)
{
    CTraceScope trace("CWlanLum3Fen4Tx::SendPowerCalibrationMessage", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::Communication::CDravikMessage request(GetLog()), reply(GetLog());
        const HRESULT hr = m_framing.Request(
            kSubIdPowerCalibration, kCalibrationTags,
            [&](unsigned char transaction, Payload* payload) {
                *payload = {transaction, kRequestMessageId, kSubIdPowerCalibration, command};
                return S_OK;
            },
            request, reply);
        // With both pointers null, as StartPowerCalibration passes them, the reply's content is
        // not examined and the request's outcome is the answer.
        if (FAILED(hr) || (!result1 && !result2))
            return hr;
        // Results are read only from bytes that came.
        const CReplyView view(reply);
        // Two results of two bytes each, at 12 and 14, so bytes 12 to 15 must be there. All four
        // are required even if only one result is wanted.
        if (!view.Holds(kCalibrationResultsIndex, 4))
            return m_framing.ReplyError(kErrReplyContent, request, reply);
        if (result1)
            *result1 = static_cast<long>(view.U16(kCalibrationResultsIndex));
        if (result2)
            *result2 = static_cast<long>(view.U16(kCalibrationResultsIndex + 2));
        return S_OK;
    });
}

STDMETHODIMP CWlanLum3Fen4Tx::StartPowerCalibration()
{
    // No trace scope or boundary is needed here, since the called method has both.
    return SendPowerCalibrationMessage(kCalibrationStart, nullptr, nullptr);
}

STDMETHODIMP CWlanLum3Fen4Tx::StopPowerCalibration(IWlanLum3Fen4TxPowerCalibrationResults** results)
{
    CTraceScope trace("CWlanLum3Fen4Tx::StopPowerCalibration", GetLog());
    if (!results)
        return Error(kErrNullPointer);
    *results = nullptr;
    long result1 = 0, result2 = 0;
    // The stop command goes out before the results object exists, so a failure to create that
    // object doesn't mean that the stop was not sent.
    const HRESULT hr = SendPowerCalibrationMessage(kCalibrationStop, &result1, &result2);
    if (FAILED(hr))
        return hr;
    // This boundary covers only the creation of the object; errors of the exchange were already
    // mapped in SendPowerCalibrationMessage.
    return Ozm::MethodBoundary(GetLog(), [&] {
        vx::CreateValueObject<CWlanLum3Fen4TxPowerCalibrationResults>(
            results, kTagCreateCalibrationResults, nullptr,
            [&](CWlanLum3Fen4TxPowerCalibrationResults& created) { created.SetValues(result1, result2); });
        return S_OK;
    });
}
