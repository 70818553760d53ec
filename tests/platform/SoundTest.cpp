// Sound on the headless platform: plays modelled on the virtual clock, halted
// plays resuming where they stopped, play buffers, and the volume curve.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/SoundVolume.h"
#include "support/DxaPacker.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

class Sound : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;

  SoundHandle Load(int ms, int buffers = 3) {
    std::string p = dir.File("s" + std::to_string(ms) + ".wav");
    qvtest::WriteBytes(p, qvtest::SquareWavBytes(ms));
    return LoadSoundFile(p.c_str(), buffers, -1);
  }
};

TEST_F(Sound, APlayRunsOnTheVirtualClockAndEnds) {
  SoundHandle s = Load(1000);
  ASSERT_GT(s, 0);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  EXPECT_EQ(StartSound(s, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  Sleep(400);
  EXPECT_EQ(headless::SoundPositionMs(s), 400);
  headless::AdvanceClock(599);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  Sleep(1);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  EXPECT_EQ(headless::SoundPositionMs(s), 1000);
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Start);
  EXPECT_EQ(headless::Sounds()[0].value, PlayInBackground);
  EXPECT_TRUE(headless::Sounds()[0].fromStart);
}

TEST_F(Sound, AHaltedSoundResumesWhereItStopped) {
  SoundHandle s = Load(1000);
  StartSound(s, PlayInBackground, 1);
  Sleep(300);
  EXPECT_EQ(HaltSound(s), 0);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  Sleep(5000);  // time passes while halted
  EXPECT_EQ(headless::SoundPositionMs(s), 300);
  StartSound(s, PlayInBackground, 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  Sleep(200);
  EXPECT_EQ(headless::SoundPositionMs(s), 500);
  // From the start: the halted play is forgotten.
  HaltSound(s);
  StartSound(s, PlayInBackground, 1);
  EXPECT_EQ(headless::SoundPositionMs(s), 0);
  Sleep(100);
  EXPECT_EQ(headless::SoundPositionMs(s), 100);
  HaltSound(s);
  StartSound(s, PlayInBackground, 0);
  EXPECT_EQ(headless::SoundPositionMs(s), 100);
  // Resuming a sound that is not halted and not playing starts it.
  Sleep(2000);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  StartSound(s, PlayInBackground, 0);
  EXPECT_EQ(headless::SoundPositionMs(s), 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
}

TEST_F(Sound, LoopedPlaysGoOnUntilHalted) {
  SoundHandle s = Load(500);
  StartSound(s, PlayLooped, 1);
  Sleep(1700);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  EXPECT_EQ(headless::SoundPositionMs(s), 200);
  HaltSound(s);
  Sleep(100);
  StartSound(s, PlayInBackground, 0);  // resuming keeps the loop
  Sleep(5000);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  EXPECT_EQ(headless::SoundPositionMs(s), 200);
}

TEST_F(Sound, OverlappingPlaysUseTheBuffers) {
  SoundHandle s = Load(1000, 2);
  StartSound(s, PlayInBackground, 1);
  Sleep(100);
  StartSound(s, PlayInBackground, 1);  // second buffer; the first is not cut
  Sleep(100);
  EXPECT_EQ(headless::SoundPositionMs(s), 100);
  Sleep(850);  // the first play ends at 1000 ms, the second still sounds
  EXPECT_EQ(IsSoundPlaying(s), 1);
  // With both buffers busy, the oldest play is restarted.
  StartSound(s, PlayInBackground, 1);
  EXPECT_EQ(headless::SoundPositionMs(s), 0);
  Sleep(60);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  // Halting stops every play, resuming brings them all back.
  HaltSound(s);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  StartSound(s, PlayInBackground, 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
}

TEST_F(Sound, VolumeIsRecordedAndClamped) {
  SoundHandle s = Load(100);
  EXPECT_EQ(SetSoundVolume(128, s), 0);
  EXPECT_EQ(SetSoundVolume(999, s), 0);
  ASSERT_EQ(headless::Sounds().size(), 2u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Volume);
  EXPECT_EQ(headless::Sounds()[0].value, 128);
  EXPECT_EQ(headless::Sounds()[1].value, 255);
}

TEST(SoundVolume, CurveInHundredthsOfADecibel) {
  struct Case {
    int volume, hundredths;
  } cases[] = {{255, 0},    {300, 0},    {254, -8}, {128, -1496}, {64, -3001}, {1, -10000},  // -12032 held at the floor
               {0, -10000}, {-3, -10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(platform::VolumeToHundredthsDb(c.volume), c.hundredths);
  }
  // Amplitude 10^(dB / 20) on the mixer's 0..128 scale.
  EXPECT_EQ(platform::MixerVolumeOf(0), 128);
  EXPECT_EQ(platform::MixerVolumeOf(-600), 64);   // -6 dB: about half
  EXPECT_EQ(platform::MixerVolumeOf(-1496), 23);  // volume 128
  EXPECT_EQ(platform::MixerVolumeOf(-10000), 0);
  // The curve falls steadily.
  for (int v = 1; v < 255; ++v)
    ASSERT_LE(platform::VolumeToHundredthsDb(v), platform::VolumeToHundredthsDb(v + 1)) << v;
}

TEST_F(Sound, MissingOrCorruptSoundsFailQuietly) {
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.wav"), "RIFF....WAVEnonsense"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("empty.mp3"), ""));
  std::string wav = qvtest::SquareWavBytes(200);
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("cut.wav"), wav.substr(0, 30)));
  for (const char* name : {"missing.wav", "garbage.wav", "empty.mp3", "cut.wav"}) {
    SCOPED_TRACE(name);
    SoundHandle s = LoadSoundFile(dir.File(name).c_str(), 3, -1);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(StartSound(s, PlayInBackground, 1), -1);
    EXPECT_EQ(IsSoundPlaying(s), -1);
  }
  EXPECT_EQ(LoadSoundFile(nullptr, 3, -1), -1);
  EXPECT_TRUE(headless::Sounds().empty());
}

// A sound loaded for later reads and decodes nothing at its load, nor when
// asked whether it plays (it has not been started); its first use of any
// other kind decodes it there, and from then on it is the sound LoadSoundFile
// gives: the same samples, a play that starts on that call and lasts as long.
TEST_F(Sound, ASoundLoadedForLaterIsDecodedAtItsFirstUse) {
  const std::string path = dir.File("effect.wav");
  ASSERT_TRUE(qvtest::WriteBytes(path, qvtest::SquareWavBytes(1000)));
  const SoundHandle now = LoadSoundFile(path.c_str(), 3, -1);
  ASSERT_GT(now, 0);
  const std::vector<std::uint8_t> samples = headless::DecodedSamples(now);
  ASSERT_FALSE(samples.empty());
  struct Use {
    const char* name;
    int (*call)(SoundHandle);
    int result;
  };
  const Use uses[] = {
      {"start", [](SoundHandle s) { return StartSound(s, PlayInBackground, 1); }, 0},
      {"resume", [](SoundHandle s) { return StartSound(s, PlayInBackground, 0); }, 0},
      {"halt", [](SoundHandle s) { return HaltSound(s); }, 0},
      {"volume", [](SoundHandle s) { return SetSoundVolume(128, s); }, 0},
      {"position", [](SoundHandle s) { return headless::SoundPositionMs(s); }, 0},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.name);
    const int decodes = headless::SoundFileDecodes();
    const SoundHandle later = LoadSoundFileLater(path.c_str(), 3);
    ASSERT_GT(later, 0);
    EXPECT_EQ(headless::PathOf(later), path);
    EXPECT_EQ(IsSoundPlaying(later), 0);
    EXPECT_EQ(headless::SoundFileDecodes(), decodes);
    EXPECT_EQ(use.call(later), use.result);
    EXPECT_EQ(headless::SoundFileDecodes(), decodes + 1);
    EXPECT_EQ(headless::DecodedSamples(later), samples);
    EXPECT_EQ(headless::SoundFileDecodes(), decodes + 1);  // once
    ReleaseHandle(later);
  }

  const SoundHandle later = LoadSoundFileLater(path.c_str(), 3);
  headless::ClearSounds();
  EXPECT_EQ(StartSound(later, PlayInBackground, 1), 0);
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Start);
  EXPECT_EQ(headless::Sounds()[0].handle, later);
  EXPECT_EQ(IsSoundPlaying(later), 1);
  Sleep(999);
  EXPECT_EQ(IsSoundPlaying(later), 1);
  Sleep(1);
  EXPECT_EQ(IsSoundPlaying(later), 0);
}

// What the first uses leave over, each frame decodes one of, in load order
// (a released sound is passed over, one decoded at its use is not decoded
// again).
TEST_F(Sound, FramesDecodeSoundsLoadedForLaterOneAFrameInLoadOrder) {
  std::vector<SoundHandle> later;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) {
    ASSERT_TRUE(qvtest::WriteBytes(dir.File(name), qvtest::SquareWavBytes(100)));
    later.push_back(LoadSoundFileLater(dir.File(name).c_str(), 3));
    ASSERT_GT(later.back(), 0);
  }
  const int decodes = headless::SoundFileDecodes();
  ReleaseHandle(later[1]);
  EXPECT_EQ(SetSoundVolume(200, later[2]), 0);  // decoded at this use
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 1);
  ClearDrawTarget(nullptr);  // a
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 2);
  EXPECT_EQ(SetSoundVolume(200, later[0]), 0);
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 2);
  ClearDrawTarget(nullptr);  // d: b is released, c decoded already
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 3);
  EXPECT_EQ(SetSoundVolume(200, later[3]), 0);
  ClearDrawTarget(nullptr);
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 3);
  EXPECT_EQ(SetSoundVolume(200, later[1]), -1);
}

