// Error texts from the shipped message-table DLLs, COM error information, the exception
// mapping, the throw helpers and the trace records.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <shlobj.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "vx_common/dlog.h"
#include "vx_common/errorreport.h"
#include "vx_common/ozmexception.h"
#include "vx_server/helpers/oza_exception.h"

namespace {

// A copy of what a log entry held. The text is an owned string, so it can be examined after the
// entry itself is gone.
struct Record {
    int level;
    int kind;
    long value;
    std::string text;
};

// Log calls are kept in full, while the two other methods just raise a counter. A test can thus
// show that a writer used the plain slot and nothing else.
class RecordingLog : public IDLogInterface {
public:
    void LogCategory(int, const char*, const CLogEntry&) override { ++otherSlots; }
    void Log(int level, const CLogEntry& entry) override
    {
        records.push_back({level, entry.Kind(), entry.Value(), entry.Text()});
    }
    void LogInstance(int, const char*, long, const CLogEntry&) override { ++otherSlots; }

    std::vector<Record> records;
    int otherSlots = 0;
};

// Each wide character is cut to one byte, which is enough for the ASCII texts compared here. A
// null pointer gives an empty string.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The thread's COM error information, taken (GetErrorInfo clears it).
struct ErrorInfo {
    // Tells a thread without error information from one whose description happens to be empty.
    bool present = false;
    std::string description;
    std::string source;
};

// Reads and thereby removes the error information, so a second call without a new report in
// between finds nothing. Tests use this to keep one case's text from passing for the next one's.
ErrorInfo TakeErrorInfo()
{
    ErrorInfo result;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return result;
    result.present = true;
    BSTR text = nullptr;
    // A getter can succeed and still deliver a null BSTR, so both conditions are tested. The
    // strings belong to the caller and are freed here.
    if (SUCCEEDED(info->GetDescription(&text)) && text) {
        result.description = Narrow(text);
        SysFreeString(text);
    }
    if (SUCCEEDED(info->GetSource(&text)) && text) {
        result.source = Narrow(text);
        SysFreeString(text);
    }
    // GetErrorInfo transfers its reference to the caller, who has to release it.
    info->Release();
    return result;
}

class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Error information belongs to the thread and outlives a test, so leftovers from an
        // earlier one are cleared.
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { CoUninitialize(); }

    // The one level-1 value record an error report writes.
    void ExpectErrorRecord(HRESULT hr, const std::string& text)
    {
        // Exactly one record is demanded, so a test that reports several times has to clear the
        // log before each check. The ASSERT leaves this helper but not the calling test.
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].level, 1);
        EXPECT_EQ(log.records[0].kind, CLogEntry::kValue);
        EXPECT_EQ(log.records[0].value, static_cast<long>(hr));
        EXPECT_EQ(log.records[0].text, text);
    }

    RecordingLog log;
};

// The titles that the message tables put in front of a body. They are spelled out here so that a
// changed title in a table is noticed.
constexpr const char kStreamTitle[] = "Communication stream error: ";
constexpr const char kFrameworkTitle[] = "Feature framework error: ";
constexpr const char kServerTitle[] = "Server message error: ";

// --- composition from the shipped tables ---

struct ReportCase {
    const char* name;
    std::function<HRESULT(IDLogInterface*)> report;
    HRESULT hr;
    std::string text;
};

