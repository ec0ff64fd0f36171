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

namespace {
struct Observed {
  std::string text;
  int answer = 0;
  bool shown = true;
  int count = 0;
};

void Observe(const char* text, const char*, UINT, int answer, bool shown, void* context) {
  Observed* observed = static_cast<Observed*>(context);
  observed->text = text;
  observed->answer = answer;
  observed->shown = shown;
  ++observed->count;
}
}  // namespace

// Unattended, no box appears (one would wait for a click, or fail and answer
// 0); each kind of box gets the button that stops, and the observer is told.
TEST(ShowMessage, UnattendedAnswersEachKindOfBoxWithTheButtonThatStops) {
  struct Case {
    UINT style;
    int answer;
  } const cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_RETRYCANCEL | MB_ICONERROR | MB_DEFBUTTON1, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_CANCELTRYCONTINUE, IDCANCEL},
  };
  Observed observed;
  SetMessageObserver(Observe, &observed);
  SetUnattendedMessages(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(c.answer, ShowMessage("Restart now?", "Installer", c.style, nullptr));
    EXPECT_EQ(c.answer, observed.answer);
    EXPECT_FALSE(observed.shown);
    EXPECT_EQ("Restart now?", observed.text);
  }
  SetUnattendedMessages(false);
  SetMessageObserver(nullptr, nullptr);
  EXPECT_EQ(int(sizeof cases / sizeof cases[0]), observed.count);
}

TEST(ShowMessage, ARecorderStillAnswersFirstWhenUnattended) {
  Seen seen;
  SetMessageRecorder(Record, &seen);
  SetUnattendedMessages(true);
  EXPECT_EQ(IDRETRY, ShowMessage("text", "caption", MB_RETRYCANCEL, nullptr));
  SetUnattendedMessages(false);
  SetMessageRecorder(nullptr, nullptr);
}
