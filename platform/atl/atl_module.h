// The module object (module handle, lock count, module lock, type library) and the object map.
#pragma once

#include <oaidl.h>
#include <objbase.h>
#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "atl/atl_ptr.h"
#include "atl/atl_sync.h"

namespace ATL {

class CComModule {
public:
    static CComModule& Instance();

    // The module whose TYPELIB resource 1 is the type library: by default the DLL or EXE this
    // code is linked into; DllMain confirms it, a test may point it elsewhere. Changing it drops
    // the cached type information.
    void SetModuleInstance(HINSTANCE instance);
    HINSTANCE GetModuleInstance() const { return m_instance; }
    std::wstring GetModulePath() const;

    // Live objects and LockServer locks; the module may unload while it is 0.
    LONG Lock() { return InterlockedIncrement(&m_lockCount); }
    LONG Unlock() { return InterlockedDecrement(&m_lockCount); }
    LONG GetLockCount() const { return m_lockCount; }

    // The one module lock: class-factory creation and the one-time loading of type information.
    CComCriticalSection& ModuleLock() { return m_lock; }

    // The embedded type library, loaded once (LoadTypeLibEx on the module, not registered).
    HRESULT GetTypeLib(ITypeLib** out);
    // The type information of an interface of that library, cached per IID.
    HRESULT GetTypeInfo(REFIID iid, ITypeInfo** out);

    // Releases the type library and type information (at FreeLibrary; not at process exit).
    void Term();

private:
    CComModule();
    ~CComModule();
    CComModule(const CComModule&) = delete;
    CComModule& operator=(const CComModule&) = delete;
    HRESULT LoadTypeLibLocked();
    void ReleaseTypeInfoLocked();

    HINSTANCE m_instance = nullptr;
    LONG m_lockCount = 0;
    CComCriticalSection m_lock;
    ITypeLib* m_typeLib = nullptr;
    std::vector<std::pair<IID, ITypeInfo*>> m_typeInfos;
};

inline CComModule& Module() { return CComModule::Instance(); }

// S_OK while nothing holds the module, else S_FALSE.
inline HRESULT CanUnloadModule() { return Module().GetLockCount() == 0 ? S_OK : S_FALSE; }

using CreatorFunc = HRESULT (*)(REFIID iid, void** out);

struct ObjectMapEntry {
    const CLSID* clsid;
    CreatorFunc create;
    const char* className;
};

// An explicit table of the creatable classes (see ATL::ObjectEntry<T>() in atl_object.h).
// Each class's factory is created on first request under the module lock and then kept, so
// every request gets the same one; the factories are released with the map.
class CObjectMap {
public:
    CObjectMap(std::initializer_list<ObjectMapEntry> entries);
    ~CObjectMap();
    CObjectMap(const CObjectMap&) = delete;
    CObjectMap& operator=(const CObjectMap&) = delete;

    // DllGetClassObject: CLASS_E_CLASSNOTAVAILABLE for a CLSID not in the map.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out);
    void ReleaseFactories();

    size_t Size() const { return m_entries.size(); }
    const ObjectMapEntry& operator[](size_t index) const { return m_entries[index]; }

private:
    std::vector<ObjectMapEntry> m_entries;
    std::vector<IClassFactory*> m_factories;
};

// The class factory of one map entry: creates objects, refuses aggregation; LockServer counts in
// the module's lock count. Factories themselves do not hold the module.
HRESULT CreateClassFactory(CreatorFunc create, IClassFactory** out);

}  // namespace ATL
