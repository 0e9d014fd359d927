// The diagnostic log: typed writing by entry kind, the shared log of value objects, writing from
// other threads, instance numbers, and the two text helpers.
#include <functional>
#include <thread>

#include "tests/framework/test_feature.h"
#include "vx_common/diagnosticlogclient.h"

namespace frameworktest {
namespace {

using vx::host::LogRecord;

// Checks what reaches the host's log, from single entries up to several threads writing at once.
// HostWriter walks from the access through the framework service to the writer, which the wrapper
// tests attach by hand; the others get their log through a hand-over to a feature. An entry's kind
// selects the writer slot, and the host stores each call as a record with its slot, level, name,
// text, value, data and thread. Tests that count records clear the log first if earlier steps have
// written to it. The text helpers at the end of the first part need no host.
ATL::CComPtr<IVxDiagnosticLogWrite> HostWriter(ISubsystemAccess* access)
{
    ATL::CComPtr<IUnknown> service;
    EXPECT_EQ(access->GetSubsystem(SUBSYSTEM_Framework, &service), S_OK);
    ATL::CComQIPtr<IVxFrameworkSubsystem> framework(service);
    ATL::CComPtr<IUnknown> writer;
    EXPECT_TRUE(framework);
    if (framework) {
        EXPECT_EQ(framework->GetDiagnosticLog(&writer), S_OK);
    }
    ATL::CComQIPtr<IVxDiagnosticLogWrite> typed(writer);
    return ATL::CComPtr<IVxDiagnosticLogWrite>(typed);
}

// Pairs an entry with the record it must produce. Fields the entry's slot does not take are
// expected as zero or empty.
struct KindCase {
    const char* label;
    // A factory instead of a stored entry, so each one is built right where it is logged.
    std::function<CLogEntry()> entry;
    int slot;
    std::string text;
    long value;
    unsigned long length;
    Bytes data;
};

// Includes bytes above 0x7F, which would turn negative if they were handled as signed characters.
const BYTE kDump[] = {0x01, 0xAB, 0xFF};

class LogWrapperTest : public FrameworkTest {};

// Log writes instance 0 whatever number the wrapper was attached with (7 here).
TEST_F(LogWrapperTest, EachEntryKindGoesToItsSlotWithTheInstanceTextWhereTheSlotTakesIt)
{
    // Slots 8, 10 and 11 put the instance in front of the text, so "failed" becomes "Instance: 0,
    // failed"; slots 7 and 9 pass it as it is. A scope entry has the value 0 and a scope exit 1. A
    // data record carries its direction as the value and its byte count as the length, here 3.
    const KindCase cases[] = {
        {"text", [] { return CLogEntry("hello"); }, 7, "hello", 0, 0, {}},
        {"value", [] { return CLogEntry(static_cast<long>(0x8400A00C), "failed"); }, 8, "Instance: 0, failed",
         static_cast<long>(0x8400A00C), 0, {}},
        {"scope entry", [] { return CLogEntry::Scope(true, "CX::Run"); }, 9, "CX::Run", 0, 0, {}},
        {"scope exit", [] { return CLogEntry::Scope(false, "CX::Run"); }, 9, "CX::Run", 1, 0, {}},
        {"value and length", [] { return CLogEntry::ValueLength(-5, 12, "sized"); }, 10, "Instance: 0, sized", -5,
         12, {}},
        {"lifetime", [] { return CLogEntry::Lifetime(true, "class CX"); }, 7, "Constructing object class CX", 0, 0,
         {}},
        {"data", [] { return CLogEntry(kDump, 3, "Message sent", CLogEntry::kSent); }, 11,
         "Instance: 0, Message sent", CLogEntry::kSent, 3, Bytes(kDump, kDump + 3)},
    };
    CDiagnosticLogWrapper log;
    log.Attach(HostWriter(m_host->Access()), "class CX", 7);

    for (const KindCase& kind : cases) {
        SCOPED_TRACE(kind.label);
        // The wrapper stays attached for the whole loop, so the log is emptied per case to leave
        // exactly one record.
        m_host->ClearLog();
        // The same level is used for each kind, which shows that the level comes from the call and
        // not from the entry.
        log.Log(vx::level::kData, kind.entry());
        const auto records = m_host->LogRecords();
        ASSERT_EQ(records.size(), 1u);
        const LogRecord& record = records[0];
        EXPECT_EQ(record.slot, kind.slot);
        EXPECT_EQ(record.level, vx::level::kData);
        EXPECT_EQ(record.flags, 32);
        EXPECT_EQ(record.name, "class CX");
        EXPECT_EQ(record.text, kind.text);
        EXPECT_EQ(record.value, kind.value);
        EXPECT_EQ(record.length, kind.length);
        EXPECT_EQ(record.data, kind.data);
    }
}

TEST_F(LogWrapperTest, LogInstanceUsesTheGivenNameAndNumberAndLogCategoryWritesNothing)
{
    CDiagnosticLogWrapper log;
    log.Attach(HostWriter(m_host->Access()), "class CX", 7);

    // The given name and number replace those from Attach: the record says "class COther" and 9,
    // not "class CX" and 7.
    log.LogInstance(vx::level::kError, "class COther", 9, CLogEntry(static_cast<long>(E_FAIL), "boom"));
    // Dropped although a writer is attached, so the record count below stays at one.
    log.LogCategory(vx::level::kError, "default", CLogEntry("dropped"));

    const auto records = m_host->LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "class COther");
    EXPECT_EQ(records[0].text, "Instance: 9, boom");
    EXPECT_EQ(records[0].slot, 8);
}

TEST_F(LogWrapperTest, NothingIsWrittenWithoutAWriterAndWriteTextHasNoName)
{
    CDiagnosticLogWrapper log;
    // Logging before Attach is allowed, and such entries are discarded, not queued: after
    // attaching, only the later text shows up.
    log.Log(vx::level::kTrace, CLogEntry("before"));
    log.WriteText(vx::level::kError, "before");
    EXPECT_TRUE(m_host->LogRecords().empty());

    log.Attach(HostWriter(m_host->Access()), "class CX", 1);
    log.WriteText(vx::level::kError, "unhandled exception");
    const auto records = m_host->LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 7);
    // The name is empty even though the wrapper was attached as "class CX"; WriteText does not use
    // it.
    EXPECT_EQ(records[0].name, "");
    EXPECT_EQ(records[0].text, "unhandled exception");
    EXPECT_EQ(records[0].level, vx::level::kError);
}

