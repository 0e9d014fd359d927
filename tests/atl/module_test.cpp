// The module glue as a host meets it: object map lookup, class factories, the lock count, and
// the built DLL's exports and type library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_classes.h"

namespace {

// Must stay out of the test object map, the test type library and the DLL, because the tests below
// use it as the ID that nothing knows.
const CLSID kUnknownClsid = {0x91C06B9B, 0x1E91, 0x4783, {0x8C, 0xAE, 0x91, 0x12, 0x5F, 0xA0, 0x2B, 0x67}};
const wchar_t kDllName[] = L"vx_noncellularwireless_impl.dll";
// The ID the DLL's embedded type library must carry; the two have to be changed together.
const GUID kProductLibid = {0x8C4E2A61, 0x5D3B, 0x4F7A, {0x9E, 0x21, 0x3B, 0x6D, 0x0C, 0x9A, 0x7E, 0x10}};

using ModuleTest = ComTest;

TEST_F(ModuleTest, ClassObjectComesFromTheMapAndIsTheSameEveryTime)
{
    ATL::CComPtr<IClassFactory> first, second;
    ASSERT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IClassFactory, reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
    // Asked for under two interfaces and compared by COM identity, so this shows one factory
    // object and not just equal pointers.
    EXPECT_TRUE(first.IsEqualObject(second));

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(TestObjectMap().GetClassObject(kUnknownClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IClassFactory, nullptr), E_POINTER);
    // The class is known but its factory has no IDispatch, which must be told apart from an
    // unknown class.
    EXPECT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IDispatch, &out), E_NOINTERFACE);
    // Relies on CTestWidget staying the first row of the test object map.
    EXPECT_STREQ(TestObjectMap()[0].className, "class CTestWidget");
}

TEST_F(ModuleTest, FactoryCreatesButRefusesAggregation)
{
    ATL::CComPtr<IClassFactory> factory;
    ASSERT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);

    ATL::CComPtr<ITestWidget> outer;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ITestWidget, reinterpret_cast<void**>(&outer)), S_OK);
    EXPECT_EQ(Lifetimes::widgets, 1);

    void* out = reinterpret_cast<void*>(1);
    // A non-null outer object is a request for aggregation. It must be refused with a null output
    // and before any widget is built.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), static_cast<HRESULT>(0x80040110));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestWidget, nullptr), E_POINTER);
    EXPECT_EQ(Lifetimes::widgets, 1) << "a refused request created an object";

    // A request for an interface the class lacks, or a failing FinalConstruct, leaves nothing alive.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestWidgets, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Makes construction fail after the object is allocated. The count of 1 below is the earlier
    // outer widget, so the failed one must have been destroyed.
    CTestWidget::s_nextFinalConstruct = E_ACCESSDENIED;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestWidget, &out), E_ACCESSDENIED);
    EXPECT_EQ(Lifetimes::widgets, 1);
}

