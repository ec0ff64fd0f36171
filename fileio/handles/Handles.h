#pragma once
// The handle kinds of the system, each one alias of Holder with the call
// that releases it. This folder is the only place that calls a release
// function (CloseHandle, RegCloseKey, FreeLibrary, DeleteObject, ...).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "fileio/handles/Holder.h"

namespace release {
// Our own functions around the system calls: a system function imported
// from a DLL has no address known at compile time, so it cannot itself be
// a template argument.
inline void KernelObject(HANDLE handle) { CloseHandle(handle); }
inline void FindHandle(HANDLE handle) { FindClose(handle); }
inline void Key(HKEY key) { RegCloseKey(key); }
inline void Module(HMODULE module) { FreeLibrary(module); }
template <typename Object>
inline void GdiObject(Object object) { DeleteObject(object); }
inline void HeapBlock(unsigned char* bytes) { HeapFree(GetProcessHeap(), 0, bytes); }
inline void GlobalBlock(HGLOBAL block) { GlobalFree(block); }
inline void LocalBlock(void* block) { LocalFree(block); }
// Shell item lists come from the shell's allocator and go back to it (the
// allocator the shell of every Windows version hands out).
inline void ItemList(LPITEMIDLIST list) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return;
  allocator->Free(list);
  allocator->Release();
}
template <typename Interface>
inline void Reference(Interface* pointer) { pointer->Release(); }
}  // namespace release

// Kernel objects closed with CloseHandle: files, processes, threads, access
// tokens, mutexes and events. Empty when null or INVALID_HANDLE_VALUE.
using KernelHandle = Holder<HANDLE, release::KernelObject, NullOrAllBitsIsEmpty<HANDLE>>;
using FileHandle = KernelHandle;
using ProcessHandle = KernelHandle;
using SyncHandle = KernelHandle;  // mutex or event

// A FindFirstFileA scan.
using FindHandle = Holder<HANDLE, release::FindHandle, NullOrAllBitsIsEmpty<HANDLE>>;

// An open registry key.
using RegistryKey = Holder<HKEY, release::Key>;

// A library loaded with LoadLibraryA.
using LoadedLibrary = Holder<HMODULE, release::Module>;

// GDI objects: bitmaps, pens.
using BitmapHolder = Holder<HBITMAP, release::GdiObject<HBITMAP>>;
using PenHolder = Holder<HPEN, release::GdiObject<HPEN>>;

// A device context of a window (GetDC of null is the screen's), released
// together with the window it was taken from.
struct WindowDc {
  HWND window;
  HDC dc;
  bool operator==(const WindowDc& other) const { return window == other.window && dc == other.dc; }
  bool operator!=(const WindowDc& other) const { return !(*this == other); }
};
namespace release {
inline void Dc(WindowDc taken) { ReleaseDC(taken.window, taken.dc); }
}  // namespace release
struct DcIsEmpty {
  static bool Holds(WindowDc value) { return value.dc != nullptr; }
  static WindowDc Empty() { return WindowDc{nullptr, nullptr}; }
};
using WindowDcHolder = Holder<WindowDc, release::Dc, DcIsEmpty>;
inline WindowDc DcOfWindow(HWND window) { return WindowDc{window, GetDC(window)}; }

// Memory blocks: the process heap, GlobalAlloc.
using HeapBytes = Holder<unsigned char*, release::HeapBlock>;
inline unsigned char* AllocateHeapBytes(SIZE_T size) {
  return static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size));
}
using GlobalBlock = Holder<HGLOBAL, release::GlobalBlock>;
// A block the system allocated with LocalAlloc for the caller (string SIDs,
// security descriptors).
using LocalBlock = Holder<void*, release::LocalBlock>;

// A shell item list (SHGetSpecialFolderLocation, SHBrowseForFolderA).
using ShellItemList = Holder<LPITEMIDLIST, release::ItemList>;

// One reference to a COM interface.
template <typename Interface>
using ComReference = Holder<Interface*, release::Reference<Interface>>;
// The slot of a reference for the calls that fill in an interface by its
// IID (CoCreateInstance, QueryInterface).
template <typename Interface>
void** InterfaceSlot(ComReference<Interface>& reference) {
  return reinterpret_cast<void**>(reference.Receive());
}

// COM initialised on this thread for the scope's lifetime. Uninitialises
// only what its own CoInitialize added (a thread already in another
// apartment kind is left as it was); End ends it early.
class ComScope {
 public:
  ComScope() : started(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() { End(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  void End() {
    if (started) CoUninitialize();
    started = false;
  }

 private:
  bool started;
};