// A file that is missing gives no handle, as with LoadSoundFile; one that is
// there but does not decode gives a handle that, from its first use or frame
// on, does nothing and records nothing, as a released one.
TEST_F(Sound, ASoundLoadedForLaterThatDoesNotDecodeDoesNothing) {
  EXPECT_EQ(LoadSoundFileLater(dir.File("missing.wav").c_str(), 3), -1);
  EXPECT_EQ(LoadSoundFileLater(nullptr, 3), -1);
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.wav"), "RIFF....WAVEnonsense"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("empty.mp3"), ""));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("cut.wav"), qvtest::SquareWavBytes(200).substr(0, 30)));
  for (bool byFrame : {false, true}) {
    for (const char* name : {"garbage.wav", "empty.mp3", "cut.wav"}) {
      SCOPED_TRACE(std::string(name) + (byFrame ? " decoded by a frame" : " decoded at its use"));
      const int live = headless::LiveSoundCount();
      const SoundHandle s = LoadSoundFileLater(dir.File(name).c_str(), 3);
      ASSERT_GT(s, 0);
      if (byFrame) ClearDrawTarget(nullptr);
      EXPECT_EQ(IsSoundPlaying(s), byFrame ? -1 : 0);  // not known to fail before it is decoded
      EXPECT_EQ(SetSoundVolume(100, s), -1);
      EXPECT_EQ(StartSound(s, PlayInBackground, 1), -1);
      EXPECT_EQ(IsSoundPlaying(s), -1);
      EXPECT_EQ(HaltSound(s), -1);
      EXPECT_EQ(headless::LiveSoundCount(), live);
      EXPECT_EQ(ReleaseHandle(s), -1);
    }
  }
  EXPECT_TRUE(headless::Sounds().empty());
}

TEST_F(Sound, AStreamedTrackIsTheMixersOwnDecoding) {
  // MP3 at the device's rate and at a rate it must be converted from, as the
  // mixer decodes them in full for a sound effect.
  for (const char* path : {"Data/SystemFiles/BGM/朝露喫煙所.mp3", "scenarios/RainyAfternoon/BGM/Komorebi.mp3"}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(qvtest::ReadBytes(path).empty());
    const SoundHandle direct = LoadSoundFile(path, 3, -1);
    const SoundHandle streamed = LoadMusicFile(path, 3);
    ASSERT_GT(direct, 0);
    ASSERT_GT(streamed, 0);
    EXPECT_EQ(headless::PathOf(streamed), path);
    const std::vector<std::uint8_t> expected = headless::DecodedSamples(direct);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(headless::DecodedSamples(streamed) == expected);
  }
  // Started at once after loading, the track plays, and as long as the other.
  const char* path = "scenarios/RainyAfternoon/BGM/Hurry.mp3";
  const SoundHandle direct = LoadSoundFile(path, 3, -1);
  const SoundHandle streamed = LoadMusicFile(path, 3);
  ASSERT_EQ(StartSound(streamed, PlayInBackground, 1), 0);
  ASSERT_EQ(StartSound(direct, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(streamed), 1);
  Sleep(600000);
  // Headless, a streamed track's length is the one its headers tell (the
  // file is not decoded to count it): here within a frame of the samples.
  EXPECT_NEAR(headless::SoundPositionMs(streamed), headless::SoundPositionMs(direct), 30);
  EXPECT_GT(headless::SoundPositionMs(streamed), 10000);
}

// A streamed play builds its conversions on the mixer's thread while the main
// thread loads other sounds, so once the platform has started, sample
// conversions must be buildable on several threads at once. Each round is a fresh process, where SDL has built
// no conversion yet; its threads start their first conversions together.
TEST(SoundThreads, ConversionsBuiltOnSeveralThreadsAtOnceAllSucceed) {
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qvtest::HeadlessPlatform platform;
      constexpr int kThreads = 4;
      std::atomic<int> ready{0}, failed{0};
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
          ++ready;
          while (!go.load()) {
          }
          SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 2, 44100, AUDIO_F32SYS, 2, 44100);
          if (stream) SDL_FreeAudioStream(stream);
          else ++failed;
        });
      }
      while (ready.load() < kThreads) {
      }
      go = true;
      for (std::thread& t : threads) t.join();
      _exit(failed.load() == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
  }
}

