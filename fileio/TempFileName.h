#pragma once
// TempFileName: a fresh empty file in the temporary folder, named by Windows
// from a three-letter prefix ("Ext", "Ins", "TVI", "TVP"). Deleted on destruction
// unless the owner keeps it.
#include <windows.h>

class TempFileName {
 public:
  TempFileName();
  ~TempFileName();
  TempFileName(const TempFileName&) = delete;
  TempFileName& operator=(const TempFileName&) = delete;

  // In the temporary folder, or in folder (its path ending in a backslash)
  // when one is given.
  void Make(const char* prefix, const char* folder = nullptr);
  // A fresh empty file in the folder of path (the current folder when path
  // has none), so that it can replace path in one step. False, with no name,
  // when Windows cannot make one there.
  [[nodiscard]] bool MakeBeside(const char* path, const char* prefix);
  const char* Path() const { return name; }
  void Delete();
  // The file outlives this object (replacement at the next start uses it).
  void Keep() { kept = true; }

 private:
  char name[MAX_PATH];
  bool kept;
};

// A pseudo-random number from 0 to n - 1; seeded from GetTickCount at the
// first call in the process.
unsigned RandomBelow(unsigned n);
