/*
 * Sends one request that carries a mask of selected tests and up to three parameter sub-blocks,
 * then turns the reply's result sub-blocks into a new result object. SetTest and
 * SetConfigurationParameter only set bits in atomic masks that a later Execute reads, so
 * selections must come first. Execute settles the server and time-out, and both server routes meet
 * in Exchange, which encodes, sends and passes the reply to DecodeResults. Multi-byte fields
 * travel high byte first in both directions. An exchange that gets as far as decoding uses up the
 * test selection, while the block selection stays in force.
 */
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmetest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "vx_common/communicationstream/bytevalue.h"
#include "vx_common/communicationstream/receivetimeout.h"
#include "vx_common/configurationnode.h"
#include "vx_common/ownobject.h"
#include "vx_common/replyerrors.h"
#include "vx_common/valueobject.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpscodes.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmeparameters.h"
#include "vx_noncellularwireless_impl/feature_gpstest/gpsmetestresults.h"

using Ozm::Communication::CEktMessage;
using Ozm::Communication::CMessage;
using Ozm::Communication::CReceiveTimeout;
using namespace vx::gps;

namespace {

constexpr long kTestCount = 7;
constexpr long kBlockCount = 3;
// Values of GpsServerType: 0 lets the configuration decide, 1 leads to resource 0x58 and 2 to
// resource 0x54.
constexpr long kServerFromConfiguration = 0;
constexpr long kServerTypeSos = 1;
constexpr long kServerTypeGps = 2;
constexpr BYTE kResourceGpsServer = 0x54;
constexpr BYTE kResourceTestServer = 0x58;
constexpr long kDefaultTimeoutMs = 5000;

constexpr wchar_t kServerTypePath[] = L"/ProductConfiguration/GpsConfiguration/ServerType";
constexpr wchar_t kTimeoutPath[] = L"/ProductConfiguration/GpsConfiguration/Timeout";
// The comparison with the configured text is exact, including case; other text, or none, selects
// resource 0x54.
constexpr wchar_t kServerTypeSosText[] = L"ApeTest";
constexpr char kNoConfiguration[] = "No configuration! ";
constexpr char kUnreadableConfiguration[] = "Unable to read configuration, ";

// Parameter blocks as their sub-blocks go out.
constexpr long kBlockIoPins = 0;
constexpr long kBlockOscillatorOffset = 1;
constexpr long kBlockSignalSnr = 2;
constexpr unsigned kIoPinSubBlock = 0x0A06;
constexpr unsigned kOscillatorOffsetSubBlock = 0x0A07;
constexpr unsigned kSignalSnrSubBlock = 0x0A08;
// Longer pin lists are cut to this many entries when they are encoded; at the limit the sub-block
// length is 8 + 4 * 256 = 1032.
constexpr size_t kMaxIoPins = 256;
constexpr int kFractionBits = 8;

// Reply layout.
constexpr unsigned kReplyMinimum = 10;
// The failed-test mask takes bytes 10 and 11, the sub-block count is the single byte 12, and the
// first sub-block starts at 16. Bytes 13 to 15 are not read.
constexpr unsigned kFailedWordIndex = 10;
constexpr unsigned kCountIndex = 12;
constexpr unsigned kFirstSubBlock = 16;
constexpr unsigned kShortSubBlockLength = 8;
// Eight bytes ahead of the entries plus one entry of four bytes.
constexpr int kPinSubBlockMinimum = 12;
constexpr unsigned kPinEntriesWithoutCount = 0x8000;

constexpr char kTagServerType[] = "feature_gpstest\\gpsmetest(212) : Warning: ";
constexpr char kTagCreate[] = "feature_gpstest\\gpsmetest(240) : Warning: ";
constexpr char kTagConfiguration[] = "feature_gpstest\\gpsmetest(331) : Warning: ";
constexpr char kTagStreamTimeout[] = "feature_gpstest\\gpsmetest(376) : Warning: ";
constexpr char kTagSetTimeout[] = "feature_gpstest\\gpsmetest(402) : Warning: ";
constexpr char kTagEncode[] = "feature_gpstest\\gpsmetest(431) : Warning: ";
constexpr char kTagSend[] = "feature_gpstest\\gpsmetest(447) : Warning: ";
constexpr char kTagResults[] = "feature_gpstest\\gpsmetest(452) : Warning: ";
constexpr char kTagRestoreTimeout[] = "feature_gpstest\\gpsmetest(531) : Warning: ";

// The test whose result a sub-block carries; -1 outside 0x1300..0x1306.
long TestOfSubBlock(unsigned id)
{
    // The mapping has to be a table because ids and test numbers part ways after 0x1303: 0x1304 is
    // test 5 and 0x1306 is test 4, so subtracting 0x1300 would give the wrong bit.
    switch (id) {
    case 0x1300: return 0;
    case 0x1301: return 1;
    case 0x1302: return 2;
    case 0x1303: return 3;
    case 0x1304: return 5;
    case 0x1305: return 6;
    case 0x1306: return 4;
    default: return -1;
    }
}

// Writes the low 16 bits, high byte first: 0x0A06 goes out as 0x0A, 0x06. Higher bits are dropped
// by the casts.
void Append16(CMessage& message, unsigned value)
{
    message.AppendByte(static_cast<unsigned char>(value >> 8));
    message.AppendByte(static_cast<unsigned char>(value));
}

void Append32(CMessage& message, unsigned long value)
{
    Append16(message, static_cast<unsigned>(value >> 16));
    Append16(message, static_cast<unsigned>(value & 0xFFFF));
}

// Joins two bytes, high byte first, without comparing the index with the message size;
// DecodeResults checks the range before it calls this.
unsigned U16(CMessage& message, unsigned index)
{
    return (static_cast<unsigned>(message.ByteAt(index)) << 8) | message.ByteAt(index + 1);
}

// Reads the same two bytes as a signed value, so 0xFFFE becomes -2.
short I16(CMessage& message, unsigned index)
{
    return static_cast<short>(U16(message, index));
}

// Selects or clears bit `index` of the mask.
void Select(std::atomic<unsigned long>& mask, long index, long select)
{
    // The index must already be in range, because it is used directly as a shift count. Each
    // change is one atomic operation, so concurrent calls for different bits do not lose each
    // other's update.
    const unsigned long bit = 1ul << index;
    if (select)
        mask.fetch_or(bit);
    else
        mask.fetch_and(~bit);
}

}  // namespace

