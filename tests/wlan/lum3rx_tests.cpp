// The Lum3 receiver: its receiver tests go unchanged to the host's receiver object, fetched once;
// its own RSSI reading works without one.
#include "tests/wlan/wlan_fixture.h"

#include <functional>

namespace wlantest {
namespace {

// Returned by the nine forwards both when the host's receiver slot is empty and when its object
// does not answer the receiver interface.
constexpr HRESULT kErrNoReceiver = static_cast<HRESULT>(0x84173078);
constexpr HRESULT kErrNoSubsystemAccess = static_cast<HRESULT>(0x840E0005);

// `run` makes one call and stores in *pointer the address it passed, leaving it alone for methods
// that take no pointer; `arguments` holds the numbers the fake should have recorded. The test
// compares both with what arrived.
struct Forwarded {
    const char* method;
    std::function<HRESULT(IWlanRx2*, std::vector<long>* arguments, const void** pointer)> run;
    std::vector<long> arguments;
};

// The nine forwarded methods, each called with distinctive arguments.
std::vector<Forwarded> ForwardedCalls()
{
    // Static, so the lambdas can name these without capturing them and the addresses stay valid
    // after the function has returned.
    static LONG value;
    static IWlanRxPerResults* results;
    static IWlanRssiTuningResult* tuning;
    return {
        {"GetSignalQuality", [](IWlanRx2* rx, auto*, const void** p) { *p = &value; return rx->GetSignalQuality(&value); }, {}},
        {"GetSignalStrength", [](IWlanRx2* rx, auto*, const void** p) { *p = &value; return rx->GetSignalStrength(&value); }, {}},
        {"StartRxPer", [](IWlanRx2* rx, auto*, const void**) { return rx->StartRxPer(15, 0); }, {15, 0}},
        {"GetRxPerResults", [](IWlanRx2* rx, auto*, const void** p) { *p = &results; return rx->GetRxPerResults(&results); }, {}},
        {"StopRx", [](IWlanRx2* rx, auto*, const void**) { return rx->StopRx(); }, {}},
        {"ClearRxPerResult", [](IWlanRx2* rx, auto*, const void**) { return rx->ClearRxPerResult(); }, {}},
        {"ReadRssiTuningResult", [](IWlanRx2* rx, auto*, const void** p) { *p = &tuning; return rx->ReadRssiTuningResult(&tuning); }, {}},
        {"WriteRssiTuningResult",
         [](IWlanRx2* rx, auto*, const void** p) {
             *p = reinterpret_cast<IWlanRssiTuningResult*>(&value);  // never touched by the fake
             return rx->WriteRssiTuningResult(reinterpret_cast<IWlanRssiTuningResult*>(&value));
         },
         {}},
        {"CreateRssiTuningResult", [](IWlanRx2* rx, auto*, const void** p) { *p = &tuning; return rx->CreateRssiTuningResult(&tuning); }, {}},
    };
}

class WlanLum3RxTest : public WlanTest {
protected:
    // The fake configuration goes into its slot before the object is created. With handOver false
    // the object's forwards end in kErrNoSubsystemAccess, even if a receiver is installed.
    ATL::CComPtr<IWlanRx2> CreateLum3(bool handOver = true)
    {
        m_configuration = MakeFakeConfiguration(1, 1);
        m_host->SetWlanObject(vx::host::WlanSlot::Configuration, static_cast<IWlanConfiguration2*>(m_configuration));
        return Create<IWlanRx2>(CLSID_WlanLum3Rx, handOver);
    }
    // The host and the test share one fake: the test sets `result` or reads `calls` through the
    // returned pointer while the object under test uses the same receiver.
    ATL::CComPtr<CFakeWlanRx> InstallReceiver(HRESULT result = S_OK)
    {
        ATL::CComPtr<CFakeWlanRx> receiver(new CFakeWlanRx());
        receiver->result = result;
        m_host->SetWlanObject(vx::host::WlanSlot::Receiver, static_cast<IWlanRx2*>(receiver));
        return receiver;
    }
};

TEST_F(WlanLum3RxTest, EveryReceiverTestReachesTheHostsReceiverUnchanged)
{
    // A failure code rather than S_OK, so a forward that swallowed or replaced the receiver's
    // answer would show.
    const HRESULT answer = static_cast<HRESULT>(0x84173001);
    ATL::CComPtr<CFakeWlanRx> receiver = InstallReceiver(answer);
    ATL::CComPtr<IWlanRx2> lum3 = CreateLum3();
    m_host->ClearLog();

    for (const auto& call : ForwardedCalls()) {
        SCOPED_TRACE(call.method);
        // Emptied per call, so the size of 1 below proves a single forward and index 0 is the
        // current one.
        receiver->calls.clear();
        const void* pointer = nullptr;
        EXPECT_EQ(call.run(lum3, nullptr, &pointer), answer);
        ASSERT_EQ(receiver->calls.size(), 1u);
        EXPECT_EQ(receiver->calls[0].method, call.method);
        EXPECT_EQ(receiver->calls[0].arguments, call.arguments);
        // For StartRxPer, StopRx and ClearRxPerResult `pointer` stays null, and the fake must have
        // recorded null too.
        EXPECT_EQ(receiver->calls[0].pointer, pointer);
    }
    // The receiver is fetched once; forwarding writes no trace and asks no security check.
    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Receiver), 1);
    EXPECT_EQ(m_host->SecurityChecks(), 0);
    for (const auto& record : m_host->LogRecords())
        EXPECT_EQ(record.text.find("CWlanLum3Rx::"), std::string::npos) << record.text;
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // The same calls through IWlanLum3Rx.
    ATL::CComQIPtr<IWlanLum3Rx> ownInterface(lum3);
    ASSERT_TRUE(ownInterface);
    // The answer changes while the object lives: S_OK below shows that the result comes from the
    // receiver at the time of the call, although the receiver itself was fetched earlier.
    receiver->result = S_OK;
    EXPECT_EQ(ownInterface->StartRxPer(3, 1), S_OK);
    ASSERT_FALSE(receiver->calls.empty());
    EXPECT_EQ(receiver->calls.back().arguments, (std::vector<long>{3, 1}));
}

