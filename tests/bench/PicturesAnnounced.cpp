// Large pictures that the running scenes say they show further on, played
// through the field as a reader plays them, on the headless platform from the
// repository root. Each case is a small scenario folder written at the start
// (its pictures generated once per machine under the temporary folder, as
// PNGs: "smooth", a gradient in a small file, and "noisy", per-pixel noise in
// a large one), entered from the situation screen as a user enters it (the
// screen shown for half a second, Return, Down, Down, Return, its fade-out),
// and played with every frame paced at 60 a second by the frame loop's own
// pacer, so that the image decoders get the real time they get in the viewer.
// Every viewing runs in a fresh process (this program started again), so that
// the memory of one does not blur the next.
//
//   bench_PicturesAnnounced [--case=NAME[,NAME...]] [--runs=N] [--leads=A,B,C]
//
// The cases (all by default):
//   announced4  a scene waits four seconds, then shows four different 4096 x
//               4096 pictures one second apart in one layer (the list names
//               them in that order); noisy and smooth. The largest decoded
//               bytes held before the first show and from it on, the resident
//               set (mean and largest over the play) beside the same scenario
//               with the shows taken out (its waits and list kept), the
//               main-thread decodes and the longest frame after the entry.
//   eight       eight objects each run a sequence that waits about four
//               seconds, all eight saying what they show, then shows four
//               different noisy 1920 x 1440 pictures a second apart, each in
//               its own layer (32 pictures). The same figures.
//   pause       a scene says a noisy 4096 x 4096 picture three seconds ahead,
//               not the list's next (two small pictures before it in the list
//               are never shown); the reader opens the pause menu with Escape
//               eight frames before the show, keeps it open 2.5 s, closes it
//               with Escape. The show frame's main-thread time and decodes,
//               with and without the pause.
//   underway    a picture whose decoding a decoder has begun when it is drawn:
//               (a) a noisy 4096 x 4096 picture said one second before its show;
//               (b) a smooth 4096 x 4096 picture shown a third time, another
//               4096 x 4096 picture shown before each of its second and third
//               shows (so it is dropped), said as many frames before its
//               show as reading its file takes at a megabyte a frame (the
//               rate of the next pictures' reading) and half of its decoding
//               in place, so that the show falls in the middle of the
//               decoding; (c) the same with a noisy
//               1920 x 1440 picture. The show frame's main-thread wall and
//               processor ms, and the decoder's stage just before the frame,
//               beside the same file loaded in place on the main thread
//               (LoadImageFile: read and decode, what a draw does that finds
//               nothing decoded).
//   reshow      a scene that opens on a picture shown before, not said ahead
//               and dropped since (a 4096 x 4096 picture shown between took
//               the whole budget), by size: the show frame's main-thread ms,
//               beside the file loaded in place.
//
// --runs=N repeats the timed viewings of pause, underway and reshow N times
// (by default 3, 5 and 3); the memory cases are played once. --leads pins the
// frames that underway's (a), (b) and (c) say their picture ahead of its show
// (0 or left out: the default, printed with the figures), for comparing runs.
// Each case prints the machine's load average at its start and its end. Lines
// are table rows:
//   | case | variant | figure | value |
// Times are of the main thread: "ms" on the wall clock, "cpu ms" its own
// processor time (what a busy machine does not stretch).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "Figures.h"
#include "ManyPictures.h"
#include "Resident.h"
#include "field/Episode.h"
#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "shell/FrameLoop.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SituationState.h"
#include "support/Frames.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;
using namespace qvbench;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// ---------------------------------------------------------------------------
// Pictures, made once per machine

enum class Kind { Smooth, Noisy };

struct Picture {
  Kind kind;
  int w, h;
  std::uint32_t seed;
};

std::string KindName(Kind kind) { return kind == Kind::Smooth ? "smooth" : "noisy"; }

std::string FileName(const Picture& p) {
  return KindName(p.kind) + "-" + std::to_string(p.w) + "x" + std::to_string(p.h) + "-" + std::to_string(p.seed) +
         ".png";
}

fs::path CacheFolder() {
  return fs::temp_directory_path() / ("quillvarn-bench-pictures-announced-" + std::to_string(getuid()));
}

fs::path PicturePath(const Picture& p) { return CacheFolder() / FileName(p); }

// A gradient over the whole picture, shifted by the seed: neighbouring pixels
// differ by a step or none, so its file is small.
bool SmoothPng(const std::string& path, int w, int h, std::uint32_t seed) {
  return qvtest::WritePng(path, w, h, [=](int x, int y) {
    const std::uint32_t r =
        (static_cast<std::uint32_t>(x) * 255u / static_cast<std::uint32_t>(std::max(1, w - 1)) + seed * 53u) & 255u;
    const std::uint32_t g =
        (static_cast<std::uint32_t>(y) * 255u / static_cast<std::uint32_t>(std::max(1, h - 1)) + seed * 97u) & 255u;
    const std::uint32_t b =
        (static_cast<std::uint32_t>(x + y) * 255u / static_cast<std::uint32_t>(std::max(1, w + h - 2)) + seed * 29u) &
        255u;
    return 0xFF000000u | r << 16 | g << 8 | b;
  });
}

// Makes the pictures not made yet, a few at a time; each is written under a
// passing name and renamed when whole, so a broken run leaves no half file.
bool MakePictures(const std::vector<Picture>& wanted) {
  std::error_code ec;
  fs::create_directories(CacheFolder(), ec);
  std::vector<std::function<bool()>> makers;
  std::vector<std::string> seen;
  for (const Picture& p : wanted) {
    const std::string name = FileName(p);
    if (std::find(seen.begin(), seen.end(), name) != seen.end() || fs::exists(PicturePath(p))) continue;
    seen.push_back(name);
    makers.push_back(qvbench::detail::CachedPicture(PicturePath(p), [p](const std::string& path) {
      return p.kind == Kind::Smooth ? SmoothPng(path, p.w, p.h, p.seed)
                                    : qvbench::detail::NoisyPng(path, p.w, p.h, p.seed);
    }));
  }
  if (makers.empty()) return true;
  std::fprintf(stderr, "making %zu pictures under %s (once per machine)...\n", makers.size(),
               CacheFolder().string().c_str());
  return qvbench::detail::MakeAll(makers);
}

double FileMiB(const Picture& p) {
  std::error_code ec;
  const auto size = fs::file_size(PicturePath(p), ec);
  return ec ? -1 : static_cast<double>(size) / kMiB;
}

