#include "platform/MusicStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mpg123.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include "fileaccess/FileAccess.h"

namespace platform {

// A decoder over a file's bytes in memory, giving samples in its own format.
class MusicDecoder {
 public:
  virtual ~MusicDecoder() = default;
  // Decodes into out (at most `capacity` bytes): the bytes written, 0 at the
  // end of the file, -1 when the file breaks here.
  virtual int Read(std::uint8_t* out, int capacity) = 0;
  // Back to the file's beginning, to give the same samples again as from a
  // fresh start; false when it cannot (the play then opens a new decoder).
  virtual bool Rewind() { return false; }

  SDL_AudioFormat format = 0;
  int channels = 0, rate = 0;
  long long frames = -1;  // the length the headers tell, -1 unknown
  // How much one Read is asked for. The conversion's rounding follows the
  // pieces it is given, so a play asks for the same pieces in every round.
  int pieceBytes = 0;
};

namespace {

// Pieces of 1024 frames of 16-bit samples, as the mixer reads a file it
// decodes in full: a track streamed gives the samples it gave decoded whole.
int PieceOf(int channels) { return 1024 * 2 * channels; }

struct MemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  // A file's head alone cannot be sought in: a decoder then reads on from its
  // start and does not look for the file's end.
  bool seekable = true;

  std::size_t Read(void* buffer, std::size_t count) {
    const std::size_t n = std::min(count, size - position);
    std::memcpy(buffer, data + position, n);
    position += n;
    return n;
  }
  long long Seek(long long offset, int whence) {
    if (!seekable) return -1;
    const long long base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<long long>(position)
                                                : static_cast<long long>(size);
    const long long target = base + offset;
    if (target < 0 || target > static_cast<long long>(size)) return -1;
    position = static_cast<std::size_t>(target);
    return target;
  }
};

// --- MP3 -------------------------------------------------------------------

SDL_AudioFormat FormatOfMpg123(int encoding) {
  switch (encoding) {
    case MPG123_ENC_SIGNED_8: return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8: return AUDIO_U8;
    case MPG123_ENC_SIGNED_16: return AUDIO_S16SYS;
    case MPG123_ENC_UNSIGNED_16: return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32: return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32: return AUDIO_F32SYS;
    default: return 0;
  }
}

class Mp3Decoder : public MusicDecoder {
 public:
  Mp3Decoder(const EncodedMusic& music, bool head) : source_{music.bytes.data(), music.bytes.size(), 0, !head} {}
  ~Mp3Decoder() override {
    if (handle_) mpg123_delete(handle_);
  }

  bool Open() {
    int error = 0;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return false;
    // Every rate and encoding the decoder has, as the mixer asks for them.
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_replace_reader_handle(handle_, ReadCallback, SeekCallback, nullptr);
    mpg123_format_none(handle_);
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO,
                    MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 | MPG123_ENC_UNSIGNED_16 |
                        MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
    long r = 0;
    if (mpg123_open_handle(handle_, &source_) != MPG123_OK) return false;
    if (mpg123_getformat(handle_, &r, &channels, &encoding_) != MPG123_OK) return false;
    format = FormatOfMpg123(encoding_);
    rate = static_cast<int>(r);
    if (format == 0 || channels < 1 || rate <= 0) return false;
    const off_t length = mpg123_length(handle_);
    frames = length > 0 ? static_cast<long long>(length) : -1;
    pieceBytes = PieceOf(channels);
    return true;
  }

  int Read(std::uint8_t* out, int capacity) override {
    for (;;) {
      std::size_t done = 0;
      const int result = mpg123_read(handle_, out, static_cast<std::size_t>(capacity), &done);
      if (result == MPG123_NEW_FORMAT) {
        // The same format announced again goes on; a change of format on the
        // way is not a file this plays.
        long r = 0;
        int c = 0, e = 0;
        if (mpg123_getformat(handle_, &r, &c, &e) != MPG123_OK || r != rate || c != channels || e != encoding_)
          return -1;
      }
      if (done > 0) return static_cast<int>(done);
      if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
      return result == MPG123_DONE ? 0 : -1;
    }
  }

 private:
  static mpg123_ssize_t ReadCallback(void* handle, void* buffer, std::size_t count) {
    return static_cast<mpg123_ssize_t>(static_cast<MemorySource*>(handle)->Read(buffer, count));
  }
  static off_t SeekCallback(void* handle, off_t offset, int whence) {
    return static_cast<off_t>(static_cast<MemorySource*>(handle)->Seek(offset, whence));
  }

