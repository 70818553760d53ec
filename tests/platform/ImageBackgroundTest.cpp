// Images loaded in the background: decoded on the image decoders, drawn with
// the same pixels as images loaded at once, safe to release at any stage, and
// failing as quietly as a load that decodes at once.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/services/DiskFile.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

class ImageBackground : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;

  ~ImageBackground() override {
    headless::HoldImageDecodes(false);
    headless::FinishImageDecodes();
  }

  std::string Png(const std::string& name, int w, int h, const std::function<std::uint32_t(int, int)>& px) {
    std::string p = dir.File(name);
    EXPECT_TRUE(qvtest::WritePng(p, w, h, px));
    return p;
  }
  // A picture with soft alpha, every pixel different.
  std::string Varied(const std::string& name, int w, int h) {
    return Png(name, w, h, [](int x, int y) {
      return static_cast<std::uint32_t>((x * 37 + y * 11) & 255) << 24 | static_cast<std::uint32_t>(x * 5 & 255) << 16 |
             static_cast<std::uint32_t>(y * 3 & 255) << 8 | static_cast<std::uint32_t>((x ^ y) & 255);
    });
  }
  // A picture of several megabytes that hardly compresses.
  std::string Noisy(const std::string& name, int w, int h) {
    return Png(name, w, h, [](int x, int y) {
      std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
      v ^= v >> 15;
      v *= 2654435761u;
      return v ^ (v >> 13);
    });
  }
  static std::vector<std::uint32_t> Frame() { return {headless::Pixels(), headless::Pixels() + 640 * 480}; }
  // The frame after drawing the image on grey, with and without its alpha.
  std::vector<std::uint32_t> DrawnOnGrey(ImageHandle image, int transparent) {
    if (grey_ <= 0) grey_ = LoadImageFile(Png("grey.png", 640, 480, [](int, int) { return 0xFF808080u; }).c_str());
    ClearDrawTarget(nullptr);
    DrawImage(0, 0, grey_, 0);
    DrawImage(3, 5, image, transparent);
    DrawImageStretched(100, 300, 20, 400, image, transparent);  // mirrored and scaled
    return Frame();
  }
  // One PNG whose image data no longer matches its checksum: the header and
  // every chunk's length are intact, so only the decoding finds the fault.
  std::string Damaged(const std::string& name) {
    std::string bytes = qvtest::ReadBytes(Varied(name + ".src.png", 32, 32));
    std::size_t idat = bytes.find("IDAT");
    EXPECT_NE(idat, std::string::npos);
    for (std::size_t i = idat + 6; i < idat + 20 && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::string p = dir.File(name);
    EXPECT_TRUE(qvtest::WriteBytes(p, bytes));
    return p;
  }

 private:
  ImageHandle grey_ = -1;
};

TEST_F(ImageBackground, DrawsTheSamePixelsAsAnImageLoadedAtOnce) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      static_cast<std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = 0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 77;
  const std::string jpg = dir.File("photo.jpg");
  ASSERT_EQ(IMG_SaveJPG(s, jpg.c_str(), 90), 0);
  SDL_FreeSurface(s);
  const std::string files[] = {Varied("soft.png", 300, 200), jpg,
                               Png("opaque.png", 17, 9, [](int x, int y) { return 0xFF000000u | x << 18 | y << 4; })};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const ImageHandle now = LoadImageFile(file.c_str());
    const ImageHandle later = LoadImageFileInBackground(file.c_str());
    ASSERT_GT(now, 0);
    ASSERT_GT(later, 0);
    // The size is the header's, known before any decoding.
    int w = 0, h = 0, w2 = 0, h2 = 0;
    EXPECT_EQ(GetImageSize(later, &w2, &h2), 0);
    GetImageSize(now, &w, &h);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);
    EXPECT_EQ(headless::PathOf(later), file);
    for (int transparent : {0, 1}) {
      const std::vector<std::uint32_t> expected = DrawnOnGrey(now, transparent);
      EXPECT_EQ(DrawnOnGrey(later, transparent), expected) << "transparent " << transparent;
    }
  }
}

