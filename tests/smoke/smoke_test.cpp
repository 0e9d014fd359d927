/*
 * Checks that the built DLL loads and exports the functions COM looks up in an in-process server.
 */
#include <gtest/gtest.h>
#include <windows.h>

TEST(Module, LoadsAndExportsTheTwoEntryPoints)
{
    HMODULE dll = LoadLibraryW(L"vx_noncellularwireless_impl.dll");
    ASSERT_NE(dll, nullptr);
    EXPECT_NE(GetProcAddress(dll, "DllGetClassObject"), nullptr);
    EXPECT_NE(GetProcAddress(dll, "DllCanUnloadNow"), nullptr);
    FreeLibrary(dll);
}
