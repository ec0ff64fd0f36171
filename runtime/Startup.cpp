// Three hooks of the C library's start-up code, in place of the library's
// own versions, which bring in about three kilobytes of a program. The
// windowed programs link none of that start-up code (WindowsStart.cpp); the
// console program TarvoList.exe does.
#include <math.h>
#include <stdlib.h>

// The start-up code applies the image's pseudo relocations: fix-ups that the
// linker leaves where code reads data from a library that was not declared
// as imported. These programs import functions only, so their list is empty
// and there is nothing to apply (the library's version then does nothing
// either). Should the list ever hold something, the program ends at once
// rather than run with unapplied fix-ups.
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern "C" char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

extern "C" void _pei386_runtime_relocator() {
  const char* begin = __RUNTIME_PSEUDO_RELOC_LIST__;
  const char* end = __RUNTIME_PSEUDO_RELOC_LIST_END__;
  // Two arrays, to the compiler, never share an address; these two are the
  // ends of one list, so it must not fold the comparison.
  __asm__("" : "+r"(begin));
  if (begin != end) abort();
}

// Called on an error of a math function. 0 keeps the function's default
// handling (its result and errno), which the library's version also keeps;
// this one only leaves out the diagnostic line it writes to standard error.
// The programs' one math function is cos, on finite values.
extern "C" int _matherr(struct _exception*) { return 0; }

// Called by the thread-local storage support on every process and thread
// start and end. The library's version also runs the destructors of the
// thread keys that its thread support registers; these programs link no
// thread library and register none (should anything register one, the
// library's version comes in with it and the link fails on a second
// definition). What remains is to reset the floating-point unit for each new
// thread, as the library's version does, with the start-up code's own reset.
extern "C" void _fpreset();

extern "C" int __mingw_TLScallback(void*, unsigned long reason, void*) {
  const unsigned long threadStarts = 2;  // DLL_THREAD_ATTACH
  if (reason == threadStarts) _fpreset();
  return 1;
}
