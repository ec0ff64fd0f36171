#include "fileio/TextList.h"

#include <string.h>

#include <new>

TextList::~TextList() { Clear(); }

bool TextList::Add(const char* text) {
  size_t size = strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) return false;
  memcpy(copy, text, size);
  if (!texts.Add(copy)) {
    delete[] copy;
    return false;
  }
  return true;
}

void TextList::Clear() {
  for (int i = 0; i < texts.Count(); ++i) delete[] static_cast<char*>(texts.At(i));
  texts.Clear();
}
