#pragma once
// The new file beside its destination, and the lock of a destination.
//
// A new file that cannot be written in place is written whole in the
// destination's own folder (its volume and permissions), then moved over the
// destination. Its name is the destination's followed by ".~new" and a tag
// of eight hexadecimal digits made of the process id: created only if the
// name is free, with no write sharing, so no other run writes into it. A
// run holds its file open from creation until it closes it, under the
// destination's lock, just before the move; so a file of that pattern that
// nobody holds open, found under the lock, is what a stopped run left (or
// the source of a replacement at the next start, which stays). The next run
// that writes the destination removes it.
#include <windows.h>
#include <stddef.h>

#include "fileio/DiskFile.h"
#include "fileio/handles/Handles.h"

constexpr char besideSuffix[] = ".~new";  // followed by the tag
const size_t besideTagLength = 8;

class BesideFile {
 public:
  BesideFile() : exists(false) { path[0] = '\0'; }
  ~BesideFile() { Discard(); }
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;

  // Creates the file, empty, beside destination. False, with the system's
  // error, when it cannot be made.
  [[nodiscard]] bool Create(const char* destination, DWORD& error);
  // Creates the file as Create does, marked from its creation to be deleted
  // when its handle closes (the NT family): its bytes stay only under a
  // further name given with File().LinkAs, and a stop at any moment leaves
  // nothing of it. Nothing is left to Discard.
  [[nodiscard]] bool CreateDeletedOnClose(const char* destination, DWORD& error);
  DiskFile& File() { return file; }
  const char* Path() const { return path; }
  // Closes the file, which stays to be moved in. Only under the
  // destination's lock.
  void Close() { file.Close(); }
  // The file is no longer ours to remove: moved in, or the source of a
  // replacement at the next start.
  void Placed() { exists = false; }
  // Closed and deleted now (nothing when there is none).
  void Discard();

 private:
  bool CreateBeside(const char* destination, bool deletedOnClose, DWORD& error);

  DiskFile file;
  char path[MAX_PATH];
  bool exists;  // path names a file this object made and still answers for
};

// True when name (no folder) is destinationName followed by ".~new" and
// either nothing or a tag of eight hexadecimal digits: the names this system
// writes beside that destination (earlier releases used ".~new" alone).
bool IsBesideName(const char* destinationName, const char* name);

// Removes what stopped runs left beside destination: files of the beside
// names that no handle holds and that no replacement at the next start
// uses. ownBeside (may be null) is passed over. Only under the destination's
// lock: a live run lets go of its file only under that lock.
void RemoveLeftoversBeside(const char* destination, const char* ownBeside);

// True when the folder of destination holds no file of any destination's
// beside names but ownBeside: one look at the folder, which a run makes only
// until it has seen the folder so (cleanFolder remembers it), instead of one
// for every file that goes there.
bool NothingLeftInFolder(const char* destination, const char* ownBeside, char* cleanFolder);

// A named mutex per destination, held across the version comparison and the
// replacement, so that two runs writing one file cannot both pass the
// comparison before either has moved its file in: of two versions the newer
// one stays. Every run of every product derives the same name from the same
// path. The wait is bounded; a lock not had in that time (or a mutex that
// cannot be made) leaves Held() false, and the run goes on without it.
class DestinationLock {
 public:
  DestinationLock() : held(false) {}
  ~DestinationLock() { Release(); }
  DestinationLock(const DestinationLock&) = delete;
  DestinationLock& operator=(const DestinationLock&) = delete;
  // Waits for the lock of destination (a lock held already is let go first).
  void Take(const char* destination);
  bool Held() const { return held; }
  // Lets go of the lock and its mutex.
  void Release();

 private:
  SyncHandle mutex;
  bool held;
};

// The lock's name for destination, without a namespace: "TarvoDestination-"
// and 16 hexadecimal digits of a hash of the path, with letters folded to
// upper case and '/' taken as '\'. False when name has no room.
bool DestinationLockName(const char* destination, char* name, size_t size);
