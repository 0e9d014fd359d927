// Writing a new device address: the product type read, the host's address writer and the
// Bluetooth-id write.
#include <random>

#include "tests/bluetooth/bt_fixture.h"

using namespace bttest;
using vx::host::AddressWriterCall;
using vx::host::AddressWriterScript;

namespace {

// The casts are needed because these values exceed the positive range of the signed 32-bit
// HRESULT. Their top bit is set, so FAILED is true for each of them.
constexpr HRESULT kErrBadArgument = static_cast<HRESULT>(0x84171001);
constexpr HRESULT kErrBadResult = static_cast<HRESULT>(0x84171004);
constexpr HRESULT kErrIdWriteStatus = static_cast<HRESULT>(0x84171025);
constexpr HRESULT kErrNotReady = static_cast<HRESULT>(0x84171052);
constexpr HRESULT kErrProductTypeStatus = static_cast<HRESULT>(0x840B1200);
constexpr HRESULT kErrLibrary = static_cast<HRESULT>(0x840E0001);

// The product type request as SentFrom9 returns it, that is without the first nine bytes of the
// frame.
const Bytes kTypeRequest = {0x13, 0x02, 0x00};

// Hardware information i is 0xA0 + i.
Bytes HardwareSubBlock()
{
    // The second byte, 0x1C, is the length of the whole sub-block: 4 header bytes, 22 information
    // bytes and 2 fill bytes make 28. Change it together with the loop count below.
    Bytes block = {0x02, 0x1C, 0x00, 0x00};
    for (BYTE i = 0; i < 22; ++i)
        block.push_back(static_cast<BYTE>(0xA0 + i));
    block.insert(block.end(), {0x00, 0x00});
    return block;
}

Bytes ProductTypeReply(BYTE status = 0x00, bool withHardware = true)
{
    // The status lands in byte 10 of the frame and the third value tells whether a sub-block
    // follows: 1 with the hardware block, 0 without it.
    Bytes from9 = {0x14, status, static_cast<BYTE>(withHardware ? 1 : 0)};
    if (withHardware) {
        const Bytes block = HardwareSubBlock();
        from9.insert(from9.end(), block.begin(), block.end());
    }
    return Reply(kInfo, from9);
}

Bytes IdWriteReply(BYTE status = 0x00) { return Reply(kInfo, {0x1A, status, 0x00}); }

// Counts upwards from first: Range(0xA6, 8) gives A6 to AD. The cast makes the values wrap to 0
// after 0xFF.
Bytes Range(BYTE first, size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<BYTE>(first + i));
    return bytes;
}

// Gives each test a fresh object with the default configuration. The object is released before the
// base class tears down, so it does not outlive the phone hook and the host it works with.
class BtAddressWriteTest : public BluetoothTest {
protected:
    HRESULT Write(const wchar_t* address = L"0123456789AB") { return m_bt->WriteDeviceAddress(ATL::CComBSTR(address)); }
    void SetUp() override
    {
        BluetoothTest::SetUp();
        m_bt = Create();
    }
    void TearDown() override
    {
        m_bt.Release();
        BluetoothTest::TearDown();
    }
    ATL::CComPtr<IBluetoothLocals6> m_bt;
};

TEST_F(BtAddressWriteTest, TheIdWriteCarriesTheHostsBytes)
{
    // The answers are queued before the call because the phone takes one from the queue for each
    // request: first the product type reply, then the reply to the id write.
    Answer(ProductTypeReply());
    Answer(IdWriteReply());
    EXPECT_EQ(Write(), S_OK);
    EXPECT_EQ(m_host->SecurityChecks(), 1);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);

    const std::vector<AddressWriterCall> calls = m_host->AddressWriterCalls();
    ASSERT_EQ(calls.size(), 1u);
    // Information byte i is 0xA0 + i, so each value shows its place: bytes 0 and 1 form the word
    // with the high byte first, bytes 2 to 4 are the single values, byte 5 is passed over, and two
    // blocks of eight start at bytes 6 and 14.
    EXPECT_EQ(calls[0].hardwareWord, 0xA0A1);
    EXPECT_EQ(calls[0].values[0], 0xA2);
    EXPECT_EQ(calls[0].values[1], 0xA3);
    EXPECT_EQ(calls[0].values[2], 0xA4);
    EXPECT_EQ(calls[0].productData1, Range(0xA6, 8));
    EXPECT_EQ(calls[0].productData2, Range(0xAE, 8));
    // The text is read in pairs and reversed: 01 23 45 67 89 AB becomes AB 89 67 45 23 01. The sum
    // of the six bytes follows with its high byte first: 1 + 35 + 69 + 103 + 137 + 171 = 516 =
    // 0x0204, so 02 04.
    EXPECT_EQ(calls[0].address, (Bytes{0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x02, 0x04}));
    EXPECT_EQ(calls[0].resultIn, Bytes(8, 0x00));

    // Bytes 0-5 of the host's result, then its bytes 6-7 as the check code (not the sum 0x0204).
    const auto sent = SentFrom9();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], kTypeRequest);
    // The 0x0C is the length of the sub-block: its 4 header bytes plus the 8 bytes of the host's
    // result.
    EXPECT_EQ(sent[1], (Bytes{0x19, 0x00, 0x01, 0x02, 0x0C, 0x00, 0x00, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xC3, 0xD4}));
    EXPECT_EQ(SentResources(), (std::vector<BYTE>{kInfo, kInfo}));
}

