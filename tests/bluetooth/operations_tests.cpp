// BER test, self-tests, module state, addresses, connections and the unsupported operations.
#include <random>
#include <thread>

#include "tests/bluetooth/bt_fixture.h"

using namespace bttest;

namespace {

// The codes have the top bit set, so each literal is unsigned and too large for the signed
// HRESULT; the cast makes it negative, which is what FAILED tests for.
constexpr HRESULT kErrNullPointer = static_cast<HRESULT>(0x84171000);
constexpr HRESULT kErrBadArgument = static_cast<HRESULT>(0x84171001);
constexpr HRESULT kErrNotSupported = static_cast<HRESULT>(0x84171002);
constexpr HRESULT kErrFailed = static_cast<HRESULT>(0x84171023);
constexpr HRESULT kErrTooShort = static_cast<HRESULT>(0x84171028);
constexpr HRESULT kErrSelftestReply = static_cast<HRESULT>(0x84171029);
constexpr HRESULT kErrStatus11 = static_cast<HRESULT>(0x84171041);
constexpr HRESULT kErrUnexpectedServer = static_cast<HRESULT>(0x8417104B);
constexpr HRESULT kErrNoConnection = static_cast<HRESULT>(0x8417104F);
constexpr HRESULT kErrAlreadyConnected = static_cast<HRESULT>(0x84171053);
constexpr HRESULT kErrCommon = static_cast<HRESULT>(0x8403002E);

// An EKT reply from `resource` whose bytes from 9 on are `from9`.
Bytes Ekt(BYTE resource, const Bytes& from9) { return Reply(resource, from9); }

// A sos BER results reply: status, flag, received, errors, and `extra` from byte 27.
Bytes SosResults(BYTE status, BYTE flag, unsigned received, unsigned errors, const Bytes& extra = {})
{
    // The list begins at byte 9, so status lands at byte 21, flag at 22, received at 23 and 24 and
    // errors at 25 and 26. Both counts go high byte first: 1000 becomes 0x03, 0xE8.
    Bytes from9 = {0x31, 0x00, 0, 0, 0, 0, 0, 0x0E, 0x04, 0x01, 0x00, 0xFC, status, flag,
                   static_cast<BYTE>(received >> 8), static_cast<BYTE>(received), static_cast<BYTE>(errors >> 8),
                   static_cast<BYTE>(errors)};
    // Without `extra` the reply ends at byte 26, the shortest form the result decoder accepts.
    from9.insert(from9.end(), extra.begin(), extra.end());
    return Reply(kTunnel, from9);
}

// Each test queues the phone's replies with Answer, calls the object, then compares the return
// code and the recorded frames. Replies are used up in the order they were queued, so they must
// match the order of the requests an operation sends. Objects made within one test share the same
// phone and its journal.
class BtOperationsTest : public BluetoothTest {
protected:
    // A zos object whose media is active.
    ATL::CComPtr<IBluetoothLocals6> CreateZos(const wchar_t* chip = L"ti")
    {
        // Activation takes two exchanges, answered by 0x04 for the media and 0x0A for the mode.
        // The final reset drops these frames from the journal, so that index 0 is the first frame
        // a test causes itself. EXPECT is used because the ASSERT macros cannot return from a
        // function with a result.
        ATL::CComPtr<IBluetoothLocals6> bt = Create(L"zos", chip);
        Answer(ServerReply(0x04));
        Answer(ServerReply(0x0A));
        EXPECT_EQ(bt->SetOperationMode(3), S_OK);
        ResetPhone();
        return bt;
    }
};

TEST_F(BtOperationsTest, BerStartRequestsOnBothFamilies)
{
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    Answer(TunnelReply());
    EXPECT_EQ(sos->StartBerTest(ATL::CComBSTR(L"0123456789AB"), 1000, 1, 2, 3), S_OK);
    // CreateZos resets the shared phone, which also removes the sos frame sent above; that is why
    // one frame is expected below and it belongs to zos.
    ATL::CComPtr<IBluetoothLocals6> zos = CreateZos();
    Answer(ServerReply(0x0A));
    EXPECT_EQ(zos->StartBerTest(ATL::CComBSTR(L"0123456789ab"), 1000, 1, 2, 3), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    // After four fixed bytes come the six address bytes in text order, the count 1000 as 0x03,
    // 0xE8, and the last three arguments as one byte each. Lower-case digits give the same bytes
    // as upper-case ones.
    EXPECT_EQ(vx::test::BytesAt(frames[0], 9, 15),
              (Bytes{0x09, 0x19, 0x01, 0x25, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x03, 0xE8, 0x01, 0x02, 0x03}));
}

TEST_F(BtOperationsTest, BerStartSosGoldenFrame)
{
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    Answer(TunnelReply());
    EXPECT_EQ(sos->StartBerTest(ATL::CComBSTR(L"0123456789AB"), 1000, 1, 2, 3), S_OK);
    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 32u);
    // The lengths agree with the frame: 0x14 is the 20 bytes from byte 12 to the end, and 0x10 is
    // the 16 bytes from byte 16.
    EXPECT_EQ(vx::test::BytesAt(frames[0], 12, 4), (Bytes{0x18, 0x14, 0x10, 0x00}));
    // 0x0D equals the 13 bytes after it: 0xF3 and 0x25, six of address, two of count and three
    // single arguments. From 0x25 on, the content is the same as in the zos request.
    EXPECT_EQ(vx::test::BytesAt(frames[0], 16, 16), (Bytes{0x00, 0xFC, 0x0D, 0xF3, 0x25, 0x01, 0x23, 0x45, 0x67, 0x89,
                                                          0xAB, 0x03, 0xE8, 0x01, 0x02, 0x03}));
}

TEST_F(BtOperationsTest, BerArgumentsAreCheckedBeforeAnythingIsSent)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"csr");
    // Each row breaks one rule: over twelve digits, a character that is not hexadecimal, an empty
    // or null address, a count outside 1 to 65520, or a fourth or fifth argument outside 0 to 99.
    const struct {
        const wchar_t* address;
        long count, fourth, fifth;
    } rows[] = {
        {L"0123456789ABC", 1000, 0, 0}, {L"0x12", 1000, 0, 0}, {L"", 1000, 0, 0}, {nullptr, 1000, 0, 0},
        {L"12", 0, 0, 0},               {L"12", 65521, 0, 0}, {L"12", 1, 100, 0}, {L"12", 1, 0, 100},
        {L"12", 1, -1, 0},
    };
    for (const auto& row : rows) {
        ATL::CComBSTR address(row.address);
        EXPECT_EQ(bt->StartBerTest(row.address ? address.m_str : nullptr, row.count, 0, row.fourth, row.fifth),
                  kErrBadArgument);
    }
    EXPECT_TRUE(m_phone->SentFrames().empty());
    Answer(TunnelReply());
    Answer(TunnelReply());
    // These two calls sit on the accepted limits, count 1 with 99 and 99, then count 65520 with
    // zeros. They also show that an address of fewer than twelve digits is accepted here, unlike
    // in SetDeviceAddress.
    EXPECT_EQ(bt->StartBerTest(ATL::CComBSTR(L"1"), 1, 0, 99, 99), S_OK);
    EXPECT_EQ(bt->StartBerTest(ATL::CComBSTR(L"12"), 65520, 0, 0, 0), S_OK);
    // The arguments of the next call are valid, so the refusal comes from the host's security
    // result, which is handed back unchanged. The frame count stays at 2, so the check precedes
    // the send.
    m_host->SetSecurityResult(E_ACCESSDENIED);
    EXPECT_EQ(bt->StartBerTest(ATL::CComBSTR(L"12"), 1, 0, 0, 0), E_ACCESSDENIED);
    EXPECT_EQ(m_phone->SentFrames().size(), 2u);
}

