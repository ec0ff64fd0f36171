#include "tests/support/MessageLog.h"

#include <utility>

#include "fileio/MessageBox.h"

namespace testsupport {

MessageLog::MessageLog(std::vector<int> answers) : answers(std::move(answers)) {
  SetMessageRecorder(&MessageLog::Record, this);
}

MessageLog::~MessageLog() { SetMessageRecorder(nullptr, nullptr); }

int MessageLog::Record(const char* text, const char* caption, UINT style, HWND owner, void* context) {
  MessageLog* log = static_cast<MessageLog*>(context);
  size_t index = log->messages.size();
  log->messages.push_back({text, caption, style, owner});
  if (log->onMessage) log->onMessage(index);
  if (log->answers.empty()) return IDOK;
  return log->answers[index < log->answers.size() ? index : log->answers.size() - 1];
}

}  // namespace testsupport
