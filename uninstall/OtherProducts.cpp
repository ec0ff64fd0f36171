#include "uninstall/OtherProducts.h"

#include <string.h>

#include "engine/InstallSettings.h"
#include "fileio/Paths.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"
#include "uninstall/Removal.h"
#include "uninstall/UninstallReport.h"
#include "uninstall/UninstallScript.h"
#include "format/ScriptFormat.h"

OtherProducts::OtherProducts() {}

OtherProducts::~OtherProducts() {}

namespace {

// A path as the products' own kind names it, made comparable across kinds:
// a 32-bit product's path into the system folder (a literal "system32")
// names the 32-bit system folder, a 64-bit product's the 64-bit one.
bool ComparablePath(char* path, bool product64) { return product64 || MakeNativePath(path); }

}  // namespace

bool OtherProducts::Name(const char* fullPath) const {
  char path[MAX_PATH];
  if (!CopyText(path, sizeof path, fullPath) || !ComparablePath(path, InstallSettings::product64)) return false;
  for (int i = 0; i < paths.Count(); ++i) {
    if (SamePath(paths.At(i), path)) return true;
  }
  return false;
}

// "<Destination>" of another product is its own install folder, and its
// "<System>" and "<Program Files>" those of its own kind (32-bit or 64-bit).
void OtherProducts::AddPathsOf(const char* otherScriptCopy) {
  UninstallScript other;
  if (!other.Read(otherScriptCopy) || !other.HasProjectName()) return;
  RemovalScope noScope;
  memset(&noScope, 0, sizeof noScope);
  bool ownKind = InstallSettings::product64;
  for (int i = 0; i < other.ItemCount(); ++i) {
    PlannedItem item;
    InstallSettings::product64 = other.product64;
    bool planned = PlanItem(noScope, other.Item(i).path, other.installTo, item);
    InstallSettings::product64 = ownKind;
    if (!planned || !ComparablePath(item.path, other.product64)) continue;
    paths.Add(item.path);  // out of memory: that path is not kept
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
