// The transmitter's test modes: the exact request of each start and of the stop, and the checks
// that stop a start before anything is sent.
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

// Runs the transmitter against a simulated phone and compares the frames it sent, byte for byte,
// with the expected request. Parameters come either from the transmitter's own parameter object
// or, for values such an object might refuse, from the fake built here. A test has the phone
// answer requests, makes the call and then reads the recorded frames. Each payload begins with a
// transaction number counted per transmitter from 1, so the expected bytes depend on how many
// calls came before.
ATL::CComPtr<CFakeTxPerParameters> FakeParameters()
{
    return ATL::CComPtr<CFakeTxPerParameters>(new CFakeTxPerParameters());
}

// Uses a non-default value for each parameter, so a field that was dropped or left at its default
// would change the bytes.
TEST_F(WlanTest, StartTxPerSendsEveryParameterCoded)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxPerParameters> parameters;
    ASSERT_EQ(tx->CreateTxPerParameters(&parameters), S_OK);
    ASSERT_EQ(parameters->put_Channel(14), S_OK);
    ASSERT_EQ(parameters->put_DataRate(14), S_OK);
    ASSERT_EQ(parameters->put_PreambleMode(1), S_OK);
    ASSERT_EQ(parameters->put_PacketLength(2304), S_OK);
    // Four different bytes reveal the byte order: the request carries 01 02 03 04, most
    // significant byte first.
    ASSERT_EQ(parameters->put_PacketInterval(0x01020304), S_OK);
    // A negative count is not refused; -2 goes out as its two's complement bytes FF FF FF FE.
    ASSERT_EQ(parameters->put_NumberOfFrames(-2), S_OK);
    ASSERT_EQ(parameters->put_DestinationMacAddress(ATL::CComBSTR(L"0A1b2C3d4E5f")), S_OK);
    ASSERT_EQ(parameters->put_SequenceNumberingMode(1), S_OK);
    ASSERT_EQ(parameters->put_TestLoopType(2), S_OK);
    ASSERT_EQ(parameters->put_CarrierSuppressionMode(1), S_OK);

    ASSERT_EQ(tx->StartTxPer(parameters), S_OK) << TakeErrorText();

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][3], kModule);
    // After the transaction number and the two bytes 54 2E come channel 14, rate code 2C, preamble
    // code 0C, length 09 00 (2304), interval, frame count and the six address bytes. The last
    // three bytes are the codes for sequence numbering 1, test loop 2 and carrier suppression 1.
    const Bytes expected = {0x01, 0x54, 0x2E, 14,   0x2C, 0x0C, 0x09, 0x00, 0x01, 0x02, 0x03, 0x04, 0xFF,
                            0xFF, 0xFF, 0xFE, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x0A, 0x52, 0x21};
    EXPECT_EQ(PayloadOf(frames[0]), expected);
}

TEST_F(WlanTest, StartTxPerWithANewParameterObjectSendsItsDefaults)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IWlanTxPerParameters> parameters;
    ASSERT_EQ(tx->CreateTxPerParameters(&parameters), S_OK);

    ASSERT_EQ(tx->StartTxPer(parameters), S_OK) << TakeErrorText();

    // With nothing set, the request carries channel 1, the code for rate 0, length 03 E8 (1000),
    // interval 0, 1000 frames and an all-zero address.
    const Bytes expected = {0x01, 0x54, 0x2E, 0x01, 0x0D, 0x0B, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x14, 0x20};
    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), expected);
}

