/*
 * Runs the situation screen for the chosen scenario: an Episode tab with costume, section graph
 * and start item, and a Photo tab with costume and gallery item. OnEnter loads the costumes and
 * graph and arms a fade-in. Update then steps a phase machine: fading in, the tab row, the menu
 * (whose mode is the item list, costume editing or section editing), and a fade-out that sets one
 * exit flag. NextState turns that flag into field-manager choices, stores tab, phase and mode in
 * the file-scope memories, and returns the next state key.
 */
#include "shell/SituationState.h"

#include <cstdlib>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ResourceLoading.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/TextData.h"
#include "framework/UiSounds.h"
#include "platform/Keys.h"
#include "shell/SectionGraph.h"

// Where the screen resumes: each exit in NextState writes them, OnEnter restores tab and mode, and
// the end of the fade-in restores phase and mode.
int situationPhaseMemory = 0;
int situationTabMemory = 0;
int situationModeMemory = 0;
unsigned char situationFromScenarioSelect = 0;

void ResetSituationMemories() {
  situationPhaseMemory = 0;
  situationTabMemory = 0;
  situationModeMemory = 0;
  situationFromScenarioSelect = 0;
}

namespace {
// The clamped step of the screen's cursors: the maximum is tested first.
int Clamp(int value, int max, int min) {
  // Example: with no costumes max is -1 and min 0, and Clamp(0, -1, 0) gives -1 because 0 >= -1 is
  // tested before the minimum.
  if (value >= max) return max;
  if (value <= min) return min;
  return value;
}

unsigned int White() { return MakeColor(255, 255, 255); }
unsigned int Grey() { return MakeColor(200, 200, 200); }

ImageHandle Load(const char* name) { return LoadImageFile((std::string("Data/SystemFiles/") + name).c_str()); }
}  // namespace

gStateSelectSituation::gStateSelectSituation() {
  windowImage = Load("SelectScenarioWindow.png");
  spannerIconImage = Load("SpannerIcon.png");
  episodeWindowImage = Load("WindowPlayTypeScenario.png");
  photoWindowImage = Load("WindowPlayTypePhoto.png");
  nodeImage = Load("Node.png");
  nodeOffImage = Load("NonActiveNode.png");
  selectedNodeImage = Load("SelectedNode.png");
  nodeCursorImage = Load("NodeCursol.png");
  episodeWindowMaskImage = Load("WindowPlayTypeScenario_mask.png");
  photoWindowMaskImage = Load("WindowPlayTypePhoto_mask.png");
  costumeMaskImage = Load("MaskForCostume.png");
  photoCostumeMaskImage = Load("MaskForCostumePhoto.png");
  branchMaskImage = Load("MaskForBranch.png");
  tabMaskImage = Load("TabMask.png");
  costumeCursorImage = Load("CursolForCostume.png");
  branchCursorImage = Load("CursolForBranch.png");
  gameCursorImage = Load("CursolForGame.png");
  galleryCursorImage = Load("CursolForLib.png");
  leftArrowImage = Load("ActiveLeftCursol.png");
  rightArrowImage = Load("ActiveRightCursol.png");
  leftArrowOffImage = Load("NonActiveLeftCursol.png");
  rightArrowOffImage = Load("NonActiveRightCursol.png");
  noCaptureImage = Load("CaptureNonImage.png");
}

// Only the low five bits of n count: section 33 reads the same bit as section 1.
bool gStateSelectSituation::SectionReached(int n) { return IsSectionReached(n); }

void gStateSelectSituation::LoadCostumeList() {
  const std::string folder = AppendSlash(fieldManager.scenarioFolder);
  const std::string path = folder + "ScenarioData/Branch.png";
  fieldManager.branchImagePath = path;
  // Read anew on every entry; the previous picture is held by nothing else.
  if (branchImage > 0) ReleaseHandle(branchImage);
  branchImage = LoadImageFile(path.c_str(), 0);

  // Costumes fill consecutive slots from 0 in costumeMap's iteration order, whatever their ids,
  // stopping at kMaxCostumes.
  int i = 0;
  for (const auto& [id, entry] : fieldManager.costumeMap) {
    if (i >= kMaxCostumes) break;
    CostumeSlot& slot = costumeList[i];
    // A slot filled on an earlier entry gives up its picture first; slots past the new count keep
    // theirs, beyond the cursor's reach.
    if (slot.image > 0) ReleaseHandle(slot.image);
    slot.name = entry.name;
    slot.image = LoadImageFile((folder + entry.imageFile).c_str(), 0);
    i += 1;
  }
  costumeCursorMin = 0;
  // Both tabs get the same range: three costumes give 0 to 2, and none gives a maximum of -1,
  // which the clamp below turns into cursor -1.
  costumeCursorMax = i - 1;
  costumeCursor = Clamp(0, costumeCursorMax, costumeCursorMin);
  photoCostumeCursorMin = 0;
  photoCostumeCursorMax = i - 1;
  photoCostumeCursor = Clamp(0, photoCostumeCursorMax, photoCostumeCursorMin);
}

