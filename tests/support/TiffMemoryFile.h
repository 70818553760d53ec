// A TIFF file held in memory for libtiff's writer and reader, so that tests
// and benchmarks make their files with libtiff itself and read them back
// without touching the disk.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvtest {

struct TiffMemoryFile {
  std::vector<std::uint8_t> data;
  std::uint64_t at = 0;
};

namespace tiff_memory_detail {

inline tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<TiffMemoryFile*>(h);
  if (n <= 0 || f->at >= f->data.size()) return 0;
  const std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), f->data.size() - f->at);
  std::memcpy(buffer, f->data.data() + f->at, k);
  f->at += k;
  return static_cast<tmsize_t>(k);
}

inline tmsize_t Write(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<TiffMemoryFile*>(h);
  if (n < 0) return -1;
  if (f->at + n > f->data.size()) f->data.resize(f->at + n);
  std::memcpy(f->data.data() + f->at, buffer, static_cast<std::size_t>(n));
  f->at += n;
  return n;
}

inline toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<TiffMemoryFile*>(h);
  const std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->data.size() : 0;
  f->at = base + offset;
  return f->at;
}

inline int Close(thandle_t) { return 0; }
inline toff_t Size(thandle_t h) { return static_cast<TiffMemoryFile*>(h)->data.size(); }
inline int Map(thandle_t, void**, toff_t*) { return 0; }
inline void Unmap(thandle_t, void*, toff_t) {}

}  // namespace tiff_memory_detail

// libtiff's handle on the file, in libtiff's open modes ("w", "wl", "r", "rm"...).
inline TIFF* OpenTiffInMemory(const char* name, const char* mode, TiffMemoryFile& file) {
  using namespace tiff_memory_detail;
  return TIFFClientOpen(name, mode, &file, Read, Write, Seek, Close, Size, Map, Unmap);
}

}  // namespace qvtest
