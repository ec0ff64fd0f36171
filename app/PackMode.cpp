#include "app/PackMode.h"

#include <stdio.h>
#include <string.h>

#include "context/WorkDirectory.h"
#include "archive/InstallArchive.h"
#include "fileio/MessageBox.h"
#include "fileio/Text.h"
#include "format/ScriptFormat.h"

namespace {

// The work directories of pack runs, apart from those of installs.
const char* const packWorkPrefix = "TVP";

}  // namespace

int RunPackMode(const char* commandLine) {
  PackRequest request;
  char problem[300];
  if (!ParsePackCommandLine(commandLine, request, problem, sizeof problem)) {
    char text[messageTextSize];
    snprintf(text, sizeof text,
             "Nothing was packed: %s\n\nUsage: <packthis>\"file to add\" <packto>\"installer.exe\" "
             "[<packas>\"entry name\"]",
             problem);
    ShowMessage(text, installerCaption, MB_OK | MB_ICONERROR, nullptr);
    return packMalformed;
  }
  // The compressed copy is made in a work directory of this run, so that a
  // run killed while compressing leaves it where the next pack run finds
  // and removes it. Declared first: it goes after the archive is closed.
  WorkDirectory work(packWorkPrefix);
  InstallArchive archive;
  if (work.Path()[0] != '\0') archive.SetCompressionFolder(work.Path());
  archive.Open(request.target, true);
  // The DiskFile has shown why the target could not be opened.
  if (!archive.IsOpen()) return packNotAdded;
  bool added = archive.AddFile(request.source, request.entryName[0] ? request.entryName : nullptr);
  bool closed = archive.Close();
  return added && closed ? packAdded : packNotAdded;
}
