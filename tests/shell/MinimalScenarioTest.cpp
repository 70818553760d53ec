// The smallest scenario the README promises: an entry in Data/ScenarioData,
// ScenarioInfo.txt with an id, SequenceFile/SequenceFileList.txt and one
// sequence file. Played through the real screens (carousel, situation screen,
// field) it is listed, its situation screen opens and its episode shows a
// one-line message; each row below takes one file away, or spoils one line the
// README warns about, and says how far the scenario then gets. The files are
// those the README prints, byte for byte: UTF-8 with a byte-order mark, CR LF.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "shell/CarouselState.h"
#include "shell/GameState.h"
#include "shell/SituationState.h"
#include "shell/StartUp.h"
#include "support/DxaPacker.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// How far a scenario gets, in the order a user meets the screens. kMessageShown
// is a message waiting for Return on a lit screen.
enum Stage { kNotListed, kListed, kSituationOpened, kEpisodeEntered, kMessageShown };

const char* const kMessage = "雨が降ってきた、傘を持ってくればよかった。";

using Files = std::map<std::string, std::vector<std::string>>;

// The files of the scenario "Shower", relative to Data/ScenarioData. The
// placeholder entry Shower.txt is empty: with the folder beside it, the
// listing turns it into the folder Shower.
Files MinimalScenario() {
  return {
      {"Shower.txt", {}},
      {"Shower/ScenarioInfo.txt", {"[ScenarioID]", "1"}},
      {"Shower/SequenceFile/SequenceFileList.txt", {"Story.txt", "<delim>"}},
      {"Shower/SequenceFile/Story.txt",
       {"[DataType]", "SeqData", "[Processing]", "<mark>,0", "<trns>,12", "<wt>,cmd",
        std::string("<sysw>,GEN,") + kMessage, "<sysw>,DEL", "<title>"}},
  };
}

