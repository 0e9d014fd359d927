// Network operations: the scan through the WLAN test server and the user-network scan through
// the WLAN server, connect, create and disconnect, and the networks the scans hand back.
#include <functional>

#include "tests/wlan/hostile_replies.h"
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

constexpr HRESULT kErrStatus02 = static_cast<HRESULT>(0x84173008);
constexpr HRESULT kErrSsIdLength = static_cast<HRESULT>(0x84173031);
constexpr HRESULT kErrBssId = static_cast<HRESULT>(0x84173032);
constexpr HRESULT kErrScanMode = static_cast<HRESULT>(0x84173033);
constexpr HRESULT kErrSsIdEmpty = static_cast<HRESULT>(0x84173034);
constexpr HRESULT kErrNetworkValue = static_cast<HRESULT>(0x84173037);
constexpr HRESULT kErrScanOnType5 = static_cast<HRESULT>(0x8417307C);
constexpr HRESULT kErrUnexpected = static_cast<HRESULT>(0x840E0003);
// Compared as a whole with the log record, so the spelling, the number and the space at the end
// all count.
constexpr char kConnectFailureText[] =
    "Unhandled exception occured in feature_wlan\\wlannetworkoperations(501) : Warning: ";

// One network as the scan reply carries it. The defaults pass the checks of the WLAN types used
// here, so a test changes just the field it is about. The reply's codes differ from the values
// read back: privacy 5 and 6 become 0 and 1, operating mode 7 and 8 become 0 and 1.
struct Entry {
    Bytes bssId{0x00, 0x24, 0xE8, 0xA1, 0xB2, 0xC3};
    BYTE channel = 6;
    unsigned long basicRates = 0x0000000F;
    unsigned long supportedRates = 0x00000FFF;
    BYTE signal = 200;
    BYTE privacy = 5;
    BYTE operatingMode = 8;
    std::string ssid = "lab";
};

// Highest byte first: 0x01020304 is appended as 01 02 03 04.
void Append32(Bytes& out, unsigned long value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(value >> shift));
}

// The length in the first two bytes counts the whole entry, itself included: 2 + 6 BSSID + 4
// channel + 8 rates + 4 single bytes = 24, plus the SSID. The default "lab" gives 27. Its high
// byte is fixed at 0, so the SSID must stay below 232 characters.
Bytes EntryBytes(const Entry& e)
{
    Bytes bytes{0x00, static_cast<BYTE>(24 + e.ssid.size())};
    bytes.insert(bytes.end(), e.bssId.begin(), e.bssId.end());
    bytes.insert(bytes.end(), {e.channel, 0x00, 0x00, 0x00});
    Append32(bytes, e.basicRates);
    Append32(bytes, e.supportedRates);
    bytes.insert(bytes.end(), {e.signal, e.privacy, e.operatingMode, static_cast<BYTE>(e.ssid.size())});
    bytes.insert(bytes.end(), e.ssid.begin(), e.ssid.end());
    return bytes;
}

// A negative count announces as many entries as are present; another value lets a test announce
// more than it sends.
Bytes ScanReply(const std::vector<Entry>& entries, BYTE status = 0x00, int count = -1)
{
    Bytes fields{static_cast<BYTE>(count < 0 ? entries.size() : count)};
    for (const Entry& e : entries) {
        const Bytes bytes = EntryBytes(e);
        fields.insert(fields.end(), bytes.begin(), bytes.end());
    }
    return WlanReply(kModule, 0x09, status, fields);
}