TEST_F(LogWrapperTest, AWriterWithoutTheTypedInterfaceGetsNothing)
{
    vx::host::TestHostOptions options;
    options.typedLogWriter = false;
    m_host = vx::host::CreateTestHost(options);
    CDiagnosticLogWrapper log;
    log.Attach(HostWriter(m_host->Access()), "class CX", 4);
    // HasWriter only says that a writer is attached. This one lacks the typed interface, so all
    // three calls below are dropped without an error.
    ASSERT_TRUE(log.HasWriter());

    log.Log(vx::level::kError, CLogEntry(static_cast<long>(E_FAIL), "failed"));
    log.LogInstance(vx::level::kError, "class CX", 4, CLogEntry("failed"));
    log.WriteText(vx::level::kError, "unhandled exception");

    EXPECT_TRUE(m_host->LogRecords().empty());
}

TEST_F(FrameworkTest, TheThirdObjectOfAClassGetsInstanceThreeWhateverOtherClassesExist)
{
    std::vector<Ptr<COtherFeature>> others;
    std::vector<Ptr<CCountedFeature>> counted;
    // Each round creates two objects of the other class and one counted object. With one counter
    // for both classes the third counted object would get 9 instead of 3.
    for (int round = 0; round < 3; ++round) {
        others.push_back(Create<COtherFeature>());
        others.push_back(Create<COtherFeature>());
        counted.push_back(Create<CCountedFeature>());
    }
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0]->GetInstanceNumber(), 1);
    EXPECT_EQ(counted[2]->GetInstanceNumber(), 3);

    // The number is the object's; Log writes instance 0, LogInstance the number it is given.
    ASSERT_EQ(HandOver(counted[2]->GetUnknown(), m_host->Access()), S_OK);
    // An entry with a value goes to slot 8, whose text shows the instance; a plain text entry
    // would not reveal the number.
    counted[2]->GetLog()->Log(vx::level::kError, CLogEntry(static_cast<long>(E_FAIL), "third"));
    counted[2]->GetLog()->LogInstance(vx::level::kError, "class frameworktest::CCountedFeature",
                                      counted[2]->GetInstanceNumber(), CLogEntry(static_cast<long>(E_FAIL), "third"));
    EXPECT_EQ(RecordsWithText(*m_host, "Instance: 0, third").size(), 1u);
    const auto records = RecordsWithText(*m_host, "Instance: 3, third");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "class frameworktest::CCountedFeature");
}

