#pragma once
// Captures every message box the code under test shows (through the message
// seam of fileio/MessageBox.h) for the lifetime of the object.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Answers each message with the next of the given buttons (the last one
// repeats; IDOK when none).
class MessageLog {
 public:
  explicit MessageLog(std::vector<int> answers = {});
  ~MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  struct Message {
    std::string text;
    std::string caption;
    UINT style;
    HWND owner;
  };
  std::vector<Message> messages;
  // Runs before a message is answered (to change the situation a Retry meets).
  std::function<void(size_t index)> onMessage;

 private:
  static int Record(const char* text, const char* caption, UINT style, HWND owner, void* context);
  std::vector<int> answers;
};

}  // namespace testsupport
