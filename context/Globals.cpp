#include "context/Globals.h"

HINSTANCE InstanceHandle = nullptr;
InstallContext* CurrentContext = nullptr;
