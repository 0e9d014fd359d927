// The packet-error-rate parameter object a transmitter hands out: its initial values, the range
// of every put, the address texts and the null checks.
#include "tests/wlan/wlan_fixture.h"

namespace wlantest {
namespace {

// Exercises the parameter object that a transmitter creates, purely through its COM interfaces.
// The fixture obtains the object as IWlanTxPerParameters and queries it for IWlanTxPerParameters2,
// so both pointers reach the same stored values. A table pairs the name of a long property with
// its getter, putter and initial value, and the tests loop over it or look up a row by name. The
// range, address and null-getter tests clear the thread's error info before a call, so that a text
// read afterwards comes from that call.
class TxPerParametersTest : public WlanTest {
protected:
    void SetUp() override
    {
        WlanTest::SetUp();
        m_tx = CreateTx();
        // A failed ASSERT leaves SetUp early; googletest then skips the test body but still runs
        // TearDown, where releasing an empty CComPtr does nothing.
        ASSERT_EQ(m_tx->CreateTxPerParameters(&m_parameters), S_OK);
        ASSERT_TRUE(m_parameters);
        m_parameters2 = ATL::CComQIPtr<IWlanTxPerParameters2>(m_parameters);
        ASSERT_TRUE(m_parameters2);
    }
    void TearDown() override
    {
        // Released by hand because the member destructors run only after TearDown, which would
        // keep these references alive past WlanTest::TearDown.
        m_parameters2.Release();
        m_parameters.Release();
        m_tx.Release();
        WlanTest::TearDown();
    }

