#pragma once
// DiskFile: one open file handle with the path it was opened with and the
// choice whether its failures are reported in message boxes. ReadLine reads
// ahead into a buffer of its own; every other operation first puts the
// handle back at the first byte ReadLine has not handed out, so lines, reads,
// writes and seeks may be mixed freely.
#include <windows.h>

#include "fileio/handles/Handles.h"

// Where a Read starts.
enum FilePosition {
  AtStart,   // move to the start of the file first
  AtCurrent  // read from the current position
};

// What became of DiskFile::LinkAs.
enum LinkResult {
  Linked,          // target names the file too
  LinkNameTaken,   // something of that name exists
  LinkRefused      // anything else: no links on this volume or this Windows, a bad path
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
  [[nodiscard]] bool Open(const char* path, DWORD access, DWORD disposition, bool reportErrors, bool shareable);
  // As Open with read and write access, sharing reading only: while this
  // handle is open no other handle can write to the file, and it cannot be
  // opened at all while another one writes to it.
  [[nodiscard]] bool OpenSoleWriter(const char* path, DWORD disposition, bool reportErrors);
  // Opens the running program's own file for reading, sharing reading and
  // writing as Open does. Where Windows has wide-character file functions
  // (the NT family) it goes by the wide-character path, so a program started
  // from a folder whose name the ANSI code page cannot spell (a downloads
  // folder named in another script) still finds itself; Path() is then the
  // ANSI spelling, for messages only. Elsewhere, or when the wide path does
  // not fit MAX_PATH, by the ANSI path.
  [[nodiscard]] bool OpenRunningProgram(bool reportErrors);
  // Creates path for writing only when no file of that name exists
  // (CREATE_NEW), sharing reading only.
  [[nodiscard]] bool CreateNewSoleWriter(const char* path, bool reportErrors);
  bool IsOpen() const { return handle.Holds(); }
  // The system's error code of the last Open that failed (0 after success).
  DWORD OpenError() const { return openError; }
  // Returns the bytes read. failed (when given) is raised only when the file is
  // not open; a short read at end of file or after a read error leaves it clear.
  [[nodiscard]] DWORD Read(void* buffer, DWORD count, FilePosition position, bool* failed = nullptr);
  // True only when all count bytes were written at the current position.
  [[nodiscard]] bool Write(const void* buffer, DWORD count);
  // distance with FILE_BEGIN or FILE_CURRENT; does nothing when not open.
  void Seek(LONG distance, DWORD method);
  // Cuts (or extends) the file to size bytes; the position is left there.
  [[nodiscard]] bool SetEnd(unsigned long long size);
  // 0 when not open or the size cannot be had.
  unsigned long long Size() const;
  // One line ended by CR (the byte after the CR is dropped unseen); buffer holds
  // maxChars + 1 bytes. False when nothing was stored because the file ended.
  [[nodiscard]] bool ReadLine(char* buffer, int maxChars);
  // Back to the first byte, like Seek(0, FILE_BEGIN); a file that ReadLine
  // has already read whole is then read again from the buffer, not the disk.
  void Rewind();
  void Close();
  // Marks the open file to be deleted when its handle closes (true) or takes
  // the mark back (false); where Windows can (the NT family from Vista on;
  // false otherwise), with DELETE access. A process stopped meanwhile closes
  // the handle, so the file goes.
  [[nodiscard]] bool DeleteOnClose(bool remove);
  // Creates path as CreateNewSoleWriter does, with DELETE access and marked
  // from its creation to be deleted when its handle closes; the mark cannot
  // be taken back. The NT family only.
  [[nodiscard]] bool CreateNewDeletedOnClose(const char* path);
  // Gives the open file the further name target (a hard link), which must
  // not exist yet; the file's own name and its mark stay as they were.
  [[nodiscard]] LinkResult LinkAs(const char* target);

  const char* Path() const { return path; }
  // The handle, positioned where the next Read or Write would start.
  HANDLE Handle();

 private:
  // widePath, when given, is the file's wide-character name (then path is
  // its ANSI spelling, for messages).
  bool OpenWithSharing(const char* path, DWORD access, DWORD disposition, bool reportErrors,
                       DWORD sharing, const WCHAR* widePath = nullptr,
                       DWORD flags = FILE_ATTRIBUTE_NORMAL);

  FileHandle handle;      // empty when not open
  char path[MAX_PATH];    // kept also when opening failed; used in messages
  bool reportErrors;      // failures of open, read and write show a message box
  DWORD openError;        // GetLastError of the last failed open

  // Read-ahead of ReadLine: bytes [lineNext, lineFill) of lineBuffer are the
  // file's next bytes; the handle stands just after them. lineFromStart says
  // lineBuffer[0] is the file's first byte; lineWhole that the buffer holds
  // the whole file as it was when its end was reached.
  char* lineBuffer;       // lineHeap (lineCapacity bytes), or the spare
  HeapBytes lineHeap;
  DWORD lineCapacity;
  DWORD lineFill;
  DWORD lineNext;
  bool lineFromStart;
  bool lineWhole;
  char lineSpare[16];     // used when the heap block cannot be had

  bool NextLineByte(char& byte);
  bool FillLineBuffer();
  void DropLineBuffer();
  void FreeLineBuffer();
};

// Collects small writes to an open DiskFile and hands them on in blocks of
// up to 64 KB: a file written line by line, or in a decoder's 4 KB pieces,
// costs a few system calls instead of one or two for every piece. Flush
// (also run by the destructor) writes the rest; Ok says whether every write
// so far succeeded, Error gives the system's error of the one that failed.
class DiskFileWriter {
 public:
  explicit DiskFileWriter(DiskFile& file) : file(file), used(0), ok(true), error(0) {}
  // The owner who needs the verdict flushes and asks Ok first.
  ~DiskFileWriter() { static_cast<void>(Flush()); }
  DiskFileWriter(const DiskFileWriter&) = delete;
  DiskFileWriter& operator=(const DiskFileWriter&) = delete;

  [[nodiscard]] bool Write(const void* bytes, DWORD count);
  [[nodiscard]] bool Flush();
  bool Ok() const { return ok; }
  DWORD Error() const { return error; }

 private:
  bool Hand(const void* bytes, DWORD count);

  DiskFile& file;
  char buffer[65536];
  DWORD used;
  bool ok;
  DWORD error;
};

// Reads an open DiskFile onwards from its position in blocks of up to 64 KB,
// never more than limit bytes in all, and hands the bytes out in pieces of
// any size: a decoder asking for 2 KB at a time costs one system call per
// block instead of one per piece.
class DiskFileReader {
 public:
  DiskFileReader(DiskFile& file, unsigned long long limit)
      : file(file), left(limit), fill(0), next(0) {}
  DiskFileReader(const DiskFileReader&) = delete;
  DiskFileReader& operator=(const DiskFileReader&) = delete;

  // As DiskFile::Read at the current position: the bytes handed out, fewer
  // than count only at the limit, the file's end or a failed read.
  [[nodiscard]] DWORD Read(void* bytes, DWORD count, bool* failed);

 private:
  DiskFile& file;
  unsigned long long left;  // bytes the reader may still read from the file
  char buffer[65536];
  DWORD fill;  // bytes in buffer
  DWORD next;  // the first of them not handed out yet
};

// Size of the file named by path (opened with no access rights), 0 when it
// cannot be opened.
unsigned long long FileSizeOfPath(const char* path);