TEST_F(Sound, MusicThatDoesNotDecodePlaysNothing) {
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("tag.mp3"), "ID3 and no audio at all"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.wav"), "RIFF....WAVEnonsense"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("page.ogg"), "OggS and then nothing an Ogg reader could use"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("head.opus"), std::string("OggS") + std::string(24, '\0') + "OpusHead..."));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("empty.mp3"), ""));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("text.ogg"), "just some text"));
  for (const char* name : {"missing.mp3", "tag.mp3", "garbage.wav", "page.ogg", "head.opus", "empty.mp3", "text.ogg"}) {
    SCOPED_TRACE(name);
    const SoundHandle s = LoadMusicFile(dir.File(name).c_str(), 3);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(StartSound(s, PlayLooped, 1), -1);
    EXPECT_EQ(IsSoundPlaying(s), -1);
  }
  EXPECT_EQ(LoadMusicFile(nullptr, 3), -1);
  EXPECT_EQ(headless::LiveSoundCount(), 0);
}

TEST_F(Sound, SystemSoundsDecode) {
  // The program's own sounds: WAV button sounds and the MP3 title music.
  for (const char* path : {"Data/SystemFiles/Sound/ButtonEnter.wav", "Data/SystemFiles/BGM/朝露喫煙所.mp3"}) {
    SCOPED_TRACE(path);
    if (qvtest::ReadBytes(path).empty()) continue;
    SoundHandle s = LoadSoundFile(path, 3, -1);
    ASSERT_GT(s, 0);
    StartSound(s, PlayInBackground, 1);
    EXPECT_EQ(IsSoundPlaying(s), 1);
  }
}

}  // namespace

// Streamed music in each format the viewer reads. The tracks are a short tone
// of rising pitch (mono, 22050 Hz: converted in rate and channels on the way
// to the device), encoded by Debian's encoders into the test's folder.
namespace {

constexpr int kFrameBytes = 4;  // the headless device: 16-bit stereo

struct Codec {
  const char* extension;
  const char* command;  // IN and OUT stand for the files
};
const Codec kCodecs[] = {{"wav", ""},
                         {"mp3", "lame --quiet --noreplaygain -b 64 IN OUT"},
                         {"ogg", "oggenc -Q -q 3 -o OUT IN"},
                         {"opus", "opusenc --quiet --bitrate 48 IN OUT"}};
// The other encodings of WAV files, written by sox (its own headers:
// extensible ones for more than 16 bits).
const Codec kWavEncodings[] = {{"wav", "sox IN -b 24 OUT"},
                               {"wav", "sox IN -t wavpcm -b 24 OUT"},
                               {"wav", "sox IN -b 32 -e floating-point OUT"},
                               {"wav", "sox IN -e a-law OUT"},
                               {"wav", "sox IN -e u-law OUT"},
                               {"wav", "sox IN -e ms-adpcm OUT"},
                               {"wav", "sox IN -e ima-adpcm OUT"}};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  return text.replace(text.find(what), what.size(), with);
}

// The tone as a file of the codec; "" when its encoder failed.
// With `hiss`, noise is mixed in, which takes many more bytes to encode.
std::string EncodedTone(const qvtest::Scratch& dir, const Codec& codec, int milliseconds, double pitch = 220,
                        bool hiss = false) {
  const std::string wav = dir.File("tone-" + std::to_string(milliseconds) + "-" + std::to_string(int(pitch)) +
                                   (hiss ? "-hiss" : "") + ".wav");
  qvtest::WriteBytes(wav, qvtest::WavBytes(milliseconds, [pitch, hiss](int i) {
                       const double t = i / 22050.0;
                       const std::uint32_t noise = static_cast<std::uint32_t>(i) * 2654435761u;
                       return static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * (pitch + 200 * t) * t) +
                                                        (hiss ? static_cast<int>(noise >> 20) - 2048 : 0));
                     }));
  if (*codec.command == 0) return wav;
  const std::string out = wav.substr(0, wav.size() - 4) + "-" + std::to_string(std::hash<std::string>()(codec.command)) +
                          "." + codec.extension;
  const std::string command = Replace(Replace(codec.command, "IN", "'" + wav + "'"), "OUT", "'" + out + "'");
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return "";
  return out;
}

// Pulls `bytes` of the sound's play in pieces of uneven sizes, as the mixer's
// pieces fall.
std::vector<std::uint8_t> PullInPieces(SoundHandle sound, std::size_t bytes) {
  std::vector<std::uint8_t> all;
  for (int k = 1; all.size() < bytes; ++k) {
    const int frames = std::min<int>(1 + (k * 523) % 1500, static_cast<int>((bytes - all.size()) / kFrameBytes));
    const std::vector<std::uint8_t> piece = headless::PullSamples(sound, frames * kFrameBytes);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  return all;
}

// Where two runs of samples first differ, in frames ("" when they do not).
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first;
  return at == a.end() ? "" : "frame " + std::to_string((at - a.begin()) / kFrameBytes);
}

bool Silent(const std::vector<std::uint8_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::uint8_t v) { return v == 0; });
}

}  // namespace

TEST_F(Sound, ALoopedStreamIsTheWholeTrackRepeatedSampleForSample) {
  std::vector<Codec> codecs(std::begin(kCodecs), std::end(kCodecs));
  codecs.insert(codecs.end(), std::begin(kWavEncodings), std::end(kWavEncodings));
  for (const Codec& codec : codecs) {
    SCOPED_TRACE(std::string(codec.extension) + " " + codec.command);
    const std::string path = EncodedTone(dir, codec, 1300);
    ASSERT_NE(path, "") << "encoder missing";
    const SoundHandle track = LoadMusicFile(path.c_str(), 3);
    ASSERT_GT(track, 0);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(track);
    ASSERT_GT(whole.size(), 44100u * kFrameBytes);
    ASSERT_FALSE(Silent(whole));
    // Decoded in full by the mixer, as a sound effect, the file gives the
    // same samples. Not compared: a WAV, whose rate the mixer converts its own
    // way, and this mono 22.05 kHz MP3, whose last frames the mixer's MP3
    // decoding gives otherwise (the shipped MP3 tracks are compared above).
    if (std::string(codec.extension) == "ogg" || std::string(codec.extension) == "opus") {
      const SoundHandle effect = LoadSoundFile(path.c_str(), 1, -1);
      ASSERT_GT(effect, 0);
      EXPECT_EQ(FirstDifference(headless::DecodedSamples(effect), whole), "");
    }
    ASSERT_EQ(StartSound(track, PlayLooped, 1), 0);
    const std::vector<std::uint8_t> pulled = PullInPieces(track, whole.size() * 5 / 2);
    std::vector<std::uint8_t> expected;
    while (expected.size() < pulled.size()) expected.insert(expected.end(), whole.begin(), whole.end());
    expected.resize(pulled.size());
    EXPECT_EQ(FirstDifference(pulled, expected), "") << "round length " << whole.size() / kFrameBytes << " frames";
    EXPECT_EQ(IsSoundPlaying(track), 1);
  }
}

