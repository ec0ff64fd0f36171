#include "engine/ProgressState.h"

#include "fileio/MessageBox.h"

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
// -1 from the worker's start on (RunInstallScript), before anything reads it;
// no initial value, so that the installer stub has no initialised data.
int32_t ProgressState::stoppedAtCommand;
bool ProgressState::placedAnything = false;
HWND volatile ProgressState::watcher = nullptr;
bool ProgressState::promptOpen = false;
DWORD ProgressState::pageThread = 0;

namespace {
LockLifetime lockLifetime;

// The gate of the worker's boxes. A box waits for the page to be on screen
// (the worker starts before it) and while another box is open (the page's
// thread never waits: it asks only when no box is open), so neither thread
// shows a prompt over the other's and every box has the page as its owner;
// once the install is cancelled (also when the page has closed) the box is
// held back. The wait never holds the lock, and the page's thread keeps
// running its messages meanwhile.
bool GateWorkerPrompt(bool opening, HWND* owner) {
  if (GetCurrentThreadId() == ProgressState::pageThread) return true;
  if (!opening) {
    ProgressState::EndPrompt();
    return true;
  }
  for (;;) {
    {
      ProgressLock lock;
      if (ProgressState::cancelRequested) return false;
      HWND page = ProgressState::watcher;
      if (!ProgressState::promptOpen && page != nullptr) {
        ProgressState::promptOpen = true;
        if (*owner == nullptr) *owner = page;
        return true;
      }
    }
    Sleep(50);
  }
}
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

void ProgressState::GuardWorkerPrompts(bool on) {
  pageThread = GetCurrentThreadId();
  SetMessageGate(on ? GateWorkerPrompt : nullptr);
}

bool ProgressState::TakePromptTurn() {
  ProgressLock lock;
  if (promptOpen) return false;
  promptOpen = true;
  return true;
}

void ProgressState::EndPrompt() {
  ProgressLock lock;
  promptOpen = false;
}
