// The ready page as it opens: which folder it proposes from setup.dat, a
// located shortcut and the record of an earlier install, and the caption,
// heading and main button it shows. The real page runs under the test
// display; a second thread reads it and closes it with Cancel.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "context/Globals.h"
#include "context/InstallContext.h"
#include "archive/InstallArchive.h"
#include "format/InstallOutcome.h"
#include "engine/InstallSettings.h"
#include "engine/InstallState.h"
#include "format/ScriptFormat.h"
#include "engine/Shortcuts.h"
#include "fileio/MessageBox.h"
#include "tests/support/ScratchFiles.h"
#include "ui/ReadyDialog.h"
#include "ui/resource.h"

namespace {

std::string TempFolder() {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  std::string path = std::string(folder) + "tarvo-ui-ready\\";
  CreateDirectoryA(path.c_str(), nullptr);
  return path;
}

using testsupport::WriteWholeFile;

std::string SystemFile(const std::string& name) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  return std::string(system) + "\\" + name;
}

std::string WindowsFolder() {
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  return windows;
}

struct Shown {
  bool found = false;
  std::string caption, heading, mainButton, folder, freeSpace;
  // With openTerms: what the terms page showed, reached with the main button
  // and left with "<< Back".
  bool openTerms = false;
  bool termsFound = false;
  std::string termsText, termsCaption;
  bool readyDisabledMeanwhile = false, readyEnabledAfter = false;
  // With pictures: what the picture controls hold and the rules' pixels;
  // with closeBoxes the pages are left with their close boxes instead.
  bool pictures = false, closeBoxes = false;
  SIZE folderSize = {}, readyBanner = {}, termsBanner = {};
  bool folderCornerIsFace = false;
  std::vector<COLORREF> readyRules, termsRules;
  std::vector<int> readyRuleRows;
  bool readyStaysAfterTermsClose = false;
};