TEST_F(FrameworkTest, AValueObjectKeepsTracingIntoItsCreatorsLogAfterTheCreatorIsReleased)
{
    Ptr<CTestValue> value = Create<CTestValue>();
    {
        Ptr<CTestFeature> creator = CreateFeature();
        // The value object shares the log with its creator, which keeps the log usable once the
        // creator is gone.
        value->SetLogInterface(creator->GetSharedLog());
    }
    // Makes sure that the creator was really destroyed before Touch runs; otherwise the test would
    // prove nothing.
    ASSERT_EQ(RecordsWithText(*m_host, "Destroying object class frameworktest::CTestFeature").size(), 1u);
    m_host->ClearLog();

    EXPECT_EQ(value->Touch(), S_OK);

    const auto records = m_host->LogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].slot, 9);
    EXPECT_EQ(records[0].text, "CTestValue::Touch");
    EXPECT_EQ(records[0].value, 0);
    EXPECT_EQ(records[1].value, 1);
    // The records carry the creator's class name, because the name belongs to the shared log and
    // not to the object writing into it.
    EXPECT_EQ(records[0].name, "class frameworktest::CTestFeature");
}

TEST_F(FrameworkTest, AValueObjectThatNeverGotALogWritesNothing)
{
    Ptr<CTestValue> value = Create<CTestValue>();
    // A missing log is no error for this kind of object, while CLiteValue refuses Touch until it
    // has the subsystem access.
    EXPECT_EQ(value->Touch(), S_OK);
    EXPECT_TRUE(m_host->LogRecords().empty());
}

// Writes a record from whatever thread delivers the stream's messages.
class CTracingCallback : public Ozm::Communication::CStreamCallback {
public:
    // Keeps a plain pointer without a reference, so the feature owning the log has to outlive the
    // callback.
    explicit CTracingCallback(IDLogInterface* log) : m_log(log) {}
    void OnDataReceived(const BYTE*, DWORD, DWORD, DWORD) override
    {
        m_log->Log(vx::level::kTrace, CLogEntry("indication seen"));
    }

private:
    IDLogInterface* m_log;
};

TEST_F(FrameworkTest, RecordsWrittenOnTheLibrarysCallbackThreadReachTheHost)
{
    Ptr<CTestFeature> feature = CreateFeature();
    ATL::CComPtr<IUnknown> source = feature->GetStreamSource();
    Ozm::Communication::CStream stream(source, L"indications", 1024, feature->GetSharedLog());
    // Turned off so that delivery does not depend on which object id the indication carries.
    stream.EnableObjectIdFilter(false);
    CTracingCallback callback(feature->GetLog());
    stream.SetOnReceivedCallBack(&callback);

    m_phone->SendIndication(Reply());
    // The message arrives on another thread, so the records may only be read once delivery has
    // finished.
    ASSERT_TRUE(m_phone->WaitDelivered());

    const auto records = RecordsWithText(*m_host, "indication seen");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].threadId, m_phone->DeliveryThreadId());
    EXPECT_NE(records[0].threadId, GetCurrentThreadId());
    // Locals are destroyed in reverse order, so the callback goes before the stream. Detaching it
    // first keeps the stream from holding a pointer to a dead object.
    stream.SetOnReceivedCallBack(nullptr);
}

