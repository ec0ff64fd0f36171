#include "format/RunLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "format/InstallOutcome.h"
#include "fileio/DiskFile.h"
#include "fileio/MessageBox.h"

namespace {

// Lines come from the main thread and the worker; the section keeps them
// whole. It lives from the first open to the end of the process.
CRITICAL_SECTION logSection;
bool sectionReady = false;
DiskFile logFile;
volatile LONG problemMessages = 0;

const size_t logLineLimit = 1200;  // a 1000-character message and its prefix

class LogLock {
 public:
  LogLock() { EnterCriticalSection(&logSection); }
  ~LogLock() { LeaveCriticalSection(&logSection); }
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
};

void WriteStampedLine(const char* text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char line[logLineLimit + 32];
  int length = snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u  %s", now.wYear,
                        now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, text);
  if (length < 0) return;
  size_t used = static_cast<size_t>(length) < sizeof line - 3 ? static_cast<size_t>(length)
                                                              : sizeof line - 3;
  line[used++] = '\r';
  line[used++] = '\n';
  LogLock hold;
  // A line the log cannot take is lost; the run goes on.
  if (logFile.IsOpen()) static_cast<void>(logFile.Write(line, static_cast<DWORD>(used)));
}

// CR LF pairs and lone breaks inside a message become " / ".
void JoinLines(const char* text, char* out, size_t outSize) {
  size_t used = 0;
  for (const char* p = text; *p != '\0' && used + 4 < outSize; ++p) {
    if (*p == '\r' || *p == '\n') {
      if (*p == '\r' && p[1] == '\n') ++p;
      memcpy(out + used, " / ", 3);
      used += 3;
    } else {
      out[used++] = *p;
    }
  }
  out[used] = '\0';
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDRETRY: return "Retry";
    case IDABORT: return "Abort";
    case IDIGNORE: return "Ignore";
  }
  return "no answer";
}

void LogMessage(const char* text, const char* caption, UINT style, int answer, bool shown, void*) {
  UINT icon = style & MB_ICONMASK;
  if (icon == MB_ICONERROR || icon == MB_ICONWARNING) InterlockedIncrement(&problemMessages);
  LogLine("Message (%s, %s): %s -> %s", caption, shown ? "shown" : "not shown", text,
          AnswerName(answer));
}

}  // namespace

const char* InstallExitCodeMeaning(int exitCode) {
  switch (exitCode) {
    case InstallCompleted: return "completed";
    case InstallDeclined: return "declined before it began";
    case InstallCancelled: return "cancelled";
    case InstallIncomplete: return "incomplete";
    case InstallCorrupted: return "installer damaged";
    case InstallBadCommandLine: return "command line refused";
    case InstallInvalidSetting: return "setting not usable";
    case InstallNeeds64BitWindows: return "needs 64-bit Windows";
    case InstallRestartNeeded: return "completed, restart needed";
    case InstallCompletedWithoutRecord: return "completed, no uninstall record";
  }
  return "ended";
}

bool OpenRunLog(const char* path) {
  if (!sectionReady) {
    InitializeCriticalSection(&logSection);
    sectionReady = true;
  }
  {
    LogLock hold;
    logFile.Close();
    if (!logFile.Open(path, GENERIC_WRITE, CREATE_ALWAYS, false, true)) return false;
  }
  InterlockedExchange(&problemMessages, 0);
  SetMessageObserver(LogMessage, nullptr);
  return true;
}

bool RunLogIsOpen() {
  if (!sectionReady) return false;
  LogLock hold;
  return logFile.IsOpen();
}

void LogLine(const char* format, ...) {
  if (!RunLogIsOpen()) return;
  char text[logLineLimit];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  char joined[logLineLimit];
  JoinLines(text, joined, sizeof joined);
  WriteStampedLine(joined);
}

void CloseRunLog(int exitCode, const char* meaning) {
  if (!RunLogIsOpen()) return;
  LogLine("End, exit code %d (%s)", exitCode, meaning);
  SetMessageObserver(nullptr, nullptr);
  LogLock hold;
  logFile.Close();
}

LoggedStep BeginLoggedStep() {
  LoggedStep step = {static_cast<int>(InterlockedCompareExchange(&problemMessages, 0, 0)),
                     CurrentOutcome()};
  return step;
}

bool EndLoggedStep(const LoggedStep& step, bool stoppedScript, const char* done, bool certain, const char* subject) {
  InstallExitCode now = CurrentOutcome();
  bool problems = InterlockedCompareExchange(&problemMessages, 0, 0) != step.problemMessages;
  // A replacement at the next start is the command's success, not a failure.
  bool worse = now != step.outcome && now != InstallRestartNeeded;
  bool failed = stoppedScript || done == nullptr || (!certain && (problems || worse));
  LogLine("  %s: %s%s", failed ? "failed" : done, subject, stoppedScript ? "; the script stops here" : "");
  return failed;
}
