// WAV music read a piece at a time: the header's layout, the decoding of each
// encoding the viewer plays (PCM of 8 to 32 bits, float, A-law, mu-law,
// Microsoft and IMA ADPCM, plain or in an extensible header), and the bounded
// buffer of the file's bytes between the main thread, which reads the file,
// and the mixer's thread, which decodes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Internal.h"

namespace platform {

struct WavLayout {
  enum Encoding { Pcm, Float, ALaw, MuLaw, MsAdpcm, ImaAdpcm };
  Encoding encoding = Pcm;
  int channels = 0, rate = 0;
  int bits = 0;        // bits of one stored sample (a container's, for PCM)
  int blockAlign = 0;  // bytes of one frame, or of one ADPCM block
  int blockFrames = 1;  // frames one whole block decodes to (1 but for ADPCM)
  std::vector<std::int16_t> coefficients;  // Microsoft ADPCM: pairs
  std::int64_t dataOffset = 0;              // where the samples start in the file
  std::int64_t dataSize = 0;                // their bytes, cut at the file's end
  SDL_AudioFormat output = 0;               // the decoded samples' format

  // Frames the data decodes to.
  long long Frames() const;
  // Stored bytes decoded in one step, and the most that step gives.
  int PieceInBytes() const;
  int PieceOutBytes() const;
};

// Reads a WAV file's head through `read` (which fills up to n bytes and gives
// how many it did, 0 at the end) up to the start of its samples. fileSize cuts
// a data chunk that claims more. False for anything that is not a WAV file
// this plays, or whose head is damaged.
bool ReadWavHead(const std::function<int(void*, int)>& read, std::int64_t fileSize, WavLayout& out);

// Decodes one piece: `in` holds inBytes stored bytes (a whole piece, or the
// last and shorter one of the data), `out` room for PieceOutBytes(). The bytes
// written, or -1 when the piece is damaged (an ADPCM block's header).
int DecodeWavPiece(const WavLayout& layout, const std::uint8_t* in, int inBytes, std::uint8_t* out);

// A bounded buffer of bytes from one writer thread to one reader thread.
class ByteRing {
 public:
  explicit ByteRing(std::size_t capacity) : buffer_(capacity) {}
  std::size_t Capacity() const { return buffer_.size(); }
  std::size_t Stored() const { return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire); }
  std::size_t Room() const { return Capacity() - Stored(); }
  // Writer: where the next bytes go, with how many fit there in one run
  // (n; 0 when full), then how many were written there.
  std::uint8_t* WriteArea(std::size_t& n);
  void Commit(std::size_t n);
  // Reader: exactly n bytes, or nothing (false) while fewer are stored.
  bool Take(std::uint8_t* bytes, std::size_t n);

  // The writer has put its last byte: the file ended (a play that does not
  // loop) or broke (a read failed or came short).
  std::atomic<bool> ended{false}, broken{false};

 private:
  std::vector<std::uint8_t> buffer_;
  std::atomic<std::size_t> written_{0}, read_{0};
};

}  // namespace platform
