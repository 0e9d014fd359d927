// Finding, version-checking and binding the station library, and the receive buffer.
#include "tests/stream/stream_test_support.h"

#include "vx_common/communicationstream/lqmdll.h"
#include "vx_common/ozmexception.h"

using namespace streamtest;
using Ozm::Communication::CCmnLqmDll;
using Ozm::Communication::CHeap;
using Ozm::Communication::CWRpDll;
using Ozm::Communication::LqmEntryPoints;
using vx::test::StationVariant;

namespace {

// Bound entry points in table order.
std::vector<bool> Bound(const LqmEntryPoints& f)
{
    // The order matters: FirstBound describes a library by how many entries from the top are
    // bound. The first 19 are expected from major version 4, 21 from version 5 and all 22 from
    // CWRpDll, so a new entry point must go where it keeps these prefixes intact.
    const void* pointers[] = {
        reinterpret_cast<const void*>(f.LQMRegister), reinterpret_cast<const void*>(f.LQMUnregister),
        reinterpret_cast<const void*>(f.LQMSend), reinterpret_cast<const void*>(f.LQMCancelSend),
        reinterpret_cast<const void*>(f.LQMReceive), reinterpret_cast<const void*>(f.LQMClearBuffer),
        reinterpret_cast<const void*>(f.LQMCancelReceive), reinterpret_cast<const void*>(f.LQMDefineFilter),
        reinterpret_cast<const void*>(f.LQMEnableUserFilter), reinterpret_cast<const void*>(f.LQMClearFilter),
        reinterpret_cast<const void*>(f.LQMSubscribeEvents), reinterpret_cast<const void*>(f.LQMUnSubscribeEvents),
        reinterpret_cast<const void*>(f.LQMSetOnSentCallBack), reinterpret_cast<const void*>(f.LQMReleaseCallBack),
        reinterpret_cast<const void*>(f.LQMGetObjectID), reinterpret_cast<const void*>(f.LQMEnableObjectIDFilter),
        reinterpret_cast<const void*>(f.LQMReleaseObjectID), reinterpret_cast<const void*>(f.LQMGetUTID),
        reinterpret_cast<const void*>(f.LQMSetOnReceivedCallBack),
        reinterpret_cast<const void*>(f.LQMGetRxMessageCount), reinterpret_cast<const void*>(f.LQMEnableTimeStamp),
        reinterpret_cast<const void*>(f.LQMSetReservationKey),
    };
    std::vector<bool> bound;
    for (const void* p : pointers)
        bound.push_back(p != nullptr);
    return bound;
}

// The expected counterpart of Bound. Its size of 22 must match the pointer table there, since
// vectors of different length never compare equal, and count must not exceed it.
std::vector<bool> FirstBound(size_t count)
{
    std::vector<bool> bound(22, false);
    for (size_t i = 0; i < count; ++i)
        bound[i] = true;
    return bound;
}

bool IsModuleLoaded(StationVariant variant)
{
    // GetModuleHandleW does not add a reference, so asking does not keep the library loaded.
    return GetModuleHandleW(vx::test::StationPath(variant).c_str()) != nullptr;
}

// Creates the key if it is missing and stores a number, which gives the "not a text" case a value
// of the wrong registry type.
LONG SetMachineDword(const wchar_t* key, const wchar_t* name, DWORD value)
{
    HKEY handle = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    error = RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(handle);
    return error;
}

// A folder whose path with "\<file>" is exactly `pathLength` characters long.
std::wstring FolderForPathLength(size_t pathLength, const wchar_t* file)
{
    // For 260 and "cmn_lqm.dll" (11 characters) the folder gets 260 - 1 - 11 = 248 characters:
    // "C:\" and 245 letters. The lengths are unsigned, so pathLength must leave room for the
    // drive, the backslash and the file name.
    const size_t folderLength = pathLength - 1 - wcslen(file);
    return L"C:\\" + std::wstring(folderLength - 3, L'a');
}

// A registry or folder state in which loading the library must fail.
struct LoadFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the tables must not capture anything.
    void (*arrange)();
    HRESULT hr;
    // An empty string is found in whatever text there is, so it asks only that the text is not
    // empty.
    const char* textPart;  // of the error text
};

