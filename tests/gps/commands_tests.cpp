// The GPS test commands: their packets, their argument checks (nothing sent on a refusal), the
// judging of the reply status, the reads with their answering packet and the configuration
// writes behind the host's security check.
#include "tests/gps/gps_fixture.h"

#include <functional>

namespace gpstest {
namespace {

// Holds a single object through two views, IGpsTest4 and IGpsTest, because the Run methods exist
// only on the latter. What is done through one view acts on the same state as the other.
class GpsCommandsTest : public GpsTest {
protected:
    void SetUp() override
    {
        GpsTest::SetUp();
        m_gps = Create<IGpsTest4>();
        ASSERT_TRUE(m_gps);
        m_gps1 = ATL::CComQIPtr<IGpsTest>(m_gps);
        ASSERT_TRUE(m_gps1);
    }
    void TearDown() override
    {
        // The object is let go before the base fixture is taken down, so it closes its streams
        // while the phone and the host still exist.
        m_gps.Release();
        m_gps1.Release();
        GpsTest::TearDown();
    }

    // The phone answers the request with status 0 and then sends `answer` to its sender.
    void AnswerRead(BYTE answerStatus, const Bytes& answer)
    {
        m_phone->AnswerNext(Ai2Reply(0x00));
        // Tied to the next reply, so the packet arrives after the status, in the order in which a
        // read expects the two.
        m_phone->SendIndication(Ai2Indication(answerStatus, answer), PHONE_AFTER_NEXT_REPLY_TO_SENDER);
    }

    // Returns null when creation fails. The EXPECT records the failure but does not stop the test,
    // so a caller has to check the pointer before using it.
    ATL::CComPtr<IGpsCwTestParameters> NewParameters()
    {
        ATL::CComPtr<IGpsCwTestParameters> parameters;
        EXPECT_EQ(m_gps->CreateGpsCwTestParameters(&parameters), S_OK);
        return parameters;
    }

    ATL::CComPtr<IGpsTest4> m_gps;
    ATL::CComPtr<IGpsTest> m_gps1;
};

TEST_F(GpsCommandsTest, EachCommandSendsItsPacket)
{
    // A packet starts with an id and a length, low byte first: E5 04 00 is followed by four bytes.
    // Signal acquisition puts its second argument first, (5, 10) giving 0A 05, while the sync test
    // keeps the order, (5, 4) giving 05 04. Excess NMEA bits are dropped, not refused: 0x12345
    // goes out as 05 00.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        Bytes packet;
    } cases[] = {
        {"receiver action 3", [&] { return m_gps->SetReceiverAction(3); }, {0x02, 0x01, 0x00, 0x03}},
        {"server mode 1", [&] { return m_gps->SetServerMode(1); }, {0xF3, 0x01, 0x00, 0x01}},
        {"NMEA output", [&] { return m_gps->SetNmeaOutputControl(0xFFFF, 0xFFFF); },
         {0xE5, 0x04, 0x00, 0x3F, 0x00, 0x3F, 0x80}},
        {"NMEA output, negative", [&] { return m_gps->SetNmeaOutputControl(-1, 0x12345); },
         {0xE5, 0x04, 0x00, 0x3F, 0x00, 0x05, 0x00}},
        {"AGC level 15", [&] { return m_gps->SetRfAgcLevel(15); }, {0xD4, 0x01, 0x00, 0x0F}},
        {"self-test", [&] { return m_gps->StartRxSelfTest(); }, {0xCB, 0x00, 0x00}},
        {"oscillator test", [&] { return m_gps->StartOscillatorTest(); }, {0xCC, 0x00, 0x00}},
        {"signal acquisition", [&] { return m_gps->StartSignalAcquisitionTest(5, 10); },
         {0xCA, 0x02, 0x00, 0x0A, 0x05}},
        {"sync test", [&] { return m_gps->StartSyncTest(5, 4); }, {0xC7, 0x0A, 0x00, 0x05, 0x04, 0x00}},
        {"sync test, first 32", [&] { return m_gps->StartSyncTest(32, 1); }, {0xC7, 0x0A, 0x00, 0x20, 0x01, 0x00}},
    };
    AnswerAi2Requests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the frames of the case before, so that SentPackets holds this one alone. The
        // answers have to be set up again after a reset, or the command would get no reply.
        m_phone->Reset();
        AnswerAi2Requests();
        EXPECT_EQ(c.call(), S_OK);
        // Compares the whole list, so a second or repeated packet fails the case too.
        EXPECT_EQ(SentPackets(), std::vector<Bytes>{c.packet});
    }
}

