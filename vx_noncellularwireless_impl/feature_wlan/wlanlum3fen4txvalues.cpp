/*
 * Holds a tuning block in memory and maps numbered properties onto its bytes through tables. A
 * property number selects a Field, the index selects one of its Segments, and the Segment gives
 * position, width and mask. The generated property methods only pass these on to Get and Put,
 * which do the checking, the big-endian conversion and the locking. GetBlock and SetBlock move the
 * whole block under the same lock, so a copy cannot catch a field half written. The gain and
 * calibration objects are simple holders, filled through SetValues and read through null-checked
 * getters.
 */
#include "vx_noncellularwireless_impl/feature_wlan/wlanlum3fen4txvalues.h"

#include <climits>
#include <cstring>

#include "vx_common/errorreport.h"
#include "vx_noncellularwireless_impl/feature_wlan/wlancodes.h"

using namespace vx::wlan;

namespace {
constexpr HRESULT kErrTuningValue = static_cast<HRESULT>(0x8417307A);
constexpr HRESULT kErrTuningIndex = static_cast<HRESULT>(0x8417307B);

// Where the values of one index range of a property sit: index i at offset0 + stride * i,
// `width` bytes big-endian, the stored value masked first.
struct Segment {
    long firstIndex;
    long lastIndex;
    // Position that index 0 would have, even where the range starts later: Value7 begins at index
    // 2, so its first byte is 32 + 2 * 2 = 36.
    std::size_t offset0;
    std::size_t stride;
    std::size_t width;
    // Applied by Put only; Get returns all `width` bytes as they stand in the block.
    unsigned long storeMask;
};

// The limits admit both signed and unsigned notation for the same bits. Get never sign-extends, so
// a negative value reads back as its unsigned form: -1 put into a byte field is stored as 0xFF and
// returned as 255.
constexpr long kByteMin = -127;
constexpr long kByteMax = 255;
constexpr long kWordMin = -32767;
constexpr long kWordMax = 65535;
}  // namespace

// One property: its index ranges and the values its setter accepts.
struct CWlanLum3Fen4TxTuningValues::Field {
    const Segment* segments;
    std::size_t segmentCount;
    long min;
    long max;
};

