// Fuzzes the archive reader: the input is an archive file; it is opened, its
// directory tree walked, and every file in it measured, opened and read whole.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/CodePage.h"

namespace {

int filesRead = 0;

void ReadFile(Archive& a, const std::string& path) {
  // The size query decides as the open does, without decoding the file: a
  // size exactly when the stream opens, and the size it serves.
  const std::int64_t size = ArchiveFileServedSize(a, path);
  ArchiveStream s;
  const bool opened = OpenArchiveStream(s, a, path, 0) == 0;
  if (opened != (size >= 0) || (opened && size != static_cast<std::int64_t>(s.head.size))) __builtin_trap();
  if (!opened) return;
  std::uint8_t buf[4096];
  // Reads in pieces, with a seek back, as callers do.
  for (int i = 0; i < 4096 && ReadArchiveStream(s, buf, sizeof buf) > 0; ++i) {
  }
  SeekArchiveStream(s, 3, 0);
  ReadArchiveStream(s, buf, 7);
  CloseArchiveStream(s);
}

void Walk(Archive& a, std::uint64_t directory, const std::string& prefix, int depth) {
  ArchiveDirectoryEntry dir;
  if (depth > 8 || !ReadDirectoryEntry(a, directory, dir)) return;
  char sep[8];
  int sepLength = EncodeChar('\\', a.codePage, sep, sizeof sep);
  const std::uint64_t count = static_cast<std::uint32_t>(dir.headCount);
  for (std::uint64_t i = 0; i < count && i < 64 && filesRead < 200; ++i) {
    ArchiveFileHead head;
    if (!ReadFileHead(a, dir.firstHead + i * 72, head)) return;
    std::string path = prefix + ArchiveUpperName(a, head);
    if (head.attributes & ArchiveAttributeDirectory) {
      Walk(a, head.dataAddress, path + std::string(sep, static_cast<std::size_t>(sepLength)), depth + 1);
    } else {
      ++filesRead;
      ReadFile(a, path);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qv-fuzz-archive-" + std::to_string(getpid()) + ".dxa";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Archive a;
  if (OpenArchiveFile(a, path.c_str(), "Pw7rnzdKe") == 0) {
    filesRead = 0;
    Walk(a, 0, "", 0);
    ReadFile(a, "A.TXT");
    ReadFile(a, "DIR/B.TXT");
    ShutDownArchive(a);
  }
  return 0;
}
