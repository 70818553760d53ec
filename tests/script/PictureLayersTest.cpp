// The picture list, the layer table and the order in which layers draw.
#include <gtest/gtest.h>

#include "framework/Fonts.h"
#include "platform/Headless.h"
#include "platform/services/DiskFile.h"
#include "script/Blocks.h"
#include "script/Sequence.h"
#include "support/FontFiles.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

class Layers : public ScriptFixture {
 protected:
  Layers() {
    headless::ClearDraws();
    // A real image file: the (black) composed frame written as a PNG.
    ClearDrawTarget(nullptr);
    imagePath = folder / "Picture/c.png";
    folder.WriteRaw("Picture/c.png", "");
    headless::SaveFramePng(imagePath.c_str());
  }
  ~Layers() override { ResetFonts(); }

  // The two system fonts installed and the 16 fonts made, as start-up does.
  bool MakeFonts() {
    if (!qvtest::InstallFontFiles({qvtest::kDataProportionalFont, qvtest::kDataMonospacedFont})) return false;
    CreateFonts();
    return fontHandles[kFont18] > 0;
  }
  // What the layers drew, one entry per draw: "image@x,y" or "text:..@x,y".
  std::vector<std::string> Drawn() {
    headless::ClearDraws();
    DrawPictureLayers();
    std::vector<std::string> out;
    for (const auto& d : headless::Draws()) {
      if (d.kind == headless::DrawRecord::Image)
        out.push_back("image" + std::to_string(d.handle == picture ? 1 : 0) + "@" + std::to_string(d.x) + "," +
                      std::to_string(d.y) + (d.transparent ? "t" : ""));
      else if (d.kind == headless::DrawRecord::Text)
        out.push_back("text:" + d.text + "@" + std::to_string(d.x) + "," + std::to_string(d.y));
    }
    return out;
  }
  void LoadList() {
    std::string list = folder.Write("Picture/PictureList.txt",
                                    {"// pictures", "", "1,a.png", "2,b.png,extra", "1,c.png", "x,d.png", "[Section]"});
    LoadPictureList(list, folder / "Picture/");
    ASSERT_TRUE(pictures.count(1));
    picture = pictures.at(1)->image;
  }

  qvtest::Scratch folder;
  std::string imagePath;
  ImageHandle picture = -1;
};

TEST_F(Layers, TheListFillsThePictureTableAndLoadsEveryImage) {
  pictures[7] = std::make_shared<PictureManage>();
  pictures[7]->path = imagePath;
  pictures[7]->image = LoadImageFile(imagePath.c_str());
  const ImageHandle earlier = pictures[7]->image;
  ASSERT_GT(earlier, 0);
  LoadList();
  EXPECT_EQ(pictures.size(), 3u);                             // 1, 0 (id "x") and the earlier 7
  EXPECT_EQ(pictures.at(1)->path, folder / "Picture/c.png");  // the later line wins
  EXPECT_EQ(pictures.at(1)->id, 1);
  EXPECT_GT(pictures.at(1)->image, 0);
  EXPECT_EQ(pictures.at(0)->path, folder / "Picture/d.png");
  // No such file: found when it is first needed; it has no size and draws nothing.
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(pictures.at(0)->image, &w, &h), -1);
  headless::ClearDraws();
  EXPECT_EQ(DrawImage(0, 0, pictures.at(0)->image, 0), -1);
  EXPECT_TRUE(headless::Draws().empty());
  // Entries already there load again: the earlier image is released.
  EXPECT_EQ(headless::PathOf(earlier), "");
  EXPECT_GT(pictures.at(7)->image, earlier);
  EXPECT_EQ(headless::PathOf(pictures.at(7)->image), imagePath);
  EXPECT_EQ(pictures.count(2), 0u);  // three fields: ignored

  // Drawn in a layer, a picture draws the image its list loaded, every time.
  ShowPictureInLayer(1, 1);
  headless::ClearDraws();
  DrawPictureLayers();
  DrawPictureLayers();
  ASSERT_EQ(headless::Draws().size(), 2u);
  EXPECT_EQ(headless::Draws()[0].handle, picture);
  EXPECT_EQ(headless::Draws()[1].handle, picture);

  // A missing list changes nothing.
  LoadPictureList(folder / "none.txt", folder / "Picture/");
  EXPECT_EQ(pictures.size(), 3u);
}