namespace {
using Field = CWlanLum3Fen4TxTuningValues::Field;

// Deduces the segment count from the array. The Field keeps only a pointer, so the array must
// outlive it, as the namespace-level tables do.
template <std::size_t N>
constexpr Field MakeField(const Segment (&segments)[N], long min, long max)
{
    return Field{segments, N, min, max};
}

// The block's fields. Properties without an index use index 0.
constexpr Segment kValue1[] = {{0, 0, 3, 0, 1, 0xFF}};
constexpr Segment kValue2[] = {{0, 0, 20, 0, 2, 0xFFFF}};
constexpr Segment kValue3[] = {{0, 0, 26, 0, 2, 0xFFFF}};
constexpr Segment kValue4[] = {{0, 0, 28, 0, 2, 0xFFFF}};
constexpr Segment kValue5[] = {{0, 0, 30, 0, 2, 0xFFFF}};
constexpr Segment kValue6[] = {{0, 0, 32, 0, 2, 0xFFFF}};
constexpr Segment kValue7[] = {{2, 4, 32, 2, 2, 0xFFFF}};
// Index 0 is a 16-bit field that only ever holds a byte; 1 to 4 and 5 are single bytes.
constexpr Segment kValue8[] = {{0, 0, 24, 0, 2, 0xFF}, {1, 4, 143, 1, 1, 0xFF}, {5, 5, 144, 1, 1, 0xFF}};
constexpr Segment kValue9[] = {{0, 0, 152, 0, 1, 0xFF}};
constexpr Segment kValue10[] = {{1, 14, 98, 2, 2, 0xFFFF}};
constexpr Segment kValue11[] = {{0, 0, 22, 0, 2, 0xFFFF}};
constexpr Segment kValue12[] = {{1, 7, 2, 2, 2, 0xFFFF}};
// Value13 to Value17 interleave as five-byte records: index 1 covers bytes 156 to 160 and index 4
// covers 171 to 175, the last byte of the block. A larger index or stride would run past the end.
constexpr Segment kValue13[] = {{1, 4, 151, 5, 1, 0xFF}};
constexpr Segment kValue14[] = {{1, 4, 152, 5, 1, 0xFF}};
constexpr Segment kValue15[] = {{1, 4, 153, 5, 1, 0xFF}};
constexpr Segment kValue16[] = {{1, 4, 154, 5, 1, 0xFF}};
constexpr Segment kValue17[] = {{1, 4, 155, 5, 1, 0xFF}};
// Shares four-byte records with Value19, which takes the last byte of each: index 1 uses bytes 44
// and 47, index 14 uses 96 and 99.
constexpr Segment kValue18[] = {{1, 14, 40, 4, 1, 0xFF}};
constexpr Segment kValue19[] = {{1, 14, 43, 4, 1, 0xFF}};
constexpr Segment kValue20[] = {{0, 0, 128, 0, 2, 0xFFFF}};
constexpr Segment kValue21[] = {{0, 0, 130, 0, 2, 0xFFFF}};
constexpr Segment kValue22[] = {{0, 0, 138, 0, 2, 0xFFFF}};
constexpr Segment kValue23[] = {{0, 0, 140, 0, 2, 0xFFFF}};

// Position is meaning here: entry n - 1 belongs to Value n, so an entry added or moved must match
// the numbering in VX_LUM3FEN4_TUNING_FIELDS.
const Field kFields[] = {
    MakeField(kValue1, kByteMin, kByteMax),   MakeField(kValue2, kWordMin, kWordMax),
    MakeField(kValue3, kWordMin, kWordMax),   MakeField(kValue4, kWordMin, kWordMax),
    MakeField(kValue5, kWordMin, kWordMax),   MakeField(kValue6, kWordMin, kWordMax),
    MakeField(kValue7, kWordMin, kWordMax),   MakeField(kValue8, LONG_MIN, LONG_MAX),
    MakeField(kValue9, kByteMin, kByteMax),   MakeField(kValue10, kWordMin, kWordMax),
    MakeField(kValue11, kWordMin, kWordMax),  MakeField(kValue12, kWordMin, kWordMax),
    MakeField(kValue13, kByteMin, kByteMax),  MakeField(kValue14, kByteMin, kByteMax),
    MakeField(kValue15, kByteMin, kByteMax),  MakeField(kValue16, kByteMin, kByteMax),
    MakeField(kValue17, kByteMin, kByteMax),  MakeField(kValue18, 0, 15),
    MakeField(kValue19, 0, 15),               MakeField(kValue20, kWordMin, kWordMax),
    MakeField(kValue21, kWordMin, kWordMax),  MakeField(kValue22, kWordMin, kWordMax),
    MakeField(kValue23, 1, LONG_MAX),  // above 0, no upper bound: the low 16 bits are stored
};

const Field& FieldOf(int number)
{
    return kFields[number - 1];
}

// Both range ends are inclusive. A gap or a negative index gives nullptr, which callers must test
// before OffsetOf, whose cast to an unsigned type relies on a non-negative index.
const Segment* SegmentOf(const Field& field, long index)
{
    for (std::size_t i = 0; i < field.segmentCount; ++i) {
        const Segment& segment = field.segments[i];
        if (index >= segment.firstIndex && index <= segment.lastIndex)
            return &segment;
    }
    return nullptr;
}

std::size_t OffsetOf(const Segment& segment, long index)
{
    return segment.offset0 + segment.stride * static_cast<std::size_t>(index);
}
}  // namespace

// The two header bytes are set here so that a block built from scratch carries its id and its
// length; the length is a single byte, which 176 still fits.
CWlanLum3Fen4TxTuningValues::CWlanLum3Fen4TxTuningValues()
{
    std::memset(m_block, 0, sizeof m_block);
    m_block[0] = kLum3Fen4TuningSubBlockId;
    m_block[1] = static_cast<unsigned char>(kLum3Fen4TuningBlockSize);
}

void CWlanLum3Fen4TxTuningValues::GetBlock(Block& out) const
{
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_blockLock);
    std::memcpy(out, m_block, sizeof m_block);
}

// Replaces the header bytes too and checks none of the content. The caller must supply at least
// kLum3Fen4TuningBlockSize readable bytes.
void CWlanLum3Fen4TxTuningValues::SetBlock(const unsigned char* block)
{
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_blockLock);
    std::memcpy(m_block, block, sizeof m_block);
}

