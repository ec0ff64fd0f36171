#include "Scratch.h"

#include "fileio/MessageBox.h"

namespace {
int Record(const char* text, const char* caption, UINT style, HWND owner, void* context) {
  static_cast<MessageCapture*>(context)->messages.push_back({text, caption, style, owner});
  return IDOK;
}
}  // namespace

MessageCapture::MessageCapture() { SetMessageRecorder(Record, this); }
MessageCapture::~MessageCapture() { SetMessageRecorder(nullptr, nullptr); }