// A text file as the README asks for it; an empty list is an empty file.
std::string FileBytes(const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  std::string text = "\xEF\xBB\xBF";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Whether anything of the message window's band of the screen is not black.
bool MessageBandLit() {
  for (int y = 352; y < 480; y += 2)
    for (int x = 0; x < 640; x += 2)
      if ((headless::PixelAt(x, y) & 0xFFFFFFu) != 0) return true;
  return false;
}

// Frames of one state with no key down until `done` holds; false when it
// does not within `limit` frames.
template <class Done>
bool RunUntil(StateBase& state, Done done, int limit) {
  for (int n = 0; n < limit; ++n) {
    if (done()) return true;
    ReleaseKeys();
    RunFrame(state);
  }
  return done();
}

// One frame with these keys pressed afresh.
void PressFrame(StateBase& state, std::initializer_list<int> keys) {
  Press(keys);
  RunFrame(state);
  ReleaseKeys();
}

// Installs the files (packed into Shower.DXA when asked, with no folder and no
// placeholder) and plays the scenario as a user would: Return on its card,
// Return on the tab row, Down twice to "エピソードを見る", Return; then lets
// the episode run with no key.
Stage Play(const Files& files, bool packed) {
  ScreenWorld world;
  RegisterScriptCommands();
  PrepareFieldManager();
  if (packed) {
    std::vector<dxapack::Entry> entries;
    const std::string folder = "Shower/";
    for (const auto& [path, lines] : files) {
      if (path.rfind(folder, 0) != 0) continue;
      entries.push_back({path.substr(folder.size()), FileBytes(lines)});
    }
    dxapack::Options options;
    options.keyString = QUILLVARN_ARCHIVE_KEY;
    EXPECT_TRUE(dxapack::PackToFile(entries, options, world.Path("Data/ScenarioData/Shower.DXA")));
  } else {
    for (const auto& [path, lines] : files) world.WriteBytes("Data/ScenarioData/" + path, FileBytes(lines));
  }

  mStateGame game;
  auto& carousel = *static_cast<gStateSelectScenario*>(game.Table().Find(statekey::SelectScenario));
  auto& situation = *static_cast<gStateSelectSituation*>(game.Table().Find(statekey::SelectSituation));
  auto& field = *static_cast<gStateField*>(game.Table().Find(statekey::Field));
  screenFade.brightness = 0;
  game.OnEnter();
  if (carousel.catalogue.scenarioCount != 1) return kNotListed;

  if (!RunUntil(
          carousel, [&] { return carousel.phase == 1; }, 100))
    return kListed;
  PressFrame(game, {key::Return});
  if (!RunUntil(
          game, [&] { return game.CurrentSubState() == &situation; }, 100))
    return kListed;
  if (!RunUntil(
          situation, [&] { return situation.phase == gStateSelectSituation::kTabRow; }, 100))
    return kListed;
  if (fieldManager.scenarioFolder != "Data/ScenarioData/Shower") return kListed;

  PressFrame(game, {key::Return});
  PressFrame(game, {key::Down});
  PressFrame(game, {key::Down});
  PressFrame(game, {key::Return});
  if (!RunUntil(
          game, [&] { return game.CurrentSubState() == &field; }, 100))
    return kSituationOpened;

  // The episode starts by skipping to section 0 behind a dimmed screen; the
  // message belongs to free roaming, where it waits for Return.
  const StateBase* free = field.Table().Find(statekey::FieldFree);
  if (!RunUntil(
          game, [&] { return field.CurrentSubState() == free; }, 20 * 60))
    return kEpisodeEntered;
  for (int frame = 0; frame < 240 && game.CurrentSubState() == &field; ++frame) {
    ReleaseKeys();
    headless::ClearDraws();
    RunFrame(game);
  }
  SystemMessageWindow* window = fieldManager.systemMessageWindow.get();
  const bool waiting = game.CurrentSubState() == &field && field.CurrentSubState() == free && window && window->shown &&
                       !window->finished && TextDraw(kMessage) != nullptr;
  if (!waiting) return kEpisodeEntered;
  // The episode starts black; only the story's fade brings the screen up.
  if (screenFade.brightness != 255 || TextDraw(kMessage)->brightness[0] != 255 || !MessageBandLit())
    return kEpisodeEntered;

  // Read: the window closes and "<title>" ends the viewing.
  PressFrame(game, {key::Return});
  EXPECT_TRUE(RunUntil(
      game, [&] { return game.CurrentSubState() == &situation; }, 300));
  return kMessageShown;
}

struct Case {
  const char* what;
  std::string file;                                 // relative to Data/ScenarioData
  std::optional<std::vector<std::string>> content;  // nullopt: the file is removed
  bool packed;
  Stage expected;
};

TEST(MinimalScenario, EachFileOfTheSmallestSetIsNeeded) {
  const std::string story = "Shower/SequenceFile/Story.txt";
  const std::vector<Case> cases = {
      {"the smallest set", "", {}, false, kMessageShown},
      {"the same files in Shower.DXA alone", "", {}, true, kMessageShown},
      {"no placeholder entry beside the folder", "Shower.txt", std::nullopt, false, kNotListed},
      {"no ScenarioInfo.txt", "Shower/ScenarioInfo.txt", std::nullopt, false, kNotListed},
      {"ScenarioInfo.txt without [ScenarioID]", "Shower/ScenarioInfo.txt",
       std::vector<std::string>{"[Version]", "1,0,0"}, false, kNotListed},
      {"no SequenceFileList.txt", "Shower/SequenceFile/SequenceFileList.txt", std::nullopt, false, kEpisodeEntered},
      {"no sequence file", story, std::nullopt, false, kEpisodeEntered},
      {"a sequence file without its [DataType]", story,
       std::vector<std::string>{"[Processing]", "<mark>,0", std::string("<sysw>,GEN,") + kMessage}, false,
       kEpisodeEntered},
      // A comma ends the field: four fields where "<sysw>" takes three.
      {"a message with an ASCII comma", story,
       std::vector<std::string>{"[DataType]", "SeqData", "[Processing]", "<mark>,0", "<trns>,12", "<wt>,cmd",
                                "<sysw>,GEN,雨が降ってきた,傘を持ってくればよかった。"},
       false, kEpisodeEntered},
      // The message waits for Return, but in a black window.
      {"a story without its fade in", story,
       std::vector<std::string>{"[DataType]", "SeqData", "[Processing]", "<mark>,0",
                                std::string("<sysw>,GEN,") + kMessage, "<sysw>,DEL", "<title>"},
       false, kEpisodeEntered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = MinimalScenario();
    if (!c.file.empty()) {
      if (c.content) files[c.file] = *c.content;
      else files.erase(c.file);
    }
    EXPECT_EQ(Play(files, c.packed), c.expected);
  }
}

}  // namespace
