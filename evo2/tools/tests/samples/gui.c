/* A MinGW GUI program: WinMainCRTStartup is its entry point. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)instance, (void)previous, (void)line, (void)show;
    return MessageBoxA(NULL, "Hello", "EVO", MB_OK) == IDOK ? 0 : 1;
}
