// Entering the sample's episode with its sound effect 2 (Shower.wav) replaced
// by a long or hostile file, as a new user would try it: the sample's own
// effect; 3 minutes of noise in Ogg Vorbis q3 (a music track used as an
// effect); 1 hour of silence in Opus at 6 kbit/s; and a 100 KB PCM WAV whose
// header says 1 sample a second and 2 channels. Each variant runs in a fresh
// process: the entry, then the episode's first 10 seconds of frames (60 a
// second on the virtual clock, the effects decoded a frame each as the viewer
// decodes them), effect 2 played as "<snd>" plays it, halted a second later
// as the pause halts it, resumed a second after that, and 8 more seconds;
// printed are the longest frame after the entry (on the wall clock and in the
// main thread's processor time) and which frame it was, the resident memory
// in the episode at the end and the peak, and the frames that read effect 2,
// play it and resume it. Three runs each (or as many as asked): min / median /
// max.
//
//   build/tests/bench_LongEffects [runs]
//
// The files are made with Debian's encoders (sox, oggenc, opusenc) the first
// time and kept under the system's temporary folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Figures.h"
#include "Resident.h"
#include "field/Episode.h"
#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/ProgramState.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/SoundEffects.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "shell/SituationState.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

struct Variant {
  const char* name;  // the cached folder's
  const char* what;
  const char* file;  // effect 2's file name in the list
};