TEST_F(FrameworkTest, ThreadsWritingWhileTheHostHandsOverAgainLoseNoRecord)
{
    Ptr<CTestFeature> feature = CreateFeature();
    constexpr int kThreads = 4;
    constexpr int kRecordsEach = 250;
    constexpr int kHandOvers = 25;

    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The lambda captures by reference, which is valid because the threads are joined before
        // feature and the constants go out of scope.
        writers.emplace_back([&] {
            for (int index = 0; index < kRecordsEach; ++index)
                feature->GetLog()->Log(vx::level::kTrace, CLogEntry("stress"));
        });
    }
    // Attaches the log again and again on this thread while the others write through it, so a
    // record lost during the switch would show in the count.
    for (int index = 0; index < kHandOvers; ++index)
        EXPECT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);
    // Joining comes before counting, as late records would be missed otherwise. Destroying a
    // thread that is still joinable would also end the program.
    for (auto& writer : writers)
        writer.join();

    // Four threads with 250 records each make 1000. The hand-over count below is 26, the 25 from
    // the loop and the one in CreateFeature.
    EXPECT_EQ(RecordsWithText(*m_host, "stress").size(), static_cast<size_t>(kThreads * kRecordsEach));
    EXPECT_EQ(RecordsWithText(*m_host, "Constructing object class frameworktest::CTestFeature").size(),
              static_cast<size_t>(kHandOvers + 1));
}

TEST(FormatHexDump, WritesAtMostAHundredBytesInLowerCase)
{
    std::string hundred;
    // Builds 100 pairs joined by 99 commas, 299 characters in all, with no comma at either end.
    for (int index = 0; index < 100; ++index)
        hundred += index == 0 ? "7f" : ",7f";
    // The last two rows sit on both sides of the limit: 100 bytes are written in full, and the
    // 101st is replaced by the mark, which follows without a comma.
    const struct {
        Bytes bytes;
        std::string expected;
    } cases[] = {
        {Bytes{0x01, 0xAB, 0xFF}, "01,ab,ff"},
        {Bytes{}, ""},
        {Bytes(100, 0x7F), hundred},
        {Bytes(101, 0x7F), hundred + "|Truncated|"},
    };
    for (const auto& dump : cases) {
        SCOPED_TRACE(dump.bytes.size());
        EXPECT_EQ(FormatHexDump(dump.bytes), dump.expected);
        counting_ptr<std::vector<unsigned char>> shared(new std::vector<unsigned char>(dump.bytes));
        EXPECT_EQ(FormatHexDump(shared), dump.expected);
    }
    // A null pointer is treated like an empty vector.
    EXPECT_EQ(FormatHexDump(counting_ptr<std::vector<unsigned char>>()), "");
}

// Only the byte at index 3 selects the text, so four bytes are the shortest usable input. An
// unknown name, too few bytes and a null pointer all give an empty string.
TEST(LoadUtilityLibrary, NamesTheResourceInByteThree)
{
    EXPECT_EQ(LoadUtilityLibrary(Bytes{0x00, 0x00, 0x10, 0xB2}), "WLAN test server");
    // The two bytes after index 3 have no influence on the result.
    EXPECT_EQ(LoadUtilityLibrary(Bytes{0x00, 0x00, 0x10, 0x58, 0x00, 0x06}), "Test server");
    EXPECT_EQ(LoadUtilityLibrary(Bytes{0x00, 0x00, 0x10, 0x01}), "");  // no such name
    EXPECT_EQ(LoadUtilityLibrary(Bytes{0x00, 0x00, 0x10}), "");        // no byte 3
    EXPECT_EQ(LoadUtilityLibrary(counting_ptr<std::vector<unsigned char>>()), "");
}

}  // namespace
}  // namespace frameworktest

