#pragma once
// Libraries that are not KnownDLLs (version.dll, comctl32.dll) are never
// imported: they are loaded at run time from the system directory by full
// path, so a file of the same name beside the installer (a downloads folder)
// or in the current directory is never taken for them.
#include <windows.h>

// The library fileName ("version.dll") from the system directory, loaded
// once per process and kept; null when it cannot be loaded there.
HMODULE LoadSystemLibrary(const char* fileName);

// A library of the product by its full path, its own dependencies looked up
// in its folder first (LOAD_WITH_ALTERED_SEARCH_PATH): a library that needs
// a sibling DLL loads wherever it was installed. Null when it cannot be loaded.
HMODULE LoadLibraryWithItsFolder(const char* path);

// A function that not every Windows has, looked up in kernel32.dll,
// advapi32.dll or shell32.dll (which every process of ours has loaded); null
// where it is missing.
FARPROC KernelFunction(const char* name);
FARPROC AdvapiFunction(const char* name);
FARPROC ShellFunction(const char* name);

// Takes the installer's folder and the current directory out of the search
// for libraries loaded later: SetDefaultDllDirectories(system directory)
// where Windows has it, SetDllDirectoryA("") otherwise where present. Called
// first thing by both programs.
void RestrictLibrarySearch();

// The version-resource functions of the system's version.dll. Each returns
// 0 / FALSE, as for a file without a version resource, when the library
// cannot be loaded.
DWORD SystemGetFileVersionInfoSize(const char* path, DWORD* handle);
BOOL SystemGetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data);
BOOL SystemVerQueryValue(const void* block, const char* subBlock, void** buffer, UINT* length);

// False when a file that begins with these count bytes (fewer than 4 only
// for a shorter file) has no version resource for certain: version
// information lives only in executable images, which begin with "MZ", and
// in such images compressed by the system's compression tool ("SZDD"),
// which the version functions expand first. Saves opening files that cannot
// have one.
bool MayHoldVersionResource(const unsigned char* start, unsigned count);

// InitCommonControlsEx of the system's comctl32.dll; FALSE when it cannot be
// loaded.
BOOL SystemInitCommonControlsEx(const void* controls);
