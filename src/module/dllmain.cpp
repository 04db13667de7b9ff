// Windows entry point. Built only for Windows.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE hModule, DWORD dwReason, LPVOID /*lpReserved*/)
{
    // The library keeps no per-thread state, so it needs no thread notifications.
    // In a mingw-w64 build the call fails, as the system keeps notifying an
    // image with TLS callbacks (the runtime's); the notifications do nothing here.
    if (dwReason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(hModule);
    return TRUE;
}

#endif // _WIN32