// An inner sub-block of the user scan: id, length (header included), body.
Bytes Inner(unsigned id, const Bytes& body)
{
    // A body of 6 bytes gives a length of 10, since the id and the length field count too.
    const size_t length = 4 + body.size();
    Bytes bytes{static_cast<BYTE>(id >> 8), static_cast<BYTE>(id), static_cast<BYTE>(length >> 8),
                static_cast<BYTE>(length)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The text follows its own length byte and is not padded: "ok" becomes F0 00 00 07 02 'o' 'k'. The
// filter that the scan sends has the same id but does get padding.
Bytes SsIdInner(const std::string& ssid)
{
    Bytes body{static_cast<BYTE>(ssid.size())};
    body.insert(body.end(), ssid.begin(), ssid.end());
    return Inner(0xF000, body);
}

// One F004 network: quality, security, channel, then the inner sub-blocks.
Bytes UserNetwork(BYTE quality, BYTE security, BYTE channel, const std::vector<Bytes>& inner)
{
    // The last fixed byte is the number of inner sub-blocks, not their size in bytes.
    Bytes bytes{0xF0, 0x04, 0x00, 0x00, quality, security, channel, static_cast<BYTE>(inner.size())};
    for (const Bytes& block : inner)
        bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

// The payload starts at byte 8 of the frame, so the message id is byte 9 and the network count
// byte 11, which some tests overwrite.
Bytes UserScanReply(const std::vector<Bytes>& networks, BYTE messageId = 0x01)
{
    Bytes payload{0x00, messageId, 0x00, static_cast<BYTE>(networks.size())};
    for (const Bytes& network : networks)
        payload.insert(payload.end(), network.begin(), network.end());
    return Frame(kWlanServer, payload);
}

// Keeps the low 8 bits of each character and any zeros inside the text; null gives an empty
// string.
std::string Narrow(BSTR text)
{
    std::string narrow;
    if (text)
        for (UINT i = 0; i < SysStringLen(text); ++i)
            narrow.push_back(static_cast<char>(text[i]));
    return narrow;
}

template <class I>
long Long(I* object, HRESULT (STDMETHODCALLTYPE I::*get)(long*))
{
    // No tested getter is expected to give -999, so one that answers S_OK without writing its
    // value is noticed.
    long value = -999;
    EXPECT_EQ((object->*get)(&value), S_OK);
    return value;
}

template <class I>
std::string Text(I* object, HRESULT (STDMETHODCALLTYPE I::*get)(BSTR*), bool* isNull = nullptr)
{
    // Starts as a non-null pointer, so isNull is true only if the getter itself wrote null. A
    // getter that answers S_OK must therefore write its result, or the reads below would follow a
    // bad address.
    BSTR value = reinterpret_cast<BSTR>(1);
    EXPECT_EQ((object->*get)(&value), S_OK);
    if (isNull)
        *isNull = value == nullptr;
    const std::string text = Narrow(value);
    SysFreeString(value);
    return text;
}

// A null collection counts as -1, which keeps "no collection" apart from "an empty one".
template <class Collection>
long CountOf(Collection* collection)
{
    long count = -1;
    if (collection)
        collection->get_Count(&count);
    return count;
}

class WlanNetworksTest : public WlanTest {
protected:
    // The WLAN type decides which channels are accepted and whether a scan is allowed. The access
    // type decides the addressee of the network scan: 1 goes to kModule, 2 to kWlanServer.
    ATL::CComPtr<IWlanNetworkOperations2> CreateOperations(long wlanType = 1, long accessType = 1)
    {
        m_configuration = MakeFakeConfiguration(wlanType, accessType);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<IWlanNetworkOperations2>(CLSID_WlanNetworkOperations);
    }

    // The receive time-out of each receive the phone saw.
    std::vector<DWORD> ReceiveTimeouts() const
    {
        std::vector<DWORD> timeouts;
        for (const auto& call : m_phone->Calls(PHONE_CALL_RECEIVE))
            timeouts.push_back(call.record.value[0]);
        return timeouts;
    }
};

// Each call breaks a later rule as well, where it can, so the error shows which check comes first:
// the mode, then the SSID length, then the null result pointer, and the type query last.
TEST_F(WlanNetworksTest, AScanChecksItsArgumentsInOrderBeforeSending)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanNetworks> networks;

    ExpectFailureWithText(kErrScanMode, "scan mode", [&] { return operations->ScanWlanNetworks(4, nullptr, nullptr); });
    ExpectFailureWithText(kErrScanMode, "scan mode", [&] { return operations->ScanWlanNetworks(-1, nullptr, &networks); });
    ExpectFailureWithText(kErrSsIdLength, "32",
                          [&] { return operations->ScanWlanNetworks(0, ATL::CComBSTR(std::wstring(33, L'a').c_str()), nullptr); });
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return operations->ScanWlanNetworks(0, nullptr, nullptr); });
    // No refused argument reached the configuration, so these checks precede the type query.
    EXPECT_EQ(m_configuration->readCalls, 0);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // Changed on the fake that the object already uses: the type is asked for at scan time, not
    // fixed at creation.
    m_configuration->wlanType = 5;
    ExpectFailureWithText(kErrScanOnType5, "type 5", [&] { return operations->ScanWlanNetworks(0, nullptr, &networks); });
    EXPECT_EQ(networks.p, nullptr);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Modes 0, 1, 2 and 3 are sent as 0x04, 0x03, 0x51 and 0x50, so the number cannot be passed
// through as it is. The filter's length byte follows, then its characters.
TEST_F(WlanNetworksTest, AScanRequestCarriesTheModeCodeAndTheFilter)
{
    const struct {
        long mode;
        const wchar_t* filter;
        Bytes payloadAfterTn;
    } cases[] = {
        {0, nullptr, {0x54, 0x08, 0x04, 0x00}},
        {1, L"", {0x54, 0x08, 0x03, 0x00}},
        {2, L"ab", {0x54, 0x08, 0x51, 0x02, 'a', 'b'}},
        {3, L"\x0141x", {0x54, 0x08, 0x50, 0x02, 0x41, 'x'}},  // the low 8 bits of each character
    };
    // Access type 2 makes the WLAN server the addressee, so the replies below must come from it
    // too.
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations(1, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        m_phone->Reset();
        m_phone->AnswerNext(WlanReply(kWlanServer, 0x09, 0x00, {0x00}));
        ATL::CComPtr<IWlanNetworks> networks;
        // A default CComBSTR is a null BSTR while the one made from L"" is empty; both must send a
        // filter length of 0.
        ASSERT_EQ(operations->ScanWlanNetworks(c.mode, c.filter ? ATL::CComBSTR(c.filter) : ATL::CComBSTR(), &networks),
                  S_OK)
            << TakeErrorText();
        EXPECT_EQ(CountOf(networks.p), 0);
        const Bytes frame = m_phone->SentFrames().at(0);
        EXPECT_EQ(frame[3], kWlanServer);
        // Starts at byte 9 to leave out the transaction number in byte 8, since one object makes
        // all four requests.
        EXPECT_EQ(Bytes(frame.begin() + 9, frame.end()), c.payloadAfterTn);
        EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000}));
    }
}

