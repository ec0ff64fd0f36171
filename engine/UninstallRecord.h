#pragma once
// What the separate uninstaller needs after a completed install, the folder
// of a previous install, and the restart request.
//
//   <System>TarvoUninstall.exe            archive entry "TarvoUninstall.exe"
//   <System>TarvoUninstall-<project>.dat  setup.dat, every line ended CR LF,
//                                         the line after "[Install To]" = installTo
//   <System>TarvoUninstall-<project>.bmp  setup.bmp unchanged
//   HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\<project>
//       DisplayName, UninstallString ("\"%s\" <uninstall>%s"), InstallTo;
//       Publisher, DisplayVersion, URLInfoAbout, DisplayIcon (from the lines
//       [Publisher], [Display Version], [Help Link], [Display Icon], when
//       present), InstallLocation, EstimatedSize (REG_DWORD, KB of the
//       [CopyFile] destinations), QuietUninstallString (UninstallString +
//       " <Silent>"), NoModify and NoRepair (REG_DWORD 1)
#include <windows.h>

// Writes the record; does nothing when the archive has no uninstaller, the
// project name is unusable, or the install stopped before any copy or
// shortcut command completed. For an install that stopped (a failure or a
// cancel), the script copy names only the commands before the one it
// stopped at, and the header. Called on the user interface thread after the
// worker has finished, and before any restart.
void WriteUninstallRecord();

// Replaces installTo by the folder kept in an earlier install's script copy
// of the same projectName, when there is one.
void ReadPreviousInstallTo();

// When the product has an uninstall entry already, logs that the install
// upgrades it: the version it shows (DisplayVersion) and its folder.
void LogUpgradedInstall();

// Creates or opens keyPath under root and sets valueName to text (REG_SZ,
// terminator counted). Failures are silent.
void WriteRegistryString(const char* text, const char* valueName, HKEY root, const char* keyPath);

// "<System>TarvoUninstall-%s.dat" / ".bmp" with projectName, expanded, into a
// MAX_PATH buffer. False (path empty) when the name does not fit.
bool UninstallScriptPath(char* path);
bool UninstallBannerPath(char* path);

// Enables the shutdown privilege, calls ExitWindowsEx with flags and posts a
// quit message to the calling thread.
void RestartWindows(UINT flags);
