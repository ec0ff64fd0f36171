// A program built like the shipped ones that imports GetTickCount64 (Windows
// Vista and later): the import check must refuse it.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

int main() { return GetTickCount64() == 0 ? 1 : 0; }