TEST_F(GpsCommandsTest, TheCwTestPacketCarriesTheParameterObjectsValues)
{
    ATL::CComPtr<IGpsCwTestParameters> parameters = NewParameters();
    ASSERT_TRUE(parameters);
    AnswerAi2Requests();
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    // 25 bytes are the three of the header and 0x16, that is 22, of payload. The indices below are
    // written as 3 plus the position in the payload, so 3 + 9 is payload byte 9.
    Bytes expected(25, 0x00);
    expected[0] = 0xC6;
    expected[1] = 0x16;
    expected[3 + 9] = 0x80;
    // The phone is not reset between the starts of this test, so the newest packet is the last in
    // the list.
    EXPECT_EQ(SentPackets().back(), expected);

    // The same object is changed and used again: the values are read at each start, not when the
    // object is created.
    parameters->put_WidebandHanningWindow(VARIANT_TRUE);
    parameters->put_NarrowbandHanningWindow(1);
    parameters->put_WidebandPeaks(5);
    parameters->put_WidebandAdjacentSamples(2);
    parameters->put_NarrowbandPeaks(0);
    parameters->put_NarrowbandAdjacentSamples(1);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    expected[3] = 0x30;
    expected[3 + 9] = 0x80;
    expected[3 + 10] = 0x05;
    expected[3 + 11] = 0x02;
    expected[3 + 12] = 0x00;
    expected[3 + 13] = 0x01;
    EXPECT_EQ(SentPackets().back(), expected);

    // Nothing but this value differs from the packet before. Payload byte 12 goes from 00 to FF
    // and byte 0 from 30 to 70, so a non-zero count also sets the 0x40 bit there.
    parameters->put_NarrowbandPeaks(255);
    ASSERT_EQ(m_gps->StartCwTest(parameters), S_OK);
    expected[3] = 0x70;
    expected[3 + 12] = 0xFF;
    EXPECT_EQ(SentPackets().back(), expected);
}

// A caller's own object answering the public interface: the test object never casts it.
class CForeignParameters final : public CCallerParameters {
public:
    // Answers four ids and refuses all others, so only the public interfaces are on offer.
    // IGpsCustomerConfiguration is among them because the write test passes this object as a
    // configuration.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) &&
            !IsEqualGUID(iid, __uuidof(IGpsCwTestParameters)) && !IsEqualGUID(iid, __uuidof(IGpsCustomerConfiguration)))
            return E_NOINTERFACE;
        *out = static_cast<IGpsCwTestParameters*>(this);
        return S_OK;
    }
};