TEST_F(BtOperationsTest, BerResultsDecode)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    const Bytes full = SosResults(0, 1, 1000, 5);
    // The rate is a percentage: 5 errors in 1000 give 5 * 100 / 1000 = 0.5. It stays 0 when the
    // flag is 0 or the status is not 0. The third count is read high byte first from bytes 27 and
    // 28, is 0 when they are absent, and is ignored when the flag is 0. Zero received is an error,
    // as there is nothing to divide by. The 26-byte reply lacks the low byte of the error count.
    const struct {
        Bytes reply;
        HRESULT expected;
        long status, flag, third;
        double rate;
    } rows[] = {
        {SosResults(0, 1, 1000, 5), S_OK, 0, 1, 0, 0.5},
        {SosResults(0, 1, 1000, 5, {0x01, 0x02}), S_OK, 0, 1, 0x0102, 0.5},
        {SosResults(0, 0, 1000, 5, {0x01, 0x02}), S_OK, 0, 0, 0, 0.0},
        {SosResults(3, 1, 1000, 5), S_OK, 3, 1, 0, 0.0},
        {SosResults(0, 1, 0, 5), kErrFailed, 0, 0, 0, 0.0},
        {Bytes(full.begin(), full.begin() + 26), kErrTooShort, 0, 0, 0, 0.0},
        {CommonError(kTunnel), kErrCommon, 0, 0, 0, 0.0},
    };
    for (const auto& row : rows) {
        Answer(row.reply);
        ATL::CComPtr<IBtBerTestResults> results;
        EXPECT_EQ(bt->GetBerTestResults(&results), row.expected);
        // A failed call must leave the out pointer null, and the getters below can be reached only
        // with an object.
        if (row.expected != S_OK) {
            EXPECT_FALSE(results);
            continue;
        }
        ASSERT_TRUE(results);
        // The values start at -1, which no row expects, so a getter that leaves its output
        // untouched is noticed.
        long status = -1, flag = -1, third = -1;
        double rate = -1;
        results->get_ResultStatus(&status);
        results->get_ResultFlag(&flag);
        results->get_ThirdCount(&third);
        results->get_BitErrorRate(&rate);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(flag, row.flag);
        EXPECT_EQ(third, row.third);
        EXPECT_DOUBLE_EQ(rate, row.rate);
        EXPECT_EQ(results->get_BitErrorRate(nullptr), kErrNullPointer);
    }
    const auto sent = SentFrom9();
    ASSERT_FALSE(sent.empty());
    // 0x02 equals the two bytes 0xF3 and 0x31 after it, and 0x05 the five from byte 16 up to 0x31.
    // Three zero bytes then pad the frame to 24 bytes, and 0x0C, the twelve bytes from byte 12 to
    // the end, includes them.
    EXPECT_EQ(sent[0], (Bytes{0x30, 0x00, 0x01, 0x18, 0x0C, 0x05, 0x00, 0x00, 0xFC, 0x02, 0xF3, 0x31, 0x00, 0x00, 0x00}));
}

