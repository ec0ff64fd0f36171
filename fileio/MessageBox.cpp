#include "fileio/MessageBox.h"

const char installerCaption[] = "Installer";

namespace {
MessageRecorder activeRecorder = nullptr;
void* recorderContext = nullptr;
}  // namespace

int ShowMessage(const char* text, const char* caption, UINT style, HWND owner) {
  if (activeRecorder != nullptr) {
    return activeRecorder(text, caption, style, owner, recorderContext);
  }
  return MessageBoxA(owner, text, caption, style);
}

void SetMessageRecorder(MessageRecorder recorder, void* context) {
  activeRecorder = recorder;
  recorderContext = context;
}
