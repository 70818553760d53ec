// WAV music streamed from its file: every encoding the viewer plays decodes,
// a piece at a time, to the samples SDL's own loader gives for the whole
// file; damaged heads fail the load, damaged samples stop the play, and a
// track's file is read while it plays, never whole at its load.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/WavStream.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

using platform::WavLayout;

std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::string& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }

// Where a chunk's header starts, npos when the file has none of that name.
std::size_t ChunkAt(const std::string& b, const char* name) {
  for (std::size_t at = 12; at + 8 <= b.size();) {
    if (b.compare(at, 4, name) == 0) return at;
    const std::uint32_t size = Le32(b, at + 4);
    at += 8 + size + (size & 1);
  }
  return std::string::npos;
}

// A sweep of `seconds` made by sox in the encoding its options name; "" when
// sox is missing.
std::string SoxWav(const qvtest::Scratch& dir, const std::string& name, const std::string& options,
                   double seconds = 0.7, int channels = 2, int rate = 22050) {
  const std::string path = dir.File(name + ".wav");
  const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " " +
                              options + " '" + path + "' synth " + std::to_string(seconds) +
                              " sine 300-900 sine 440 vol 0.6 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return qvtest::ReadBytes(path);
}

// The file with its "fmt " chunk written again as an extensible one, whose
// sub-format is the plain chunk's tag.
std::string Extensible(const std::string& plain) {
  const std::size_t fmt = ChunkAt(plain, "fmt ");
  std::string chunk = plain.substr(fmt + 8, 16);
  const std::uint16_t tag = static_cast<std::uint16_t>((chunk[0] & 0xFF) | (chunk[1] & 0xFF) << 8);
  Put16(chunk, 0, 0xFFFE);
  chunk += std::string("\x16\0", 2) + chunk.substr(14, 2) + std::string("\x03\0\0\0", 4);
  chunk += std::string(1, static_cast<char>(tag & 0xFF)) + std::string(1, static_cast<char>(tag >> 8));
  chunk += std::string("\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71", 14);
  const std::uint32_t oldSize = Le32(plain, fmt + 4);
  std::string out = plain.substr(0, fmt) + "fmt " + std::string(4, '\0') + chunk +
                    plain.substr(fmt + 8 + oldSize + (oldSize & 1));
  Put32(out, fmt + 4, static_cast<std::uint32_t>(chunk.size()));
  Put32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
  return out;
}

// The file with its data cut to `keep` bytes (header sizes left claiming more,
// as a file cut short in a copy).
std::string CutData(const std::string& wav, std::size_t keep) {
  const std::size_t data = ChunkAt(wav, "data");
  return wav.substr(0, data + 8 + keep);
}

// Reads the head from memory and decodes every piece: the samples a play's
// rounds give, before conversion.
bool DecodeWhole(const std::string& file, WavLayout& layout, std::vector<std::uint8_t>& samples) {
  std::size_t at = 0;
  const bool ok = platform::ReadWavHead(
      [&](void* buffer, int n) {
        const std::size_t k = std::min(file.size() - at, static_cast<std::size_t>(n));
        std::memcpy(buffer, file.data() + at, k);
        at += k;
        return static_cast<int>(k);
      },
      static_cast<std::int64_t>(file.size()), layout);
  if (!ok) return false;
  samples.clear();
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(layout.PieceOutBytes()));
  for (std::int64_t from = 0; from < layout.dataSize;) {
    const int n = static_cast<int>(std::min<std::int64_t>(layout.PieceInBytes(), layout.dataSize - from));
    const int got = platform::DecodeWavPiece(
        layout, reinterpret_cast<const std::uint8_t*>(file.data() + layout.dataOffset + from), n, piece.data());
    if (got < 0 || got > static_cast<int>(piece.size())) return false;
    samples.insert(samples.end(), piece.begin(), piece.begin() + got);
    from += n;
  }
  return true;
}