// The pictures of the cases. The files of the noisy 4096 x 4096 ones are about 55 MiB.
Picture Noisy(int w, int h, std::uint32_t seed) { return {Kind::Noisy, w, h, seed}; }
Picture Smooth(int w, int h, std::uint32_t seed) { return {Kind::Smooth, w, h, seed}; }
Picture Large(Kind kind, std::uint32_t seed) { return {kind, 4096, 4096, seed}; }
// Two small pictures that lists name first and no scene shows: the list's
// next picture is never the one a scene says.
const Picture kFillers[2] = {Smooth(640, 480, 1), Smooth(640, 480, 2)};
// Smooth 4096 x 4096 pictures: while one is shown, it takes the whole budget.
Picture Between(int k) { return Smooth(4096, 4096, static_cast<std::uint32_t>(1 + k)); }
Picture EightPicture(int object, int k) { return Noisy(1920, 1440, static_cast<std::uint32_t>(1 + object * 4 + k)); }
Picture PausePicture() { return Noisy(4096, 4096, 1); }
Picture UnderwayPicture(char variant) {
  return variant == 'a' ? Noisy(4096, 4096, 2) : variant == 'b' ? Smooth(4096, 4096, 5) : Noisy(1920, 1440, 100);
}
const int kReshowSizes[5][2] = {{640, 480}, {1280, 960}, {1920, 1440}, {2880, 2160}, {4096, 4096}};
Picture ReshowPicture(Kind kind, int size) {
  return {kind, kReshowSizes[size][0], kReshowSizes[size][1], static_cast<std::uint32_t>(kind == Kind::Noisy ? 3 : 6)};
}

// ---------------------------------------------------------------------------
// Scenario folders

struct SequenceFile {
  std::string name;
  bool parallel = false;
  std::vector<std::string> conditions;
  std::vector<std::string> lines;
};

struct ObjectGroup {
  int objectId = -1;  // -1: no object file (object 0)
  std::vector<SequenceFile> sequences;
};

struct ScenarioSpec {
  std::vector<std::pair<int, Picture>> listed;  // id, picture, in the list's order
  std::vector<ObjectGroup> groups;
};

// A text file as the sample's: UTF-8 with its byte-order mark, CR LF line ends.
bool WriteText(const fs::path& file, const std::vector<std::string>& lines) {
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) text += line + "\r\n";
  return qvtest::WriteBytes(file.string(), text);
}

bool WriteScenario(const fs::path& folder, const ScenarioSpec& spec) {
  std::error_code ec;
  fs::create_directories(folder / "SequenceFile", ec);
  fs::create_directories(folder / "Picture", ec);
  if (ec || !WriteText(folder / "ScenarioInfo.txt", {"[ScenarioID]", "0"})) return false;
  std::vector<std::string> list;
  for (const ObjectGroup& group : spec.groups) {
    if (group.objectId >= 0) {
      const std::string name = "Object" + std::to_string(group.objectId) + ".txt";
      if (!WriteText(folder / "SequenceFile" / name,
                     {"[DataType]", "ObjectData", "[ObjectID]", std::to_string(group.objectId)}))
        return false;
      list.push_back(name);
    }
    for (const SequenceFile& sequence : group.sequences) {
      std::vector<std::string> lines = {"[DataType]", "SeqData", "[Attribute]",
                                        sequence.parallel ? "parallel" : "serial", "[ActivateCondition]"};
      lines.insert(lines.end(), sequence.conditions.begin(), sequence.conditions.end());
      lines.push_back("[Processing]");
      lines.insert(lines.end(), sequence.lines.begin(), sequence.lines.end());
      if (!WriteText(folder / "SequenceFile" / sequence.name, lines)) return false;
      list.push_back(sequence.name);
    }
    list.push_back("<delim>");
  }
  if (!WriteText(folder / "SequenceFile/SequenceFileList.txt", list)) return false;
  std::vector<std::string> pictureLines;
  for (const auto& [id, picture] : spec.listed) {
    const fs::path target = folder / "Picture" / FileName(picture);
    if (!fs::exists(target)) {
      fs::create_hard_link(PicturePath(picture), target, ec);
      if (ec) fs::copy_file(PicturePath(picture), target, ec);
      if (ec) return false;
    }
    pictureLines.push_back(std::to_string(id) + "," + FileName(picture));
  }
  return WriteText(folder / "Picture/PictureList.txt", pictureLines);
}

// The story's first lines: it runs once (var0), marks section 0 (the start
// skip ends there at once) and fades the screen in, as every scenario must.
SequenceFile Story(std::vector<std::string> lines) {
  SequenceFile story{"Story.txt", false, {"var0==0"}, {"<var>,var0=1", "<mark>,0", "<trns>,12", "<wt>,cmd"}};
  story.lines.insert(story.lines.end(), lines.begin(), lines.end());
  return story;
}

std::string Show(int id, int layer = 1, int x = 0, int y = 0) {
  return "<pct>,GEN," + std::to_string(id) + "," + std::to_string(layer) + "," + std::to_string(x) + "," +
         std::to_string(y);
}
std::string Wait(int frames) { return "<wt>," + std::to_string(frames); }

// Variables the scripts set for the player: the scene's start, and the end of
// what is measured.
constexpr int kSceneStartVar = 2, kDoneVar = 99;

// ---------------------------------------------------------------------------
// The viewer, headless, with one scenario installed

class Viewer {
 public:
  explicit Viewer(const fs::path& folder) {
    world_.emplace();
    fs::create_directory_symlink(folder, "Data/ScenarioData/Case");
    std::ofstream("Data/ScenarioData/Case.txt");  // the placeholder entry that lists the folder
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    ScenarioCatalogue catalogue;
    catalogue.EnumerateScenarios();
    ok_ = catalogue.scenarioCount == 1 && PublishChosenScenario(catalogue, 0);
    if (ok_) ReleaseHandle(catalogue.infoById.begin()->second.imageHandle);  // the carousel's card
  }
  bool ok() const { return ok_; }

 private:
  std::optional<qvtest::ScreenWorld> world_;
  bool ok_ = false;
};

struct FrameStat {
  double ms = 0, cpuMs = 0;
  int decodes = 0;
};

