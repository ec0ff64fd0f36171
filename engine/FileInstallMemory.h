#pragma once
// What file installation remembers from one file to the next within a run,
// only to spare looks at the disk: a memory that has been forgotten is
// always correct, just slower.
#include <windows.h>

struct FileInstallMemory {
  // The folder the last file went into, known to be a folder then; emptied
  // when a file could not be written, so that the folder is looked at again.
  char lastFolder[MAX_PATH];
  // This Windows could not mark a file to be deleted when its handle
  // closes: new files go beside their destination at once.
  bool cannotMarkForDeletion;
  // A new file could not be given its destination as a further name (a
  // volume without links, a Windows without them): new files are marked and
  // the mark taken back instead.
  bool cannotLink;
  // A folder seen to hold nothing that a stopped run left beside a
  // destination: files that go there later are not looked for again.
  char cleanFolder[MAX_PATH];

  void Forget() {
    lastFolder[0] = '\0';
    cannotMarkForDeletion = false;
    cannotLink = false;
    cleanFolder[0] = '\0';
  }
};