TEST_F(ErrorsTest, EachReporterComposesTitleAndBodyLogsAndSetsErrorInfo)
{
    // The two handler rows capture this object by reference, so it has to outlive the table. They
    // give it the current log before reporting through it.
    CErrorHandler<int> handler;
    const std::vector<ReportCase> cases = {
        {"stream", [](IDLogInterface* l) { return ReportStreamError(l, 0x8400A00C); }, (HRESULT)0x8400A00C,
         std::string(kStreamTitle) +
             "The received message does not answer the request (other resource or transaction id)"},
        {"stream with text and number",
         [](IDLogInterface* l) { return ReportStreamError(l, 0x8400A00E, 2, std::string("SOFTWARE\\Zevko\\Wemb")); },
         (HRESULT)0x8400A00E,
         std::string(kStreamTitle) +
             "Unable to read the library folder from the registry (error 2, key "
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zevko\\Wemb)"},
        {"framework", [](IDLogInterface* l) { return ReportFrameworkError(l, 0x840E0006); }, (HRESULT)0x840E0006,
         std::string(kFrameworkTitle) + "The host connection does not offer a stream source"},
        {"feature", [](IDLogInterface* l) { return ReportFeatureError(l, E_OUTOFMEMORY); }, E_OUTOFMEMORY,
         "System error: Not enough memory to complete the operation"},
        {"error handler, feature table",
         [&handler](IDLogInterface* l) {
             handler.SetErrorLog(l);
             return handler.Error(E_OUTOFMEMORY, "unused");
         },
         E_OUTOFMEMORY, "System error: Not enough memory to complete the operation"},
        {"error handler, named table",
         [&handler](IDLogInterface* l) {
             handler.SetErrorLog(l);
             return handler.ErrorFromMessageDll(kServerMessageDll, 0x8403002C, "");
         },
         (HRESULT)0x8403002C, std::string(kServerTitle) + "The phone server did not identify the requested service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per row because the record check insists on a single entry.
        log.records.clear();
        EXPECT_EQ(c.report(&log), c.hr);
        // Taken right after the report and before the comparisons, which also leaves the thread
        // clean for the next row.
        const ErrorInfo info = TakeErrorInfo();
        EXPECT_TRUE(info.present);
        EXPECT_EQ(info.description, c.text);
        // Reporters fill in the description and leave the source empty, unlike the exception
        // helper tested further down.
        EXPECT_EQ(info.source, "");
        ExpectErrorRecord(c.hr, c.text);
    }
}

// The rows cover a null log, functions that take no log and a handler that was never given one.
// Missing logs must be harmless, and the text must still reach COM.
TEST_F(ErrorsTest, ReportersWithoutLogSetErrorInfoOnly)
{
    const std::vector<ReportCase> cases = {
        {"null log", [](IDLogInterface*) { return ReportFrameworkError(nullptr, 0x840E0005); }, (HRESULT)0x840E0005,
         std::string(kFrameworkTitle) + "The host has not handed over its subsystem access yet"},
        {"ReportError", [](IDLogInterface*) { return ReportError(0x840E0005); }, (HRESULT)0x840E0005,
         std::string(kFrameworkTitle) + "The host has not handed over its subsystem access yet"},
        {"FormatError", [](IDLogInterface*) { return FormatError(E_OUTOFMEMORY); }, E_OUTOFMEMORY,
         "System error: Not enough memory to complete the operation"},
        {"SetModuleErrorInfo",
         [](IDLogInterface*) { return SetModuleErrorInfo(kServerMessageDll, 0x8403002E, ""); },
         (HRESULT)0x8403002E, std::string(kServerTitle) + "The phone server did not authenticate the request"},
        {"error handler never given a log",
         [](IDLogInterface*) { return CErrorHandler<long>().Error(E_OUTOFMEMORY); }, E_OUTOFMEMORY,
         "System error: Not enough memory to complete the operation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The argument is ignored by the rows; it is there because they share the case type with
        // the test above.
        EXPECT_EQ(c.report(nullptr), c.hr);
        const ErrorInfo info = TakeErrorInfo();
        EXPECT_TRUE(info.present);
        EXPECT_EQ(info.description, c.text);
    }
}

// The path of a table made for these tests, with codes and gaps that the shipped tables do not
// offer.
std::string TestTablePath()
{
    return FindLibraryPath("errors_test_msg.dll");
}

TEST_F(ErrorsTest, MissingTitleGivesTheBodyAlone)
{
    // This table has a body for the code but no title to go with it. The body must then stand
    // alone, without a prefix or separator left over.
    EXPECT_EQ(ReportErrorFromMessageDll(0x84F00001, 0, TestTablePath().c_str(), CErrorInserts(), &log),
              (HRESULT)0x84F00001);
    EXPECT_EQ(TakeErrorInfo().description, "Body without a title");
    ExpectErrorRecord(0x84F00001, "Body without a title");
}

TEST_F(ErrorsTest, MissingCodeFallsBackToTheSystemTextOfTheLookupFailure)
{
    // The stream table has its title but no 0x8400A0FF: the title must not be used alone.
    EXPECT_EQ(ReportStreamError(&log, 0x8400A0FF), (HRESULT)0x8400A0FF);
    const std::string text = TakeErrorInfo().description;
    // The caller still gets some text, so a code missing from its table does not end in an empty
    // description.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find("Communication stream error"), std::string::npos);
    // System message texts end in a line break, which has to be trimmed before the text is used.
    EXPECT_NE(text.substr(text.size() - 1), "\n");
    ExpectErrorRecord(0x8400A0FF, text);
}

TEST_F(ErrorsTest, MissingDllFallsBackToTheSystemTable)
{
    // E_OUTOFMEMORY has a system text; a code nobody knows gets the lookup failure's text.
    ReportErrorFromMessageDll(E_OUTOFMEMORY, 0, "no_such_table.dll", CErrorInserts(), nullptr);
    const std::string systemText = TakeErrorInfo().description;
    EXPECT_FALSE(systemText.empty());
    // The feature table would have answered this code with the title "System error"; its absence
    // shows that the text came from the operating system.
    EXPECT_EQ(systemText.find("System error"), std::string::npos);

    // A null table name must be treated like a table that cannot be found. The code does exist in
    // the test table under "Test title", so the last check proves that no table was searched by
    // accident.
    ReportErrorFromMessageDll(0x84F10001, 0, nullptr, CErrorInserts("x"), nullptr);
    const ErrorInfo info = TakeErrorInfo();
    EXPECT_TRUE(info.present);
    EXPECT_FALSE(info.description.empty());
    EXPECT_EQ(info.description.find("Test title"), std::string::npos);
}

// The message text has five slots. Four inserts, the last of them null, leave slots four and five
// empty; two inserts leave three empty. Without padding, the formatter would read beyond the
// inserts that were passed.
TEST_F(ErrorsTest, InsertsBeyondThosePassedReadAsEmptyTexts)
{
    const std::string path = TestTablePath();
    struct Case {
        const char* name;
        CErrorInserts inserts;
        std::string body;
    };
    const std::string owned = "owned";
    const Case cases[] = {
        {"all given", CErrorInserts("a", -5, owned, static_cast<const char*>(nullptr)), "[a] [-5] [owned] [] []"},
        {"two given", CErrorInserts("only", 7), "[only] [7] [] [] []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportErrorFromMessageDll(0x84F10001, 0x409, path.c_str(), c.inserts, nullptr);
        const std::string text = TakeErrorInfo().description;
        EXPECT_EQ(text, "Test title: " + c.body);
    }
}

// Walks through the codes of the four shipped tables, so an entry dropped from a table, or one
// without a title, is named by table and code in the trace.
TEST_F(ErrorsTest, EveryCodeOfTheShippedTablesHasATitledText)
{
    struct Table {
        const char* dll;
        const char* title;
        std::vector<DWORD> codes;
    };
    const Table tables[] = {
        {kStreamMessageDll, kStreamTitle,
         {0x8400A001, 0x8400A002, 0x8400A003, 0x8400A004, 0x8400A005, 0x8400A006, 0x8400A007, 0x8400A008,
          0x8400A009, 0x8400A00A, 0x8400A00C, 0x8400A00D, 0x8400A00E}},
        {kFrameworkMessageDll, kFrameworkTitle,
         {0x840E0001, 0x840E0002, 0x840E0003, 0x840E0005, 0x840E0006, 0x840E0007, 0x840E03EB, 0x840E03EC,
          0x840E03ED, 0x840E03EE, 0x840E0503, 0x840E0504, 0x840E0709}},
        {kServerMessageDll, kServerTitle,
         {0x84030001, 0x84030002, 0x84030003, 0x84030005, 0x84030008, 0x8403000B, 0x8403000C, 0x8403000D,
          0x8403000E, 0x8403000F, 0x84030010, 0x84030012, 0x84030013, 0x84030014, 0x84030015, 0x84030016,
          0x84030019, 0x8403001A, 0x8403001B, 0x8403001C, 0x8403001D, 0x8403001E, 0x8403001F, 0x84030020,
          0x84030021, 0x84030024, 0x84030025, 0x84030026, 0x84030027, 0x84030028, 0x8403002A, 0x8403002C,
          0x8403002D, 0x8403002E}},
        {kFeatureMessageDll, "System error: ", {0x8007000E}},
    };
    for (const auto& table : tables) {
        const std::string path = FindLibraryPath(table.dll);
        for (DWORD code : table.codes) {
            SCOPED_TRACE(::testing::Message() << table.dll << " 0x" << std::hex << code);
            // No inserts: every slot reads the padding, which any insert type can read.
            ReportErrorFromMessageDll(static_cast<HRESULT>(code), 0, path.c_str(), CErrorInserts(), nullptr);
            const std::string text = TakeErrorInfo().description;
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a test for the prefix.
            ASSERT_EQ(text.rfind(table.title, 0), 0u) << text;
            // A text no longer than its title would mean that the body is empty.
            EXPECT_GT(text.size(), std::string(table.title).size());
        }
    }
}

TEST(UtilityLibrary, NamesThePhoneResources)
{
    // Opened as a data file, the library is mapped for its resources alone and its entry code does
    // not run.
    HMODULE names = LoadLibraryExA(FindLibraryPath("vx_utility_lib.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(names, nullptr);
    for (UINT resource : {0x1B, 0x54, 0x58, 0x80, 0x96, 0x9F, 0xB2, 0xD7}) {
        char text[64] = {};
        // LoadStringA returns the number of characters copied and 0 for an absent string, so
        // anything above 0 means that a name exists.
        EXPECT_GT(LoadStringA(names, resource, text, sizeof text), 0) << std::hex << resource;
    }
    char text[64] = {};
    // The counter-check: an identifier without a name has to give 0, or the loop above would prove
    // little.
    EXPECT_EQ(LoadStringA(names, 0x01, text, sizeof text), 0);
    FreeLibrary(names);
}

// --- FindLibraryPath ---

class FindLibraryPathTest : public ErrorsTest {
protected:
    void SetUp() override
    {
        ErrorsTest::SetUp();
        char module[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, module, MAX_PATH);
        moduleFolder = module;
        // Cuts the file name but keeps the trailing backslash, so a name can be appended directly:
        // C:\t\x.exe becomes C:\t\.
        moduleFolder.resize(moduleFolder.find_last_of('\\') + 1);
        char common[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, 0, common)));
        commonFolder = common;
        // The process id keeps the names of two test runs on one machine apart.
        name = "errors_probe_" + std::to_string(GetCurrentProcessId()) + ".dll";
    }
    void TearDown() override
    {
        // Backwards, so that a file goes before the folder that holds it. DeleteFileA fails on a
        // folder, which then falls to RemoveDirectoryA; a folder that still has contents is left
        // standing.
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            if (!DeleteFileA(it->c_str()))
                RemoveDirectoryA(it->c_str());
        }
        // The base comes last, mirroring set-up, where it ran first.
        ErrorsTest::TearDown();
    }

    void MakeFolders(const std::string& folder)
    {
        for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
            const std::string part = folder.substr(0, at);
            // Folders that were there already are not listed, so the clean-up cannot remove
            // something the test did not create.
            if (CreateDirectoryA(part.c_str(), nullptr))
                created.push_back(part);
        }
    }
    std::string Place(const std::string& folder, const std::string& fileName)
    {
        MakeFolders(folder);
        const std::string path = folder + fileName;
        // CREATE_NEW fails on an existing file, so a real library is neither overwritten nor
        // entered in the list for deletion.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            created.push_back(path);
        }
        return path;
    }

    // The four folders in the order in which they are searched. Each ends in a backslash, and the
    // second keeps its .. unresolved, as the returned path is compared as text.
    std::string Step1() const { return moduleFolder; }
    std::string Step2() const { return moduleFolder + "..\\vx_libs\\"; }
    std::string Step3() const { return commonFolder + "\\Zevko\\Ozm\\Product API Libraries\\"; }
    std::string Step4() const { return commonFolder + "\\Zevko\\Ozm\\Communication API\\"; }

    std::string moduleFolder;
    std::string commonFolder;
    std::string name;
    std::vector<std::string> created;
};