TEST_F(Sound, AStreamedPlayHaltsResumesAndRestarts) {
  std::vector<Codec> codecs(std::begin(kCodecs), std::end(kCodecs));
  codecs.push_back(kWavEncodings[5]);
  for (const Codec& codec : codecs) {
    SCOPED_TRACE(std::string(codec.extension) + " " + codec.command);
    const std::string path = EncodedTone(dir, codec, 1300);
    ASSERT_NE(path, "");
    const SoundHandle track = LoadMusicFile(path.c_str(), 3);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(track);
    ASSERT_GT(whole.size(), 20000u * kFrameBytes);
    auto part = [&](std::size_t fromFrame, std::size_t frames) {
      return std::vector<std::uint8_t>(whole.begin() + static_cast<long>(fromFrame * kFrameBytes),
                                       whole.begin() + static_cast<long>((fromFrame + frames) * kFrameBytes));
    };
    ASSERT_EQ(StartSound(track, PlayLooped, 1), 0);
    EXPECT_EQ(FirstDifference(PullInPieces(track, 7000 * kFrameBytes), part(0, 7000)), "");
    // Halted, it gives nothing and keeps its place.
    HaltSound(track);
    EXPECT_EQ(IsSoundPlaying(track), 0);
    EXPECT_TRUE(Silent(headless::PullSamples(track, 3000 * kFrameBytes)));
    StartSound(track, PlayLooped, 0);
    EXPECT_EQ(IsSoundPlaying(track), 1);
    EXPECT_EQ(FirstDifference(PullInPieces(track, 5000 * kFrameBytes), part(7000, 5000)), "");
    // From the start again.
    StartSound(track, PlayLooped, 1);
    EXPECT_EQ(FirstDifference(PullInPieces(track, 4000 * kFrameBytes), part(0, 4000)), "");
    // A play that is not looped ends with its file, and sounds no more.
    HaltSound(track);
    StartSound(track, PlayInBackground, 1);
    const std::vector<std::uint8_t> once = PullInPieces(track, whole.size() + 2000 * kFrameBytes);
    EXPECT_EQ(FirstDifference({once.begin(), once.begin() + static_cast<long>(whole.size())}, whole), "");
    EXPECT_TRUE(Silent({once.begin() + static_cast<long>(whole.size()), once.end()}));
    EXPECT_EQ(IsSoundPlaying(track), 0);
  }
}

// A track's file is read when it first plays, not at its load: entering a
// scenario loads all its tracks, and plays one. A file that changes between
// the two plays as it is at the first play.
TEST_F(Sound, ATracksFileIsReadAtItsFirstPlay) {
  for (const Codec& codec : kCodecs) {
    if (*codec.command == 0) continue;
    SCOPED_TRACE(codec.extension);
    const std::string low = EncodedTone(dir, codec, 900, 220), high = EncodedTone(dir, codec, 1200, 700);
    ASSERT_NE(low, "");
    ASSERT_NE(high, "");
    const SoundHandle expected = LoadMusicFile(high.c_str(), 3);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(expected);
    ASSERT_FALSE(whole.empty());
    const std::string path = dir.File(std::string("track.") + codec.extension);
    ASSERT_TRUE(qvtest::WriteBytes(path, qvtest::ReadBytes(low)));
    const SoundHandle track = LoadMusicFile(path.c_str(), 3);
    ASSERT_GT(track, 0);
    ASSERT_TRUE(qvtest::WriteBytes(path, qvtest::ReadBytes(high)));
    ASSERT_EQ(StartSound(track, PlayInBackground, 1), 0);
    EXPECT_EQ(FirstDifference(PullInPieces(track, whole.size()), whole), "");
    // Its length, for the model of a play, is the file's as it was read.
    Sleep(1100);
    EXPECT_EQ(IsSoundPlaying(track), 1);
    Sleep(200);
    EXPECT_EQ(IsSoundPlaying(track), 0);
  }
}

// A file damaged on the way: with noise over its middle, its decoder reports
// the break there and the play stops, the rest of the viewer going on; cut
// short, the decoders see a shorter file, which plays what it has and loops
// round it, as the file decoded in full does.
TEST_F(Sound, AStreamedFileThatBreaksPartWayStopsItsPlay) {
  for (const Codec& codec : kCodecs) {
    if (*codec.command == 0) continue;
    SCOPED_TRACE(codec.extension);
    const std::string path = EncodedTone(dir, codec, 6000, 220, true);
    ASSERT_NE(path, "");
    const std::string bytes = qvtest::ReadBytes(path);
    ASSERT_GT(bytes.size(), 20000u);
    const SoundHandle intact = LoadMusicFile(path.c_str(), 1);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(intact);
    const std::vector<std::uint8_t> firstSecond(whole.begin(), whole.begin() + 44100 * kFrameBytes);

    std::string noisy = bytes;
    std::uint32_t seed = 12345;
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + bytes.size() / 8; ++i) {
      seed = seed * 1103515245 + 12345;
      noisy[i] = static_cast<char>(seed >> 24);
    }
    const std::string noisyPath = dir.File(std::string("noisy.") + codec.extension);
    ASSERT_TRUE(qvtest::WriteBytes(noisyPath, noisy));
    const SoundHandle broken = LoadMusicFile(noisyPath.c_str(), 3);
    ASSERT_GT(broken, 0);  // its headers are whole
    ASSERT_EQ(StartSound(broken, PlayLooped, 1), 0);
    const std::vector<std::uint8_t> pulled = PullInPieces(broken, whole.size() * 2);
    EXPECT_EQ(IsSoundPlaying(broken), 0);
    EXPECT_EQ(FirstDifference({pulled.begin(), pulled.begin() + static_cast<long>(firstSecond.size())}, firstSecond),
              "");
    EXPECT_TRUE(Silent({pulled.begin() + static_cast<long>(whole.size()), pulled.end()}));
    // Another track still plays.
    ASSERT_EQ(StartSound(intact, PlayLooped, 1), 0);
    EXPECT_EQ(FirstDifference(PullInPieces(intact, firstSecond.size()), firstSecond), "");

    const std::string cutPath = dir.File(std::string("cut.") + codec.extension);
    ASSERT_TRUE(qvtest::WriteBytes(cutPath, bytes.substr(0, bytes.size() * 3 / 5)));
    const SoundHandle cut = LoadMusicFile(cutPath.c_str(), 3);
    ASSERT_GT(cut, 0);
    const std::vector<std::uint8_t> shorter = headless::DecodedSamples(cut);
    EXPECT_GT(shorter.size(), whole.size() / 3);
    EXPECT_LT(shorter.size(), whole.size());
    ASSERT_EQ(StartSound(cut, PlayLooped, 1), 0);
    std::vector<std::uint8_t> twice = shorter;
    twice.insert(twice.end(), shorter.begin(), shorter.end());
    EXPECT_EQ(FirstDifference(PullInPieces(cut, twice.size()), twice), "");
    EXPECT_EQ(IsSoundPlaying(cut), 1);
  }
}

// A looped WAV in an archive, stored as it is or compressed (each open of a
// compressed file decodes it whole): its play goes back to the samples' start
// in the file it has open, and the file is opened once whatever the number of
// rounds. The ADPCM file has a chunk between its format and its samples.
namespace {

int opens = 0;
Stream (*realOpen)(const char*, int, int, int) = nullptr;
Stream CountingOpen(const char* path, int useCache, int blockRead, int async) {
  ++opens;
  return realOpen(path, useCache, blockRead, async);
}

// Counts the opens of the file access while it lives.
struct OpenCounter {
  OpenCounter() {
    opens = 0;
    realOpen = fileAccessTable.open;
    fileAccessTable.open = CountingOpen;
  }
  ~OpenCounter() { fileAccessTable.open = realOpen; }
};

}  // namespace

