#include "fileio/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Seen {
  std::string text, caption;
  UINT style = 0;
};

int Record(const char* text, const char* caption, UINT style, HWND, void* context) {
  Seen* seen = static_cast<Seen*>(context);
  seen->text = text;
  seen->caption = caption;
  seen->style = style;
  return IDRETRY;
}
}  // namespace

TEST(ShowMessage, RecorderSeesTheMessageAndAnswersIt) {
  Seen seen;
  SetMessageRecorder(Record, &seen);
  EXPECT_EQ(IDRETRY, ShowMessage("text", "caption", MB_RETRYCANCEL | MB_ICONERROR, nullptr));
  SetMessageRecorder(nullptr, nullptr);
  EXPECT_EQ("text", seen.text);
  EXPECT_EQ("caption", seen.caption);
  EXPECT_EQ(UINT(MB_RETRYCANCEL | MB_ICONERROR), seen.style);
}