// The width and height of the bitmap a picture control holds (STM_GETIMAGE).
SIZE PictureSize(HWND dialog, int id) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(
      SendDlgItemMessageA(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP info = {};
  SIZE size = {0, 0};
  if (bitmap && GetObjectA(bitmap, sizeof info, &info)) size = {info.bmWidth, info.bmHeight};
  return size;
}

// The top-left pixel of the picture control's bitmap.
COLORREF PictureCorner(HWND dialog, int id) {
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(
      SendDlgItemMessageA(dialog, id, STM_GETIMAGE, IMAGE_BITMAP, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  COLORREF corner = GetPixel(dc, 0, 0);
  SelectObject(dc, old);
  DeleteDC(dc);
  return corner;
}

// The pixels of the etched rules after a fresh paint: at x = 200, the top
// row of each rule's control and the row under it, for the rule under the
// banner and the one above the buttons, then the row under each rule; and
// the rows the rules start at.
std::vector<COLORREF> ReadRulePixels(HWND dialog, std::vector<int>* rows) {
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(dialog);
  std::vector<COLORREF> pixels, below;
  for (int id : {IDC_BANNER_RULE, IDC_BUTTON_RULE}) {
    RECT rule = {};
    GetWindowRect(GetDlgItem(dialog, id), &rule);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rule), 2);
    if (rows) rows->push_back(rule.top);
    pixels.push_back(GetPixel(dc, 200, rule.top) & 0xFFFFFF);
    pixels.push_back(GetPixel(dc, 200, rule.top + 1) & 0xFFFFFF);
    below.push_back(GetPixel(dc, 200, rule.top + 2) & 0xFFFFFF);
  }
  ReleaseDC(dialog, dc);
  pixels.insert(pixels.end(), below.begin(), below.end());
  return pixels;
}

// The rules are child windows, painted after the page; a page that is still
// settling (shown, activated) can paint its face over them once more, and
// they paint again after it. Read until both rules show, within a bound.
std::vector<COLORREF> RulePixels(HWND dialog, std::vector<int>* rows = nullptr) {
  COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  std::vector<COLORREF> pixels;
  for (int waited = 0; waited < 5000; waited += 20) {
    std::vector<int> found;
    pixels = ReadRulePixels(dialog, &found);
    if (rows) *rows = found;
    if (pixels[0] != face && pixels[2] != face) break;
    Sleep(20);
  }
  return pixels;
}

void Leave(HWND page, bool closeBox, int button) {
  if (closeBox) {
    PostMessageA(page, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    PostMessageA(page, WM_COMMAND, button, 0);
  }
}

std::string ItemText(HWND dialog, int id) {
  char text[1024];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

BOOL CALLBACK FindTermsPage(HWND window, LPARAM parameter) {
  if (!GetDlgItem(window, IDC_TERMS_TEXT)) return TRUE;
  *reinterpret_cast<HWND*>(parameter) = window;
  return FALSE;
}

void VisitTermsPage(HWND ready, Shown& shown) {
  DWORD thread = GetWindowThreadProcessId(ready, nullptr);
  PostMessageA(ready, WM_COMMAND, IDOK, 0);
  HWND terms = nullptr;
  for (int waited = 0; waited < 20000 && !terms; waited += 20) {
    EnumThreadWindows(thread, FindTermsPage, reinterpret_cast<LPARAM>(&terms));
    if (!terms) Sleep(20);
  }
  if (!terms) return;
  shown.termsFound = true;
  shown.termsText = ItemText(terms, IDC_TERMS_TEXT);
  char caption[1024];
  GetWindowTextA(terms, caption, sizeof caption);
  shown.termsCaption = caption;
  shown.readyDisabledMeanwhile = !IsWindowEnabled(ready);
  if (shown.pictures) {
    shown.termsBanner = PictureSize(terms, IDC_BANNER);
    shown.termsRules = RulePixels(terms);
  }
  Leave(terms, shown.closeBoxes, IDCANCEL);
  for (int waited = 0; waited < 20000 && IsWindow(terms); waited += 20) Sleep(20);
  shown.readyEnabledAfter = IsWindowEnabled(ready) != 0;
  // A page that took the close box for a yes ends before its thread takes
  // its next message: once this one is answered, the page has either gone or
  // stayed.
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(ready, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer);
  shown.readyStaysAfterTermsClose = IsWindow(ready) && IsWindowVisible(ready);
}

// Reads the ready page among the windows of the page's thread, then closes
// it with Cancel.
BOOL CALLBACK ReadPage(HWND window, LPARAM parameter) {
  // A page that ends while it opens is never shown: only a visible one counts.
  if (!GetDlgItem(window, IDC_INSTALL_TO) || !IsWindowVisible(window)) return TRUE;
  Shown& shown = *reinterpret_cast<Shown*>(parameter);
  char caption[1024];
  GetWindowTextA(window, caption, sizeof caption);
  shown.caption = caption;
  shown.heading = ItemText(window, IDC_HEADING);
  shown.mainButton = ItemText(window, IDOK);
  shown.folder = ItemText(window, IDC_INSTALL_TO);
  shown.freeSpace = ItemText(window, IDC_FREE_SPACE);
  shown.found = true;
  if (shown.pictures) {
    shown.folderSize = PictureSize(window, IDC_FOLDER_PICTURE);
    shown.folderCornerIsFace =
        (PictureCorner(window, IDC_FOLDER_PICTURE) & 0xFFFFFF) == (GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
    shown.readyBanner = PictureSize(window, IDC_BANNER);
    shown.readyRules = RulePixels(window, &shown.readyRuleRows);
  }
  if (shown.openTerms) VisitTermsPage(window, shown);
  Leave(window, shown.closeBoxes, IDCANCEL);
  return FALSE;
}

// A 24-bit BMP of 8 x 4 pixels, the banner of the picture test.
std::string BannerBmp() {
  const int width = 8, height = 4, rowBytes = width * 3;
  std::string bmp;
  auto put = [&bmp](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  bmp += "BM";
  put(14 + 40 + rowBytes * height, 4);
  put(0, 4);
  put(14 + 40, 4);
  put(40, 4);
  put(width, 4);
  put(height, 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(rowBytes * height, 4);
  put(0, 4);
  put(0, 4);
  put(0, 4);
  put(0, 4);
  for (int n = 0; n < width * height; ++n) put(0x3060C0, 3);
  return bmp;
}

// An installer in the test folder holding setup.dat and, as asked, the terms
// and a banner, with its context made current for the pages.
class PageInstaller {
 public:
  PageInstaller(const std::string& script, bool withTerms, const std::string& terms,
                bool withPictures) {
    std::string folder = TempFolder();
    if (withPictures) {
      EXPECT_TRUE(WriteWholeFile(folder + "setup.bmp", BannerBmp())) << folder;
    }
    EXPECT_TRUE(WriteWholeFile(folder + "setup.dat", script)) << folder + "setup.dat";
    EXPECT_TRUE(WriteWholeFile(folder + "setup.lic", terms)) << folder + "setup.lic";
    std::string archivePath = folder + "setup.exe";
    EXPECT_TRUE(WriteWholeFile(archivePath, ""));  // packing needs an existing file
    {
      InstallArchive archive;
      archive.Open(archivePath.c_str(), true);
      EXPECT_TRUE(archive.AddFile((folder + "setup.dat").c_str()));
      if (withTerms) EXPECT_TRUE(archive.AddFile((folder + "setup.lic").c_str()));
      if (withPictures) EXPECT_TRUE(archive.AddFile((folder + "setup.bmp").c_str()));
      archive.Close();
    }
    InstallSettings::projectName[0] = '\0';
    InstallSettings::installTo[0] = '\0';
    bool corrupted = true;
    context.reset(new InstallContext(corrupted, archivePath.c_str()));
    EXPECT_FALSE(corrupted);
    CurrentContext = context.get();
  }
  ~PageInstaller() { CurrentContext = nullptr; }

 private:
  std::unique_ptr<InstallContext> context;
};

// Opens the ready page on an installer holding the given control files and
// reports what it showed.
Shown OpenReadyPage(const std::string& script, bool withTerms,
                    const std::string& terms = "terms", bool openTerms = false,
                    bool withPictures = false) {
  PageInstaller installer(script, withTerms, terms, withPictures);
  Shown shown;
  shown.openTerms = openTerms;
  shown.pictures = shown.closeBoxes = withPictures;
  DWORD thread = GetCurrentThreadId();
  std::atomic<bool> ended(false);
  std::thread reader([&shown, &ended, thread] {
    // The page of this thread: the first dialog window it owns, until the
    // page run has ended.
    for (int waited = 0; waited < 20000 && !shown.found && !ended; waited += 20) {
      EnumThreadWindows(thread, ReadPage,
          reinterpret_cast<LPARAM>(&shown));
      if (!shown.found) Sleep(20);
    }
  });
  InstallState state = {};
  ParseInstallCommandLine("setup.exe", state.command);
  bool install = RunReadyPage(state);
  ended = true;
  reader.join();
  EXPECT_FALSE(install) << "Cancel must not install";
  return shown;
}

struct FoundPage {
  int control;
  HWND page;
};

BOOL CALLBACK FindVisiblePage(HWND window, LPARAM parameter) {
  FoundPage& found = *reinterpret_cast<FoundPage*>(parameter);
  if (!GetDlgItem(window, found.control) || !IsWindowVisible(window)) return TRUE;
  found.page = window;
  return FALSE;
}

// The visible page of thread that holds control, waited for within a bound;
// null when none came.
HWND FindPage(DWORD thread, int control) {
  FoundPage found = {control, nullptr};
  for (int waited = 0; waited < 20000 && !found.page; waited += 20) {
    EnumThreadWindows(thread, FindVisiblePage, reinterpret_cast<LPARAM>(&found));
    if (!found.page) Sleep(20);
  }
  return found.page;
}

BOOL CALLBACK CancelPage(HWND window, LPARAM) {
  PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

// Runs the ready page with the state read from commandLine while drive acts
// on the pages of this thread from a second thread; what RunReadyPage gave.
// Pages still open once drive is done and 20 s have passed are cancelled,
// so that a page waiting in vain fails the test rather than hanging it.
bool DriveReadyPage(const std::string& script, bool withTerms, const char* commandLine,
                    const std::function<void(DWORD thread)>& drive) {
  PageInstaller installer(script, withTerms, "terms", false);
  DWORD thread = GetCurrentThreadId();
  std::atomic<bool> ended(false);
  std::thread driver([&drive, &ended, thread] {
    drive(thread);
    for (int waited = 0; waited < 20000 && !ended; waited += 20) Sleep(20);
    for (int waited = 0; waited < 20000 && !ended; waited += 100) {
      EnumThreadWindows(thread, CancelPage, 0);
      Sleep(100);
    }
  });
  InstallState state = {};
  ParseInstallCommandLine(commandLine, state.command);
  bool install = RunReadyPage(state);
  ended = true;
  driver.join();
  return install;
}

std::string Script(const std::string& project, const std::string& rest) {
  return "[Project Name]\r\n" + project + "\r\n" + rest;
}

// No page may stop for a message box here: each one is recorded and
// answered at once.
std::vector<std::string> messages;
int RecordMessage(const char* text, const char*, UINT, HWND, void*) {
  messages.push_back(text);
  return IDOK;
}

class ReadyPage : public ::testing::Test {
 protected:
  void SetUp() override {
    InstanceHandle = GetModuleHandleA(nullptr);
    messages.clear();
    SetMessageRecorder(RecordMessage, nullptr);
    shortcut = TempFolder() + "located.lnk";
    ShortcutOptions options = {};
    lstrcpyA(options.target, "C:\\Apps\\Tool\\tool.exe");
    char path[MAX_PATH];
    lstrcpyA(path, shortcut.c_str());
    ASSERT_TRUE(SUCCEEDED(CreateShortcut(path, options)));
  }
  void TearDown() override {
    SetMessageRecorder(nullptr, nullptr);
    EXPECT_TRUE(messages.empty()) << "unexpected message: " << messages.front();
    DeleteFileA(shortcut.c_str());
    for (const std::string& record : records) DeleteFileA(record.c_str());
  }
  // The script copy an earlier install of project left.
  void EarlierInstall(const std::string& project, const std::string& folder) {
    std::string record = SystemFile("TarvoUninstall-" + project + ".dat");
    EXPECT_TRUE(WriteWholeFile(record, "[Project Name]\r\n" + project + "\r\n[Install To]\r\n" +
                                           folder + "\r\n"))
        << record;
    records.push_back(record);
  }
  std::string shortcut;
  std::vector<std::string> records;
};

TEST_F(ReadyPage, ProposesTheFolderFromScriptShortcutOrEarlierInstall) {
  EarlierInstall("Ready Earlier", "C:\\Earlier\\Folder");
  EarlierInstall("Ready Located", "C:\\Earlier\\Folder");
  EarlierInstall("Ready Located Then Install To", "C:\\Earlier\\Folder");
  EarlierInstall("Ready Missing Shortcut", "C:\\Earlier\\Folder");
  EarlierInstall("Ready Unusable Shortcut", "C:\\Earlier\\Folder");
  const std::string located = "[LocateInstall]\r\n" + shortcut + "\r\n";
  // A shortcut to a path that kept a macro (as an earlier install could
  // make): its folder is no install folder.
  std::string unusable = TempFolder() + "unusable.lnk";
  ShortcutOptions options = {};
  lstrcpyA(options.target, "C:\\Apps\\<destination>\\tool.exe");
  char path[MAX_PATH];
  lstrcpyA(path, unusable.c_str());
  ASSERT_TRUE(SUCCEEDED(CreateShortcut(path, options)));
  const struct {
    const char* what;
    std::string script;
    std::string folder;
  } cases[] = {
      {"the later [Install To] wins",
       Script("Ready Two Lines", "[Install To]\r\nC:\\First\r\n[Install To]\r\nC:\\Second\r\n"),
       "C:\\Second"},
      {"macros are expanded", Script("Ready Macro", "[Install To]\r\n<Windows>\\App\r\n"),
       WindowsFolder() + "\\App"},
      {"keywords match whole lines with their case",
       Script("Ready Case", "[Install To]\r\nC:\\Kept\r\n[install to]\r\nC:\\Lower\r\n"
                            " [Install To]\r\nC:\\Spaced\r\n"),
       "C:\\Kept"},
      {"an earlier install replaces the default",
       Script("Ready Earlier", "[Install To]\r\nC:\\Default\r\n"), "C:\\Earlier\\Folder"},
      {"a located shortcut gives its target's folder, without a final backslash, and hides the earlier install",
       Script("Ready Located", "[Install To]\r\nC:\\Default\r\n" + located), "C:\\Apps\\Tool"},
      {"a later [Install To] replaces the located folder, the earlier install stays unread",
       Script("Ready Located Then Install To", located + "[Install To]\r\nC:\\Later\r\n"),
       "C:\\Later"},
      {"a missing shortcut changes nothing",
       Script("Ready Missing Shortcut",
              "[Install To]\r\nC:\\Default\r\n[LocateInstall]\r\nC:\\no\\such.lnk\r\n"),
       "C:\\Earlier\\Folder"},
      {"a shortcut whose target's folder is no usable folder locates nothing",
       Script("Ready Unusable Shortcut", "[Install To]\r\nC:\\Default\r\n[LocateInstall]\r\n" + unusable + "\r\n"),
       "C:\\Earlier\\Folder"},
  };
  for (const auto& c : cases) {
    Shown shown = OpenReadyPage(c.script, false);
    ASSERT_TRUE(shown.found) << c.what;
    EXPECT_EQ(shown.folder, c.folder) << c.what;
    // Each page opened in this process shows its drive's space, also after
    // an earlier page showed the same drive.
    EXPECT_NE(shown.freeSpace.find("MB Free Disk Space"), std::string::npos)
        << c.what << ": " << shown.freeSpace;
  }
  DeleteFileA(unusable.c_str());
}

TEST_F(ReadyPage, CaptionHeadingAndMainButton) {
  const struct {
    const char* what;
    std::string script;
    bool terms;
    const char *caption, *heading, *mainButton;
  } cases[] = {
      {"with terms", Script("Example 2", ""), true, "Example 2 Installation",
       "Ready To Install Example 2", "Next >>"},
      {"without terms", Script("Example 2", ""), false, "Example 2 Installation",
       "Ready To Install Example 2", "Install >>"},
  };
  for (const auto& c : cases) {
    Shown shown = OpenReadyPage(c.script, c.terms);
    ASSERT_TRUE(shown.found) << c.what;
    EXPECT_EQ(shown.caption, c.caption) << c.what;
    EXPECT_EQ(shown.heading, c.heading) << c.what;
    EXPECT_EQ(shown.mainButton, c.mainButton) << c.what;
  }
}

TEST_F(ReadyPage, TermsPageShowsTheTextAsItIsAndBackReturns) {
  const struct {
    const char* what;
    std::string terms;
    std::string shown;
  } cases[] = {
      {"an empty file is still a terms page", "", ""},
      {"bytes as they are", "Line one\r\nLine two\nsame line\r\n", "Line one\r\nLine two\nsame line\r\n"},
      {"text up to a NUL byte", std::string("shown\0hidden", 12), "shown"},
  };
  for (const auto& c : cases) {
    Shown shown = OpenReadyPage(Script("Terms Page", "[Install To]\r\nC:\\Terms\r\n"), true,
                                c.terms, true);
    ASSERT_TRUE(shown.found) << c.what;
    EXPECT_EQ(shown.mainButton, "Next >>") << c.what;
    ASSERT_TRUE(shown.termsFound) << c.what;
    EXPECT_EQ(shown.termsText, c.shown) << c.what;
    EXPECT_EQ(shown.termsCaption, "Terms Page Installation") << c.what;
    EXPECT_TRUE(shown.readyDisabledMeanwhile) << c.what;
    EXPECT_TRUE(shown.readyEnabledAfter) << c.what;
  }
}

// The caption holds the longest name whole; the heading shows the whole of
// a name that fits its two lines and shortens a longer one with "...".
TEST_F(ReadyPage, LongestProjectNameFitsCaptionAndHeading) {
  std::string project(argumentLineLimit, 'n');
  Shown shown = OpenReadyPage(Script(project, ""), false);
  ASSERT_TRUE(shown.found);
  EXPECT_EQ(shown.caption, project + " Installation");
  const std::string start = "Ready To Install nnnnnnnnnn";
  ASSERT_GT(shown.heading.size(), start.size() + 3);
  EXPECT_EQ(shown.heading.compare(0, start.size(), start), 0) << shown.heading;
  EXPECT_EQ(shown.heading.substr(shown.heading.size() - 4), "n...") << shown.heading;
  const std::string words = "A Project Name Of Sixty-Two Characters, Wrapped On Two Lines.";
  shown = OpenReadyPage(Script(words, ""), false);
  EXPECT_EQ(shown.heading, "Ready To Install " + words);
}

// Any project name installs: a name that cannot name an uninstall record
// (empty, a backslash, "..", too long) still opens the page without a word;
// the record writer says what became of the record at the end.
TEST_F(ReadyPage, EveryProjectNameOpensThePage) {
  for (const std::string& script : {std::string(""), Script("a\\b", ""), Script("a..b", ""),
                                     Script(std::string(256, 'n'), "")}) {
    ResetOutcome();
    Shown shown = OpenReadyPage(script, false);
    EXPECT_TRUE(shown.found) << script;
    EXPECT_TRUE(messages.empty()) << script;
    EXPECT_EQ(CurrentOutcome(), InstallCompleted) << script;
    messages.clear();
  }
  ResetOutcome();
}

}  // namespace

namespace {

// Each page left with its close box declines (the terms page goes back to a
// ready page that stays; the ready page ends without installing), and each
// shows the pictures it owns and its rules.
TEST_F(ReadyPage, CloseBoxesDeclineAndPagesShowPicturesAndRules) {
  Shown shown = OpenReadyPage(Script("Close Boxes", "[Install To]\r\nC:\\Close\r\n"), true, "terms",
                              true, true);
  ASSERT_TRUE(shown.found);
  ASSERT_TRUE(shown.termsFound);
  EXPECT_TRUE(shown.readyStaysAfterTermsClose) << "the terms page's close box accepted the terms";
  EXPECT_GT(shown.folderSize.cx, 0);
  EXPECT_TRUE(shown.folderCornerIsFace) << "the folder picture is shown without transparency";
  EXPECT_EQ(shown.readyBanner.cx, 8);
  EXPECT_EQ(shown.readyBanner.cy, 4);
  EXPECT_EQ(shown.termsBanner.cx, 8) << "no banner on the terms page";
  EXPECT_EQ(shown.termsBanner.cy, 4);
  // Each rule is the etching of the system's colours, two pixels high; at
  // 96 DPI they lie where the pages always drew them, under the banner strip
  // (grey at y = 68) and above the buttons (one pixel higher than before).
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF, light = GetSysColor(COLOR_BTNHIGHLIGHT) & 0xFFFFFF,
           face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  const std::vector<COLORREF> rules = {shadow, light, shadow, light, face, face};
  EXPECT_EQ(shown.readyRules, rules);
  EXPECT_EQ(shown.termsRules, rules);
  EXPECT_EQ(shown.readyRuleRows, (std::vector<int>{68, 307}));
}

// The page takes silence and the folder from the state it is given, whatever
// this process's own command line holds; "Install >>" on the terms page
// reaches the caller through the state as the go-ahead.
TEST_F(ReadyPage, TakesTheStateItIsGivenAndReportsTheGoAheadThroughIt) {
  const std::string script = Script("Ready State", "[Install To]\r\nC:\\Proposed\r\n");
  // Silent: past the terms page, into the folder the command line gave.
  EXPECT_TRUE(DriveReadyPage(script, true, "setup.exe <Silent> <InstallTo>\"C:\\Given\\Folder\"",
                             [](DWORD) {}));
  EXPECT_STREQ(InstallSettings::installTo, "C:\\Given\\Folder");
  // On screen: "Next >>", then "Install >>" on the terms page.
  EXPECT_TRUE(DriveReadyPage(script, true, "setup.exe", [](DWORD thread) {
    HWND ready = FindPage(thread, IDC_INSTALL_TO);
    ASSERT_NE(ready, nullptr);
    PostMessageA(ready, WM_COMMAND, IDOK, 0);
    HWND terms = FindPage(thread, IDC_TERMS_TEXT);
    ASSERT_NE(terms, nullptr);
    PostMessageA(terms, WM_COMMAND, IDOK, 0);
  }));
  EXPECT_STREQ(InstallSettings::installTo, "C:\\Proposed");
}

}  // namespace
