/*
 * Collects the paths an uninstall could not remove in two lists, pending and left, and words the
 * closing message from them. Both lists must be empty for the message to say the product was
 * removed.
 */
#include "uninstall/UninstallReport.h"

#include <stdio.h>
#include <string.h>

#include "fileio/Paths.h"
#include "fileio/Text.h"

UninstallReport::UninstallReport() {}

UninstallReport::~UninstallReport() {}

void UninstallReport::AddPending(const char* path) {
  // A path reported twice is listed and counted once; AddLeft makes no such check.
  if (!IsPending(path)) pending.Add(path);  // out of memory: not listed
}

void UninstallReport::AddLeft(const char* path) { left.Add(path); }

bool UninstallReport::IsPending(const char* path) const {
  for (int i = 0; i < pending.Count(); ++i) {
    if (SamePath(Pending(i), path)) return true;
  }
  return false;
}

// Lines are added while they fit and leave room for the closing sentences;
// the rest is summed up as "... and N more", so the text is never cut.
void UninstallReport::FinalText(const char* projectName, char* text, size_t textSize) const {
  if (textSize == 0) return;
  text[0] = '\0';
  if (Complete()) {
    if (!CopyText(text, textSize, projectName) || !AppendText(text, textSize, " was removed.")) {
      CopyText(text, textSize, "The product was removed.");
    }
    return;
  }
  const char* footerInUse = "\r\nThe items in use are removed when Windows restarts.";
  const char* footerLeft = "\r\nItems marked (not removed) could not be removed.";
  // Room for both footers is held back even if only one is used, so neither can be crowded out by
  // paths.
  size_t reserve = strlen(footerInUse) + strlen(footerLeft) + 40;  // and the "more" line
  if (!CopyText(text, textSize, "These items of ") || !AppendText(text, textSize, projectName) ||
      !AppendText(text, textSize, " could not be removed yet:\r\n")) {
    CopyText(text, textSize, "Some items could not be removed yet:\r\n");
  }
  int total = pending.Count() + left.Count();
  int shown = 0;
  // One index runs over both lists, pending first: with 2 pending items, i = 2 is Left(0).
  for (int i = 0; i < total; ++i) {
    bool isPending = i < pending.Count();
    const char* path = isPending ? Pending(i) : Left(i - pending.Count());
    size_t used = strlen(text);
    // Line ending is 2 characters; the mark adds 14, so 17 leaves one spare.
    size_t need = strlen(path) + (isPending ? 2 : 17);
    // Stops at the first path that does not fit instead of trying shorter ones, so total - shown
    // is exactly the unlisted tail.
    if (used + need + reserve >= textSize) break;
    AppendText(text, textSize, path);
    if (!isPending) AppendText(text, textSize, " (not removed)");
    AppendText(text, textSize, "\r\n");
    ++shown;
  }
  if (shown < total) {
    char more[40];
    snprintf(more, sizeof more, "... and %d more\r\n", total - shown);
    AppendText(text, textSize, more);
  }
  if (pending.Count() > 0) AppendText(text, textSize, footerInUse);
  if (left.Count() > 0) AppendText(text, textSize, footerLeft);
}
