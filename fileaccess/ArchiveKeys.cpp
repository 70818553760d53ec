// Archive keys: the key of a key string, the scrambling of stored bytes with
// it, and reads that unscramble.
#include <array>
#include <cstring>
#include <string>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/DiskFile.h"
#include "platform/services/KitServices.h"

const char defaultArchiveKey[] = "QMTRWKPV";

std::uint32_t ComputeCrc32(const void* bytes, std::size_t length) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void DeriveArchiveKey(const void* bytes, std::size_t length, ArchiveKey key) {
  const char* s = static_cast<const char*>(bytes);
  if (length == 0) length = s ? std::strlen(s) : 0;
  std::string input(s ? s : "", s ? length : 0);
  // Short key strings are padded with the default key, so every key string
  // gives at least eight bytes of input.
  if (input.size() < 4) input += defaultArchiveKey;
  std::string even, odd;
  for (std::size_t i = 0; i < input.size(); ++i) (i % 2 ? odd : even) += input[i];
  std::uint32_t a = ComputeCrc32(even.data(), even.size());
  std::uint32_t b = ComputeCrc32(odd.data(), odd.size());
  for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(a >> (8 * i));
  for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
}

void XorWithKey(void* data, std::size_t size, std::int64_t position, const ArchiveKey key) {
  auto* p = static_cast<std::uint8_t*>(data);
  int k = static_cast<int>(position % 7);
  if (k < 0) k += 7;
  for (std::size_t i = 0; i < size; ++i) {
    p[i] ^= key[k];
    if (++k == 7) k = 0;
  }
}

namespace archive_detail {

// Reads one element of size bytes at the file's position and unscrambles it
// with the key from the given key position (-1: the file position).
bool ReadAndUnscramble(void* buffer, std::uint64_t size, DiskFile file, const std::uint8_t* key,
                       std::int64_t position) {
  if (position == -1) position = TellDiskFile(file);
  if (size == 0) return true;
  if (ReadDiskFile(buffer, size, 1, file) != 1) return false;
  while (DiskFileIsIdle(file) == 0) SleepMs(0);
  if (key) XorWithKey(buffer, size, position, key);
  return true;
}

}  // namespace archive_detail