// Runs states as the frame loop does, paced at 60 frames a second by its
// pacer on the wall clock: the keys of the frame, the schedule of the images
// (ClearDrawTarget, where every frame begins), the pacing sleep, the states.
// The time of a frame is the main thread's work in it, the sleep left out.
class Pacing {
 public:
  FrameStat Frame(StateBase& state, const std::vector<int>& keys, const std::function<void()>& beforeStates = {}) {
    qvtest::ReleaseKeys();  // as read from the keyboard: the latches act as with a real key
    for (int k : keys) qvtest::SetKeyState(k, true);
    FrameStat stat;
    const int decodes0 = headless::MainThreadImageDecodes();
    auto t0 = Clock::now();
    double c0 = ThreadCpuMs();
    ClearDrawTarget(nullptr);
    stat.ms = MsSince(t0);
    stat.cpuMs = ThreadCpuMs() - c0;
    const int wait = pacer_.WaitBefore(Now());
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    headless::AdvanceClock(frames_++ % 3 == 2 ? 16 : 17);
    headless::ClearDraws();
    if (beforeStates) beforeStates();
    t0 = Clock::now();
    c0 = ThreadCpuMs();
    answer_ = qvtest::RunFrame(state);
    stat.ms += MsSince(t0);
    stat.cpuMs += ThreadCpuMs() - c0;
    stat.decodes = headless::MainThreadImageDecodes() - decodes0;
    pacer_.AfterStates(Now());
    return stat;
  }
  int answer() const { return answer_; }

 private:
  int Now() const { return static_cast<int>(MsSince(origin_)); }
  Clock::time_point origin_ = Clock::now();
  FramePacer pacer_;
  int frames_ = 0;
  int answer_ = 0;
};

struct ShowEvent {
  int frame, layer, id;
};

// What one viewing gave, frame by frame from the field's first frame (0).
struct Play {
  bool ok = false;
  double enterMs = 0, enterCpuMs = 0;  // the field's OnEnter, before its first frame
  std::vector<FrameStat> frames;
  std::vector<std::size_t> decoded;            // after each frame
  std::vector<int> stageBefore;                // of the watched picture, just before the states ran (-9: none)
  std::vector<bool> paused;                    // the pause menu ran after the frame
  std::vector<std::pair<int, long>> resident;  // (frame, kB)
  std::vector<ShowEvent> shows;
  std::size_t situationDecodedMax = 0;
  int sceneStart = -1, done = -1;
};

using KeyPlan = std::function<std::vector<int>(int frame, const Play&)>;

// The pictures in the layers, layer -> picture id.
std::map<int, int> LayerPictures() {
  std::map<int, int> out;
  for (const auto& [layer, shown] : pictureLayers)
    if (const auto* picture = dynamic_cast<const PictureManage*>(shown.get())) out[layer] = picture->id;
  return out;
}

// Plays the scenario from the situation screen until the script sets the
// done variable, and 30 frames more.
Play PlayScenario(const fs::path& folder, const KeyPlan& keys, int watchId) {
  constexpr int kFrameLimit = 60 * 90;
  constexpr int kTail = 30;
  constexpr int kResidentEvery = 6;
  Play play;
  Viewer viewer(folder);
  if (!viewer.ok()) return play;
  gStateSelectSituation situation;
  gStateField field{MakeFieldPauseState};
  Pacing pacing;

  // The situation screen as from the carousel: half a second, then the tab
  // row's Return, down to "エピソードを見る", Return, and its fade-out.
  situationPhaseMemory = gStateSelectSituation::kTabRow;
  situationTabMemory = gStateSelectSituation::kEpisodeTab;
  situationModeMemory = gStateSelectSituation::kItemList;
  situation.OnEnter();
  auto situationFrame = [&](std::vector<int> down) {
    pacing.Frame(situation, down);
    play.situationDecodedMax = std::max(play.situationDecodedMax, headless::DecodedImageBytes());
    return pacing.answer();
  };
  for (int i = 0; i < 30; ++i) situationFrame({});
  for (int k : {key::Return, key::Down, key::Down, key::Return}) {
    situationFrame({k});
    situationFrame({});
  }
  int answer = statekey::SelectSituation;
  for (int i = 0; i < 120 && answer == statekey::SelectSituation; ++i) answer = situationFrame({});
  if (answer != statekey::Field) {
    std::fprintf(stderr, "the situation screen did not start the episode\n");
    return play;
  }
  // The game screen enters the field in the frame the situation screen answers.
  {
    const auto t0 = Clock::now();
    const double c0 = ThreadCpuMs();
    field.OnEnter();
    play.enterMs = MsSince(t0);
    play.enterCpuMs = ThreadCpuMs() - c0;
  }

  std::map<int, int> layers;
  for (int frame = 0; frame < kFrameLimit; ++frame) {
    const std::vector<int> down = keys ? keys(frame, play) : std::vector<int>{};
    int stage = -9;
    const FrameStat stat = pacing.Frame(field, down, [&] {
      auto it = pictures.find(watchId);
      if (watchId >= 0 && it != pictures.end() && it->second) stage = headless::ImageDecodeStage(it->second->image);
    });
    if (pacing.answer() != statekey::Field) {
      std::fprintf(stderr, "the field was left at frame %d\n", frame);
      return play;
    }
    // Outside the frame's timing.
    play.frames.push_back(stat);
    play.stageBefore.push_back(stage);
    play.decoded.push_back(headless::DecodedImageBytes());
    play.paused.push_back(fieldManager.currentFieldKey == statekey::FieldPause);
    if (frame % kResidentEvery == 0) play.resident.emplace_back(frame, qvbench::ResidentKb());
    const std::map<int, int> now = LayerPictures();
    for (const auto& [layer, id] : now) {
      auto before = layers.find(layer);
      if (before == layers.end() || before->second != id) play.shows.push_back({frame, layer, id});
    }
    layers = now;
    if (play.sceneStart < 0 && scriptVariables[kSceneStartVar] != 0) play.sceneStart = frame;
    if (play.done < 0 && scriptVariables[kDoneVar] != 0) play.done = frame;
    if (play.done >= 0 && frame >= play.done + kTail) {
      play.ok = true;
      break;
    }
  }
  if (!play.ok) std::fprintf(stderr, "the script did not reach its end\n");
  EndEpisode();
  return play;
}

// ---------------------------------------------------------------------------
// The cases' scenarios

constexpr int kPauseSceneWait = 180;  // the scene says its picture three seconds ahead
constexpr int kPauseBeforeShow = 8;   // frames of the wait left when the reader pauses
constexpr int kPauseFrames = 150;     // 2.5 s
constexpr int kKeyHeldFrames = 6;     // a key press of 100 ms
constexpr int kEightWait = 1920, kEightGap = 480;

struct Episode {
  ScenarioSpec spec;
  KeyPlan keys;
  int watchId = -1;
};

// variant: "noisy" or "smooth", then ":shows" or ":plain".
Episode Announced4(Kind kind, bool shows) {
  Episode e;
  std::vector<std::string> lines = {Wait(30), "<var>,var2=1", Wait(240)};
  for (int k = 1; k <= 4; ++k) {
    e.spec.listed.push_back({k, Large(kind, static_cast<std::uint32_t>(k))});
    if (shows) lines.push_back(Show(k));
    lines.push_back(Wait(60));
  }
  lines.push_back("<var>,var99=1");
  e.spec.groups.push_back({-1, {Story(lines)}});
  return e;
}