// Everything that differs between the two server routes. The braces in Execute and ExecuteSos fill
// it by position, so the order of the fields matters; in both sets the reply id is the request id
// plus one.
struct CGpsMeTest::ExchangeIds {
    BYTE resource;
    BYTE requestId;
    BYTE replyId;
};

STDMETHODIMP CGpsMeTest::SetTest(long test, long select)
{
    CTraceScope trace("CGpsMeTest::SetTest", GetLog());
    // Accepts tests 0 to 6; an index outside that range leaves the mask untouched.
    if (test < 0 || test >= kTestCount)
        return Error(kErrOutOfRange);
    Select(m_selectedTests, test, select);
    return S_OK;
}

STDMETHODIMP CGpsMeTest::SetConfigurationParameter(long block, long select)
{
    CTraceScope trace("CGpsMeTest::SetConfigurationParameter", GetLog());
    if (block < 0 || block >= kBlockCount)
        return Error(kErrOutOfRange);
    // Selecting a block here commits the caller to passing the matching parameter object to
    // Execute, since a selected block without one fails the encoding.
    Select(m_selectedBlocks, block, select);
    return S_OK;
}

STDMETHODIMP CGpsMeTest::get_GpsServerType(long* value)
{
    CTraceScope trace("CGpsMeTest::get_GpsServerType", GetLog());
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowHrIfFalse(value != nullptr, kErrNullPointer, kTagServerType, GetLog());
        *value = m_gpsServerType;
        return S_OK;
    });
}