void gStateSelectSituation::OnEnter() {
  // A fade-in of 16 per step from the current brightness: from 0 it ends on the 16th step, where
  // 256 is clamped to 255.
  screenFade.active = 1;
  screenFade.fadeIn = 1;
  screenFade.step = 16;
  screenFade.multiplier = 1;
  // Tab and mode come back at once, so the first frames draw the remembered tab; phase waits for
  // the fade-in to end.
  mode = situationModeMemory;
  tab = situationTabMemory;
  phase = kFadingIn;
  // Cleared here, so NextState keeps returning this screen's key until a new fade-out ends.
  startEpisode = openGallery = goBack = 0;
  menuCursor = Clamp(kItemCostume, menuCursorMax, menuCursorMin);
  LoadCostumeList();
  LoadNodeData();
  // The episode starts from here, seconds from now as a user chooses: its
  // map-chip sheets and then its pictures are read and decoded meanwhile, not
  // in the frames that enter the episode, so that the first pictures are ready
  // when it shows them. Pictures are queued once; a visit to the gallery keeps
  // them.
  PrepareMapChips(fieldManager.scenarioFolder);
  QueuePicturesAhead(fieldManager.scenarioFolder);
  sectionCursor = chosenSection = fieldManager.sectionCursorMemory;
  // These clamps need the ranges LoadCostumeList set above: a costume id kept from a scenario with
  // more costumes lands on this one's last slot.
  costumeCursor = Clamp(fieldManager.costumeId, costumeCursorMax, costumeCursorMin);
  photoCostumeCursor = Clamp(fieldManager.photoCostumeId, photoCostumeCursorMax, photoCostumeCursorMin);
}

// Leaves step and multiplier as they stand: the Escape exit fades at whatever rate stands, while
// the menu exit sets 16 first.
void gStateSelectSituation::StartFadeOut() {
  screenFade.active = 1;
  screenFade.fadeIn = 0;
}

void gStateSelectSituation::MoveSectionCursor() { sectionCursor = StepSectionCursor(sectionCursor); }

