#pragma once
// The files that other installed products still need: every path named by
// the other script copies ("TarvoUninstall-*.dat") in the folder of the one
// being undone. Two products may install the same file (a shared library in
// the system directory, say); removing one of them must not take it from the
// other.
#include <windows.h>

#include "fileio/TextList.h"

class OtherProducts {
 public:
  OtherProducts();
  ~OtherProducts();
  OtherProducts(const OtherProducts&) = delete;
  OtherProducts& operator=(const OtherProducts&) = delete;

  // Reads the other script copies beside scriptCopy, expanding their paths
  // with their own install folders.
  void Load(const char* scriptCopy);
  // Whether fullPath (expanded, as PlanItem gives it) is named by another product.
  bool Name(const char* fullPath) const;
  int Count() const { return paths.Count(); }

 private:
  void AddPathsOf(const char* otherScriptCopy);

  TextList paths;
};