TEST_F(ModuleTest, CanUnloadOnlyWhileNoObjectOrServerLockIsHeld)
{
    EXPECT_EQ(ATL::CanUnloadModule(), S_OK);
    ATL::CComPtr<IClassFactory> factory;
    ASSERT_EQ(TestObjectMap().GetClassObject(CLSID_TestWidget, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(ATL::CanUnloadModule(), S_OK) << "a class factory alone holds the module";

    ATL::CComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(ATL::CanUnloadModule(), S_FALSE);
    // Taken while the object is still alive, so the module is held without a gap and the next
    // S_FALSE can only come from the server lock.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    object.Release();
    EXPECT_EQ(ATL::CanUnloadModule(), S_FALSE) << "LockServer does not hold the module";
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(ATL::CanUnloadModule(), S_OK);
}

TEST_F(ModuleTest, TypeLibraryComesFromThisProgramOnceAndIsShared)
{
    // The test program links the glue and the type library into itself, so the module is the
    // executable and not a DLL.
    EXPECT_EQ(ATL::Module().GetModuleInstance(), GetModuleHandleW(nullptr));
    ATL::CComPtr<ITypeLib> first, second;
    ASSERT_EQ(ATL::Module().GetTypeLib(&first), S_OK);
    ASSERT_EQ(ATL::Module().GetTypeLib(&second), S_OK);
    // The same pointer twice means the library was loaded once and then shared; the type info
    // below is held to the same rule.
    EXPECT_EQ(first.p, second.p);

    ATL::CComPtr<ITypeInfo> info, again;
    ASSERT_EQ(ATL::Module().GetTypeInfo(IID_ITestGadget, &info), S_OK);
    ASSERT_EQ(ATL::Module().GetTypeInfo(IID_ITestGadget, &again), S_OK);
    EXPECT_EQ(info.p, again.p);
    EXPECT_EQ(ATL::Module().GetTypeInfo(kUnknownClsid, &info), TYPE_E_ELEMENTNOTFOUND);
}

// The exported names of a loaded module, from its PE export directory.
std::vector<std::string> ExportedNames(HMODULE module)
{
    // The handle of a loaded module is its base address, so the offsets in its headers can be
    // added to it directly.
    auto base = reinterpret_cast<const BYTE*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    // A module without exports has an empty directory entry, and its address must not be followed.
    if (dir.Size == 0)
        return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    // An array of offsets, not of pointers: each entry needs the base added to reach its
    // zero-terminated name.
    auto nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    // Puts the names in a fixed order for comparison with a literal list.
    std::sort(names.begin(), names.end());
    // Names alone would miss a function exported only by number: three functions with two names
    // means one such export.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports by ordinal only";
    return names;
}

class RealDllTest : public ComTest {
protected:
    using GetClassObjectFunc = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFunc = HRESULT(WINAPI*)();

    void SetUp() override
    {
        ComTest::SetUp();
        // A failed assertion in SetUp skips the test body, so the tests can use the handle and
        // both functions without checking them. TearDown still runs.
        m_dll = LoadLibraryW(kDllName);
        ASSERT_NE(m_dll, nullptr);
        m_getClassObject = reinterpret_cast<GetClassObjectFunc>(GetProcAddress(m_dll, "DllGetClassObject"));
        m_canUnloadNow = reinterpret_cast<CanUnloadNowFunc>(GetProcAddress(m_dll, "DllCanUnloadNow"));
        ASSERT_NE(m_getClassObject, nullptr);
        ASSERT_NE(m_canUnloadNow, nullptr);
    }
    void TearDown() override
    {
        // The load may have failed. The tests keep their COM pointers in locals, which are
        // released before this point; one that lasted longer would call into unloaded code.
        if (m_dll)
            FreeLibrary(m_dll);
        ComTest::TearDown();
    }

    // Owns the loaded DLL. The two function pointers below point into it and are good only until
    // TearDown frees it.
    HMODULE m_dll = nullptr;
    GetClassObjectFunc m_getClassObject = nullptr;
    CanUnloadNowFunc m_canUnloadNow = nullptr;
};

TEST_F(RealDllTest, ExportsExactlyTheTwoEntryPoints)
{
    // The list is exact, so an added export fails this test as surely as a missing one.
    EXPECT_EQ(ExportedNames(m_dll), (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject"}));
}

TEST_F(RealDllTest, CarriesItsTypeLibrary)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(m_dll, path, MAX_PATH), 0u);
    ATL::CComPtr<ITypeLib> library;
    // REGKIND_NONE reads the library from the DLL's resources without writing anything to the
    // registry.
    ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, &library), S_OK);
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_TRUE(IsEqualGUID(attr->guid, kProductLibid));
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    library->ReleaseTLibAttr(attr);
    ATL::CComBSTR name;
    // Index -1 asks for the name of the library itself and not of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(name == L"VxNonCellularWirelessLib");
}

TEST_F(RealDllTest, UnknownClassIsNotAvailable)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(kUnknownClsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // A refused request must not leave the module locked.
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

// Every creatable class of the type library is in the object map, is created without
// aggregation, and holds the DLL exactly while it lives.
TEST_F(RealDllTest, EveryCreatableClassOfTheTypeLibraryHoldsTheDllWhileAlive)
{
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(m_dll, path, MAX_PATH), 0u);
    ATL::CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, &library), S_OK);
    // The type library drives the loop, so a creatable class added there without an object map row
    // fails here with no change to the test.
    for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
        ATL::CComPtr<ITypeInfo> info;
        ASSERT_EQ(library->GetTypeInfo(i, &info), S_OK);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        bool creatable = attr->typekind == TKIND_COCLASS && (attr->wTypeFlags & TYPEFLAG_FCANCREATE);
        // Copied out because attr belongs to the type info and is gone after ReleaseTypeAttr.
        CLSID clsid = attr->guid;
        info->ReleaseTypeAttr(attr);
        // Interfaces, enums and classes not marked creatable have no factory to ask for.
        if (!creatable)
            continue;
        ATL::CComBSTR name;
        info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
        // Puts the class name into every failure message of this pass.
        SCOPED_TRACE(name.ToNarrow());

        ATL::CComPtr<IClassFactory> factory;
        ASSERT_EQ(m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        void* out = reinterpret_cast<void*>(1);
        // The factory serves as the outer object simply because it is a valid IUnknown at hand;
        // the request must be refused whatever the outer object is.
        EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        // Neither the living factory nor the refused creation may hold the DLL, which gives the
        // next steps a clean start.
        EXPECT_EQ(m_canUnloadNow(), S_OK);
        ATL::CComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
        EXPECT_EQ(m_canUnloadNow(), S_FALSE);
        object.Release();
        // Back to unloadable after the last release, so a class that leaks a module lock is caught
        // in its own pass, under its own name.
        EXPECT_EQ(m_canUnloadNow(), S_OK);
    }
}

}  // namespace
