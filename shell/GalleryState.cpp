/*
 * Runs the scenario gallery. gStateGallary fades in, runs a two-screen table (the thumbnail grid
 * and the full-screen photo) in its run phase, then fades out toward the situation screen. The two
 * screens share the global page and cursor and the (page, entry) image maps, which the grid's
 * OnEnter reloads from fieldManager.galleryMap. Unlocking reads one 32-bit word per scenario from
 * persistentValues, so one bit serves an entry on every page.
 */
#include "shell/GalleryState.h"

#include <memory>
#include <vector>

#include "field/FieldManager.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/UiSounds.h"
#include "platform/Keys.h"
#include "shell/SituationState.h"

std::map<std::pair<int, int>, ImageHandle> galleryPhotoImages;
std::map<std::pair<int, int>, ImageHandle> galleryThumbnailImages;
int galleryPage = 0;
int galleryCursor = 0;

void ResetGalleryGlobals() {
  galleryPhotoImages.clear();
  galleryThumbnailImages.clear();
  galleryPage = 0;
  galleryCursor = 0;
}

int GalleryPageSize(int page) {
  auto it = fieldManager.galleryMap.find(page);
  return it == fieldManager.galleryMap.end() ? 0 : static_cast<int>(it->second.size());
}

// The pages the thumbnails can show: the three Tab goes through and the one
// the screen opens on.
static bool GalleryPageShown(int page) { return (page >= 0 && page <= 2) || page == fieldManager.photoCostumeId; }

void LoadGalleryImages() {
  // Loaded again at every entry of the thumbnails; the images of the last
  // visit are held by nothing else.
  for (auto& [key, handle] : galleryPhotoImages) ReleaseHandle(handle);
  for (auto& [key, handle] : galleryThumbnailImages) ReleaseHandle(handle);
  galleryPhotoImages.clear();
  galleryThumbnailImages.clear();
  // Only pages 0..2 and the opening page get pictures, and only for entries 0..31; Lookup gives -1
  // for the rest.
  for (const auto& [page, entries] : fieldManager.galleryMap) {
    if (!GalleryPageShown(page)) continue;
    for (const auto& [entry, paths] : entries) {
      if (entry < 0 || entry >= kGalleryPhotoEntries) continue;
      galleryPhotoImages[{page, entry}] = LoadImageFile(paths.photoPath.c_str());
      galleryThumbnailImages[{page, entry}] = LoadImageFile(paths.thumbnailPath.c_str());
    }
  }
}

bool GalleryEntryUnlocked(int entry) {
  const int s = fieldManager.scenarioId;
  if (s < 0 || s >= kScenarioSlots) return false;
  // Each scenario owns four persistent values, and the photo word is the third: scenario 1 reads
  // persistentValues[6], and entry 33 tests bit 1 just as entry 1 does.
  return (static_cast<unsigned>(persistentValues[4 * s + 2]) >> (entry & 31)) & 1u;
}

namespace {
ImageHandle Lookup(const std::map<std::pair<int, int>, ImageHandle>& images, int page, int entry) {
  auto it = images.find({page, entry});
  // -1 marks no image, the same value the fixed image fields start with.
  return it == images.end() ? -1 : it->second;
}
}  // namespace

// ---------------------------------------------------------------------------

glStateSelection::glStateSelection() {
  backgroundImage = LoadImageFile("Data/SystemFiles/SelectScenarioWindow.png");
  iconImage = LoadImageFile("Data/SystemFiles/LibraryIcon.png");
  thumbnailFrameImage = LoadImageFile("Data/SystemFiles/ThumbnailBack.png");
  gridCursorImage = LoadImageFile("Data/SystemFiles/RectCursol.png");
  galleryCursor = 0;
  galleryPage = 0;
  lastIndex = GalleryPageSize(0) - 1;
}

void glStateSelection::OnEnter() {
  // Progress saved by an episode shows at once; without a readable file, or
  // when the last save failed, the table in memory stays as it is.
  ReloadPersistentValues();
  LoadGalleryImages();
  // This overrides the 0 that gStateGallary::OnEnter wrote just before calling this.
  galleryPage = fieldManager.photoCostumeId;
  // The grid limits always come from page 0, whatever page is shown.
  lastIndex = GalleryPageSize(0) - 1;
}