TEST_F(Layers, APictureIsDecodedBeforeTheFrameThatFirstDrawsIt) {
  // A strip of several screens, as the time-passing effect slides in.
  folder.WritePng("Picture/strip.png", 2240, 480, [](int x, int y) {
    return 0x80000000u | static_cast<std::uint32_t>(x & 255) << 16 | static_cast<std::uint32_t>(x >> 8) << 8 |
           static_cast<std::uint32_t>(y & 255);
  });
  LoadPictureList(folder.Write("Picture/PictureList.txt", {"1000,strip.png"}), folder / "Picture/");
  const ImageHandle strip = pictures.at(1000)->image;
  ASSERT_GT(strip, 0);
  EXPECT_NE(headless::ImageDecodeStage(strip), -1);  // its decoding is under way, off the drawing thread
  headless::FinishImageDecodes();
  const int decodes = headless::MainThreadImageDecodes();
  ClearDrawTarget(nullptr);
  PictureCommand(1000, 1000, 0, -1300, 0).Update();
  DrawPictureLayers();
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  // Drawn opaque: the strip's own colours, its alpha ignored.
  for (int x : {0, 639})
    for (int y : {0, 479}) {
      const int sx = x + 1300;
      EXPECT_EQ(headless::PixelAt(x, y), static_cast<std::uint32_t>(sx & 255) << 16 |
                                             static_cast<std::uint32_t>(sx >> 8) << 8 |
                                             static_cast<std::uint32_t>(y & 255))
          << x << "," << y;
    }
}

// A list of many pictures: the load records them and opens none of their
// files, however many there are.
TEST_F(Layers, TheLoadOfALongListOpensNoPictureFile) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    folder.WritePng("Picture/" + name, 8, 8, 0xFF000000u | static_cast<std::uint32_t>(i));
    lines.push_back(std::to_string((i * 37) % 200) + "," + name);
  }
  const std::string list = folder.Write("Picture/PictureList.txt", lines);
  const long long opened = DiskFilesOpened();
  LoadPictureList(list, folder / "Picture/");
  EXPECT_EQ(DiskFilesOpened() - opened, 2);  // the list itself: its size asked, then read
  ASSERT_EQ(pictures.size(), 200u);
  for (const auto& [id, picture] : pictures) EXPECT_GT(picture->image, 0) << id;
  // Each still draws its own picture, and leaves no file open.
  const int files = OpenDiskFileCount();
  ClearDrawTarget(nullptr);
  PictureCommand(37, 1, 0, 0, 0).Update();  // the second line's
  DrawPictureLayers();
  EXPECT_EQ(headless::PixelAt(3, 3), 1u);
  EXPECT_EQ(OpenDiskFileCount(), files);
}

// The pictures of a list are read and decoded in the list's order, ahead of
// the picture shown, only as many as the budget holds; what was shown before
// is dropped for what comes next, and comes back with the same pixels.
TEST_F(Layers, PicturesAreDecodedAheadInListOrderWithinTheBudget) {
  constexpr int kW = 64, kH = 48;
  constexpr std::size_t kPicture = kW * kH * 4;
  const std::vector<int> ids = {40, 7, 23, 1, 99, 3, 15, 8, 61, 2, 30, 11};
  std::vector<std::string> lines;
  auto colour = [](std::size_t k) { return static_cast<std::uint32_t>(0x102030u + k * 0x0B0905u); };
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const std::string name = "q" + std::to_string(k) + ".png";
    // Noisy in alpha only (drawn opaque): every file much larger than a few bytes.
    folder.WritePng("Picture/" + name, kW, kH, [&, k](int x, int y) {
      return static_cast<std::uint32_t>((x * 7919 + y * 104729) * 2654435761u >> 24) << 24 | colour(k);
    });
    lines.push_back(std::to_string(ids[k]) + "," + name);
  }
  const std::size_t budget = 4 * kPicture + kPicture / 2;
  headless::SetImageBudget(budget);
  LoadPictureList(folder.Write("Picture/PictureList.txt", lines), folder / "Picture/");
  headless::FinishImageDecodes();
  // The first lines are decoded, the rest wait.
  std::size_t ahead = 0;
  while (ahead < ids.size() && headless::ImageDecodeStage(pictures.at(ids[ahead])->image) == 2) ++ahead;
  EXPECT_GE(ahead, 2u);
  EXPECT_LE(ahead, 4u);
  for (std::size_t k = ahead; k < ids.size(); ++k)
    EXPECT_NE(headless::ImageDecodeStage(pictures.at(ids[k])->image), 2) << "line " << k;
  EXPECT_EQ(headless::DecodedImageBytes(), ahead * kPicture);

  // The story shows them one after another, in the list's order.
  const int decodes = headless::MainThreadImageDecodes();
  for (std::size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(k);
    PictureCommand(ids[k], 1, 0, 0, 0).Update();
    for (int frame = 0; frame < 3; ++frame) {
      ClearDrawTarget(nullptr);
      DrawPictureLayers();
      EXPECT_EQ(headless::PixelAt(10, 10), colour(k));
      headless::FinishImageDecodes();
      EXPECT_LE(headless::DecodedImageBytes(), budget);
    }
  }
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);  // each was decoded before its first draw

  // The first one, dropped long ago, is decoded again where it is drawn.
  PictureCommand(ids[0], 1, 0, 0, 0).Update();
  ClearDrawTarget(nullptr);
  DrawPictureLayers();
  EXPECT_EQ(headless::PixelAt(10, 10), colour(0));
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
  headless::SetImageBudget(0);
}

