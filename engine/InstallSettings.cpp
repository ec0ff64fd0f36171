#include "engine/InstallSettings.h"

// Zero at start: no project, no folder, no restart needed.
char InstallSettings::projectName[MAX_PATH + 1];
char InstallSettings::installTo[MAX_PATH + 1];
bool InstallSettings::restartNeeded;
bool InstallSettings::product64;
bool InstallSettings::perUser;
char InstallSettings::launchFile[MAX_PATH + 1];
char InstallSettings::launchArguments[MAX_PATH + 1];
