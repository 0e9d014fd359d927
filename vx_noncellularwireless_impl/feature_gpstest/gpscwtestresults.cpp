/*
 * Decodes a CW test result packet and serves its values through COM getters. SetPacketData first
 * parses the wideband and then the narrowband block into local copies, and touches the object only
 * when both fit the packet. The peaks go into collections that InitializeFeature must have created
 * beforehand; without them the peaks are skipped. A block with no peaks carries no frequency, and
 * the noise values are taken only with narrowband peaks, so the matching getters report an absent
 * value until a packet supplies one.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpscwtestresults.h"

#include <cstdint>

#include "vx_common/ozmexception.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsvalues.h"

using namespace vx::gps;

namespace {
// The preprocessor turns the argument into text and joins the literals, so 84 gives
// "feature_gpstest\gpscwtestresults(84) : Warning: ". The numbers are fixed parts of the log text
// and do not follow edits to this file.
#define VX_GPSCW_TAG(line) "feature_gpstest\\gpscwtestresults(" #line ") : Warning: "
constexpr char kTagAddPeak[] = VX_GPSCW_TAG(84);
constexpr char kTagWidebandPeaks[] = VX_GPSCW_TAG(121);
constexpr char kTagNarrowbandPeaks[] = VX_GPSCW_TAG(124);
#undef VX_GPSCW_TAG

constexpr unsigned char kCwResultId = 0x15;
constexpr std::size_t kNoiseValues = 9;
constexpr std::size_t kPeakSize = 4;
constexpr std::size_t kFrequencySize = 3;
// 18 bytes: nine values of two bytes each.
constexpr std::size_t kNoiseSize = 2 * kNoiseValues;

// A centre frequency: a signed 24-bit count of 16.368 * 2^-24 units.
double CenterFrequency(const Ai2Packet& packet, std::size_t at)
{
    // The low byte comes first, and each byte is widened to int before its shift, so the sum fits
    // with the top eight bits clear.
    std::int32_t raw = packet[at] | (packet[at + 1] << 8) | (packet[at + 2] << 16);
    // Bit 23 is the sign. Subtracting 2^24 extends it to 32 bits: 0xFFFFFF is 16777215 and becomes
    // -1.
    if (raw & 0x800000)
        raw -= 0x1000000;
    // The range runs from -8.184 for 0x800000 to just under 8.184; 0x400000 gives a quarter of
    // 16.368, which is 4.092.
    return raw * 16.368 / 16777216.0;
}

struct Peak {
    long index;
    float snr;
};

// valid stays false for a block whose count is zero; frequency then means nothing and must not be
// copied out.
struct Block {
    bool valid = false;
    double frequency = 0.0;
    std::vector<Peak> peaks;
};

// One measurement block at *position: its count, then, when there are peaks, the frequency and
// the peaks, followed by `trailer` bytes. False when the packet ends before all of it.
bool ReadBlock(const Ai2Packet& packet, std::size_t* position, std::size_t trailer, Block* block)
{
    // Works on a local cursor, so a failed read leaves the caller's position where it was.
    std::size_t at = *position;
    if (at >= packet.size())
        return false;
    // The count is one byte, so there are at most 255 peaks and the size sum below stays small. A
    // count of zero ends the block right here: the frequency is not expected and the trailer is
    // not checked.
    const std::size_t count = packet[at++];
    if (count > 0) {
        // The subtraction cannot wrap, since the cursor is at most the packet size after the count
        // byte. With 2 peaks and an 18-byte trailer, 3 + 8 + 18 = 29 bytes must remain.
        if (packet.size() - at < kFrequencySize + kPeakSize * count + trailer)
            return false;
        block->valid = true;
        block->frequency = CenterFrequency(packet, at);
        at += kFrequencySize;
        // Each peak is a 16-bit index followed by a 16-bit SNR in tenths, so a raw 123 becomes
        // 12.3.
        for (std::size_t i = 0; i < count; ++i, at += kPeakSize)
            block->peaks.push_back(Peak{static_cast<long>(ReadU16(packet, at)),
                                        static_cast<float>(ReadU16(packet, at + 2)) / 10.0f});
    }
    *position = at;
    // The position now stands after the last peak, on the first trailer byte; the trailer is
    // checked for but not skipped, so the caller can read it from there.
    return true;
}
}  // namespace

STDMETHODIMP CGpsCwTestPeak::get_Index(long* value)
{
    return GetProperty(*this, "CGpsCwTestPeak::get_Index", m_index, value);
}

STDMETHODIMP CGpsCwTestPeak::get_Snr(double* value)
{
    return GetProperty(*this, "CGpsCwTestPeak::get_Snr", m_snr, value);
}

HRESULT CGpsCwTestPeak::put_Index(long value)
{
    CTraceScope trace("CGpsCwTestPeak::put_Index", GetLog());
    m_index = value;
    return S_OK;
}

// The value arrives widened from float, so 12.3 reads back as about 12.3000002. Compare it with a
// tolerance.
HRESULT CGpsCwTestPeak::put_Snr(double value)
{
    CTraceScope trace("CGpsCwTestPeak::put_Snr", GetLog());
    m_snr = value;
    return S_OK;
}

HRESULT CGpsCwTestPeaks::AddPeak(long index, float snr)
{
    CTraceScope trace("CGpsCwTestPeaks::AddPeak", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // The new peak receives the collection's own subsystem access, so the collection needs one
        // before the first peak is added.
        auto peak = NewValueObject<CGpsCwTestPeak>(GetSubsystemAccess(), kTagAddPeak);
        peak->put_Index(index);
        peak->put_Snr(snr);
        // The peak is appended only after both values are set, so a reader of the collection does
        // not meet a half-filled one. The CComPtr in the list holds a reference that keeps the
        // peak alive after this call.
        m_coll.push_back(ATL::CComPtr<IGpsCwTestPeak>(peak));
        return S_OK;
    });
}

// Must run before SetPacketData: a null collection there loses its peaks although the frequency is
// still stored as valid.
void CGpsCwTestResults::InitializeFeature()
{
    m_widebandPeaks = NewValueObject<CGpsCwTestPeaks>(GetSubsystemAccess(), kTagWidebandPeaks);
    m_narrowbandPeaks = NewValueObject<CGpsCwTestPeaks>(GetSubsystemAccess(), kTagNarrowbandPeaks);
}

HRESULT CGpsCwTestResults::GetFrequency(const char* traceName, bool valid, double frequency, double* value)
{
    CTraceScope trace(traceName, GetLog());
    // The pointer is tested before validity, so a null argument gets the pointer error even when
    // no packet was taken. Neither error path writes to *value.
    if (!value)
        return Error(kErrNullPointer);
    if (!valid)
        return Error(kErrValueAbsent);
    *value = frequency;
    return S_OK;
}

// Unlike the frequency getter, this one does not look at the valid flag: before a packet arrives
// the caller receives an empty collection and S_OK.
HRESULT CGpsCwTestResults::GetPeaks(const char* traceName, IGpsCwTestPeaks* collection, IGpsCwTestPeaks** peaks)
{
    CTraceScope trace(traceName, GetLog());
    if (!peaks)
        return Error(kErrNullPointer);
    *peaks = nullptr;
    // Without a subsystem access the object never made its collections.
    if (!collection)
        return ReportFrameworkError(GetLog(), vx::framework::kNoSubsystemAccess);
    *peaks = collection;
    // The caller gets its own reference and must release it; the object keeps the one in its
    // CComPtr.
    collection->AddRef();
    return S_OK;
}

STDMETHODIMP CGpsCwTestResults::get_WidebandCenterFrequency(double* value)
{
    return GetFrequency("CGpsCwTestResults::get_WidebandCenterFrequency", m_widebandValid, m_widebandCenterFrequency,
                        value);
}

STDMETHODIMP CGpsCwTestResults::get_GpsCwTestWidebandPeaks(IGpsCwTestPeaks** peaks)
{
    return GetPeaks("CGpsCwTestResults::get_GpsCwTestWidebandPeaks", m_widebandPeaks, peaks);
}

STDMETHODIMP CGpsCwTestResults::get_NarrowbandCenterFrequency(double* value)
{
    return GetFrequency("CGpsCwTestResults::get_NarrowbandCenterFrequency", m_narrowbandValid,
                        m_narrowbandCenterFrequency, value);
}

STDMETHODIMP CGpsCwTestResults::get_GpsCwTestNarrowbandPeaks(IGpsCwTestPeaks** peaks)
{
    return GetPeaks("CGpsCwTestResults::get_GpsCwTestNarrowbandPeaks", m_narrowbandPeaks, peaks);
}

STDMETHODIMP CGpsCwTestResults::get_CarrierAverageNoise(long index, double* value)
{
    CTraceScope trace("CGpsCwTestResults::get_CarrierAverageNoise", GetLog());
    if (!value)
        return Error(kErrNullPointer);
    // Tested before the index, so without noise values even index -1 reports an absent value
    // rather than a range error.
    if (m_carrierAverageNoise.empty())
        return Error(kErrValueAbsent);
    // The list is either empty or holds nine values, so valid indexes are 0 to 8. The sign is
    // tested before the cast.
    if (index < 0 || static_cast<unsigned long>(index) >= m_carrierAverageNoise.size())
        return Error(kErrOutOfRange);
    *value = m_carrierAverageNoise[static_cast<std::size_t>(index)];
    return S_OK;
}

HRESULT CGpsCwTestResults::SetPacketData(Ai2Packet packet)
{
    CTraceScope trace("CGpsCwTestResults::SetPacketData", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        // Id, the fixed bytes and the wideband count at byte 8.
        if (packet.size() < 9 || packet[0] != kCwResultId || packet[3] != 0x04 || packet[4] != 0x01 ||
            packet[6] != 0x01)
            return Error(kErrNotAResultPacket);
        // With 2 wideband peaks the first block takes bytes 8 to 19 (count 1, frequency 3, peaks
        // 8), and the narrowband count is byte 20. The shortest accepted packet has two zero
        // counts and is 10 bytes long.
        std::size_t position = 8;
        Block wideband, narrowband;
        // The order matters, as the second block starts where the first one ended. Only the
        // narrowband block is followed by the noise values, hence its trailer.
        if (!ReadBlock(packet, &position, 0, &wideband) || !ReadBlock(packet, &position, kNoiseSize, &narrowband))
            return Error(kErrNotAResultPacket);

        // From here on the whole packet is known to fit. A block without peaks leaves its fields
        // as they were.
        if (wideband.valid) {
            m_widebandValid = true;
            m_widebandCenterFrequency = wideband.frequency;
            for (const Peak& peak : wideband.peaks)
                if (m_widebandPeaks)
                    m_widebandPeaks->AddPeak(peak.index, peak.snr);
        }
        // The position is on the first noise byte, and ReadBlock has already made sure that 18
        // bytes follow.
        if (narrowband.valid) {
            m_narrowbandValid = true;
            m_narrowbandCenterFrequency = narrowband.frequency;
            for (const Peak& peak : narrowband.peaks)
                if (m_narrowbandPeaks)
                    m_narrowbandPeaks->AddPeak(peak.index, peak.snr);
            m_carrierAverageNoise.clear();
            // Divided as doubles, so a raw 57 gives 5.7 without the float rounding that the peaks'
            // SNR carries.
            for (std::size_t i = 0; i < kNoiseValues; ++i, position += 2)
                m_carrierAverageNoise.push_back(ReadU16(packet, position) / 10.0);
        }
        return S_OK;
    });
}