TEST_F(Sound, ALoopedArchivedWavGoesRoundWithoutOpeningItsFileAgain) {
  using qvtest::dxapack::Storage;
  SetArchiveKey("Pw7rnzdKe");  // the packer's
  const Codec encodings[] = {kCodecs[0], kWavEncodings[1], kWavEncodings[6]};
  int packed = 0;  // an archive once opened stays open: each is new
  for (const Codec& codec : encodings) {
    const std::string path = EncodedTone(dir, codec, 1300);
    ASSERT_NE(path, "") << codec.command;
    const SoundHandle plain = LoadMusicFile(path.c_str(), 1);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(plain);
    ASSERT_GT(whole.size(), 44100u * kFrameBytes);
    for (Storage storage : {Storage::Raw, Storage::Lz, Storage::Huffman, Storage::LzHuffman}) {
      SCOPED_TRACE(std::string(codec.command) + " storage " + std::to_string(static_cast<int>(storage)));
      // No folder beside the archive: the track can only come from it.
      const std::string archive = dir.File("packed" + std::to_string(++packed) + ".DXA");
      ASSERT_TRUE(qvtest::dxapack::PackToFile({{"track.wav", qvtest::ReadBytes(path), storage}}, {}, archive));
      const std::string inside = archive.substr(0, archive.size() - 4) + "/track.wav";
      const SoundHandle track = LoadMusicFile(inside.c_str(), 1);
      ASSERT_GT(track, 0);
      OpenCounter counter;
      ASSERT_EQ(StartSound(track, PlayLooped, 1), 0);
      const std::vector<std::uint8_t> pulled = PullInPieces(track, whole.size() * 7 / 2);
      std::vector<std::uint8_t> expected;
      while (expected.size() < pulled.size()) expected.insert(expected.end(), whole.begin(), whole.end());
      expected.resize(pulled.size());
      EXPECT_EQ(FirstDifference(pulled, expected), "");
      EXPECT_EQ(IsSoundPlaying(track), 1);
      EXPECT_EQ(opens, 1) << "the file was opened again for a round";
      ReleaseHandle(track);
    }
  }
}

// Streamed music through the real mixer (under a display: the real platform,
// whose mixer runs on the machine's device or SDL's dummy one, which mixes
// all the same). What the mixer outputs is caught after its mix.
namespace {

struct MixCapture {
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  bool on = false;
};

void Capture(void* data, Uint8* stream, int length) {
  auto* capture = static_cast<MixCapture*>(data);
  std::lock_guard<std::mutex> lock(capture->mutex);
  if (!capture->on) return;
  const auto* samples = reinterpret_cast<const std::int16_t*>(stream);
  capture->samples.insert(capture->samples.end(), samples, samples + length / 2);
}

class RealPlatformMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) GTEST_SKIP() << "no display";
    headless::Enable(false);
    SetLogEnabled(0);
    SetWindowedMode(1);
    if (InitPlatform() != 0) GTEST_SKIP() << "the real platform did not start (a viewer running?)";
    started_ = true;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    if (rate != 44100 || format != AUDIO_S16SYS || channels != 2) GTEST_SKIP() << "the device is not 16-bit stereo";
    Mix_SetPostMix(Capture, &capture_);
  }
  void TearDown() override {
    if (started_) {
      Mix_SetPostMix(nullptr, nullptr);
      ShutdownPlatform();
    }
    headless::Enable(true);
  }

  void StartListening() {
    std::lock_guard<std::mutex> lock(capture_.mutex);
    capture_.samples.clear();
    capture_.on = true;
  }
  // Puts into `heard` what the mixer has put out since StartListening, once
  // that is `milliseconds` of sound. Counted in samples, not waited for by the
  // clock: on a busy machine the mixer's thread runs late and mixes less in
  // the same time. Only a mixer that has stopped makes it wait long; it then
  // fails, as a capture cut short would pass for silence.
  ::testing::AssertionResult StopListeningAfter(int milliseconds, std::vector<std::int16_t>* heard) {
    const std::size_t wanted = static_cast<std::size_t>(milliseconds) * 44100 / 1000 * 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(capture_.mutex);
        const bool whole = capture_.samples.size() >= wanted;
        if (whole || std::chrono::steady_clock::now() > deadline) {
          capture_.on = false;
          *heard = std::move(capture_.samples);
          capture_.samples.clear();
          if (!whole) {
            return ::testing::AssertionFailure()
                   << "the mixer put out " << heard->size() * 1000 / 44100 / 2 << " ms of sound in 30 s, not the "
                   << milliseconds << " ms listened for (has it stopped?)";
          }
          heard->resize(wanted);
          return ::testing::AssertionSuccess();
        }
      }
      Sleep(5);
    }
  }
  // The mixer's next `milliseconds` of output.
  ::testing::AssertionResult Listen(int milliseconds, std::vector<std::int16_t>* heard) {
    StartListening();
    return StopListeningAfter(milliseconds, heard);
  }
  // The loudness of the mixer's next `milliseconds` of output.
  ::testing::AssertionResult ListenLoudness(int milliseconds, double* loudness) {
    std::vector<std::int16_t> heard;
    ::testing::AssertionResult whole = Listen(milliseconds, &heard);
    *loudness = Loudness(heard);
    return whole;
  }

  static double Loudness(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t v : samples) sum += static_cast<double>(v) * v;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
  }

  qvtest::Scratch dir;
  MixCapture capture_;
  bool started_ = false;
};

}  // namespace

TEST_F(RealPlatformMusic, StreamedTracksSoundThroughTheMixer) {
  const Codec& ogg = kCodecs[2];
  const std::string low = EncodedTone(dir, ogg, 1500, 220), high = EncodedTone(dir, ogg, 1100, 700);
  ASSERT_NE(low, "");
  ASSERT_NE(high, "");
  const SoundHandle first = LoadMusicFile(low.c_str(), 3), second = LoadMusicFile(high.c_str(), 3);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  const std::vector<std::uint8_t> whole = headless::DecodedSamples(first);
  ASSERT_FALSE(whole.empty());

  // One track at full volume: the mix is its samples, from its first one on.
  StartListening();
  ASSERT_EQ(StartSound(first, PlayLooped, 1), 0);
  SetSoundVolume(255, first);
  std::vector<std::int16_t> heard;
  ASSERT_TRUE(StopListeningAfter(400, &heard));
  std::vector<std::int16_t> track(whole.size() / 2);
  std::memcpy(track.data(), whole.data(), track.size() * 2);
  const auto firstSound = [](const std::vector<std::int16_t>& v) {
    return std::find_if(v.begin(), v.end(), [](std::int16_t s) { return s != 0; }) - v.begin();
  };
  const long trackStart = firstSound(track), heardStart = firstSound(heard);
  ASSERT_LT(heardStart, static_cast<long>(heard.size())) << "nothing was heard";
  const long compared = std::min<long>(static_cast<long>(heard.size()) - heardStart, 8820);
  ASSERT_GT(compared, 4410);
  EXPECT_TRUE(
      std::equal(heard.begin() + heardStart, heard.begin() + heardStart + compared, track.begin() + trackStart));

  // A second track started while the first goes on (as a new scenario track
  // replaces the player's): both sound in the mix.
  double alone = 0;
  ASSERT_TRUE(ListenLoudness(300, &alone));
  ASSERT_EQ(StartSound(second, PlayLooped, 1), 0);
  SetSoundVolume(255, second);
  Sleep(50);
  double together = 0;
  ASSERT_TRUE(ListenLoudness(300, &together));
  EXPECT_EQ(IsSoundPlaying(first), 1);
  EXPECT_EQ(IsSoundPlaying(second), 1);
  EXPECT_GT(together, alone * 1.2);
  // The first faded out: only the second is left.
  SetSoundVolume(0, first);
  Sleep(50);
  double faded = 0;
  ASSERT_TRUE(ListenLoudness(300, &faded));
  EXPECT_LT(faded, together / 1.2);
  EXPECT_GT(faded, 100.0);
  // Halted, nothing; resumed, it sounds again.
  HaltSound(second);
  HaltSound(first);
  Sleep(50);
  double halted = 0;
  ASSERT_TRUE(ListenLoudness(200, &halted));
  EXPECT_EQ(halted, 0.0);
  StartSound(second, PlayLooped, 0);
  Sleep(50);
  double resumed = 0;
  ASSERT_TRUE(ListenLoudness(200, &resumed));
  EXPECT_GT(resumed, 100.0);
  // Released while sounding: the mixer lets go of it at once.
  ReleaseHandle(second);
  ReleaseHandle(first);
  Sleep(50);
  double released = 0;
  ASSERT_TRUE(ListenLoudness(200, &released));
  EXPECT_EQ(released, 0.0);
}

