// Temporary disk-only file access, replaced by the archive-aware one.
#include "fileaccess/FileAccess.h"
#include "fileaccess/ArchiveAccess.h"

#include <cstdio>
#include <map>
#include <string>

namespace {
std::map<int, std::FILE*> openFiles;
int nextHandle = 1;
std::string Normalize(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p) if (c == '\\') c = '/';
  return p;
}
}  // namespace

void SetArchiveKey(const char*) {}
int StartFileAccess() { return 0; }
void StopFileAccess() {
  for (auto& [h, f] : openFiles) std::fclose(f);
  openFiles.clear();
}
FileHandle OpenFileHandle(const char* path, int) {
  std::FILE* f = std::fopen(Normalize(path).c_str(), "rb");
  if (!f) return 0;
  openFiles[nextHandle] = f;
  return nextHandle++;
}
int ReadFileBytes(void* buffer, int byteCount, FileHandle handle) {
  auto it = openFiles.find(handle);
  if (it == openFiles.end() || byteCount < 0) return -1;
  return static_cast<int>(std::fread(buffer, 1, byteCount, it->second));
}
int FileHandleAtEnd(FileHandle handle) {
  auto it = openFiles.find(handle);
  if (it == openFiles.end()) return -1;
  int c = std::fgetc(it->second);
  if (c == EOF) return 1;
  std::ungetc(c, it->second);
  return 0;
}
std::int64_t QueryFileSize(const char* path) {
  std::FILE* f = std::fopen(Normalize(path).c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n;
}
int CloseFileHandle(FileHandle handle) {
  auto it = openFiles.find(handle);
  if (it == openFiles.end()) return -1;
  std::fclose(it->second);
  openFiles.erase(it);
  return 0;
}
int ReadTextLine(char* buffer, int size, FileHandle handle) {
  auto it = openFiles.find(handle);
  if (it == openFiles.end()) return -1;
  if (size < 1) return 0;
  int n = 0;
  while (n < size - 1) {
    int c = std::fgetc(it->second);
    if (c == EOF) break;
    if (c == '\r') {
      int d = std::fgetc(it->second);
      if (d == '\n') break;
      if (d != EOF) std::ungetc(d, it->second);
    }
    buffer[n++] = static_cast<char>(c);
  }
  buffer[n] = 0;
  return n;
}
