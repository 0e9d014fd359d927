// A DLL loaded as data only, for its message tables and strings: none of its code runs.
#pragma once

#include <windows.h>

class CDataFileModule {
public:
    // A null or empty path loads nothing.
    explicit CDataFileModule(const char* path)
        : m_module(path && *path ? LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr)
    {
    }
    ~CDataFileModule() { Unload(); }
    CDataFileModule(const CDataFileModule&) = delete;
    CDataFileModule& operator=(const CDataFileModule&) = delete;

    HMODULE Get() const { return m_module; }
    void Unload()
    {
        if (m_module)
            FreeLibrary(m_module);
        m_module = nullptr;
    }

private:
    HMODULE m_module;
};