TEST_F(WlanNetworksTest, AScanFillsOneNetworkPerEntry)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    Entry first;
    first.bssId = {0x0A, 0xBC, 0xDE, 0xF0, 0x12, 0x34};
    // All 32 bits set read back as -1, because the getter's long is signed and 32 bits wide on
    // Windows.
    first.basicRates = 0xFFFFFFFF;
    Entry second;
    second.channel = 14;
    second.privacy = 6;
    second.operatingMode = 7;
    // The level is taken as unsigned: 0x80 reads back as 128, not -128.
    second.signal = 0x80;
    // The entry is 24 + 40 = 64 bytes long, so the third network is found only if the reader steps
    // on by the entry's length and not by the 32 characters it keeps.
    second.ssid = std::string(40, 'S');  // only the first 32 are kept
    Entry third;
    // The length argument is needed: without it the std::string itself would end at the zero and
    // the reply would carry just "ab".
    third.ssid = std::string("ab\0cd", 5);  // the text ends at the first zero
    m_phone->AnswerNext(ScanReply({first, second, third}));

    ATL::CComPtr<IWlanNetworks> networks;
    ASSERT_EQ(operations->ScanWlanNetworks(0, nullptr, &networks), S_OK) << TakeErrorText();

    // An assertion, because the items fetched below are used without a further check.
    ASSERT_EQ(CountOf(networks.p), 3);
    ATL::CComPtr<IWlanNetwork> a, b, c;
    networks->get_Item(1, &a);
    networks->get_Item(2, &b);
    networks->get_Item(3, &c);
    EXPECT_EQ(Text(a.p, &IWlanNetwork::get_BssId), "0ABCDEF01234");
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_Channel), 6);
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_BasicDataRates), -1);
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_SupportedDataRates), 0xFFF);
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_SignalLevel), 200);
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_PrivacyMode), 0);
    EXPECT_EQ(Long(a.p, &IWlanNetwork::get_OperatingMode), 1);
    EXPECT_EQ(Text(a.p, &IWlanNetwork::get_SsId), "lab");
    EXPECT_EQ(Long(b.p, &IWlanNetwork::get_Channel), 14);
    EXPECT_EQ(Long(b.p, &IWlanNetwork::get_SignalLevel), 128);
    EXPECT_EQ(Long(b.p, &IWlanNetwork::get_PrivacyMode), 1);
    EXPECT_EQ(Long(b.p, &IWlanNetwork::get_OperatingMode), 0);
    EXPECT_EQ(Text(b.p, &IWlanNetwork::get_SsId), std::string(32, 'S'));
    EXPECT_EQ(Text(c.p, &IWlanNetwork::get_SsId), "ab");
}