TEST_F(FindLibraryPathTest, TakesTheFirstFolderThatHoldsTheFile)
{
    // Each row places the file in some folders; the earliest of them wins, none gives step 4.
    struct Case {
        const char* name;
        std::vector<int> placed;
        int expected;
    };
    const Case cases[] = {
        {"nowhere: the last folder, untested", {}, 4},
        {"only in the last folder", {4}, 4},
        {"product API folder before the last", {3, 4}, 3},
        {"vx_libs before program files", {2, 3}, 2},
        {"own folder first", {1, 2, 3}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty first element lets the step numbers 1 to 4 serve directly as indexes.
        const std::string folders[] = {"", Step1(), Step2(), Step3(), Step4()};
        // Files stay until tear-down, so each row needs a name of its own. It takes the first four
        // letters of the case name, which therefore must differ between rows.
        const std::string fileName = std::string(c.name).substr(0, 4) + name;
        for (int step : c.placed)
            Place(folders[step], fileName);
        // In the first row nothing was placed, yet the fourth path is expected: the last folder is
        // returned without a look at whether the file is there.
        EXPECT_EQ(FindLibraryPath(fileName.c_str()), folders[c.expected] + fileName);
    }
}

TEST_F(FindLibraryPathTest, APathThatDoesNotFitIsNotFoundRatherThanTruncated)
{
    // Long enough that the product API path overflows while the last folder's path still fits.
    const std::size_t length = MAX_PATH - 1 - Step4().size();
    ASSERT_GT(Step3().size() + length, static_cast<std::size_t>(MAX_PATH - 1));
    // The filler goes in front, so the name still has its usual ending and the exact length asked
    // for.
    const std::string longName = std::string(length - name.size(), 'n') + name;
    // The file a truncating search would hit instead.
    const std::string truncated = (Step3() + longName).substr(0, MAX_PATH - 1);
    // This file lies exactly where a path cut to 259 characters would point. A search that cut the
    // path would find it and stop in the third folder.
    Place(Step3(), truncated.substr(Step3().size()));

    EXPECT_EQ(FindLibraryPath(longName.c_str()), Step4() + longName);
    // One more character no longer fits in the last folder either, and the result is an empty
    // string.
    EXPECT_EQ(FindLibraryPath((longName + "x").c_str()), "");
}

// The tests above use probe files; here the real tables must be found in the first folder, next to
// the running program.
TEST_F(FindLibraryPathTest, ReportersFindTheShippedTablesBesideTheModule)
{
    EXPECT_EQ(FindLibraryPath(kStreamMessageDll), Step1() + kStreamMessageDll);
    EXPECT_EQ(vx::errors::FrameworkMessageDllPath(), Step1() + kFrameworkMessageDll);
    EXPECT_EQ(vx::errors::FeatureMessageDllPath(), Step1() + kFeatureMessageDll);
}

// --- exception mapping ---

struct MappingCase {
    const char* name;
    std::function<void()> raise;
    HRESULT hr;
    const char* text;  // null: no error information and no record
};

[[noreturn]] void ThrowOutOfRange()
{
    // Indexing an empty vector with at() makes the standard library throw its own out_of_range.
    // The throw after it keeps the promise of noreturn.
    std::vector<unsigned char> bytes;
    (void)bytes.at(0);
    throw std::logic_error("unreachable");
}

// The first three rows return their code in silence, while the others also write a text and a
// record. The unhandled kind is the louder twin of CHrException for the same sort of code.
// out_of_range derives from logic_error, so it must be recognised first to get 0x840E0503 and not
// 0x840E0504. The server exception's own code, 0x84030016, is not passed on.
TEST_F(ErrorsTest, HResultFromExceptionMapsEachKind)
{
    const std::vector<MappingCase> cases = {
        {"CHrException", [] { throw Ozm::CHrException("x(1) : Warning: ", 0x8400A00C); }, (HRESULT)0x8400A00C,
         nullptr},
        {"CQueryInterfaceException",
         [] { throw Ozm::CQueryInterfaceException("x(2) : Warning: ", IID_IDispatch, 0x840E0006); },
         (HRESULT)0x840E0006, nullptr},
        {"host failure code", [] { throw Ozm::CHrException("x(3) : Warning: ", E_ACCESSDENIED); }, E_ACCESSDENIED,
         nullptr},
        {"unhandled, framework code", [] { throw Ozm::CHrUnhandledException("x(4) : Warning: ", 0x840E0005); },
         (HRESULT)0x840E0005, "Feature framework error: The host has not handed over its subsystem access yet"},
        {"unhandled, other code", [] { throw Ozm::CHrUnhandledException("x(5) : Warning: ", E_OUTOFMEMORY); },
         E_OUTOFMEMORY, "System error: Not enough memory to complete the operation"},
        {"CException", [] { throw Ozm::CException("x(6) : Warning: "); }, (HRESULT)0x840E0002,
         "Feature framework error: An internal error occurred"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY,
         "System error: Not enough memory to complete the operation"},
        {"out_of_range", [] { throw std::out_of_range("invalid vector<T> subscript"); }, (HRESULT)0x840E0503,
         "Feature framework error: Index out of range: invalid vector<T> subscript"},
        {"logic_error", [] { throw std::logic_error("use of NULL counting_ptr"); }, (HRESULT)0x840E0504,
         "Feature framework error: Program logic error: use of NULL counting_ptr"},
        {"other standard exception", [] { throw std::runtime_error("boom"); }, (HRESULT)0x840E0001,
         "Feature framework error: An unexpected standard exception occurred"},
        {"server-API exception", [] { throw Ozm::ServerApi::CException("loc", 0x84030016, "d"); },
         (HRESULT)0x840E0001, "Feature framework error: An unexpected standard exception occurred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.records.clear();
        HRESULT hr = S_OK;
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The mapping takes the exception by its base class, so the caller needs one handler
            // and the real kind is worked out inside.
            hr = Ozm::HResultFromException(&log, e);
        }
        EXPECT_EQ(hr, c.hr);
        const ErrorInfo info = TakeErrorInfo();
        if (c.text) {
            EXPECT_EQ(info.description, c.text);
            ExpectErrorRecord(c.hr, c.text);
        } else {
            // Silence is checked on both channels: no error information on the thread and no
            // record in the log.
            EXPECT_FALSE(info.present);
            EXPECT_TRUE(log.records.empty());
        }
    }
}

TEST_F(ErrorsTest, MethodBoundaryReturnsTheBodysCodeOrMapsWhatItThrows)
{
    // S_FALSE is a success code other than S_OK and must come through unchanged, without leaving
    // error information behind.
    EXPECT_EQ(Ozm::MethodBoundary(&log, [] { return S_FALSE; }), S_FALSE);
    EXPECT_FALSE(TakeErrorInfo().present);

    EXPECT_EQ(Ozm::MethodBoundary(&log, []() -> HRESULT { ThrowOutOfRange(); }), (HRESULT)0x840E0503);
    // Just the beginning is compared, because the rest is the standard library's own wording.
    EXPECT_EQ(TakeErrorInfo().description.rfind(std::string(kFrameworkTitle) + "Index out of range: ", 0), 0u);

    // The mapping above has already written a record, which would break the demand for exactly one
    // below.
    log.records.clear();
    // An int is not a std::exception, so this takes the route for unknown types, with a code of
    // its own.
    EXPECT_EQ(Ozm::MethodBoundary(&log, []() -> HRESULT { throw 42; }), (HRESULT)0x840E0003);
    const std::string text = std::string(kFrameworkTitle) + "An unexpected error of unknown kind occurred";
    EXPECT_EQ(TakeErrorInfo().description, text);
    ExpectErrorRecord(0x840E0003, text);
}

TEST_F(ErrorsTest, SetComErrorInfoSetsSourceAndDescription)
{
    // The exception's location goes into the source field and its text into the description, as
    // given and without a title from a table.
    Ozm::SetComErrorInfo(Ozm::ServerApi::CException("helpers\\decoder(120) : Error: ", 0x84030016, "read past end"));
    const ErrorInfo info = TakeErrorInfo();
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.source, "helpers\\decoder(120) : Error: ");
    EXPECT_EQ(info.description, "read past end");
}

