#include "app/Globals.h"

HINSTANCE InstanceHandle = nullptr;
InstallContext* CurrentContext = nullptr;
