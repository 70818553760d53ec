// Images loaded in the background: decoded on the image decoders, drawn with
// the same pixels as images loaded at once, safe to release at any stage, and
// failing as quietly as a load that decodes at once.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/services/DiskFile.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

// The address sanitizer has its own allocator: it keeps freed memory in
// quarantine, and its operator new is not to be replaced.
#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(QV_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Blocks of a megabyte or more asked of the allocator while counting is on,
// from any thread: what reading a picture file costs in copies.
namespace {
std::atomic<bool> countLargeBlocks{false};
std::atomic<std::size_t> largeBlockBytes{0};
}  // namespace

#if !defined(QV_ADDRESS_SANITIZER)
void* operator new(std::size_t n) {
  if (n >= (1u << 20) && countLargeBlocks.load(std::memory_order_relaxed)) largeBlockBytes += n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The blocks come from malloc above, whatever the compiler's view of the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

// The nice value of the thread that started the process, read before any test
// ran: a drawing thread must keep it, whatever an earlier test left behind
// (a thread started later takes its starter's value, lowered or not).
const int kStartingNice = getpriority(PRIO_PROCESS, 0);

int OwnNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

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
  // An 800 x 600 picture loaded in the background with the decoders held, so
  // that the decoder that takes it does not begin; `expected` is the frame it
  // draws as when loaded at once.
  ImageHandle BegunByAHeldDecoder(std::vector<std::uint32_t>& expected) {
    const std::string file = Varied("begun.png", 800, 600);
    const ImageHandle now = LoadImageFile(file.c_str());
    EXPECT_GT(now, 0);
    expected = DrawnOnGrey(now, 1);
    headless::HoldImageDecodes(true);
    return LoadImageFileInBackground(file.c_str());
  }
  // Runs frames (which read the file and hand it on) until a decoder has
  // taken the image, for a minute at most: a loaded machine may be slow to
  // wake one.
  static bool TakenByADecoder(ImageHandle image) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (headless::ImageDecodeStage(image) != 1 && std::chrono::steady_clock::now() < deadline) {
      ClearDrawTarget(nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return headless::ImageDecodeStage(image) == 1;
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!running && std::chrono::steady_clock::now() < deadline) {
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
  std::vector<std::uint32_t> expected;
  const ImageHandle image = BegunByAHeldDecoder(expected);
  ASSERT_GT(image, 0);
  ASSERT_TRUE(TakenByADecoder(image));  // that does not go on
  const int decodes = headless::MainThreadImageDecodes();
  int nice = 0;
  auto drawn = std::async(std::launch::async, [&] {
    std::vector<std::uint32_t> frame = DrawnOnGrey(image, 1);
    nice = OwnNice();
    return frame;
  });
  if (drawn.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    headless::HoldImageDecodes(false);
    drawn.wait();
    FAIL() << "the draw waited for the held decoder";
  }
  EXPECT_EQ(drawn.get(), expected);
  EXPECT_EQ(nice, kStartingNice) << "the drawing thread's nice value changed";
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
  // The decoder's own result, when it comes, changes nothing.
  headless::HoldImageDecodes(false);
  headless::FinishImageDecodes();
  EXPECT_EQ(DrawnOnGrey(image, 1), expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes + 1);
}

// A draw that needs a picture a decoder is decoding decodes it too, and takes
// the pixels of whichever decoding ends first: here the decoder's, since the
// draw's own decoding gives way to it. (The test above has the draw's end
// first.)
TEST_F(ImageBackground, ADrawTakesTheBegunDecodingsPixelsWhenThatEndsFirst) {
  std::vector<std::uint32_t> expected;
  const ImageHandle image = BegunByAHeldDecoder(expected);
  ASSERT_GT(image, 0);
  ASSERT_TRUE(TakenByADecoder(image));
  const int decodes = headless::MainThreadImageDecodes();
  headless::DrawsGiveWayToDecoders(true);
  // The decoder goes on once the draw has begun.
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    headless::HoldImageDecodes(false);
  });
  const std::vector<std::uint32_t> drawn = DrawnOnGrey(image, 1);
  release.join();
  headless::DrawsGiveWayToDecoders(false);
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  EXPECT_EQ(headless::ImageDecodeStage(image), -1);  // drawn with its pixels
}