// The scan's channel limits depend on the WLAN type and are narrower than the 0 to 199 of the
// network's own setter: 0 is refused on type 1 but accepted on type 10, and 15 is refused on type
// 2 while 36 passes on type 7.
TEST_F(WlanNetworksTest, AValueOutOfRangeEmptiesTheHandedOutCollection)
{
    const struct {
        const char* what;
        long wlanType;
        std::function<void(Entry&)> set;
        HRESULT expected;
    } cases[] = {
        {"channel 15 on type 2", 2, [](Entry& e) { e.channel = 15; }, kErrNetworkValue},
        {"channel 0 on type 1", 1, [](Entry& e) { e.channel = 0; }, kErrNetworkValue},
        {"channel 36 on type 7", 7, [](Entry& e) { e.channel = 36; }, S_OK},
        {"channel 0 on type 10", 10, [](Entry& e) { e.channel = 0; }, S_OK},
        {"channel 200 on type 6", 6, [](Entry& e) { e.channel = 200; }, kErrNetworkValue},
        {"privacy code 7", 1, [](Entry& e) { e.privacy = 7; }, kErrNetworkValue},
        {"operating-mode code 9", 1, [](Entry& e) { e.operatingMode = 9; }, kErrNetworkValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->Reset();
        ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations(c.wlanType);
        // The good entry comes first, so a count of 0 shows that networks already added are
        // removed again, not merely that the bad one was left out.
        Entry good, tested;
        c.set(tested);
        m_phone->AnswerNext(ScanReply({good, tested}));
        ATL::CComPtr<IWlanNetworks> networks;
        SetErrorInfo(0, nullptr);

        EXPECT_EQ(operations->ScanWlanNetworks(0, nullptr, &networks), c.expected);

        // The caller holds a collection even when the scan fails on a value; it is just empty.
        ASSERT_TRUE(networks);
        EXPECT_EQ(CountOf(networks.p), c.expected == S_OK ? 2 : 0);
        if (c.expected != S_OK)
            EXPECT_NE(TakeErrorText().find("resource"), std::string::npos);
    }
}

// Unlike a value out of range, a reply that ends too early leaves the networks already read in the
// collection, though the call fails.
TEST_F(WlanNetworksTest, AScanReadsNoEntryPastTheEndOfTheReply)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    Entry entry;
    // 12 bytes come before the count and each entry takes 27, so byte 14 is the low byte of the
    // first entry's length and the fourth byte from the end is the last SSID's length. The cases
    // change these two.
    const Bytes good = ScanReply({entry, entry});
    const struct {
        const char* what;
        Bytes reply;
        // With a first-entry length of 200 one network is still kept: its own fields are all
        // present, and the length spoils just the step to the second.
        long kept;
    } cases[] = {
        {"three announced, two present", ScanReply({entry, entry}, 0x00, 3), 2},
        {"an SSID longer than the reply", [&] { Bytes b = good; b.back() = 'x'; b[b.size() - 4] = 9; return b; }(), 1},
        {"an entry length past the end", [&] { Bytes b = good; b[14] = 200; return b; }(), 1},
        {"no count", Bytes(good.begin(), good.begin() + 12), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        ATL::CComPtr<IWlanNetworks> networks;
        ExpectFailureWithText(kErrReplyContent, "resource", [&] { return operations->ScanWlanNetworks(0, nullptr, &networks); });
        // Where nothing is kept, the test accepts both an empty collection and none at all.
        if (c.kept > 0)
            EXPECT_EQ(CountOf(networks.p), c.kept);
    }

    ForEachHostileReply(*m_phone, good, [&](const HostileReply&) {
        ATL::CComPtr<IWlanNetworks> networks;
        ExpectFailedWithText(operations->ScanWlanNetworks(0, nullptr, &networks));
    });
}

// Statuses 0x40 and 0x7F mean the same to all four requests, but 0x02 is a known status for scan
// and create and an unknown one for connect and disconnect.
TEST_F(WlanNetworksTest, EachRequestAnswersItsOwnStatusTable)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    const struct {
        const char* what;
        // One above the id of the request: connect sends 0x0A and expects 0x0B.
        BYTE replySubId;
        std::function<HRESULT()> run;
        bool has02;
    } methods[] = {
        {"scan", 0x09, [&] { ATL::CComPtr<IWlanNetworks> n; return operations->ScanWlanNetworks(0, nullptr, &n); }, true},
        {"connect", 0x0B, [&] { return operations->ConnectNetwork(ATL::CComBSTR(L"001122334455")); }, false},
        {"create", 0x0F, [&] { return operations->CreateNetwork(1, 2, 3, 4, 5, ATL::CComBSTR(L"net")); }, true},
        {"disconnect", 0x0D, [&] { return operations->DisconnectNetwork(); }, false},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.what);
        // The extra zero field is the network count when the scan reads it, so one reply shape
        // serves all four requests.
        m_phone->AnswerNext(WlanReply(kModule, m.replySubId, 0x02, {0x00}));
        if (m.has02)
            ExpectFailureWithText(kErrStatus02, "0x02", m.run);
        else
            ExpectFailureWithText(kErrUnknownStatus, "(unknown status code: 0x2)", m.run);
        m_phone->AnswerNext(WlanReply(kModule, m.replySubId, 0x40, {0x00}));
        ExpectFailureWithText(kErrRequestFailed, "failed", m.run);
        m_phone->AnswerNext(WlanReply(kModule, m.replySubId, 0x7F, {0x00}));
        ExpectFailureWithText(kErrUnknownStatus, "(unknown status code: 0x7F)", m.run);
        // This id belongs to another reply, for example 0x09 + 2 = 0x0B, connect's. A status of 0
        // must not make it acceptable.
        m_phone->AnswerNext(WlanReply(kModule, static_cast<BYTE>(m.replySubId + 2), 0x00, {0x00}));
        ExpectFailureWithText(kErrUnexpectedReply, "resource", m.run);
        m_phone->AnswerNext(Frame(kModule, {0x00, 0xF0, 0x17, 0x00}));
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(m.run(), kErrServerCommonError);
        m_phone->AnswerNext(WlanReply(kModule, m.replySubId, 0x00, {0x00}));
        // Success after five failures on the same object shows that a failed exchange leaves
        // nothing behind that blocks the next.
        EXPECT_EQ(m.run(), S_OK) << TakeErrorText();
    }
}

