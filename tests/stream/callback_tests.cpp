// Indications: the received-message callback on the library's thread, its lifetime against the
// stream's, and indications that follow a reply.
#include "tests/stream/stream_test_support.h"

#include <atomic>
#include <functional>
#include <stdexcept>

using namespace streamtest;
using Ozm::Communication::CDravikMessage;
using Ozm::Communication::CStream;
using Ozm::Communication::CStreamCallback;

namespace {

class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle()
    {
        if (m_handle)
            CloseHandle(m_handle);
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

class CRecordingCallback : public CStreamCallback {
public:
    struct Call {
        Bytes bytes;
        DWORD value;
        DWORD kind;
        DWORD threadId;
    };

    void OnDataReceived(const BYTE* data, DWORD length, DWORD value, DWORD kind) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(Call{Bytes(data, data + length), value, kind, GetCurrentThreadId()});
        }
        if (m_blockFirst.exchange(false)) {
            SetEvent(m_entered.Get());
            WaitForSingleObject(m_release.Get(), 10000);
        }
        if (m_throw)
            throw std::runtime_error("callback failed");
        if (m_onCall)
            m_onCall();
    }

    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    void BlockFirstCall() { m_blockFirst = true; }
    bool WaitEntered() const { return WaitForSingleObject(m_entered.Get(), 5000) == WAIT_OBJECT_0; }
    void Release() const { SetEvent(m_release.Get()); }

    bool m_throw = false;
    std::function<void()> m_onCall;

private:
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::atomic<bool> m_blockFirst{false};
    CHandle m_entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CHandle m_release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Counts what it receives. "Destroyed" only marks it, so a delivery after its stream is gone is
// counted rather than undefined.
class CMarkedCallback : public CStreamCallback {
public:
    void OnDataReceived(const BYTE*, DWORD, DWORD, DWORD) override
    {
        if (destroyed)
            ++late;
        else
            ++delivered;
    }

    std::atomic<bool> destroyed{false};
    std::atomic<long> delivered{0};
    std::atomic<long> late{0};
};

class CallbackTest : public PhoneStreamTest {
protected:
    // An indication stream as the GPS feature opens it.
    std::unique_ptr<CStream> NewIndicationStream(CStreamCallback* callback, bool gpsFilter)
    {
        auto stream = NewStream(L"GpsTest");
        EXPECT_EQ(stream->EnableObjectIdFilter(false), kSuccess);
        if (gpsFilter) {
            EXPECT_EQ(stream->DefineFilter(kGpsFilter, 9), kSuccess);
        }
        EXPECT_EQ(stream->SetOnReceivedCallBack(callback), kSuccess);
        return stream;
    }
};

TEST_F(CallbackTest, IndicationReachesTheCallbackOnTheLibrarysThread)
{
    CRecordingCallback callback;
    auto stream = NewIndicationStream(&callback, false);
    EXPECT_TRUE(m_phone.Registrations().at(0).hasCallback);
    const Bytes indication = PhoneMessage(0xD7, {0x00, 0x12, 0x34});
    m_phone.SendIndication(indication);
    ASSERT_TRUE(m_phone.WaitDelivered());

    const auto calls = callback.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, indication);
    EXPECT_EQ(calls[0].value, 1u);
    EXPECT_EQ(calls[0].kind, 3u);
    EXPECT_NE(calls[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(calls[0].threadId, m_phone.DeliveryThreadId());
    // A message given to the callback is not also queued for a receive.
    CDravikMessage reply(&m_log);
    EXPECT_EQ(stream->Wait(reply), PHONE_E_TIMEOUT);
}

TEST_F(CallbackTest, GpsIndicationAfterTheReplyReachesOnlyTheIndicationStream)
{
    CRecordingCallback callback;
    auto requests = NewStream(L"class CGpsTest");
    auto indications = NewIndicationStream(&callback, true);
    const Bytes indication = PhoneMessage(0x54, {0x00, 0x38, 0x01, 0x07, 0x0C});
    m_phone.AnswerNext(PhoneMessage(0x54, {0x00, 0x55, 0x01, 0x00}));
    m_phone.SendIndication(indication, PHONE_AFTER_NEXT_REPLY);
    ASSERT_TRUE(m_phone.WaitDelivered());
    EXPECT_TRUE(callback.Calls().empty());

    auto request = EktRequest(0x54, 0x54, {0x00}, &m_log);
    Ozm::Communication::CEktMessage reply(&m_log);
    ASSERT_EQ(requests->SendReceive(*request, reply), kSuccess);
    EXPECT_EQ(reply.ByteAt(9), 0x55);
    ASSERT_TRUE(m_phone.WaitDelivered());
    const auto calls = callback.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, indication);
    CDravikMessage other(&m_log);
    EXPECT_EQ(requests->Wait(other), PHONE_E_TIMEOUT);
}

TEST_F(CallbackTest, IndicationAfterTheReplyIsQueuedForTheNextReceive)
{
    auto stream = NewStream(L"class CStreamTest");
    const Bytes indication = PhoneMessage(0x58, {0x00, 0x77}, m_phone.Registrations().at(0).objectId);
    m_phone.AnswerNext(PhoneMessage(0x58, {0x00, 0x55}));
    m_phone.SendIndication(indication, PHONE_AFTER_NEXT_REPLY);
    auto request = DravikRequest(0x58, {0x00}, &m_log);
    CDravikMessage reply(&m_log);
    ASSERT_EQ(stream->SendReceive(*request, reply), kSuccess);
    EXPECT_EQ(reply.ByteAt(9), 0x55);
    CDravikMessage next(&m_log);
    ASSERT_EQ(stream->Wait(next), kSuccess);
    EXPECT_EQ(MessageBytes(next), indication);
}

DWORD WINAPI DestroyStream(void* parameter)
{
    delete static_cast<CStream*>(parameter);
    return 0;
}

TEST_F(CallbackTest, DestructionWaitsForTheCallbackInFlightAndDropsTheRest)
{
    CRecordingCallback callback;
    callback.BlockFirstCall();
    // Another registration keeps the delivery thread alive, so only the wait for the callback can
    // hold the destructor.
    auto requests = NewStream(L"class CGpsTest");
    CStream* stream = NewIndicationStream(&callback, false).release();
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x01}));
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x02}));
    ASSERT_TRUE(callback.WaitEntered());

    CHandle destroyer(CreateThread(nullptr, 0, DestroyStream, stream, 0, nullptr));
    ASSERT_NE(destroyer.Get(), nullptr);
    // Waiting here is the point: the destructor must not return while the callback runs.
    EXPECT_EQ(WaitForSingleObject(destroyer.Get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    callback.Release();
    ASSERT_EQ(WaitForSingleObject(destroyer.Get(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));

    EXPECT_EQ(m_phone.Registrations().size(), 1u);
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x03}));
    EXPECT_TRUE(m_phone.WaitDelivered());
    ASSERT_EQ(callback.Calls().size(), 1u);
    EXPECT_EQ(callback.Calls()[0].bytes[9], 0x01);
}