TEST_F(ImageBackground, CellsAreCutAsCellsLoadedAtOnce) {
  // A 7 x 5 sheet of 3 x 2 cells, 3 across: the right column and the bottom
  // row stick out, cells of a fourth row lie outside.
  const std::string sheet = Varied("sheet.png", 7, 5);
  ImageHandle now[12], later[12];
  ASSERT_EQ(LoadImageCells(sheet.c_str(), 12, 3, 4, 3, 2, now), 0);
  ASSERT_EQ(LoadImageCellsInBackground(sheet.c_str(), 12, 3, 4, 3, 2, later), 0);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(later[k] == -1, now[k] == -1);
    if (now[k] == -1) continue;
    int w = 0, h = 0, w2 = 0, h2 = 0;
    GetImageSize(now[k], &w, &h);
    EXPECT_EQ(GetImageSize(later[k], &w2, &h2), 0);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);
    const std::vector<std::uint32_t> expected = DrawnOnGrey(now[k], 1);
    EXPECT_EQ(DrawnOnGrey(later[k], 1), expected);
  }
  // Releasing some cells before the others are drawn leaves those whole.
  ImageHandle again[12];
  ASSERT_EQ(LoadImageCellsInBackground(sheet.c_str(), 12, 3, 4, 3, 2, again), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ReleaseHandle(again[k]), 0);
  for (int k = 6; k < 9; ++k) EXPECT_EQ(DrawnOnGrey(again[k], 0), DrawnOnGrey(now[k], 0)) << k;

  ImageHandle bad[4] = {7, 7, 7, 7};
  EXPECT_EQ(LoadImageCellsInBackground("no/such/sheet.png", 4, 2, 2, 2, 2, bad), -1);
  for (ImageHandle h : bad) EXPECT_EQ(h, -1);
  EXPECT_EQ(LoadImageCellsInBackground(sheet.c_str(), 4, 0, 2, 2, 2, bad), -1);
  EXPECT_EQ(LoadImageCellsInBackground(sheet.c_str(), 4, 2, 2, 2, 2, nullptr), -1);
}

TEST_F(ImageBackground, ADecodedImageIsDrawnWithoutDecodingOnTheDrawingThread) {
  const ImageHandle image = LoadImageFileInBackground(Varied("strip.png", 2240, 480).c_str());
  ASSERT_GT(image, 0);
  EXPECT_NE(headless::ImageDecodeStage(image), -1);  // handed to the decoders, not decoded here
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::ImageDecodeStage(image), 2);
  const int before = headless::MainThreadImageDecodes();
  EXPECT_EQ(DrawImage(-100, 0, image, 0), 0);
  EXPECT_EQ(headless::MainThreadImageDecodes(), before);
  EXPECT_EQ(headless::ImageDecodeStage(image), -1);  // its pixels taken over
  // A load that decodes at once does count.
  LoadImageFile(dir.File("strip.png").c_str());
  EXPECT_EQ(headless::MainThreadImageDecodes(), before + 1);
}