STDMETHODIMP CGpsMeTest::put_GpsServerType(long value)
{
    CTraceScope trace("CGpsMeTest::put_GpsServerType", GetLog());
    // An invalid value is refused before the store, so the member stays within 0 to 2.
    if (value < kServerFromConfiguration || value > kServerTypeGps)
        return Error(kErrGpsServerType);
    m_gpsServerType = value;
    return S_OK;
}

namespace {

template <class Value, class I>
HRESULT CreateParameters(CGpsMeTest& feature, I** result)
{
    if (!result)
        return feature.Error(kErrNullPointer);
    return Ozm::MethodBoundary(feature.GetLog(), [&] {
        vx::CreateValueObject<Value>(result, kTagCreate, feature.GetSubsystemAccess());
        return S_OK;
    });
}

}  // namespace

STDMETHODIMP CGpsMeTest::CreateIoPinParameters(IGpsMeIoPinParameters** result)
{
    CTraceScope trace("CGpsMeTest::CreateIoPinParameters", GetLog());
    return CreateParameters<CGpsMeIoPinParameters>(*this, result);
}

STDMETHODIMP CGpsMeTest::CreateOscillatorOffsetParameters(IGpsMeOscillatorOffsetParameters** result)
{
    CTraceScope trace("CGpsMeTest::CreateOscillatorOffsetParameters", GetLog());
    return CreateParameters<CGpsMeOscillatorOffsetParameters>(*this, result);
}

STDMETHODIMP CGpsMeTest::CreateSignalSnrParameters(IGpsMeSignalSnrParameters** result)
{
    CTraceScope trace("CGpsMeTest::CreateSignalSnrParameters", GetLog());
    return CreateParameters<CGpsMeSignalSnrParameters>(*this, result);
}

// Settles the resource and, when the server type is 0, the time-out as well. With an explicit
// server type the configuration is not opened and m_timeout keeps the value it already had.
HRESULT CGpsMeTest::ReadGpsConfiguration(BYTE* resource)
{
    CTraceScope trace("CGpsMeTest::ReadGpsConfiguration", GetLog());
    const long serverType = m_gpsServerType;
    if (serverType == kServerTypeSos) {
        *resource = kResourceTestServer;
        return S_OK;
    }
    if (serverType == kServerTypeGps) {
        *resource = kResourceGpsServer;
        return S_OK;
    }
    // Starting from the default means that a failure further down does not leave the time-out of
    // an earlier configuration in place.
    m_timeout = kDefaultTimeoutMs;
    ATL::CComPtr<IUnknown> framework;
    HRESULT hr = GetSubsystemAccess()->GetSubsystem(SUBSYSTEM_Framework, &framework);
    if (FAILED(hr))
        return hr;
    ATL::CComPtr<IVxConfigurationNode> node;
    // The subsystem call may succeed and still leave the pointer null, so that case is turned into
    // an error before the node is opened.
    hr = framework ? vx::framework::OpenConfigurationNode(framework, &node) : E_POINTER;
    if (FAILED(hr)) {
        GetLog()->Log(vx::level::kTrace, CLogEntry(kNoConfiguration) << static_cast<long>(hr));
        return hr;
    }
    ATL::CComBSTR serverTypeText;
    hr = node->GetText(ATL::CComBSTR(kServerTypePath), &serverTypeText);
    if (FAILED(hr)) {
        GetLog()->Log(vx::level::kTrace, CLogEntry(kUnreadableConfiguration) << static_cast<long>(hr));
        return hr;
    }
    // A null BSTR must not reach the wstring constructor, so it is treated as empty text.
    const std::wstring text = serverTypeText ? std::wstring(serverTypeText, serverTypeText.Length()) : std::wstring();
    *resource = text == kServerTypeSosText ? kResourceTestServer : kResourceGpsServer;

    long timeout = 0;
    if (SUCCEEDED(node->GetLong(ATL::CComBSTR(kTimeoutPath), &timeout))) {
        m_timeout = timeout;
        return S_OK;
    }
    // A missing time-out entry is not an error: the stream's own receive time-out takes its place,
    // and only a failure to read that one fails the method.
    DWORD streamTimeout = 0;
    hr = GetDefaultStream()->GetTimeout(Ozm::Communication::kReceiveTimeout, &streamTimeout);
    if (FAILED(hr))
        return hr;
    m_timeout = static_cast<long>(streamTimeout);
    return S_OK;
}