// A library may return from LQMUnregister while a callback runs and still make the callbacks it
// had queued: none of them may reach the callback object once its stream is destroyed.
TEST_F(CallbackTest, AStreamDestroyedDuringABurstOfIndicationsDeliversNothingAfterwards)
{
    m_phone.SetOptions(PHONE_OPTION_EARLY_UNREGISTER);
    constexpr int kRounds = 100;
    constexpr int kBurst = 16;
    std::vector<std::unique_ptr<CMarkedCallback>> callbacks;
    for (int round = 0; round < kRounds; ++round) {
        auto callback = std::make_unique<CMarkedCallback>();
        auto stream = NewIndicationStream(callback.get(), false);
        for (int index = 0; index < kBurst; ++index)
            m_phone.SendIndication(PhoneMessage(0xD7, {0x00, static_cast<BYTE>(index)}));
        // Every other round the burst is already being delivered when the stream goes.
        for (int spin = 0; round % 2 == 0 && callback->delivered == 0 && spin < 100000; ++spin)
            Sleep(0);
        stream.reset();
        callback->destroyed = true;
        callbacks.push_back(std::move(callback));
    }
    ASSERT_TRUE(m_phone.WaitDelivered());
    m_phone.SetOptions(0);

    long delivered = 0;
    long late = 0;
    for (const auto& callback : callbacks) {
        delivered += callback->delivered;
        late += callback->late;
    }
    EXPECT_EQ(late, 0);
    // The library made every queued callback; those after a destruction found nothing.
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, static_cast<long>(kRounds * kBurst));
}

TEST_F(CallbackTest, DeliveryThreadLivesAsLongAsARegistration)
{
    EXPECT_EQ(m_phone.DeliveryThreadId(), 0u);
    auto first = NewStream(L"first");
    auto second = NewStream(L"second");
    const DWORD threadId = m_phone.DeliveryThreadId();
    ASSERT_NE(threadId, 0u);
    CHandle thread(OpenThread(SYNCHRONIZE, FALSE, threadId));
    ASSERT_NE(thread.Get(), nullptr);

    first.reset();
    EXPECT_EQ(m_phone.DeliveryThreadId(), threadId);
    second.reset();
    EXPECT_EQ(m_phone.DeliveryThreadId(), 0u);
    // Unregistering the last stream returns only after the thread has ended.
    EXPECT_EQ(WaitForSingleObject(thread.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));

    auto third = NewStream(L"third");
    EXPECT_NE(m_phone.DeliveryThreadId(), 0u);
}

TEST_F(CallbackTest, CallbackMayDestroyItsOwnStream)
{
    CRecordingCallback callback;
    CStream* stream = NewIndicationStream(&callback, false).release();
    callback.m_onCall = [&stream] {
        delete stream;
        stream = nullptr;
    };
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x01}));
    ASSERT_TRUE(m_phone.WaitDelivered());
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(m_phone.Registrations().empty());
    EXPECT_EQ(m_phone.DeliveryThreadId(), 0u);
}

TEST_F(CallbackTest, TrampolineReachesOnlyALiveCallbackAndKeepsExceptionsFromTheLibrary)
{
    // The library is handed a key, never the callback object: a context that names no live
    // callback (one withdrawn, or an object's address) reaches nothing and is answered S_OK.
    CRecordingCallback callback;
    const BYTE data[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(CStream::OnReceivedCallBack(data, 3, 7, 9, &callback), S_OK);
    EXPECT_EQ(CStream::OnReceivedCallBack(data, 3, 1, 3, nullptr), S_OK);
    EXPECT_TRUE(callback.Calls().empty());

    // A throwing callback on the library's thread neither ends it nor stops later deliveries.
    CRecordingCallback throwing;
    throwing.m_throw = true;
    auto stream = NewIndicationStream(&throwing, false);
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x01}));
    m_phone.SendIndication(PhoneMessage(0xD7, {0x00, 0x02}));
    ASSERT_TRUE(m_phone.WaitDelivered());
    EXPECT_EQ(throwing.Calls().size(), 2u);
}

}  // namespace