TEST_F(ImageBackground, AHandleReleasedWhileItsDecodeIsQueuedOrRunningIsSafe) {
  const std::string file = Varied("big.png", 800, 600);
  const int live = headless::LiveImageCount();
  headless::HoldImageDecodes(true);
  std::vector<ImageHandle> images;
  for (int i = 0; i < 12; ++i) images.push_back(LoadImageFileInBackground(file.c_str()));
  ImageHandle cells[12];
  ASSERT_EQ(LoadImageCellsInBackground(file.c_str(), 12, 3, 4, 64, 96, cells), 0);
  // Wait until the decoders have taken their jobs (held before beginning).
  bool running = false;
  for (int tries = 0; tries < 2000 && !running; ++tries) {
    for (ImageHandle h : images) running = running || headless::ImageDecodeStage(h) == 1;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(running);
  int queued = 0;
  for (ImageHandle h : images) queued += headless::ImageDecodeStage(h) == 0;
  EXPECT_GT(queued, 0);
  // Releasing never waits for a decoding (the held decoders would never end it).
  for (ImageHandle h : images) EXPECT_EQ(ReleaseHandle(h), 0);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(ReleaseHandle(cells[k]), 0);
  for (ImageHandle h : images) EXPECT_EQ(headless::ImageDecodeStage(h), -1);
  EXPECT_EQ(headless::LiveImageCount(), live + 1);
  headless::HoldImageDecodes(false);
  // The cell still held gets its pixels.
  ImageHandle kept[12];
  ASSERT_EQ(LoadImageCells(file.c_str(), 12, 3, 4, 64, 96, kept), 0);
  EXPECT_EQ(DrawnOnGrey(cells[11], 1), DrawnOnGrey(kept[11], 1));
  headless::FinishImageDecodes();
  for (ImageHandle h : images) EXPECT_EQ(DrawImage(0, 0, h, 0), -1);

  // At shutdown with decodes still held, the platform releases every image.
  headless::HoldImageDecodes(true);
  for (int i = 0; i < 6; ++i) LoadImageFileInBackground(file.c_str());
  ShutdownPlatform();
  EXPECT_EQ(headless::LiveImageCount(), 0);
  headless::HoldImageDecodes(false);
  headless::FinishImageDecodes();
  ASSERT_EQ(InitPlatform(), 0);
}

// The decoders run below the main thread's priority; a draw that needs a
// picture one of them has begun decodes it where it is drawn rather than wait
// for it (the first decoding to finish gives the pixels).
TEST_F(ImageBackground, ADrawDoesNotWaitForADecoderThatHasBegunItsPicture) {
  const std::string file = Varied("begun.png", 800, 600);
  const ImageHandle now = LoadImageFile(file.c_str());
  ASSERT_GT(now, 0);
  const std::vector<std::uint32_t> expected = DrawnOnGrey(now, 1);
  headless::HoldImageDecodes(true);
  const ImageHandle image = LoadImageFileInBackground(file.c_str());
  ASSERT_GT(image, 0);
  for (int tries = 0; tries < 2000 && headless::ImageDecodeStage(image) != 1; ++tries) {
    ClearDrawTarget(nullptr);  // the frames read the file and hand it on
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(headless::ImageDecodeStage(image), 1);  // taken by a decoder that does not go on
  const int decodes = headless::MainThreadImageDecodes();
  auto drawn = std::async(std::launch::async, [&] { return DrawnOnGrey(image, 1); });
  if (drawn.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    headless::HoldImageDecodes(false);
    drawn.wait();
    FAIL() << "the draw waited for the held decoder";
  }
  EXPECT_EQ(drawn.get(), expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
  // The decoder's own result, when it comes, changes nothing.
  headless::HoldImageDecodes(false);
  headless::FinishImageDecodes();
  EXPECT_EQ(DrawnOnGrey(image, 1), expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
}

// Whatever the budget, a picture drawn frame after frame keeps its pixels:
// it is decoded once.
TEST_F(ImageBackground, APictureOnScreenKeepsItsPixelsWhateverTheBudget) {
  const std::string file = Varied("shown.png", 300, 200);
  const ImageHandle now = LoadImageFile(file.c_str());
  const ImageHandle image = LoadImageFileInBackground(file.c_str());
  ASSERT_GT(image, 0);
  const std::vector<std::uint32_t> expected = DrawnOnGrey(now, 1);
  headless::SetImageBudget(1);
  const int decodes = headless::MainThreadImageDecodes();
  for (int frame = 0; frame < 10; ++frame) {
    EXPECT_EQ(DrawnOnGrey(image, 1), expected);
    ClearDrawTarget(nullptr);  // a frame without it
    headless::FinishImageDecodes();
  }
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
  EXPECT_EQ(headless::DecodedImageBytes(), 300u * 200u * 4u);
  // Not drawn any more, it is dropped at the next frames.
  for (int frame = 0; frame < 3; ++frame) ClearDrawTarget(nullptr);
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::DecodedImageBytes(), 0u);
  EXPECT_EQ(DrawnOnGrey(image, 0), DrawnOnGrey(now, 0));
  headless::SetImageBudget(0);
}

TEST_F(ImageBackground, ALargePictureReadOverFramesDrawsTheSameAndHoldsNoFileAfterwards) {
  const std::string big = Noisy("big.png", 1000, 800);
  ASSERT_GT(qvtest::ReadBytes(big).size(), 3000000u);
  const ImageHandle now = LoadImageFile(big.c_str());
  ASSERT_GT(now, 0);
  const int filesBefore = OpenDiskFileCount();
  ImageHandle early = LoadImageFileInBackground(big.c_str());
  ImageHandle paced = LoadImageFileInBackground(big.c_str());
  ImageHandle dropped = LoadImageFileInBackground(big.c_str());
  ImageHandle cells[4];
  ASSERT_EQ(LoadImageCellsInBackground(big.c_str(), 4, 2, 2, 500, 400, cells), 0);
  ASSERT_GT(early, 0);
  ASSERT_GT(paced, 0);
  ASSERT_GT(dropped, 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(paced, &w, &h), 0);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);
  EXPECT_EQ(ReleaseHandle(dropped), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ReleaseHandle(cells[k]), 0);

  // Drawn before its bytes have all come: read and decoded at once, the same pixels.
  const std::vector<std::uint32_t> expected = DrawnOnGrey(now, 1);
  EXPECT_EQ(DrawnOnGrey(early, 1), expected);

  // The others come a bounded piece each frame, and no file stays open after.
  int frames = 0;
  while (OpenDiskFileCount() > filesBefore && frames < 100) {
    ClearDrawTarget(nullptr);
    ++frames;
  }
  EXPECT_EQ(OpenDiskFileCount(), filesBefore);
  EXPECT_GT(frames, 2);
  headless::FinishImageDecodes();
  const int decodes = headless::MainThreadImageDecodes();
  EXPECT_EQ(DrawnOnGrey(paced, 1), expected);
  ImageHandle cellsNow[4];
  ASSERT_EQ(LoadImageCells(big.c_str(), 4, 2, 2, 500, 400, cellsNow), 0);
  EXPECT_EQ(DrawnOnGrey(cells[3], 1), DrawnOnGrey(cellsNow[3], 1));
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);  // only the load at once

  // A long list of large pictures holds a bounded number of files open, and
  // releasing them or shutting down closes every one.
  std::vector<ImageHandle> many;
  for (int i = 0; i < 70; ++i) many.push_back(LoadImageFileInBackground(big.c_str()));
  EXPECT_LE(OpenDiskFileCount(), filesBefore + 64);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(ReleaseHandle(many[i]), 0);
  EXPECT_EQ(DrawnOnGrey(many[69], 1), expected);
  ShutdownPlatform();
  EXPECT_EQ(OpenDiskFileCount(), filesBefore);
  ASSERT_EQ(InitPlatform(), 0);
}

TEST_F(ImageBackground, APictureCutShortAfterItsLoadDrawsNothing) {
  const std::string big = Noisy("cut.png", 1000, 800);
  const std::string bytes = qvtest::ReadBytes(big);
  const ImageHandle image = LoadImageFileInBackground(big.c_str());
  ASSERT_GT(image, 0);
  ASSERT_TRUE(qvtest::WriteBytes(big, bytes.substr(0, bytes.size() / 2)));
  ClearDrawTarget(nullptr);
  headless::ClearDraws();
  EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
  EXPECT_TRUE(headless::Draws().empty());
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(image, &w, &h), -1);
}

