// Prints what an install of the example left on the machine: the files in
// the install folder, the shortcuts in its Start menu folder with their
// targets, the uninstall record and the registry values.
//   tarvo_example_report PROJECT
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>

#include <string>

namespace {

// Gives "(none)" alike for a key that cannot be opened, a missing value and data that does not fit
// the buffer, so a caller cannot tell these apart. main compares against this exact text for its
// exit code.
std::string QueryValue(HKEY root, const std::string& keyPath, const char* name) {
  HKEY key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
  char data[1024];
  // One byte is held back for the terminator, because the registry may return text without one: at
  // most 1023 bytes arrive, so data[size] is at worst data[1023].
  DWORD size = sizeof data - 1, type = 0;
  std::string text = "(none)";
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
      ERROR_SUCCESS) {
    data[size] = '\0';
    text = data;
  }
  RegCloseKey(key);
  return text;
}

// Depth first: a folder's name is printed, then its contents two spaces further in, before the
// scan goes on to the next entry.
void ListFiles(const std::string& folder, const std::string& indent) {
  WIN32_FIND_DATAA data;
  HANDLE scan = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (scan == INVALID_HANDLE_VALUE) {
    printf("%s(folder %s not found)\n", indent.c_str(), folder.c_str());
    return;
  }
  do {
    std::string name = data.cFileName;
    // Following these two entries would recurse without end. In a do-while, continue still runs
    // FindNextFileA, so the scan moves on.
    if (name == "." || name == "..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      printf("%s%s\\\n", indent.c_str(), name.c_str());
      ListFiles(folder + "\\" + name, indent + "  ");
    } else {
      printf("%s%-20s %8lu bytes\n", indent.c_str(), name.c_str(),
             static_cast<unsigned long>(data.nFileSizeLow));
    }
  } while (FindNextFileA(scan, &data));
  FindClose(scan);
}

// Needs COM initialized on the calling thread, which main does before listing. If a step fails,
// the text stays "(cannot read)".
std::string ShortcutTarget(const std::string& path) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return "(cannot read)";
  std::string target = "(cannot read)";
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t wide[MAX_PATH];
    // IPersistFile::Load takes only a wide path, while the scan delivers ANSI names.
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    char buffer[MAX_PATH];
    if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
        SUCCEEDED(link->GetPath(buffer, MAX_PATH, nullptr, 0)))
      target = buffer;
    // QueryInterface added a reference of its own, so file and link are each released once.
    file->Release();
  }
  link->Release();
  return target;
}

// Looks at this one folder only, without subfolders. A missing folder and one without .lnk files
// give the same message.
void ListShortcuts(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE scan = FindFirstFileA((folder + "\\*.lnk").c_str(), &data);
  if (scan == INVALID_HANDLE_VALUE) {
    printf("  (no shortcuts in %s)\n", folder.c_str());
    return;
  }
  do {
    std::string path = folder + "\\" + data.cFileName;
    printf("  %s -> %s\n", path.c_str(), ShortcutTarget(path).c_str());
  } while (FindNextFileA(scan, &data));
  FindClose(scan);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tarvo_example_report PROJECT\n");
    return 2;
  }
  std::string project = argv[1];
  CoInitialize(nullptr);
  std::string uninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + project;
  std::string installTo = QueryValue(HKEY_LOCAL_MACHINE, uninstallKey, "InstallTo");

  printf("Installed files in %s:\n", installTo.c_str());
  ListFiles(installTo, "  ");

  char programs[MAX_PATH];
  // The current user's Programs folder; FALSE means it is not created if absent.
  SHGetSpecialFolderPathA(nullptr, programs, CSIDL_PROGRAMS, FALSE);
  printf("\nShortcuts:\n");
  ListShortcuts(std::string(programs) + "\\" + project);

  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  printf("\nUninstall record in %s:\n", system);
  // A braced list in a range-for needs one element type, hence the explicit std::string around the
  // first name.
  for (const std::string& name :
       {std::string("TarvoUninstall.exe"), "TarvoUninstall-" + project + ".dat",
        "TarvoUninstall-" + project + ".bmp"}) {
    std::string path = std::string(system) + "\\" + name;
    printf("  %-36s %s\n", name.c_str(),
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? "present" : "missing");
  }

  printf("\nRegistry values:\n");
  printf("  HKLM\\%s\n", uninstallKey.c_str());
  for (const char* name : {"DisplayName", "UninstallString", "InstallTo"})
    printf("    %-16s = %s\n", name, QueryValue(HKEY_LOCAL_MACHINE, uninstallKey, name).c_str());
  printf("  HKLM\\Software\\%s (written by the self-registering notesext.dll)\n", project.c_str());
  // DllRegisterServer writes under the fixed key Software\Tarvo Notes, so its value shows up here
  // only when PROJECT is Tarvo Notes.
  printf("    %-16s = %s\n", "ShellExtension",
         QueryValue(HKEY_LOCAL_MACHINE, "Software\\" + project, "ShellExtension").c_str());
  CoUninitialize();
  // 1 when no InstallTo could be read, although the whole report is still printed; 2 is kept for
  // wrong usage.
  return installTo == "(none)" ? 1 : 0;
}
