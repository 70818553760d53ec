// The photo gallery of the chosen scenario (3400): a grid of thumbnails
// (3410) and one photo on the whole screen (3420). A page is a costume; an
// entry shows once its bit is set in the scenario's photo word.
#pragma once

#include <map>
#include <utility>

#include "framework/CompositeState.h"
#include "platform/Platform.h"

// (page, entry) -> image, filled by LoadGalleryImages.
extern std::map<std::pair<int, int>, ImageHandle> galleryPhotoImages;
extern std::map<std::pair<int, int>, ImageHandle> galleryThumbnailImages;
extern int galleryPage;    // the page shown, 0..2
extern int galleryCursor;  // the entry under the cursor

// Loads every photo and thumbnail of fieldManager.galleryMap, releasing those
// of an earlier call.
// The entries whose pictures are loaded: those of the photo bits. A page
// that the screen cannot show, and an entry outside them, get no pictures
// (they draw nothing): an info file listing thousands of them would otherwise
// decode two pictures each as the thumbnails open.
constexpr int kGalleryPhotoEntries = 32;
void LoadGalleryImages();
// Whether entry e of the chosen scenario is unlocked (bit e & 31 of its photo
// word); the same on every page.
bool GalleryEntryUnlocked(int entry);
// Back to the start-up values, without releasing (tests).
void ResetGalleryGlobals();

class glStateSelection : public StateBase {
 public:
  glStateSelection();  // loads the fixed images

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  ImageHandle backgroundImage = -1;
  ImageHandle iconImage = -1;
  ImageHandle thumbnailFrameImage = -1;
  ImageHandle gridCursorImage = -1;
  int lastIndex = -1;  // entries of page 0, minus 1
};

class glStateDispPhoto : public StateBase {
 public:
  void Update() override {}
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override {}
};

class gStateGallary : public CompositeState {
 public:
  gStateGallary();

  void Update() override;
  int NextState() override;
  void OnEnter() override;

  int phase = 0;  // 0 fade-in, 1 run, 2 fade-out
  int subKey = 3410;
};

// Number of entries of a page of fieldManager.galleryMap (0 when absent).
int GalleryPageSize(int page);