// A draw changes no thread's priority, whatever fails: here no thread can be
// started while it draws a picture a decoder has begun, and the draw's own
// decoding begins and loses to the decoder's. The drawing thread, one of the
// test's own, keeps the nice value the process started with.
TEST_F(ImageBackground, ADrawLeavesTheDrawingThreadsPriorityWhenNoThreadCanStart) {
  std::vector<std::uint32_t> expected;
  const ImageHandle image = BegunByAHeldDecoder(expected);
  ASSERT_GT(image, 0);
  ASSERT_TRUE(TakenByADecoder(image));
  const int decodes = headless::MainThreadImageDecodes(), overtaken = headless::DrawDecodingsOvertaken();
  headless::RefuseImageDecoderThreads(true);
  headless::DrawsGiveWayToDecoders(true);
  // On a thread of the test's own, so that a fault cannot leave the rest of
  // the tests on a lowered thread.
  int during = 0;
  std::vector<std::uint32_t> drawn;
  std::thread drawer([&] {
    std::thread release([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      headless::HoldImageDecodes(false);
    });
    drawn = DrawnOnGrey(image, 1);
    release.join();
    during = OwnNice();
  });
  drawer.join();
  headless::DrawsGiveWayToDecoders(false);
  headless::RefuseImageDecoderThreads(false);
  EXPECT_EQ(during, kStartingNice) << "the drawing thread's nice value changed";
  EXPECT_EQ(OwnNice(), kStartingNice) << "the test's main thread's nice value changed";
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(headless::DrawDecodingsOvertaken(), overtaken + 1) << "the draw's own decoding did not begin and lose";
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);  // the decoder's pixels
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

// The frames read a file into the buffer reserved for its size at its open:
// reaching its end does not grow the buffer, which would copy the whole file
// once more on the drawing thread.
TEST_F(ImageBackground, AFileReadOverFramesIsNotCopiedAtItsEnd) {
  if (kAddressSanitizer) GTEST_SKIP() << "the blocks are counted by a replaced operator new";
  const std::string big = Noisy("big.png", 1000, 800);
  ASSERT_GT(qvtest::ReadBytes(big).size(), 3000000u);
  headless::HoldImageDecodes(true);  // no decoding's own blocks among those counted
  const ImageHandle image = LoadImageFileInBackground(big.c_str());
  ASSERT_GT(image, 0);
  largeBlockBytes = 0;
  countLargeBlocks = true;
  int frames = 0;
  for (; frames < 100 && headless::ImageDecodeStage(image) == 3; ++frames) ClearDrawTarget(nullptr);
  countLargeBlocks = false;
  EXPECT_GT(frames, 2);                                              // read over frames, to its end
  EXPECT_EQ(largeBlockBytes.load(), qvtest::ReadBytes(big).size());  // the one buffer, of the file's size
  headless::HoldImageDecodes(false);
  headless::FinishImageDecodes();
  const std::vector<std::uint32_t> expected = DrawnOnGrey(LoadImageFile(big.c_str()), 1);
  const int decodes = headless::MainThreadImageDecodes();
  EXPECT_EQ(DrawnOnGrey(image, 1), expected);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
}

// Decoding allocates pixels by the megabyte on the decoders' threads: once
// the pictures are dropped, the memory goes back to the system rather than
// staying with the C library.
TEST_F(ImageBackground, DroppedPicturesGiveTheirMemoryBack) {
  if (kAddressSanitizer) GTEST_SKIP() << "freed memory stays in the sanitizer's quarantine";
  auto residentMb = [] {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  };
  std::vector<std::string> files;
  for (int k = 0; k < 3; ++k)
    files.push_back(Png("large" + std::to_string(k) + ".png", 1920, 1440, [k](int x, int y) {
      return 0xFF000000u | (static_cast<std::uint32_t>(x * (k + 3) + y) & 0xFFFFFFu);
    }));
  const double before = residentMb();
  headless::SetImageBudget(std::size_t{1} << 30);
  std::vector<ImageHandle> images;
  for (int round = 0; round < 4; ++round)
    for (const std::string& file : files) images.push_back(LoadImageFileInBackground(file.c_str()));
  headless::FinishImageDecodes();
  EXPECT_GE(headless::DecodedImageBytes(), 12u * 1920 * 1440 * 4);  // 127 MB decoded
  for (ImageHandle image : images) ReleaseHandle(image);
  headless::SetImageBudget(0);
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::DecodedImageBytes(), 0u);
  EXPECT_LT(residentMb() - before, 32.0) << "before " << before << " MB";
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

// On a machine that gives the process no more threads, no decoder can start:
// pictures loaded in the background are then decoded where they are drawn,
// with the same pixels, and waiting for the decoders does not hang. Run in a
// process of its own, so that no earlier test has started the decoders.
// The threads of this process now.
int ProcessThreads() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks)) n += e->d_name[0] != '.';
    closedir(tasks);
  }
  return n;
}