STDMETHODIMP CGpsMeTest::Execute(IGpsMeIoPinParameters* ioPins, IGpsMeOscillatorOffsetParameters* oscillatorOffset,
                                 IGpsMeSignalSnrParameters* signalSnr, IGpsMeTestResults** results)
{
    CTraceScope trace("CGpsMeTest::Execute", GetLog());
    // Cleared before anything can fail, so the caller does not find an old pointer there after an
    // error.
    if (results)
        *results = nullptr;
    return Ozm::MethodBoundary(GetLog(), [&] {
        Ozm::ThrowIfFailed(put_GpsServerType(m_gpsServerType), kTagServerType, GetLog());
        BYTE resource = kResourceGpsServer;
        Ozm::ThrowIfFailed(ReadGpsConfiguration(&resource), kTagConfiguration, GetLog());
        // The resource decides the route, whether it came from the property or from the
        // configuration.
        if (resource == kResourceTestServer)
            return ExecuteSos(ioPins, oscillatorOffset, signalSnr, results);
        return Exchange({kResourceGpsServer, 0xA2, 0xA3}, ioPins, oscillatorOffset, signalSnr, results);
    });
}

HRESULT CGpsMeTest::ExecuteSos(IGpsMeIoPinParameters* ioPins, IGpsMeOscillatorOffsetParameters* oscillatorOffset,
                               IGpsMeSignalSnrParameters* signalSnr, IGpsMeTestResults** results)
{
    CTraceScope trace("CGpsMeTest::ExecuteSos", GetLog());
    return Exchange({kResourceTestServer, 0x6C, 0x6D}, ioPins, oscillatorOffset, signalSnr, results);
}