// The time-passing strip is larger than the share of the budget kept for
// pictures ahead, and every time-passing effect of the story shows it again:
// it is ready at each, between pictures that take the rest of the budget.
TEST_F(Layers, TheTimePassingStripIsReadyAtEveryEffect) {
  auto pattern = [](std::uint32_t seed) {
    return [seed](int x, int y) {
      return 0xFF000000u | (static_cast<std::uint32_t>(x * 7 + y * 3) & 255) << 16 | (seed & 255) << 8 |
             static_cast<std::uint32_t>(y & 255);
    };
  };
  std::vector<std::string> lines;
  for (int id = 1; id <= 4; ++id) {
    folder.WritePng("Picture/p" + std::to_string(id) + ".png", 320, 240, pattern(static_cast<std::uint32_t>(id)));
    lines.push_back(std::to_string(id) + ",p" + std::to_string(id) + ".png");
  }
  folder.WritePng("Picture/strip.png", 2240, 480, pattern(99));
  lines.push_back("1000,strip.png");
  constexpr std::size_t kStrip = 2240 * 480 * 4, kPicture = 320 * 240 * 4;
  // The strip is over three quarters of it; with a picture shown and the next
  // one it fits.
  const std::size_t budget = kStrip + 3 * kPicture;
  headless::SetImageBudget(budget);
  LoadPictureList(folder.Write("Picture/PictureList.txt", lines), folder / "Picture/");
  headless::FinishImageDecodes();
  const int decodes = headless::MainThreadImageDecodes();
  auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      ClearDrawTarget(nullptr);
      DrawPictureLayers();
      headless::FinishImageDecodes();
      EXPECT_LE(headless::DecodedImageBytes(), budget);
    }
  };
  auto effect = [&] {
    for (int x = 640; x > -2240; x -= 400) {
      PictureCommand(1000, 1000, 0, x, 0).Update();
      frames(1);
    }
    EraseLayer(1000);
    frames(3);
  };
  for (int id : {1, 0, 2, 3, 0, 4, 0}) {
    SCOPED_TRACE(id);
    if (id == 0) {
      effect();
    } else {
      PictureCommand(id, 1, 0, 0, 0).Update();
      frames(5);
    }
  }
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  headless::SetImageBudget(0);
}