struct Encoding {
  const char* name;
  const char* sox;  // sox's options for it
  int channels;
};
const Encoding kEncodings[] = {
    {"pcm8", "-b 8 -e unsigned-integer", 2}, {"pcm16", "-b 16", 2},          {"pcm24", "-b 24", 2},
    {"pcm32", "-b 32", 1},                   {"float32", "-e floating-point -b 32", 2},
    {"alaw", "-e a-law", 2},                 {"mulaw", "-e u-law", 1},        {"ms-adpcm", "-e ms-adpcm", 2},
    {"ms-adpcm-mono", "-e ms-adpcm", 1},     {"ima-adpcm", "-e ima-adpcm", 2}, {"ima-adpcm-mono", "-e ima-adpcm", 1},
    {"pcm24-6ch", "-b 24", 6},
};

bool IsAdpcm(const std::string& name) { return name.find("adpcm") != std::string::npos; }

TEST(WavDecoding, EveryEncodingGivesTheSamplesOfSdlsOwnLoader) {
  qvtest::Scratch dir;
  for (const Encoding& e : kEncodings) {
    const std::string made = SoxWav(dir, e.name, std::string("-t wavpcm ") + e.sox, 0.7, e.channels);
    ASSERT_NE(made, "") << "sox is missing";
    // The plain header, an extensible one (sox writes one for more than 16
    // bits or two channels), and files cut short inside their samples.
    std::vector<std::pair<std::string, std::string>> files = {{"plain", made}};
    if (!IsAdpcm(e.name)) files.push_back({"extensible", Extensible(made)});
    files.push_back({"sox's own", SoxWav(dir, std::string(e.name) + "-own", e.sox, 0.7, e.channels)});
    const std::size_t dataBytes = Le32(made, ChunkAt(made, "data") + 4);
    for (std::size_t keep : {dataBytes / 2 + 1, dataBytes / 3 + 5, std::size_t{3}, std::size_t{0}})
      files.push_back({"cut to " + std::to_string(keep), CutData(made, keep)});
    for (const auto& [kind, file] : files) {
      SCOPED_TRACE(std::string(e.name) + ", " + kind);
      SDL_AudioSpec spec{};
      Uint8* expected = nullptr;
      Uint32 length = 0;
      SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
      const bool sdlReads = SDL_LoadWAV_RW(rw, 1, &spec, &expected, &length) != nullptr;
      WavLayout layout;
      std::vector<std::uint8_t> samples;
      const bool ours = DecodeWhole(file, layout, samples);
      if (!sdlReads) {
        // Only a file cut short may be one SDL refuses (a cut inside its
        // first block, or in its header): whatever it still holds may play.
        EXPECT_EQ(kind.rfind("cut", 0), 0u) << SDL_GetError();
        continue;
      }
      ASSERT_TRUE(ours);
      EXPECT_EQ(layout.output, spec.format);
      EXPECT_EQ(layout.channels, spec.channels);
      EXPECT_EQ(layout.rate, spec.freq);
      const int frameBytes = spec.channels * SDL_AUDIO_BITSIZE(spec.format) / 8;
      EXPECT_EQ(layout.Frames(), static_cast<long long>(length / frameBytes));
      ASSERT_EQ(samples.size(), length);
      const auto at = std::mismatch(samples.begin(), samples.end(), expected).first;
      EXPECT_TRUE(at == samples.end()) << "first difference at frame " << (at - samples.begin()) / frameBytes;
      SDL_FreeWAV(expected);
    }
  }
}

TEST(WavDecoding, SixtyFourBitFloatIsNarrowedToThirtyTwo) {
  const double values[] = {0.0, 0.5, -0.25, 1.0 / 3.0, -0.999999, 1e-9, 0.123456789012345};
  std::string file = "RIFF....WAVEfmt " + std::string(4, '\0') + std::string(16, '\0');
  Put32(file, 16, 16);
  Put16(file, 20, 3);
  Put16(file, 22, 1);
  Put32(file, 24, 8000);
  Put32(file, 28, 64000);
  Put16(file, 32, 8);
  Put16(file, 34, 64);
  file += "data" + std::string(4, '\0');
  Put32(file, 40, sizeof values);
  file.append(reinterpret_cast<const char*>(values), sizeof values);
  WavLayout layout;
  std::vector<std::uint8_t> samples;
  ASSERT_TRUE(DecodeWhole(file, layout, samples));
  EXPECT_EQ(layout.output, AUDIO_F32LSB);
  ASSERT_EQ(samples.size(), std::size(values) * 4);
  for (std::size_t i = 0; i < std::size(values); ++i) {
    float f;
    std::memcpy(&f, &samples[i * 4], 4);
    EXPECT_EQ(f, static_cast<float>(values[i])) << i;
  }
}

