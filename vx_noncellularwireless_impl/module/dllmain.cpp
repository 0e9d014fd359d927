// Entry points of the COM server.
#include <windows.h>
#include <objbase.h>

#include "atl/atl.h"
#include "objectmap.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        ATL::Module().SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // FreeLibrary: the type library goes back to oleaut32 while it is surely still loaded;
        // at process exit nothing is released.
        ATL::Module().Term();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out)
{
    return VxObjectMap().GetClassObject(clsid, iid, out);
}

STDAPI DllCanUnloadNow()
{
    return ATL::CanUnloadModule();
}
