// gStateSelectSituation (3200): prepares a viewing of the chosen scenario. The
// Episode tab offers a costume, a start section on the section graph and
// "エピソードを見る"; the Photo tab a costume (the gallery page) and "写真を見る".
#pragma once

#include <map>
#include <string>

#include "framework/StateBase.h"
#include "platform/Platform.h"

// Program-wide memories of the screen (0 at start).
extern int situationPhaseMemory;  // the phase the screen goes to after its fade-in
extern int situationTabMemory;    // the tab on entry
extern int situationModeMemory;   // the menu mode on entry
// 1 when last entered from the carousel without a gallery visit since; it
// chooses the mask drawn during the fade-in.
extern unsigned char situationFromScenarioSelect;

// Back to the start-up values (tests).
void ResetSituationMemories();

// The most costumes the screen offers, in ascending id: each one's picture is
// decoded as the screen is entered, so a costume list of megabytes would hold
// it for minutes; a hand-written scenario has a few costumes. The costumes
// past them are not offered.
constexpr int kMaxCostumes = 256;

struct CostumeSlot {
  std::string name;
  ImageHandle image = -1;
};

class gStateSelectSituation : public StateBase {
 public:
  // Loads the screen's fixed images.
  gStateSelectSituation();

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  // The branch picture and the costume pictures of the chosen scenario (at
  // most kMaxCostumes).
  void LoadCostumeList();
  // Moves sectionCursor with the arrow keys (the first that fires).
  void MoveSectionCursor();
  void DrawEpisodeTab();
  void DrawPhotoTab();
  void DrawCostumePanel();
  void DrawSectionGraph();

  // Whether section n of the chosen scenario is reached (n taken mod 32).
  static bool SectionReached(int n);

  // The values of phase, mode, tab, exitChoice and menuCursor below (and of
  // the memories above): plain ints, so that the memories and tests hold them.
  enum Phase : int { kFadingIn = 0, kTabRow = 1, kMenu = 2, kFadingOut = 3 };
  enum Mode : int { kItemList = 0, kCostume = 1, kSection = 2 };  // in the menu
  enum Tab : int { kEpisodeTab = 0, kPhotoTab = 1 };
  enum Exit : int { kExitEpisode = 0, kExitGallery = 1, kExitCarousel = 2 };
  // The menu's items: the costume, the section (Episode tab only) and the
  // viewing ("エピソードを見る" or "写真を見る").
  enum Item : int { kItemCostume = 0, kItemSection = 1, kItemView = 2 };

  int phase = kFadingIn;
  int mode = kItemList;
  int tab = kEpisodeTab;
  int exitChoice = kExitEpisode;
  ImageHandle windowImage = -1;
  ImageHandle spannerIconImage = -1;
  ImageHandle episodeWindowImage = -1;
  ImageHandle photoWindowImage = -1;
  ImageHandle branchImage = 0;
  ImageHandle nodeImage = -1;
  ImageHandle nodeOffImage = -1;
  ImageHandle selectedNodeImage = -1;
  ImageHandle nodeCursorImage = -1;
  ImageHandle episodeWindowMaskImage = -1;
  ImageHandle photoWindowMaskImage = -1;
  ImageHandle costumeMaskImage = -1;
  ImageHandle photoCostumeMaskImage = -1;
  ImageHandle branchMaskImage = -1;
  ImageHandle tabMaskImage = -1;
  ImageHandle costumeCursorImage = -1;
  ImageHandle branchCursorImage = -1;
  ImageHandle gameCursorImage = -1;
  ImageHandle galleryCursorImage = -1;
  ImageHandle leftArrowImage = -1;
  ImageHandle rightArrowImage = -1;
  ImageHandle leftArrowOffImage = -1;
  ImageHandle rightArrowOffImage = -1;
  ImageHandle noCaptureImage = -1;
  int menuCursor = kItemCostume, menuCursorMax = kItemView, menuCursorMin = kItemCostume;
  int costumeCursor = 0, costumeCursorMax = 2147483647, costumeCursorMin = -2147483647 - 1;
  int photoCostumeCursor = 0, photoCostumeCursorMax = 2147483647, photoCostumeCursorMin = -2147483647 - 1;
  int sectionCursor = 0;
  int chosenSection = 0;
  unsigned char startEpisode = 0;
  unsigned char openGallery = 0;
  unsigned char goBack = 0;
  std::map<int, CostumeSlot> costumeList;

 private:
  void StartFadeOut();
};