class BindingTest : public ComTest {
protected:
    // Loading fails with the case's HRESULT, binds nothing and leaves an error text naming the cause.
    template <class Dll>
    void ExpectLoadFailure(const LoadFailure& c)
    {
        SCOPED_TRACE(c.name);
        // The state must be in place before Load, which is where the failure is expected.
        c.arrange();
        Dll dll(&m_log);
        EXPECT_EQ(dll.Load(), c.hr);
        EXPECT_FALSE(dll.IsLoaded());
        // A failed load must leave no entry point set, even if some were found before the error.
        EXPECT_EQ(Bound(dll.Functions()), FirstBound(0));
        const std::string text = Narrow(TakeErrorText());
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
    }

    // Lives as long as the fixture and so spans the registry changes of a test, which are made
    // under HKEY_LOCAL_MACHINE and are visible to the whole machine.
    vx::test::CStationRegistryLock m_registryLock;
    CRecordingLog m_log;
};

TEST_F(BindingTest, CmnLqmProductVersionDecidesLoadingAndEntryPoints)
{
    struct Case {
        StationVariant variant;
        HRESULT hr;
        // Expected after a failed load as well: the version is known once the library was found,
        // even if it is then refused.
        DWORD major;
        // Major version 4 gets 19 entry points and version 5 gets 21. V5Only19 lacks the
        // twentieth, LQMGetRxMessageCount, so loading fails by that name and nothing stays bound,
        // not even the 19 it has.
        size_t bound;             // entry points bound on success
        const char* textPart;     // of the error text on failure ("" any text)
    } const cases[] = {
        {StationVariant::V3, static_cast<HRESULT>(0x8400A00A), 3, 0, ""},
        {StationVariant::V4, kSuccess, 4, 19, nullptr},
        {StationVariant::V4Only19, kSuccess, 4, 19, nullptr},
        {StationVariant::V5, kSuccess, 5, 21, nullptr},
        {StationVariant::V5Only19, static_cast<HRESULT>(0x8400A006), 5, 0, "LQMGetRxMessageCount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vx::test::StationPath(c.variant).c_str());
        ASSERT_EQ(vx::test::SetMachineString(vx::test::kCmnLqmKey, vx::test::kCmnLqmValue,
                                             vx::test::StationFolder(c.variant) + L"\\"),
                  ERROR_SUCCESS);
        {
            // The inner block ends the life of dll before the check below it, which expects the
            // library to be unloaded by then.
            CCmnLqmDll dll(&m_log);
            EXPECT_EQ(dll.Load(), c.hr);
            EXPECT_EQ(dll.GetProductMajorVersion(), c.major);
            const bool loaded = c.hr == kSuccess;
            EXPECT_EQ(dll.IsLoaded(), loaded);
            // A refused library must be released by Load itself, since dll still exists here.
            EXPECT_EQ(IsModuleLoaded(c.variant), loaded);
            EXPECT_EQ(Bound(dll.Functions()), FirstBound(c.bound));
            const std::string text = Narrow(TakeErrorText());
            // Null marks the successful cases, whose error text is not checked.
            if (c.textPart) {
                EXPECT_FALSE(text.empty());
                EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
            }
        }
        EXPECT_FALSE(IsModuleLoaded(c.variant));
    }
}

TEST_F(BindingTest, StreamsDllFolderWithOrWithoutTrailingBackslash)
{
    for (const wchar_t* suffix : {L"", L"\\"}) {
        ASSERT_EQ(vx::test::SetMachineString(vx::test::kCmnLqmKey, vx::test::kCmnLqmValue,
                                             vx::test::StationFolder(StationVariant::V4) + suffix),
                  ERROR_SUCCESS);
        // Created anew for each suffix, so the library is unloaded in between and the second check
        // cannot pass on the module of the first.
        CCmnLqmDll dll(&m_log);
        EXPECT_EQ(dll.Load(), kSuccess);
        EXPECT_TRUE(IsModuleLoaded(StationVariant::V4));
    }
}

TEST_F(BindingTest, CmnLqmRegistryFailures)
{
    using vx::test::kCmnLqmKey;
    using vx::test::kCmnLqmValue;
    // The cases run in this order on the same registry value, so each one sets up what it needs.
    // The two length cases mark the limit: a path of 260 characters is refused as a bad value,
    // while one of 259 goes on to the load and fails there with 0x8400A005, as a missing library
    // does.
    const LoadFailure cases[] = {
        {"no key",
         [] {
             vx::test::DeleteMachineValue(kCmnLqmKey, kCmnLqmValue);
             vx::test::DeleteMachineKey(kCmnLqmKey);
         },
         static_cast<HRESULT>(0x8400A007), "HKEY_LOCAL_MACHINE\\Software\\Zevko\\OZM\\Communication API"},
        {"no value",
         [] {
             // Writing another value brings back the key the case before deleted, so that just the
             // wanted value is missing and the error differs from "no key".
             vx::test::SetMachineString(kCmnLqmKey, L"Unrelated", L"");
             vx::test::DeleteMachineValue(kCmnLqmKey, kCmnLqmValue);
         },
         static_cast<HRESULT>(0x8400A008), "\"StreamsDll\""},
        {"not a text", [] { SetMachineDword(kCmnLqmKey, kCmnLqmValue, 4); }, static_cast<HRESULT>(0x8400A008),
         "StreamsDll"},
        {"folder longer than a registry read",
         [] { vx::test::SetMachineString(kCmnLqmKey, kCmnLqmValue, L"C:\\" + std::wstring(300, L'a')); },
         static_cast<HRESULT>(0x8400A008), "\"StreamsDll\""},
        {"path one character too long",
         [] { vx::test::SetMachineString(kCmnLqmKey, kCmnLqmValue, FolderForPathLength(260, L"cmn_lqm.dll")); },
         static_cast<HRESULT>(0x8400A008), "\"StreamsDll\""},
        {"longest path is loaded",
         [] { vx::test::SetMachineString(kCmnLqmKey, kCmnLqmValue, FolderForPathLength(259, L"cmn_lqm.dll")); },
         static_cast<HRESULT>(0x8400A005), ""},
        {"no library in the folder",
         [] { vx::test::SetMachineString(kCmnLqmKey, kCmnLqmValue, L"C:\\no such folder"); },
         static_cast<HRESULT>(0x8400A005), ""},
    };
    for (const LoadFailure& c : cases)
        ExpectLoadFailure<CCmnLqmDll>(c);
    // Removes the folder left by the last case, so it does not stay on the machine after the test.
    vx::test::DeleteMachineValue(kCmnLqmKey, kCmnLqmValue);
}

TEST_F(BindingTest, WRpPathAndEntryPoints)
{
    using vx::test::kWembKey;
    using vx::test::kWembValue;
    const std::wstring folder = vx::test::StationFolder(StationVariant::Wemb);
    ASSERT_EQ(vx::test::SetMachineString(kWembKey, kWembValue, folder), ERROR_SUCCESS);
    {
        // The path can be asked for before Load. The folder was stored without a trailing
        // backslash, so the expected path shows that one is added.
        CWRpDll dll(&m_log);
        wchar_t path[MAX_PATH] = {};
        EXPECT_EQ(dll.GetLibraryPath(path), S_OK);
        EXPECT_EQ(std::wstring(path), folder + L"\\w_rp.dll");
        EXPECT_EQ(dll.Load(), kSuccess);
        // CWRpDll also needs LQMSetReservationKey, the last entry, which the other library class
        // leaves null.
        EXPECT_EQ(Bound(dll.Functions()), FirstBound(22));
    }

    // A missing value and a missing key give the same text here, as Windows reports error 2 (file
    // not found) for both. Error 206 is its code for a file name that is too long.
    const LoadFailure cases[] = {
        {"no reservation key export",
         [] {
             vx::test::SetMachineString(kWembKey, kWembValue,
                                        vx::test::StationFolder(StationVariant::WembNoReservationKey));
         },
         static_cast<HRESULT>(0x8400A006), "LQMSetReservationKey"},
        {"no value",
         [] {
             // Makes sure the key exists, so that the value alone is missing.
             vx::test::SetMachineString(kWembKey, L"Unrelated", L"");
             vx::test::DeleteMachineValue(kWembKey, kWembValue);
         },
         static_cast<HRESULT>(0x8400A00E), "(error 2, key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zevko\\Wemb)"},
        {"no key",
         [] {
             vx::test::DeleteMachineValue(kWembKey, kWembValue);
             vx::test::DeleteMachineKey(kWembKey);
         },
         static_cast<HRESULT>(0x8400A00E), "(error 2, key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zevko\\Wemb)"},
        {"path one character too long",
         [] { vx::test::SetMachineString(kWembKey, kWembValue, FolderForPathLength(260, L"w_rp.dll")); },
         static_cast<HRESULT>(0x8400A00E), "(error 206, key HKEY_LOCAL_MACHINE\\SOFTWARE\\Zevko\\Wemb)"},
        {"no library in the folder", [] { vx::test::SetMachineString(kWembKey, kWembValue, L"C:\\nowhere\\"); },
         static_cast<HRESULT>(0x8400A005), ""},
    };
    for (const LoadFailure& c : cases)
        ExpectLoadFailure<CWRpDll>(c);
    // The library without the export was found and opened, so the failed load must also have let
    // go of it.
    EXPECT_FALSE(IsModuleLoaded(StationVariant::WembNoReservationKey));
    vx::test::DeleteMachineValue(kWembKey, kWembValue);
}

TEST_F(BindingTest, ReceiveBufferIsZeroedAndClearable)
{
    CHeap heap(64, &m_log);
    ASSERT_NE(heap.Buffer(), nullptr);
    EXPECT_EQ(heap.Capacity(), 64u);
    // The buffer must be zero from the start, before Clear has been called.
    EXPECT_EQ(Bytes(heap.Buffer(), heap.Buffer() + 64), Bytes(64, 0));
    // Without this fill the buffer would still be zero and the check after Clear would prove
    // nothing.
    memset(heap.Buffer(), 0xAB, 64);
    heap.Clear();
    EXPECT_EQ(Bytes(heap.Buffer(), heap.Buffer() + 64), Bytes(64, 0));
}

TEST_F(BindingTest, ReceiveBufferAllocationFailureThrowsWithText)
{
    try {
        // 0xFFFFFFF0 is 16 bytes short of 4 GB, more than a 32-bit process can get in one block.
        CHeap heap(0xFFFFFFF0u, &m_log);
        FAIL() << "allocation of 4 GB succeeded";
    } catch (const Ozm::CHrException& e) {
        EXPECT_EQ(e.GetHResult(), static_cast<HRESULT>(0x8400A00D));
        // The exception itself carries just the place of the throw; the readable message is
        // fetched through TakeErrorText below.
        EXPECT_EQ(std::string(e.what()), Location(2215));
    }
    const std::string text = Narrow(TakeErrorText());
    EXPECT_NE(text.find("Unable to allocate the receive buffer"), std::string::npos) << text;
    // Both inserts reach the text: the system's own text, then the error code as a number.
    EXPECT_NE(text.find(" (error 8)"), std::string::npos) << text;
    // With an empty system text the colon would be followed by two spaces and the bracket, which
    // is the pattern ruled out here.
    EXPECT_EQ(text.find("buffer:  (error"), std::string::npos) << text;
    const auto errors = m_log.Entries();
    // Stops the test on an empty log, where back() would be undefined.
    ASSERT_FALSE(errors.empty());
    // The failure must be the latest log entry, at level 1 and with the same HRESULT as the
    // exception.
    EXPECT_EQ(errors.back().level, 1);
    EXPECT_EQ(errors.back().value, static_cast<long>(0x8400A00D));
}

}  // namespace
