// The record behind a file handle, shared by the handles and the line reader
// that reads ahead through it. Internal to the file access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileaccess/FileAccess.h"

namespace file_handles {

// Records are zeroed memory (the handle table's), so every field is plain.
struct FileHandleRecord {
  int pendingCount;
  int kind;  // 0 = file stream
  FileHandleStreamOps ops;
  Stream stream;
  int detectedCodePage;  // 0 = not yet
  Stream streamForClosing;
  // The line reader reads ahead in large blocks: ahead holds the stream's
  // bytes from aheadStart, aheadLen of them, and while aheadActive the
  // handle's position is aheadStart + aheadPos (the stream's own position is
  // anywhere) and aheadAtEnd stands for the stream's at-end state. Every other
  // use of the handle first puts the stream back (LeaveReadAhead).
  unsigned char* ahead;  // heap block (tracked), inlineAhead, or null
  std::size_t aheadCapacity;
  std::size_t aheadPos;
  std::size_t aheadLen;
  std::int64_t aheadStart;
  std::int64_t streamSize;
  int streamSizeKnown;
  int aheadActive;
  int aheadAtEnd;
  unsigned char inlineAhead[256];  // when no block can be had
};

// Releases the read-ahead block and ends the read-ahead.
void FreeReadAhead(FileHandleRecord& r);
// Puts the stream at the handle's position, with its at-end state, and ends
// the read-ahead (its bytes stay for a later line).
void LeaveReadAhead(FileHandleRecord& r);
// The record of a handle that may be used now, else null.
FileHandleRecord* UsableRecord(FileHandle handle);

}  // namespace file_handles
