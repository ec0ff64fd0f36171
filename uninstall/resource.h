#pragma once
// Resource ids of TarvoUninstall.exe (apart from those of TarvoSetup.exe).
#define IDD_UNINSTALL_CONFIRM 201
#define IDC_UNINSTALL_BANNER 2001
#define IDC_UNINSTALL_QUESTION 2002
