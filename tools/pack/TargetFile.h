#pragma once
// How the packer holds and replaces its target on the build machine's own
// file system (POSIX or Windows), apart from what it writes.
//
// A packer is the target's only writer: it takes TargetLock before it reads
// the target and keeps it until the new file has replaced the target; a
// second packer meanwhile is refused at once. The new file is written
// beside the target as TARGET.tarvo-pack.XXXXXX and held by its writer until
// it has replaced the target, so one that nobody holds was left by a killed
// run: BesideFile::Create removes those first, never one a live run holds.
#include <stddef.h>

#include <string>

class TargetLock {
 public:
  enum Result { taken, busy, unusable };  // unusable: missing, or not to be opened for writing
  TargetLock() = default;
  ~TargetLock();
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;
  Result Take(const std::string& target);
  void Release();

 private:
  intptr_t handle = -1;
};

class BesideFile {
 public:
  BesideFile() = default;
  ~BesideFile();  // removes the file unless Commit moved it over the target
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;

  // Removes what killed runs left beside target, then creates the new file
  // (with the target's permissions where the system has them).
  bool Create(const std::string& target);
  bool Write(const void* bytes, size_t count);
  // Every byte on the disk, then the file moved over the target in one
  // step. On Windows a file that anyone holds open cannot be replaced, so
  // the lock goes just before the move; a packer that opens the target in
  // between makes the move fail, and the target stays as that packer reads it.
  bool Commit(TargetLock& lock);

 private:
  std::string target;
  std::string path;
  intptr_t handle = -1;
  bool committed = false;
};

// The name pattern of BesideFile, for the sweep.
bool IsBesideFileName(const std::string& name, const std::string& targetName);

// The folder in which a build makes its output: OUTPUT.tarvo-build.XXXXXX
// beside it (so that the finished file moves over OUTPUT in one step),
// holding a mark file "running" that its build holds from creation to the
// end. Create first removes the folders of killed builds of the same OUTPUT
// (their mark free); a folder whose mark is held or missing stays. The
// destructor removes the folder and everything in it.
class BuildFolder {
 public:
  BuildFolder() = default;
  ~BuildFolder();
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  bool Create(const std::string& output);
  const std::string& Path() const { return path; }
  // path/name
  std::string File(const std::string& name) const;

 private:
  std::string path;
  intptr_t mark = -1;
};
