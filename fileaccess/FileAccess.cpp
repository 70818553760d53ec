// The file-access table and the stream calls that dispatch through it, and
// the start and end of the file access with the platform. Paths are in
// FilePaths.cpp, handles in FileHandles.cpp, the line reader in
// TextLineReader.cpp.
#include "fileaccess/FileAccess.h"

#include <cstring>
#include <string>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/KitServices.h"

// ---------------------------------------------------------------------------
// The table and its dispatchers.

namespace {

// The archive overlay's operations, in the slot order of FileAccessTable; the only contents the
// table is ever given here.
constexpr FileAccessTable kOverlayTable = {
    OpenOverlayFile,    CloseOverlayFile,  TellOverlayFile,        SeekOverlayFile,  ReadOverlayFile,
    OverlayFileAtEnd,   OverlayFileIsIdle, OverlayFileFromArchive, ChangeOverlayDir, GetOverlayDir,
    GetOverlayDirSized, FindFirstOverlay,  FindNextOverlay,        CloseOverlayFind,
};

// The working directory when StartFileAccess ran, which StopFileAccess returns to; empty means
// there is nothing to return to.
std::string startDirectory;

}  // namespace

// Holds the overlay's operations from static initialisation, so dispatch works even before
// SelectFileAccessTable is called.
FileAccessTable fileAccessTable = kOverlayTable;

int SelectFileAccessTable(const FileAccessTable* table) {
  if (table) return -1;
  fileAccessTable = kOverlayTable;
  return 0;
}

const FileAccessTable& GetFileAccessTable() { return fileAccessTable; }

Stream StreamOpen(const char* path, int useCache, int blockRead, int async) {
  // A null path skips confinement and goes to the open slot as it is.
  if (!path) return fileAccessTable.open(path, useCache, blockRead, async);
  std::string opened;
  // A path that resolves outside the Data folder gives stream 0; otherwise `opened` holds the path
  // to open.
  if (!ConfineToDataFolder(path, opened)) return 0;
  return fileAccessTable.open(opened.c_str(), useCache, blockRead, async);
}
int StreamClose(Stream stream) { return fileAccessTable.close(stream); }
std::int64_t StreamTell(Stream stream) { return fileAccessTable.tell(stream); }
int StreamSeek(Stream stream, std::int64_t offset, int origin) { return fileAccessTable.seek(stream, offset, origin); }
std::uint64_t StreamRead(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream) {
  return fileAccessTable.read(buffer, size, count, stream);
}
int StreamAtEnd(Stream stream) { return fileAccessTable.atEnd(stream); }
int StreamIsIdle(Stream stream) { return fileAccessTable.isIdle(stream); }
int StreamIsFromArchive(Stream stream) { return fileAccessTable.isFromArchive(stream); }
int StreamChangeDir(const char* path) { return fileAccessTable.changeDir(path); }

int StreamGetCurrentDir(char* buffer, std::size_t size) {
  if (fileAccessTable.getDirSized) return fileAccessTable.getDirSized(buffer, size);
  std::string dir;
  fileAccessTable.getDir(&dir);
  // The directory is fetched before the buffer is checked, so a null buffer or zero size still
  // costs one getDir call.
  if (!buffer || size == 0) return -1;
  // The terminator needs one more byte: "/game" fits a size of 6, while a size of 5 returns -1
  // with an empty string.
  if (dir.size() + 1 > size) {
    buffer[0] = 0;
    return -1;
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return 0;
}

std::string StreamGetCurrentDir() {
  std::string dir;
  fileAccessTable.getDir(&dir);
  return dir;
}

// ---------------------------------------------------------------------------
// Start and end with the platform.

int StartFileAccess() {
  SelectProgramCodePage();
  InitArchiveOverlay();
  SelectFileAccessTable(nullptr);
  startDirectory = StreamGetCurrentDir();
  InitFileHandles();
  return 0;
}

void StopFileAccess() {
  // Handles are discarded before the directory change and the overlay's end, so no handle outlives
  // the overlay.
  DiscardAllHandles(FileHandleType);
  if (!startDirectory.empty()) StreamChangeDir(startDirectory.c_str());
  TerminateArchiveOverlay();
}