// The eight sequences run side by side (parallel), each once (its own
// variable). Waits of sequences that run together count in one shared count,
// each running wait adding to it every frame: with eight running, a wait of
// 1920 frames lasts about 240 (four seconds) and one of 480 about 60.
Episode Eight(bool shows) {
  Episode e;
  e.spec.groups.push_back({-1, {Story({Wait(30), "<var>,var1=1"})}});
  for (int i = 0; i < 8; ++i) {
    const std::string own = "var" + std::to_string(20 + i);
    SequenceFile sequence{
        "Eight" + std::to_string(i) + ".txt", true, {"var1==1", own + "==0"}, {"<var>," + own + "=1"}};
    if (i == 0) sequence.lines.push_back("<var>,var2=1");
    sequence.lines.push_back(Wait(kEightWait));
    for (int k = 0; k < 4; ++k) {
      const int id = 100 + i * 4 + k;
      e.spec.listed.push_back({id, EightPicture(i, k)});
      if (shows) sequence.lines.push_back(Show(id, 1 + i, (i % 4) * 160, (i / 4) * 240));
      sequence.lines.push_back(Wait(kEightGap));
    }
    if (i == 0) sequence.lines.push_back("<var>,var99=1");
    e.spec.groups.push_back({10 + i, {sequence}});
  }
  return e;
}

// A scene that starts when the story sets var1, says the picture for `lead`
// frames and shows it.
SequenceFile SceneShowing(int id, int lead) {
  return {"Scene.txt",
          false,
          {"var1==1"},
          {"<var>,var1=2", "<var>,var2=1", Wait(lead), Show(id), Wait(30), "<var>,var99=1"}};
}

Episode Pause(bool pause) {
  Episode e;
  e.spec.listed = {{1, kFillers[0]}, {2, kFillers[1]}, {3, PausePicture()}};
  e.spec.groups.push_back({-1, {Story({Wait(30), "<var>,var1=1"}), SceneShowing(3, kPauseSceneWait)}});
  e.watchId = 3;
  if (pause) {
    e.keys = [](int frame, const Play& play) {
      std::vector<int> down;
      if (play.sceneStart < 0) return down;
      const int first = play.sceneStart + kPauseSceneWait - kPauseBeforeShow;
      for (int press : {first, first + kPauseFrames})
        if (frame >= press && frame < press + kKeyHeldFrames) down.push_back(key::Escape);
      return down;
    };
  }
  return e;
}

Episode Underway(char variant, int lead) {
  Episode e;
  const Picture shown = UnderwayPicture(variant);
  e.watchId = 1;
  if (variant == 'a') {
    e.spec.listed = {{10, kFillers[0]}, {11, kFillers[1]}, {1, shown}};
    e.spec.groups.push_back({-1, {Story({Wait(30), "<var>,var1=1"}), SceneShowing(1, lead)}});
    return e;
  }
  // Shown twice with another between, then another: each of those takes the
  // whole budget while it is shown, so the picture is dropped.
  e.spec.listed = {{1, shown}};
  for (int k = 0; k < 2; ++k) e.spec.listed.push_back({2 + k, Between(k)});
  std::vector<std::string> lines = {Wait(30)};
  for (int id : {1, 2, 1, 3}) {
    lines.push_back(Show(id));
    lines.push_back(Wait(30));
  }
  lines.push_back("<var>,var1=1");
  e.spec.groups.push_back({-1, {Story(lines), SceneShowing(1, lead)}});
  return e;
}

// Each picture shown once, then the one between (which takes the whole
// budget), then scene k (k = 1..5), started by var1 == k, opens on picture k.
Episode Reshow(Kind kind) {
  Episode e;
  std::vector<std::string> lines = {Wait(30)};
  for (int k = 1; k <= 5; ++k) {
    e.spec.listed.push_back({k, ReshowPicture(kind, k - 1)});
    lines.push_back(Show(k));
    lines.push_back(Wait(20));
  }
  e.spec.listed.push_back({9, Between(0)});
  lines.insert(lines.end(), {Show(9), Wait(40), "<var>,var1=1"});
  ObjectGroup group{-1, {Story(lines)}};
  for (int k = 1; k <= 5; ++k) {
    SequenceFile scene{"Reshow" + std::to_string(k) + ".txt",
                       false,
                       {"var1==" + std::to_string(k)},
                       {Show(k), Wait(30), "<var>,var1=" + std::to_string(k + 1)}};
    if (k == 5) scene.lines.push_back("<var>,var99=1");
    group.sequences.push_back(scene);
  }
  e.spec.groups.push_back(group);
  return e;
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, by)) out.push_back(part);
  return out;
}

Kind KindOf(const std::string& name) { return name == "smooth" ? Kind::Smooth : Kind::Noisy; }