TEST_F(WlanNetworksTest, RequestsWithoutAReplyToDecodeFailOnEveryHostileReply)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    const struct {
        const char* what;
        BYTE replySubId;
        std::function<HRESULT()> run;
    } methods[] = {
        {"connect", 0x0B, [&] { return operations->ConnectNetwork(ATL::CComBSTR(L"001122334455")); }},
        {"create", 0x0F, [&] { return operations->CreateNetwork(1, 2, 3, 4, 5, ATL::CComBSTR(L"net")); }},
        {"disconnect", 0x0D, [&] { return operations->DisconnectNetwork(); }},
    };
    for (const auto& m : methods) {
        SCOPED_TRACE(m.what);
        // A reply cut before its status byte carries no status 0.
        ForEachHostileReply(*m_phone, WlanReply(kModule, m.replySubId, 0x00), [&](const HostileReply& h) {
            const HRESULT hr = m.run();
            // Random bytes may happen to form a reply with status 0, so success is allowed for
            // that kind; any other variant must fail.
            if (SUCCEEDED(hr) && h.kind == HostileReply::Random)
                return;
            ExpectFailedWithText(hr);
        });
    }
}

// The length is checked before the type query and the digits after it, so the two errors share a
// code but differ in what has already happened.
TEST_F(WlanNetworksTest, ConnectSendsTheBssIdAndChecksItsDigitsAfterTheTypeQuery)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    AnswerAllWlanRequests();

    ASSERT_EQ(operations->ConnectNetwork(ATL::CComBSTR(L"0011AAbbccDD")), S_OK) << TakeErrorText();
    // Twelve digits of either case are packed into six bytes. The leading 0x01 is the transaction
    // number.
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x0A, 0x00, 0x11, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{10000}));

    const long queries = m_configuration->readCalls;
    // Thirteen digits and a null BSSID are both refused on length alone, hence the unchanged query
    // count below.
    ExpectFailureWithText(kErrBssId, "BSSID", [&] { return operations->ConnectNetwork(ATL::CComBSTR(L"0011AABBCCDDE")); });
    ExpectFailureWithText(kErrBssId, "BSSID", [&] { return operations->ConnectNetwork(nullptr); });
    EXPECT_EQ(m_configuration->readCalls, queries);
    // Twelve characters pass the length check; the G is found only after one more type query.
    ExpectFailureWithText(kErrBssId, "BSSID", [&] { return operations->ConnectNetwork(ATL::CComBSTR(L"0011AABBCCDG")); });
    EXPECT_EQ(m_configuration->readCalls, queries + 1);

    ASSERT_EQ(operations->DisconnectNetwork(), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PayloadOf(frames[1]), (Bytes{0x03, 0x54, 0x0C, 0x00}));  // the bad digits took number 2
    // Connect waits 10000 for its reply, and disconnect is back at 5000 on the same object.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{10000, 5000}));
}