TEST_F(ImageBackground, APictureThatDoesNotDecodeDrawsNothing) {
  const std::string damaged = Damaged("damaged.png");
  ASSERT_EQ(LoadImageFile(damaged.c_str()), -1);  // loaded at once, it fails
  const ImageHandle image = LoadImageFileInBackground(damaged.c_str());
  ASSERT_GT(image, 0);  // its header was sound
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(image, &w, &h), 0);
  EXPECT_EQ(w, 32);
  ClearDrawTarget(nullptr);
  headless::ClearDraws();
  EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
  EXPECT_EQ(DrawImageStretched(0, 0, 64, 64, image, 1), -1);
  EXPECT_TRUE(headless::Draws().empty());
  EXPECT_EQ(GetImageSize(image, &w, &h), -1);
  EXPECT_EQ(ReleaseHandle(image), 0);

  ImageHandle cells[4];
  ASSERT_EQ(LoadImageCellsInBackground(damaged.c_str(), 4, 2, 2, 16, 16, cells), 0);
  for (ImageHandle cell : cells) {
    ASSERT_GT(cell, 0);
    EXPECT_EQ(DrawImage(0, 0, cell, 1), -1);
  }
  // Files that LoadImageFile refuses before decoding are refused at once.
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.png"), "this is not a picture at all"));
  const std::string good = qvtest::ReadBytes(Varied("good.png", 32, 32));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("truncated.png"), good.substr(0, good.size() / 2)));
  for (const std::string name : {"missing.png", "garbage.png", "truncated.png"})
    EXPECT_EQ(LoadImageFileInBackground(dir.File(name).c_str()), -1) << name;
  EXPECT_EQ(LoadImageFileInBackground(nullptr), -1);
  for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(headless::Pixels()[i], 0u);
}

}  // namespace

