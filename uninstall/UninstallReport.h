#pragma once
// UninstallReport: what an uninstall could not remove at once. Items in use
// are scheduled for deletion at the next start of Windows ("pending"); items
// that could not even be scheduled stay where they are ("left").
#include <windows.h>

#include "fileio/TextList.h"

class UninstallReport {
 public:
  UninstallReport();
  ~UninstallReport();
  UninstallReport(const UninstallReport&) = delete;
  UninstallReport& operator=(const UninstallReport&) = delete;

  void AddPending(const char* path);
  void AddLeft(const char* path);
  // Whether path (a file, or a folder with or without its final backslash)
  // is scheduled for deletion.
  bool IsPending(const char* path) const;

  int PendingCount() const { return pending.Count(); }
  int LeftCount() const { return left.Count(); }
  const char* Pending(int index) const { return pending.At(index); }
  const char* Left(int index) const { return left.At(index); }
  bool Complete() const { return pending.Count() == 0 && left.Count() == 0; }

  // The closing message, bounded to the 1000-character message buffer:
  // "<project name> was removed." when nothing stayed, otherwise the list of
  // what stayed (as many lines as fit, then how many more) and what finishes
  // the removal.
  void FinalText(const char* projectName, char* text, size_t textSize) const;

 private:
  TextList pending;
  TextList left;
};