TEST_F(BtAddressWriteTest, ABadAddressIsRefusedBeforeTheSecurityCheck)
{
    // Eleven digits, thirteen digits, a letter beyond F and a leading space are refused. The last
    // has the right length of twelve, so the characters have to be tested as well as the length.
    for (const wchar_t* bad : {L"0123456789A", L"0123456789ABC", L"0123456789AG", L"", L" 123456789AB"})
        EXPECT_EQ(Write(bad), kErrBadArgument) << bad;
    EXPECT_EQ(m_bt->WriteDeviceAddress(nullptr), kErrBadArgument);
    EXPECT_EQ(m_host->SecurityChecks(), 0);

    // A refusal by the host's security check is returned unchanged, and it comes before the first
    // frame and before the address writer is called.
    m_host->SetSecurityResult(E_ACCESSDENIED);
    EXPECT_EQ(Write(), E_ACCESSDENIED);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_TRUE(m_host->AddressWriterCalls().empty());
}

TEST_F(BtAddressWriteTest, AWriterThatIsNotReadyWritesNothing)
{
    // VARIANT_TRUE is -1, so the value 1 is not the same as true and is expected to count as not
    // ready, like VARIANT_FALSE.
    for (VARIANT_BOOL ready : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
        ResetPhone();
        AddressWriterScript script;
        script.ready = ready;
        m_host->SetAddressWriter(script);
        Answer(ProductTypeReply());
        EXPECT_EQ(Write(), kErrNotReady);
        // The product type has already been read when readiness is tested, so one request is in
        // the journal, but no id write.
        EXPECT_EQ(SentFrom9(), std::vector<Bytes>{kTypeRequest});
    }
    EXPECT_TRUE(m_host->AddressWriterCalls().empty());
}

TEST_F(BtAddressWriteTest, TheHostsResultArray)
{
    // Each row scripts the array the host's writer fills in, its element type and the writer's own
    // result. An array that is too short or of another element type gives the bad-result code, a
    // failing writer passes its own code on, and extra bytes are accepted.
    const struct {
        const char* name;
        std::vector<unsigned char> result;
        VARTYPE type;
        HRESULT fill;
        HRESULT expected;
    } rows[] = {
        {"seven bytes", Bytes(7, 0x11), VT_UI1, S_OK, kErrBadResult},
        {"no bytes", Bytes(), VT_UI1, S_OK, kErrBadResult},
        {"16-bit elements", Bytes(8, 0x11), VT_I2, S_OK, kErrBadResult},
        {"variants", Bytes(8, 0x11), VT_VARIANT, S_OK, kErrBadResult},
        {"failure", Bytes(8, 0x11), VT_UI1, E_FAIL, E_FAIL},
        {"nine bytes", Range(0x01, 9), VT_UI1, S_OK, S_OK},
    };
    for (const auto& row : rows) {
        // A failing row leaves its id-write reply unused in the queue. Without the reset the next
        // row would get it as the answer to its product type read.
        ResetPhone();
        AddressWriterScript script;
        script.result = row.result;
        script.resultType = row.type;
        script.fillResult = row.fill;
        m_host->SetAddressWriter(script);
        Answer(ProductTypeReply());
        Answer(IdWriteReply());
        EXPECT_EQ(Write(), row.expected) << row.name;
        const auto sent = SentFrom9();
        if (row.expected == S_OK) {
            ASSERT_EQ(sent.size(), 2u);
            // Of the nine bytes 01 to 09 the first eight are sent, after the three request bytes
            // and the four sub-block header bytes.
            EXPECT_EQ(vx::test::BytesAt(sent[1], 7, 8), Range(0x01, 8)) << row.name;
        } else {
            EXPECT_EQ(sent.size(), 1u) << row.name;
        }
    }
}

