#pragma once
// DiskFile: one open file handle with the path it was opened with and the
// choice whether its failures are reported in message boxes.
#include <windows.h>

// Where a Read starts.
enum FilePosition {
  AtStart,   // move to the start of the file first
  AtCurrent  // read from the current position
};

class DiskFile {
 public:
  DiskFile();
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  // access: GENERIC_READ and/or GENERIC_WRITE; disposition: OPEN_EXISTING,
  // OPEN_ALWAYS or CREATE_ALWAYS; shareable: FILE_SHARE_READ|FILE_SHARE_WRITE
  // rather than no sharing. Returns IsOpen(). A path of 260 characters or more
  // is refused like a file that cannot be opened.
  bool Open(const char* path, DWORD access, DWORD disposition, bool reportErrors, bool shareable);
  bool IsOpen() const { return handle != nullptr; }
  // Returns the bytes read. failed (when given) is raised only when the file is
  // not open; a short read at end of file or after a read error leaves it clear.
  DWORD Read(void* buffer, DWORD count, FilePosition position, bool* failed = nullptr);
  // True only when all count bytes were written at the current position.
  bool Write(const void* buffer, DWORD count);
  // distance with FILE_BEGIN or FILE_CURRENT; does nothing when not open.
  void Seek(LONG distance, DWORD method);
  // 0 when not open or the size cannot be had.
  unsigned long long Size() const;
  // One line ended by CR (the byte after the CR is dropped unseen); buffer holds
  // maxChars + 1 bytes. False when nothing was stored because the file ended.
  bool ReadLine(char* buffer, int maxChars);
  void Close();

  const char* Path() const { return path; }
  HANDLE Handle() const { return handle; }

 private:
  HANDLE handle;          // null when not open, never INVALID_HANDLE_VALUE
  char path[MAX_PATH];    // kept also when opening failed; used in messages
  bool reportErrors;      // failures of open, read and write show a message box
};

// Size of the file named by path (opened with no access rights), 0 when it
// cannot be opened.
unsigned long long FileSizeOfPath(const char* path);
