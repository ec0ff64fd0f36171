#include "uninstall/OtherProducts.h"

#include <string.h>

#include <new>

#include "fileio/Paths.h"
#include "fileio/Text.h"
#include "uninstall/Removal.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallScript.h"
#include "engine/ScriptFormat.h"

OtherProducts::OtherProducts() {}

OtherProducts::~OtherProducts() {
  for (int i = 0; i < paths.Count(); ++i) delete[] static_cast<char*>(paths.At(i));
  paths.Clear();
}

bool OtherProducts::Name(const char* fullPath) const {
  for (int i = 0; i < paths.Count(); ++i) {
    if (SamePath(static_cast<const char*>(paths.At(i)), fullPath)) return true;
  }
  return false;
}

// "<Destination>" of another product is its own install folder.
void OtherProducts::AddPathsOf(const char* otherScriptCopy) {
  UninstallScript other;
  if (!other.Read(otherScriptCopy) || !other.HasProjectName()) return;
  RemovalScope noScope;
  memset(&noScope, 0, sizeof noScope);
  for (int i = 0; i < other.ItemCount(); ++i) {
    PlannedItem item;
    if (!PlanItem(noScope, other.Item(i).path, other.installTo, item)) continue;
    size_t size = strlen(item.path) + 1;
    char* copy = new (std::nothrow) char[size];
    if (copy == nullptr) continue;
    memcpy(copy, item.path, size);
    if (!paths.Add(copy)) delete[] copy;
  }
}

void OtherProducts::Load(const char* scriptCopy) {
  char folder[MAX_PATH];
  DirectoryPart(scriptCopy, folder);
  DirectoryScan scan(scriptCopyPattern, folder);
  while (scan.Next()) {
    const char* other = scan.FullPath();
    if (scan.IsDirectory() || other[0] == '\0' || SamePath(other, scriptCopy)) continue;
    AddPathsOf(other);
  }
}
