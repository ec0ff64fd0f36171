// Tarvo Notes: the small product that the example installer installs. A
// window with a note pad; with a flag on its command line it does one
// installer-related chore and ends at once:
//   /firstrun   writes firstrun.txt next to itself (run by the install)
//   /started    writes started.txt next to itself (started after the install)
//   /uninstall  removes those two files again (run by the uninstaller)
#include <windows.h>

#include <string.h>

namespace {

void FileNextToMe(const char* name, char* path) {
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  char* slash = strrchr(path, '\\');
  if (slash && static_cast<size_t>(slash + 1 - path) + strlen(name) < MAX_PATH)
    strcpy(slash + 1, name);
  else
    path[0] = '\0';
}

void WriteNote(const char* name, const char* text) {
  char path[MAX_PATH];
  FileNextToMe(name, path);
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(file);
}

void RemoveNote(const char* name) {
  char path[MAX_PATH];
  FileNextToMe(name, path);
  DeleteFileA(path);
}

LRESULT CALLBACK NotesWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "Welcome to Tarvo Notes.\r\n",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE, 0, 0, 0, 0,
                                  window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
      SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
      return 0;
    }
    case WM_SIZE:
      MoveWindow(GetDlgItem(window, 1), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  if (strstr(commandLine, "/firstrun")) {
    WriteNote("firstrun.txt", "Tarvo Notes was set up by its installer.\r\n");
    return 0;
  }
  if (strstr(commandLine, "/started")) {
    WriteNote("started.txt", "Tarvo Notes was started after the install.\r\n");
    return 0;
  }
  if (strstr(commandLine, "/uninstall")) {
    RemoveNote("firstrun.txt");
    RemoveNote("started.txt");
    return 0;
  }
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = NotesWindow;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "TarvoNotes";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA("TarvoNotes", "Tarvo Notes", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, show);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
