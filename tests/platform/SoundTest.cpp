// Sound on the headless platform: plays modelled on the virtual clock, halted
// plays resuming where they stopped, play buffers, and the volume curve.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/SoundVolume.h"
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

TEST_F(Sound, MusicDecodedInTheBackgroundIsTheMixersOwnDecoding) {
  // MP3 at the device's rate and at a rate it must be converted from; a WAV
  // takes the ordinary way.
  for (const char* path : {"Data/SystemFiles/BGM/朝露喫煙所.mp3", "scenarios/RainyAfternoon/BGM/Komorebi.mp3",
                           "Data/SystemFiles/Sound/ButtonEnter.wav"}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(qvtest::ReadBytes(path).empty());
    const SoundHandle direct = LoadSoundFile(path, 3, -1);
    const SoundHandle background = LoadSoundFileInBackground(path, 3);
    ASSERT_GT(direct, 0);
    ASSERT_GT(background, 0);
    EXPECT_EQ(headless::PathOf(background), path);
    const std::vector<std::uint8_t> expected = headless::DecodedSamples(direct);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(headless::DecodedSamples(background) == expected);
  }
  // Started at once after loading, the sound plays, and as long as the other.
  const char* path = "scenarios/RainyAfternoon/BGM/Hurry.mp3";
  const SoundHandle direct = LoadSoundFile(path, 3, -1);
  const SoundHandle background = LoadSoundFileInBackground(path, 3);
  ASSERT_EQ(StartSound(background, PlayInBackground, 1), 0);
  ASSERT_EQ(StartSound(direct, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(background), 1);
  Sleep(600000);
  EXPECT_EQ(headless::SoundPositionMs(background), headless::SoundPositionMs(direct));
  EXPECT_GT(headless::SoundPositionMs(background), 10000);
}

TEST_F(Sound, APrefetchedFileIsTakenOverByItsLoad) {
  const char* first = "scenarios/RainyAfternoon/BGM/Komorebi.mp3";
  const char* unused = "scenarios/RainyAfternoon/BGM/Shower.mp3";
  PrefetchSoundFile(first);
  PrefetchSoundFile(unused);
  PrefetchSoundFile("scenarios/RainyAfternoon/BGM/absent.mp3");
  const int live = headless::LiveSoundCount();
  EXPECT_EQ(live, 0);  // no handle until the load
  const SoundHandle direct = LoadSoundFile(first, 3, -1);
  const SoundHandle taken = LoadSoundFileInBackground(first, 3);
  ASSERT_GT(taken, direct);
  EXPECT_EQ(headless::PathOf(taken), first);
  EXPECT_TRUE(headless::DecodedSamples(taken) == headless::DecodedSamples(direct));
  DropPrefetchedSounds();
  EXPECT_EQ(headless::LiveSoundCount(), 2);
  // A load after the drop reads the file itself.
  const SoundHandle later = LoadSoundFileInBackground(unused, 3);
  EXPECT_FALSE(headless::DecodedSamples(later).empty());
}

// Music is decoded on a worker while the main thread loads other sounds, so
// once the platform has started, sample conversions must be buildable on
// several threads at once. Each round is a fresh process, where SDL has built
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

TEST_F(Sound, MusicThatDoesNotDecodeInTheBackgroundPlaysNothing) {
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("tag.mp3"), "ID3 and no audio at all"));
  EXPECT_EQ(LoadSoundFileInBackground(dir.File("missing.mp3").c_str(), 3), -1);
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.wav"), "RIFF....WAVEnonsense"));
  EXPECT_EQ(LoadSoundFileInBackground(dir.File("garbage.wav").c_str(), 3), -1);  // decoded at once
  // Read, so loaded; it does not decode, so its first start releases it.
  const SoundHandle tag = LoadSoundFileInBackground(dir.File("tag.mp3").c_str(), 3);
  ASSERT_GT(tag, 0);
  EXPECT_EQ(StartSound(tag, PlayLooped, 1), -1);
  EXPECT_EQ(IsSoundPlaying(tag), -1);
  EXPECT_EQ(headless::PathOf(tag), "");
  // Released before its decoding was taken: nothing is left behind.
  const int before = headless::LiveSoundCount();
  const SoundHandle dropped = LoadSoundFileInBackground("scenarios/RainyAfternoon/BGM/Shower.mp3", 3);
  ASSERT_GT(dropped, 0);
  ReleaseHandle(dropped);
  EXPECT_EQ(headless::LiveSoundCount(), before);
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