// The index is checked before the pointer, so a call with both wrong reports the index error. On
// failure *value is left untouched.
HRESULT CWlanLum3Fen4TxTuningValues::Get(const Field& field, long index, long* value) const
{
    const Segment* segment = SegmentOf(field, index);
    if (!segment)
        return FormatError(kErrTuningIndex);
    if (!value)
        return FormatError(kErrNullPointer);
    const std::size_t offset = OffsetOf(*segment, index);
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_blockLock);
    unsigned long read = 0;
    for (std::size_t i = 0; i < segment->width; ++i)
        read = (read << 8) | m_block[offset + i];
    *value = static_cast<long>(read);
    return S_OK;
}

// Both checks come before the lock and the first store, so a rejected call changes nothing in the
// block.
HRESULT CWlanLum3Fen4TxTuningValues::Put(const Field& field, long index, long value)
{
    const Segment* segment = SegmentOf(field, index);
    if (!segment)
        return FormatError(kErrTuningIndex);
    if (value < field.min || value > field.max)
        return FormatError(kErrTuningValue);
    const std::size_t offset = OffsetOf(*segment, index);
    unsigned long stored = static_cast<unsigned long>(value) & segment->storeMask;
    ATL::CComCritSecLock<ATL::CComAutoCriticalSection> guard(m_blockLock);
    // Fills from the last byte backwards, lowest bits first: 300 (0x012C) in Value2 puts 0x2C at
    // byte 21, then 0x01 at byte 20.
    for (std::size_t i = segment->width; i-- > 0;) {
        m_block[offset + i] = static_cast<unsigned char>(stored);
        stored >>= 8;
    }
    return S_OK;
}

// Plain properties pass index 0, which is why their segments have the range 0 to 0.
#define VX_LUM3FEN4_VALUE(n)                                                                          \
    STDMETHODIMP CWlanLum3Fen4TxTuningValues::get_Value##n(long* value) { return Get(FieldOf(n), 0, value); } \
    STDMETHODIMP CWlanLum3Fen4TxTuningValues::put_Value##n(long value) { return Put(FieldOf(n), 0, value); }
#define VX_LUM3FEN4_INDEXED_VALUE(n)                                           \
    STDMETHODIMP CWlanLum3Fen4TxTuningValues::get_Value##n(long index, long* value) \
    {                                                                          \
        return Get(FieldOf(n), index, value);                                  \
    }                                                                          \
    STDMETHODIMP CWlanLum3Fen4TxTuningValues::put_Value##n(long index, long value)  \
    {                                                                          \
        return Put(FieldOf(n), index, value);                                  \
    }
// The header expands the same list for the declarations, so declared and defined methods stay in
// step.
VX_LUM3FEN4_TUNING_FIELDS(VX_LUM3FEN4_VALUE, VX_LUM3FEN4_INDEXED_VALUE)
#undef VX_LUM3FEN4_VALUE
#undef VX_LUM3FEN4_INDEXED_VALUE

// ---- gains and calibration results ------------------------------------------------------------

namespace {
template <class Value>
HRESULT GiveValue(const Value& stored, Value* out)
{
    if (!out)
        return FormatError(kErrNullPointer);
    *out = stored;
    return S_OK;
}
}  // namespace

// Takes no lock, and neither do the getters, so it has to finish before another thread can reach
// the object.
void CWlanLum3Fen4TxGainValues::SetValues(double gain1, double gain2, double gain3)
{
    m_gain1 = gain1;
    m_gain2 = gain2;
    m_gain3 = gain3;
}

STDMETHODIMP CWlanLum3Fen4TxGainValues::get_Gain1(double* value) { return GiveValue(m_gain1, value); }
STDMETHODIMP CWlanLum3Fen4TxGainValues::get_Gain2(double* value) { return GiveValue(m_gain2, value); }
STDMETHODIMP CWlanLum3Fen4TxGainValues::get_Gain3(double* value) { return GiveValue(m_gain3, value); }

void CWlanLum3Fen4TxPowerCalibrationResults::SetValues(long result1, long result2)
{
    m_result1 = result1;
    m_result2 = result2;
}

STDMETHODIMP CWlanLum3Fen4TxPowerCalibrationResults::get_Result1(long* value) { return GiveValue(m_result1, value); }
STDMETHODIMP CWlanLum3Fen4TxPowerCalibrationResults::get_Result2(long* value) { return GiveValue(m_result2, value); }
