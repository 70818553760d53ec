// The gallery: its fades as a composite state, the thumbnail grid's cursor
// and pages, locked and unlocked entries, the photo view, and the save file
// read again on entry.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <signal.h>

#include "field/Episode.h"
#include "field/FieldManager.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "shell/GalleryState.h"
#include "shell/SituationState.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// Builds two pages of entries for scenario 2: six on page 0 and three on page 1. Each entry has a
// thumbnail and a photo whose colour is set by its entry number.
class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    fieldManager.scenarioId = 2;
    for (int page = 0; page < 2; ++page)
      for (int e = 0; e < (page == 0 ? 6 : 3); ++e) {
        const std::string name = std::to_string(page) + "_" + std::to_string(e) + ".png";
        world.WritePng("G/t" + name, 128, 84, 0xFF000000 + e);
        world.WritePng("G/p" + name, 640, 480, 0xFF000000 + e);
        fieldManager.galleryMap[page][e] = {world.Path("G/t" + name), world.Path("G/p" + name)};
      }
    gallery = std::make_unique<gStateGallary>();
  }
  glStateSelection& Thumbnails() {
    return static_cast<glStateSelection&>(*gallery->Table().Find(statekey::GallerySelection));
  }
  // Writes only index 10, 4 * 2 + 2, whose bits GalleryEntryUnlocked follows, as the entry test
  // shows with bit 3.
  void SaveUnlocked(int photoBits) {
    std::vector<int> values(256, 0);
    values[4 * 2 + 2] = photoBits;
    ASSERT_TRUE(WriteSaveData(values, "Data/SaveData/savedata.dat"));
  }
  // Releases keys so nothing held from an earlier test acts during the 16 fade-in frames, which
  // must leave the gallery in phase 1.
  void Enter() {
    screenFade.brightness = 0;
    gallery->OnEnter();
    ReleaseKeys();
    for (int i = 0; i < 16; ++i) ASSERT_EQ(RunFrame(*gallery), 3400);
    ASSERT_EQ(gallery->phase, 1);
  }
  // Holds the keys for exactly one frame, so each call is one press.
  int Frame(std::initializer_list<int> keys) {
    Press(keys);
    int key = RunFrame(*gallery);
    ReleaseKeys();
    return key;
  }
  ScreenWorld world;
  std::unique_ptr<gStateGallary> gallery;
};

TEST_F(Gallery, FadesInFromBlackAndFadesOutBeforeAnsweringTheSituationScreen) {
  SaveUnlocked(0);
  situationFromScenarioSelect = 1;
  Enter();
  EXPECT_EQ(screenFade.brightness, 255);
  headless::ClearSounds();
  EXPECT_EQ(Frame({key::Escape}), 3400);
  EXPECT_EQ(gallery->phase, 2);
  EXPECT_EQ(situationFromScenarioSelect, 0);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonBackSound}));
  // The Escape frame was the first of sixteen fade-out frames, so the seventeenth answers the
  // situation screen's 3200.
  for (int i = 1; i < 16; ++i) ASSERT_EQ(RunFrame(*gallery), 3400) << i;
  EXPECT_EQ(RunFrame(*gallery), 3200);
  EXPECT_EQ(screenFade.brightness, 0);
  EXPECT_EQ(gallery->phase, 0);
}

TEST_F(Gallery, CursorBoundsComeFromPageZero) {
  SaveUnlocked(0);
  Enter();
  EXPECT_EQ(Thumbnails().lastIndex, 5);
  struct Case {
    int from;
    int key;
    int to;
  };
  // Rows hold four entries. Up and Down move by 4, and Left and Right stop at a row's edge. A move
  // past lastIndex 5 stays put: 1 Down gives 5, but 2 Down would give 6, so the cursor stays at 2.
  const Case cases[] = {{5, key::Right, 5}, {1, key::Down, 5},  {2, key::Down, 2}, {4, key::Left, 4},
                        {5, key::Up, 1},    {3, key::Right, 3}, {0, key::Up, 0},   {2, key::Left, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from * 1000 + c.key);
    galleryCursor = c.from;
    headless::ClearSounds();
    Frame({c.key});
    EXPECT_EQ(galleryCursor, c.to);
    // A sound plays only when the cursor moves.
    EXPECT_EQ(StartedSounds().size(), c.from == c.to ? 0u : 1u);
  }
}

TEST_F(Gallery, TabTurnsThroughThreePagesWhateverTheScenarioHolds) {
  SaveUnlocked(0);
  Enter();
  headless::ClearSounds();
  // Three pages turn in a ring, 0, 1, 2, then back to 0, though the scenario fills only two.
  for (int expected : {1, 2, 0, 1}) {
    Frame({key::Tab});
    EXPECT_EQ(galleryPage, expected);
  }
  EXPECT_EQ(StartedSounds(), std::vector<int>(4, buttonBackSound));
  galleryPage = 2;
  headless::ClearDraws();
  RunFrame(*gallery);
  EXPECT_TRUE(DrawsOf(Thumbnails().thumbnailFrameImage).empty());  // page 2 holds nothing
}