// "<case>:<variant>[:<lead>]" -> the episode.
std::optional<Episode> EpisodeFor(const std::string& what) {
  const std::vector<std::string> part = Split(what, ':');
  if (part.size() < 2) return std::nullopt;
  const std::string& name = part[0];
  if (name == "announced4" && part.size() == 3) return Announced4(KindOf(part[1]), part[2] == "shows");
  if (name == "eight") return Eight(part[1] == "shows");
  if (name == "pause") return Pause(part[1] == "pause");
  if (name == "underway" && part.size() == 3 && part[1].size() == 1)
    return Underway(part[1][0], std::atoi(part[2].c_str()));
  if (name == "reshow") return Reshow(KindOf(part[1]));
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The measuring processes: each prints "key value" lines.

void Put(const std::string& key, double value) { std::printf("%s %.6g\n", key.c_str(), value); }

int RunViewing(const std::string& what) {
  std::optional<Episode> episode = EpisodeFor(what);
  if (!episode) return 2;
  const fs::path repository = fs::current_path();
  qvtest::Scratch scratch("qv-bench-announced");
  const fs::path folder = fs::path(scratch.Path()) / "Case";
  if (!WriteScenario(folder, episode->spec)) {
    std::fprintf(stderr, "the scenario folder could not be written\n");
    return 1;
  }
  const Play play = PlayScenario(folder, episode->keys, episode->watchId);
  fs::current_path(repository);
  if (!play.ok) return 1;

  const int frames = static_cast<int>(play.frames.size());
  Put("frames", frames);
  Put("scene_start", play.sceneStart);
  Put("done", play.done);
  Put("enter_ms", play.enterMs);
  Put("enter_cpu_ms", play.enterCpuMs);
  Put("entry_frame_ms", play.frames[0].ms);
  Put("entry_frame_cpu_ms", play.frames[0].cpuMs);
  // After the entry: frames 1 on.
  int decodes = 0, longestCpu = 1, longestWall = 1;
  for (int f = 1; f < frames; ++f) {
    decodes += play.frames[f].decodes;
    if (play.frames[f].cpuMs > play.frames[longestCpu].cpuMs) longestCpu = f;
    if (play.frames[f].ms > play.frames[longestWall].ms) longestWall = f;
  }
  Put("decodes_after_entry", decodes);
  Put("longest_cpu_ms", play.frames[longestCpu].cpuMs);
  Put("longest_cpu_frame", longestCpu);
  Put("longest_ms", play.frames[longestWall].ms);
  Put("longest_ms_frame", longestWall);
  // Frames that brought a new picture into a layer, each once.
  std::vector<int> showFrames;
  for (const ShowEvent& show : play.shows) {
    if (showFrames.empty() || showFrames.back() != show.frame) showFrames.push_back(show.frame);
    Put("show_" + std::to_string(show.frame) + "_" + std::to_string(show.layer), show.id);
  }
  for (std::size_t k = 0; k < showFrames.size(); ++k) {
    const int f = showFrames[k];
    const std::string at = "showframe" + std::to_string(k + 1);
    Put(at + "_frame", f);
    Put(at + "_ms", play.frames[f].ms);
    Put(at + "_cpu_ms", play.frames[f].cpuMs);
    Put(at + "_decodes", play.frames[f].decodes);
    Put(at + "_stage", play.stageBefore[f]);
  }
  const int firstShow = showFrames.empty() ? frames : showFrames.front();
  std::size_t before = play.situationDecodedMax, from = 0, all = play.situationDecodedMax;
  for (int f = 0; f < frames; ++f) {
    std::size_t& span = f < firstShow ? before : from;
    span = std::max(span, play.decoded[f]);
    all = std::max(all, play.decoded[f]);
  }
  Put("decoded_max_before_first_show", static_cast<double>(before));
  Put("decoded_max_from_first_show", static_cast<double>(from));
  Put("decoded_max", static_cast<double>(all));
  Put("situation_decoded_max", static_cast<double>(play.situationDecodedMax));
  double sum = 0;
  long largest = 0;
  for (const auto& [frame, kb] : play.resident) {
    sum += static_cast<double>(kb);
    largest = std::max(largest, kb);
  }
  Put("rss_mean_kb", play.resident.empty() ? -1 : sum / static_cast<double>(play.resident.size()));
  Put("rss_max_kb", static_cast<double>(largest));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  Put("maxrss_kb", static_cast<double>(usage.ru_maxrss));
  // The pause: its first and last frame.
  int pauseFirst = -1, pauseLast = -1;
  for (int f = 0; f < frames; ++f)
    if (play.paused[f]) {
      if (pauseFirst < 0) pauseFirst = f;
      pauseLast = f;
    }
  Put("pause_first", pauseFirst);
  Put("pause_last", pauseLast);
  // From the frame the reader would pause in (paused or not) to 10 frames
  // after the first show: the largest frame and the decodes.
  if (play.sceneStart >= 0 && !showFrames.empty()) {
    const int start = std::min(frames - 1, play.sceneStart + kPauseSceneWait - kPauseBeforeShow);
    const int end = std::min(frames - 1, showFrames.front() + 10);
    double windowCpu = 0, windowMs = 0;
    int windowDecodes = 0;
    for (int f = start; f <= end; ++f) {
      windowCpu = std::max(windowCpu, play.frames[f].cpuMs);
      windowMs = std::max(windowMs, play.frames[f].ms);
      windowDecodes += play.frames[f].decodes;
    }
    Put("window_max_cpu_ms", windowCpu);
    Put("window_max_ms", windowMs);
    Put("window_decodes", windowDecodes);
  }
  return 0;
}

// Each file loaded in place on the main thread `times` times (read and
// decoded, as a draw does that finds nothing decoded): "<index> <ms> <cpu ms>".
int LoadInPlace(const std::string& what) {
  const std::vector<std::string> part = Split(what, ':');
  if (part.size() != 2) return 2;
  const int times = std::max(1, std::atoi(part[1].c_str()));
  const fs::path repository = fs::current_path();
  int status = 0;
  {
    qvtest::ScreenWorld world;
    int index = 0;
    for (const std::string& path : Split(part[0], ',')) {
      for (int t = 0; t < times; ++t) {
        const auto t0 = Clock::now();
        const double c0 = ThreadCpuMs();
        const ImageHandle image = LoadImageFile(path.c_str());
        const double ms = MsSince(t0), cpu = ThreadCpuMs() - c0;
        if (image <= 0) status = 1;
        ReleaseHandle(image);
        std::printf("inplace_%d_%d %.6g %.6g\n", index, t, ms, cpu);
      }
      ++index;
    }
  }
  fs::current_path(repository);
  return status;
}

// ---------------------------------------------------------------------------
// The report

using Figures = std::map<std::string, double>;

std::string Self() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = 0;
  return self;
}

// This program started again with the argument; its "key value" lines.
// An empty result when it failed.
Figures Child(const std::string& argument, std::vector<std::vector<double>>* rows = nullptr) {
  Figures figures;
  FILE* child = popen(("'" + Self() + "' '" + argument + "'").c_str(), "r");
  if (!child) return figures;
  char line[512];
  while (std::fgets(line, sizeof line, child)) {
    char key[256];
    double a = 0, b = 0;
    const int got = std::sscanf(line, "%255s %lf %lf", key, &a, &b);
    if (got >= 2) figures[key] = a;
    if (got == 3 && rows) rows->push_back({a, b});
  }
  if (pclose(child) != 0) figures.clear();
  return figures;
}

