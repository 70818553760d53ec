// Read-only disk files and the working directory.
//
// Paths are UTF-8 with "/" or "\" separators. Data made on Windows names its
// files in any case, so a path that does not exist as written is resolved
// case-insensitively (a to z), one component at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct DiskFileRecord;
using DiskFile = DiskFileRecord*;  // null = no file

// Opens a regular file for reading; null when there is none (directories are
// not files). useCache, blockRead and async change nothing here.
DiskFile OpenDiskFile(const char* path, int useCache = 0, int blockRead = 1, int async = 0);
// 0, or -1 for null.
int CloseDiskFile(DiskFile file);
// Reads up to count whole elements of size bytes; the count is clamped to the
// whole elements left, and nothing is read when none is left. Returns the
// elements read; a read attempted at the end sets the at-end state.
std::uint64_t ReadDiskFile(void* buffer, std::uint64_t size, std::uint64_t count, DiskFile file);
// origin 0 start, 1 current, 2 end. A negative result fails (-1). Clears the
// at-end state.
int SeekDiskFile(DiskFile file, std::int64_t offset, int origin);
// Position in bytes, -1 for null.
std::int64_t TellDiskFile(DiskFile file);
// -1 once a read was attempted at the end (cleared by a seek), else 0.
int DiskFileAtEnd(DiskFile file);
// 1: reads are synchronous, nothing is ever pending.
int DiskFileIsIdle(DiskFile file);
// Size in bytes, -1 for null.
std::int64_t DiskFileSize(DiskFile file);
// Number of disk files open now (for leak checks).
int OpenDiskFileCount();
// Number of disk files opened since the program started (for tests that check
// that a step opens no file).
long long DiskFilesOpened();

// The path as it exists on the disk, with "/" separators: the path itself when
// it exists as written, else each missing component matched against its
// directory's entries ignoring the case of a to z. "" when nothing matches.
std::string ResolveDiskPath(const char* path);

// 0, or -1 when the directory cannot be entered.
int ChangeWorkingDir(const char* path);
// The working directory, of any length; "" when it cannot be read.
std::string GetWorkingDir();
// Copies the working directory into a buffer of size bytes; -1 (and an empty
// buffer) when it does not fit.
int GetWorkingDir(char* buffer, std::size_t size);