TEST_F(Gallery, DrawsFramesForEveryEntryAndThumbnailsForUnlockedOnes) {
  // Bit 20 lies beyond page 0's entries 0 to 5, so it unlocks nothing drawn here.
  SaveUnlocked((1 << 1) | (1 << 5) | (1 << 20));
  Enter();
  headless::ClearDraws();
  RunFrame(*gallery);
  auto frames = DrawsOf(Thumbnails().thumbnailFrameImage);
  ASSERT_EQ(frames.size(), 6u);
  // Entry 5 sits at column 1 of row 1, on a 134 by 88 pitch from 69,71.
  EXPECT_EQ(frames[5].x, 1 * 134 + 69);
  EXPECT_EQ(frames[5].y, 1 * 88 + 71);
  EXPECT_FALSE(frames[5].transparent);
  EXPECT_EQ(DrawsOf(galleryThumbnailImages.at({0, 1})).size(), 1u);
  EXPECT_EQ(DrawsOf(galleryThumbnailImages.at({0, 5})).size(), 1u);
  EXPECT_TRUE(DrawsOf(galleryThumbnailImages.at({0, 0})).empty());
  auto cursor = DrawsOf(Thumbnails().gridCursorImage);
  ASSERT_EQ(cursor.size(), 1u);
  // Cursor 0 is drawn 2 px above and left of entry 0's frame at 69,71.
  EXPECT_EQ(cursor[0].x, 67);
  EXPECT_EQ(cursor[0].y, 69);
  EXPECT_NE(TextDraw("Gallery"), nullptr);
}

TEST_F(Gallery, ReturnOpensUnlockedPhotosAndEscapeComesBackToThePhotoTabPage) {
  SaveUnlocked(1 << 1);
  // This makes Enter open on page 1.
  fieldManager.photoCostumeId = 1;
  Enter();
  EXPECT_EQ(galleryPage, 1);
  headless::ClearSounds();
  Frame({key::Return});  // entry 0 locked
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonErrorSound}));
  Frame({key::Right});
  Frame({key::Tab});
  EXPECT_EQ(galleryPage, 2);
  // Two more Tabs go round the ring back to page 1, where entry 1 is unlocked.
  Frame({key::Tab});
  Frame({key::Tab});
  EXPECT_EQ(galleryPage, 1);
  EXPECT_EQ(Frame({key::Return}), 3400);
  EXPECT_EQ(gallery->subKey, 3420);
  headless::ClearDraws();
  RunFrame(*gallery);
  auto photo = DrawsOf(galleryPhotoImages.at({1, 1}));
  ASSERT_EQ(photo.size(), 1u);
  EXPECT_EQ(photo[0].x, 0);
  EXPECT_FALSE(photo[0].transparent);
  Frame({key::Tab});  // turned in the thumbnails only; the page of the photo view stays
  // Set by hand to show that leaving the photo view restores the page the photo came from.
  galleryPage = 0;
  EXPECT_EQ(Frame({key::Escape}), 3400);
  EXPECT_EQ(gallery->subKey, 3410);
  EXPECT_EQ(galleryPage, 1);  // the thumbnails' OnEnter ran again
  EXPECT_EQ(galleryCursor, 1);
}

TEST_F(Gallery, TheSaveFileIsReadAgainOnEntryAndItsAbsenceKeepsTheTable) {
  SaveUnlocked(1 << 3);
  Enter();
  EXPECT_EQ(persistentValues[4 * 2 + 2], 1 << 3);
  EXPECT_TRUE(GalleryEntryUnlocked(3));
  // Entry 35 reads bit 3 like entry 3.
  EXPECT_TRUE(GalleryEntryUnlocked(35));  // the entry number is taken mod 32
  std::filesystem::remove("Data/SaveData/savedata.dat");
  persistentValues[4 * 2 + 2] = 1 << 4;
  Enter();
  // With no file to read, the in-memory bits stand.
  EXPECT_EQ(persistentValues[4 * 2 + 2], 1 << 4);
}

