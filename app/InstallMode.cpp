#include "app/InstallMode.h"

#include <objbase.h>
#include <windows.h>

#include "app/Globals.h"
#include "app/InstallContext.h"
#include "engine/InstallOutcome.h"
#include "fileio/handles/Handles.h"

#include "ui/ProgressDialog.h"
#include "ui/ReadyDialog.h"

namespace {

// ---- The wizard: ready page, then the install run ----------------------
// Called only when the context was built without corruption. The ready page
// (dialog 102) decides; a go-ahead runs the install with its progress page,
// which returns when the install is over; anything else is a declined install.
void RunWizard() {
  // RunReadyPage is true only for a real go-ahead: DialogBoxParamA returns -1
  // both for "Install >>" and for a page that could not be created at all.
  if (RunReadyPage()) {
    RunInstall();
  } else {
    RecordOutcome(InstallDeclined);
  }
}
// -------------------------------------------------------------------------

}  // namespace

int RunInstallMode(const char* archivePath) {
  ComScope com;
  {
    bool corrupted = false;
    InstallContext context(corrupted, archivePath);
    CurrentContext = &context;
    // A corrupted install has shown its message already; nothing follows.
    if (!corrupted) RunWizard();
    // COM ends on every path, also the corrupted one, before the teardown.
    com.End();
    CurrentContext = nullptr;
  }
  // The process exit code: what became of the install.
  return CurrentOutcome();
}
