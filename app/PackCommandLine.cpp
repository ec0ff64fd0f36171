#include "app/PackCommandLine.h"

#include <stdio.h>
#include <string.h>

#include "format/ScriptFormat.h"
#include "fileio/Text.h"

namespace {

const char packThisKeyword[] = "<packthis>";
const char packToKeyword[] = "<packto>";
const char packAsKeyword[] = "<packas>";

void SetProblem(char* problem, size_t problemSize, const char* text) {
  if (problemSize > 0) {
    problem[0] = '\0';
    CopyText(problem, problemSize, text);
  }
}

// Reads keyword + '"' + path + '"' starting at the keyword found in text.
// On success copies the path to out (packPathSize) and returns the character
// after the closing quote; null when the value is malformed.
const char* ReadQuotedPath(const char* keyword, size_t keywordLength, char* out, char* problem,
                           size_t problemSize, const char* name) {
  char reason[200];
  const char* open = keyword + keywordLength;
  if (*open != '"') {
    snprintf(reason, sizeof reason, "%s must be followed at once by a double quote.", name);
    SetProblem(problem, problemSize, reason);
    return nullptr;
  }
  const char* start = open + 1;
  const char* close = strchr(start, '"');
  if (close == nullptr) {
    snprintf(reason, sizeof reason, "the path after %s has no closing double quote.", name);
    SetProblem(problem, problemSize, reason);
    return nullptr;
  }
  size_t length = static_cast<size_t>(close - start);
  if (length == 0) {
    snprintf(reason, sizeof reason, "the path after %s is empty.", name);
    SetProblem(problem, problemSize, reason);
    return nullptr;
  }
  if (length >= packPathSize) {
    snprintf(reason, sizeof reason, "the path after %s is longer than %d characters.", name,
             static_cast<int>(packPathSize) - 1);
    SetProblem(problem, problemSize, reason);
    return nullptr;
  }
  memcpy(out, start, length);
  out[length] = '\0';
  return close + 1;
}

}  // namespace

bool IsPackCommandLine(const char* commandLine) {
  return commandLine != nullptr && strstr(commandLine, packThisKeyword) != nullptr;
}

bool IsSilentCommandLine(const char* commandLine) {
  return commandLine != nullptr && strstr(commandLine, silentSwitch) != nullptr;
}

bool ParsePackCommandLine(const char* commandLine, PackRequest& request, char* problem,
                          size_t problemSize) {
  char line[commandLineLimit];
  if (commandLine == nullptr || !CopyText(line, sizeof line, commandLine)) {
    SetProblem(problem, problemSize, "the command line is longer than 999 characters.");
    return false;
  }
  const char* packThis = strstr(line, packThisKeyword);
  if (packThis == nullptr) {
    SetProblem(problem, problemSize, "<packthis> is missing.");
    return false;
  }
  const char* rest = ReadQuotedPath(packThis, sizeof packThisKeyword - 1, request.source, problem,
                                    problemSize, "<packthis>");
  if (rest == nullptr) return false;
  const char* packTo = strstr(rest, packToKeyword);
  if (packTo == nullptr) {
    SetProblem(problem, problemSize, "<packto> is missing after the <packthis> path.");
    return false;
  }
  rest = ReadQuotedPath(packTo, sizeof packToKeyword - 1, request.target, problem, problemSize,
                        "<packto>");
  if (rest == nullptr) return false;
  request.entryName[0] = '\0';
  const char* packAs = strstr(rest, packAsKeyword);
  return packAs == nullptr || ReadQuotedPath(packAs, sizeof packAsKeyword - 1, request.entryName,
                                             problem, problemSize, "<packas>") != nullptr;
}

