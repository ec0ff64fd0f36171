#pragma once
// TextList: owned heap copies of texts (paths, mostly) in the order added.
// The destructor frees them; a list that is a static object frees what is
// left at process exit.
#include "fileio/PointerList.h"

class TextList {
 public:
  TextList() = default;
  ~TextList();
  TextList(const TextList&) = delete;
  TextList& operator=(const TextList&) = delete;

  // Appends a heap copy of text; false (list unchanged) when memory ran out.
  bool Add(const char* text);
  int Count() const { return texts.Count(); }
  const char* At(int index) const { return static_cast<const char*>(texts.At(index)); }
  // Frees every copy and empties the list.
  void Clear();

 private:
  PointerList texts;  // char*, owned
};