// Heads that are not a WAV file this plays: the load says so, reading no
// further than the file.
TEST(WavDecoding, DamagedHeadsAreRefused) {
  qvtest::Scratch dir;
  const std::string pcm = SoxWav(dir, "pcm", "-t wavpcm -b 16", 0.2);
  const std::string ms = SoxWav(dir, "ms", "-t wavpcm -e ms-adpcm", 0.2);
  ASSERT_NE(pcm, "");
  ASSERT_NE(ms, "");
  const std::size_t fmt = ChunkAt(pcm, "fmt ") + 8, msFmt = ChunkAt(ms, "fmt ") + 8;
  auto with16 = [](std::string b, std::size_t at, std::uint16_t v) { return Put16(b, at, v), b; };
  auto with32 = [](std::string b, std::size_t at, std::uint32_t v) { return Put32(b, at, v), b; };
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no channels", with16(pcm, fmt + 2, 0)},
      {"300 channels", with16(pcm, fmt + 2, 300)},
      {"rate 0", with32(pcm, fmt + 4, 0)},
      {"rate 4 GHz", with32(pcm, fmt + 4, 0xFFFFFFFF)},
      {"12 bits", with16(pcm, fmt + 14, 12)},
      {"an unknown tag", with16(pcm, fmt, 0x55)},
      {"an ADPCM block smaller than its header", with16(ms, msFmt + 12, 3)},
      {"no coefficients", with16(ms, msFmt + 20, 0)},
      {"60000 coefficients", with16(ms, msFmt + 20, 60000)},
      {"a format chunk of 4 GB", with32(pcm, fmt - 4, 0xFFFFFFF0)},
      {"a chunk before the data of 4 GB", with32(pcm, ChunkAt(pcm, "data") + 4, 0) + "LIST\xF0\xFF\xFF\xFF"},
      {"no format chunk", pcm.substr(0, 12) + pcm.substr(ChunkAt(pcm, "data"))},
      {"no data chunk", pcm.substr(0, ChunkAt(pcm, "data"))},
      {"cut in its head", pcm.substr(0, 30)},
      {"not RIFF", "RIFX" + pcm.substr(4)},
      {"an extensible header cut short", with32(Extensible(pcm), fmt - 4, 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WavLayout layout;
    std::vector<std::uint8_t> samples;
    EXPECT_FALSE(DecodeWhole(c.file, layout, samples) && !samples.empty() &&
                 std::string(c.what).find("data of 4 GB") == std::string::npos);
  }
  // Through the load: each is refused, and nothing is left behind.
  qvtest::HeadlessPlatform platform;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("damaged.wav");
    ASSERT_TRUE(qvtest::WriteBytes(path, c.file));
    const SoundHandle track = LoadMusicFile(path.c_str(), 3);
    if (track > 0) {
      // Only a file whose samples are all there is kept (the 4 GB chunk
      // after the data is never reached).
      EXPECT_STREQ(c.what, "a chunk before the data of 4 GB");
      ReleaseHandle(track);
    }
  }
  EXPECT_EQ(headless::LiveSoundCount(), 0);
}

class WavMusic : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;
  static constexpr int kFrameBytes = 4;  // the headless device: 16-bit stereo

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    qvtest::WriteBytes(path, bytes);
    return path;
  }
};