double Get(const Figures& f, const std::string& key, double otherwise = -1) {
  auto it = f.find(key);
  return it == f.end() ? otherwise : it->second;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

void Heading(const std::string& name) {
  std::printf("\n## %s (load average at start: %s)\n| case | variant | figure | value |\n|---|---|---|---|\n",
              name.c_str(), LoadAverage().c_str());
  std::fflush(stdout);
}

void Ending(const std::string& name) {
  std::printf("| %s | | load average at the end of the case | %s |\n", name.c_str(), LoadAverage().c_str());
  std::fflush(stdout);
}

void Row(const std::string& name, const std::string& variant, const std::string& figure, const std::string& value) {
  std::printf("| %s | %s | %s | %s |\n", name.c_str(), variant.c_str(), figure.c_str(), value.c_str());
  std::fflush(stdout);
}

std::string MiB(double bytes) { return Fixed(bytes / kMiB) + " MiB"; }

std::string StageName(double stage) {
  switch (static_cast<int>(stage)) {
    case 0: return "queued";
    case 1: return "decoding";
    case 2: return "decoded";
    case 3: return "not with a decoder";
    case -1: return "held drawn";
    default: return "?";
  }
}

// When frame f falls, in seconds after the first show (or the entry).
std::string AtTime(const Figures& f, double frame) {
  const double first = Get(f, "showframe1_frame", 0);
  return "frame " + Fixed(frame, 0) + " (" + Fixed((frame - first) / 60.0, 2) + " s from the first show)";
}

void ReportFailure(const std::string& name, const std::string& variant) {
  Row(name, variant, "FAILED", "the measuring process failed (see its messages above)");
}

// The figures of a memory case: the viewing with its shows and the same without.
void MemoryCase(const std::string& name, const std::string& variant, const Figures& shows, const Figures& plain,
                int showSteps) {
  if (shows.empty() || plain.empty()) return ReportFailure(name, variant);
  Row(name, variant, "largest decoded bytes held before the first show (situation screen included)",
      MiB(Get(shows, "decoded_max_before_first_show")));
  Row(name, variant, "largest decoded bytes held from the first show on",
      MiB(Get(shows, "decoded_max_from_first_show")));
  Row(name, variant, "largest decoded bytes held, the same scenario without the shows", MiB(Get(plain, "decoded_max")));
  const double meanShows = Get(shows, "rss_mean_kb") / 1024, meanPlain = Get(plain, "rss_mean_kb") / 1024;
  const double maxShows = Get(shows, "rss_max_kb") / 1024, maxPlain = Get(plain, "rss_max_kb") / 1024;
  Row(name, variant, "resident set over the play, mean (with shows / without / difference)",
      Fixed(meanShows) + " / " + Fixed(meanPlain) + " / " + Fixed(meanShows - meanPlain) + " MiB");
  Row(name, variant, "resident set over the play, largest (with shows / without / difference)",
      Fixed(maxShows) + " / " + Fixed(maxPlain) + " / " + Fixed(maxShows - maxPlain) + " MiB");
  Row(name, variant, "main-thread decodes after the entry (with shows / without)",
      Fixed(Get(shows, "decodes_after_entry"), 0) + " / " + Fixed(Get(plain, "decodes_after_entry"), 0));
  Row(name, variant, "longest frame after the entry, cpu ms",
      Fixed(Get(shows, "longest_cpu_ms")) + " at " + AtTime(shows, Get(shows, "longest_cpu_frame")));
  Row(name, variant, "longest frame after the entry, wall ms",
      Fixed(Get(shows, "longest_ms")) + " at " + AtTime(shows, Get(shows, "longest_ms_frame")));
  Row(name, variant, "longest frame after the entry without the shows, cpu / wall ms",
      Fixed(Get(plain, "longest_cpu_ms")) + " / " + Fixed(Get(plain, "longest_ms")));
  // The shows, each the frames that brought its pictures (with several
  // sequences, a show may fall on two frames next to each other).
  struct Step {
    int first = -1, last = -1, decodes = 0;
    double largestCpu = 0, largestMs = 0, sumCpu = 0;
  };
  std::vector<Step> steps;
  for (int k = 1; Get(shows, "showframe" + std::to_string(k) + "_frame") >= 0; ++k) {
    const std::string at = "showframe" + std::to_string(k);
    const int frame = static_cast<int>(Get(shows, at + "_frame"));
    if (steps.empty() || frame > steps.back().last + 5) steps.push_back({frame, frame});
    Step& step = steps.back();
    step.last = frame;
    step.decodes += static_cast<int>(Get(shows, at + "_decodes"));
    step.largestCpu = std::max(step.largestCpu, Get(shows, at + "_cpu_ms"));
    step.largestMs = std::max(step.largestMs, Get(shows, at + "_ms"));
    step.sumCpu += Get(shows, at + "_cpu_ms");
  }
  if (static_cast<int>(steps.size()) != showSteps)
    Row(name, variant, "shows seen", std::to_string(steps.size()) + " of " + std::to_string(showSteps));
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const Step& step = steps[k];
    const std::string frames =
        step.first == step.last ? "1 frame" : std::to_string(step.last - step.first + 1) + " frames";
    Row(name, variant,
        "show " + std::to_string(k + 1) + " (" + frames +
            "): largest frame cpu ms / wall ms, cpu ms of its frames, main-thread decodes",
        Fixed(step.largestCpu) + " / " + Fixed(step.largestMs) + ", " + Fixed(step.sumCpu) + ", " +
            std::to_string(step.decodes) + " (at " + Fixed((step.first - Get(shows, "scene_start")) / 60.0, 2) +
            " s after the scene's start)");
  }
}

void CaseAnnounced4() {
  Heading("announced4: four 4096 x 4096 pictures said four seconds ahead, shown a second apart");
  for (Kind kind : {Kind::Noisy, Kind::Smooth}) {
    const std::string variant = KindName(kind);
    const Figures shows = Child("--run=announced4:" + variant + ":shows");
    const Figures plain = Child("--run=announced4:" + variant + ":plain");
    MemoryCase("announced4", variant, shows, plain, 4);
  }
}

void CaseEight() {
  Heading("eight: eight sequences saying 32 noisy 1920 x 1440 pictures, four each a second apart");
  const Figures shows = Child("--run=eight:shows");
  const Figures plain = Child("--run=eight:plain");
  MemoryCase("eight", "noisy 1920x1440", shows, plain, 4);
  if (!shows.empty())
    Row("eight", "noisy 1920x1440", "all eight saying their pictures before the first show",
        Fixed((Get(shows, "showframe1_frame") - Get(shows, "scene_start")) / 60.0, 2) + " s");
}

