// notesext.dll: the self-registering library of Tarvo Notes. Registering it
// records under HKEY_LOCAL_MACHINE\Software\Tarvo Notes that the shell
// extension of the product is present; unregistering removes that record.
#include <windows.h>

namespace {
const char productKey[] = "Software\\Tarvo Notes";
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  const char value[] = "registered";
  LONG result = RegSetValueExA(key, "ShellExtension", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value), sizeof value);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? S_OK : E_FAIL;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, productKey, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    RegDeleteValueA(key, "ShellExtension");
    RegCloseKey(key);
  }
  return S_OK;
}