// Loads, decodes and draws four pictures with no decoder thread to be had,
// then exits with 0 when no decoder thread started and each picture drew as
// when loaded at once; else says on the standard error which check failed,
// and exits with 1.
[[noreturn]] void DrawWithNoDecoderThreads() {
  std::string failed;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failed += what + "\n";
  };
  {
    qvtest::HeadlessPlatform guard;
    qvtest::Scratch dir;
    headless::RefuseImageDecoderThreads(true);
    const int threadsBefore = ProcessThreads();
    std::vector<ImageHandle> images, now;
    for (int i = 0; i < 4; ++i) {
      const std::string file = dir.File("p" + std::to_string(i) + ".png");
      check(qvtest::WritePng(file, 200 + i, 100,
                             [i](int x, int y) {
                               return 0xFF000000u | static_cast<std::uint32_t>(x * 7 + i) << 16 |
                                      static_cast<std::uint32_t>(y * 3);
                             }),
            "picture " + std::to_string(i) + " could not be written");
      images.push_back(LoadImageFileInBackground(file.c_str()));
      now.push_back(LoadImageFile(file.c_str()));
    }
    for (int frame = 0; frame < 10; ++frame) ClearDrawTarget(nullptr);
    headless::FinishImageDecodes();
    for (std::size_t i = 0; i < images.size(); ++i) {
      const std::string which = "picture " + std::to_string(i);
      ClearDrawTarget(nullptr);
      check(DrawImage(0, 0, now[i], 0) == 0, which + " loaded at once did not draw");
      const std::vector<std::uint32_t> expected(headless::Pixels(), headless::Pixels() + 640 * 480);
      ClearDrawTarget(nullptr);
      check(DrawImage(0, 0, images[i], 0) == 0, which + " loaded in the background did not draw");
      check(std::equal(expected.begin(), expected.end(), headless::Pixels()),
            which + " drew other pixels than when loaded at once");
    }
    check(headless::ImageDecoderThreads() == 0,
          std::to_string(headless::ImageDecoderThreads()) + " decoder threads started although refused");
    check(ProcessThreads() == threadsBefore, "the process has " + std::to_string(ProcessThreads()) +
                                                 " threads, " + std::to_string(threadsBefore) + " before the loads");
    check(OwnNice() == kStartingNice, "the drawing thread's nice value changed");
    headless::RefuseImageDecoderThreads(false);
  }
  std::fputs(failed.c_str(), stderr);
  std::exit(failed.empty() ? 0 : 1);
}

TEST(ImageDecoderThreads, WithNoneToBeHadPicturesAreDecodedWhereTheyAreDrawn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DrawWithNoDecoderThreads(), ::testing::ExitedWithCode(0), "");
}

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

// A list may name thousands of files that are missing, or pictures refused at
// their header: each is looked at once for the list's life (queued ahead, then
// loaded), and a frame looks up a bounded number of them.
TEST_F(ImagesQueuedAhead, AMissingOrRefusedPictureIsLookedAtOnceForTheList) {
  // A picture whose header claims 6000 x 6000, over the largest accepted.
  std::string bytes = qvtest::ReadBytes(Varied("small.png", 60, 60));
  ASSERT_GT(bytes.size(), 24u);
  for (int i : {16, 20}) {  // IHDR's width and height, big-endian
    bytes[i] = 0;
    bytes[i + 1] = 0;
    bytes[i + 2] = static_cast<char>(6000 >> 8);
    bytes[i + 3] = static_cast<char>(6000 & 255);
  }
  const std::string refused = dir.File("refused.png");
  ASSERT_TRUE(qvtest::WriteBytes(refused, bytes));
  const std::string later = dir.File("later.png");
  // What one look at it opens (its size, its head), found by a load.
  long long opened = DiskFilesOpened();
  ASSERT_EQ(LoadImageFileInBackground(refused.c_str()), -1);
  const long long oneLook = DiskFilesOpened() - opened;
  opened = DiskFilesOpened();
  QueueImageFileAhead(refused.c_str());
  QueueImageFileAhead(later.c_str());
  headless::FinishImageDecodes();
  // Made after it was found missing: the viewing that has it listed does not
  // look again (the next queueing of the list does).
  Varied("later.png", 40, 30);
  for (const std::string& path : {refused, later}) {
    SCOPED_TRACE(path);
    const ImageHandle image = QueueImageFile(path.c_str());
    ASSERT_GT(image, 0);
    headless::FinishImageDecodes();
    int w = 0, h = 0;
    EXPECT_EQ(GetImageSize(image, &w, &h), -1);
    EXPECT_EQ(DrawImage(0, 0, image, 0), -1);
  }
  EXPECT_EQ(DiskFilesOpened() - opened, oneLook);  // the refused picture, once
  ReleaseImagesQueuedAhead();
  QueueImageFileAhead(later.c_str());
  const ImageHandle found = QueueImageFile(later.c_str());
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(found, &w, &h), 0);
  EXPECT_EQ(w, 40);

  // Many missing files are looked up over several frames, not in one.
  std::vector<ImageHandle> missing;
  for (int i = 0; i < 300; ++i)
    missing.push_back(QueueImageFile(dir.File("none" + std::to_string(i) + ".png").c_str()));
  auto lookedUp = [&] {
    return std::count_if(missing.begin(), missing.end(),
                         [](ImageHandle image) { return headless::ImageDecodeStage(image) == -1; });
  };
  ClearDrawTarget(nullptr);
  EXPECT_GT(lookedUp(), 0);
  EXPECT_LT(lookedUp(), 300);
  for (int frame = 0; frame < 20; ++frame) ClearDrawTarget(nullptr);
  EXPECT_EQ(lookedUp(), 300);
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