  MemorySource source_;
  mpg123_handle* handle_ = nullptr;
  int encoding_ = 0;
};

// --- Ogg Vorbis --------------------------------------------------------------

class VorbisDecoder : public MusicDecoder {
 public:
  VorbisDecoder(const EncodedMusic& music, bool head) : source_{music.bytes.data(), music.bytes.size(), 0, !head} {}
  ~VorbisDecoder() override {
    if (open_) ov_clear(&file_);
  }

  bool Open() {
    const ov_callbacks callbacks = {
        [](void* buffer, std::size_t size, std::size_t count, void* source) -> std::size_t {
          if (size == 0) return 0;
          return static_cast<MemorySource*>(source)->Read(buffer, size * count) / size;
        },
        [](void* source, ogg_int64_t offset, int whence) -> int {
          return static_cast<MemorySource*>(source)->Seek(offset, whence) < 0 ? -1 : 0;
        },
        nullptr, [](void* source) -> long { return static_cast<long>(static_cast<MemorySource*>(source)->position); }};
    if (ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) != 0) return false;
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels < 1 || info->rate <= 0) return false;
    channels = info->channels;
    rate = static_cast<int>(info->rate);
    format = AUDIO_S16LSB;
    const ogg_int64_t total = ov_pcm_total(&file_, -1);
    frames = total >= 0 ? static_cast<long long>(total) : -1;
    pieceBytes = PieceOf(channels);
    return true;
  }

  int Read(std::uint8_t* out, int capacity) override {
    int section = 0;
    const long got = ov_read(&file_, reinterpret_cast<char*>(out), capacity, 0, 2, 1, &section);
    if (got < 0) return -1;  // a hole or a broken page
    if (got > 0) {
      // A later link of a chained file in another format is not followed.
      const vorbis_info* info = ov_info(&file_, section);
      if (!info || info->channels != channels || info->rate != rate) return -1;
    }
    return static_cast<int>(got);
  }

  // Opening builds the decoder's tables again, which takes milliseconds; a
  // seek to the start keeps them.
  bool Rewind() override { return ov_raw_seek(&file_, 0) == 0; }

 private:
  MemorySource source_;
  OggVorbis_File file_{};
  bool open_ = false;
};

// --- Opus --------------------------------------------------------------------

class OpusDecoder : public MusicDecoder {
 public:
  OpusDecoder(const EncodedMusic& music, bool head) : bytes_(music.bytes), head_(head) {}
  ~OpusDecoder() override {
    if (file_) op_free(file_);
  }

  bool Open() {
    int error = 0;
    if (head_) {
      static const OpusFileCallbacks callbacks = {
          [](void* source, unsigned char* buffer, int count) -> int {
            return static_cast<int>(static_cast<MemorySource*>(source)->Read(buffer, static_cast<std::size_t>(count)));
          },
          nullptr, nullptr, nullptr};
      source_ = MemorySource{bytes_.data(), bytes_.size(), 0, false};
      file_ = op_open_callbacks(&source_, &callbacks, nullptr, 0, &error);
    } else {
      file_ = op_open_memory(bytes_.data(), bytes_.size(), &error);
    }
    if (!file_) return false;
    channels = op_channel_count(file_, -1);
    if (channels < 1) return false;
    rate = 48000;  // Opus always decodes at 48 kHz
    format = AUDIO_S16SYS;
    const ogg_int64_t total = op_pcm_total(file_, -1);
    frames = total >= 0 ? static_cast<long long>(total) : -1;
    pieceBytes = PieceOf(channels);
    return true;
  }

  int Read(std::uint8_t* out, int capacity) override {
    int link = 0;
    const int got = op_read(file_, reinterpret_cast<opus_int16*>(out), capacity / 2, &link);
    if (got < 0) return -1;
    if (got > 0 && op_channel_count(file_, link) != channels) return -1;
    return got * channels * 2;
  }

  // No Rewind: a seek to the start does not bring the decoder back to the
  // state it starts in (the next round would differ from the first), and
  // opening costs a fraction of a millisecond.

 private:
  const std::vector<std::uint8_t>& bytes_;
  bool head_;
  MemorySource source_{nullptr, 0};
  OggOpusFile* file_ = nullptr;
};

// --- WAV ---------------------------------------------------------------------

// Returned by a Read whose bytes the main thread has not read in yet.
constexpr int kStarved = -2;

// Decodes a WAV file's samples a piece at a time from the bytes its play's
// buffer holds, and never waits for them: without a whole piece there, the
// play gives nothing for now.
class WavDecoder : public MusicDecoder {
 public:
  WavDecoder(const EncodedMusic& music, ByteRing& ring) : layout_(music.wav), ring_(ring) {}