TEST_F(BtOperationsTest, WithoutAnyConfigurationBerRunsOnVariant4)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"", L"");
    Answer(SosResults(0, 1, 100, 1));
    ATL::CComPtr<IBtBerTestResults> results;
    EXPECT_EQ(bt->GetBerTestResults(&results), S_OK);
    long variant = 0;
    EXPECT_EQ(bt->get_Variant(&variant), S_OK);
    EXPECT_EQ(variant, 4);
    // Index 11 from byte 9 is byte 20 of the frame. Variant 4 puts 0x27 there, where the sos
    // object with the ti chip sends 0x31.
    EXPECT_EQ(SentFrom9()[0][11], 0x27);
}

TEST_F(BtOperationsTest, SelftestsWithTheDefaultMask)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    // The last byte, at 22, carries the results, one bit per test from the lowest up. 0x05 is
    // binary 0101, so the four results are 1, 0, 1, 0 in the order of the names.
    Bytes from9 = {0x31, 0x00, 0, 0, 0, 0, 0, 0x0E, 0x04, 0x01, 0x00, 0xFC, 0x00, 0x05};
    Answer(Reply(kTunnel, from9));
    ATL::CComPtr<IBtSelftests> tests;
    ASSERT_EQ(bt->PerformSelftests(&tests), S_OK);
    long count = 0;
    EXPECT_EQ(tests->get_Count(&count), S_OK);
    ASSERT_EQ(count, 4);
    const wchar_t* names[] = {L"ST_DATA_RAM", L"ST_FLASH", L"ST_ASIC_REG_ACCESS", L"ST_STAN_HARMONIC_ALIGNMENT"};
    for (long i = 0; i < 4; ++i) {
        ATL::CComPtr<IBtSelftest> test;
        ASSERT_EQ(tests->get_Item(i, &test), S_OK);
        ATL::CComBSTR name;
        long result = -1;
        test->get_Name(&name);
        test->get_Result(&result);
        EXPECT_EQ(std::wstring(name), names[i]);
        EXPECT_EQ(result, (0x05 >> i) & 1);
        // The items are not automation objects, so asking one for IDispatch has to fail.
        ATL::CComPtr<IDispatch> dispatch;
        EXPECT_EQ(test->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);
    }
    ATL::CComPtr<IBtSelftest> none;
    // The index starts at 0, so 4 is just past the end and -1 just before the start. Both calls
    // leave `none` null, which lets the same pointer be passed twice.
    EXPECT_EQ(tests->get_Item(4, &none), E_INVALIDARG);
    EXPECT_EQ(tests->get_Item(-1, &none), E_INVALIDARG);
    ATL::CComPtr<IUnknown> enumerator;
    EXPECT_EQ(tests->get__NewEnum(&enumerator), kErrNotSupported);

    Answer(Reply(kTunnel, {0x0A, 0x00}));  // the wrong reply: rejected, the time-out restored
    ATL::CComPtr<IBtSelftests> rejected;
    EXPECT_EQ(bt->PerformSelftestsKind18(&rejected), kErrSelftestReply);
    EXPECT_FALSE(rejected);
    const auto sent = SentFrom9();
    ASSERT_EQ(sent.size(), 2u);
    // The mask 0x0F has four bits set, which matches the four tests listed above.
    EXPECT_EQ(vx::test::BytesAt(sent[0], 7, 8), (Bytes{0x00, 0xFC, 0x05, 0xF3, 0x01, 0x00, 0x0F, 0x00}));
    // Kind 18 is sent as 0x12 in the place of 0x01, with zeros where the default request has its
    // mask.
    EXPECT_EQ(vx::test::BytesAt(sent[1], 7, 8), (Bytes{0x00, 0xFC, 0x05, 0xF3, 0x12, 0x00, 0x00, 0x00}));
    EXPECT_EQ(ReceiveTimeouts(), (std::vector<DWORD>{5000, 5000}));

    // Restored afterwards: the next operation receives with the stream's own time-out again.
    Answer(TunnelReply());
    EXPECT_EQ(bt->SetRfOff(0), S_OK);
    EXPECT_EQ(ReceiveTimeouts().back(), 5000u);

    Answer(Reply(kTunnel, {0x31, 0x00}));  // too short for the result bytes
    ATL::CComPtr<IBtSelftests> shortReply;
    EXPECT_EQ(bt->PerformSelftests(&shortReply), kErrTooShort);
}