// Samples whose block header is damaged (an IMA step index past its table, a
// Microsoft predictor past the file's coefficients) stop the play there; the
// rest of the viewer goes on.
TEST_F(WavMusic, DamagedBlocksStopThePlay) {
  for (const char* sox : {"-e ima-adpcm", "-e ms-adpcm"}) {
    SCOPED_TRACE(sox);
    std::string file = SoxWav(dir, "adpcm", std::string("-t wavpcm ") + sox, 3.0);
    ASSERT_NE(file, "");
    const std::size_t data = ChunkAt(file, "data") + 8;
    const int blockAlign = static_cast<unsigned char>(file[ChunkAt(file, "fmt ") + 8 + 12]) |
                           static_cast<unsigned char>(file[ChunkAt(file, "fmt ") + 8 + 13]) << 8;
    // The tenth block's first byte: IMA's step index is its third.
    const std::size_t block = data + 10 * static_cast<std::size_t>(blockAlign);
    if (std::string(sox) == "-e ima-adpcm") file[block + 2] = static_cast<char>(200);
    else file[block] = static_cast<char>(100);
    const SoundHandle track = LoadMusicFile(Write("damaged.wav", file).c_str(), 3);
    ASSERT_GT(track, 0);
    ASSERT_EQ(StartSound(track, PlayLooped, 1), 0);
    const std::vector<std::uint8_t> pulled = headless::PullSamples(track, 44100 * 4 * kFrameBytes);
    EXPECT_EQ(IsSoundPlaying(track), 0);
    EXPECT_TRUE(std::any_of(pulled.begin(), pulled.begin() + 4000, [](std::uint8_t v) { return v != 0; }));
    EXPECT_TRUE(std::all_of(pulled.end() - 44100 * kFrameBytes, pulled.end(), [](std::uint8_t v) { return v == 0; }));
    EXPECT_TRUE(headless::DecodedSamples(track).empty());
  }
}

// A track's load reads its head, and its play reads on while it plays: a
// file larger than the memory a whole read may take (here 1.5 GB, mostly a
// hole in the file system) loads at once and plays from its start, sample for
// sample as a short file with the same start.
TEST_F(WavMusic, ATrackLargerThanAWholeReadLoadsAndPlaysFromItsStart) {
  namespace fs = std::filesystem;
  constexpr std::uint64_t kHuge = 1536ull << 20;
  for (const Encoding& e : kEncodings) {
    const std::string name = e.name;
    if (name != "pcm24" && name != "ima-adpcm" && name != "ms-adpcm" && name != "pcm24-6ch") continue;
    for (bool extensible : {false, true}) {
      if (extensible && IsAdpcm(name)) continue;
      SCOPED_TRACE(name + (extensible ? " extensible" : ""));
      std::string start = SoxWav(dir, name, std::string("-t wavpcm ") + e.sox, 2.0, e.channels);
      ASSERT_NE(start, "");
      if (extensible) start = Extensible(start);
      const std::string shortPath = Write(name + "-short.wav", start);
      const std::string hugePath = dir.File(name + "-huge.wav");
      std::string head = start;
      Put32(head, ChunkAt(head, "data") + 4, static_cast<std::uint32_t>(kHuge - ChunkAt(head, "data") - 8));
      Put32(head, 4, static_cast<std::uint32_t>(kHuge - 8));
      ASSERT_TRUE(qvtest::WriteBytes(hugePath, head));
      fs::resize_file(hugePath, kHuge);

      const SoundHandle huge = LoadMusicFile(hugePath.c_str(), 3);
      const SoundHandle small = LoadMusicFile(shortPath.c_str(), 3);
      ASSERT_GT(huge, 0);
      ASSERT_GT(small, 0);
      ASSERT_EQ(StartSound(huge, PlayLooped, 1), 0);
      ASSERT_EQ(StartSound(small, PlayLooped, 1), 0);
      // A second and a half of the device's samples, in uneven pieces.
      std::vector<std::uint8_t> heard, expected;
      for (int k = 1; heard.size() < 66150u * kFrameBytes; ++k) {
        const int bytes = (1 + (k * 523) % 1500) * kFrameBytes;
        const std::vector<std::uint8_t> a = headless::PullSamples(huge, bytes), b = headless::PullSamples(small, bytes);
        heard.insert(heard.end(), a.begin(), a.end());
        expected.insert(expected.end(), b.begin(), b.end());
      }
      EXPECT_TRUE(heard == expected);
      EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](std::uint8_t v) { return v != 0; }));
      EXPECT_EQ(IsSoundPlaying(huge), 1);
      ReleaseHandle(huge);
      ReleaseHandle(small);
      fs::remove(hugePath);
    }
  }
}

}  // namespace