TEST_F(WlanLum3RxTest, WithoutAUsableReceiverEveryForwardFailsAndTheNextCallTriesAgain)
{
    ATL::CComPtr<IWlanRx2> lum3 = CreateLum3();
    AnswerAllWlanRequests();
    // First no object, then one that answers IUnknown only.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ATL::CComPtr<IUnknown> foreign(new CFakeUnknown());
        // Round 0 leaves the slot empty; round 1 fills it with an object that refuses the receiver
        // interface. The caller gets the same error in both.
        if (round == 1)
            m_host->SetWlanObject(vx::host::WlanSlot::Receiver, foreign);
        for (const auto& call : ForwardedCalls()) {
            SCOPED_TRACE(call.method);
            const void* pointer = nullptr;
            EXPECT_EQ(call.run(lum3, nullptr, &pointer), kErrNoReceiver);
        }
    }
    // Two rounds of nine calls make 18 requests: a failed fetch is not remembered, while a
    // successful one is not repeated.
    EXPECT_EQ(m_host->WlanRequests(vx::host::WlanSlot::Receiver), 18);

    // The own reading needs no receiver.
    m_phone->Reset();
    // The reply ends in 0x2A, which is the 42 expected in `rssi`.
    m_phone->AnswerNext(WlanReply(kModule, 0x33, 0x00, {0x00, 0x00, 0x00, 0x01, 0x6B, 0x08, 0x00, 0x00, 0x00,
                                                         0x00, 0x00, 0x2A}));
    LONG rssi = 0;
    ATL::CComQIPtr<IWlanLum3Rx> ownInterface(lum3);
    EXPECT_EQ(ownInterface->ReadRssi(&rssi), S_OK) << TakeErrorText();
    EXPECT_EQ(rssi, 42);

    ATL::CComPtr<CFakeWlanRx> receiver = InstallReceiver();
    // The object that failed 18 times now works without being created again.
    EXPECT_EQ(lum3->StopRx(), S_OK);
    EXPECT_EQ(receiver->calls.size(), 1u);
}