void glStateSelection::Update() {
  // The grid has four columns. Up needs a row above (cursor 4 or more), and Down needs cursor + 4
  // within lastIndex; with ten entries (lastIndex 9), Down goes from 5 to 9 but not from 6.
  if (KeyTriggered(key::Up) && galleryCursor > 3) {
    galleryCursor -= 4;
    PlayButtonSound(buttonCursorSound);
  }
  if (KeyTriggered(key::Down) && galleryCursor <= lastIndex - 4) {
    galleryCursor += 4;
    PlayButtonSound(buttonCursorSound);
  }
  // Left stops at column 0; Right stops at column 3 or at the last entry.
  if (KeyTriggered(key::Left) && galleryCursor % 4 != 0 && galleryCursor > 0) {
    galleryCursor -= 1;
    PlayButtonSound(buttonCursorSound);
  }
  if (KeyTriggered(key::Right) && galleryCursor % 4 != 3 && galleryCursor <= lastIndex - 1) {
    galleryCursor += 1;
    PlayButtonSound(buttonCursorSound);
  }
  // An opening page above 2 goes back to 0 at the first Tab.
  if (KeyTriggered(key::Tab)) {
    PlayButtonSound(buttonBackSound);
    // Three pages, whatever the scenario holds.
    galleryPage = galleryPage >= 2 ? 0 : galleryPage + 1;
  }
}

void glStateSelection::Draw() {
  DrawImage(0, 0, backgroundImage, 1);
  DrawImage(20, 17, iconImage, 1);
  DrawFormattedText(60, 20, MakeColor(255, 255, 255), fontHandles[kFont24], "Gallery");
  auto page = fieldManager.galleryMap.find(galleryPage);
  if (page != fieldManager.galleryMap.end()) {
    for (const auto& [e, paths] : page->second) {
      // Frames sit on a four-column grid of 134 by 88 pixels from (69, 71), so entry 5 is drawn at
      // (203, 159).
      const int x = (e % 4) * 134 + 69;
      const int y = (e / 4) * 88 + 71;
      DrawImage(x, y, thumbnailFrameImage, 0);
      if (GalleryEntryUnlocked(e)) DrawImage(x, y, Lookup(galleryThumbnailImages, galleryPage, e), 0);
    }
  }
  // The cursor sits 2 pixels up and left of its frame.
  DrawImage((galleryCursor % 4) * 134 + 67, (galleryCursor / 4) * 88 + 69, gridCursorImage, 1);
}

int glStateSelection::NextState() {
  if (KeyTriggered(key::Escape)) {
    PlayButtonSound(buttonBackSound);
    return statekey::SelectSituation;
  }
  if (KeyTriggered(key::Return)) {
    // The lock is tested by cursor position alone, since the bit is the same on every page.
    if (GalleryEntryUnlocked(galleryCursor)) {
      PlayButtonSound(buttonEnterSound);
      return statekey::GalleryPhoto;
    }
    PlayButtonSound(buttonErrorSound);
  }
  return statekey::GallerySelection;
}

// ---------------------------------------------------------------------------

void glStateDispPhoto::Draw() { DrawImage(0, 0, Lookup(galleryPhotoImages, galleryPage, galleryCursor), 0); }

int glStateDispPhoto::NextState() {
  if (KeyTriggered(key::Escape)) {
    PlayButtonSound(buttonBackSound);
    return statekey::GallerySelection;
  }
  return statekey::GalleryPhoto;
}

// ---------------------------------------------------------------------------

gStateGallary::gStateGallary() : CompositeState(statekey::Gallery) {
  // The grid is made current without its OnEnter; gStateGallary::OnEnter calls that on each visit.
  table_.Add(statekey::GallerySelection, std::make_unique<glStateSelection>());
  table_.Add(statekey::GalleryPhoto, std::make_unique<glStateDispPhoto>());
  SwitchTo(statekey::GallerySelection, false);
}

void gStateGallary::OnEnter() {
  phase = 0;
  // Each visit starts on the grid at entry 0; the grid's OnEnter then reloads progress and images
  // and picks the opening page.
  SwitchTo(statekey::GallerySelection, false);
  galleryCursor = 0;
  galleryPage = 0;
  if (current_) current_->OnEnter();
  screenFade.step = 16;
  screenFade.active = 1;
  screenFade.fadeIn = 1;
}

void gStateGallary::Update() {
  // Phases 0 and 2 only step the fade; the screens see keys only in phase 1.
  if (phase == 1) {
    CompositeState::Update();
  } else {
    StepScreenFade();
  }
}

int gStateGallary::NextState() {
  switch (phase) {
    case 0:
      if (screenFade.active == 0) phase = 1;
      return statekey::Gallery;
    case 1: {
      const int r = current_ ? current_->NextState() : statekey::GallerySelection;
      subKey = r;
      // Leaving for the situation screen first fades out here and clears
      // situationFromScenarioSelect, which the carousel sets to 1.
      if (r == statekey::SelectSituation) {
        screenFade.active = 1;
        screenFade.fadeIn = 0;
        screenFade.step = 16;
        phase = 2;
        situationFromScenarioSelect = 0;
      } else if (StateBase* next = table_.Find(r); next && next != current_) {
        current_ = next;
        current_->OnEnter();
      }
      return statekey::Gallery;
    }
    default:
      if (screenFade.active == 0) {
        phase = 0;
        return statekey::SelectSituation;
      }
      return statekey::Gallery;
  }
}