  bool Open() {
    format = layout_.output;
    channels = layout_.channels;
    rate = layout_.rate;
    frames = layout_.Frames();
    pieceBytes = layout_.PieceOutBytes();
    stored_.resize(static_cast<std::size_t>(layout_.PieceInBytes()));
    return format != 0;
  }

  int Read(std::uint8_t* out, int capacity) override {
    if (consumed_ >= layout_.dataSize) return 0;
    const int want = static_cast<int>(std::min<std::int64_t>(layout_.PieceInBytes(), layout_.dataSize - consumed_));
    if (capacity < layout_.PieceOutBytes()) return -1;
    if (!ring_.Take(stored_.data(), static_cast<std::size_t>(want))) {
      // The writer stops only at a round's end or when the file broke.
      return ring_.broken.load(std::memory_order_acquire) || ring_.ended.load(std::memory_order_acquire) ? -1
                                                                                                          : kStarved;
    }
    consumed_ += want;
    return DecodeWavPiece(layout_, stored_.data(), want, out);
  }

  // The file's reading goes on into the next round by itself.
  bool Rewind() override {
    consumed_ = 0;
    return true;
  }

 private:
  const WavLayout& layout_;
  ByteRing& ring_;
  std::vector<std::uint8_t> stored_;
  std::int64_t consumed_ = 0;
};

// A decoder over the music; `ring` carries a WAV file's bytes. With `head`,
// the bytes are only the file's start: the decoder opens on what it finds
// there and does not look for the file's end.
std::unique_ptr<MusicDecoder> OpenDecoder(const EncodedMusic& music, ByteRing* ring, bool head = false) {
  auto open = [](auto decoder) -> std::unique_ptr<MusicDecoder> {
    if (!decoder->Open()) return nullptr;
    return decoder;
  };
  switch (music.codec) {
    case MusicCodec::Wav: return ring ? open(std::make_unique<WavDecoder>(music, *ring)) : nullptr;
    case MusicCodec::Mp3: return open(std::make_unique<Mp3Decoder>(music, head));
    case MusicCodec::Vorbis: return open(std::make_unique<VorbisDecoder>(music, head));
    case MusicCodec::Opus: return open(std::make_unique<OpusDecoder>(music, head));
  }
  return nullptr;
}

// The codec the bytes start as, or false.
bool CodecOf(const std::vector<std::uint8_t>& b, MusicCodec& codec) {
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0) {
    codec = MusicCodec::Wav;
    return true;
  }
  if (b.size() >= 36 && std::memcmp(b.data(), "OggS", 4) == 0) {
    // The first page holds the stream's identification header alone.
    codec = std::memcmp(b.data() + 28, "OpusHead", 8) == 0 ? MusicCodec::Opus : MusicCodec::Vorbis;
    return true;
  }
  if (LooksLikeMp3(b)) {
    codec = MusicCodec::Mp3;
    return true;
  }
  return false;
}

}  // namespace

bool LooksLikeMp3(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return true;
  return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
}

bool StartMusicDecoders() {
  static const bool ready = mpg123_init() == MPG123_OK;
  return ready;
}

