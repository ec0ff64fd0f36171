#include "engine/ProgressState.h"

namespace {

// The lock exists before the entry point runs; it is deleted among the exit
// handlers.
struct LockLifetime {
  LockLifetime() { InitializeCriticalSection(&ProgressState::lock); }
  ~LockLifetime() { DeleteCriticalSection(&ProgressState::lock); }
};

}  // namespace

CRITICAL_SECTION ProgressState::lock;
char ProgressState::actionText[MAX_PATH + 1];
int32_t ProgressState::fileIndex;
int32_t ProgressState::fileCount;
bool ProgressState::changed;
volatile bool ProgressState::cancelRequested;
volatile bool ProgressState::finished;
int32_t ProgressState::stoppedAtCommand = -1;
bool ProgressState::placedAnything = false;
HWND volatile ProgressState::watcher = nullptr;

namespace {
LockLifetime lockLifetime;
}  // namespace

void ProgressState::Lock() { EnterCriticalSection(&lock); }
void ProgressState::Unlock() { LeaveCriticalSection(&lock); }

// Each side stores, then a full barrier, then loads what the other stored:
// at least one of them sees the other's store, so the end is never missed
// (a second message is harmless).
void ProgressState::SetFinished() {
  MemoryBarrier();
  finished = true;
  MemoryBarrier();
  HWND window = watcher;
  if (window != nullptr) PostMessageA(window, finishedMessage, 0, 0);
}

void ProgressState::WatchForFinish(HWND window) {
  watcher = window;
  MemoryBarrier();
  if (window != nullptr && finished) PostMessageA(window, finishedMessage, 0, 0);
}