TEST_F(BtOperationsTest, ModuleStateAndTheInitialisationWait)
{
    ATL::CComPtr<IBluetoothLocals6> bt = CreateZos();
    const Bytes kInitialised = {0x00, 0x00, 0x10, 0xD7, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0B, 0x19, 0x00, 0x00, 0xFD};
    // The outputs are written only when an object was returned; otherwise they keep the values of
    // the previous call.
    auto read = [&](long timeoutMs, long* status, long* state) {
        ATL::CComPtr<IBtModuleStateInfo> info;
        const HRESULT hr = bt->WaitForBtModuleInitialized(timeoutMs, &info);
        if (info) {
            info->get_Status(status);
            info->get_ModuleState(state);
        }
        return hr;
    };
    long status = -1, state = -1;

    // State 0, then the indication during the wait.
    Answer(Ekt(0x80, {0x1B, 0x00, 0x00, 0x00}));
    // The delay lets the call below read state 0 and start waiting before the indication fires.
    // The checks up to the join must not be ASSERTs: an early return would destroy a thread that
    // is still joinable, which ends the process.
    std::thread fire([&] {
        Sleep(200);
        m_host->FireIndication(kInitialised, 0xD7);
    });
    const DWORD start = GetTickCount();
    EXPECT_EQ(read(5000, &status, &state), S_OK);
    fire.join();
    // Finishing well below the 5000 ms limit shows that the indication ended the wait and not the
    // time-out. The unsigned subtraction stays right even if the tick count wraps.
    EXPECT_LT(GetTickCount() - start, 4000u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(state, 1);

    // An indication before the call does not end the wait; no indication: read again, status 5.
    m_host->FireIndication(kInitialised, 0xD7);
    Answer(Ekt(0x80, {0x1B, 0x00, 0x07, 0x08}));
    Answer(Ekt(0x80, {0x1B, 0x02, 0x07, 0x08}));
    EXPECT_EQ(read(50, &status, &state), S_OK);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(state, 2);

    Answer(Ekt(0x80, {0x1B, 0x03, 0x00, 0x00}));
    // State 3 is reported from a single read, with no wait even though the time-out is -1.
    EXPECT_EQ(read(-1, &status, &state), S_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(state, 3);

    // The 0xF0 replies are told apart by their second byte: 0x14 and 0x01 give one code, 0x17 the
    // common error. Any other first byte than 0x1B is an unexpected answer, and a 0x1B reply needs
    // four bytes from byte 9 on.
    const struct {
        Bytes reply;
        HRESULT expected;
    } failures[] = {
        {Ekt(0x80, {0xF0, 0x14}), kErrStatus11},        {Ekt(0x80, {0xF0, 0x01}), kErrStatus11},
        {Ekt(0x80, {0xF0, 0x17}), kErrCommon},          {Ekt(0x80, {0x1C, 0x00, 0x00, 0x00}), kErrUnexpectedServer},
        {Ekt(0x80, {0x1B, 0x00, 0x00}), kErrTooShort},
    };
    for (const auto& row : failures) {
        Answer(row.reply);
        ATL::CComPtr<IBtModuleStateInfo> info;
        EXPECT_EQ(bt->WaitForBtModuleInitialized(0, &info), row.expected);
        EXPECT_FALSE(info);
    }
    const auto frames = m_phone->SentFrames();
    ASSERT_FALSE(frames.empty());
    // Byte 3 carries the resource, the same 0x80 the replies were built with. The request itself
    // is the single byte 0x1A after the nine leading bytes, and 0x1B answers it.
    EXPECT_EQ(frames[0][3], 0x80);
    EXPECT_EQ(frames[0][9], 0x1A);
    EXPECT_EQ(frames[0].size(), 10u);

    // sos: nothing sent, the defaults.
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    // The zos reads above are still in the shared journal and must go before the check that sos
    // sends nothing.
    ResetPhone();
    ATL::CComPtr<IBtModuleStateInfo> info;
    EXPECT_EQ(sos->WaitForBtModuleInitialized(0, &info), S_OK);
    ASSERT_TRUE(info);
    // The variables still hold 1 and 3 from the last zos read, so the expected 0 and 1 can come
    // only from this object.
    info->get_Status(&status);
    info->get_ModuleState(&state);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(info->get_InitFailReason(nullptr), kErrNullPointer);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(BtOperationsTest, DeviceAddressReads)
{
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    // The address is the last six bytes, 22 to 27, and is turned into text in the order received,
    // without reversal. 0x0A equals the ten bytes after it.
    const Bytes event = {0x31, 0x00, 0, 0, 0, 0, 0, 0x0E, 0x0A, 0x01, 0x09, 0x10, 0x00,
                         0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB};
    Answer(Reply(kTunnel, event));
    ATL::CComBSTR address;
    EXPECT_EQ(sos->ReadDeviceAddress(&address), S_OK);
    EXPECT_EQ(std::wstring(address), L"563412EFCDAB");
    // The acknowledgement first, then the event.
    Answer(Acknowledgement(), Reply(kTunnel, event));
    // The same text is expected again, so the old string is freed first; otherwise it could hide a
    // call that wrote nothing, and overwriting its pointer would leak it.
    address.Empty();
    EXPECT_EQ(sos->ReadDeviceAddress(&address), S_OK);
    EXPECT_EQ(std::wstring(address), L"563412EFCDAB");
    // Dropping one byte cuts the address to five bytes, which is refused instead of being returned
    // in part.
    Answer(Reply(kTunnel, Bytes(event.begin(), event.end() - 1)));
    EXPECT_EQ(sos->ReadDeviceAddress(&address), kErrTooShort);
    EXPECT_EQ(sos->ReadDeviceAddress(nullptr), kErrNullPointer);

    ATL::CComPtr<IBluetoothLocals6> zos = CreateZos();
    // In a zos reply the value at byte 13 must be 1 and the one at byte 11 must be 0, and each has
    // its own error code. The address follows in bytes 14 to 19. A first byte other than 0x0A is
    // rejected as well.
    const struct {
        Bytes reply;
        HRESULT expected;
    } rows[] = {
        {Reply(kServer, {0x0A, 0x00, 0x00, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}), S_OK},
        {Reply(kServer, {0x0A, 0x00, 0x00, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}),
         static_cast<HRESULT>(0x84171025)},
        {Reply(kServer, {0x0A, 0x00, 0x03, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}),
         static_cast<HRESULT>(0x84171033)},
        {Reply(kServer, {0x0A, 0x00, 0x00, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55}), kErrTooShort},
        {Reply(kServer, {0x0B, 0x00, 0x00}), static_cast<HRESULT>(0x84171004)},
        {CommonError(kServer), kErrCommon},
    };
    for (const auto& row : rows) {
        ResetPhone();
        Answer(ServerReply(0x04));  // the media, cleared by every read
        Answer(row.reply);
        address.Empty();
        EXPECT_EQ(zos->ReadDeviceAddress(&address), row.expected);
        if (row.expected == S_OK) {
            EXPECT_EQ(std::wstring(address), L"112233445566");
        }
        // The media request goes out first, so the address request is the last frame.
        EXPECT_EQ(SentFrom9().back(), (Bytes{0x09, 0x19, 0x31}));
    }
}

TEST_F(BtOperationsTest, QueryAndSetDeviceAddressMessages)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    // Here the status is at byte 11 and must be 1; the address fills bytes 16 to 21, after four
    // bytes that are not part of it.
    Answer(Ekt(kInfo, {0x18, 0x00, 0x01, 0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03}));
    ATL::CComBSTR address;
    EXPECT_EQ(bt->QueryDeviceAddress(&address), S_OK);
    EXPECT_EQ(std::wstring(address), L"ABCDEF010203");
    Answer(Ekt(kInfo, {0x1A, 0x00}));
    EXPECT_EQ(bt->SetDeviceAddress(ATL::CComBSTR(L"0123456789ab")), S_OK);
    const auto sent = SentFrom9();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (Bytes{0x17, 0x01, 0x00}));
    // 0x06 equals the length of the address, and 0x0C the twelve bytes from byte 12 to the end,
    // including the two zeros that pad the frame to 24 bytes.
    EXPECT_EQ(sent[1], (Bytes{0x19, 0x00, 0x01, 0x01, 0x0C, 0x00, 0x06, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x00, 0x00}));

    // The two replies use opposite status values: a query succeeds with 1 at byte 11, a set with 0
    // at byte 10. The query's identifier and status are checked before its length, so these
    // three-byte replies give their own errors and not the one for a short reply.
    Answer(Ekt(kInfo, {0x18, 0x00, 0x00}));
    EXPECT_EQ(bt->QueryDeviceAddress(&address), static_cast<HRESULT>(0x84171025));
    Answer(Ekt(kInfo, {0x18, 0x00, 0x01, 0, 0}));
    EXPECT_EQ(bt->QueryDeviceAddress(&address), kErrTooShort);
    Answer(Ekt(kInfo, {0x19, 0x00, 0x01}));
    EXPECT_EQ(bt->QueryDeviceAddress(&address), kErrUnexpectedServer);
    Answer(Ekt(kInfo, {0x1A, 0x01}));
    EXPECT_EQ(bt->SetDeviceAddress(ATL::CComBSTR(L"0123456789ab")), static_cast<HRESULT>(0x84171025));
    Answer(Ekt(kInfo, {0x1B, 0x00}));
    EXPECT_EQ(bt->SetDeviceAddress(ATL::CComBSTR(L"0123456789ab")), kErrUnexpectedServer);
    // A reply that ends before its status byte is not taken as status 0.
    Answer(Ekt(kInfo, {0x1A}));
    EXPECT_EQ(bt->SetDeviceAddress(ATL::CComBSTR(L"0123456789ab")), kErrTooShort);
    const size_t sentBefore = m_phone->SentFrames().size();
    // Setting needs exactly twelve hexadecimal digits: eleven, thirteen and a `G` are all refused,
    // as is null, and none of them adds a frame to the journal.
    for (const wchar_t* bad : {L"0123456789a", L"0123456789abc", L"0123456789aG"})
        EXPECT_EQ(bt->SetDeviceAddress(ATL::CComBSTR(bad)), kErrBadArgument);
    EXPECT_EQ(bt->SetDeviceAddress(nullptr), kErrBadArgument);
    EXPECT_EQ(m_phone->SentFrames().size(), sentBefore);
}

// Closing the audio link may fail in the stream itself; the connection is closed all the same,
// so the next open is not refused as already connected.
TEST_F(BtOperationsTest, ConnectionIsClosedWhenItsAudioLinkCannotBe)
{
    ATL::CComPtr<IBluetoothLocals6> bt = CreateZos();
    // Opening with 0x11 takes two exchanges, the connection answered by 0x20 and then the audio
    // link answered by 0x10, each with its own handle. Opening with 0x05, as below, takes only the
    // first.
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x20, 0x01, 0x12, 0x34}));
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x10, 0x01, 0x56, 0x78}));
    ASSERT_EQ(bt->OpenConnection(0x11, 1, nullptr, ATL::CComBSTR(L"0123456789AB")), S_OK);

    ResetPhone();
    // Only the first send fails. It gets no reply, so the single one queued next belongs to the
    // connection's close.
    m_phone->FailCall(PHONE_CALL_SEND, E_ABORT, 1);
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x24, 0x01}));
    // The error of the first step is returned even though the second one succeeds.
    EXPECT_EQ(bt->CloseConnection(), E_ABORT);
    const auto sent = SentFrom9();  // the failed send is in the journal too
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][2], 0x11);  // the audio link's close
    EXPECT_EQ(sent[1][2], 0x23);  // the connection's close

    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x20, 0x01, 0x12, 0x34}));
    EXPECT_EQ(bt->OpenConnection(0x05, 1, nullptr, ATL::CComBSTR(L"0123456789AB")), S_OK);
}

