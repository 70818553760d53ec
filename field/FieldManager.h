// The one object that holds the field and the state of the episode being
// viewed: objects, map and camera, frame hooks, the message and choice windows,
// the status panel, the flags the sequence runner and the skip mode share, the
// progress of the episode and the scenario chosen on the carousel. The screens,
// the script commands and the field code read and write its fields directly.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "field/ObjectBase.h"
#include "field/StatusWindow.h"
#include "framework/MessageWindow.h"
#include "framework/ScenarioTypes.h"
#include "framework/SelectWindow.h"
#include "platform/Platform.h"

// The white-out overlay of "<flsh>", drawn last in a field frame.
struct FlashState {
  bool active = false;   // a fade of the overlay runs
  bool visible = false;  // the overlay is drawn
  bool rising = false;   // the running fade goes towards opacity 255
  int alpha = 0;         // 0..255
  int step = 64;         // opacity change per frame before the speed factor
  int speed = 1;         // 8 fast-forwarding, 255 skipping
};

constexpr int kRowBucketCount = 200;

class StateFieldManager {
 public:
  StateFieldManager();
  ~StateFieldManager();
  StateFieldManager(const StateFieldManager&) = delete;
  StateFieldManager& operator=(const StateFieldManager&) = delete;

  // Objects and drawing lists. Look objects up with find() where an absent id
  // must not create one.
  std::unordered_map<int, CharaManage> objects;
  int mainObjectId = 0;
  std::array<std::vector<int>, kRowBucketCount> rowBuckets;

  // Windows.
  std::unique_ptr<CharaMessageWindow> charaMessageWindow;
  std::unique_ptr<SystemMessageWindow> systemMessageWindow;
  std::unique_ptr<SelectWindow> selectWindow;  // the running script choice, or null

  // Field sub-states.
  int currentFieldKey = 0;
  int pauseReturnKey = 0;

  // Camera and map.
  int mainPixelOffsetX = 0;
  int mainPixelOffsetY = 0;
  bool cameraPinnedX = false;
  bool cameraPinnedY = false;
  int cameraTileX = 0;
  int cameraTileY = 0;
  int cameraHalfX = 0;
  int cameraHalfY = 0;
  int currentMapId = 0;

  // Episode flags.
  bool returnRequested = false;
  ImageHandle dimSheetImage = 0;
  bool serialSequenceRunning = false;
  std::vector<std::function<void()>> frameHooks;
  std::unique_ptr<StatusWindow> statusWindow;
  bool fastForward = false;
  bool fastForwardApplied = false;
  bool markerReached = false;
  int lastMarker = 0;
  int decisionIndex = 0;

  // Chosen scenario.
  int scenarioId = 0;
  int costumeId = 0;
  int photoCostumeId = 0;
  int startSection = 0;
  int sectionCursorMemory = 0;
  int branchDepth = 0;
  bool urineGauge = false;
  std::string branchImagePath;
  std::vector<int> unlockedPhotos;
  std::vector<int> reachedSections;
  std::vector<int> excludedSections;
  CostumeMap costumeMap;
  GalleryMap galleryMap;
  std::string scenarioFolder;

  // Flash overlay.
  FlashState flash;
  ImageHandle flashImage = 0;

  // Frame hooks: the work done once per field frame after the camera.
  void RegisterFreeRoamHooks();
  void RunFrameHooks();
  void TickStatusGauge();
  void SampleFastForwardKey();
  void ApplyFastForward();
  void ApplySkipSpeeds();
  // Sound effects off (those playing are halted, their position kept) or on
  // again (nothing is restarted).
  void SetSoundEffectsMuted(bool muted);

  // The frame of an episode: its start when the field is entered, one step of
  // every sequence per field frame, and the progress record at its end.
  void StartEpisode();
  void RunAllSequences();
  // Folds the episode's reached sections and unlocked photos into the
  // persistent table and writes the save file; false when the file could not
  // be written (the bits stay set in memory).
  bool UnlockAndSave();
};

// The field manager; built before the program starts, destroyed after it ends.
extern StateFieldManager fieldManager;

// The costume of the running episode, copied from fieldManager.costumeId when
// the field is entered.
extern int episodeCostumeId;

constexpr const char* kDimSheetImagePath = "Data/SystemFiles/BlackWindow.png";
constexpr const char* kFlashImagePath = "Data/SystemFiles/FlashWindow.png";

// Start-up's preparation of the manager (after the fonts are made): the main
// object and the chosen scenario back to 0, the two message windows made, no
// status panel and no choice window, the dimming sheet loaded.
void PrepareFieldManager();

// A new manager in place of the old one, and episodeCostumeId 0 (tests).
void ResetFieldManager();
