#include "uninstall/EarlierRecord.h"

#include <string.h>

#include <algorithm>

#include <windows.h>

#include "engine/InstallSettings.h"
#include "format/ScriptFormat.h"
#include "fileio/DiskFile.h"
#include "fileio/Paths.h"
#include "fileio/SystemView.h"
#include "fileio/Text.h"
#include "fileio/handles/Handles.h"
#include "uninstall/Removal.h"
#include "uninstall/UninstallScript.h"

namespace {

// The items of one copy with their paths written out, in one heap block,
// and their indices in path order, so that a record of many thousand files
// is looked up in a number of steps that grows with its logarithm.
class ExpandedItems {
 public:
  explicit ExpandedItems(const UninstallScript& script) : script(script), count(0) {
    int items = script.ItemCount();
    if (items <= 0 || static_cast<DWORD>(items) > 0x7FFFFFFFu / sizeof(PlannedItem)) return;
    bytes.Reset(AllocateHeapBytes(sizeof(PlannedItem) * static_cast<DWORD>(items)));
    orderBytes.Reset(AllocateHeapBytes(sizeof(int) * static_cast<DWORD>(items)));
    if (!bytes.Holds() || !orderBytes.Holds()) return;
    RemovalScope scope;
    LoadRemovalScope(script.installTo, scope);
    PlannedItem* plan = Plan();
    // The paths of a 64-bit product's copy are the 64-bit folders.
    InstallSettings::product64 = script.product64;
    int* order = Order();
    for (int i = 0; i < items; ++i) {
      if (!PlanItem(scope, script.Item(i).path, script.installTo, plan[i])) plan[i].path[0] = '\0';
      order[i] = i;
    }
    // Equal paths stay in the copy's order.
    std::sort(order, order + items, [plan](int a, int b) {
      int compared = ComparePaths(plan[a].path, plan[b].path);
      return compared != 0 ? compared < 0 : a < b;
    });
    count = items;
  }
  bool Ready() const { return count == script.ItemCount(); }
  int Count() const { return count; }
  const char* Path(int index) const { return Plan()[index].path; }
  bool Shortcut(int index) const { return script.Item(index).shortcut; }
  // Whether an item before index names the same path.
  bool NamedBefore(int index) const {
    const int* order = Order();
    const int* at = std::lower_bound(order, order + count, index, [this, index](int item, int) {
      int compared = ComparePaths(Path(item), Path(index));
      return compared != 0 ? compared < 0 : item < index;
    });
    return at != order && ComparePaths(Path(at[-1]), Path(index)) == 0;
  }
  // Whether any item names path.
  bool Names(const char* path) const {
    const int* order = Order();
    const int* at = std::lower_bound(order, order + count, 0,
                                     [this, path](int item, int) { return ComparePaths(Path(item), path) < 0; });
    return at != order + count && ComparePaths(Path(*at), path) == 0;
  }

 private:
  PlannedItem* Plan() const { return reinterpret_cast<PlannedItem*>(bytes.Get()); }
  int* Order() const { return reinterpret_cast<int*>(orderBytes.Get()); }

