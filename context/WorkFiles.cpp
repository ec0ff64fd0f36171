#include "context/WorkFiles.h"

#include <windows.h>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "fileio/Text.h"

bool WorkFilePath(const char* name, char* path) {
  path[0] = '\0';
  if (!CurrentContext) return false;
  CurrentContext->WorkPath(path);
  if (AppendText(path, MAX_PATH, name)) return true;
  path[0] = '\0';
  return false;
}