TEST_F(WlanLum3RxTest, TheHostsWlanServiceDecidesWhatAFailedFetchReturns)
{
    {
        ATL::CComPtr<IWlanRx2> early = CreateLum3(false);
        InstallReceiver();
        // A receiver is installed here, so the error comes from the missing hand-over and not from
        // an empty slot.
        EXPECT_EQ(early->StopRx(), kErrNoSubsystemAccess);
    }
    ATL::CComPtr<IWlanRx2> lum3 = CreateLum3();
    // This must come before the first successful fetch, because a receiver once fetched is kept
    // and the service would not be asked again.
    m_host->FailService(vx::host::Service::Wlan, E_UNEXPECTED);
    EXPECT_EQ(lum3->StopRx(), E_UNEXPECTED);
    m_host->RemoveService(vx::host::Service::Wlan);
    // A service that is absent has its own code, while the failing service above had its error
    // passed on unchanged.
    EXPECT_EQ(lum3->StopRx(), static_cast<HRESULT>(0x84173053));
    m_host->RestoreService(vx::host::Service::Wlan);
    EXPECT_EQ(lum3->StopRx(), S_OK);
}

TEST_F(WlanLum3RxTest, TheReadingIsGuardedAndReportsANullPointer)
{
    ATL::CComPtr<IWlanRx2> lum3 = CreateLum3();
    ATL::CComQIPtr<IWlanLum3Rx> ownInterface(lum3);
    // Clears the thread's error object, so the text found below can only come from this call.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(ownInterface->ReadRssi(nullptr), kErrNullPointer);
    EXPECT_NE(TakeErrorText().find("null"), std::string::npos);
    // The security check is made even though the call then fails on its null pointer.
    EXPECT_EQ(m_host->SecurityChecks(), 1);
    EXPECT_TRUE(m_phone->SentFrames().empty());

    // A failing type query is returned as it is.
    m_configuration->result = static_cast<HRESULT>(0x84173023);
    LONG rssi = 0;
    // ReadRssi asks for the type before it sends, so a failed query leaves the phone untouched.
    EXPECT_EQ(ownInterface->ReadRssi(&rssi), static_cast<HRESULT>(0x84173023));
    EXPECT_TRUE(m_phone->SentFrames().empty());
}

TEST_F(WlanLum3RxTest, TheClassAnswersItsThreeInterfaces)
{
    ATL::CComPtr<IWlanRx2> lum3 = CreateLum3();
    EXPECT_TRUE(ATL::CComQIPtr<IWlanRx>(lum3));
    EXPECT_TRUE(ATL::CComQIPtr<IWlanLum3Rx>(lum3));
    EXPECT_FALSE(ATL::CComQIPtr<IWlanYodRx>(lum3));
    // IWlanRxLum3 is a different interface from the IWlanLum3Rx queried above, despite the similar
    // name.
    EXPECT_FALSE(ATL::CComQIPtr<IWlanRxLum3>(lum3));
    ATL::CComQIPtr<ISupportErrorInfo> errorInfo(lum3);
    ASSERT_TRUE(errorInfo);
    for (const IID& iid : {__uuidof(IWlanRx), __uuidof(IWlanRx2), __uuidof(IWlanLum3Rx)})
        EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(iid), S_OK);
    // S_FALSE is a success code, so the test compares exact values; SUCCEEDED would not tell yes
    // from no.
    EXPECT_EQ(errorInfo->InterfaceSupportsErrorInfo(__uuidof(IWlanYodRx)), S_FALSE);
}

}  // namespace
}  // namespace wlantest