  const UninstallScript& script;
  HeapBytes bytes;
  HeapBytes orderBytes;
  int count;
};

// A file or shortcut of the earlier install that is still there.
bool StillThere(const char* path, bool product64) {
  NativeFileView view(product64 && IsInRedirectedSystemFolder(path));
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Text added at used, which follows the text written so far (a record of
// many thousand files is not searched for its end once a line).
bool Put(char* text, size_t size, size_t& used, const char* part) {
  size_t length = strlen(part);
  if (length >= size - used) return false;
  memcpy(text + used, part, length + 1);
  used += length;
  return true;
}

// "[CopyFile]" with no archive entry and the full destination, or
// "[CreateIcon]" with no target, the full shortcut path and no arguments.
bool PutItemLines(char* text, size_t size, size_t& used, const char* path, bool shortcut) {
  const ScriptKeyword* keyword = KeywordOf(shortcut ? CreateIconCommand : CopyFileCommand);
  return Put(text, size, used, keyword->spelling) && Put(text, size, used, "\r\n\r\n") &&
         Put(text, size, used, path) && Put(text, size, used, shortcut ? "\r\n\r\n" : "\r\n");
}

// The kept lines, in the earlier record's order, each path once.
bool KeptLines(const ExpandedItems& earlier, const ExpandedItems& current, bool product64, char* text,
               size_t size, int& added) {
  text[0] = '\0';
  size_t used = 0;
  added = 0;
  for (int i = 0; i < earlier.Count(); ++i) {
    const char* path = earlier.Path(i);
    if (path[0] == '\0' || earlier.NamedBefore(i) || current.Names(path) || !StillThere(path, product64)) {
      continue;
    }
    if (!PutItemLines(text, size, used, path, earlier.Shortcut(i))) return false;
    ++added;
  }
  return true;
}

// The earlier record's folders ("[Install To]" and its own earlier ones)
// that are still there and are not the new install folder, each once, as
// "[Earlier Install To]" lines.
bool KeptFolderLines(const UninstallScript& earlier, const UninstallScript& current, char* text, size_t size,
                     int& added) {
  added = 0;
  const char* kept[earlierFolderLimit + 1];
  for (int i = -1; i < earlier.earlierCount; ++i) {
    const char* folder = i < 0 ? earlier.installTo : earlier.earlierInstallTo[i];
    DWORD attributes = GetFileAttributesA(folder);
    bool same = SamePath(folder, current.installTo);
    for (int k = 0; k < added && !same; ++k) same = SamePath(folder, kept[k]);
    for (int k = 0; k < current.earlierCount && !same; ++k) same = SamePath(folder, current.earlierInstallTo[k]);
    if (same || folder[0] == '\0' || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || current.earlierCount + added >= earlierFolderLimit) {
      continue;
    }
    if (!AppendText(text, size, KeywordOf(EarlierInstallToCommand)->spelling) || !AppendText(text, size, "\r\n") ||
        !AppendText(text, size, folder) || !AppendText(text, size, "\r\n")) {
      return false;
    }
    kept[added++] = folder;
  }
  return true;
}

// Beside the record, of the length of copyBesideSuffix, for which the
// installer left room in the path.
const char mergedSuffix[] = ".~add";
static_assert(sizeof mergedSuffix == sizeof copyBesideSuffix, "the record's path has room for one suffix");

// One replacing move; the 95 family, which has none, deletes first.
bool MoveOver(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
  DeleteFileA(to);
  return MoveFileA(from, to) != FALSE;
}

// The lines start on a line of their own: a copy that does not end with a
// line end gets one first (CR alone would swallow the next byte).
bool AppendToCopy(const char* copyPath, const char* lines) {
  DiskFile copy;
  if (!copy.Open(copyPath, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, false, false)) return false;
  unsigned long long size = copy.Size();
  if (size > 0x7FFFFFFFull) return false;
  char last = '\n';
  if (size > 0) {
    copy.Seek(static_cast<LONG>(size - 1), FILE_BEGIN);
    if (copy.Read(&last, 1, AtCurrent) != 1) return false;
  }
  copy.Seek(static_cast<LONG>(size), FILE_BEGIN);
  const char* lineEnd = last == '\n' ? "" : last == '\r' ? "\n" : "\r\n";
  return copy.Write(lineEnd, static_cast<DWORD>(strlen(lineEnd))) &&
         copy.Write(lines, static_cast<DWORD>(strlen(lines)));
}

// Read back, the copy must still say what it said before, plus the lines.
bool ReadsAsBeforeWithLines(const char* copyPath, const UninstallScript& before, int added, int addedFolders) {
  UninstallScript after;
  return after.Read(copyPath) && after.HasProjectName() && strcmp(after.projectName, before.projectName) == 0 &&
         strcmp(after.installTo, before.installTo) == 0 && after.ItemCount() == before.ItemCount() + added &&
         after.ActionCount() == before.ActionCount() && after.earlierCount == before.earlierCount + addedFolders;
}

}  // namespace

bool KeepEarlierRecord(const char* recordPath) {
  char copyPath[MAX_PATH];
  if (!CopyText(copyPath, sizeof copyPath, recordPath) || !AppendText(copyPath, sizeof copyPath, copyBesideSuffix)) {
    return false;
  }
  UninstallScript earlierScript;
  if (!earlierScript.Read(recordPath)) return false;
  if (!earlierScript.HasProjectName()) return true;  // not a record: nothing of it to keep
  UninstallScript currentScript;
  if (!currentScript.Read(copyPath) || !currentScript.HasProjectName()) return false;
  ExpandedItems earlier(earlierScript);
  ExpandedItems current(currentScript);
  if (!earlier.Ready() || !current.Ready()) return false;

  // Each kept path or folder takes at most its keyword, three line ends and
  // MAX_PATH.
  const DWORD perItem = MAX_PATH + 32;
  DWORD room = perItem * static_cast<DWORD>(earlier.Count() + earlierFolderLimit + 1) + 1;
  HeapBytes textBytes(AllocateHeapBytes(room));
  char* text = reinterpret_cast<char*>(textBytes.Get());
  int added = 0;
  int addedFolders = 0;
  if (text == nullptr || !KeptLines(earlier, current, earlierScript.product64, text, room, added) ||
      !KeptFolderLines(earlierScript, currentScript, text, room, addedFolders)) {
    return false;
  }
  if (added == 0 && addedFolders == 0) return true;
  // The lines go into a copy of the new copy, which replaces it only once it
  // reads as before plus the lines: the new copy is either as the installer
  // wrote it or whole with them, whenever this run ends.
  char merged[MAX_PATH];
  if (!CopyText(merged, sizeof merged, recordPath) || !AppendText(merged, sizeof merged, mergedSuffix)) return false;
  bool whole = CopyFileA(copyPath, merged, FALSE) && AppendToCopy(merged, text) &&
               ReadsAsBeforeWithLines(merged, currentScript, added, addedFolders) && MoveOver(merged, copyPath);
  if (!whole) DeleteFileA(merged);
  return whole;
}