    ATL::CComPtr<IWlanTx> m_tx;
    ATL::CComPtr<IWlanTxPerParameters> m_parameters;
    ATL::CComPtr<IWlanTxPerParameters2> m_parameters2;
};

// One long property through IWlanTxPerParameters2.
struct LongProperty {
    const char* name;
    // The calling convention is part of the pointer type and has to match the COM methods, or the
    // table does not compile on 32-bit x86. A pointer to a member inherited from a base interface
    // converts to this type implicitly.
    HRESULT (STDMETHODCALLTYPE IWlanTxPerParameters2::*get)(LONG*);
    HRESULT (STDMETHODCALLTYPE IWlanTxPerParameters2::*put)(LONG);
    // What the getter must give on a new object, before any put.
    long initial;
};

// The names are the lookup keys for Property, so a row renamed here must be renamed in the range
// cases too. Channel starts at 1 because 0 lies outside its range; the other initial values are
// also ones the object accepts.
const LongProperty kProperties[] = {
    {"Channel", &IWlanTxPerParameters2::get_Channel, &IWlanTxPerParameters2::put_Channel, 1},
    {"DataRate", &IWlanTxPerParameters2::get_DataRate, &IWlanTxPerParameters2::put_DataRate, 0},
    {"PreambleMode", &IWlanTxPerParameters2::get_PreambleMode, &IWlanTxPerParameters2::put_PreambleMode, 0},
    {"PacketLength", &IWlanTxPerParameters2::get_PacketLength, &IWlanTxPerParameters2::put_PacketLength, 1000},
    {"PacketInterval", &IWlanTxPerParameters2::get_PacketInterval, &IWlanTxPerParameters2::put_PacketInterval, 0},
    {"NumberOfFrames", &IWlanTxPerParameters2::get_NumberOfFrames, &IWlanTxPerParameters2::put_NumberOfFrames,
     1000},
    {"SequenceNumberingMode", &IWlanTxPerParameters2::get_SequenceNumberingMode,
     &IWlanTxPerParameters2::put_SequenceNumberingMode, 0},
    {"TestLoopType", &IWlanTxPerParameters2::get_TestLoopType, &IWlanTxPerParameters2::put_TestLoopType, 0},
    {"CarrierSuppressionMode", &IWlanTxPerParameters2::get_CarrierSuppressionMode,
     &IWlanTxPerParameters2::put_CarrierSuppressionMode, 0},
    {"Band", &IWlanTxPerParameters2::get_Band, &IWlanTxPerParameters2::put_Band, 0},
    {"HtMode", &IWlanTxPerParameters2::get_HtMode, &IWlanTxPerParameters2::put_HtMode, 0},
    {"GiType", &IWlanTxPerParameters2::get_GiType, &IWlanTxPerParameters2::put_GiType, 0},
    {"McsIndex", &IWlanTxPerParameters2::get_McsIndex, &IWlanTxPerParameters2::put_McsIndex, 0},
};

// Scans the table in order and throws for an unknown name, so a misspelt case fails the test
// instead of exercising some other property.
const LongProperty& Property(const char* name)
{
    for (const LongProperty& property : kProperties) {
        // The std::string makes this a comparison of characters; two const char pointers would
        // compare addresses.
        if (std::string(property.name) == name)
            return property;
    }
    throw std::logic_error(name);
}

std::wstring Text(BSTR text)
{
    // SysStringLen takes the length stored with the BSTR, so an embedded null character would not
    // cut the text short. A null BSTR and an empty one both come out as an empty string.
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

TEST_F(TxPerParametersTest, ANewObjectHoldsTheInitialValues)
{
    for (const LongProperty& property : kProperties) {
        // No row has this initial value, so a getter that returns S_OK without writing its result
        // is caught.
        LONG value = -12345;
        EXPECT_EQ((m_parameters2->*property.get)(&value), S_OK) << property.name;
        EXPECT_EQ(value, property.initial) << property.name;
    }
    // CComBSTR takes ownership of the string the getter allocates and frees it at the end of the
    // test.
    ATL::CComBSTR destination, source;
    ASSERT_EQ(m_parameters2->get_DestinationMacAddress(&destination), S_OK);
    ASSERT_EQ(m_parameters2->get_SourceMacAddress(&source), S_OK);
    EXPECT_EQ(Text(destination), L"000000000000");
    EXPECT_EQ(Text(source), L"000000000000");
}

TEST_F(TxPerParametersTest, EveryPutTakesItsRangeAndKeepsTheOldValueOnARejection)
{
    // The rows share one object and run in order, so an accepted value is what the next rejection
    // must preserve: Channel goes from 1 to 14, then 0 and 15 are refused and it must still read
    // 14. Each accepted value differs from the one stored before it, so a put that does nothing
    // cannot pass. Keep that in mind when adding or moving rows.
    const struct {
        const char* property;
        long value;
        HRESULT expected;
    } cases[] = {
        {"Channel", 14, S_OK},
        {"Channel", 0, kErrChannel},
        {"Channel", 15, kErrChannel},
        {"DataRate", 15, S_OK},
        {"DataRate", 16, kErrDataRate},
        {"DataRate", -1, kErrDataRate},
        {"PreambleMode", 3, S_OK},
        {"PreambleMode", 4, kErrPreambleMode},
        {"PacketLength", 0, S_OK},
        {"PacketLength", 2304, S_OK},
        {"PacketLength", 2305, kErrPacketLength},
        {"PacketLength", -1, kErrPacketLength},
        {"PacketInterval", -5, S_OK},
        {"NumberOfFrames", 0, S_OK},
        {"SequenceNumberingMode", 1, S_OK},
        {"SequenceNumberingMode", 2, kErrSequenceNumbering},
        {"TestLoopType", 2, S_OK},
        {"TestLoopType", 3, kErrTestLoopType},
        {"CarrierSuppressionMode", 1, S_OK},
        {"CarrierSuppressionMode", -1, kErrCarrierSuppression},
        {"Band", 2, S_OK},
        {"Band", 3, static_cast<HRESULT>(0x8417307E)},
        {"HtMode", 1, S_OK},
        {"HtMode", 2, static_cast<HRESULT>(0x8417307F)},
        {"GiType", 1, S_OK},
        {"GiType", 2, static_cast<HRESULT>(0x84173080)},
        {"McsIndex", 7, S_OK},
        {"McsIndex", 8, static_cast<HRESULT>(0x84173081)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.property << " = " << c.value);
        const LongProperty& property = Property(c.property);
        LONG before = 0;
        // Read back from the object, not taken from the table, because earlier rows may have moved
        // the property off its initial value.
        ASSERT_EQ((m_parameters2->*property.get)(&before), S_OK);
        SetErrorInfo(0, nullptr);

        EXPECT_EQ((m_parameters2->*property.put)(c.value), c.expected);

        LONG after = 0;
        ASSERT_EQ((m_parameters2->*property.get)(&after), S_OK);
        if (c.expected == S_OK) {
            EXPECT_EQ(after, c.value);
            // Success must also leave the error info empty, otherwise a caller could pick up a
            // text for a call that worked.
            EXPECT_EQ(TakeErrorText(), "");
        } else {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(TakeErrorText().empty());
        }
    }
}

TEST_F(TxPerParametersTest, AddressesTakeTwelveHexDigitsInEitherCaseAndAreKeptInUpperCase)
{
    // The refused texts cover lengths of 10 and 14, then two of exactly 12 characters that fail on
    // content alone, one ending in G and one holding a space.
    const struct {
        const wchar_t* text;  // null: a null BSTR
        HRESULT expected;
    } cases[] = {
        {L"aabbccddeeff", S_OK},
        {L"00a0c6Ab12ff", S_OK},
        {L"0011223344", kErrMacAddress},
        {L"00112233445566", kErrMacAddress},
        {L"00112233445G", kErrMacAddress},
        {L"0011 2233445", kErrMacAddress},
        {L"", kErrMacAddress},
        {nullptr, kErrMacAddress},
    };
    const struct {
        HRESULT (STDMETHODCALLTYPE IWlanTxPerParameters2::*get)(BSTR*);
        HRESULT (STDMETHODCALLTYPE IWlanTxPerParameters2::*put)(BSTR);
        // The two addresses report a bad text with different codes, so this replaces the code in
        // the case row.
        HRESULT invalid;
    } properties[] = {
        {&IWlanTxPerParameters2::get_DestinationMacAddress, &IWlanTxPerParameters2::put_DestinationMacAddress,
         kErrMacAddress},
        {&IWlanTxPerParameters2::get_SourceMacAddress, &IWlanTxPerParameters2::put_SourceMacAddress,
         static_cast<HRESULT>(0x84173082)},
    };
    for (const auto& property : properties) {
        // Follows what the object should hold for this address. After the two accepted rows it is
        // 00A0C6AB12FF, and the six refused rows must all read that back.
        std::wstring stored = L"000000000000";
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.text ? ATL::WideToNarrow(c.text) : "(null)"));
            // CComBSTR turns a null pointer into a null BSTR but L"" into an allocated empty one,
            // so the last two rows are different inputs.
            ATL::CComBSTR text(c.text);
            SetErrorInfo(0, nullptr);

            // The row decides just whether the text is accepted; the code for a refusal comes from
            // the property.
            const HRESULT expected = c.expected == S_OK ? S_OK : property.invalid;
            EXPECT_EQ((m_parameters2->*property.put)(text), expected);

            if (expected == S_OK) {
                stored = c.text;
                for (wchar_t& ch : stored)
                    ch = static_cast<wchar_t>(towupper(ch));
                EXPECT_EQ(Text(text), c.text);  // the caller's text is not changed
            } else {
                EXPECT_FALSE(TakeErrorText().empty());
            }
            ATL::CComBSTR after;
            ASSERT_EQ((m_parameters2->*property.get)(&after), S_OK);
            EXPECT_EQ(Text(after), stored);
        }
    }
}

