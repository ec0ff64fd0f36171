#include "fileio/DiskFile.h"

#include <string.h>

#include "fileio/MessageBox.h"
#include "fileio/SystemLibrary.h"
#include "fileio/Text.h"

namespace {

// Large enough for a whole install script, so its second pass reads no disk.
const DWORD lineBufferBytes = 65536;

const char readCaption[] = "Disk Read Error";
const char writeCaption[] = "Disk Write Error";

// Message texts live in 1000-character buffers. The path in a message is
// only shown, never used to touch a file, so a path too long for the
// buffer is shown cut and marked with "...".
void ReportFileFailure(const char* lead, const char* path, const char* caption) {
  char text[messageTextSize];
  CopyText(text, sizeof text, lead);
  if (!AppendText(text, sizeof text, path)) {
    size_t used = strlen(text);
    size_t room = sizeof text - used - 5;  // "..." + "'" + terminator
    memcpy(text + used, path, room);
    text[used + room] = '\0';
    AppendText(text, sizeof text, "...");
  }
  AppendText(text, sizeof text, "'");
  ShowMessage(text, caption, MB_OK | MB_ICONINFORMATION, nullptr);
}

// GetFileSize reports failure as a low part of 0xFFFFFFFF with a last-error
// code; a file of exactly that low part succeeds with the code left at 0.
unsigned long long SizeOfHandle(HANDLE file) {
  DWORD high = 0;
  SetLastError(0);
  DWORD low = GetFileSize(file, &high);
  if (low == 0xFFFFFFFF && GetLastError() != 0) return 0;
  return (static_cast<unsigned long long>(high) << 32) | low;
}

}  // namespace

DiskFile::DiskFile()
    : reportErrors(false),
      openError(0),
      lineBuffer(nullptr),
      lineCapacity(0),
      lineFill(0),
      lineNext(0),
      lineFromStart(true),
      lineWhole(false) {
  path[0] = '\0';
}

DiskFile::~DiskFile() { Close(); }

bool DiskFile::Open(const char* newPath, DWORD access, DWORD disposition, bool report,
                    bool shareable) {
  return OpenWithSharing(newPath, access, disposition, report,
                         shareable ? (FILE_SHARE_READ | FILE_SHARE_WRITE) : 0);
}

bool DiskFile::OpenSoleWriter(const char* newPath, DWORD disposition, bool report) {
  return OpenWithSharing(newPath, GENERIC_READ | GENERIC_WRITE, disposition, report,
                         FILE_SHARE_READ);
}

bool DiskFile::OpenRunningProgram(bool report) {
  char ansiPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, ansiPath, sizeof ansiPath);
  if (length == 0 || length >= sizeof ansiPath) ansiPath[0] = '\0';
  WCHAR widePath[MAX_PATH];
  length = GetModuleFileNameW(nullptr, widePath, MAX_PATH);
  return OpenWithSharing(ansiPath, GENERIC_READ, OPEN_EXISTING, report,
                         FILE_SHARE_READ | FILE_SHARE_WRITE,
                         length > 0 && length < MAX_PATH ? widePath : nullptr);
}

bool DiskFile::CreateNewSoleWriter(const char* newPath, bool report) {
  return OpenWithSharing(newPath, GENERIC_WRITE, CREATE_NEW, report, FILE_SHARE_READ);
}