// A scene shows pictures out of the list's order, and one shown long before:
// what its block shows further on is decoded before the show, though neither
// is the list's next picture nor fits the share of the budget left for the
// pictures after it.
TEST_F(Layers, WhatARunningSceneShowsFurtherOnIsDecodedBeforeItsShow) {
  std::vector<std::string> lines;
  for (int id = 1; id <= 6; ++id) {
    folder.WritePng("Picture/p" + std::to_string(id) + ".png", 320, 240, [id](int x, int y) {
      return 0xFF000000u | static_cast<std::uint32_t>(id * 40) << 16 | static_cast<std::uint32_t>((x ^ y) & 255);
    });
    lines.push_back(std::to_string(id) + ",p" + std::to_string(id) + ".png");
  }
  constexpr std::size_t kPicture = 320 * 240 * 4;
  headless::SetImageBudget(kPicture * 16 / 5);
  LoadPictureList(folder.Write("Picture/PictureList.txt", lines), folder / "Picture/");
  headless::FinishImageDecodes();
  Sequence scene;
  bool serial = false, started = false, ended = false;
  auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      ClearDrawTarget(nullptr);
      if (started && !ended) {
        RunSequenceStep(scene, serial);  // one run: a scene that fires at once would start again
        ended = !scene.running;
      }
      BeginImagesSoon();
      if (scene.running) ExpectPicturesAhead(scene);
      DrawPictureLayers();
      headless::FinishImageDecodes();
    }
  };
  for (int id : {1, 2, 3}) {  // shown before the scene, in the list's order
    PictureCommand(id, 1, 0, 0, 0).Update();
    frames(5);
  }
  EraseLayer(1);
  frames(5);
  const int decodes = headless::MainThreadImageDecodes();
  scene.blocks[0] = {std::make_shared<WaitCommand>(30), std::make_shared<PictureCommand>(6, 1, 0, 0, 0),
                     std::make_shared<WaitCommand>(30), std::make_shared<PictureCommand>(1, 1, 0, 0, 0),
                     std::make_shared<WaitCommand>(30)};
  PrepareSequence(scene, nullptr);
  started = true;
  frames(100);
  EXPECT_TRUE(ended);  // it has shown both
  EXPECT_EQ(headless::PixelAt(0, 0), 40u << 16);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  headless::SetImageBudget(0);
}

TEST_F(Layers, LayersDrawInAscendingOrderEachOnce) {
  LoadList();
  if (!MakeFonts()) GTEST_SKIP() << "the system font files are not installed (scripts/setup.sh places them)";
  PictureCommand(1, 5, 0, 10, 20).Update();
  StringCommand("first", 1, 0xFFFFFF, 0, 3, 4).Update();
  PictureCommand(1, 3, 0, 30, 40).Update();
  // One picture object in two layers: both draw it where it was placed last,
  // opaque, after the text of layer 1.
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"text:first@3,4", "image1@30,40", "image1@30,40"}));
}

TEST_F(Layers, ShowingReplacesAndErasingRemoves) {
  LoadList();
  if (!MakeFonts()) GTEST_SKIP() << "the system font files are not installed (scripts/setup.sh places them)";
  StringCommand("words", 3, 0xFFFFFF, 0, 0, 0).Update();
  PictureCommand(1, 3, 0, 5, 6).Update();
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"image1@5,6"}));
  PictureCommand(0, 9, 1, 0, 0).Update();  // erasing a layer that shows nothing
  EXPECT_EQ(pictureLayers.size(), 1u);
  // "<str>" in erase mode ignores its text and position.
  StringCommand("ignored", 3, 0, 1, 99, 99).Update();
  EXPECT_TRUE(pictureLayers.empty());
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Layers, AnUnknownPictureShowsNothingAndAddsNoEntry) {
  LoadList();
  PictureCommand(1, 2, 0, 0, 0).Update();
  PictureCommand(555, 2, 0, 7, 8).Update();  // replaces layer 2 with nothing
  EXPECT_EQ(pictures.count(555), 0u);
  EXPECT_EQ(pictureLayers.count(2), 0u);
  EXPECT_TRUE(Drawn().empty());
  // With no list at all, showing never fails either.
  ClearPictureLayers();
  ShowPictureInLayer(1, 1);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Layers, TextsFromScriptsReachTheScreenLiterally) {
  if (!MakeFonts()) GTEST_SKIP() << "the system font files are not installed (scripts/setup.sh places them)";
  auto command =
      MakeStringCommand({"<str>", "100%% %d%s %n done, 50% off, 50%です", "1", "FF0000", "GEN", "12", "34"}, 0);
  ASSERT_TRUE(command);
  command->Update();
  headless::ClearDraws();
  DrawPictureLayers();
  ASSERT_EQ(headless::Draws().size(), 1u);
  const auto& d = headless::Draws()[0];
  // As written, "%%" as one percent sign; conversions that would need a
  // value read none and stay in the text.
  EXPECT_EQ(d.text, "100% %d%s %n done, 50% off, 50%です");
  EXPECT_EQ(d.color, 0xFF0000u);
  EXPECT_EQ(d.handle, fontHandles[kFont18]);
  EXPECT_EQ(d.x, 12);
  EXPECT_EQ(d.y, 34);
}

TEST_F(Layers, ViewingEndEmptiesBothTables) {
  LoadList();
  PictureCommand(1, 2, 0, 0, 0).Update();
  ClearPictureLayers();
  EXPECT_TRUE(pictures.empty());
  EXPECT_TRUE(pictureLayers.empty());
}

}  // namespace