namespace {

// Reads up to `n` more bytes of the file onto the end of `bytes`; false when
// a read fails.
bool ReadOn(FileHandle file, std::vector<std::uint8_t>& bytes, std::size_t n) {
  const std::size_t old = bytes.size();
  bytes.resize(old + n);
  std::size_t got = 0;
  while (got < n) {
    const int r =
        ReadFileBytes(bytes.data() + old + got, static_cast<int>(std::min<std::size_t>(n - got, 1 << 20)), file);
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  bytes.resize(old + got);
  return true;
}

// Where an MP3 file's first frame can begin: after its ID3 tag, whose header
// tells its size.
std::size_t Id3TagBytes(const std::vector<std::uint8_t>& b) {
  if (b.size() < 10 || std::memcmp(b.data(), "ID3", 3) != 0) return 0;
  const std::size_t size =
      static_cast<std::size_t>(b[6] & 0x7F) << 21 | (b[7] & 0x7F) << 14 | (b[8] & 0x7F) << 7 | (b[9] & 0x7F);
  return 10 + size + (b[5] & 0x10 ? 10 : 0);
}

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kMostHeadBytes = 16u << 20;

}  // namespace

std::shared_ptr<EncodedMusic> ProbeMusicFile(const char* path) {
  if (!path || !*path || !StartMusicDecoders()) return nullptr;
  const std::int64_t fileSize = QueryFileSize(path);
  if (fileSize <= 0) return nullptr;
  const FileHandle file = OpenFileHandle(path, 0);
  if (file == 0) return nullptr;
  auto music = std::make_shared<EncodedMusic>();
  music->path = path;
  std::vector<std::uint8_t> head;
  bool ok = ReadOn(file, head, kHeadBytes) && CodecOf(head, music->codec);
  if (ok && music->codec == MusicCodec::Wav) {
    // The chunks up to the samples: those in the head, then on in the file.
    std::size_t served = 0;
    ok = ReadWavHead(
        [&](void* buffer, int n) -> int {
          if (served < head.size()) {
            const std::size_t k = std::min(head.size() - served, static_cast<std::size_t>(n));
            std::memcpy(buffer, head.data() + served, k);
            served += k;
            return static_cast<int>(k);
          }
          return std::max(ReadFileBytes(buffer, n, file), 0);
        },
        fileSize, music->wav);
    if (ok) {
      music->rate = music->wav.rate;
      music->frames = music->wav.Frames();
    }
  } else if (ok) {
    // The other decoders open on the file's head: more of it is read only for
    // headers that do not fit (an MP3's large tag, an Ogg stream's pictures
    // among its comments).
    const std::size_t tag = Id3TagBytes(head);
    if (music->codec == MusicCodec::Mp3 && tag + kHeadBytes / 4 > head.size())
      ok = ReadOn(file, head, std::min(tag + kHeadBytes / 4, kMostHeadBytes) - head.size());
    EncodedMusic start;
    start.codec = music->codec;
    for (std::size_t more = 1 << 20; ok; more *= 16) {
      start.bytes = head;
      if (OpenDecoder(start, nullptr, true)) break;
      if (head.size() >= static_cast<std::uint64_t>(fileSize) || head.size() >= kMostHeadBytes) ok = false;
      else ok = ReadOn(file, head, more);
    }
  }
  CloseFileHandle(file);
  return ok ? music : nullptr;
}

bool ReadMusicBytes(EncodedMusic& music) {
  if (music.bytesRead) return !music.bytes.empty();
  music.bytesRead = true;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(music.path.c_str(), bytes) || bytes.size() > 0x7FFFFFFF) return false;
  MusicCodec codec;
  if (!CodecOf(bytes, codec) || codec != music.codec) return false;
  music.bytes = std::move(bytes);
  const std::unique_ptr<MusicDecoder> decoder = OpenDecoder(music, nullptr);
  if (!decoder) {
    music.bytes = {};
    return false;
  }
  music.rate = decoder->rate;
  music.frames = decoder->frames;
  return true;
}

// A WAV file's reading for one play, on the main thread: the samples of round
// after round (one round for a play that does not loop) into the play's
// buffer, a bounded amount at a time.
class StreamPlay::WavFeed {
 public:
  WavFeed(const EncodedMusic& music, bool looped) : ring(BufferBytes(music.wav)), music_(music), looped_(looped) {}
  ~WavFeed() { Close(); }

  std::size_t Read(std::size_t budget) {
    std::size_t done = 0;
    const WavLayout& w = music_.wav;
    while (done < budget && !ring.ended.load(std::memory_order_relaxed) &&
           !ring.broken.load(std::memory_order_relaxed)) {
      if (file_ == 0) {
        if (w.dataSize <= 0) {
          ring.ended.store(true, std::memory_order_release);
          break;
        }
        // Opened once for the play: an archived compressed file is decoded
        // whole by each open, which every round would otherwise pay for.
        file_ = OpenFileHandle(music_.path.c_str(), 0);
        if (file_ == 0) return Break(done);
        if (!ToSamples()) return Break(done);
      }
      std::size_t room = 0;
      std::uint8_t* area = ring.WriteArea(room);
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
          {room, budget - done, static_cast<std::uint64_t>(w.dataSize - position_), std::uint64_t{1} << 20}));
      if (n == 0) break;
      const int got = ReadFileBytes(area, static_cast<int>(n), file_);
      // Shorter than at the load: the file changed, and the play stops there.
      if (got <= 0) return Break(done);
      ring.Commit(static_cast<std::size_t>(got));
      position_ += got;
      done += static_cast<std::size_t>(got);
      if (position_ == w.dataSize) {
        if (!looped_) {
          Close();
          ring.ended.store(true, std::memory_order_release);
        } else if (!ToSamples()) {
          return Break(done);
        }
      }
    }
    return done;
  }

  void Close() {
    if (file_ != 0) CloseFileHandle(file_);
    file_ = 0;
  }

  ByteRing ring;

 private:
  // About four seconds of the file, within 256 KiB and 2 MiB, and two of the
  // decoder's pieces at least.
  static std::size_t BufferBytes(const WavLayout& w) {
    const std::int64_t perSecond = static_cast<std::int64_t>(w.rate) * w.blockAlign / std::max(w.blockFrames, 1);
    return static_cast<std::size_t>(std::max<std::int64_t>(
        std::clamp<std::int64_t>(perSecond * 4, 256 << 10, 2 << 20), 2LL * w.PieceInBytes()));
  }

  // To the start of the samples, for the first round or the next.
  bool ToSamples() {
    position_ = 0;
    return SeekFileHandle(file_, music_.wav.dataOffset, 0) == 0;
  }

  std::size_t Break(std::size_t done) {
    Close();
    ring.broken.store(true, std::memory_order_release);
    return done;
  }

  const EncodedMusic& music_;
  bool looped_;
  FileHandle file_ = 0;
  std::int64_t position_ = 0;
};