TEST_F(BtOperationsTest, ConnectionsOpenAndClose)
{
    ATL::CComPtr<IBluetoothLocals6> sos = Create(L"sos", L"ti");
    EXPECT_EQ(sos->OpenConnection(0x05, 1, ATL::CComBSTR(L"pin"), ATL::CComBSTR(L"0123456789AB")), kErrNotSupported);
    // Deactivating sos succeeds without traffic, unlike zos at the end of this test.
    EXPECT_EQ(sos->Deactivate(), S_OK);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    ATL::CComPtr<IBluetoothLocals6> bt = CreateZos();
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x20, 0x01, 0x12, 0x34}));
    EXPECT_EQ(bt->OpenConnection(0x05, 0x0102, ATL::CComBSTR(L"ab"), ATL::CComBSTR(L"0123456789AB")), S_OK);
    // The repeated open is refused from the object's own state, so the journal below still holds
    // one frame.
    EXPECT_EQ(bt->OpenConnection(0x05, 0x0102, ATL::CComBSTR(L"ab"), ATL::CComBSTR(L"0123456789AB")),
              kErrAlreadyConnected);
    auto sent = SentFrom9();
    ASSERT_EQ(sent.size(), 1u);
    // The string argument is sent as a length byte, 0x02, followed by one byte for each character.
    EXPECT_EQ(sent[0], (Bytes{0x09, 0x19, 0x1F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01,
                              0x02, 0x05, 0x02, 'a', 'b'}));

    // No audio link: the close request is still sent.
    ResetPhone();
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x24, 0x01}));
    EXPECT_EQ(bt->CloseConnection(), kErrNoConnection);
    sent = SentFrom9();
    ASSERT_EQ(sent.size(), 1u);
    // The request repeats the address given to the open and ends with the handle 0x12, 0x34 from
    // its reply, so the object has to keep both while connected.
    EXPECT_EQ(sent[0], (Bytes{0x09, 0x19, 0x23, 0x01, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0x12, 0x34}));

    // The connection status table.
    const struct {
        BYTE status;
        unsigned long expected;
    } rows[] = {{0x0B, 0x8417104D}, {0x0C, 0x84171050}, {0x11, 0x84171051}, {0xF4, 0x8417104E}, {0x00, 0x8417104C}};
    for (const auto& row : rows) {
        Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x20, row.status, 0x00, 0x01}));
        EXPECT_EQ(bt->OpenConnection(0x05, 1, nullptr, ATL::CComBSTR(L"0123456789AB")),
                  static_cast<HRESULT>(row.expected));
    }
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x21, 0x01, 0x00, 0x01}));
    EXPECT_EQ(bt->OpenConnection(0x05, 1, nullptr, ATL::CComBSTR(L"0123456789AB")), kErrUnexpectedServer);
    Answer(Ekt(kServer, {0x0A, 0x00, 0x00, 0x20, 0x01}));  // no handle
    EXPECT_EQ(bt->OpenConnection(0x05, 1, nullptr, ATL::CComBSTR(L"0123456789AB")), kErrTooShort);
    ResetPhone();
    EXPECT_EQ(bt->OpenConnection(0x05, 1, nullptr, ATL::CComBSTR(L"0123456789")), kErrBadArgument);
    // The length is sent in a single byte, so 255 characters is the most it can express and 256
    // must be refused before sending.
    EXPECT_EQ(bt->OpenConnection(0x05, 1, ATL::CComBSTR(std::wstring(256, L'x').c_str()),
                                 ATL::CComBSTR(L"0123456789AB")),
              kErrBadArgument);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // Deactivate on zos with the media still active.
    Answer(ServerReply(0x0A));
    EXPECT_EQ(bt->SetOperationMode(3), S_OK);
    Answer(ServerReply(0x06, 1));
    EXPECT_EQ(bt->Deactivate(), S_OK);
    EXPECT_EQ(SentFrom9().back(), (Bytes{0x05, 0x19}));
}

