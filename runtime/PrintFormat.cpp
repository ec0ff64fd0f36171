// snprintf and vsnprintf of the shipped programs. The C library's version
// measures a text that does not fit with _vscprintf, which msvcrt.dll of the
// Windows 95 family lacks, so it brings a stand-in that looks the function up
// and counts itself: about half a kilobyte of every program. The programs
// only ask whether the text fit, so a text that does not fit is cut, ended
// and reported with the buffer's size instead of its full length (the
// callers' test "result >= size" holds for both); one that fits is
// msvcrt's _vsnprintf result as it is.
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>

extern "C" int __ms_vsnprintf(char* text, size_t size, const char* format, va_list arguments) {
  if (size == 0) return 0;
  int length = _vsnprintf(text, size, format, arguments);
  if (length >= 0 && static_cast<size_t>(length) < size) return length;
  text[size - 1] = '\0';
  return static_cast<int>(size);
}

// _vscprintf, the length a format gives, which the headers' snprintf names
// for a buffer size that is the constant 0 (no caller here has one; the
// linker would otherwise bring the library's stand-in for it): printed into
// ever larger heap buffers until it fits, -1 beyond 16 MB or without memory.
// Under its own name in C++, as the headers declare the library's one
// imported.
int CountFormatted(const char* format, va_list arguments) __asm__("__vscprintf");
int CountFormatted(const char* format, va_list arguments) {
  for (size_t size = 1024; size <= (16u << 20); size *= 4) {
    char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
    if (text == nullptr) return -1;
    va_list copy;
    va_copy(copy, arguments);
    int length = _vsnprintf(text, size, format, copy);
    va_end(copy);
    HeapFree(GetProcessHeap(), 0, text);
    if (length >= 0 && static_cast<size_t>(length) < size) return length;
  }
  return -1;
}