HRESULT CGpsMeTest::Exchange(const ExchangeIds& ids, IGpsMeIoPinParameters* ioPins,
                             IGpsMeOscillatorOffsetParameters* oscillatorOffset, IGpsMeSignalSnrParameters* signalSnr,
                             IGpsMeTestResults** results)
{
    std::shared_ptr<Ozm::Communication::CStream> stream = GetDefaultStream();
    // The configured time-out governs the wait; a value below 1 ms would never let a reply in.
    const long timeout = m_timeout;
    CReceiveTimeout receiveTimeout(*stream, static_cast<DWORD>(timeout >= 1 ? timeout : kDefaultTimeoutMs),
                                   kTagSetTimeout, GetLog());

    // The test mask is read once, so the request, the active mask of the result and the check of
    // the reply all use the same tests even if SetTest runs during the exchange.
    const unsigned long selectedTests = m_selectedTests;
    const unsigned long selectedBlocks = m_selectedBlocks;
    CEktMessage request(GetLog());
    // Byte 3 addresses the server and byte 9 holds the message id; the reply is checked at the
    // same index 9 for its own id.
    request.ByteAt(3) = ids.resource;
    request.ByteAt(9) = ids.requestId;
    // Six bytes precede the sub-blocks: the test mask in two, the block count in one and three
    // zeros. Selecting tests 0 and 3 gives the mask 0x0009.
    Append16(request, static_cast<unsigned>(selectedTests & 0xFFFF));
    request.AppendByte(static_cast<unsigned char>(SelectedBlockCount()));
    for (int i = 0; i < 3; ++i)
        request.AppendByte(0x00);
    // Sub-blocks go out in the order of their bits. Parameters of an unselected block are not
    // looked at and may be null, whereas a selected one that cannot be encoded stops the exchange
    // before anything is sent.
    if (selectedBlocks & (1ul << kBlockIoPins))
        Ozm::ThrowIfFailed(addIoPin(ioPins, request), kTagEncode, GetLog());
    if (selectedBlocks & (1ul << kBlockOscillatorOffset))
        Ozm::ThrowIfFailed(addOscOffset(oscillatorOffset, request), kTagEncode, GetLog());
    if (selectedBlocks & (1ul << kBlockSignalSnr))
        Ozm::ThrowIfFailed(addSignalSnr(signalSnr, request), kTagEncode, GetLog());

    CEktMessage reply(GetLog());
    Ozm::ThrowIfFailed(stream->SendReceive(request, reply), kTagSend, GetLog());

    ATL::CComObject<CGpsMeTestResults>* created = nullptr;
    Ozm::ThrowIfFailed(ATL::CComObject<CGpsMeTestResults>::CreateInstance(&created), kTagResults, GetLog());
    // CreateInstance returns an object with a reference count of zero. This pointer takes the
    // first reference, so the object is released on every way out unless the caller receives a
    // reference of its own.
    ATL::CComPtr<IUnknown> holder(created->GetUnknown());
    created->put_ActiveTest(static_cast<long>(selectedTests));

    // The reply is examined from here on; every failure below gives up the selection.
    const unsigned int received = reply.GetSize();
    // Byte 9 can be read only if at least ten bytes arrived, so this check has to precede the
    // comparison of the reply id.
    if (received < kReplyMinimum) {
        receiveTimeout.Restore(kTagRestoreTimeout);
        return ReplyError(kErrUnexpectedReply, request, reply);
    }
    HRESULT hr = S_OK;
    // Thirteen bytes are needed to reach the count at index 12, which also covers the failed mask
    // at 10 and 11.
    if (reply.ByteAt(9) != ids.replyId || received < kCountIndex + 1) {
        hr = kErrUnexpectedReply;
    } else {
        const long failed = I16(reply, kFailedWordIndex);
        m_failedTests = failed;
        created->put_FailedTest(failed);
        // A reply without sub-blocks is accepted only when no test was selected; otherwise the
        // server owes at least one result.
        if (reply.ByteAt(kCountIndex) == 0 && selectedTests != 0)
            hr = kErrUnexpectedReply;
        else
            hr = DecodeResults(request, reply, received, selectedTests, *created);
    }
    // Cleared whether the decoding succeeded or not, so the next Execute needs new SetTest calls.
    // The selected blocks are kept.
    m_selectedTests = 0;
    receiveTimeout.Restore(kTagRestoreTimeout);
    // The plain code for an unexpected reply gets its message dumps here; the pin errors already
    // received theirs in DecodeResults.
    if (hr == kErrUnexpectedReply)
        return ReplyError(hr, request, reply);
    if (FAILED(hr))
        return hr;  // its text is set
    // The valid mask reaches the result object only after a complete decode. A caller that passed
    // no results pointer still gets the exchange, and the object is then discarded.
    created->put_ValidTest(static_cast<long>(m_validResults.load()));
    if (results)
        Ozm::ThrowIfFailed(holder->QueryInterface(__uuidof(IGpsMeTestResults), reinterpret_cast<void**>(results)),
                           kTagResults, GetLog());
    return S_OK;
}