void gStateSelectSituation::Update() {
  switch (phase) {
    case kFadingIn:
      StepScreenFade();
      if (screenFade.active == 0) {
        phase = situationPhaseMemory;
        mode = situationModeMemory;
      }
      break;
    case kTabRow:
      // Both arrows in one frame on the Photo tab end on Photo: Left switches to Episode, then
      // Right switches back.
      if (KeyTriggered(key::Left) && tab == kPhotoTab) {
        PlayButtonSound(buttonCursorSound);
        tab = kEpisodeTab;
      }
      if (KeyTriggered(key::Right) && tab == kEpisodeTab) {
        PlayButtonSound(buttonCursorSound);
        tab = kPhotoTab;
      }
      if (KeyTriggered(key::Return)) {
        PlayButtonSound(buttonEnterSound);
        phase = kMenu;
        // The Photo tab has no item 1 (the section); a cursor left there by
        // the Episode tab stands on the item of that row, "写真を見る".
        if (tab == kPhotoTab && menuCursor == kItemSection) menuCursor = kItemView;
      }
      // Tested after Return, so Return and Escape together skip the menu and fade out to the
      // carousel.
      if (KeyTriggered(key::Escape)) {
        PlayButtonSound(buttonBackSound);
        exitChoice = kExitCarousel;
        StartFadeOut();
        phase = kFadingOut;
      }
      break;
    case kMenu:
      if (mode == kItemList) {
        if (KeyTriggered(key::Up)) {
          if (menuCursor != menuCursorMin) PlayButtonSound(buttonCursorSound);
          menuCursor = Clamp(menuCursor - 1, menuCursorMax, menuCursorMin);
          // Example on the Photo tab: Up from the view item lands on the section item and moves on
          // to the costume item; Down from costume lands on section and moves on to view.
          if (tab == kPhotoTab && menuCursor == kItemSection) menuCursor = kItemCostume;
        }
        if (KeyTriggered(key::Down)) {
          if (menuCursor != menuCursorMax) PlayButtonSound(buttonCursorSound);
          menuCursor = Clamp(menuCursor + 1, menuCursorMax, menuCursorMin);
          if (tab == kPhotoTab && menuCursor == kItemSection) menuCursor = kItemView;
        }
        if (KeyTriggered(key::Escape)) {
          PlayButtonSound(buttonBackSound);
          phase = kTabRow;
        }
        if (KeyTriggered(key::Return)) {
          PlayButtonSound(buttonEnterSound);
          if (menuCursor == kItemCostume) {
            mode = kCostume;
          } else if (menuCursor == kItemSection) {
            mode = kSection;
          } else {
            // Any item past the section one is the tab's view item: the Episode tab leads to the
            // episode, the Photo tab to the gallery.
            exitChoice = tab == kEpisodeTab ? kExitEpisode : kExitGallery;
            screenFade.step = 16;
            screenFade.multiplier = 1;
            StartFadeOut();
            phase = kFadingOut;
          }
        }
      } else if (mode == kCostume) {
        int& cursor = tab == kEpisodeTab ? costumeCursor : photoCostumeCursor;
        const int max = tab == kEpisodeTab ? costumeCursorMax : photoCostumeCursorMax;
        const int min = tab == kEpisodeTab ? costumeCursorMin : photoCostumeCursorMin;
        if (KeyTriggered(key::Left)) {
          if (cursor != min) PlayButtonSound(buttonCursorSound);
          cursor = Clamp(cursor - 1, max, min);
        }
        if (KeyTriggered(key::Right)) {
          if (cursor != max) PlayButtonSound(buttonCursorSound);
          cursor = Clamp(cursor + 1, max, min);
        }
        if (KeyTriggered(key::Escape)) {
          PlayButtonSound(buttonBackSound);
          mode = kItemList;
        }
        // Return and Escape both keep the cursor where it is: the costume chosen is the cursor
        // itself, which NextState copies.
        if (KeyTriggered(key::Return)) {
          PlayButtonSound(buttonEnterSound);
          mode = kItemList;
        }
      } else if (mode == kSection) {
        // The cursor moves over every node, reached or not; only Return checks the reached bit.
        MoveSectionCursor();
        if (KeyTriggered(key::Escape)) {
          PlayButtonSound(buttonBackSound);
          mode = kItemList;
        }
        if (KeyTriggered(key::Return)) {
          // An unreached section sounds the error and leaves chosenSection as it was; Escape
          // likewise keeps the old choice while the cursor stays where it moved.
          if (SectionReached(sectionCursor)) {
            chosenSection = sectionCursor;
            PlayButtonSound(buttonEnterSound);
            mode = kItemList;
          } else {
            PlayButtonSound(buttonErrorSound);
          }
        }
      }
      break;
    case kFadingOut:
      StepScreenFade();
      // The flag set here stays set until the next OnEnter, so NextState sees it on every call
      // from here on.
      if (screenFade.active == 0) {
        if (exitChoice == kExitEpisode) {
          startEpisode = 1;
        } else if (exitChoice == kExitGallery) {
          openGallery = 1;
        } else if (exitChoice == kExitCarousel) {
          goBack = 1;
        }
      }
      break;
    default: break;
  }
}

void gStateSelectSituation::DrawCostumePanel() {
  const int cursor = tab == kEpisodeTab ? costumeCursor : photoCostumeCursor;
  const int max = tab == kEpisodeTab ? costumeCursorMax : photoCostumeCursorMax;
  // A position that holds no costume shows none (no entry is made for it).
  auto slot = costumeList.find(cursor);
  if (slot != costumeList.end()) {
    DrawFormattedText(130, 145, White(), fontHandles[kFont18], slot->second.name.c_str());
    DrawImageStretched(300, 113, 354, 193, slot->second.image, 1);
  }
  DrawImage(90, 150, leftArrowImage, 1);
  DrawImage(210, 150, rightArrowImage, 1);
  // The inactive arrows are drawn over the active ones at the ends: one costume puts cursor 0 at
  // max 0, so both show inactive.
  if (cursor == 0) DrawImage(90, 150, leftArrowOffImage, 1);
  if (cursor == max) DrawImage(210, 150, rightArrowOffImage, 1);
}

void gStateSelectSituation::DrawSectionGraph() {
  DrawImage(66, 205, branchImage, 1);
  // Each node of the graph takes one of two pictures by its reached bit, drawn over the scenario's
  // branch picture.
  for (const auto& [id, node] : sectionNodes)
    DrawImage(node.x, node.y, SectionReached(id) ? nodeImage : nodeOffImage, 1);
  // Markers are drawn only on sections the graph holds.
  if (const SectionNode* at = FindSectionNode(sectionCursor)) DrawImage(at->x - 2, at->y - 2, nodeCursorImage, 1);
  // The cursor marker sits 2 pixels up and left of its node; the chosen marker is drawn at the
  // node itself, after it.
  if (const SectionNode* at = FindSectionNode(chosenSection)) DrawImage(at->x, at->y, selectedNodeImage, 1);

  // A cursor off the graph shows the details of a default node, with its reached state still read
  // from the bit.
  static const SectionNode kEmptyNode;
  const SectionNode* node = FindSectionNode(sectionCursor);
  if (!node) node = &kEmptyNode;
  DrawSectionDetails(*node, SectionReached(sectionCursor), fontHandles[kFont14], noCaptureImage);
}