TEST_F(GpsCommandsTest, EveryRefusedArgumentSendsNothingAndSetsItsText)
{
    CForeignParameters foreign;
    // A marker that no refused read may overwrite; it is compared once after the loop.
    long value = 77;
    // Most values lie one step outside the accepted range: the AGC level takes 15 and refuses 16,
    // and the sync test's first argument takes 32 and refuses 33. Where two arguments are bad, the
    // expected code shows the order of the checks: register -1 with a null pointer reports the
    // register.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"receiver action 4", [&] { return m_gps->SetReceiverAction(4); }, kErrReceiverAction},
        {"receiver action -1", [&] { return m_gps->SetReceiverAction(-1); }, kErrReceiverAction},
        {"server mode 2", [&] { return m_gps->SetServerMode(2); }, kErrServerMode},
        {"server mode -1", [&] { return m_gps->SetServerMode(-1); }, kErrServerMode},
        {"AGC level 16", [&] { return m_gps->SetRfAgcLevel(16); }, kErrRfAgcLevel},
        {"AGC level -1", [&] { return m_gps->SetRfAgcLevel(-1); }, kErrRfAgcLevel},
        {"register 4", [&] { return m_gps->ReadRfRegister(4, &value); }, kErrRfRegister},
        {"register -1 before null", [&] { return m_gps->ReadRfRegister(-1, nullptr); }, kErrRfRegister},
        {"register value null", [&] { return m_gps->ReadRfRegister(0, nullptr); }, kErrNullPointer},
        {"acquisition first 33", [&] { return m_gps->StartSignalAcquisitionTest(33, 10); }, kErrFirstArgument},
        {"acquisition first -1", [&] { return m_gps->StartSignalAcquisitionTest(-1, 10); }, kErrFirstArgument},
        {"acquisition second 0", [&] { return m_gps->StartSignalAcquisitionTest(0, 0); }, kErrSignalAcquisitionSecond},
        {"acquisition second 256", [&] { return m_gps->StartSignalAcquisitionTest(0, 256); },
         kErrSignalAcquisitionSecond},
        {"sync second 3", [&] { return m_gps->StartSyncTest(5, 3); }, kErrSyncSecond},
        {"sync first 33", [&] { return m_gps->StartSyncTest(33, 1); }, kErrFirstArgument},
        {"CW test null", [&] { return m_gps->StartCwTest(nullptr); }, kErrNullPointer},
        {"CW test foreign", [&] { return m_gps->StartCwTest(&foreign); }, kErrNullPointer},
        {"run CW test null", [&] {
             // Run methods are not part of IGpsTest4, so this case goes through the other view.
             ATL::CComPtr<IGpsCwTestResults> results;
             return m_gps1->RunCwTest(nullptr, &results);
         },
         kErrNullPointer},
        {"customer read null", [&] { return m_gps->ReadCustomerConfiguration(nullptr); }, kErrNullPointer},
        {"receiver read null", [&] { return m_gps->ReadReceiverConfiguration(nullptr); }, kErrNullPointer},
        {"parameters null", [&] { return m_gps->CreateGpsCwTestParameters(nullptr); }, kErrNullPointer},
        {"antenna 3", [&] { return m_gps->SelectAntenna(3); }, kErrAntenna},
        {"antenna -1", [&] { return m_gps->SelectAntenna(-1); }, kErrAntenna},
    };
    // The phone would answer, so a case cannot fail merely for want of a reply.
    AnswerAi2Requests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_FALSE(TakeErrorText().empty());
    }
    // Checked once for all cases, since the phone is never reset in between.
    EXPECT_TRUE(m_phone->SentFrames().empty());
    EXPECT_EQ(value, 77);

    // The refused signal-acquisition and sync starts left their tests pending.
    ATL::CComPtr<IGpsSignalAcquisitionResults> acquisition;
    // With a wait of zero the result tells the state at once: timed out means the test counts as
    // started, while a test never started has a code of its own.
    EXPECT_EQ(m_gps->GetSignalAcquisitionTestResults(0, &acquisition), kTestTimedOut);
    ATL::CComPtr<IGpsSyncTestResults> sync;
    EXPECT_EQ(m_gps->GetSyncTestResults(0, &sync), kTestTimedOut);
    // The refused CW start did not.
    ATL::CComPtr<IGpsCwTestResults> cw;
    // Both StartCwTest cases and the RunCwTest case were turned down before the CW test was marked
    // as started.
    EXPECT_EQ(m_gps->GetCwTestResults(0, &cw), kTestNotStarted);
}

TEST_F(GpsCommandsTest, ACommandThatMustBeAcceptedFailsOnAnyOtherStatus)
{
    AnswerAi2Requests(0x01);
    ExpectFailureWithText(kErrStatusNotAccepted, "LS_LTM_TEST_REJECTED", [&] { return m_gps->SetReceiverAction(1); });
    m_phone->Reset();
    // Status 3 reads as passed and is accepted by a start, as the next test shows, yet these
    // commands take nothing but 0.
    AnswerAi2Requests(0x03);
    ExpectFailureWithText(kErrStatusNotAccepted, "LS_LTM_TEST_PASSED", [&] { return m_gps->SetServerMode(0); });
    m_phone->Reset();
    // A status without a name is given in hexadecimal, so the text still tells which one came.
    AnswerAi2Requests(0x09);
    ExpectFailureWithText(kErrStatusNotAccepted, "Unknown status code: 0x9",
                          [&] { return m_gps->SetNmeaOutputControl(1, 1); });
    // The status is still 9; this call checks another part of the same kind of text.
    ExpectFailureWithText(kErrStatusNotAccepted, "GPS test server", [&] { return m_gps->SetRfAgcLevel(1); });
}

