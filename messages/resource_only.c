/* Entry point of the resource-only DLLs: they are loaded as data files, this never runs code. */
#include <windows.h>

BOOL WINAPI vx_resource_only_entry(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance; (void)reason; (void)reserved;
    return TRUE;
}
