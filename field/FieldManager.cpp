/*
 * Holds the one field manager and the episode's costume id; the constructor registers the
 * free-roam frame hooks, start-up preparation makes the message windows and loads the dimming
 * sheet, and the reset rebuilds the manager in place.
 */
#include "field/FieldManager.h"

#include <memory>

StateFieldManager fieldManager;
int episodeCostumeId = 0;

StateFieldManager::StateFieldManager() {
  objects.max_load_factor(1.0f);
  objects.rehash(8);
  RegisterFreeRoamHooks();
}

StateFieldManager::~StateFieldManager() = default;

void StateFieldManager::RegisterFreeRoamHooks() {
  // The key is sampled before ApplyFastForward, so a Left Shift change takes effect in the same
  // frame.
  frameHooks = {[this] { TickStatusGauge(); }, [this] { SampleFastForwardKey(); }, [this] { ApplyFastForward(); }};
}

void StateFieldManager::RunFrameHooks() {
  // A hook may replace the list (the skip state registers its own); run the
  // list as it was when the frame began.
  std::vector<std::function<void()>> hooks = frameHooks;
  for (auto& hook : hooks) hook();
}

void PrepareFieldManager() {
  fieldManager.mainObjectId = 0;
  fieldManager.scenarioId = 0;
  fieldManager.costumeId = 0;
  fieldManager.photoCostumeId = 0;
  fieldManager.startSection = 0;
  fieldManager.charaMessageWindow = std::make_unique<CharaMessageWindow>();
  fieldManager.systemMessageWindow = CreateSystemMessageWindow();
  fieldManager.statusWindow.reset();
  fieldManager.selectWindow.reset();
  fieldManager.dimSheetImage = LoadImageFile(kDimSheetImagePath);
}

void ResetFieldManager() {
  // Rebuilding at the same address keeps the hooks' captured this pointing at the live manager.
  std::destroy_at(&fieldManager);
  std::construct_at(&fieldManager);
  episodeCostumeId = 0;
}