// An effect loaded for later and played before any frame has decoded it:
// the mixer plays it from that call on, as one decoded at its load.
TEST_F(RealPlatformMusic, AnEffectLoadedForLaterSoundsFromItsFirstPlay) {
  const std::string path = dir.File("effect.wav");
  ASSERT_TRUE(qvtest::WriteBytes(path, qvtest::SquareWavBytes(1000)));
  const SoundHandle effect = LoadSoundFileLater(path.c_str(), 3);
  ASSERT_GT(effect, 0);
  double before = 0;
  ASSERT_TRUE(ListenLoudness(100, &before));
  EXPECT_EQ(before, 0.0);
  ASSERT_EQ(StartSound(effect, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(effect), 1);
  double played = 0;
  ASSERT_TRUE(ListenLoudness(300, &played));
  EXPECT_GT(played, 1000.0);
  ReleaseHandle(effect);
}

// A long effect streams through the real mixer as a track does: it sounds
// from its first play, a halt silences it and a start not from the start
// brings it back.
TEST_F(RealPlatformMusic, ALongEffectSoundsThroughTheMixer) {
  const std::string path = dir.File("long-effect.wav");
  ASSERT_TRUE(qvtest::WriteBytes(path, qvtest::SquareWavBytes(8000)));
  const SoundHandle effect = LoadSoundFileLater(path.c_str(), 3);
  ASSERT_GT(effect, 0);
  ASSERT_TRUE(headless::SoundIsStreamed(effect));
  ASSERT_EQ(StartSound(effect, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(effect), 1);
  double played = 0;
  ASSERT_TRUE(ListenLoudness(300, &played));
  EXPECT_GT(played, 1000.0);
  ASSERT_EQ(HaltSound(effect), 0);
  EXPECT_EQ(IsSoundPlaying(effect), 0);
  Sleep(50);
  double halted = 0;
  ASSERT_TRUE(ListenLoudness(200, &halted));
  EXPECT_EQ(halted, 0.0);
  ASSERT_EQ(StartSound(effect, PlayInBackground, 0), 0);
  EXPECT_EQ(IsSoundPlaying(effect), 1);
  double resumed = 0;
  ASSERT_TRUE(ListenLoudness(300, &resumed));
  EXPECT_GT(resumed, 1000.0);
  ReleaseHandle(effect);
}

// Sound effects of any length. A short effect is decoded in full when it
// loads, as the mixer always decoded it; a long one streams as music does, so
// that neither its load nor its memory grows with its length; a file whose
// head promises what no sound is recorded at does not load.
namespace {

// The mixer's own decoding of a file in full, as effects were always decoded.
std::vector<std::uint8_t> MixerDecoding(const std::string& path) {
  const std::string bytes = qvtest::ReadBytes(path);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!chunk) return {};
  std::vector<std::uint8_t> samples(chunk->abuf, chunk->abuf + chunk->alen);
  Mix_FreeChunk(chunk);
  return samples;
}

// The tone's formats for effects: each codec, the other WAV encodings, and
// stereo files at 44.1 and 48 kHz (the mono 22.05 kHz tone converted first).
std::vector<Codec> EffectCodecs() {
  std::vector<Codec> codecs(std::begin(kCodecs), std::end(kCodecs));
  codecs.insert(codecs.end(), std::begin(kWavEncodings), std::end(kWavEncodings));
  codecs.push_back({"wav", "sox IN -r 44100 -c 2 OUT"});
  codecs.push_back({"wav", "sox IN -r 48000 -c 2 OUT"});
  codecs.push_back({"ogg", "sox IN -r 44100 -c 2 -t wav - | oggenc -Q -q 5 -o OUT -"});
  codecs.push_back({"ogg", "sox IN -r 48000 -c 2 -t wav - | oggenc -Q -q 1 -o OUT -"});
  codecs.push_back({"opus", "sox IN -r 44100 -c 2 -t wav - | opusenc --quiet --bitrate 96 - OUT"});
  codecs.push_back({"mp3", "sox IN -r 44100 -c 2 -t wav - | lame --quiet -b 128 - OUT"});
  codecs.push_back({"mp3", "sox IN -r 48000 -c 2 -t wav - | lame --quiet -b 96 - OUT"});
  // The mixer reads these too; nothing streams them.
  codecs.push_back({"flac", "sox IN OUT"});
  codecs.push_back({"flac", "sox IN -r 44100 -c 2 OUT"});
  codecs.push_back({"aiff", "sox IN OUT"});
  return codecs;
}

}  // namespace

TEST_F(Sound, AShortEffectIsTheMixersDecodingSampleForSample) {
  for (const Codec& codec : EffectCodecs()) {
    for (int ms : {40, 1300, 2900}) {
      SCOPED_TRACE(std::string(codec.extension) + " " + codec.command + ", " + std::to_string(ms) + " ms");
      const std::string path = EncodedTone(dir, codec, ms);
      ASSERT_NE(path, "") << "encoder missing";
      const std::vector<std::uint8_t> expected = MixerDecoding(path);
      ASSERT_FALSE(expected.empty());
      for (bool later : {false, true}) {
        const SoundHandle effect = later ? LoadSoundFileLater(path.c_str(), 3) : LoadSoundFile(path.c_str(), 3, -1);
        ASSERT_GT(effect, 0);
        EXPECT_FALSE(headless::SoundIsStreamed(effect));
        EXPECT_EQ(FirstDifference(headless::DecodedSamples(effect), expected), "");
        ReleaseHandle(effect);
      }
    }
  }
}

// Longer than a few seconds, an effect streams: the samples its plays give
// are those its file decodes to as a track, and it loads from a frame or at
// its first use alike.
TEST_F(Sound, ALongEffectStreamsAsATrackDoes) {
  std::vector<Codec> codecs(std::begin(kCodecs), std::end(kCodecs));
  codecs.push_back(kWavEncodings[5]);
  for (const Codec& codec : codecs) {
    for (int ms : {3300, 20000}) {
      SCOPED_TRACE(std::string(codec.extension) + " " + codec.command + ", " + std::to_string(ms) + " ms");
      const std::string path = EncodedTone(dir, codec, ms, 220, true);
      ASSERT_NE(path, "") << "encoder missing";
      const SoundHandle track = LoadMusicFile(path.c_str(), 3);
      const std::vector<std::uint8_t> whole = headless::DecodedSamples(track);
      ASSERT_GT(whole.size(), 3u * 44100 * kFrameBytes);
      for (bool later : {false, true}) {
        const SoundHandle effect = later ? LoadSoundFileLater(path.c_str(), 3) : LoadSoundFile(path.c_str(), 3, -1);
        ASSERT_GT(effect, 0);
        if (later) ClearDrawTarget(nullptr);  // a frame reads it
        EXPECT_TRUE(headless::SoundIsStreamed(effect));
        ASSERT_EQ(StartSound(effect, PlayInBackground, 1), 0);
        const std::vector<std::uint8_t> once = PullInPieces(effect, whole.size() + 2000 * kFrameBytes);
        EXPECT_EQ(FirstDifference({once.begin(), once.begin() + static_cast<long>(whole.size())}, whole), "");
        EXPECT_TRUE(Silent({once.begin() + static_cast<long>(whole.size()), once.end()}));
        EXPECT_EQ(IsSoundPlaying(effect), 0);
        ReleaseHandle(effect);
      }
    }
  }
}

// A WAV file whose header gives a rate no sound is recorded at: the mixer
// converted its samples to the device's rate, 100 KB at 1 Hz into gigabytes.
// It does not load, as a track of it does not; a rate of 1000 Hz and more
// loads, and a data chunk that claims more than the file holds is cut at the
// file's end.
TEST_F(Sound, AWavEffectOfAnUnrecordedRateDoesNotLoad) {
  auto wav = [](std::uint32_t rate, int channels, std::uint32_t frames, std::uint32_t claimed = 0) {
    const std::uint32_t dataBytes = frames * 2u * static_cast<std::uint32_t>(channels);
    std::string bytes = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(20, '\0') + "data" +
                        std::string(4, '\0') + std::string(dataBytes, '\0');
    auto put = [&bytes](std::size_t at, std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(4, static_cast<std::uint32_t>(bytes.size() - 8), 4);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, static_cast<std::uint32_t>(channels), 2);
    put(24, rate, 4);
    put(28, rate * 2u * static_cast<std::uint32_t>(channels), 4);
    put(32, 2u * static_cast<std::uint32_t>(channels), 2);
    put(34, 16, 2);
    put(40, claimed ? claimed : dataBytes, 4);
    for (std::uint32_t i = 0; i < dataBytes / 2; ++i) put(44 + 2 * i, (i / 20) % 2 ? 3000 : 0xF448, 2);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
  };
  const Case cases[] = {
      {"1 Hz, 2 channels, 100 KB", wav(1, 2, 25000), false},
      {"999 Hz", wav(999, 1, 1000), false},
      {"1000 Hz", wav(1000, 1, 1000), true},
      {"22050 Hz, a data chunk claiming 4 GB", wav(22050, 2, 22050, 0xFFFFFFF0u), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("effect.wav");
    ASSERT_TRUE(qvtest::WriteBytes(path, c.bytes));
    const SoundHandle now = LoadSoundFile(path.c_str(), 3, -1);
    const SoundHandle later = LoadSoundFileLater(path.c_str(), 3);
    ASSERT_GT(later, 0);
    ClearDrawTarget(nullptr);
    if (!c.loads) {
      EXPECT_EQ(now, -1);
      EXPECT_EQ(StartSound(later, PlayInBackground, 1), -1);
      EXPECT_EQ(IsSoundPlaying(later), -1);
      continue;
    }
    ASSERT_GT(now, 0);
    EXPECT_EQ(headless::DecodedSamples(now), MixerDecoding(path));
    EXPECT_EQ(StartSound(later, PlayInBackground, 1), 0);
    EXPECT_EQ(IsSoundPlaying(later), 1);
    ReleaseHandle(now);
    ReleaseHandle(later);
  }
}

// A streamed effect plays as a decoded one: play buffers whose plays overlap,
// the oldest cut in on when all sound, looped and one-shot plays, a halt that
// keeps the place and a start that resumes it, its volume, and the model of
// its plays on the virtual clock.
TEST_F(Sound, AStreamedEffectKeepsEveryBehaviourOfAnEffect) {
  const Codec codecs[] = {kCodecs[0], kCodecs[2], kCodecs[3]};
  for (const Codec& codec : codecs) {
    SCOPED_TRACE(std::string(codec.extension));
    const std::string path = EncodedTone(dir, codec, 5000);
    ASSERT_NE(path, "") << "encoder missing";
    const SoundHandle track = LoadMusicFile(path.c_str(), 1);
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(track);
    ASSERT_GT(whole.size(), 12000u * kFrameBytes);
    // The length a play lasts on the virtual clock: the one the headers tell.
    ASSERT_EQ(StartSound(track, PlayInBackground, 1), 0);
    Sleep(60000);
    const int lengthMs = headless::SoundPositionMs(track);
    ASSERT_NEAR(lengthMs, 5000, 30);
    auto part = [&](std::size_t fromFrame, std::size_t frames) {
      return std::vector<std::uint8_t>(whole.begin() + static_cast<long>(fromFrame * kFrameBytes),
                                       whole.begin() + static_cast<long>((fromFrame + frames) * kFrameBytes));
    };
    const SoundHandle effect = LoadSoundFileLater(path.c_str(), 2);
    ASSERT_GT(effect, 0);
    ASSERT_TRUE(headless::SoundIsStreamed(effect));
    headless::ClearSounds();

    // One-shot: it ends with its file.
    ASSERT_EQ(StartSound(effect, PlayInBackground, 1), 0);
    EXPECT_EQ(IsSoundPlaying(effect), 1);
    Sleep(1000);
    EXPECT_EQ(headless::SoundPositionMs(effect), 1000);
    // A second play overlaps the first in the other buffer.
    ASSERT_EQ(StartSound(effect, PlayInBackground, 1), 0);
    EXPECT_EQ(headless::SoundPositionMs(effect), 0);
    Sleep(lengthMs - 500);  // the first has ended, the second sounds on
    EXPECT_EQ(IsSoundPlaying(effect), 1);
    Sleep(600);
    EXPECT_EQ(IsSoundPlaying(effect), 0);
    EXPECT_EQ(headless::SoundPositionMs(effect), lengthMs);

    // Both buffers busy: the oldest play is cut and starts again.
    StartSound(effect, PlayInBackground, 1);
    Sleep(100);
    StartSound(effect, PlayInBackground, 1);
    Sleep(100);
    StartSound(effect, PlayInBackground, 1);
    EXPECT_EQ(headless::SoundPositionMs(effect), 0);
    EXPECT_EQ(FirstDifference(PullInPieces(effect, 3000 * kFrameBytes), part(0, 3000)), "");

    // Halted, it keeps its place, and a start not from the start resumes it.
    StartSound(effect, PlayLooped, 1);
    EXPECT_EQ(FirstDifference(PullInPieces(effect, 7000 * kFrameBytes), part(0, 7000)), "");
    Sleep(700);
    EXPECT_EQ(HaltSound(effect), 0);
    EXPECT_EQ(IsSoundPlaying(effect), 0);
    EXPECT_TRUE(Silent(headless::PullSamples(effect, 2000 * kFrameBytes)));
    Sleep(3000);
    EXPECT_EQ(headless::SoundPositionMs(effect), 700);
    EXPECT_EQ(StartSound(effect, PlayLooped, 0), 0);
    EXPECT_EQ(IsSoundPlaying(effect), 1);
    EXPECT_EQ(FirstDifference(PullInPieces(effect, 5000 * kFrameBytes), part(7000, 5000)), "");
    // Looped, it goes round its file and on.
    Sleep(lengthMs * 3);
    EXPECT_EQ(IsSoundPlaying(effect), 1);
    EXPECT_EQ(headless::SoundPositionMs(effect), 700);

    // Its volume, kept for its plays.
    EXPECT_EQ(SetSoundVolume(128, effect), 0);
    bool recorded = false;
    for (const headless::SoundRecord& r : headless::Sounds())
      recorded |= r.kind == headless::SoundRecord::Volume && r.handle == effect && r.value == 128;
    EXPECT_TRUE(recorded);
    ReleaseHandle(effect);
    EXPECT_EQ(IsSoundPlaying(effect), -1);
  }
}

// FLAC, AIFF and MIDI files, which the mixer reads and nothing here streams,
// load when their bytes show at most 10 seconds of sound, before any decoding. A
// FLAC frame of silence takes a few bytes for thousands of samples: an hour
// of it in a small file does not load, nor an AIFF whose header promises
// more than its file holds or a rate no sound is recorded at, nor MIDI events
// that span more. Tracker modules tell no length short of playing them
// through (one that jumps back is rendered without end): they do not load.
TEST_F(Sound, OtherKindsOfEffectLoadOnlyWhenTheirBytesBoundThem) {
  struct Case {
    const char* name;
    std::string command;  // OUT stands for the file; "" for the bytes below
    std::string bytes;
    bool loads;
  };
  auto aiff = [](std::uint32_t claimedFrames, std::uint16_t exponent, std::uint32_t frames) {
    std::string comm = std::string("\0\1", 2);  // one channel
    for (int i = 3; i >= 0; --i) comm += static_cast<char>(claimedFrames >> (8 * i));
    comm += std::string("\0\x10", 2);  // 16 bits
    comm += static_cast<char>(exponent >> 8);
    comm += static_cast<char>(exponent & 0xFF);
    comm += std::string("\xAC\x44", 2) + std::string(6, '\0');  // 44100 at 2^15, otherwise scaled
    const std::string data(frames * 2, '\x10');
    const std::uint32_t ssndSize = static_cast<std::uint32_t>(8 + data.size());
    std::string ssnd = "SSND";
    for (int i = 3; i >= 0; --i) ssnd += static_cast<char>(ssndSize >> (8 * i));
    ssnd += std::string(8, '\0') + data;
    std::string body = std::string("AIFFCOMM") + std::string("\0\0\0\x12", 4) + comm + ssnd;
    std::string form = "FORM";
    for (int i = 3; i >= 0; --i) form += static_cast<char>(body.size() >> (8 * i));
    return form + body;
  };
  // A tracker module of one pattern playing a square wave, which ends, or
  // jumps back to its start at its last row.
  auto module = [](bool jumpsBack) {
    std::string m = std::string("loop") + std::string(16, '\0');
    m += std::string(22, '\0') + std::string("\x03\xE8\0\x40\0\0\0\1", 8);  // 1000 words, volume 64
    for (int i = 1; i < 31; ++i) m += std::string(22, '\0') + std::string("\0\0\0\0\0\0\0\1", 8);
    m += std::string("\x01\x7F", 2) + std::string(128, '\0') + "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    pattern.replace(0, 4, "\x01\xAC\x10\0", 4);
    if (jumpsBack) pattern[(63 * 4 + 1) * 4 + 2] = 0x0B;
    m += pattern;
    for (int i = 0; i < 2000; ++i) m += static_cast<char>((i / 20) % 2 ? 0x40 : 0xC0);
    return m;
  };
  const std::string beat("MThd\0\0\0\x06\0\0\0\1\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x40\x60\x80\x3C\x40\0\xFF\x2F\0", 34);
  const Case cases[] = {
      {"FLAC, 9 seconds", "sox -n -r 22050 -c 1 -b 16 OUT synth 9 sine 440 vol 0.2", "", true},
      {"FLAC, 12 seconds", "sox -n -r 22050 -c 1 -b 16 OUT synth 12 sine 440 vol 0.2", "", false},
      {"FLAC, an hour of silence", "sox -n -r 8000 -c 1 -b 16 OUT trim 0 3600", "", false},
      {"AIFF, 44.1 kHz, as long as its samples", "", aiff(20000, 16398, 20000), true},
      {"AIFF whose header promises more than its file holds", "", aiff(0x7FFFFFF0u, 16398, 20000), false},
      {"AIFF at 2.7 Hz", "", aiff(20000, 16384, 20000), false},
      {"MIDI, a beat", "", beat, true},
      {"tracker module that ends", "", module(false), false},
      {"tracker module that jumps back to its start", "", module(true), false},
      {"MIDI, a note held for days", "", std::string("MThd\0\0\0\x06\0\0\0\1\0\x60MTrk\0\0\0\x0C\0\x90\x3C\x40\x83\xFF\xFF\x7F\x80\x3C\x40\0", 34), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("other" + std::to_string(++n) + (c.command.empty() ? ".bin" : ".flac"));
    if (c.command.empty()) ASSERT_TRUE(qvtest::WriteBytes(path, c.bytes));
    else ASSERT_EQ(std::system((Replace(c.command, "OUT", "'" + path + "'") + " >/dev/null 2>&1").c_str()), 0);
    const SoundHandle effect = LoadSoundFile(path.c_str(), 3, -1);
    if (!c.loads) {
      EXPECT_EQ(effect, -1);
      continue;
    }
    ASSERT_GT(effect, 0);
    EXPECT_FALSE(headless::SoundIsStreamed(effect));
    EXPECT_EQ(FirstDifference(headless::DecodedSamples(effect), MixerDecoding(path)), "");
    ReleaseHandle(effect);
  }
  // Each file cut short anywhere in its first bytes, where its headers are
  // read: it loads or not, and nothing is read past its end.
  for (int k = 1; k <= n; ++k) {
    const std::string path = dir.File("other" + std::to_string(k) + (k <= 3 ? ".flac" : ".bin"));
    const std::string bytes = qvtest::ReadBytes(path);
    const std::string cut = dir.File("cut" + std::string(k <= 3 ? ".flac" : ".bin"));
    for (std::size_t size = 0; size < std::min<std::size_t>(bytes.size(), 300); ++size) {
      ASSERT_TRUE(qvtest::WriteBytes(cut, bytes.substr(0, size)));
      ReleaseHandle(LoadSoundFile(cut.c_str(), 1, -1));
    }
  }
}
