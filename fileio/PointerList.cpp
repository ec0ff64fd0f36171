#include "fileio/PointerList.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

PointerList::PointerList() : capacity(0), count(0), items(nullptr) {}

PointerList::~PointerList() { Clear(); }

// A full (or absent) array is replaced by one of capacity + 8 slots holding
// the old pointers.
bool PointerList::Add(void* item) {
  if (items == nullptr || count == capacity) {
    if (capacity > INT_MAX - growthStep ||
        static_cast<size_t>(capacity + growthStep) > SIZE_MAX / sizeof(void*)) {
      return false;
    }
    int larger = capacity + growthStep;
    void** grown = static_cast<void**>(malloc(static_cast<size_t>(larger) * sizeof(void*)));
    if (grown == nullptr) return false;
    if (items != nullptr) memcpy(grown, items, static_cast<size_t>(count) * sizeof(void*));
    free(items);
    items = grown;
    capacity = larger;
  }
  items[count++] = item;
  return true;
}

// Frees the array only; the elements belong to the list's owner.
void PointerList::Clear() {
  free(items);
  items = nullptr;
  count = 0;
  capacity = 0;
}