// A save that fails at the end of a viewing: the user is told once, and the
// gallery shows the progress of the viewing although the file lacks it.
TEST_F(Gallery, AFailedSaveIsToldOnceAndItsProgressStaysShown) {
  const std::string save = "Data/SaveData/savedata.dat";
  struct Writer {
    const char* name;
    std::function<bool()> fail;  // false when this machine cannot make it fail
    std::function<void()> mend;
  };
  // The old limit is kept so the size-limit writer can restore it.
  struct rlimit oldLimit;
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  // Three ways to make the save fail: a directory holding the temporary name, a folder without
  // write permission, and a 600-byte size limit, below the 1024-byte save file the frame loop test
  // checks.
  const Writer writers[] = {
      {"TemporaryNameTaken", [&] { return std::filesystem::create_directories(save + ".tmp/x"); },
       [&] { std::filesystem::remove_all(save + ".tmp"); }},
      {"ReadOnlyFolder", [&] { return geteuid() != 0 && chmod("Data/SaveData", 0555) == 0; },  // root writes anyway
       [&] { chmod("Data/SaveData", 0755); }},
      {"FileSizeLimit",
       [&] {
         // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
         // process.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = oldLimit;
         small.rlim_cur = 600;
         return setrlimit(RLIMIT_FSIZE, &small) == 0;
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &oldLimit);
         signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    ResetPersistentValues();
    SaveUnlocked(1 << 3);
    Enter();
    const std::string before = qvtest::ReadBytes(save);
    // Where the failure cannot be arranged, this writer is skipped.
    if (!writer.fail()) {
      writer.mend();
      continue;
    }
    const std::size_t boxes = headless::MessageBoxes().size();
    fieldManager.unlockedPhotos = {5};
    EndEpisode();  // the viewing ends and its save fails
    // The failed save leaves the old file whole.
    EXPECT_EQ(qvtest::ReadBytes(save), before);
    ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(headless::MessageBoxes().back(), std::string("エラー: セーブデータ保存失敗"));
    // Entering reads the file again, which lacks bit 5, yet the unsaved progress is not lost.
    Enter();
    EXPECT_TRUE(GalleryEntryUnlocked(5));  // not taken back by the re-read
    EXPECT_TRUE(GalleryEntryUnlocked(3));
    EXPECT_EQ(RunFrame(*gallery), 3400);

    fieldManager.unlockedPhotos = {6};
    EndEpisode();  // failing again: not told twice
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + 1);
    Enter();
    EXPECT_TRUE(GalleryEntryUnlocked(6));

    writer.mend();
    fieldManager.unlockedPhotos = {};
    EndEpisode();  // the next save stores everything
    std::vector<int> saved;
    ASSERT_TRUE(LoadSaveData(saved, save));
    // The one good save holds the bit from the file and both bits whose saves failed.
    EXPECT_EQ(saved[4 * 2 + 2], (1 << 3) | (1 << 5) | (1 << 6));
    EXPECT_FALSE(std::filesystem::exists(save + ".tmp"));
    EXPECT_FALSE(persistentValuesUnsaved);

    ASSERT_TRUE(writer.fail());  // a new failure after a success is told again
    EndEpisode();
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + 2);
    writer.mend();
  }
}

// Entry 1 points at files that do not exist, and entry 40 lies beyond any grid position.
// SaveUnlocked(-1) sets every bit, so both count as unlocked.
TEST_F(Gallery, MissingImagesAndAnEmptyGalleryNeverCrash) {
  fieldManager.galleryMap[0][1] = {"nowhere/t.png", "nowhere/p.png"};
  fieldManager.galleryMap[0][40] = {"nowhere/t.png", "nowhere/p.png"};
  SaveUnlocked(-1);
  Enter();
  galleryCursor = 1;
  EXPECT_EQ(Frame({key::Return}), 3400);
  RunFrame(*gallery);  // the photo view draws nothing
  Frame({key::Escape});
  fieldManager.galleryMap.clear();
  Enter();
  // An empty map leaves no entry, and lastIndex -1 keeps every cursor move at 0.
  EXPECT_EQ(Thumbnails().lastIndex, -1);
  Frame({key::Down});
  Frame({key::Right});
  EXPECT_EQ(galleryCursor, 0);
}

TEST_F(Gallery, OnlyThePagesAndPhotoEntriesTheScreenCanShowArePictured) {
  // An info file may list any pages and entries; two pictures are decoded for
  // each that is loaded, so thousands of them would hold the screen's entry.
  const std::string thumb = world.Path("G/t0_0.png"), photo = world.Path("G/p0_0.png");
  // Pages from -2 to 39 and entries from -3 to 59, well past what the screen uses.
  for (int page = -2; page < 40; ++page)
    for (int e = -3; e < 60; ++e) fieldManager.galleryMap[page][e] = {thumb, photo};
  fieldManager.photoCostumeId = 17;
  SaveUnlocked(-1);
  Enter();
  std::set<int> pages;
  for (const auto& [key, handle] : galleryPhotoImages) {
    pages.insert(key.first);
    EXPECT_GE(key.second, 0);
    EXPECT_LT(key.second, kGalleryPhotoEntries);
    EXPECT_GT(handle, 0) << key.first << "," << key.second;
  }
  // The three pages Tab reaches, plus page 17, which photoCostumeId opens on.
  EXPECT_EQ(pages, (std::set<int>{0, 1, 2, 17}));
  EXPECT_EQ(galleryPhotoImages.size(), 4u * kGalleryPhotoEntries);
  EXPECT_EQ(galleryThumbnailImages.size(), 4u * kGalleryPhotoEntries);
  // The page the screen opens on, and the others Tab reaches, show as before.
  EXPECT_EQ(galleryPage, 17);
  // The last entry of the opening page still opens its photo.
  galleryCursor = 31;
  EXPECT_EQ(Frame({key::Return}), 3400);
  // fieldManager outlives the test, so later tests would otherwise open on page 17.
  fieldManager.photoCostumeId = 0;
}

}  // namespace
