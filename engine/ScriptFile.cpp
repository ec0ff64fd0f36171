#include "engine/ScriptFile.h"

#include "context/WorkFiles.h"

namespace {

size_t ReadScriptBytes(void* context, char* buffer, size_t count) {
  DiskFile& file = *static_cast<DiskFile*>(context);
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  return file.Read(buffer, static_cast<DWORD>(count), AtCurrent);
}

bool RewindScriptFile(void* context) {
  DiskFile& file = *static_cast<DiskFile*>(context);
  if (!file.IsOpen()) return false;
  file.Seek(0, FILE_BEGIN);
  return true;
}

}  // namespace

bool ScriptFile::Open(const char* path) {
  return file.Open(path, GENERIC_READ, OPEN_EXISTING, false, true);
}

bool ScriptFile::OpenInstallScript() {
  char path[MAX_PATH];
  return WorkFilePath(scriptFileName, path) && Open(path);
}

ScriptByteSource ScriptFile::Source() { return ScriptByteSource{ReadScriptBytes, RewindScriptFile, &file}; }