namespace {

// Pictures of a list under a small budget, shown one after another as a story
// shows them, with each frame's reading and the decoders' work done between
// frames: a picture larger than the share for pictures ahead, or than the
// whole budget, and a picture that comes back.
class PictureBudget : public ImageBackground {
 protected:
  static constexpr std::size_t kPicture = 200 * 150 * 4;
  static constexpr std::size_t kBudget = 5 * kPicture;
  PictureBudget() { headless::SetImageBudget(kBudget); }
  ~PictureBudget() override { headless::SetImageBudget(0); }

  ImageHandle Listed(const std::string& name, int w, int h) {
    const ImageHandle image = QueueImageFile(Varied(name, w, h).c_str());
    EXPECT_GT(image, 0);
    return image;
  }
  // Frames that draw the picture (none: frames without one); the decodes the
  // drawing thread ran for them.
  int Show(ImageHandle image, int frames = 3) {
    const int before = headless::MainThreadImageDecodes();
    for (int frame = 0; frame < frames; ++frame) {
      ClearDrawTarget(nullptr);
      if (image > 0) DrawImage(0, 0, image, 0);
      headless::FinishImageDecodes();
    }
    return headless::MainThreadImageDecodes() - before;
  }
};

TEST_F(PictureBudget, APictureLargerThanTheShareIsDecodedAheadInItsTurnAndHoldsNothingBack) {
  const ImageHandle first = Listed("first.png", 200, 150);
  const ImageHandle large = Listed("large.png", 800, 150);  // over the share, within the budget
  const ImageHandle after = Listed("after.png", 200, 150);
  const ImageHandle huge = Listed("huge.png", 1200, 150);  // over the whole budget
  const ImageHandle later = Listed("later.png", 200, 150);
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::ImageDecodeStage(first), 2);
  EXPECT_EQ(headless::ImageDecodeStage(after), 2);  // not held back by the large one
  EXPECT_EQ(headless::ImageDecodeStage(later), 2);
  for (ImageHandle image : {first, large, after, huge, later}) {
    SCOPED_TRACE(image);
    EXPECT_EQ(Show(image), 0);
    // At most the budget, or the one next with what is on screen.
    EXPECT_LE(headless::DecodedImageBytes(), kBudget + 6 * kPicture);
    Show(-1);
  }
}

// The largest picture the viewer accepts is 64 MB decoded, as large as the
// whole budget: as the list's next picture it is decoded ahead all the same.
TEST_F(ImageBackground, TheLargestPictureAcceptedIsDecodedAheadAsTheNextPicture) {
  const std::string file = Png("largest.png", 4096, 4096, [](int x, int y) {
    return 0xFF000000u | static_cast<std::uint32_t>((x ^ y) & 255) << 8 | static_cast<std::uint32_t>(x >> 4);
  });
  const ImageHandle largest = QueueImageFile(file.c_str());
  ASSERT_GT(largest, 0);
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::ImageDecodeStage(largest), 2);
  const int decodes = headless::MainThreadImageDecodes();
  ClearDrawTarget(nullptr);
  EXPECT_EQ(DrawImage(-3000, -2000, largest, 0), 0);
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  EXPECT_EQ(headless::PixelAt(5, 7), static_cast<std::uint32_t>(((3005 ^ 2007) & 255) << 8 | 3005 >> 4));
}

