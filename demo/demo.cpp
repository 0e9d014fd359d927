#include <windows.h>
#include <cstdio>

int main()
{
    HMODULE dll = LoadLibraryW(L"vx_noncellularwireless_impl.dll");
    std::printf("vx_noncellularwireless_impl.dll %s\n", dll ? "loaded" : "not found");
    return dll ? 0 : 1;
}
