/* A MinGW console program with a wide-character main (-municode). */
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    (void)argv;
    return wprintf(L"%d\n", argc) < 0;
}
