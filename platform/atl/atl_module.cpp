/*
 * Keeps the state that a COM DLL or EXE shares: its type library, the type information cached per
 * interface, and one class factory per creatable class. Type information is loaded on demand from
 * the module's own file, and both it and the factories are guarded by the one module lock. Methods
 * ending in Locked expect the caller to hold that lock. Pointers handed out carry their own
 * reference, so they stay valid after the caches are emptied, and a later request fills the caches
 * again.
 */
#include "atl/atl_module.h"

#include <new>

#include "atl/atl_unknown.h"

namespace ATL {

namespace {

HINSTANCE ModuleOfThisCode()
{
    HMODULE module = nullptr;
    // The function's own address identifies the DLL or EXE it is linked into. The
    // unchanged-refcount flag means the lookup does not keep that module loaded, so no FreeLibrary
    // is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleOfThisCode), &module);
    return module;
}

class CClassFactory final : public CStandaloneUnknown<IClassFactory> {
public:
    explicit CClassFactory(CreatorFunc create) : m_create(create) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            Module().Lock();
        else
            Module().Unlock();
        return S_OK;
    }

private:
    CreatorFunc m_create;
};

}  // namespace

HRESULT CreateClassFactory(CreatorFunc create, IClassFactory** out)
{
    if (!out)
        return E_POINTER;
    *out = new (std::nothrow) CClassFactory(create);
    return *out ? S_OK : E_OUTOFMEMORY;
}

CComModule& CComModule::Instance()
{
    // Built on first use, so it exists before any static object of the library needs it, and
    // destroyed when the module unloads.
    static CComModule module;
    return module;
}

CComModule::CComModule() : m_instance(ModuleOfThisCode())
{
    m_lock.Init();
}

// Only the lock is torn down; cached type information is released by Term, or by SetModuleInstance
// when the module changes.
CComModule::~CComModule()
{
    m_lock.Term();
}

void CComModule::SetModuleInstance(HINSTANCE instance)
{
    CComCritSecLock<CComCriticalSection> guard(m_lock);
    // Setting the same instance again keeps the cache. Otherwise the old library is dropped and
    // the handle replaced under one lock, so no request can pair the new handle with old type
    // information.
    if (instance != m_instance) {
        ReleaseTypeInfoLocked();
        m_instance = instance;
    }
}

std::wstring CComModule::GetModulePath() const
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(m_instance, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        // A truncated path returns the full buffer size, so only a smaller length is complete. A
        // 300-character path fails at 260 and fits after doubling to 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HRESULT CComModule::LoadTypeLibLocked()
{
    if (m_typeLib)
        return S_OK;
    std::wstring path = GetModulePath();
    if (path.empty())
        return HRESULT_FROM_WIN32(GetLastError());
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, &m_typeLib);
}

HRESULT CComModule::GetTypeLib(ITypeLib** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComCritSecLock<CComCriticalSection> guard(m_lock);
    HRESULT hr = LoadTypeLibLocked();
    if (FAILED(hr))
        return hr;
    *out = m_typeLib;
    m_typeLib->AddRef();
    return S_OK;
}

HRESULT CComModule::GetTypeInfo(REFIID iid, ITypeInfo** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CComCritSecLock<CComCriticalSection> guard(m_lock);
    // A linear search by IID; a hit adds a reference for the caller, and the cache keeps its own.
    for (auto& cached : m_typeInfos) {
        if (InlineIsEqualGUID(cached.first, iid)) {
            *out = cached.second;
            (*out)->AddRef();
            return S_OK;
        }
    }
    HRESULT hr = LoadTypeLibLocked();
    if (FAILED(hr))
        return hr;
    ITypeInfo* info = nullptr;
    hr = m_typeLib->GetTypeInfoOfGuid(iid, &info);
    if (FAILED(hr))
        return hr;
    try {
        // The reference from GetTypeInfoOfGuid becomes the cache's. If the vector cannot grow,
        // nobody owns it, so it is released; otherwise the AddRef below gives the caller a second
        // one.
        m_typeInfos.emplace_back(iid, info);
    } catch (const std::bad_alloc&) {
        info->Release();
        return E_OUTOFMEMORY;
    }
    *out = info;
    info->AddRef();
    return S_OK;
}

void CComModule::ReleaseTypeInfoLocked()
{
    for (auto& cached : m_typeInfos)
        cached.second->Release();
    m_typeInfos.clear();
    if (m_typeLib) {
        m_typeLib->Release();
        m_typeLib = nullptr;
    }
}

void CComModule::Term()
{
    CComCritSecLock<CComCriticalSection> guard(m_lock);
    ReleaseTypeInfoLocked();
}

// The two vectors run in parallel: slot i holds the factory of entry i, null until first
// requested.
CObjectMap::CObjectMap(std::initializer_list<ObjectMapEntry> entries)
    : m_entries(entries), m_factories(entries.size(), nullptr)
{
}

CObjectMap::~CObjectMap()
{
    ReleaseFactories();
}

void CObjectMap::ReleaseFactories()
{
    std::vector<IClassFactory*> released;
    {
        CComCritSecLock<CComCriticalSection> guard(Module().ModuleLock());
        // The pointers are swapped out under the lock but released after it, so no factory's
        // Release runs while the lock is held. Refilling with nulls restores the size
        // GetClassObject indexes by.
        released.swap(m_factories);
        m_factories.assign(m_entries.size(), nullptr);
    }
    for (IClassFactory* factory : released) {
        if (factory)
            factory->Release();
    }
}

HRESULT CObjectMap::GetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!InlineIsEqualGUID(*m_entries[i].clsid, clsid))
            continue;
        CComPtr<IClassFactory> factory;
        {
            CComCritSecLock<CComCriticalSection> guard(Module().ModuleLock());
            if (!m_factories[i]) {
                HRESULT hr = CreateClassFactory(m_entries[i].create, &m_factories[i]);
                if (FAILED(hr))
                    return hr;
            }
            // The local reference is taken under the lock, so a concurrent ReleaseFactories cannot
            // destroy the factory before the QueryInterface below, which runs unlocked.
            factory = m_factories[i];
        }
        return factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace ATL
