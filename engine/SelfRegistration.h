#pragma once
// Libraries that mark themselves self-registering ("OLESelfRegister" in the
// string table of their first translation) are queued as they are installed
// and registered through their DllRegisterServer after the last command.
#include "fileio/TextList.h"

// The full paths queued, in install order.
extern TextList SelfRegistrationQueue;

// True when the version information of path carries the self-registration
// mark. The uninstaller asks this of the libraries it removes.
bool IsSelfRegistering(const char* path);

// Queues path when IsSelfRegistering.
void QueueIfSelfRegistering(const char* path);

// Loads each queued library, calls its DllRegisterServer when exported,
// unloads it; then empties the queue.
void RegisterQueuedLibraries();

// A 64-bit product's library built for x64: this 32-bit process cannot load
// it, so the 64-bit system's own registration program registers it
// (RunNativeRegistration). False for every library of a 32-bit product.
bool NeedsNativeRegistration(const char* path);

// Runs the 64-bit system folder's regsvr32.exe silently on path (/u with
// unregister) and waits for it. True when it reported success.
bool RunNativeRegistration(const char* path, bool unregister);