const Variant kVariants[] = {
    {"own", "the sample's own (Shower.wav)", "Shower.wav"},
    {"vorbis-noise-180s", "3 min noise, Ogg Vorbis q3", "Shower.ogg"},
    {"opus-silence-1h", "1 h silence, Opus 6 kbit/s", "Shower.opus"},
    {"wav-1hz", "PCM WAV, header 1 Hz 2 channels", "Shower.wav"},
};

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// 100 KB of a quiet square wave in a PCM WAV whose header says 1 Hz, 2 channels.
bool WriteOneHertzWav(const fs::path& path) {
  const std::uint32_t dataBytes = 100000;
  std::string b = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string(20, '\0') + "data" + std::string(4, '\0');
  auto put = [&b](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  put(4, 36 + dataBytes, 4);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 2, 2);
  put(24, 1, 4);
  put(28, 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  put(40, dataBytes, 4);
  for (std::uint32_t i = 0; i < dataBytes / 2; ++i) {
    const std::uint16_t v = (i / 40) % 2 ? 2000 : static_cast<std::uint16_t>(-2000);
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  }
  std::ofstream out(path, std::ios::binary);
  out << b;
  return static_cast<bool>(out);
}

// The sample scenario's folder (scenarios/RainyAfternoon, from the working
// directory) copied with effect 2 replaced by the variant's file; "" when a
// step fails.
std::string VariantScenario(const Variant& v) {
  const fs::path source = fs::absolute("scenarios/RainyAfternoon");
  const fs::path cache = fs::temp_directory_path() / "qv-bench-effects" / v.name / "RainyAfternoon";
  if (fs::exists(cache / "Sound" / "SoundFileList.txt")) return cache.string();
  std::error_code error;
  fs::remove_all(cache, error);
  fs::create_directories(cache.parent_path());
  const fs::path building = cache.string() + ".part";
  fs::remove_all(building, error);
  fs::copy(source, building, fs::copy_options::recursive, error);
  if (error) return "";
  const fs::path sound = building / "Sound";
  const std::string name = v.name;
  bool made = true;
  if (name == "vorbis-noise-180s") {
    fs::remove(sound / "Shower.wav");
    made = Run("sox -n -r 44100 -c 2 -b 16 -t wav - synth 180 whitenoise vol 0.5 | oggenc -Q -q 3 -o " +
               Quoted(sound / v.file) + " -");
  } else if (name == "opus-silence-1h") {
    fs::remove(sound / "Shower.wav");
    made = Run("sox -n -r 48000 -c 1 -b 16 -t wav - trim 0 3600 | opusenc --quiet --bitrate 6 - " +
               Quoted(sound / v.file));
  } else if (name == "wav-1hz") {
    made = WriteOneHertzWav(sound / v.file);
  }
  if (!made) return "";
  if (std::string(v.file) != "Shower.wav") {
    std::ifstream in(sound / "SoundFileList.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("2,Shower.wav");
    if (at == std::string::npos) return "";
    text.replace(at, 12, std::string("2,") + v.file);
    in.close();
    std::ofstream(sound / "SoundFileList.txt", std::ios::binary) << text;
  }
  fs::rename(building, cache, error);
  return error ? "" : cache.string();
}

struct Outcome {
  bool ok = false;
  double longestMs = 0, longestCpuMs = 0;
  int longestAt = 0, frames = 0;  // the frame of the longest (wall clock), counted from the entry's
  double readingMs = 0;            // frame 2, whose start reads effect 2 (the list's second)
  double playMs = 0, resumeMs = 0;  // the frames of its first play and of its resume
  long residentKb = 0, peakKb = 0;
  long long effectFileBytes = 0;
};

// Runs `frames` frames of the field as the frame loop runs them (the frame
// begins with ClearDrawTarget, where the platform reads and decodes what was
// loaded for later), 16 ms apart on the virtual clock, and widens the longest
// frame seen. `first`, when given, runs inside the first frame's timing, as a
// script command would, and that frame's time goes to `firstMs`.
void RunFrames(gStateField& field, int frames, Outcome& o, const std::function<void()>& first = {},
               double* firstMs = nullptr) {
  for (int frame = 0; frame < frames; ++frame) {
    const auto start = qvbench::Clock::now();
    const double cpuStart = qvbench::ThreadCpuMs();
    // The viewer keeps no record of its draws; the headless platform's go
    // each frame, as the frame loop's would.
    headless::ClearDraws();
    qvtest::Press({});
    ClearDrawTarget(nullptr);
    if (frame == 0 && first) first();
    qvtest::RunFrame(field);
    PresentFrame();
    const double ms = qvbench::MsSince(start);
    ++o.frames;
    if (o.frames == 2) o.readingMs = ms;
    if (frame == 0 && firstMs) *firstMs = ms;
    if (ms > o.longestMs) {
      o.longestMs = ms;
      o.longestAt = o.frames;
    }
    o.longestCpuMs = std::max(o.longestCpuMs, qvbench::ThreadCpuMs() - cpuStart);
    headless::AdvanceClock(16);
  }
}

// The measurement, in the child process.
Outcome Measure(const std::string& folder) {
  Outcome o;
  std::optional<qvtest::ScreenWorld> world;
  world.emplace();
  fs::create_directory_symlink(folder, "Data/ScenarioData/RainyAfternoon");
  std::ofstream("Data/ScenarioData/RainyAfternoon.txt");
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
  PrepareFieldManager();
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  if (catalogue.scenarioCount != 1 || !PublishChosenScenario(catalogue, 0)) return o;
  LoadNodeData();
  fieldManager.costumeId = 1;
  fieldManager.startSection = 0;
  gStateField field{MakeFieldPauseState};
  fieldEntryKey = statekey::FieldLoad;
  ClearDrawTarget(nullptr);
  field.OnEnter();
  qvtest::Press({});
  qvtest::RunFrame(field);  // the entry's frame, not counted
  PresentFrame();
  headless::AdvanceClock(16);
  RunFrames(field, 600, o);
  // Effect 2 played (as "<snd>" plays it), halted a second later (as the
  // pause halts it) and played again from where it stopped.
  const auto it = soundEffects.find(2);
  const SoundHandle effect = it != soundEffects.end() ? it->second : -1;
  RunFrames(field, 60, o, [] { PlaySoundEffect(2); }, &o.playMs);
  RunFrames(field, 60, o, [effect] { HaltSound(effect); });
  RunFrames(field, 480, o, [effect] { StartSound(effect, PlayInBackground, 0); }, &o.resumeMs);
  o.residentKb = qvbench::ResidentKb();
  o.ok = true;
  return o;
}

Outcome MeasureInChild(const std::string& folder) {
  Outcome o;
  int ends[2];
  if (pipe(ends) != 0) return o;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return o;
  if (child == 0) {
    close(ends[0]);
    const Outcome r = Measure(folder);
    const bool sent = write(ends[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(ends[1]);
  Outcome got;
  const bool heard = read(ends[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  close(ends[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child && heard) {
    o = got;
    o.peakKb = usage.ru_maxrss;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("| effect 2 | file | longest frame after the entry, ms (wall) | same, main thread's CPU ms | "
              "resident in the episode, MB | vs the sample's own, MB | peak resident, MB | longest frame's number | "
              "frame reading effect 2, ms | its first play's frame, ms | its resume's frame, ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
  double baseMb = -1;
  for (const Variant& v : kVariants) {
    const std::string folder = VariantScenario(v);
    if (folder.empty()) {
      std::printf("| %s | could not be made (sox, oggenc, opusenc) | | | | | |\n", v.what);
      continue;
    }
    std::vector<double> wall, cpu, resident, peak, at, reading, play, resume;
    for (int r = 0; r < runs; ++r) {
      const Outcome o = MeasureInChild(folder);
      if (!o.ok) continue;
      wall.push_back(o.longestMs);
      at.push_back(o.longestAt);
      reading.push_back(o.readingMs);
      play.push_back(o.playMs);
      resume.push_back(o.resumeMs);
      cpu.push_back(o.longestCpuMs);
      resident.push_back(static_cast<double>(o.residentKb) / 1024.0);
      peak.push_back(static_cast<double>(o.peakKb) / 1024.0);
    }
    if (resident.empty()) {
      std::printf("| %s | the measuring process failed | | | | | |\n", v.what);
      continue;
    }
    const double median = qvbench::SpreadOf(resident).median;
    if (baseMb < 0) baseMb = median;
    std::error_code error;
    const auto bytes = fs::file_size(fs::path(folder) / "Sound" / v.file, error);
    std::printf("| %s | %s KB | %s | %s | %s | %+.1f | %s | %s | %s | %s | %s |\n", v.what,
                error ? "?" : qvbench::Fixed(static_cast<double>(bytes) / 1000.0, 0).c_str(),
                qvbench::Spreads(wall).c_str(), qvbench::Spreads(cpu).c_str(), qvbench::Spreads(resident).c_str(),
                median - baseMb, qvbench::Spreads(peak).c_str(), qvbench::Spreads(at, 0).c_str(),
                qvbench::Spreads(reading).c_str(), qvbench::Spreads(play).c_str(), qvbench::Spreads(resume).c_str());
    std::fflush(stdout);
  }
  return 0;
}