TEST_F(WlanNetworksTest, AFailedConnectExchangeIsOneUnexpectedFailureWithTheTimeOutPutBack)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    m_phone->NoAnswerNext();
    m_host->ClearLog();

    // Without a reply, connect turns the failure into kErrUnexpected and logs it once. The cause
    // is not passed to the caller.
    ExpectFailureWithText(kErrUnexpected, "", [&] { return operations->ConnectNetwork(ATL::CComBSTR(L"001122334455")); });

    int records = 0;
    for (const auto& record : m_host->LogRecords())
        if (record.text == kConnectFailureText) {
            ++records;
            EXPECT_EQ(record.level, 1);
        }
    EXPECT_EQ(records, 1);
    AnswerAllWlanRequests();
    ASSERT_EQ(operations->DisconnectNetwork(), S_OK);
    // The 5000 after a failed connect shows that the longer time-out is put back on the failure
    // path too; otherwise later requests would wait 10000.
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{10000, 5000}));

    // A scan passes the stream's failure on.
    m_phone->Reset();
    m_phone->NoAnswerNext();
    ATL::CComPtr<IWlanNetworks> networks;
    const HRESULT hr = operations->ScanWlanNetworks(0, nullptr, &networks);
    EXPECT_TRUE(FAILED(hr));
    // The scan has no such translation: it returns the underlying error, and no collection, since
    // no reply arrived to fill one.
    EXPECT_NE(hr, kErrUnexpected);
    EXPECT_EQ(networks.p, nullptr);
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000}));
}

TEST_F(WlanNetworksTest, CreateSendsItsValuesAsTheyComeAndNeedsAnSsId)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    AnswerAllWlanRequests();

    // The values are wider than their fields and are cut without an error: 0x12345 is sent as 23
    // 45, -1 as FF FF, and 0x1FF as FF. The third and fourth take four bytes, so 0x01020304
    // arrives whole and -2 becomes FF FF FF FE.
    ASSERT_EQ(operations->CreateNetwork(0x12345, -1, 0x01020304, -2, 0x1FF, ATL::CComBSTR(L"vx-demo")), S_OK)
        << TakeErrorText();

    Bytes expected{0x01, 0x54, 0x0E, 0x00, 0x23, 0x45, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04,
                   0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x07, 'v', 'x', '-', 'd', 'e', 'm', 'o'};
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), expected);
    // A null SSID and an empty one give the same error, unlike a scan filter, where both mean no
    // filter.
    ExpectFailureWithText(kErrSsIdEmpty, "empty", [&] { return operations->CreateNetwork(0, 0, 0, 0, 0, nullptr); });
    ExpectFailureWithText(kErrSsIdEmpty, "empty",
                          [&] { return operations->CreateNetwork(0, 0, 0, 0, 0, ATL::CComBSTR(L"")); });
    ExpectFailureWithText(kErrSsIdLength, "32", [&] {
        return operations->CreateNetwork(0, 0, 0, 0, 0, ATL::CComBSTR(std::wstring(33, L'n').c_str()));
    });
    ASSERT_EQ(operations->CreateNetwork(0, 0, 0, 0, 0, ATL::CComBSTR(std::wstring(32, L'n').c_str())), S_OK);
    // The accepted calls account for both frames, so the three refused ones sent nothing.
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

