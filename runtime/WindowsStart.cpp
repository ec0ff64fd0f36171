// The entry point of the windowed programs (TarvoSetup.exe, TarvoUninstall.exe),
// in place of the C library's start-up code (linked with -nostartfiles).
// That code prepares what these programs never use: argc/argv and the
// environment copy for main, the command-line wildcards, the
// structured-exception filter that turns faults into C signals, the
// thread-local storage support with its callbacks, the atexit table of a
// DLL; together about three kilobytes, two sections and a dozen imports of
// the installer stub. What they do use is kept, in the same order:
// msvcrt.dll initialises itself when it is loaded (heap, standard streams,
// environment); the program is marked as a windowed one, so that msvcrt
// reports a fatal error in a message box; the floating-point unit is reset
// to the state the programs are built for (64-bit mantissa, every exception
// masked); the static constructors run; WinMain's result goes to exit(),
// which runs what atexit registered, flushes the streams and ends the process.
// Without the thread-local storage support no callback resets the
// floating-point unit for each new thread: the one thread the programs start,
// the install worker, does no floating-point arithmetic and keeps Windows'
// own setting (53-bit mantissa).
#include <windows.h>
#include <stdlib.h>

extern "C" void __set_app_type(int);
extern "C" void _fpreset();

// The linker lays the static constructors out as a table that starts with
// -1 and ends with a null entry (the default linker script's .ctors list).
typedef void (*StaticConstructor)();
extern "C" StaticConstructor __CTOR_LIST__[];

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

// atexit as the start-up code's own version defines it for a program: the
// function goes to msvcrt's table of the process, which exit() runs (the
// static objects' destructors register themselves so). msvcrt's atexit is
// offered only as data by the import library.
extern "C" int atexit(void (*function)()) {
  return _onexit(reinterpret_cast<_onexit_t>(function)) != nullptr ? 0 : -1;
}

namespace {

const int windowedProgram = 2;  // _GUI_APP

// In the order the compiler's own start-up code runs them: from the last
// entry of the table back to the first.
void RunStaticConstructors() {
  StaticConstructor* last = __CTOR_LIST__ + 1;
  while (*last != nullptr) ++last;
  while (--last != __CTOR_LIST__) (*last)();
}

}  // namespace

extern "C" void TarvoStart() {
  __set_app_type(windowedProgram);
  _fpreset();
  RunStaticConstructors();
  // WinMain's arguments as the programs read them: the instance; neither
  // reads the other three (the command line comes from GetCommandLineA).
  exit(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT));
}
