#include "format/ProjectName.h"

#include <string.h>

#include "fileio/PathRule.h"

namespace {

const char recordFilePrefix[] = "TarvoUninstall-";

// 32-bit FNV-1a over the name's bytes: short, and different for names that
// differ only in the replaced characters.
unsigned long NameHash(const char* name) {
  unsigned long hash = 2166136261ul;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
    hash = ((hash ^ *c) * 16777619ul) & 0xFFFFFFFFul;
  }
  return hash;
}

}  // namespace

ProjectNameProblem CheckProjectName(const char* name) {
  size_t length = strlen(name);
  if (length == 0) return ProjectNameEmpty;
  if (strchr(name, '\\') != nullptr || strstr(name, "..") != nullptr) return ProjectNameOutside;
  if (length > projectNameKeyLimit) return ProjectNameTooLong;
  for (size_t i = 0; i < length; ++i) {
    if (!IsNameCharacter(static_cast<unsigned char>(name[i]))) return ProjectNameReplaced;
  }
  return ProjectNameUsable;
}

bool ProjectNameWritesNoRecord(ProjectNameProblem problem) {
  return problem != ProjectNameUsable && problem != ProjectNameReplaced;
}

bool RecordFileName(const char* projectName, const char* suffix, char* name, size_t size) {
  if (size == 0) return false;
  name[0] = '\0';
  ProjectNameProblem problem = CheckProjectName(projectName);
  if (ProjectNameWritesNoRecord(problem)) return false;
  size_t prefixLength = sizeof recordFilePrefix - 1;
  size_t length = strlen(projectName);
  size_t suffixLength = strlen(suffix);
  const size_t hashLength = 9;  // "-" and eight hex digits
  size_t needed = prefixLength + length + (problem == ProjectNameReplaced ? hashLength : 0) + suffixLength;
  if (needed >= size) return false;
  memcpy(name, recordFilePrefix, prefixLength);
  char* part = name + prefixLength;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(projectName[i]);
    part[i] = IsNameCharacter(c) ? static_cast<char>(c) : '_';
  }
  char* end = part + length;
  if (problem == ProjectNameReplaced) {
    // "-" and the hash in eight upper-case hex digits.
    unsigned long hash = NameHash(projectName);
    *end++ = '-';
    for (int shift = 28; shift >= 0; shift -= 4) *end++ = "0123456789ABCDEF"[(hash >> shift) & 15];
  }
  memcpy(end, suffix, suffixLength + 1);
  return true;
}

const char* ProjectNameMessage(ProjectNameProblem problem) {
  switch (problem) {
    case ProjectNameEmpty: return "the project name is empty";
    case ProjectNameOutside: return "the project name holds a backslash or \"..\"";
    case ProjectNameTooLong: return "the project name is too long";
    case ProjectNameUsable:
    case ProjectNameReplaced:
      break;
  }
  return "";
}
