// The file-access tests' fixture: a scratch directory removed afterwards, the
// file access run as the platform runs it, and the reads the tests compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "fileaccess/FileAccess.h"
#include "platform/services/CodePage.h"
#include "platform/services/DiskFile.h"
#include "platform/services/KitServices.h"
#include "support/Scratch.h"

namespace qvtest {

// A fresh folder under the system's temporary directory, removed at the end.
class ScratchDir : public Scratch {
 public:
  ScratchDir() : Scratch("qv-fa") {}
  const std::string& path() const { return Path(); }
  // Writes a file of these bytes, making its directories; returns its path.
  std::string Write(const std::string& rel, const std::string& bytes) const { return WriteRaw(rel, bytes); }
};

inline std::string ReadWholeFileThroughHandle(const std::string& path, int chunk = 4096) {
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  if (h == 0) return "<no file>";
  std::string out;
  std::vector<char> buf(static_cast<std::size_t>(chunk));
  for (;;) {
    int n = ReadFileBytes(buf.data(), chunk, h);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  CloseFileHandle(h);
  return out;
}

// The lines a caller reads: while not at the end, one line of 2048 units.
inline std::vector<std::string> ReadLines(const std::string& path, int size = 2048, int* page = nullptr) {
  std::vector<std::string> lines;
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  if (h == 0) return {"<no file>"};
  std::vector<char> buf(static_cast<std::size_t>(size) + 1);
  for (int guard = 0; FileHandleAtEnd(h) == 0 && guard < 100000; ++guard) {
    int n = ReadTextLine(buf.data(), size, h);
    if (n < 0) break;
    lines.emplace_back(buf.data(), static_cast<std::size_t>(n));
  }
  if (page) *page = FileHandleCodePage(h);
  CloseFileHandle(h);
  return lines;
}

// Runs the file access for one test, as InitPlatform and ShutdownPlatform do.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartFileAccess();
    SetArchiveKey("Pw7rnzdKe");
  }
  void TearDown() override { StopFileAccess(); }
  ScratchDir dir;
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Text converted from UTF-8 into a page.
inline std::string Encode(const std::string& utf8, int page) {
  std::string out;
  RecodeString(utf8, CodePageUtf8, page, out);
  return out;
}

}  // namespace qvtest
