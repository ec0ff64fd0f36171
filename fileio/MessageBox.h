#pragma once
// Every message box of the system goes through ShowMessage, so that tests can
// capture the message and answer it with a chosen button instead of a person.
#include <windows.h>

// Shows a message box (text, caption, style such as MB_OK | MB_ICONERROR,
// owner window or null) and returns the button id (IDOK, IDYES, ...).
int ShowMessage(const char* text, const char* caption, UINT style, HWND owner);

// The caption of the installer's message boxes: "Installer".
extern const char installerCaption[];
// The size of every message text buffer, terminator included.
const size_t messageTextSize = 1001;

// A recorder sees every message instead of the user and returns the button
// that answers it. Null restores real message boxes.
typedef int (*MessageRecorder)(const char* text, const char* caption, UINT style, HWND owner,
                               void* context);
void SetMessageRecorder(MessageRecorder recorder, void* context);
