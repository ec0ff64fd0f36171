#pragma once
// ProgressState: the one channel between the install worker and the progress
// page. The worker publishes what it is doing under the lock; the page reads
// it once per timer tick under the same lock. Two one-byte flags travel
// without the lock and only ever go from clear to set: a one-byte load or
// store is indivisible on x86, and MemoryBarrier (a locked exchange on any
// 32-bit processor) orders what the worker did before the flag it sets.
#include <windows.h>
#include <stdint.h>

#include "fileio/handles/Handles.h"

struct ProgressState {
  // Unnamed mutex, created not owned during static initialisation and closed
  // among the exit handlers. Guards actionText, fileIndex, fileCount and changed.
  static SyncHandle lock;
  // What the worker is doing: the line after "[Action]", or "Registering Dlls".
  static char actionText[MAX_PATH + 1];
  // 1-based number of the copy command being executed; published together
  // with fileCount, which stays 0 until the first copy command runs.
  static int32_t fileIndex;
  static int32_t fileCount;
  // Set by every locked update of the worker, cleared by the page when it
  // has shown the new state.
  static bool changed;
  // User interface thread to worker: stop before the next script line.
  static volatile bool cancelRequested;
  // Worker to user interface thread, the worker's last act. A barrier comes
  // before the store (SetFinished) and after the load (IsFinished), so
  // everything the worker did is visible once it is seen set.
  static volatile bool finished;
  // Worker to user interface thread, written before finished is set: the
  // number of the script command (counted from 0, as the script reader
  // returns them) at which the install stopped, -1 when every command ran;
  // and whether a completed copy or shortcut command put anything in place.
  static int32_t stoppedAtCommand;
  static bool placedAnything;

  // Infinite wait on the mutex, and its release.
  static void Lock();
  static void Unlock();
  static bool IsFinished() {
    bool set = finished;
    MemoryBarrier();
    return set;
  }
  static void SetFinished() {
    MemoryBarrier();
    finished = true;
  }
  static bool IsCancelRequested() { return cancelRequested; }
  static void RequestCancel() { cancelRequested = true; }
  // Both flags cleared, for a process that runs the worker more than once.
  static void ClearFlags() {
    cancelRequested = false;
    finished = false;
    MemoryBarrier();
  }
};

static_assert(sizeof(ProgressState::finished) == 1, "the progress flags are one byte each");

// Holds ProgressState::lock for its lifetime.
class ProgressLock {
 public:
  ProgressLock() { ProgressState::Lock(); }
  ~ProgressLock() { ProgressState::Unlock(); }
  ProgressLock(const ProgressLock&) = delete;
  ProgressLock& operator=(const ProgressLock&) = delete;
};
