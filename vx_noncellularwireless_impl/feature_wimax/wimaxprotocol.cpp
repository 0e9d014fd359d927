/*
 * Builds the request blocks shared by the WiMAX features and checks and decodes what comes back.
 * Builders append to a request in call order, so the order of the calls is the layout on the wire.
 * Readers work on absolute byte indexes and are given the received size separately, because
 * reading a reply can lengthen it. The field converters turn doubles into 8 or 16 bits and throw
 * when the value does not fit.
 */
#include "vx_noncellularwireless_impl/feature_wimax/wimaxprotocol.h"

#include <cmath>

#include "vx_common/ozmexception.h"

namespace vx {
namespace wimax {

namespace {
// Status sub-blocks of command 14.
constexpr unsigned char kStatus121 = 121;
constexpr unsigned char kStatusList = 122;
constexpr unsigned char kStatus123 = 123;
constexpr unsigned char kStatus128 = 128;
constexpr unsigned char kStatus129 = 129;
// A nested list's own header: id, length, five bytes, the count at offset 7.
constexpr std::size_t kStatusListHeader = 8;

// Whole size of a status block, header included. 0 means an unknown id; the nested list is not in
// this table because it carries its own length.
std::size_t FixedStatusSize(unsigned char id)
{
    switch (id) {
    case kStatus121: return 12;
    case kStatus123: return 20;
    case kStatus128: return 24;
    case kStatus129: return 16;
    default: return 0;
    }
}

// The blocks of one list, all inside [first, end).
HRESULT WalkStatusList(Ozm::Communication::CMessage& reply, std::size_t countIndex, std::size_t end)
{
    // A count byte outside the range counts as zero blocks, so such a list succeeds.
    const unsigned int count = countIndex < end ? reply.ByteAt(static_cast<unsigned int>(countIndex)) : 0;
    std::size_t index = countIndex + 1;
    auto at = [&](std::size_t offset) { return reply.ByteAt(static_cast<unsigned int>(index + offset)); };
    for (unsigned int block = 0; block < count; ++block) {
        if (index + 2 > end)
            return kErrStatusBlock;
        const unsigned char id = at(0);
        const std::size_t size = id == kStatusList ? at(1) : FixedStatusSize(id);
        // The block must lie whole inside the list before its fields are read. The offsets used
        // below stay under the fixed sizes, for example 21 in a block of 24.
        if (size == 0 || index + size > end || (id == kStatusList && size < kStatusListHeader))
            return kErrStatusBlock;
        switch (id) {
        case kStatus121:
            if (at(8) != 0)
                return kErrStatusBlock121;
            break;
        case kStatusList: {
            // The nested list is walked with its own end, so its blocks cannot reach into the
            // outer ones. A list at 20 with length 20 has its count at 27, its blocks from 28 and
            // its end at 40, room for one block of 12. The range shrinks by at least the header at
            // each level, which ends the recursion.
            const HRESULT hr = WalkStatusList(reply, index + kStatusListHeader - 1, index + size);
            if (FAILED(hr))
                return hr;
            break;
        }
        case kStatus123:
            // Byte 17 is looked at only when byte 18 is 1; other values of byte 18 pass.
            if (at(18) == 1) {
                switch (at(17)) {
                case 0: return kErrStatusFailure0;
                case 1: return kErrStatusFailure1;
                case 2: return kErrStatusFailure2;
                default: return kErrStatusBlock;
                }
            }
            break;
        case kStatus128:
            if (at(20) != 0 || at(21) != 0)
                return kErrStatusBlock128;
            break;
        case kStatus129:
            if (at(12) != 0)
                return kErrStatusBlock129;
            break;
        }
        index += size;
    }
    return S_OK;
}
}  // namespace

HRESULT StatusResult(unsigned char status)
{
    switch (status) {
    case 0: return S_OK;
    case 4: return kErrStatus4;
    case 64: return kErrStatus64;
    case 94: return kErrStatus94;
    default: return kErrUnexpectedReply;
    }
}

std::uint32_t U32At(Ozm::Communication::CMessage& message, unsigned int index)
{
    // Big-endian: 00 00 01 02 gives 258. The cast comes before the shift because a byte of 0x80 or
    // more shifted by 24 would overflow a signed int.
    return (static_cast<std::uint32_t>(message.ByteAt(index)) << 24) |
           (static_cast<std::uint32_t>(message.ByteAt(index + 1)) << 16) |
           (static_cast<std::uint32_t>(message.ByteAt(index + 2)) << 8) | message.ByteAt(index + 3);
}

std::int32_t I32At(Ozm::Communication::CMessage& message, unsigned int index)
{
    return static_cast<std::int32_t>(U32At(message, index));
}

std::int16_t I16At(Ozm::Communication::CMessage& message, unsigned int index)
{
    // FF F6 gives -10.
    return static_cast<std::int16_t>((message.ByteAt(index) << 8) | message.ByteAt(index + 1));
}

std::size_t ReportBlockSize(Ozm::Communication::CMessage& reply, std::size_t size, std::size_t index)
{
    if (index >= size)
        return 0;
    std::size_t blockSize = 0;
    switch (reply.ByteAt(static_cast<unsigned int>(index))) {
    case kReportOutlet: blockSize = 16; break;
    case kReportChainGain: blockSize = 24; break;
    case kReportPaVoltage: blockSize = 8; break;
    case kReportRxCounters:
        // The entry count sits at offset 7, so the eight header bytes must be there before it is
        // read. No entries give 8 bytes, three give 8 + 16 * 3 = 56.
        if (index + 8 > size)
            return 0;
        blockSize = 8 + 16 * static_cast<std::size_t>(reply.ByteAt(static_cast<unsigned int>(index + 7)));
        break;
    default: return 0;
    }
    return index + blockSize <= size ? blockSize : 0;
}

HRESULT WalkStatusBlocks(Ozm::Communication::CMessage& reply, std::size_t size, std::size_t countIndex)
{
    return WalkStatusList(reply, countIndex, size);
}

double RoundHalfAwayFromZero(double value)
{
    // Half is added with the sign of the value, then the fraction is cut: 2.5 becomes 3 and -2.5
    // becomes -3.
    return std::trunc(value >= 0 ? value + 0.5 : value - 0.5);
}

bool RoundedInRange(double value, long long low, long long high, long long* rounded)
{
    // NaN and infinities go first, and the range is tested before the cast, because converting a
    // double that long long cannot hold is undefined. On false *rounded is left alone.
    if (!std::isfinite(value))
        return false;
    const double r = RoundHalfAwayFromZero(value);
    if (r < static_cast<double>(low) || r > static_cast<double>(high))
        return false;
    *rounded = static_cast<long long>(r);
    return true;
}

unsigned char ByteField(double value, const char* tag)
{
    long long rounded = 0;
    // The range covers signed and unsigned bytes, so -1 and 255 give the same bits. 255.4 rounds
    // to 255 and passes, 255.5 rounds to 256 and throws.
    Ozm::ThrowHrIfFalse(RoundedInRange(value, -128, 255, &rounded), kErrOutOfRange, tag);
    return static_cast<unsigned char>(rounded);
}

std::uint16_t WordField(double value, const char* tag)
{
    long long rounded = 0;
    Ozm::ThrowHrIfFalse(RoundedInRange(value, -32768, 65535, &rounded), kErrOutOfRange, tag);
    return static_cast<std::uint16_t>(rounded);
}

std::uint16_t TruncatedWordField(double value, const char* tag)
{
    // The limits apply after truncation: 65535.9 passes as 65535, where WordField would throw.
    const bool fits = std::isfinite(value) && std::trunc(value) >= -32768 && std::trunc(value) <= 65535;
    Ozm::ThrowHrIfFalse(fits, kErrOutOfRange, tag);
    return static_cast<std::uint16_t>(static_cast<long long>(std::trunc(value)));
}

void BeginRequest(EktMessageEx& request, unsigned char command)
{
    request.AddU8(command);
}

void AddFrequencyBlock(EktMessageEx& request, std::uint32_t frequency, unsigned char bandwidth, unsigned char code)
{
    request.AddSubBlock16(0x75, 12);
    request.AddU32(frequency);
    request.AddU8(0x01);
    request.AddU8(0x01);
    request.AddU8(bandwidth);
    request.AddU8(code);
}

void AddBlock118(EktMessageEx& request)
{
    request.AddSubBlock16(0x76, 8);
    request.AddU8(0x01);
    request.AddFill(3);
}

void AddStartBlock112(EktMessageEx& request, unsigned char kind)
{
    request.AddSubBlock16(0x70, 20);
    for (int i = 0; i < 6; ++i)
        request.AddU16(0);
    request.AddU8(kind);
    request.AddU8(0x01);
    request.AddFill(2);
}

void AddPreambleBlock(EktMessageEx& request)
{
    request.AddSubBlock16(0x8B, 20);
    request.AddU8(0x01);
    request.AddFill(15);
}

void AddTpcBlock(EktMessageEx& request, double tpcPower)
{
    request.AddSubBlock16(0x77, 8);
    // Truncates toward zero and goes through a signed type, since a negative double cannot be
    // converted to an unsigned one directly: -10.7 becomes -10 and is sent as 0xFFF6. There is no
    // range check here; ReadTxStart limits the power for the TX starts.
    request.AddU16(static_cast<std::uint16_t>(static_cast<std::int32_t>(tpcPower)));
    request.AddU8(0x19);
    request.AddFill(1);
}

void BuildCalibrationStart(EktMessageEx& request, unsigned char modeByte, std::uint32_t frequency, bool preamble)
{
    BeginRequest(request, kCmdStart);
    request.AddU8(modeByte);
    request.AddFill(3);
    // The count's place comes after the mode byte and its fill and before the first sub-block.
    request.BeginSubBlocks();
    AddFrequencyBlock(request, frequency, 0x05, 0x02);
    AddBlock118(request);
    AddStartBlock112(request, 0x03);
    if (preamble)
        AddPreambleBlock(request);
}

}  // namespace wimax
}  // namespace vx