// --- throw helpers ---

TEST(ThrowHelpers, ThrowIfFailedLetsEveryNonNegativeCodePass)
{
    // The sign bit alone decides: 0x7FFFFFFF is the largest code that passes, and 0x80000000, in
    // the other list, is the first that fails.
    const HRESULT passing[] = {S_OK, S_FALSE, Ozm::kOzmSuccess, 0x7FFFFFFF};
    for (HRESULT hr : passing)
        EXPECT_NO_THROW(Ozm::ThrowIfFailed(hr, "t(1) : Warning: ")) << std::hex << hr;

    const HRESULT failing[] = {(HRESULT)0x8400A00C, E_FAIL, (HRESULT)0x80000000};
    for (HRESULT hr : failing) {
        try {
            Ozm::ThrowIfFailed(hr, "t(2) : Warning: ");
            // Reached only when nothing was thrown; otherwise a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no throw for " << std::hex << hr;
        } catch (const Ozm::CHrException& e) {
            EXPECT_EQ(e.GetHResult(), hr);
            EXPECT_STREQ(e.what(), "t(2) : Warning: ");
        }
    }
}

TEST(ThrowHelpers, EachHelperThrowsItsKindOnlyWhenTheCheckFails)
{
    // The passing side first: a true condition or a non-null interface pointer must not throw,
    // even though a failure code is supplied.
    EXPECT_NO_THROW(Ozm::ThrowHrIfFalse(true, 0x84173010, "t"));
    EXPECT_NO_THROW(Ozm::ThrowIfNoInterface(&IID_IUnknown, IID_IUnknown, "t"));
    EXPECT_NO_THROW(Ozm::ThrowIfFalse(true, "t"));

    try {
        Ozm::ThrowHrIfFalse(false, 0x84173010, "t(3) : Warning: ");
        ADD_FAILURE();
    } catch (const Ozm::CHrUnhandledException& e) {
        EXPECT_EQ(e.GetHResult(), (HRESULT)0x84173010);
        EXPECT_STREQ(e.what(), "t(3) : Warning: ");
    }
    try {
        Ozm::ThrowIfNoInterface(nullptr, IID_IDispatch, "t(4) : Warning: ");
        ADD_FAILURE();
    } catch (const Ozm::CQueryInterfaceException& e) {
        EXPECT_EQ(e.GetHResult(), E_NOINTERFACE);
        EXPECT_TRUE(IsEqualIID(e.GetIID(), IID_IDispatch));
        // A copy must keep the interface identifier as well, as exceptions can be copied while
        // they are thrown and caught.
        const Ozm::CQueryInterfaceException copy(e);
        EXPECT_TRUE(IsEqualIID(copy.GetIID(), IID_IDispatch));
    }
    try {
        Ozm::ThrowIfFalse(false, "t(5) : Warning: ");
        ADD_FAILURE();
    } catch (const Ozm::CHrException&) {
        ADD_FAILURE() << "a plain check carries no HRESULT";
    } catch (const Ozm::CException& e) {
        EXPECT_STREQ(e.what(), "t(5) : Warning: ");
    }
}

