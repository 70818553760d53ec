// Fuzzes the LZ decoder the way the archive reader drives it: the input is a
// whole stream, as read from an archive (its size the one the file's record
// gives, which may differ from the size in the stream's header), decoded into
// an output of the size the header declares (capped at 1 MiB to keep runs
// quick: a larger size meets an output too small for it). Every vector width, 16, 32 and 64 bytes (a width the CPU
// lacks falls back to the widest it has), must give what the byte-by-byte reading gives: the same size, the same
// verdict, the same bytes. Both buffers are exactly their size, so a read or write past either shows under ASan.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fileaccess/ArchiveInternal.h"
#include "support/LzReference.h"

namespace {

constexpr std::size_t kMaxOutput = 1u << 20;

// vectorBytes 0: a difference found before any width ran.
[[noreturn]] void Differs(int vectorBytes, const char* what, std::size_t at = 0) {
  std::fprintf(stderr, "LZ decoder, vectors up to %d bytes: %s differs from the byte-by-byte reading's (byte %zu)\n",
               vectorBytes, what, at);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t header = 0;
  for (std::size_t i = size >= 9 ? 4 : 0; i-- > 0;) header = header << 8 | data[i];
  const std::uint32_t declared = DecodeLz(data, size, nullptr, 0);
  if (declared != header) Differs(0, "the size returned for a null output");
  const std::size_t capacity = declared < kMaxOutput ? declared : kMaxOutput;
  bool expectedComplete = false;
  const std::string want =
      qvtest::ReferenceLz(std::string_view(reinterpret_cast<const char*>(data), size), capacity, &expectedComplete);
  if (want.size() != capacity) Differs(0, "the output's size");
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[capacity]);
  for (const int vectorBytes : {16, 32, 64}) {
    // Filled afresh, so that a byte one width forgets to write (or to zero)
    // is not passed by what the width before it wrote.
    std::memset(out.get(), 0xA5, capacity);
    bool complete = !expectedComplete;
    const int before = LimitLzVectorBytes(vectorBytes);
    const std::uint32_t result = DecodeLz(data, size, out.get(), capacity, &complete);
    LimitLzVectorBytes(before);
    if (result != declared) Differs(vectorBytes, "the returned size");
    if (complete != expectedComplete) Differs(vectorBytes, "the verdict on the stream");
    if (capacity != 0 && std::memcmp(out.get(), want.data(), capacity) != 0) {
      std::size_t i = 0;
      while (out[i] == static_cast<std::uint8_t>(want[i])) ++i;
      Differs(vectorBytes, "the output", i);
    }
  }
  return 0;
}
