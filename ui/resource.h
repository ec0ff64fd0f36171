#pragma once
// Resource ids of TarvoSetup.exe: dialog templates, the folder picture and
// the control ids of the three wizard pages. Also read by the resource script.

// Dialog templates
#define IDD_PROGRESS 101
#define IDD_READY 102
#define IDD_TERMS 103

// Bitmaps
#define IDB_FOLDER 103

// Controls (IDOK 1 and IDCANCEL 2 are the main and the cancel/back buttons)
#define IDC_PROGRESS_BAR 1000
#define IDC_CHANGE 1001
#define IDC_TERMS_TEXT 1003
#define IDC_INSTALL_TO_LABEL 1005
#define IDC_FOLDER_PICTURE 1007
#define IDC_HEADING 1008
#define IDC_BANNER 1009
#define IDC_FREE_SPACE 1010
#define IDC_ACTION_LINE 1011
#define IDC_INSTALL_TO 1012
#define IDC_LAUNCH_NOW 1013
// The etched rules under the banner strip and above the buttons
#define IDC_BANNER_RULE 1020
#define IDC_BUTTON_RULE 1021

// The program's icon (a branded installer's setup.ico); absent otherwise
#define IDI_PROGRAM 1