TEST(ThrowHelpers, CHrCheckStoresSuccessAndThrowsFailureAsLong)
{
    // Assignment does the checking: a success code is just stored, a failure is stored and then
    // thrown.
    CHrCheck check;
    check = S_FALSE;
    EXPECT_EQ(check.Get(), S_FALSE);
    try {
        check = E_INVALIDARG;
        ADD_FAILURE();
    } catch (long hr) {
        EXPECT_EQ(hr, E_INVALIDARG);
    }
    // The failing code can still be read after the throw, so it was stored before the exception
    // left.
    EXPECT_EQ(check.Get(), E_INVALIDARG);
}

// --- trace records ---

TEST(TraceScope, WritesEntryAndExitWhetherTheBodyReturnsOrThrows)
{
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throws" : "returns");
        // Declared outside the try block, so the log still exists when the scope's destructor
        // writes the exit record, also during unwinding.
        RecordingLog log;
        try {
            CTraceScope scope("CWlanRx::GetSignalQuality", &log);
            if (throws)
                throw std::runtime_error("fail");
        } catch (const std::exception&) {
        }
        ASSERT_EQ(log.records.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(log.records[i].level, 3);
            EXPECT_EQ(log.records[i].kind, CLogEntry::kScope);
            EXPECT_EQ(log.records[i].text, "CWlanRx::GetSignalQuality");
        }
        // Entry is recorded as 1 and exit as 0, the same for both ways of leaving.
        EXPECT_EQ(log.records[0].value, 1);
        EXPECT_EQ(log.records[1].value, 0);
        EXPECT_EQ(log.otherSlots, 0);
    }
    // A scope without a log must be constructed and destroyed without effect.
    EXPECT_NO_THROW(CTraceScope("CDvbh::Tune", nullptr));
}

TEST(TraceScope, EntryKindsCarryTheirTexts)
{
    EXPECT_EQ(CLogEntry::Lifetime(true, "class CWlanTx").Text(), "Constructing object class CWlanTx");
    EXPECT_EQ(CLogEntry::Lifetime(false, "class CWlanTx").Text(), "Destroying object class CWlanTx");
    EXPECT_EQ(CLogEntry::Lifetime(true, "class CWlanTx").Kind(), CLogEntry::kLifetime);
    // A null text is read as empty, so an entry can be made without testing the pointer
    // beforehand.
    EXPECT_EQ(CLogEntry(static_cast<const char*>(nullptr)).Text(), "");
    // Streaming a number into an entry appends its decimal form, sign included, to the text.
    EXPECT_EQ((CLogEntry("n=") << -12L).Text(), "n=-12");
}

}  // namespace
