// The allocation operators of the product programs, over the process heap.
// Callers allocate with new (std::nothrow) and check for null; the throwing
// forms cannot throw here (no exceptions in these programs), so they end the
// process instead of returning null to code that would not check.
#include <windows.h>
#include <stdlib.h>

#include <new>

namespace std {
const nothrow_t nothrow{};
}

namespace {

void* HeapBlock(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size ? size : 1); }

void* HeapBlockOrEnd(size_t size) {
  void* block = HeapBlock(size);
  if (!block) abort();
  return block;
}

void FreeHeapBlock(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

}  // namespace

void* operator new(size_t size) { return HeapBlockOrEnd(size); }
void* operator new[](size_t size) { return HeapBlockOrEnd(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return HeapBlock(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return HeapBlock(size); }
void operator delete(void* block) noexcept { FreeHeapBlock(block); }
void operator delete[](void* block) noexcept { FreeHeapBlock(block); }
void operator delete(void* block, size_t) noexcept { FreeHeapBlock(block); }
void operator delete[](void* block, size_t) noexcept { FreeHeapBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { FreeHeapBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { FreeHeapBlock(block); }