namespace frameworktest {
namespace {

// Entries refer to the names and texts their tracing code holds; what a writer reads must not
// depend on that.
TEST_F(LogWrapperTest, AnEntrysTextIsTheSameWhetherItRefersToItOrOwnsIt)
{
    // Declared before the pairs, because the referring scope entry points into this string and
    // needs it alive until the last Log call.
    const std::string name = "CX::Run";
    struct Pair {
        const char* label;
        CLogEntry referring;
        CLogEntry owning;
    };
    // A character pointer makes an entry that refers to the text, and a std::string makes one that
    // owns it.
    const Pair pairs[] = {
        {"scope", CLogEntry::Scope(true, name.c_str()), CLogEntry::Scope(true, std::string(name))},
        {"data", CLogEntry(kDump, 3, "Message sent", CLogEntry::kSent),
         CLogEntry(kDump, 3, std::string("Message sent"), CLogEntry::kSent)},
    };
    CDiagnosticLogWrapper log;
    log.Attach(HostWriter(m_host->Access()), "class CX", 1);
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.label);
        EXPECT_STREQ(pair.referring.TextData(), pair.owning.TextData());
        // Copying must keep the text whole too, whichever way the source entry holds it.
        const CLogEntry copy(pair.referring);
        EXPECT_EQ(copy.Text(), pair.owning.Text());

        m_host->ClearLog();
        log.Log(vx::level::kData, pair.referring);
        log.Log(vx::level::kData, pair.owning);
        const auto records = m_host->LogRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].text, records[1].text);
        EXPECT_EQ(records[0].slot, records[1].slot);
        EXPECT_EQ(records[0].data, records[1].data);
    }
}

// Tracing is skipped while no writer is attached; once one is, every record is whole.
TEST_F(FrameworkTest, AWriterAttachedAfterSomeCallsReceivesCompleteRecordsFromThenOn)
{
    // S_FALSE means a successful request without a writer. It is set before CreateFeature because
    // the hand-over in there asks for the writer.
    m_host->FailLogWriter(S_FALSE);
    Ptr<CTestFeature> feature = CreateFeature();
    m_phone->AnswerNext(Reply());
    ASSERT_EQ(feature->Exchange(), S_OK);
    EXPECT_TRUE(m_host->LogRecords().empty());

    m_host->FailLogWriter(S_OK);
    // Allowing the writer again is not enough: the feature gets it only through another hand-over.
    // The log is cleared afterwards to drop the record that step writes.
    ASSERT_EQ(HandOver(feature->GetUnknown(), m_host->Access()), S_OK);
    m_host->ClearLog();
    m_phone->AnswerNext(Reply());
    ASSERT_EQ(feature->Exchange(), S_OK);

    const auto records = m_host->LogRecords();
    int entries = 0, exits = 0, sent = 0, received = 0;
    for (const auto& record : records) {
        EXPECT_EQ(record.name, "class frameworktest::CTestFeature");
        EXPECT_FALSE(record.text.empty());
        // Scope records have a value of 0 on entry and 1 on exit, so the two counts must match if
        // no scope was left unreported.
        if (record.slot == 9)
            ++(record.value == 0 ? entries : exits);
        if (record.slot == 11) {
            ++(record.value == CLogEntry::kSent ? sent : received);
            EXPECT_EQ(record.data.size(), record.length);
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // does not search the rest of the text.
            EXPECT_EQ(record.text.rfind("Instance: 0, Message ", 0), 0u) << record.text;
        }
    }
    // Without this check the comparison below would also hold for zero entries and zero exits.
    EXPECT_GT(entries, 0);
    EXPECT_EQ(entries, exits);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received, 1);
    // Entry and exit of Exchange itself make two. Scopes nested inside it may add more, which is
    // why the total above is not fixed.
    EXPECT_EQ(RecordsWithText(*m_host, "CTestFeature::Exchange").size(), 2u);
}

}  // namespace
}  // namespace frameworktest