// Values the transmitter itself rejects, whatever the parameter object accepted.
TEST_F(WlanTest, StartTxPerRejectsWhatItCannotSendAndSendsNothing)
{
    struct Case {
        const char* what;
        void (*set)(CFakeTxPerParameters&);
        HRESULT expected;
        const char* text;
    };
    // Numeric cases sit just outside the accepted range: channels 1 to 14, lengths up to 2304,
    // rates 0 to 14. The address must be exactly twelve hexadecimal digits, so one short, one
    // long, one with a G and an empty one all fail. When the getters fail, the caller sees the
    // channel error rather than a separate getter error.
    const Case cases[] = {
        {"channel 0", [](CFakeTxPerParameters& p) { p.channel = 0; }, kErrChannel, "channel"},
        {"channel 15", [](CFakeTxPerParameters& p) { p.channel = 15; }, kErrChannel, "channel"},
        {"packet length 2305", [](CFakeTxPerParameters& p) { p.packetLength = 2305; }, kErrPacketLength, "packet"},
        {"negative packet length", [](CFakeTxPerParameters& p) { p.packetLength = -1; }, kErrPacketLength, "packet"},
        {"data rate 15", [](CFakeTxPerParameters& p) { p.dataRate = 15; }, kErrDataRate, "data rate"},
        {"data rate -1", [](CFakeTxPerParameters& p) { p.dataRate = -1; }, kErrDataRate, "data rate"},
        {"preamble 2", [](CFakeTxPerParameters& p) { p.preambleMode = 2; }, kErrPreambleMode, "preamble"},
        {"address of 11", [](CFakeTxPerParameters& p) { p.destinationMacAddress = L"00112233445"; }, kErrMacAddress,
         "MAC address"},
        {"address of 13", [](CFakeTxPerParameters& p) { p.destinationMacAddress = L"0011223344556"; },
         kErrMacAddress, "MAC address"},
        {"address with G", [](CFakeTxPerParameters& p) { p.destinationMacAddress = L"00112233445G"; },
         kErrMacAddress, "MAC address"},
        {"empty address", [](CFakeTxPerParameters& p) { p.destinationMacAddress.clear(); }, kErrMacAddress,
         "MAC address"},
        {"sequence numbering 2", [](CFakeTxPerParameters& p) { p.sequenceNumberingMode = 2; },
         kErrSequenceNumbering, "sequence numbering"},
        {"test loop 3", [](CFakeTxPerParameters& p) { p.testLoopType = 3; }, kErrTestLoopType, "test loop"},
        {"carrier suppression 2", [](CFakeTxPerParameters& p) { p.carrierSuppressionMode = 2; },
         kErrCarrierSuppression, "carrier suppression"},
        {"getters that all fail", [](CFakeTxPerParameters& p) { p.gettersFail = true; }, kErrChannel, "channel"},
    };
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each case keeps the previous bad value from causing the next failure.
        ATL::CComPtr<CFakeTxPerParameters> parameters = FakeParameters();
        c.set(*parameters);
        ExpectFailureWithText(c.expected, c.text, [&] { return tx->StartTxPer(parameters); });
    }
    // Checked once after the loop, because no case may have sent a frame.
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

// Shows that the two kinds of rejection differ in their effect on the counter. The channel is
// checked before a number is taken, while a bad data rate is found only after one has been used.
TEST_F(WlanTest, AFieldThatCannotBeCodedStillUsesATransactionNumber)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<CFakeTxPerParameters> badRate = FakeParameters();
    badRate->dataRate = 15;
    ATL::CComPtr<CFakeTxPerParameters> badChannel = FakeParameters();
    badChannel->channel = 15;

    ASSERT_EQ(tx->StopTx(), S_OK);
    ASSERT_EQ(tx->StartTxPer(badRate), kErrDataRate);
    ASSERT_EQ(tx->StartTxPer(badChannel), kErrChannel);  // an argument check takes none
    ASSERT_EQ(tx->StopTx(), S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][8], 1);
    // The first stop used 1, the bad rate used up 2 without sending, and the bad channel used
    // none, so the second stop carries 3.
    EXPECT_EQ(frames[1][8], 3);
}