bool DiskFile::CreateNewDeletedOnClose(const char* newPath) {
  return OpenWithSharing(newPath, GENERIC_WRITE | DELETE, CREATE_NEW, false, FILE_SHARE_READ, nullptr,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
}

bool DiskFile::OpenWithSharing(const char* newPath, DWORD access, DWORD disposition, bool report,
                               DWORD sharing, const WCHAR* widePath, DWORD flags) {
  Close();  // a second Open on the same object must not leak the first handle
  reportErrors = report;
  // A path that does not fit the 260-character buffer is refused whole: a
  // cut path would name another file.
  bool fits = CopyText(path, sizeof path, newPath);
  if (!fits) path[0] = '\0';
  HANDLE opened = INVALID_HANDLE_VALUE;
  openError = ERROR_FILENAME_EXCED_RANGE;
  if (fits) {
    // The 95 family has the wide functions only as stubs that fail, so the
    // ANSI path follows when the wide one does not open.
    if (widePath != nullptr) {
      opened = CreateFileW(widePath, access, sharing, nullptr, disposition, flags, nullptr);
    }
    if (opened == INVALID_HANDLE_VALUE) {
      opened = CreateFileA(path, access, sharing, nullptr, disposition, flags, nullptr);
    }
    openError = (opened == INVALID_HANDLE_VALUE || opened == nullptr) ? GetLastError() : 0;
  }
  if (opened == INVALID_HANDLE_VALUE || opened == nullptr) {
    if (reportErrors) {
      ReportFileFailure("Unable to open '", newPath,
                        (access & GENERIC_WRITE) ? writeCaption : readCaption);
    }
    return false;
  }
  handle.Reset(opened);
  lineFromStart = true;
  return true;
}

DWORD DiskFile::Read(void* buffer, DWORD count, FilePosition position, bool* failed) {
  if (!IsOpen()) {
    if (failed != nullptr) *failed = true;
    return 0;
  }
  if (failed != nullptr) *failed = false;
  DropLineBuffer();
  if (position == AtStart) SetFilePointer(handle.Get(), 0, nullptr, FILE_BEGIN);
  DWORD delivered = 0;
  SetLastError(0);
  BOOL ok = ReadFile(handle.Get(), buffer, count, &delivered, nullptr);
  if (ok && delivered == count) return count;
  // A successful short read is the end of the file. The last-error code is
  // only meaningful after a failed call; a stale code from an earlier call
  // must not turn the end of a file into a read error.
  if (ok) return delivered;
  DWORD error = GetLastError();
  if (error == 0 || error == ERROR_HANDLE_EOF) return delivered;
  if (reportErrors) ReportFileFailure("Unable to read from '", path, readCaption);
  return delivered;
}

bool DiskFile::Write(const void* buffer, DWORD count) {
  if (!IsOpen()) return false;
  DropLineBuffer();
  DWORD written = 0;
  BOOL ok = WriteFile(handle.Get(), buffer, count, &written, nullptr);
  if (ok && written == count) return true;
  if (reportErrors) ReportFileFailure("Unable to write to '", path, writeCaption);
  return false;
}

namespace {

typedef BOOL(WINAPI* SetInformationFunction)(HANDLE, int, LPVOID, DWORD);
// NtSetInformationFile of ntdll (the NT family only): handle, status block,
// information, its size, its class.
typedef LONG(WINAPI* NtSetInformationFunction)(HANDLE, void*, void*, ULONG, int);
typedef BOOL(WINAPI* AttributesFunction)(LPCSTR, GET_FILEEX_INFO_LEVELS, LPVOID);

// Looked up once, while the program starts: the NT family from Vista on, and
// Windows 98 and NT 4 on.
const SetInformationFunction setInformation =
    reinterpret_cast<SetInformationFunction>(KernelFunction("SetFileInformationByHandle"));
const AttributesFunction attributesWithSize =
    reinterpret_cast<AttributesFunction>(KernelFunction("GetFileAttributesExA"));

HMODULE NtLibrary() { return GetModuleHandleA("ntdll.dll"); }
const NtSetInformationFunction ntSetInformation = reinterpret_cast<NtSetInformationFunction>(
    NtLibrary() == nullptr ? nullptr : GetProcAddress(NtLibrary(), "NtSetInformationFile"));

// FILE_LINK_INFORMATION with room for a full path in the system's own form
// ("\\??\\C:\\...").
struct LinkInformation {
  BOOLEAN replaceIfExists;
  HANDLE rootDirectory;
  ULONG nameBytes;
  WCHAR name[MAX_PATH + 8];
};
const int fileLinkInformationClass = 11;
const LONG statusNameCollision = static_cast<LONG>(0xC0000035);

// The system's own form of path: "\\??\\" and the full path (as
// GetFullPathNameA makes it: '/' taken as '\\', "." and ".." resolved).
// False when it does not fit. A network path ("\\server\\share") gets no
// such form here: its link is refused, and the caller goes another way.
bool SystemPathOf(const char* path, LinkInformation& link) {
  char named[MAX_PATH + 4] = "\\??\\";
  DWORD length = GetFullPathNameA(path, MAX_PATH, named + 4, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  int characters = MultiByteToWideChar(CP_ACP, 0, named, -1, link.name, MAX_PATH + 8);
  if (characters <= 1) return false;
  link.nameBytes = static_cast<ULONG>((characters - 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

bool DiskFile::DeleteOnClose(bool remove) {
  BOOLEAN deleteFile = remove ? TRUE : FALSE;  // FILE_DISPOSITION_INFO
  const int fileDispositionInfoClass = 4;
  return IsOpen() && setInformation != nullptr &&
         setInformation(handle.Get(), fileDispositionInfoClass, &deleteFile, sizeof deleteFile);
}

LinkResult DiskFile::LinkAs(const char* target) {
  if (!IsOpen() || ntSetInformation == nullptr) return LinkRefused;
  LinkInformation link = {};
  if (!SystemPathOf(target, link)) return LinkRefused;
  ULONG_PTR status[2] = {0, 0};  // IO_STATUS_BLOCK
  LONG result = ntSetInformation(handle.Get(), status, &link, sizeof link, fileLinkInformationClass);
  if (result == 0) return Linked;
  return result == statusNameCollision ? LinkNameTaken : LinkRefused;
}

bool DiskFileWriter::Hand(const void* bytes, DWORD count) {
  if (file.Write(bytes, count)) return true;
  error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
  return ok = false;
}

bool DiskFileWriter::Write(const void* bytes, DWORD count) {
  if (!ok) return false;
  if (used + count > sizeof buffer) {
    if (!Flush()) return false;
    // A piece larger than the whole buffer goes straight on.
    if (count > sizeof buffer) return Hand(bytes, count);
  }
  memcpy(buffer + used, bytes, count);
  used += count;
  return true;
}

bool DiskFileWriter::Flush() {
  if (ok && used > 0) Hand(buffer, used);
  used = 0;
  return ok;
}

DWORD DiskFileReader::Read(void* bytes, DWORD count, bool* failed) {
  DWORD handed = 0;
  char* to = static_cast<char*>(bytes);
  while (handed < count) {
    if (next == fill) {
      DWORD want = left < sizeof buffer ? static_cast<DWORD>(left) : static_cast<DWORD>(sizeof buffer);
      if (want == 0) break;
      fill = file.Read(buffer, want, AtCurrent, failed);
      next = 0;
      // A short block is the file's end or a failed read: nothing more comes.
      left = fill < want ? 0 : left - fill;
      if (fill == 0) break;
    }
    DWORD piece = fill - next < count - handed ? fill - next : count - handed;
    memcpy(to + handed, buffer + next, piece);
    next += piece;
    handed += piece;
  }
  return handed;
}

void DiskFile::Seek(LONG distance, DWORD method) {
  if (!IsOpen()) return;
  DropLineBuffer();
  SetFilePointer(handle.Get(), distance, nullptr, method);
}

void DiskFile::Rewind() {
  if (!IsOpen()) return;
  if (lineWhole) {
    lineNext = 0;
    return;
  }
  Seek(0, FILE_BEGIN);
  lineFromStart = true;
}

bool DiskFile::SetEnd(unsigned long long size) {
  if (!IsOpen()) return false;
  DropLineBuffer();
  LONG high = static_cast<LONG>(size >> 32);
  DWORD low = SetFilePointer(handle.Get(), static_cast<LONG>(size & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  return SetEndOfFile(handle.Get()) != FALSE;
}

HANDLE DiskFile::Handle() {
  DropLineBuffer();
  return handle.Get();
}

unsigned long long DiskFile::Size() const {
  if (!IsOpen()) return 0;
  return SizeOfHandle(handle.Get());
}

// Lines end with CR; the one byte after the CR is dropped unseen (the LF of
// CR LF text). A lone LF is an ordinary character. The bytes come from the
// read-ahead buffer, filled straight from the handle, so no message is ever
// shown from here.
bool DiskFile::ReadLine(char* buffer, int maxChars) {
  buffer[0] = '\0';
  if (!IsOpen() || maxChars < 1) return false;
  int stored = 0;
  for (;;) {
    char byte = 0;
    if (!NextLineByte(byte)) {
      buffer[stored] = '\0';
      return stored > 0;
    }
    if (byte == '\r') {
      char dropped = 0;
      NextLineByte(dropped);
      buffer[stored] = '\0';
      return true;
    }
    buffer[stored++] = byte;
    if (stored == maxChars) {
      buffer[stored] = '\0';
      return true;
    }
  }
}

bool DiskFile::NextLineByte(char& byte) {
  if (lineNext == lineFill && !FillLineBuffer()) return false;
  byte = lineBuffer[lineNext++];
  return true;
}

// Appends what the file has next while the buffer has room, so a file that
// fits stays whole in it; a full buffer starts again at its first byte. False
// at the end of the file or on a read error.
bool DiskFile::FillLineBuffer() {
  if (lineBuffer == nullptr) {
    lineHeap.Reset(AllocateHeapBytes(lineBufferBytes));
    lineBuffer = reinterpret_cast<char*>(lineHeap.Get());
    lineCapacity = lineBufferBytes;
    if (lineBuffer == nullptr) {
      lineBuffer = lineSpare;
      lineCapacity = sizeof lineSpare;
    }
  }
  if (lineFill == lineCapacity) {
    lineFill = 0;
    lineNext = 0;
    lineFromStart = false;
    lineWhole = false;
  }
  DWORD delivered = 0;
  BOOL ok = ReadFile(handle.Get(), lineBuffer + lineFill, lineCapacity - lineFill, &delivered, nullptr);
  if (!ok || delivered == 0) {
    if (ok && lineFromStart) lineWhole = true;
    return false;
  }
  lineFill += delivered;
  return true;
}

// Puts the handle back at the first byte not yet handed out and forgets the
// read-ahead.
void DiskFile::DropLineBuffer() {
  if (handle.Holds() && lineNext < lineFill) {
    SetFilePointer(handle.Get(), -static_cast<LONG>(lineFill - lineNext), nullptr, FILE_CURRENT);
  }
  lineFill = 0;
  lineNext = 0;
  lineFromStart = false;
  lineWhole = false;
}

void DiskFile::FreeLineBuffer() {
  lineHeap.Reset();
  lineBuffer = nullptr;
  lineCapacity = 0;
}

void DiskFile::Close() {
  DropLineBuffer();
  FreeLineBuffer();
  handle.Reset();
}

unsigned long long FileSizeOfPath(const char* path) {
  if (strlen(path) >= MAX_PATH) return 0;
  // The size from the file's attributes, where Windows has them, asks for
  // no handle: no open and close for every installed file.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (attributesWithSize != nullptr) {
    if (!attributesWithSize(path, GetFileExInfoStandard, &data)) return 0;
    // A folder is no file (it cannot be opened as one below either).
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  FileHandle file(CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Holds()) return 0;
  return SizeOfHandle(file.Get());
}
