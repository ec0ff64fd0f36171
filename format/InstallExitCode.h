#pragma once
// The exit code of install mode: what became of the install. Deployment tools
// read it, so the values never change once published; docs/authoring.md lists
// them for authors.
enum InstallExitCode {
  // Every command of the script completed.
  InstallCompleted = 0,
  // The wizard was closed or declined before the install began; nothing changed.
  InstallDeclined = 1,
  // The user cancelled during the install.
  InstallCancelled = 2,
  // A file or command failed; the install stopped or went on without it.
  InstallIncomplete = 3,
  // The installer's archive or one of its entries is damaged.
  InstallCorrupted = 4,
  // The command line could not be read; nothing was done.
  InstallBadCommandLine = 5,
  // The install folder or a destination of the script is not usable;
  // nothing was done.
  InstallInvalidSetting = 6,
  // Every command completed, but no uninstall record was written: the
  // project name cannot name one (empty, a '\\' or "..", too long).
  InstallCompletedWithoutRecord = 7,
  // A 64-bit product ("[Architecture]" x64) on Windows that cannot run it
  // (32-bit Windows, the 95 family); nothing was done.
  InstallNeeds64BitWindows = 8,
  // Completed, and a file in use is replaced at the next start of Windows
  // (the value Windows gives for success with a restart pending).
  InstallRestartNeeded = 3010,
};
