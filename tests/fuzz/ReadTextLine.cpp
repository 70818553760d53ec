// Fuzzes the text line reader with its encoding detection: the first byte
// chooses the buffer size, the rest is the file. Reading must end: a file of
// n bytes gives at most n + 1 lines. Every buffer but the size-1 one holds a
// whole character (at most four UTF-8 bytes), as the program's 2048 do.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileaccess/FileAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qv-fuzz-text-" + std::to_string(getpid()) + ".txt";
  static bool started = (StartFileAccess(), true);
  (void)started;
  if (size == 0) return 0;
  static const int sizes[] = {2048, 1, 5, 6, 7, 8, 16, 64};
  const int bufferSize = sizes[data[0] % 8];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  if (h == 0) return 0;
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
  std::size_t lines = 0;
  while (FileHandleAtEnd(h) == 0) {
    int n = ReadTextLine(buffer.data(), bufferSize, h);
    if (n < 0) break;
    if (n >= bufferSize || buffer[static_cast<std::size_t>(n)] != 0) std::abort();
    // A size-1 buffer never consumes a character, so the loop is the caller's.
    if (bufferSize == 1) break;
    if (++lines > size + 1) std::abort();  // the reader stopped moving
  }
  CloseFileHandle(h);
  return 0;
}