TEST_F(BtAddressWriteTest, TheAddressWriteServiceIsAskedForOnce)
{
    Answer(ProductTypeReply());
    Answer(IdWriteReply());
    EXPECT_EQ(Write(), S_OK);
    // The service now lacks the interface, yet the second write on the same object must succeed,
    // because the object keeps what it got the first time.
    AddressWriterScript script;
    script.present = false;
    m_host->SetAddressWriter(script);
    Answer(ProductTypeReply());
    Answer(IdWriteReply());
    EXPECT_EQ(Write(), S_OK);

    // A new object meets the service without the interface; a writer without its interfaces.
    ATL::CComPtr<IBluetoothLocals6> other = Create();
    // Clears the four frames of the two successful writes, so the journal below holds only what
    // the new object sends.
    ResetPhone();
    Answer(ProductTypeReply());
    EXPECT_EQ(other->WriteDeviceAddress(ATL::CComBSTR(L"0123456789AB")), E_NOINTERFACE);
    script.present = true;
    script.answersInterfaces = false;
    m_host->SetAddressWriter(script);
    Answer(ProductTypeReply());
    EXPECT_EQ(other->WriteDeviceAddress(ATL::CComBSTR(L"0123456789AB")), E_NOINTERFACE);
    EXPECT_EQ(SentFrom9(), (std::vector<Bytes>{kTypeRequest, kTypeRequest}));
    // Only the two writes of the first object reached the writer. Both attempts of the new object
    // stopped after the product type read.
    EXPECT_EQ(m_host->AddressWriterCalls().size(), 2u);
}

TEST_F(BtAddressWriteTest, TheServersReplies)
{
    vx::test::ExpectFailureWithText(kErrProductTypeStatus, "Information server error: ", [&] {
        Answer(ProductTypeReply(0x01));
        return Write();
    });
    EXPECT_EQ(SentFrom9().size(), 1u);
    ResetPhone();
    // The expected text shows the id and the status of the refused reply, 1A and 01, in
    // hexadecimal.
    vx::test::ExpectFailureWithText(kErrIdWriteStatus, "1a,01", [&] {
        Answer(ProductTypeReply());
        Answer(IdWriteReply(0x01));
        return Write();
    });
    // The last member tells how far the operation gets: 1 means that it ends at the product type
    // read, 2 that the id write went out before the failure.
    const struct {
        const char* name;
        Bytes typeReply;
        Bytes idReply;
        size_t sent;
    } rows[] = {
        {"no hardware sub-block", ProductTypeReply(0x00, false), Bytes(), 1},
        {"common reply to the product type read", CommonError(kInfo), Bytes(), 1},
        {"common reply to the id write", ProductTypeReply(), CommonError(kInfo), 2},
        {"wrong reply id", Reply(kInfo, {0x15, 0x00, 0x00}), Bytes(), 1},
        {"id write answered as a product type read", ProductTypeReply(), ProductTypeReply(), 2},
    };
    for (const auto& row : rows) {
        ResetPhone();
        Answer(row.typeReply);
        // An empty frame would be queued as a request without an answer, so rows that end at the
        // first reply queue nothing more.
        if (!row.idReply.empty())
            Answer(row.idReply);
        EXPECT_EQ(Write(), kErrLibrary) << row.name;
        EXPECT_EQ(SentFrom9().size(), row.sent) << row.name;
    }
}

// Both replies cut at every length, from another resource, and as random bytes: a failure.
TEST_F(BtAddressWriteTest, HostileReplies)
{
    const Bytes type = ProductTypeReply();
    // Starts at 1 because an empty frame stands for no answer at all, which is not a cut reply.
    for (size_t length = 1; length < type.size(); ++length) {
        ResetPhone();
        Answer(Bytes(type.begin(), type.begin() + length));
        EXPECT_TRUE(FAILED(Write())) << length;
        EXPECT_EQ(SentFrom9().size(), 1u) << length;
    }
    // The library's decoder takes an id-write reply without its last fill byte.
    const Bytes id = IdWriteReply();
    // The full reply has 12 bytes, so the lengths tried are 1 to 10; 11 bytes is the form the
    // decoder accepts.
    for (size_t length = 1; length < id.size() - 1; ++length) {
        ResetPhone();
        Answer(type);
        Answer(Bytes(id.begin(), id.begin() + length));
        EXPECT_TRUE(FAILED(Write())) << length;
    }
    // From another resource.
    ResetPhone();
    Answer(Reply(kServer, {0x14, 0x00, 0x00}));
    EXPECT_TRUE(FAILED(Write()));
    ResetPhone();
    Answer(type);
    Answer(Reply(kTunnel, {0x1A, 0x00, 0x00}));
    EXPECT_TRUE(FAILED(Write()));
    // The fixed seed gives the same frames in each run, so a failure can be repeated.
    std::mt19937 random(107);
    for (int i = 0; i < 40; ++i) {
        // Lengths from 4 to 43 bytes, which covers frames shorter than the header as well as
        // longer ones.
        Bytes noise(4 + random() % 40);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        ResetPhone();
        Answer(noise);
        EXPECT_TRUE(FAILED(Write()));
        // Here the noise answers the id write, after a good product type reply has let the
        // operation get that far.
        Answer(type);
        Answer(noise);
        EXPECT_TRUE(FAILED(Write()));
    }
}

}  // namespace