void CasePause(int runs) {
  Heading("pause: a noisy 4096 x 4096 picture, not the list's next, said 3 s ahead; 2.5 s pause 8 frames before it");
  for (bool pause : {true, false}) {
    const std::string variant = pause ? "paused 2.5 s" : "no pause";
    std::vector<double> cpu, wall, decodes, windowCpu, windowDecodes, pausedFor;
    std::map<std::string, int> stages;
    for (int r = 0; r < runs; ++r) {
      const Figures f = Child(std::string("--run=pause:") + (pause ? "pause" : "nopause"));
      if (f.empty() || Get(f, "showframe1_frame") < 0) {
        ReportFailure("pause", variant);
        continue;
      }
      cpu.push_back(Get(f, "showframe1_cpu_ms"));
      wall.push_back(Get(f, "showframe1_ms"));
      decodes.push_back(Get(f, "showframe1_decodes"));
      windowCpu.push_back(Get(f, "window_max_cpu_ms"));
      windowDecodes.push_back(Get(f, "window_decodes"));
      if (pause) pausedFor.push_back((Get(f, "pause_last") - Get(f, "pause_first") + 1) / 60.0);
      ++stages[StageName(Get(f, "showframe1_stage"))];
    }
    std::string stageText;
    for (const auto& [stage, count] : stages)
      stageText += (stageText.empty() ? "" : ", ") + stage + " x" + std::to_string(count);
    const std::string n = " (" + std::to_string(cpu.size()) + " runs, min / median / max)";
    Row("pause", variant, "show frame, main-thread cpu ms" + n, Spreads(cpu));
    Row("pause", variant, "show frame, wall ms" + n, Spreads(wall));
    Row("pause", variant, "show frame, main-thread decodes" + n, Spreads(decodes, 0));
    Row("pause", variant, "largest frame from the pause's place to 10 frames after the show, cpu ms" + n,
        Spreads(windowCpu));
    Row("pause", variant, "main-thread decodes from the pause's place to 10 frames after the show" + n,
        Spreads(windowDecodes, 0));
    Row("pause", variant, "the picture's decoding just before the show frame", stageText);
    if (pause) Row("pause", variant, "pause menu open, s" + n, Spreads(pausedFor, 2));
  }
}

// In-place loads of the files, `times` each: per file, (wall, cpu) pairs.
std::vector<std::vector<std::pair<double, double>>> InPlace(const std::vector<Picture>& files, int times) {
  std::string list;
  for (const Picture& p : files) list += (list.empty() ? "" : ",") + PicturePath(p).string();
  std::vector<std::vector<double>> rows;
  const Figures f = Child("--inplace=" + list + ":" + std::to_string(times), &rows);
  std::vector<std::vector<std::pair<double, double>>> out(files.size());
  if (f.empty() || rows.size() != files.size() * static_cast<std::size_t>(times)) return {};
  for (std::size_t i = 0; i < rows.size(); ++i) out[i / times].push_back({rows[i][0], rows[i][1]});
  return out;
}

std::vector<double> Firsts(const std::vector<std::pair<double, double>>& v) {
  std::vector<double> out;
  for (const auto& [a, b] : v) out.push_back(a);
  return out;
}
std::vector<double> Seconds(const std::vector<std::pair<double, double>>& v) {
  std::vector<double> out;
  for (const auto& [a, b] : v) out.push_back(b);
  return out;
}

// leads: the frames each of (a), (b), (c) is said ahead of its show; 0 for
// the default.
void CaseUnderway(int runs, const std::vector<int>& leads) {
  Heading("underway: a picture whose decoding a decoder has begun when it is drawn");
  const char variants[3] = {'a', 'b', 'c'};
  std::vector<Picture> files;
  for (char v : variants) files.push_back(UnderwayPicture(v));
  const auto inPlace = InPlace(files, runs);
  if (inPlace.empty()) return ReportFailure("underway", "in place");
  const char* what[3] = {"(a) noisy 4096x4096, said about a second ahead", "(b) smooth 4096x4096, third show",
                         "(c) noisy 1920x1440, third show"};
  for (int i = 0; i < 3; ++i) {
    const Picture p = files[static_cast<std::size_t>(i)];
    const std::string variant = what[i];
    // (a) is said a second ahead. (b) and (c) are said as long ahead as
    // reading the file takes at the next pictures' rate (a megabyte a frame)
    // and half its decoding in place: the show falls in the middle of it.
    // The lead depends on this machine's decoding: --leads pins it, so that
    // runs on other code or under another load say the picture as early.
    const double decodeMs = SpreadOf(Firsts(inPlace[static_cast<std::size_t>(i)])).median;
    int lead = variants[i] == 'a' ? 60
                                  : static_cast<int>(std::ceil(FileMiB(p))) +
                                        std::max(1, static_cast<int>(std::lround(decodeMs / 2 / (1000.0 / 60))));
    if (static_cast<std::size_t>(i) < leads.size() && leads[static_cast<std::size_t>(i)] > 0)
      lead = leads[static_cast<std::size_t>(i)];
    Row("underway", variant, "file", Fixed(FileMiB(p)) + " MiB");
    Row("underway", variant, "said ahead of its show", std::to_string(lead) + " frames");
    std::vector<double> cpu, wall, decodes;
    std::map<std::string, int> stages;
    for (int r = 0; r < runs; ++r) {
      const Figures f = Child(std::string("--run=underway:") + variants[i] + ":" + std::to_string(lead));
      // (b) and (c): the third show is the last show frame.
      std::string at;
      for (int k = 1; Get(f, "showframe" + std::to_string(k) + "_frame") >= 0; ++k)
        if (Get(f, "showframe" + std::to_string(k) + "_frame") >= Get(f, "scene_start")) {
          at = "showframe" + std::to_string(k);
          break;
        }
      if (f.empty() || at.empty()) {
        ReportFailure("underway", variant);
        continue;
      }
      cpu.push_back(Get(f, at + "_cpu_ms"));
      wall.push_back(Get(f, at + "_ms"));
      decodes.push_back(Get(f, at + "_decodes"));
      ++stages[StageName(Get(f, at + "_stage"))];
    }
    std::string stageText;
    for (const auto& [stage, count] : stages)
      stageText += (stageText.empty() ? "" : ", ") + stage + " x" + std::to_string(count);
    const std::string n = " (" + std::to_string(cpu.size()) + " runs, min / median / max)";
    Row("underway", variant, "show frame, wall ms" + n, Spreads(wall));
    Row("underway", variant, "show frame, main-thread cpu ms" + n, Spreads(cpu));
    Row("underway", variant, "show frame, main-thread decodes" + n, Spreads(decodes, 0));
    Row("underway", variant, "the picture's decoding just before the show frame", stageText);
    const std::string m = " (" + std::to_string(inPlace[i].size()) + " loads, min / median / max)";
    Row("underway", variant, "in place on the main thread (LoadImageFile), wall ms" + m, Spreads(Firsts(inPlace[i])));
    Row("underway", variant, "in place on the main thread (LoadImageFile), cpu ms" + m, Spreads(Seconds(inPlace[i])));
  }
}

