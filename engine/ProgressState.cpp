#include "engine/ProgressState.h"

// The mutex exists before the entry point runs, created during static
// initialisation; the closer's destructor runs among the exit handlers.
HANDLE ProgressState::lock = CreateMutexA(nullptr, FALSE, nullptr);
char ProgressState::actionText[MAX_PATH + 1];
int32_t ProgressState::fileIndex;
int32_t ProgressState::fileCount;
bool ProgressState::changed;
std::atomic<bool> ProgressState::cancelRequested(false);
std::atomic<bool> ProgressState::finished(false);

namespace {
struct LockCloser {
  ~LockCloser() {
    if (ProgressState::lock != nullptr) CloseHandle(ProgressState::lock);
    ProgressState::lock = nullptr;
  }
} lockCloser;
}  // namespace

void ProgressState::Lock() { WaitForSingleObject(lock, INFINITE); }
void ProgressState::Unlock() { ReleaseMutex(lock); }
