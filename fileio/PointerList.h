#pragma once
// PointerList: a growable array of pointers that grows by 8 slots at a time.
// The elements belong to the list's owner; Clear frees only the array.

class PointerList {
 public:
  PointerList();
  ~PointerList();  // frees the array, not the elements
  PointerList(const PointerList&) = delete;
  PointerList& operator=(const PointerList&) = delete;

  // Appends; false (list unchanged) when a larger array cannot be allocated.
  bool Add(void* item);
  void Clear();
  int Count() const { return count; }
  int Capacity() const { return capacity; }
  void* At(int index) const { return items[index]; }

  static const int growthStep = 8;

 private:
  int capacity;
  int count;
  void** items;
};