// The sub-block is filled with zeros up to the next multiple of 4, and at least one zero is added.
// "a" needs 4 + 1 + 1 = 6 and grows to 8; "abc" needs exactly 8 and still grows to 12. The length
// field includes the zeros.
TEST_F(WlanNetworksTest, TheUserScanFilterTakesItsOwnSubBlock)
{
    const struct {
        const wchar_t* filter;
        Bytes afterCount;  // from byte 12
        BYTE count;
    } cases[] = {
        {nullptr, {}, 0},
        {L"", {}, 0},
        {L"a", {0xF0, 0x00, 0x00, 0x08, 0x01, 'a', 0x00, 0x00}, 1},
        {L"abc", {0xF0, 0x00, 0x00, 0x0C, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x00, 0x00}, 1},
    };
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations(1, 1);
    for (const auto& c : cases) {
        // Traced by size, because the filter may be a null pointer.
        SCOPED_TRACE(c.afterCount.size());
        m_phone->Reset();
        m_phone->AnswerNext(UserScanReply({}));
        ATL::CComPtr<IWlanUserNetworks> networks;
        ASSERT_EQ(operations->ScanWlanUserNetworks(c.filter ? ATL::CComBSTR(c.filter) : ATL::CComBSTR(), &networks), S_OK)
            << TakeErrorText();
        EXPECT_EQ(CountOf(networks.p), 0);
        const Bytes frame = m_phone->SentFrames().at(0);
        EXPECT_EQ(frame[3], kWlanServer);  // whatever the access type
        // Byte 11 counts sub-blocks, so it is 1 for any non-empty filter and 0 for a null or empty
        // one, which sends no sub-block at all.
        Bytes expected{0x00, 0x00, c.count};
        expected.insert(expected.end(), c.afterCount.begin(), c.afterCount.end());
        EXPECT_EQ(Bytes(frame.begin() + 9, frame.end()), expected);
    }

    m_phone->Reset();
    m_phone->AnswerNext(UserScanReply({}));
    ATL::CComPtr<IWlanUserNetworks> networks;
    ASSERT_EQ(operations->ScanWlanUserNetworks(ATL::CComBSTR(std::wstring(32, L'z').c_str()), &networks), S_OK);
    const Bytes frame = m_phone->SentFrames().at(0);
    // The longest filter needs 4 + 1 + 32 = 37 bytes and is filled up to 40, which is the 0x28 in
    // the length field; 0x20 is the text length.
    ASSERT_EQ(frame.size(), 12u + 40u);
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.begin() + 17), (Bytes{0xF0, 0x00, 0x00, 0x28, 0x20}));

    const long queries = m_configuration->readCalls;
    m_phone->Reset();
    ExpectFailureWithText(kErrSsIdLength, "32", [&] {
        return operations->ScanWlanUserNetworks(ATL::CComBSTR(std::wstring(33, L'z').c_str()), &networks);
    });
    // Here the type query comes before the length check, the reverse of ScanWlanNetworks, which
    // refuses a long filter without a query.
    EXPECT_EQ(m_configuration->readCalls, queries + 1);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(operations->ScanWlanUserNetworks(nullptr, nullptr), kErrNullPointer);
}

TEST_F(WlanNetworksTest, AUserScanFillsEachNetworkFromItsInnerSubBlocks)
{
    // Type 7 is needed for channel 36; on type 1 even channel 15 is refused.
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations(7);
    m_phone->AnswerNext(UserScanReply({
        UserNetwork(5, 6, 36,
                    {SsIdInner("lab-5g"), Inner(0xF001, {0x00, 0x1a, 0x2B, 0x3c, 0x4D, 0x5e}),
                     Inner(0xF008, {0x00, 0x6E, 0xC4})}),
        UserNetwork(0, 0, 1, {}),
    }));

    ATL::CComPtr<IWlanUserNetworks> networks;
    ASSERT_EQ(operations->ScanWlanUserNetworks(ATL::CComBSTR(L"lab"), &networks), S_OK) << TakeErrorText();

    ASSERT_EQ(CountOf(networks.p), 2);
    ATL::CComPtr<IWlanUserNetwork> first, second;
    networks->get_Item(1, &first);
    networks->get_Item(2, &second);
    EXPECT_EQ(Long(first.p, &IWlanUserNetwork::get_SignalQuality), 5);
    EXPECT_EQ(Long(first.p, &IWlanUserNetwork::get_SecurityMode), 6);
    EXPECT_EQ(Long(first.p, &IWlanUserNetwork::get_Channel), 36);
    EXPECT_EQ(Text(first.p, &IWlanUserNetwork::get_SsId), "lab-5g");
    // The digits are written in upper case with leading zeros kept: 0x00 gives "00" and 0x1a gives
    // "1A".
    EXPECT_EQ(Text(first.p, &IWlanUserNetwork::get_BssId), "001A2B3C4D5E");
    // Sub-block 0xF008 carries both values: its second byte 0x6E is the percentage 110 and its
    // third, 0xC4, the level 196. 110 is also the highest percentage accepted.
    EXPECT_EQ(Long(first.p, &IWlanUserNetwork::get_SignalLevelPercentage), 110);
    EXPECT_EQ(Long(first.p, &IWlanUserNetwork::get_SignalLevel), 196);

    // Nothing but the fixed fields: no SSID, no BSSID, operating mode as made.
    bool bssIdNull = false;
    EXPECT_EQ(Text(second.p, &IWlanUserNetwork::get_SsId), "");
    EXPECT_EQ(Text(second.p, &IWlanUserNetwork::get_BssId, &bssIdNull), "");
    EXPECT_TRUE(bssIdNull);
    // The same object also answers IWlanNetwork, which gives access to the operating mode that a
    // user scan does not set.
    ATL::CComQIPtr<IWlanNetwork> asNetwork(second);
    ASSERT_TRUE(asNetwork);
    EXPECT_EQ(Long(asNetwork.p, &IWlanNetwork::get_OperatingMode), 1);

    // Clear through the other interface empties the user networks.
    ATL::CComQIPtr<IWlanNetworks> asNetworks(networks);
    ASSERT_TRUE(asNetworks);
    // Clear follows the list last added to, not the interface it is called through, and the scan
    // added user networks.
    ASSERT_EQ(asNetworks->Clear(), S_OK);
    EXPECT_EQ(CountOf(networks.p), 0);
}