HRESULT CGpsMeTest::DecodeResults(CMessage& request, CMessage& reply, unsigned int received,
                                  unsigned long selectedTests, CGpsMeTestResults& results)
{
    unsigned long valid = 0;
    m_validResults = 0;
    results.ClearPinLists();
    // True when `size` bytes from `offset` lie inside the reply. The read helpers do not check
    // this, so a new field needs its own call first.
    auto fits = [&](unsigned int offset, unsigned int size) { return offset + size <= received; };

    const unsigned int count = reply.ByteAt(kCountIndex);
    unsigned int cursor = kFirstSubBlock;
    for (unsigned int pass = 0; pass < count; ++pass) {
        if (!fits(cursor, 2))
            return kErrUnexpectedReply;
        const unsigned id = U16(reply, cursor);
        const long test = TestOfSubBlock(id);
        if (test < 0)
            return kErrUnexpectedReply;
        // A result of a test not asked for ends the walk: this pass and every later one stop here.
        if (!(selectedTests & (1ul << test)))
            break;
        // A test counts as reported as soon as its id is recognised and was selected, before its
        // values are read.
        valid |= 1ul << test;
        m_validResults = valid;
        const unsigned int start = cursor;
        cursor += 2;
        if (!fits(cursor, 2))
            return kErrUnexpectedReply;
        if (id == 0x1303 || id == 0x1306) {
            // The length is compared as a signed number, so 0x8000 and above are negative and are
            // refused along with those below 12.
            if (I16(reply, cursor) < kPinSubBlockMinimum)
                return ReplyError(id == 0x1303 ? kErrInputPinResult : kErrOutputPinResult, request, reply);
            if (!fits(start, 8))
                return kErrUnexpectedReply;
            // The entry count, not the length field, moves the cursor. With the sub-block at 16
            // and two entries, these are read at 24 and 28 and the next id is expected at 32. A
            // count of 0x8000 or more is taken as no entries.
            const unsigned entries = U16(reply, start + 4);
            cursor = start + 8;
            if (entries < kPinEntriesWithoutCount) {
                for (unsigned i = 0; i < entries; ++i, cursor += 4) {
                    if (!fits(cursor, 4))
                        return kErrUnexpectedReply;
                    // Of the four bytes of an entry, the first is the result and the second the
                    // pin number; the other two are skipped.
                    if (id == 0x1303)
                        results.AddInputPin(reply.ByteAt(cursor), reply.ByteAt(cursor + 1));
                    else
                        results.AddOutputPin(reply.ByteAt(cursor), reply.ByteAt(cursor + 1));
                }
            }
            continue;
        }
        // The short sub-blocks: another length leaves the cursor on it, read as the next id.
        if (U16(reply, cursor) != kShortSubBlockLength)
            continue;
        if (!fits(start, kShortSubBlockLength))
            return kErrUnexpectedReply;
        // Values start after the id and the length. Those divided by 256 have eight fraction bits:
        // 0x0180 is 384, which gives 1.5, and 0xFF00 is -256, which gives -1.0.
        const short first = I16(reply, start + 4);
        switch (id) {
        case 0x1300:
            results.put_SignalLevel(first / 256.0);
            results.put_FrequencyOffset(I16(reply, start + 6));
            break;
        case 0x1301: results.put_MeOscillatorFrequencyOffset(first); break;
        case 0x1302: results.put_RtcOscillatorFrequenceOffset(first / 256.0); break;
        case 0x1304: results.put_RomChecksumStatus(first); break;
        case 0x1305: results.put_UploadChecksumStatus(first); break;
        }
        cursor = start + kShortSubBlockLength;
    }
    return S_OK;
}

