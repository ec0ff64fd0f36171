#pragma once
// Scoped owners of the Win32 and COM resources the engine uses, so that no
// early return leaks one.
#include <windows.h>
#include <objbase.h>

// An open registry key.
class RegistryKey {
 public:
  RegistryKey() : key(nullptr) {}
  ~RegistryKey() {
    if (key != nullptr) RegCloseKey(key);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* Receive() { return &key; }
  HKEY Get() const { return key; }

 private:
  HKEY key;
};

// A kernel handle closed with CloseHandle (null when absent).
class KernelHandle {
 public:
  explicit KernelHandle(HANDLE handle = nullptr) : handle(handle) {}
  ~KernelHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  HANDLE* Receive() { return &handle; }
  HANDLE Get() const { return handle; }

 private:
  HANDLE handle;
};

// A heap block of bytes; null when the allocation failed.
class HeapBytes {
 public:
  explicit HeapBytes(DWORD size) : bytes(static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size))) {}
  ~HeapBytes() {
    if (bytes != nullptr) HeapFree(GetProcessHeap(), 0, bytes);
  }
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  unsigned char* Get() const { return bytes; }

 private:
  unsigned char* bytes;
};

// COM initialised on this thread for the holder's lifetime. Uninitialises
// only what its own CoInitialize added (a thread already in another
// apartment kind is left as it was).
class ComScope {
 public:
  ComScope() : started(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (started) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started;
};

// One reference to a COM interface, released at the end.
template <typename Interface>
class ComReference {
 public:
  ComReference() : pointer(nullptr) {}
  ~ComReference() {
    if (pointer != nullptr) pointer->Release();
  }
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  void** Receive() { return reinterpret_cast<void**>(&pointer); }
  Interface* operator->() const { return pointer; }
  Interface* Get() const { return pointer; }

 private:
  Interface* pointer;
};

// A loaded library, freed at the end.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(const char* path) : module(LoadLibraryA(path)) {}
  ~LoadedLibrary() {
    if (module != nullptr) FreeLibrary(module);
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  HMODULE Get() const { return module; }

 private:
  HMODULE module;
};

// Formats a message text with one %s argument into a buffer of size bytes.
// False (text empty) when it does not fit.
bool FormatOneArgument(char* text, size_t size, const char* format, const char* argument);
