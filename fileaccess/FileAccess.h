// File access: every file the program reads goes through here, so that any
// path can be served from a ".DXA" archive beside one of its directories or
// from the disk.
#pragma once

#include <cstdint>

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
// 1 at the end, 0 not, -1 invalid handle.
int FileHandleAtEnd(FileHandle handle);
// Decoded size of the file, -1 when nothing serves the path.
std::int64_t QueryFileSize(const char* path);
// Closes a handle; 0 or -1 for an invalid handle.
int CloseFileHandle(FileHandle handle);
// One line in the program's code page, at most size - 1 units, always
// zero-terminated; the encoding is detected on the first call. Units stored,
// or -1.
int ReadTextLine(char* buffer, int size, FileHandle handle);