TEST_F(TxPerParametersTest, TheAddressGetterHandsOutACopyEachTime)
{
    // Raw BSTRs, since the test has to free one copy at a chosen moment while the other is still
    // in use. The caller owns both and must free each with SysFreeString.
    BSTR first = nullptr, second = nullptr;
    ASSERT_EQ(m_parameters->get_DestinationMacAddress(&first), S_OK);
    ASSERT_EQ(m_parameters->get_DestinationMacAddress(&second), S_OK);
    EXPECT_NE(first, second);
    // Freed before the second is read, to show that the second text does not depend on the first
    // one's memory.
    SysFreeString(first);
    EXPECT_EQ(Text(second), L"000000000000");
    SysFreeString(second);
}

TEST_F(TxPerParametersTest, EveryGetterRejectsANullPointerWithItsText)
{
    for (const LongProperty& property : kProperties) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ((m_parameters2->*property.get)(nullptr), kErrNullPointer) << property.name;
        // Looks for one word rather than the full text, so the wording around it can change.
        EXPECT_NE(TakeErrorText().find("null"), std::string::npos) << property.name;
    }
    EXPECT_EQ(m_parameters2->get_DestinationMacAddress(nullptr), kErrNullPointer);
    EXPECT_EQ(m_parameters2->get_SourceMacAddress(nullptr), kErrNullPointer);
}

TEST_F(TxPerParametersTest, TheObjectAnswersItsTwoInterfacesAndNothingOfTheHost)
{
    const struct {
        const IID* iid;
        HRESULT expected;
    } queries[] = {
        {&__uuidof(IWlanTxPerParameters), S_OK}, {&__uuidof(IWlanTxPerParameters2), S_OK},
        {&IID_IDispatch, S_OK},                   {&IID_ISupportErrorInfo, S_OK},
        {&__uuidof(ISetSubsystemAccess), E_NOINTERFACE}, {&__uuidof(IWlanTx), E_NOINTERFACE},
    };
    for (const auto& query : queries) {
        // Declared inside the loop so that a reference gained by a successful query is released
        // before the next one, and the address-of operator meets an empty pointer.
        ATL::CComPtr<IUnknown> answer;
        EXPECT_EQ(m_parameters->QueryInterface(*query.iid, reinterpret_cast<void**>(&answer)), query.expected);
    }
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(m_parameters);
    ASSERT_TRUE(errorInfo);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTxPerParameters)), S_OK);
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanTxPerParameters2)), S_OK);
    // S_FALSE although the object answers a query for IDispatch: it vouches for rich error info on
    // its own two interfaces, not on the general one.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

TEST_F(TxPerParametersTest, TheObjectOutlivesTheTransmitterThatMadeIt)
{
    // Gives up the fixture's reference early; the later Release in TearDown finds an empty
    // pointer. Channel 7 differs from the initial 1, so reading it back proves that the put still
    // worked.
    m_tx.Release();
    EXPECT_EQ(m_parameters->put_Channel(7), S_OK);
    LONG channel = 0;
    EXPECT_EQ(m_parameters->get_Channel(&channel), S_OK);
    EXPECT_EQ(channel, 7);
}

TEST_F(TxPerParametersTest, CreateTxPerParametersRejectsANullOutPointer)
{
    // Here the transmitter itself makes the check, and it uses the same code as the getters of the
    // parameter object.
    EXPECT_EQ(m_tx->CreateTxPerParameters(nullptr), kErrNullPointer);
    EXPECT_FALSE(TakeErrorText().empty());
}

}  // namespace
}  // namespace wlantest
