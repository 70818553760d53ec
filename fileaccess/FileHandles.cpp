// File handles: a stream of the file-access table behind an int handle.
#include <cstring>
#include <string>

#include "fileaccess/ArchiveInternal.h"
#include "fileaccess/FileAccess.h"
#include "fileaccess/FileHandleRecord.h"
#include "platform/services/KitServices.h"

namespace file_handles {

void FreeReadAhead(FileHandleRecord& r) {
  if (r.ahead && r.ahead != r.inlineAhead) FreeTracked(r.ahead);
  r.ahead = nullptr;
  r.aheadCapacity = r.aheadPos = r.aheadLen = 0;
  r.aheadActive = 0;
}

void LeaveReadAhead(FileHandleRecord& r) {
  if (!r.aheadActive) return;
  r.aheadActive = 0;
  r.ops.seek(r.stream, r.aheadStart + static_cast<std::int64_t>(r.aheadPos), 0);
  if (r.aheadAtEnd) {
    unsigned char byte;
    r.ops.read(&byte, 1, 1, r.stream);  // at the end: reads nothing, sets the state
  }
}

FileHandleRecord* UsableRecord(FileHandle handle) {
  auto* r = static_cast<FileHandleRecord*>(HandleRecord(FileHandleType, handle));
  if (!r || r->pendingCount != 0 || r->kind != 0 || !r->stream) return nullptr;
  return r;
}

}  // namespace file_handles

using namespace file_handles;

namespace {

FileHandleStreamOps fileHandleStreamOps = {};
bool fileHandlesReady = false;

void CloseHandleStream(void* record) {
  auto* r = static_cast<FileHandleRecord*>(record);
  FreeReadAhead(*r);
  if (r->streamForClosing) StreamClose(r->streamForClosing);
  r->streamForClosing = 0;
  r->stream = 0;
}

int AttachFileStream(FileHandle handle, const char* path, int async) {
  auto* r = static_cast<FileHandleRecord*>(HandleRecord(FileHandleType, handle));
  if (!r || r->pendingCount != 0 || r->kind != 0) return -1;
  Stream s = StreamOpen(path, 0, 1, async ? 1 : 0);
  if (!s) return -1;
  r->stream = s;
  r->streamForClosing = s;
  r->ops = fileHandleStreamOps;
  return 0;
}

}  // namespace

const FileHandleStreamOps& GetFileHandleStreamOps() { return fileHandleStreamOps; }

int InitFileHandles() {
  if (fileHandlesReady) return -1;
  WriteErrorLog("ファイルアクセス処理の初期化...");
  if (!HandleTypeRegistered(FileHandleType) &&
      RegisterHandleType(FileHandleType, sizeof(FileHandleRecord), 32768, CloseHandleStream, "File") != 0)
    return -1;
  fileHandleStreamOps = {StreamTell, StreamSeek, StreamRead, StreamAtEnd, StreamIsIdle, StreamClose};
  WriteErrorLog("成功\n");
  fileHandlesReady = true;
  return 0;
}

FileHandle OpenFileHandleWide(const char* path, int async, int) {
  if (!fileHandlesReady) InitFileHandles();
  if (!path) return 0;
  int handle = AllocateHandle(FileHandleType);
  if (handle == -1) return 0;
  if (AttachFileStream(handle, path, async) != 0) {
    DiscardHandle(FileHandleType, handle);
    return 0;
  }
  return handle;
}

// The program's page is UTF-8, which is also the kit's form of a path here:
// no conversion buffer is needed, so no path is too long for one.
FileHandle OpenFileHandle(const char* path, int async) { return OpenFileHandleWide(path, async, AsyncLoadEnabled()); }

int ReadFileBytes(void* buffer, int byteCount, FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r || byteCount < 0 || (!buffer && byteCount > 0)) return -1;
  LeaveReadAhead(*r);
  return static_cast<int>(r->ops.read(buffer, 1, static_cast<std::uint64_t>(byteCount), r->stream));
}

// A reader that goes back over the same file (a looped track) seeks rather
// than opening it again: an archived compressed file is decoded whole by each
// open.
int SeekFileHandle(FileHandle handle, std::int64_t offset, int origin) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r || origin < 0 || origin > 2) return -1;
  LeaveReadAhead(*r);
  return r->ops.seek(r->stream, offset, origin) == 0 ? 0 : -1;
}

int FileHandleAtEnd(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  if (r->aheadActive) {
    // As the seeks below would: the at-end state is cleared.
    r->aheadAtEnd = 0;
    return r->aheadStart + static_cast<std::int64_t>(r->aheadPos) == r->streamSize ? 1 : 0;
  }
  std::int64_t position = r->ops.tell(r->stream);
  r->ops.seek(r->stream, 0, 2);
  std::int64_t size = r->ops.tell(r->stream);
  r->ops.seek(r->stream, position, 0);
  return position == size ? 1 : 0;
}

// The size of what an open of the path serves, without making a handle; an
// archived file's comes from its head, without decoding it, so that a reader
// can refuse a file too large for its kind before anything is decoded.
std::int64_t QueryFileSize(const char* path) {
  if (!path) return -1;
  std::string inside;
  if (!ConfineToDataFolder(path, inside)) return -1;
  return OverlayFileSize(inside.c_str());
}

// Readers close their handles when done (the system never did, which with a
// descriptor limit stops all loading after a few screens).
int CloseFileHandle(FileHandle handle) {
  if (!HandleRecord(FileHandleType, handle)) return -1;
  return DiscardHandle(FileHandleType, handle);
}

int FileHandleCodePage(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  return r ? r->detectedCodePage : -1;
}

int FileHandleFromArchive(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  return r ? StreamIsFromArchive(r->stream) : -1;
}
