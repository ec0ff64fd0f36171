// SessionWitness LOG: a program with one top-level window that stays up
// until the session ends it. It writes "ready" once the window is there,
// then each WM_QUERYENDSESSION as "query <lParam>" and each WM_ENDSESSION
// as "end <wParam> <lParam>" (hex), every line flushed at once so that the
// log survives the process being ended right after.
#include <windows.h>

#include <stdio.h>

namespace {

FILE* logFile = nullptr;

LRESULT CALLBACK WitnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUERYENDSESSION) {
    fprintf(logFile, "query %lx\n", static_cast<unsigned long>(lParam));
    fflush(logFile);
    return TRUE;
  }
  if (message == WM_ENDSESSION) {
    fprintf(logFile, "end %lx %lx\n", static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
    fflush(logFile);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (logFile = fopen(argv[1], "wb")) == nullptr) return 2;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WitnessProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "TarvoSessionWitness";
  if (RegisterClassA(&windowClass) == 0) return 3;
  HWND window = CreateWindowA(windowClass.lpszClassName, "Session witness", WS_OVERLAPPEDWINDOW, 0, 0, 120, 80,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 4;
  fputs("ready\n", logFile);
  fflush(logFile);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