HRESULT CGpsMeTest::addIoPin(IGpsMeIoPinParameters* parameters, CMessage& request)
{
    CTraceScope trace("CGpsMeTest::addIoPin", GetLog());
    // Only our own object's lists are read; anything else counts as none.
    CGpsMeIoPinParameters* own = vx::OwnObjectOf<CGpsMeIoPinParameters>(parameters);
    if (!own)
        return Error(kErrNullPointer);
    const std::vector<long> pins = own->PinNumbers();
    const std::vector<long> masks = own->MaskIndexes();
    const std::vector<long> procedures = own->Procedures();
    // The three lists describe the same pins by index, so unequal sizes are refused before
    // anything is appended to the request.
    if (pins.size() != masks.size() || pins.size() != procedures.size())
        return Error(kErrOutOfRange);
    const size_t n = std::min(pins.size(), kMaxIoPins);
    Append16(request, kIoPinSubBlock);
    // The length counts the whole sub-block, including its id and the length field itself: two
    // pins give 8 + 4 * 2 = 16.
    Append16(request, static_cast<unsigned>(8 + 4 * n));
    Append16(request, 0x0000);
    Append16(request, static_cast<unsigned>(n));
    for (size_t i = 0; i < n; ++i) {
        request.AppendByte(static_cast<unsigned char>(pins[i]));
        request.AppendByte(static_cast<unsigned char>(masks[i]));
        Append16(request, static_cast<unsigned>(procedures[i] & 0xFFFF));
    }
    return S_OK;
}

HRESULT CGpsMeTest::addOscOffset(IGpsMeOscillatorOffsetParameters* parameters, CMessage& request)
{
    CTraceScope trace("CGpsMeTest::addOscOffset", GetLog());
    if (!parameters)
        return Error(kErrNullPointer);
    // These zeros are what goes out if a getter leaves its output unwritten.
    long meLimit = 0;
    double rtcLimit = 0.0;
    parameters->get_MeOscillatorOffsetLimit(&meLimit);
    parameters->get_RtcOscillatorOffsetLimit(&rtcLimit);
    Append16(request, kOscillatorOffsetSubBlock);
    Append16(request, 0x0008);
    Append16(request, static_cast<unsigned>(meLimit & 0xFFFF));
    // Uses the same scale of 1/256 that DecodeResults applies to the measured RTC offset.
    Append16(request, ToFixedPoint16(rtcLimit, kFractionBits));
    return S_OK;
}

HRESULT CGpsMeTest::addSignalSnr(IGpsMeSignalSnrParameters* parameters, CMessage& request)
{
    CTraceScope trace("CGpsMeTest::addSignalSnr", GetLog());
    if (!parameters)
        return Error(kErrNullPointer);
    long frequency = 0, offsetLimit = 0;
    double level = 0.0, levelOffsetLimit = 0.0;
    parameters->get_SignalFrequency(&frequency);
    parameters->get_FrequencyOffsetLimit(&offsetLimit);
    parameters->get_SignalLevel(&level);
    parameters->get_SignalLevelOffsetLimit(&levelOffsetLimit);
    Append16(request, kSignalSnrSubBlock);
    // Sixteen bytes in all: id and length take 4, the frequency 4, the three limits and levels 6
    // and the closing zero word 2. Adding a field means changing this number.
    Append16(request, 0x0010);
    Append32(request, static_cast<unsigned long>(frequency));
    Append16(request, static_cast<unsigned>(offsetLimit & 0xFFFF));
    Append16(request, ToFixedPoint16(level, kFractionBits));
    Append16(request, ToFixedPoint16(levelOffsetLimit, kFractionBits));
    Append16(request, 0x0000);
    return S_OK;
}

// Attaches the resource name and dumps of both messages to the error text, so it needs the request
// as well as the reply.
HRESULT CGpsMeTest::ReplyError(HRESULT hr, CMessage& request, CMessage& reply)
{
    const vx::ReplyInserts inserts = vx::MakeReplyInserts(request, reply);
    return Error(hr, inserts.resourceName, inserts.requestDump, inserts.replyDump);
}

unsigned long CGpsMeTest::SelectedBlockCount() const
{
    // Counts the set bits among the three known blocks: a mask of 0x5 gives 2. The number
    // announced in the request has to match the sub-blocks that Exchange appends.
    const unsigned long blocks = m_selectedBlocks & 0x7;
    return (blocks & 1) + ((blocks >> 1) & 1) + ((blocks >> 2) & 1);
}
