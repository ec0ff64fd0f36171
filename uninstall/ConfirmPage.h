#pragma once
// The confirmation page: "Remove <project name> and all of its components?"
// with the banner copy, answered Yes or No.
#include <windows.h>

// The question shown on the page (1000-character buffer).
void ConfirmQuestion(const char* projectName, char* text, size_t textSize);

// Shows the page; true when the user chose Yes. Closing the page, or a page
// that cannot be shown, counts as No. The page's caption is "Uninstall "
// followed by the project name.
bool ConfirmRemoval(const char* projectName, const char* bannerPath, void* context);