TEST_F(WlanTest, ANullParameterObjectIsRejected)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();

    EXPECT_EQ(tx->StartTxPer(nullptr), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(WlanTest, EveryDataRateHasItsCodeInTheContinuousWaveRequest)
{
    // Indexed by data rate. The codes are not contiguous: rates 0 to 6 map to 0D to 13, then rate
    // 7 jumps to 25 and rate 14 ends at 2C.
    const BYTE codes[] = {0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x25,
                          0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C};
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    for (long rate = 0; rate < 15; ++rate)
        ASSERT_EQ(tx->StartTxContinuousWave(5, rate, 0), S_OK) << rate;

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 15u);
    // One transmitter sends all fifteen requests, so the request for rate 0 has transaction number
    // 1 and the one for rate 14 has 15.
    for (size_t rate = 0; rate < 15; ++rate)
        EXPECT_EQ(PayloadOf(frames[rate]),
                  (Bytes{static_cast<BYTE>(rate + 1), 0x54, 0x2C, 0x05, codes[rate], 0x14}));
}

TEST_F(WlanTest, EachTestModeRequestHasItsExactBytes)
{
    // Channels 0 and 13 are both ends of the range for the wave starts, which differs from the 1
    // to 14 of the PER start. Test loops 1 and 2 are coded 15 and 52; loop 0, coded 14, is covered
    // by the data rate test.
    const struct {
        const char* what;
        HRESULT (*run)(IWlanTx*);
        Bytes payloadAfterTn;
    } cases[] = {
        {"carrier wave on channel 0", [](IWlanTx* tx) { return tx->StartTxCarrierWave(0); }, {0x54, 0x2A, 0x00}},
        {"carrier wave on channel 13", [](IWlanTx* tx) { return tx->StartTxCarrierWave(13); }, {0x54, 0x2A, 0x0D}},
        {"continuous wave, loop 1", [](IWlanTx* tx) { return tx->StartTxContinuousWave(0, 7, 1); },
         {0x54, 0x2C, 0x00, 0x25, 0x15}},
        {"continuous wave, loop 2", [](IWlanTx* tx) { return tx->StartTxContinuousWave(13, 0, 2); },
         {0x54, 0x2C, 0x0D, 0x0D, 0x52}},
        {"stop", [](IWlanTx* tx) { return tx->StopTx(); }, {0x54, 0x30, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the phone and creating a new transmitter for each case leaves exactly one
        // frame to inspect, with transaction number 1.
        m_phone->Reset();
        AnswerAllWlanRequests();
        ATL::CComPtr<IWlanTx> tx = CreateTx(1, 2);

        ASSERT_EQ(c.run(tx), S_OK) << TakeErrorText();

        const auto frames = m_phone->SentFrames();
        ASSERT_EQ(frames.size(), 1u);
        // With these CreateTx arguments the request is addressed to kWlanServer, whereas the
        // transmitter created without arguments in the PER test addresses kModule.
        EXPECT_EQ(frames[0][3], kWlanServer);
        Bytes expected{0x01};
        expected.insert(expected.end(), c.payloadAfterTn.begin(), c.payloadAfterTn.end());
        EXPECT_EQ(PayloadOf(frames[0]), expected);
    }
}

TEST_F(WlanTest, TheWaveStartsRejectTheirOwnRangesBeforeSending)
{
    // Channel 14 is refused here although the PER start accepts it. The test loop also has its own
    // error code, distinct from the one the PER start returns.
    const struct {
        const char* what;
        HRESULT (*run)(IWlanTx*);
        HRESULT expected;
        const char* text;
    } cases[] = {
        {"carrier wave on 14", [](IWlanTx* tx) { return tx->StartTxCarrierWave(14); }, kErrChannel, "channel"},
        {"carrier wave on -1", [](IWlanTx* tx) { return tx->StartTxCarrierWave(-1); }, kErrChannel, "channel"},
        {"continuous wave on 14", [](IWlanTx* tx) { return tx->StartTxContinuousWave(14, 0, 0); }, kErrChannel,
         "channel"},
        {"continuous wave at rate 15", [](IWlanTx* tx) { return tx->StartTxContinuousWave(1, 15, 0); },
         kErrDataRate, "data rate"},
        {"continuous wave, loop 3", [](IWlanTx* tx) { return tx->StartTxContinuousWave(1, 0, 3); },
         kErrCwTestLoopType, "continuous-wave"},
        {"continuous wave, loop -1", [](IWlanTx* tx) { return tx->StartTxContinuousWave(1, 0, -1); },
         kErrCwTestLoopType, "continuous-wave"},
    };
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailureWithText(c.expected, c.text, [&] { return c.run(tx); });
    }
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(WlanTest, TheThreeInterfacesShareOneObjectAndOneTransactionCounter)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    // CComQIPtr stays null when the object lacks the interface, hence the assertions before use.
    ATL::CComQIPtr<IWlanTx2> tx2(tx);
    ATL::CComQIPtr<IWlanTx3> tx3(tx);
    ASSERT_TRUE(tx2);
    ASSERT_TRUE(tx3);

    ASSERT_EQ(tx->StopTx(), S_OK);
    ASSERT_EQ(tx2->StartTxCarrierWave(1), S_OK);
    ASSERT_EQ(tx3->StopTx(), S_OK);

    const auto frames = m_phone->SentFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The calls go through three different interfaces, yet the numbers continue 1, 2, 3, so the
    // counter belongs to the object.
    EXPECT_EQ(frames[1][8], 2);
    EXPECT_EQ(frames[2][8], 3);

    ATL::CComPtr<ISupportErrorInfo> errorInfo;
    ASSERT_EQ(tx->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errorInfo)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTx)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTx2)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTx3)), S_OK);
    // The parameter interface belongs to a separate object, so the transmitter answers S_FALSE for
    // it.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTxPerParameters)), S_FALSE);

    ATL::CComPtr<IUnknown> asUnknown2, asUnknown3;
    tx2->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown2));
    tx3->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&asUnknown3));
    // COM identity requires that asking for IUnknown through any interface of an object gives the
    // same pointer.
    EXPECT_EQ(asUnknown2.p, asUnknown3.p);
}

