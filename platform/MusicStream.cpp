#include "platform/MusicStream.h"

#include <algorithm>
#include <cstring>
#include <mpg123.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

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

  std::size_t Read(void* buffer, std::size_t count) {
    const std::size_t n = std::min(count, size - position);
    std::memcpy(buffer, data + position, n);
    position += n;
    return n;
  }
  long long Seek(long long offset, int whence) {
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
  explicit Mp3Decoder(const EncodedMusic& music) : source_{music.bytes.data(), music.bytes.size()} {}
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
  explicit VorbisDecoder(const EncodedMusic& music) : source_{music.bytes.data(), music.bytes.size()} {}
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
  explicit OpusDecoder(const EncodedMusic& music) : bytes_(music.bytes) {}
  ~OpusDecoder() override {
    if (file_) op_free(file_);
  }

  bool Open() {
    int error = 0;
    file_ = op_open_memory(bytes_.data(), bytes_.size(), &error);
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
  OggOpusFile* file_ = nullptr;
};

// --- WAV ---------------------------------------------------------------------

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Plain PCM and float samples are read straight from the file's bytes; other
// encodings (ADPCM and the like) are decoded by SDL once, when the play opens.
class WavDecoder : public MusicDecoder {
 public:
  explicit WavDecoder(const EncodedMusic& music) : bytes_(music.bytes) {}
  ~WavDecoder() override {
    if (decoded_) SDL_FreeWAV(decoded_);
  }

  bool Open() {
    if (!ReadPlain()) {
      SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), static_cast<int>(bytes_.size()));
      SDL_AudioSpec spec{};
      Uint32 length = 0;
      if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &decoded_, &length)) return false;
      data_ = decoded_;
      size_ = length;
      format = spec.format;
      channels = spec.channels;
      rate = spec.freq;
    }
    // Header values are the file's word: more channels than a conversion
    // takes would only make a piece of hundreds of megabytes.
    if (channels < 1 || channels > 8 || rate <= 0 || format == 0) return false;
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
    size_ -= size_ % frameBytes;
    frames = static_cast<long long>(size_ / frameBytes);
    pieceBytes = static_cast<int>(frameBytes * 1024);
    return true;
  }

  int Read(std::uint8_t* out, int capacity) override {
    const std::size_t n = std::min(static_cast<std::size_t>(capacity), size_ - position_);
    std::memcpy(out, data_ + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }

 private:
  // The "fmt " and "data" chunks of a PCM (8, 16 or 32 bits) or 32-bit float
  // file; false for anything else. A data chunk that claims more than the
  // file holds is cut at the file's end.
  bool ReadPlain() {
    const std::vector<std::uint8_t>& b = bytes_;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
      return false;
    int tag = -1, bits = 0;
    for (std::size_t at = 12; at + 8 <= b.size();) {
      const std::uint32_t size = Le32(&b[at + 4]);
      if (std::memcmp(&b[at], "fmt ", 4) == 0) {
        if (size < 16 || at + 8 + 16 > b.size()) return false;
        tag = Le16(&b[at + 8]);
        channels = Le16(&b[at + 10]);
        rate = static_cast<int>(Le32(&b[at + 12]));
        bits = Le16(&b[at + 22]);
      } else if (std::memcmp(&b[at], "data", 4) == 0) {
        if (tag == 1 && bits == 8) format = AUDIO_U8;
        else if (tag == 1 && bits == 16) format = AUDIO_S16LSB;
        else if (tag == 1 && bits == 32) format = AUDIO_S32LSB;
        else if (tag == 3 && bits == 32) format = AUDIO_F32LSB;
        else return false;
        data_ = b.data() + at + 8;
        size_ = std::min<std::size_t>(size, b.size() - (at + 8));
        return true;
      }
      const std::size_t next = at + 8 + static_cast<std::size_t>(size) + (size & 1);
      if (next <= at) return false;
      at = next;
    }
    return false;
  }

  const std::vector<std::uint8_t>& bytes_;
  Uint8* decoded_ = nullptr;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0, position_ = 0;
};

std::unique_ptr<MusicDecoder> OpenDecoder(const EncodedMusic& music) {
  auto open = [](auto decoder) -> std::unique_ptr<MusicDecoder> {
    if (!decoder->Open()) return nullptr;
    return decoder;
  };
  switch (music.codec) {
    case MusicCodec::Wav: return open(std::make_unique<WavDecoder>(music));
    case MusicCodec::Mp3: return open(std::make_unique<Mp3Decoder>(music));
    case MusicCodec::Vorbis: return open(std::make_unique<VorbisDecoder>(music));
    case MusicCodec::Opus: return open(std::make_unique<OpusDecoder>(music));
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

std::shared_ptr<const EncodedMusic> ProbeMusic(std::vector<std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF || !StartMusicDecoders()) return nullptr;
  auto music = std::make_shared<EncodedMusic>();
  if (!CodecOf(bytes, music->codec)) return nullptr;
  music->bytes = std::move(bytes);
  const std::unique_ptr<MusicDecoder> decoder = OpenDecoder(*music);
  if (!decoder) return nullptr;
  music->rate = decoder->rate;
  music->frames = decoder->frames;
  return music;
}

StreamPlay::StreamPlay(std::shared_ptr<const EncodedMusic> music, const DeviceFormat& device, bool looped)
    : music_(std::move(music)), device_(device), looped_(looped) {
  if (!Open()) Stop(true);
}

StreamPlay::~StreamPlay() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

bool StreamPlay::Open() {
  decoder_ = music_ ? OpenDecoder(*music_) : nullptr;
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