// However many pictures the scenes announce, one of them (the next) is
// exempt from the budget: the others are kept within it, nearest first.
TEST_F(PictureBudget, AnnouncedPicturesAreKeptWithinTheBudgetNearestFirstWithOneNextPicture) {
  std::vector<ImageHandle> listed;
  for (int k = 0; k < 12; ++k) {
    const std::string name = "p" + std::to_string(k) + ".png";
    listed.push_back(QueueImageFile(Png(name, 200, 150, [k](int x, int y) {
                                      return 0xFF000000u | static_cast<std::uint32_t>(k * 20) << 16 |
                                             static_cast<std::uint32_t>((x + y) & 255);
                                    }).c_str()));
  }
  // The scenes show them in the reverse of the list's order.
  for (int round = 0; round < 6; ++round) {
    ClearDrawTarget(nullptr);
    BeginImagesSoon();
    for (int k = 11; k >= 0; --k) ExpectImageSoon(listed[k]);
    headless::FinishImageDecodes();
    EXPECT_LE(headless::DecodedImageBytes(), kBudget + kPicture);
  }
  EXPECT_EQ(headless::DecodedImageBytes(), kBudget + kPicture);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(headless::ImageDecodeStage(listed[k]), k >= 6 ? 2 : 3) << k;
  // Shown in turn as announced, each is ready, and what is held stays bounded.
  for (int k = 11; k >= 0; --k) {
    SCOPED_TRACE(k);
    const int before = headless::MainThreadImageDecodes();
    for (int frame = 0; frame < 3; ++frame) {
      ClearDrawTarget(nullptr);  // a frame: its reading, its scenes, its draw
      BeginImagesSoon();
      for (int later = k - 1; later >= 0; --later) ExpectImageSoon(listed[later]);
      DrawImage(0, 0, listed[k], 0);
      headless::FinishImageDecodes();
      EXPECT_LE(headless::DecodedImageBytes(), kBudget + 2 * kPicture);  // with the one on screen
    }
    EXPECT_EQ(headless::MainThreadImageDecodes(), before);
  }
}

// Each round of announcements holds until the next begins: while the scenes
// do not run, what they said last is kept, also past the budget.
TEST_F(PictureBudget, WhatWasAnnouncedHoldsUntilTheNextRound) {
  const ImageHandle first = Listed("first.png", 200, 150);
  const ImageHandle large = Listed("large.png", 1200, 150);  // over the whole budget
  BeginImagesSoon();
  ExpectImageSoon(large);
  headless::FinishImageDecodes();
  ASSERT_EQ(headless::ImageDecodeStage(large), 2);
  for (int frame = 0; frame < 120; ++frame) ClearDrawTarget(nullptr);
  headless::FinishImageDecodes();
  EXPECT_EQ(headless::ImageDecodeStage(large), 2);
  EXPECT_EQ(Show(large), 0);
  // A round that does not say it again ends it.
  const ImageHandle again = LoadImageFileInBackground(Varied("again.png", 1200, 150).c_str());
  BeginImagesSoon();
  ExpectImageSoon(again);
  headless::FinishImageDecodes();
  BeginImagesSoon();
  Show(-1);
  EXPECT_EQ(headless::ImageDecodeStage(again), 3);
  EXPECT_EQ(headless::ImageDecodeStage(first), 2);  // the list's next again
}

TEST_F(PictureBudget, APictureThatComesBackIsReadyAtEachShow) {
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "expected again by its loader" : "shown twice");
    std::vector<ImageHandle> pictures;
    pictures.push_back(Listed("p0.png", 200, 150));
    const ImageHandle back = Listed("back.png", 400, 150);
    for (int k = 1; k <= 5; ++k) pictures.push_back(Listed("p" + std::to_string(k) + ".png", 200, 150));
    if (marked) ExpectImageAgain(back);
    headless::FinishImageDecodes();
    EXPECT_EQ(Show(pictures[0]), 0);
    EXPECT_EQ(Show(back), 0);
    Show(-1);
    if (!marked) {
      Show(back);  // its second show
      Show(-1);
    }
    for (std::size_t k = 1; k < pictures.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(Show(pictures[k]), 0);
      EXPECT_LE(headless::DecodedImageBytes(), kBudget);
    }
    Show(-1);
    EXPECT_EQ(Show(back), 0);
    for (ImageHandle image : pictures) ReleaseHandle(image);
    ReleaseHandle(back);
  }
}

}  // namespace