// Follows the path of a late-bound caller: the method name is resolved to a dispatch identifier,
// which is then invoked with a VARIANT argument.
TEST_F(WlanTest, TheTransmitterStartsByNameThroughItsDispatchInterface)
{
    ATL::CComPtr<IWlanTx> tx = CreateTx();
    AnswerAllWlanRequests();
    ATL::CComPtr<IDispatch> dispatch;
    ASSERT_EQ(tx->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);

    LPOLESTR name = const_cast<LPOLESTR>(L"StartTxCarrierWave");
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT channel;
    VariantInit(&channel);
    channel.vt = VT_I4;
    channel.lVal = 9;
    // One positional argument and no named ones. With more, the array would have to hold them in
    // reverse order.
    DISPPARAMS params = {&channel, nullptr, 1, 0};
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);

    EXPECT_EQ(PayloadOf(m_phone->SentFrames().at(0)), (Bytes{0x01, 0x54, 0x2A, 0x09}));
}

TEST_F(WlanTest, BothCreatableClassesComeFromTheLibraryAndRefuseAggregation)
{
    using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // GetModuleHandleW finds only a library already loaded in the process and adds no reference to
    // it.
    auto getClassObject = reinterpret_cast<GetClassObjectFunc>(
        GetProcAddress(GetModuleHandleW(L"vx_noncellularwireless_impl.dll"), "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    for (const CLSID* clsid : {&CLSID_WlanTx, &CLSID_WlanConfiguration}) {
        ATL::CComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ATL::CComPtr<IWlanTx> outer = CreateTx();
        // A non-null start value shows that the factory clears the output pointer when it refuses.
        void* object = reinterpret_cast<void*>(1);
        // A non-null outer object is a request for aggregation; any live COM object will do for
        // this.
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    }
}

}  // namespace
}  // namespace wlantest