TEST_F(WlanNetworksTest, AUserScanReplyItCannotTakeFailsAsItsKindSays)
{
    ATL::CComPtr<IWlanNetworkOperations2> operations = CreateOperations();
    const Bytes good = UserNetwork(1, 1, 1, {SsIdInner("ok")});
    const struct {
        const char* what;
        Bytes reply;
        HRESULT expected;
        // A wrong message hands out no collection, and a bad value empties it. Bad content keeps
        // what was added, including a network whose inner sub-blocks failed, because it was added
        // before they were read. An unknown top-level id adds nothing, so just the good network
        // remains.
        long kept;  // -1: no collection
    } cases[] = {
        {"message 0x02", UserScanReply({good}, 0x02), kErrUnexpectedReply, -1},
        {"the common error reply", Frame(kWlanServer, {0x00, 0xF0, 0x17, 0x00}), kErrUnexpectedReply, -1},
        {"signal quality 6", UserScanReply({good, UserNetwork(6, 0, 1, {})}), kErrNetworkValue, 0},
        {"security mode 7", UserScanReply({good, UserNetwork(0, 7, 1, {})}), kErrNetworkValue, 0},
        {"channel 15", UserScanReply({good, UserNetwork(0, 0, 15, {})}), kErrNetworkValue, 0},
        {"percentage 111", UserScanReply({good, UserNetwork(0, 0, 1, {Inner(0xF008, {0x00, 0x6F, 0xC4})})}),
         kErrNetworkValue, 0},
        {"inner id 0xF002", UserScanReply({good, UserNetwork(0, 0, 1, {Inner(0xF002, {0x00})})}), kErrReplyContent, 2},
        {"top-level id 0xF005", [&] { Bytes n = good; n[1] = 0x05; return UserScanReply({good, n}); }(),
         kErrReplyContent, 1},
        {"an SSID of 40", UserScanReply({good, UserNetwork(0, 0, 1, {SsIdInner(std::string(40, 'q'))})}),
         kErrSsIdLength, 2},
        {"an inner length past the end",
         [&] {
             // The two inner sub-blocks take 6 bytes each, so the ninth byte from the end is the
             // low length byte of the first. 0x40 claims 64 bytes where 12 are left.
             Bytes r = UserScanReply({good, UserNetwork(0, 0, 1, {SsIdInner("a"), SsIdInner("b")})});
             r[r.size() - 9] = 0x40;  // the first inner sub-block's length
             return r;
         }(),
         kErrReplyContent, 2},
        {"more networks announced than sent", [&] { Bytes r = UserScanReply({good}); r[11] = 2; return r; }(),
         kErrReplyContent, 1},
        {"no count", Frame(kWlanServer, {0x00, 0x01, 0x00}), kErrReplyContent, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_phone->AnswerNext(c.reply);
        // A new pointer per case, so a collection from the previous case cannot pass for this
        // one's.
        ATL::CComPtr<IWlanUserNetworks> networks;
        ExpectFailureWithText(c.expected, c.expected == kErrSsIdLength ? "32" : "resource",
                              [&] { return operations->ScanWlanUserNetworks(nullptr, &networks); });
        if (c.kept < 0)
            EXPECT_EQ(networks.p, nullptr);
        else
            EXPECT_EQ(CountOf(networks.p), c.kept);
    }

    // Two networks, one with an SSID and one with a signal sub-block, so that the variants reach
    // both kinds of inner content.
    ForEachHostileReply(*m_phone, UserScanReply({good, UserNetwork(2, 2, 2, {Inner(0xF008, {0, 50, 60})})}),
                        [&](const HostileReply& h) {
                            ATL::CComPtr<IWlanUserNetworks> networks;
                            const HRESULT hr = operations->ScanWlanUserNetworks(nullptr, &networks);
                            // No status byte: a changed byte 10 or 11 may still be a reply it takes.
                            if (SUCCEEDED(hr) && h.kind != HostileReply::Truncated)
                                return;
                            // A truncated reply must fail wherever it is cut; the other kinds must
                            // report an error text if they fail.
                            ExpectFailedWithText(hr);
                        });
}

}  // namespace
}  // namespace wlantest