namespace {
// The panel is covered by the tab's window mask in the tab row, while fading
// in from the carousel and while fading out back to it.
bool WholePanelMasked(int phase, int exitChoice) {
  using S = gStateSelectSituation;
  return phase == S::kTabRow || (phase == S::kFadingIn && situationFromScenarioSelect == 1) ||
         (phase == S::kFadingOut && exitChoice == S::kExitCarousel);
}
}  // namespace

void gStateSelectSituation::DrawEpisodeTab() {
  DrawCostumePanel();
  DrawSectionGraph();
  DrawFormattedText(72, 70, White(), fontHandles[kFont20], "Episode");
  DrawFormattedText(200, 70, Grey(), fontHandles[kFont20], "Photo");
  DrawFormattedText(82, 105, White(), fontHandles[kFont14], "Costume");
  DrawFormattedText(83, 199, White(), fontHandles[kFont14], "Section");
  DrawFormattedText(390, 434, White(), fontHandles[kFont18], "エピソードを見る");
  if (phase == kMenu && mode == kItemList) {
    if (menuCursor == kItemCostume) DrawImage(63, 109, costumeCursorImage, 1);
    if (menuCursor == kItemSection) DrawImage(63, 203, branchCursorImage, 1);
    if (menuCursor == kItemView) DrawImage(377, 428, gameCursorImage, 1);
  }
  if (WholePanelMasked(phase, exitChoice)) {
    DrawImage(57, 63, episodeWindowMaskImage, 1);
    return;
  }
  // Otherwise the tab mask is always drawn, plus the costume or branch mask for the mode being
  // edited, last over the panel.
  DrawImage(174, 63, tabMaskImage, 1);
  if (mode == kCostume) DrawImage(57, 63, costumeMaskImage, 1);
  if (mode == kSection) DrawImage(57, 63, branchMaskImage, 1);
}

void gStateSelectSituation::DrawPhotoTab() {
  DrawCostumePanel();
  DrawFormattedText(72, 70, Grey(), fontHandles[kFont20], "Episode");
  DrawFormattedText(200, 70, White(), fontHandles[kFont20], "Photo");
  DrawFormattedText(82, 105, White(), fontHandles[kFont14], "Costume");
  DrawFormattedText(447, 204, White(), fontHandles[kFont18], "写真を見る");
  if (phase == kMenu && mode == kItemList) {
    if (menuCursor == kItemCostume) DrawImage(63, 109, costumeCursorImage, 1);
    if (menuCursor == kItemView) DrawImage(434, 198, galleryCursorImage, 1);
  }
  if (WholePanelMasked(phase, exitChoice)) {
    DrawImage(57, 63, photoWindowMaskImage, 1);
    return;
  }
  DrawImage(57, 63, tabMaskImage, 1);
  if (mode == kCostume) DrawImage(57, 63, photoCostumeMaskImage, 1);
}

void gStateSelectSituation::Draw() {
  DrawImage(0, 0, windowImage, 0);
  DrawImage(20, 17, spannerIconImage, 1);
  DrawFormattedText(60, 20, White(), fontHandles[kFont24], "SelectSituation");
  if (tab == kEpisodeTab) {
    DrawImage(57, 63, episodeWindowImage, 1);
    DrawEpisodeTab();
  } else {
    DrawImage(57, 63, photoWindowImage, 1);
    DrawPhotoTab();
  }
}

int gStateSelectSituation::NextState() {
  // Flags are tested episode, gallery, back; a fade-out sets only one of them.
  if (startEpisode) {
    // The chosen section becomes both the episode's start and the cursor's place on the next
    // entry; the episode takes the Episode tab's costume cursor.
    fieldManager.startSection = chosenSection;
    fieldManager.sectionCursorMemory = chosenSection;
    fieldManager.costumeId = costumeCursor;
    situationTabMemory = kEpisodeTab;
    fieldEntryKey = statekey::FieldLoad;
    situationModeMemory = mode;
    situationPhaseMemory = kMenu;
    return statekey::Field;
  }
  if (openGallery) {
    fieldManager.photoCostumeId = photoCostumeCursor;
    situationModeMemory = mode;
    situationTabMemory = kPhotoTab;
    situationPhaseMemory = kMenu;
    return statekey::Gallery;
  }
  if (goBack) {
    // Another scenario may be chosen: this one's pictures and map chips are
    // not wanted.
    ReleaseImagesQueuedAhead();
    ReleasePreparedMapChips();
    // A later visit, perhaps to another scenario, starts afresh at the Episode tab's tab row with
    // the item list.
    situationPhaseMemory = kTabRow;
    situationTabMemory = kEpisodeTab;
    situationModeMemory = kItemList;
    return statekey::SelectScenario;
  }
  return statekey::SelectSituation;
}
