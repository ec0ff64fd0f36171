#include "engine/ProgressState.h"

// The mutex exists before the entry point runs, created during static
// initialisation; its holder's destructor runs among the exit handlers.
SyncHandle ProgressState::lock(CreateMutexA(nullptr, FALSE, nullptr));
char ProgressState::actionText[MAX_PATH + 1];
int32_t ProgressState::fileIndex;
int32_t ProgressState::fileCount;
bool ProgressState::changed;
volatile bool ProgressState::cancelRequested;
volatile bool ProgressState::finished;
int32_t ProgressState::stoppedAtCommand = -1;
bool ProgressState::placedAnything = false;

void ProgressState::Lock() { WaitForSingleObject(lock.Get(), INFINITE); }
void ProgressState::Unlock() { ReleaseMutex(lock.Get()); }