TEST_F(BtOperationsTest, UnsupportedOperationsSendNothing)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create();
    long value = 0;
    ATL::CComBSTR text;
    VARIANT v;
    VariantInit(&v);
    // The braces run the calls in order, and the codes are compared afterwards. The null string
    // and the empty variant also give the unsupported code, so no argument error takes its place.
    const HRESULT results[] = {
        bt->GetScanMode(&value),     bt->SetScanMode(1),          bt->GetChannel(&value),
        bt->SetChannel(1),           bt->SetRxState(1, 2),        bt->SetTxParam(1, 2),
        bt->PresetProductInfo(text), bt->ReadProductInfo(&text),  bt->WriteProductInfo(text),
        bt->GetUseTraceUart(&value), bt->SetUseTraceUart(1),      bt->ReadSoftwareInfo(&text),
        bt->GetSelftestNames(&v),    bt->StartDeviceDiscovery(1), bt->WriteEepromData(0, v),
        bt->ReadEepromData(0, 1, &v),
    };
    for (HRESULT hr : results)
        EXPECT_EQ(hr, kErrNotSupported);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Every reply cut at every length: a failure, no object handed out.
TEST_F(BtOperationsTest, HostileRepliesToTheResultRequests)
{
    ATL::CComPtr<IBluetoothLocals6> bt = Create(L"sos", L"ti");
    const Bytes results = SosResults(0, 1, 1000, 5, {0x00, 0x01});
    // A BER result needs bytes 0 to 26, so every length up to 26 is incomplete.
    for (size_t length = 1; length < 27; ++length) {
        Answer(Bytes(results.begin(), results.begin() + length));
        ATL::CComPtr<IBtBerTestResults> out;
        EXPECT_TRUE(FAILED(bt->GetBerTestResults(&out))) << length;
        EXPECT_FALSE(out);
        // From 23 bytes on, the same reply is long enough for the self-tests and would no longer
        // have to fail.
        if (length < 23) {  // the self-test result bytes end at byte 22
            Answer(Bytes(results.begin(), results.begin() + length));
            ATL::CComPtr<IBtSelftests> tests;
            EXPECT_TRUE(FAILED(bt->PerformSelftests(&tests))) << length;
            EXPECT_FALSE(tests);
        }
        Answer(Bytes(results.begin(), results.begin() + length));
        ATL::CComBSTR address;
        EXPECT_TRUE(FAILED(bt->ReadDeviceAddress(&address))) << length;
        // The cap of 21 keeps this reply one byte short of the 22 that a full address answer
        // takes.
        Answer(Bytes(results.begin(), results.begin() + std::min<size_t>(length, 21)));
        EXPECT_TRUE(FAILED(bt->QueryDeviceAddress(&address))) << length;
    }
    // The fixed seed gives the same byte sequences on every run, so a failure can be repeated.
    std::mt19937 random(25);
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 4 to 43 bytes, on both sides of the 27 a BER result needs.
        Bytes noise(4 + random() % 40);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        Answer(noise);
        ATL::CComPtr<IBtBerTestResults> out;
        // The return codes are not compared, here or for the self-tests; the calls only have to
        // come back. Any object they do hand out is released by its smart pointer.
        bt->GetBerTestResults(&out);
        Answer(noise);
        ATL::CComPtr<IBtSelftests> tests;
        bt->PerformSelftests(&tests);
    }
}

}  // namespace