namespace {

// Pictures queued ahead of the list that loads them, taken over by path.
class ImagesQueuedAhead : public ImageBackground {};

TEST_F(ImagesQueuedAhead, AListLoadTakesOverWhatWasDecodedAheadOncePerPath) {
  const std::string a = Varied("a.png", 300, 200), b = Varied("b.png", 300, 200);
  const std::size_t pixels = 300 * 200 * 4;
  const ImageHandle now = LoadImageFile(a.c_str());
  QueueImageFileAhead(a.c_str());
  QueueImageFileAhead(a.c_str());  // one path is queued once
  QueueImageFileAhead(b.c_str());
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::DecodedImageBytes(), 2 * pixels);

  const ImageHandle first = QueueImageFile(a.c_str());
  const ImageHandle second = QueueImageFile(a.c_str());  // the first took it: this one starts anew
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(headless::ImageDecodeStage(first), 2);
  EXPECT_EQ(headless::ImageDecodeStage(second), 3);

  // What no load took is released; what was taken stays with its handle.
  ReleaseImagesQueuedAhead();
  EXPECT_EQ(headless::DecodedImageBytes(), pixels);
  const ImageHandle late = QueueImageFile(b.c_str());
  EXPECT_EQ(headless::ImageDecodeStage(late), 3);  // nothing left to take over
  const std::vector<std::uint32_t> expected = DrawnOnGrey(now, 1);
  const int decodes = headless::MainThreadImageDecodes();
  EXPECT_EQ(DrawnOnGrey(first, 1), expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
}

TEST_F(ImagesQueuedAhead, AFileMissingWhenQueuedIsReadWhenTheListLoadsIt) {
  const std::string later = dir.File("later.png");
  QueueImageFileAhead(later.c_str());
  headless::FinishImageDecodes();
  Varied("later.png", 40, 30);
  const ImageHandle image = QueueImageFile(later.c_str());
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(image, &w, &h), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(DrawImage(0, 0, image, 0), 0);
}

TEST_F(ImagesQueuedAhead, ReleasedOrShutDownWhileBeingReadTheyHoldNoFileAndNoPixels) {
  const std::string big = Noisy("big.png", 1000, 800);
  const std::string small = Varied("small.png", 64, 64);
  const int filesBefore = OpenDiskFileCount();
  for (bool shutDown : {false, true}) {
    SCOPED_TRACE(shutDown ? "shut down" : "released");
    QueueImageFileAhead(small.c_str());
    QueueImageFileAhead(big.c_str());
    for (int frame = 0; frame < 2; ++frame) ClearDrawTarget(nullptr);
    for (int i = 0; i < 2000 && headless::DecodedImageBytes() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(headless::DecodedImageBytes(), 0u);
    ASSERT_EQ(OpenDiskFileCount(), filesBefore + 1);  // the large one is being read
    if (shutDown) {
      ShutdownPlatform();
      EXPECT_EQ(OpenDiskFileCount(), filesBefore);
      ASSERT_EQ(InitPlatform(), 0);
    } else {
      ReleaseImagesQueuedAhead();
    }
    EXPECT_EQ(OpenDiskFileCount(), filesBefore);
    EXPECT_EQ(headless::DecodedImageBytes(), 0u);
  }
}

}  // namespace