TEST_F(GpsCommandsTest, AStartJudgesItsStatusAndStoresARefusal)
{
    // Passed and intermediate are accepted: the test stays pending.
    for (BYTE status : {0x00, 0x03, 0x05}) {
        SCOPED_TRACE(static_cast<int>(status));
        m_phone->Reset();
        AnswerAi2Requests(status);
        EXPECT_EQ(m_gps->StartRxSelfTest(), S_OK);
        long result = -1;
        // A wait of zero returns straight away, and the time-out shows that the test is still
        // waiting for its result.
        EXPECT_EQ(m_gps->GetRxSelfTestResult(0, &result), kTestTimedOut);
    }
    // Each status has its own code here, unlike the commands above, which report one code for
    // every status but 0. Status 8 has no name and is described as unknown.
    const struct {
        BYTE status;
        HRESULT expected;
        const char* text;
    } refusals[] = {{0x01, kErrTestRejected, "LS_LTM_TEST_REJECTED"},
                    {0x02, static_cast<HRESULT>(0x841720A2), "LS_LTM_TEST_ABORTED"},
                    {0x04, kErrTestFailed, "LS_LTM_TEST_FAILED"},
                    {0x06, static_cast<HRESULT>(0x841720A4), "LS_LTM_TEST_ERROR_IN_REQ"},
                    {0x07, static_cast<HRESULT>(0x841720A5), "LS_LTM_TEST_NOT_REGISTERED"},
                    {0x08, static_cast<HRESULT>(0x841720A6), "unknown"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(static_cast<int>(r.status));
        m_phone->Reset();
        AnswerAi2Requests(r.status);
        ExpectFailureWithText(r.expected, r.text, [&] { return m_gps->StartOscillatorTest(); });
        long value = 0;
        // The phone sent no result, so this code and text can only be those stored by the refused
        // start. Fetching the result reports the refusal instead of waiting out the 1000.
        ExpectFailureWithText(r.expected, r.text, [&] { return m_gps->GetOscillatorTestResult(1000, &value); });
    }
    // The refusal's text carries the exchange.
    m_phone->Reset();
    AnswerAi2Requests(0x01);
    // The expected piece ends with CC 00 00, the oscillator packet itself, so the text shows what
    // was sent along with the status.
    ExpectFailureWithText(kErrTestRejected, ",36,01,01,07,0b,00,0c,00,03,cc,00,00",
                          [&] { return m_gps->StartOscillatorTest(); });

    // A transport failure leaves the test pending.
    m_phone->Reset();
    m_phone->NoAnswerNext();
    // Failure codes are negative as signed numbers. Any of them will do, because the exact one is
    // the stream's affair.
    EXPECT_LT(m_gps->StartSyncTest(1, 1), 0);
    ATL::CComPtr<IGpsSyncTestResults> sync;
    EXPECT_EQ(m_gps->GetSyncTestResults(0, &sync), kTestTimedOut);
}

TEST_F(GpsCommandsTest, ReadRfRegisterTakesTheAnsweringPacket)
{
    // After the id, the length and the register number come three value bytes, lowest first: 56 34
    // 12 is 0x123456, or 1193046.
    AnswerRead(0x00, {0xD2, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12});
    long value = 0;
    ASSERT_EQ(m_gps->ReadRfRegister(2, &value), S_OK);
    EXPECT_EQ(value, 1193046);
    EXPECT_EQ(SentPackets(), std::vector<Bytes>{(Bytes{0xD2, 0x01, 0x00, 0x02})});

    // Status 5 is accepted as well as 0. Three bytes of FF must give 16777215 and not -1, so the
    // value is not sign-extended from 24 bits.
    AnswerRead(0x05, {0xD2, 0x04, 0x00, 0x03, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(m_gps->ReadRfRegister(3, &value), S_OK);
    EXPECT_EQ(value, 0xFFFFFF);

    // Each answer has one fault. The first packet is well formed under a bad status, the second
    // differs in its id, and the third is one byte short with a length of 3 that agrees with it.
    const struct {
        const char* name;
        BYTE status;
        Bytes answer;
        HRESULT expected;
        const char* text;
    } failures[] = {
        {"status 4", 0x04, {0xD2, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12}, kErrAnswerStatus, "LS_LTM_TEST_FAILED"},
        {"id 0xD3", 0x00, {0xD3, 0x04, 0x00, 0x02, 0x56, 0x34, 0x12}, kErrOtherPacket, "GPS test server"},
        {"6 bytes", 0x00, {0xD2, 0x03, 0x00, 0x02, 0x56, 0x34}, kErrMalformedAnswer, "d2,03,00,02,56,34"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        AnswerRead(f.status, f.answer);
        // Set afresh for each case, to show that a failed read leaves the caller's variable alone.
        value = 55;
        ExpectFailureWithText(f.expected, f.text, [&] { return m_gps->ReadRfRegister(1, &value); });
        EXPECT_EQ(value, 55);
    }

    // No answer after the reply: the stream's time-out.
    m_phone->AnswerNext(Ai2Reply(0x00));
    // The status was accepted, so the call goes on to wait for the packet and fails only when that
    // wait ends.
    EXPECT_LT(m_gps->ReadRfRegister(1, &value), 0);
    EXPECT_EQ(value, 55);
}

// 27 bytes: three of header and 0x18, that is 24, of payload. Tests alter single bytes by index,
// so the positions must stay as they are.
Bytes ReadCustomerPacket()
{
    Bytes packet{0xDC, 0x18, 0x00, 0x00, 0x1D, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x01, 0x01, 0x00, 0x34,
                 0x12, 0x0A, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x40, 0x10, 0x00, 0x01, 0x01};
    return packet;
}

TEST_F(GpsCommandsTest, AConfigurationReadAndWrittenBackSendsTheBytesRead)
{
    AnswerRead(0x00, ReadCustomerPacket());
    ATL::CComPtr<IGpsCustomerConfiguration> customer;
    ASSERT_EQ(m_gps->ReadCustomerConfiguration(&customer), S_OK);
    ASSERT_TRUE(customer);
    double quality = 0;
    customer->get_OscillatorQuality(&quality);
    // The byte at index 4 is 0x1D, 29, read as hundredths.
    EXPECT_DOUBLE_EQ(quality, 0.29);
    EXPECT_EQ(SentPackets().back(), (Bytes{0xDC, 0x00, 0x00}));

    m_phone->AnswerNext(Ai2Reply(0x00));
    ASSERT_EQ(m_gps->WriteCustomerConfiguration(customer), S_OK);
    Bytes written = ReadCustomerPacket();
    // A write uses the layout of the read under the id DD. In double arithmetic 0.29 * 100 falls
    // just below 29, so dropping the fraction leaves 28.
    written[0] = 0xDD;
    written[4] = 28;  // 0.29 read is written back truncated
    EXPECT_EQ(SentPackets().back(), written);
    // One check after a read and a write: reading does not ask for security.
    EXPECT_EQ(m_host->SecurityChecks(), 1);
    EXPECT_EQ(m_host->LastSecurityCode(), 3);

    // Like the customer packet, this one has 27 bytes with a length of 0x18, but the ids are 04
    // for the answer and 08 for the write, and the request goes out as 07.
    Bytes receiverPacket(27, 0x00);
    receiverPacket[0] = 0x04;
    receiverPacket[1] = 0x18;
    receiverPacket[5] = 0x1E;
    receiverPacket[16] = 0x0E;
    receiverPacket[25] = 0x01;
    AnswerRead(0x00, receiverPacket);
    ATL::CComPtr<IGpsReceiverConfiguration> receiver;
    ASSERT_EQ(m_gps1->ReadReceiverConfiguration(&receiver), S_OK);
    double mask = 0;
    receiver->get_ElevationMask(&mask);
    // 9.84375 is 14 * 180 / 256, 14 being the 0x0E in the packet. The fraction is exact in binary,
    // so plain equality holds.
    EXPECT_EQ(mask, 9.84375);
    EXPECT_EQ(SentPackets().back(), (Bytes{0x07, 0x00, 0x00}));
    m_phone->AnswerNext(Ai2Reply(0x00));
    ASSERT_EQ(m_gps1->WriteReceiverConfiguration(receiver), S_OK);
    receiverPacket[0] = 0x08;
    EXPECT_EQ(SentPackets().back(), receiverPacket);
}

TEST_F(GpsCommandsTest, AReadWhoseAnswerCannotBeTakenHandsOutNothing)
{
    Bytes badUart = ReadCustomerPacket();
    // Id and length stay right, so the refusal comes from this field alone.
    badUart[18] = 10;
    // The second answer is filled with 04, so it begins with the receiver configuration's id and
    // is turned down as another packet. The third is a good packet under a refused status.
    const struct {
        const char* name;
        BYTE status;
        Bytes answer;
        HRESULT expected;
    } cases[] = {
        {"bad field", 0x00, badUart, kErrConfigurationPacket},
        {"receiver packet", 0x00, Bytes(27, 0x04), kErrOtherPacket},
        {"status 1", 0x01, ReadCustomerPacket(), kErrAnswerStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerRead(c.status, c.answer);
        // A non-null start value proves that the failing read sets the pointer to null; a caller
        // that releases it afterwards would otherwise use a wild address.
        IGpsCustomerConfiguration* customer = reinterpret_cast<IGpsCustomerConfiguration*>(1);
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(m_gps->ReadCustomerConfiguration(&customer), c.expected);
        EXPECT_EQ(customer, nullptr);
        EXPECT_FALSE(TakeErrorText().empty());
    }
    // The request itself is refused here, so no packet is awaited, and the code differs from that
    // for a bad status on the answering packet.
    m_phone->AnswerNext(Ai2Reply(0x02));
    IGpsReceiverConfiguration* receiver = reinterpret_cast<IGpsReceiverConfiguration*>(1);
    EXPECT_EQ(m_gps->ReadReceiverConfiguration(&receiver), kErrStatusNotAccepted);
    EXPECT_EQ(receiver, nullptr);
}

TEST_F(GpsCommandsTest, AWriteAsksTheSecurityCheckFirstAndTakesOnlyTheLibrarysOwnObjects)
{
    AnswerAi2Requests();
    m_host->SetSecurityResult(E_ACCESSDENIED);
    // The argument is bad as well. Getting E_ACCESSDENIED and not the null pointer code shows that
    // the security check comes first.
    EXPECT_EQ(m_gps->WriteCustomerConfiguration(nullptr), E_ACCESSDENIED);
    EXPECT_EQ(m_gps->WriteReceiverConfiguration(nullptr), E_ACCESSDENIED);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    m_host->SetSecurityResult(S_OK);
    CForeignParameters foreign;
    ExpectFailureWithText(kErrNullPointer, "null", [&] { return m_gps->WriteCustomerConfiguration(nullptr); });
    // The object is not laid out as a customer configuration, though its QueryInterface claims
    // that id. The library must refuse it before calling any configuration method on it.
    EXPECT_EQ(m_gps->WriteCustomerConfiguration(reinterpret_cast<IGpsCustomerConfiguration*>(&foreign)),
              kErrNullPointer);
    EXPECT_EQ(m_gps->WriteReceiverConfiguration(nullptr), kErrNullPointer);
    EXPECT_TRUE(m_phone->SentFrames().empty());
    // Two denied writes and three allowed ones: each write asks exactly once, even with a null
    // argument.
    EXPECT_EQ(m_host->SecurityChecks(), 5);
}

TEST_F(GpsCommandsTest, CreateGpsCwTestParametersHandsOutANewObjectEachTime)
{
    ATL::CComPtr<IGpsCwTestParameters> first = NewParameters();
    ATL::CComPtr<IGpsCwTestParameters> second = NewParameters();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.p, second.p);
    ATL::CComPtr<IGpsCwTestParameters> fromFirst;
    // The IGpsTest view offers the same method, and creating parameters needs no exchange with the
    // phone.
    EXPECT_EQ(m_gps1->CreateGpsCwTestParameters(&fromFirst), S_OK);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // Created without the hand-over, so the object has no host access. Creation is refused, and
    // the pointer is cleared all the same.
    ATL::CComPtr<IGpsTest2> notHandedOver = Create<IGpsTest2>(false);
    IGpsCwTestParameters* parameters = reinterpret_cast<IGpsCwTestParameters*>(1);
    EXPECT_EQ(notHandedOver->CreateGpsCwTestParameters(&parameters), kErrNoSubsystemAccess);
    EXPECT_EQ(parameters, nullptr);
}

}  // namespace
}  // namespace gpstest