StreamPlay::StreamPlay(std::shared_ptr<const EncodedMusic> music, const DeviceFormat& device, bool looped)
    : music_(std::move(music)), device_(device), looped_(looped) {
  if (music_ && music_->codec == MusicCodec::Wav) feed_ = std::make_unique<WavFeed>(*music_, looped_);
  if (!Open()) Stop(true);
}

std::size_t StreamPlay::ReadAhead(std::size_t budget) {
  if (!feed_) return 0;
  if (Finished()) {
    feed_->Close();
    return 0;
  }
  return feed_->Read(budget);
}

int StreamPlay::FillReading(std::uint8_t* out, int length) {
  int done = 0;
  for (;;) {
    done += Fill(out + done, length - done);
    if (done >= length || Finished() || ReadAhead(SIZE_MAX) == 0) return done;
  }
}

StreamPlay::~StreamPlay() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

bool StreamPlay::Open() {
  decoder_ = music_ ? OpenDecoder(*music_, feed_ ? &feed_->ring : nullptr) : nullptr;
  if (!decoder_) return false;
  piece_.resize(static_cast<std::size_t>(decoder_->pieceBytes));
  return StartRound();
}

// A fresh conversion for the round: the last one's held-back samples were
// flushed into its end, and none of them may colour the next round's start.
bool StreamPlay::StartRound() {
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = SDL_NewAudioStream(decoder_->format, static_cast<Uint8>(decoder_->channels), decoder_->rate, device_.format,
                               static_cast<Uint8>(device_.channels), device_.rate);
  roundEnded_ = false;
  roundBytes_ = 0;
  return stream_ != nullptr;
}

void StreamPlay::Stop(bool broken) {
  decoder_.reset();
  if (stream_) SDL_AudioStreamClear(stream_);
  if (broken) broken_.store(true, std::memory_order_release);
  finished_.store(true, std::memory_order_release);
}

// One step of decoding: a piece into the conversion, the end of a round (what
// the conversion holds back is flushed), or the start of the next round.
bool StreamPlay::Advance() {
  if (Finished()) return false;
  if (roundEnded_) {
    // A round that gave nothing would loop without end.
    if (!looped_ || roundBytes_ == 0) {
      Stop(false);
      return false;
    }
    // The decoder goes back to the file's start where it can; otherwise a new
    // one opens (here, on the mixer's thread, once a round).
    const bool ready = decoder_->Rewind() ? StartRound() : Open();
    if (!ready) {
      Stop(true);
      return false;
    }
  }
  const int got = decoder_->Read(piece_.data(), static_cast<int>(piece_.size()));
  // Bytes not read yet: nothing more now, and the play goes on when they are.
  if (got == kStarved) return false;
  if (got > 0) {
    if (SDL_AudioStreamPut(stream_, piece_.data(), got) != 0) {
      Stop(true);
      return false;
    }
    roundBytes_ += got;
    return true;
  }
  if (got < 0) {
    // The file breaks here: the play stops, with nothing more of it sounding.
    Stop(true);
    return false;
  }
  SDL_AudioStreamFlush(stream_);
  roundEnded_ = true;
  return true;
}

int StreamPlay::Fill(std::uint8_t* out, int length) {
  int done = 0;
  while (done < length) {
    if (stream_) {
      const int got = SDL_AudioStreamGet(stream_, out + done, length - done);
      if (got > 0) {
        done += got;
        continue;
      }
      if (got < 0) {
        Stop(true);
        break;
      }
    }
    if (!Advance()) break;
  }
  return done;
}

}  // namespace platform