void CaseReshow(int runs) {
  Heading("reshow: a scene that opens on a picture shown before, not said ahead, dropped since");
  for (Kind kind : {Kind::Smooth, Kind::Noisy}) {
    std::vector<Picture> files;
    for (int s = 0; s < 5; ++s) files.push_back(ReshowPicture(kind, s));
    std::vector<std::vector<double>> cpu(5), wall(5), decodes(5);
    int ok = 0;
    for (int r = 0; r < runs; ++r) {
      const Figures f = Child("--run=reshow:" + KindName(kind));
      if (f.empty()) {
        ReportFailure("reshow", KindName(kind));
        continue;
      }
      // Each picture's last show is its scene's.
      std::map<int, int> lastShow;  // id -> frame
      for (const auto& [key, value] : f)
        if (key.rfind("show_", 0) == 0) {
          const int frame = std::atoi(key.c_str() + 5);
          const int id = static_cast<int>(value);
          lastShow[id] = std::max(lastShow.count(id) ? lastShow[id] : -1, frame);
        }
      std::map<int, std::string> frameKey;  // frame -> showframeN
      for (int k = 1; Get(f, "showframe" + std::to_string(k) + "_frame") >= 0; ++k)
        frameKey[static_cast<int>(Get(f, "showframe" + std::to_string(k) + "_frame"))] =
            "showframe" + std::to_string(k);
      bool all = true;
      for (int s = 0; s < 5; ++s) {
        auto frame = lastShow.find(s + 1);
        if (frame == lastShow.end() || !frameKey.count(frame->second)) {
          all = false;
          continue;
        }
        const std::string& at = frameKey[frame->second];
        cpu[s].push_back(Get(f, at + "_cpu_ms"));
        wall[s].push_back(Get(f, at + "_ms"));
        decodes[s].push_back(Get(f, at + "_decodes"));
      }
      if (all) ++ok;
    }
    const auto inPlace = InPlace(files, runs);
    for (int s = 0; s < 5; ++s) {
      const std::string variant = KindName(kind) + " " + std::to_string(files[s].w) + "x" + std::to_string(files[s].h);
      const std::string n = " (" + std::to_string(cpu[s].size()) + " runs, min / median / max)";
      Row("reshow", variant, "file", Fixed(FileMiB(files[s]), 2) + " MiB");
      Row("reshow", variant, "show frame, main-thread cpu ms" + n, Spreads(cpu[s]));
      Row("reshow", variant, "show frame, wall ms" + n, Spreads(wall[s]));
      Row("reshow", variant, "show frame, main-thread decodes" + n, Spreads(decodes[s], 0));
      if (!inPlace.empty())
        Row("reshow", variant, "in place on the main thread (LoadImageFile), wall / cpu ms, median",
            Fixed(SpreadOf(Firsts(inPlace[s])).median) + " / " + Fixed(SpreadOf(Seconds(inPlace[s])).median));
    }
    if (ok < runs)
      Row("reshow", KindName(kind), "runs with every show seen", std::to_string(ok) + " of " + std::to_string(runs));
  }
}

std::vector<Picture> PicturesOf(const std::string& name) {
  std::vector<Picture> out(std::begin(kFillers), std::end(kFillers));
  if (name == "announced4")
    for (Kind kind : {Kind::Noisy, Kind::Smooth})
      for (std::uint32_t k = 1; k <= 4; ++k) out.push_back(Large(kind, k));
  if (name == "eight")
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < 4; ++k) out.push_back(EightPicture(i, k));
  if (name == "pause") out.push_back(PausePicture());
  if (name == "underway") {
    for (char v : {'a', 'b', 'c'}) out.push_back(UnderwayPicture(v));
    for (int k = 0; k < 2; ++k) out.push_back(Between(k));
  }
  if (name == "reshow") {
    for (Kind kind : {Kind::Smooth, Kind::Noisy})
      for (int s = 0; s < 5; ++s) out.push_back(ReshowPicture(kind, s));
    out.push_back(Between(0));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> cases;
  int runs = 0;
  std::vector<int> leads;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--run=", 0) == 0) return RunViewing(arg.substr(6));
    if (arg.rfind("--inplace=", 0) == 0) return LoadInPlace(arg.substr(10));
    if (arg.rfind("--case=", 0) == 0) {
      for (const std::string& name : Split(arg.substr(7), ','))
        if (!name.empty()) cases.push_back(name);
    } else if (arg.rfind("--runs=", 0) == 0) {
      runs = std::atoi(arg.c_str() + 7);
    } else if (arg.rfind("--leads=", 0) == 0) {
      for (const std::string& lead : Split(arg.substr(8), ',')) leads.push_back(std::atoi(lead.c_str()));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--case=announced4,eight,pause,underway,reshow] [--runs=N] [--leads=A,B,C]\n"
                   "(from the repository root)\n",
                   argv[0]);
      return 2;
    }
  }
  const std::vector<std::string> known = {"announced4", "eight", "pause", "underway", "reshow"};
  if (cases.empty()) cases = known;
  for (const std::string& name : cases)
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      std::fprintf(stderr, "unknown case %s\n", name.c_str());
      return 2;
    }
  if (!fs::exists("Data/SystemFiles")) {
    std::fprintf(stderr, "run it from the repository root (Data/SystemFiles is not here)\n");
    return 2;
  }
  std::vector<Picture> pictures;
  for (const std::string& name : cases) {
    const std::vector<Picture> more = PicturesOf(name);
    pictures.insert(pictures.end(), more.begin(), more.end());
  }
  if (!MakePictures(pictures)) {
    std::fprintf(stderr, "the pictures could not be made under %s\n", CacheFolder().string().c_str());
    return 1;
  }
  const auto start = Clock::now();
  std::printf("# bench_PicturesAnnounced, %u cores, load average at start: %s\n", std::thread::hardware_concurrency(),
              LoadAverage().c_str());
  std::printf("\n## pictures (PNG, under %s)\n| picture | file |\n|---|---|\n", CacheFolder().string().c_str());
  std::vector<std::string> listed;
  for (const Picture& p : pictures) {
    if (std::find(listed.begin(), listed.end(), FileName(p)) != listed.end()) continue;
    listed.push_back(FileName(p));
    std::printf("| %s | %.2f MiB |\n", FileName(p).c_str(), FileMiB(p));
  }
  for (const std::string& name : cases) {
    if (name == "announced4") CaseAnnounced4();
    if (name == "eight") CaseEight();
    if (name == "pause") CasePause(runs > 0 ? runs : 3);
    if (name == "underway") CaseUnderway(runs > 0 ? runs : 5, leads);
    if (name == "reshow") CaseReshow(runs > 0 ? runs : 3);
    Ending(name);
  }
  std::printf("\n# done in %.0f s, load average at the end: %s\n", MsSince(start) / 1000, LoadAverage().c_str());
  return 0;
}
