#pragma once
// Process-wide values set by the entry point.
#include <windows.h>

class InstallContext;

// The executable's own module: dialog templates and other resources load
// from it. Set first thing in both modes.
extern HINSTANCE InstanceHandle;

// The running install's context (install mode only). Set once on the main
// thread before any other thread exists, read-only afterwards; valid until
// the entry point returns. Null in pack mode and before the context is built.
extern InstallContext* CurrentContext;
