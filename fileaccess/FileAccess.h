// File access: every file the program reads goes through here, so that any
// path can be served from a ".DXA" archive beside one of its directories or
// from the disk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/services/CodePage.h"  // programCodePage

using FileHandle = int;  // 0 = the open failed

// Called by InitPlatform before any file is opened and by ShutdownPlatform
// (which discards every file handle and returns to the start directory).
int StartFileAccess();
void StopFileAccess();

// Opens a file for reading; path in the program's code page (UTF-8), "/" or
// "\" separators, relative to the working directory or absolute.
FileHandle OpenFileHandle(const char* path, int async);
// Bytes read (0 at the end), or -1 for an invalid handle.
int ReadFileBytes(void* buffer, int byteCount, FileHandle handle);
// Moves the handle's position to offset from the start (origin 0), the
// position (1) or the end (2); clears the at-end state. 0, or -1 for an
// invalid handle or a position the file refuses (a disk file's before its
// start; an archived file's position is held within the file instead).
int SeekFileHandle(FileHandle handle, std::int64_t offset, int origin);
// 1 at the end, 0 not, -1 invalid handle.
int FileHandleAtEnd(FileHandle handle);
// Decoded size of the file, -1 when nothing serves the path.
std::int64_t QueryFileSize(const char* path);
// Closes a handle; 0 or -1 for an invalid handle.
int CloseFileHandle(FileHandle handle);
// One line in the program's code page, always zero-terminated: at most
// size - 1 code units of the file's own encoding, and no more than the
// buffer's size - 1 bytes once converted. The encoding is detected on the
// first call. Units stored, or -1.
int ReadTextLine(char* buffer, int size, FileHandle handle);
// The same line with no bound on its converted length: at most size - 1 code
// units of the file's own encoding (a Shift-JIS line of 2047 bytes comes back
// whole with size 2048, though its UTF-8 form is longer). The lines of the
// data files are read this way. Units stored in `line`, or -1.
int ReadTextLine(std::string& line, int size, FileHandle handle);

// ---------------------------------------------------------------------------
// The file-access table. A stream is an opaque value, 0 = failure. Paths are
// UTF-8 (the kit's own wide form on this platform), "/" or "\" separators.
using Stream = std::uintptr_t;

struct FileFindInfo;  // directory search is not used by the program

struct FileAccessTable {
  Stream (*open)(const char* path, int useCache, int blockRead, int async);
  int (*close)(Stream stream);
  std::int64_t (*tell)(Stream stream);
  int (*seek)(Stream stream, std::int64_t offset, int origin);
  std::uint64_t (*read)(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream);
  int (*atEnd)(Stream stream);
  int (*isIdle)(Stream stream);
  int (*isFromArchive)(Stream stream);
  int (*changeDir)(const char* path);
  int (*getDir)(std::string* out);
  int (*getDirSized)(char* buffer, std::size_t size);
  int (*findFirst)(const char* pattern, FileFindInfo* info);
  int (*findNext)(int find, FileFindInfo* info);
  int (*findClose)(int find);
};

// The operations every FileHandle reads through, in this order.
struct FileHandleStreamOps {
  std::int64_t (*tell)(Stream stream);
  int (*seek)(Stream stream, std::int64_t offset, int origin);
  std::uint64_t (*read)(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream);
  int (*atEnd)(Stream stream);
  int (*isIdle)(Stream stream);
  int (*close)(Stream stream);
};

extern FileAccessTable fileAccessTable;

// Fills the table with the archive overlay's operations (the only filling:
// the argument must be null). 0, or -1 for a non-null table.
int SelectFileAccessTable(const FileAccessTable* table);
const FileAccessTable& GetFileAccessTable();
const FileHandleStreamOps& GetFileHandleStreamOps();

// The dispatchers: each calls its slot and returns its result unchanged.
Stream StreamOpen(const char* path, int useCache, int blockRead, int async);
int StreamClose(Stream stream);
std::int64_t StreamTell(Stream stream);
int StreamSeek(Stream stream, std::int64_t offset, int origin);
std::uint64_t StreamRead(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream);
int StreamAtEnd(Stream stream);
int StreamIsIdle(Stream stream);
int StreamIsFromArchive(Stream stream);
int StreamChangeDir(const char* path);
// Into a buffer of size bytes through the sized slot when it is filled, else
// through the unsized one (cut to fit). 0, or -1 when it does not fit.
int StreamGetCurrentDir(char* buffer, std::size_t size);
std::string StreamGetCurrentDir();

// The absolute form of a path, without "." and ".." steps and empty
// components. baseDirectory null: the working directory. A base directory
// that starts with "/" gives a POSIX path with "/" separators, from the root
// and never above it; any other (such as C:\game) gives a drive path with "\"
// separators, by the rules of drive, rooted, UNC and relative paths.
std::string BuildFullPath(const char* path, const char* baseDirectory = nullptr);

// Paths are built from scenario data (a folder and a name from a list), so a
// path with "." or ".." steps is resolved, and it must then lie inside the
// "Data" folder of the working directory: false for one that leaves it.
// `opened` receives the path to open (the resolved one when it had steps).
// Every open and size query goes through this.
bool ConfineToDataFolder(const char* path, std::string& opened);

// The file-handle service: registers the handle type "File". 0, or -1 when
// already done.
constexpr int FileHandleType = 17;
int InitFileHandles();
// Opens a handle on a path already in the kit's form.
FileHandle OpenFileHandleWide(const char* path, int async, int kitAsync);
// Finds the handle's text encoding on its first line (see ReadTextLine).
int DetectTextEncoding(FileHandle handle);
// The page detected for the handle (0 = not yet), -1 for an invalid handle.
int FileHandleCodePage(FileHandle handle);
// 1 when the handle reads from an archive, 0 from the disk, -1 invalid.
int FileHandleFromArchive(FileHandle handle);
// The code pages scored by detection, in order.
extern const int encodingCandidates[10];
