// Files read whole or as pictures are refused by their size, and pictures by
// their header, before the rest of them is read or, from an archive, decoded:
// a small archived file that decodes to gigabytes costs its head at most.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "platform/Headless.h"
#include "platform/ImageHeader.h"
#include "platform/Internal.h"
#include "platform/Platform.h"
#include "support/DxaPacker.h"
#include "support/HeadlessPlatform.h"
#include "support/RawTiff.h"
#include "support/Scratch.h"

namespace {

using platform::kMaxPictureFileBytes;
using platform::ReadWholeFile;
using qvtest::dxapack::Entry;
using qvtest::dxapack::LzOfRepeats;
using qvtest::dxapack::Storage;

class FileBounds : public ::testing::Test {
 protected:
  void SetUp() override { SetArchiveKey("Pw7rnzdKe"); }

  // Packs the entries as the scenario folder's archive; their paths.
  std::string Archive(const std::vector<Entry>& entries) {
    EXPECT_TRUE(qvtest::dxapack::PackToFile(entries, {}, dir.File("Data/ScenarioData/S1.DXA")));
    return dir.File("Data/ScenarioData/S1") + "/";
  }

  // A file of zeros, sparse on the disk.
  std::string Zeros(const std::string& name, std::int64_t size) {
    const std::string path = dir.WriteRaw(name, "");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    EXPECT_EQ(ftruncate(fileno(f), size), 0);
    std::fclose(f);
    return path;
  }

  qvtest::HeadlessPlatform platform;
  qvtest::Scratch dir;
};

const std::string kZero(1, '\0');

// A whole read with a bound refuses a larger file from its size: an archived
// compressed file is not decoded for it. Within the bound it reads as before.
TEST_F(FileBounds, AWholeReadRefusesALargerFileBeforeDecodingIt) {
  const std::uint64_t size = 8u << 20;
  const std::string folder = Archive({{"lz.bin", "", Storage::Lz, LzOfRepeats("", kZero, size)},
                                      {"lzh.bin", "", Storage::LzHuffman, LzOfRepeats("", "ab", size)}});
  std::vector<std::uint8_t> bytes;
  for (const char* name : {"lz.bin", "lzh.bin"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + name;
    const std::uint64_t before = DecodedArchiveBytes();
    EXPECT_FALSE(ReadWholeFile(path.c_str(), bytes, static_cast<std::int64_t>(size) - 1));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(DecodedArchiveBytes(), before);
    EXPECT_TRUE(ReadWholeFile(path.c_str(), bytes, static_cast<std::int64_t>(size)));
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(DecodedArchiveBytes(), before + size);
  }
}

// Every way a picture is loaded: at once, as cells, in the background.
struct Loads {
  int loaded = 0;  // how many of the three gave an image
};
Loads LoadEveryWay(const std::string& path) {
  Loads l;
  if (LoadImageFile(path.c_str()) > 0) ++l.loaded;
  ImageHandle cells[2] = {-1, -1};
  if (LoadImageCells(path.c_str(), 2, 2, 1, 1, 1, cells) == 0 && cells[0] > 0) ++l.loaded;
  if (LoadImageFileInBackground(path.c_str()) > 0) ++l.loaded;
  return l;
}

// A picture file larger than any picture the viewer decodes is refused from
// its size, before a byte of it is read; from an archive, before a byte of it
// is decoded. (A sprite of zeros decoding to a gigabyte held 2.1 GB.)
TEST_F(FileBounds, APictureFileLargerThanAnyPictureIsNotRead) {
  const std::uint64_t over = static_cast<std::uint64_t>(kMaxPictureFileBytes) + 1;
  const std::string folder =
      Archive({{"Chara/sprite.png", "", Storage::LzHuffman, LzOfRepeats("", kZero, over)},
               {"Chara/sheet.png", "", Storage::Lz, LzOfRepeats("\x89PNG\r\n\x1a\n", kZero, over)}});
  const std::string onDisk = Zeros("large.tif", static_cast<std::int64_t>(over));
  for (const std::string& path : {folder + "Chara/sprite.png", folder + "Chara/sheet.png", onDisk}) {
    SCOPED_TRACE(path);
    const std::uint64_t decoded = DecodedArchiveBytes();
    const std::size_t read = headless::ImageFileBytesRead();
    EXPECT_EQ(LoadEveryWay(path).loaded, 0);
    EXPECT_EQ(DecodedArchiveBytes(), decoded);
    EXPECT_EQ(headless::ImageFileBytesRead(), read);
  }
}

// A file that is no picture, or whose header names no size the viewer
// decodes, costs its head: the rest is not read to look for a header.
TEST_F(FileBounds, AFileWithoutAPictureHeaderCostsItsHead) {
  const std::int64_t size = 16 << 20;
  const std::string zeros = Zeros("zeros.png", size);
  // A JPEG's start, then nothing but zeros: no frame header anywhere.
  std::string jpegStart = "\xFF\xD8";
  const std::string jpeg = dir.File("start.jpg");
  ASSERT_TRUE(qvtest::WriteBytes(jpeg, jpegStart + std::string(1 << 20, '\0')));
  for (const std::string& path : {zeros, jpeg}) {
    SCOPED_TRACE(path);
    const std::size_t read = headless::ImageFileBytesRead();
    EXPECT_EQ(LoadEveryWay(path).loaded, 0);
    // Three loads, each of its head (64 KiB); the JPEG's markers are walked
    // to its end through a small window, not kept.
    EXPECT_LE(headless::ImageFileBytesRead() - read, path == zeros ? 3u * 65536 : 3u * ((1u << 20) + 2));
  }
}

// A TIFF whose directory lies after its pixels, far past its head, and a
// JPEG whose frame header follows large application segments load as
// before: the header is read where it lies, without reading the file whole
// for it first. Each file is then read whole once, for its decoding.
TEST_F(FileBounds, HeadersPastTheHeadAreFoundWhereTheyLie) {
  const int w = 300, h = 300;
  qvtest::RawTiff t;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 / 3);
  const std::uint32_t at = t.Add(pixels);
  t.Long(256, {w}).Long(257, {h}).Short(258, {8, 8, 8}).Short(259, {1}).Short(262, {2});
  t.Long(273, {at}).Short(277, {3}).Long(278, {h}).Long(279, {static_cast<std::uint32_t>(pixels.size())});
  const std::vector<std::uint8_t> tiff = t.Done();
  ASSERT_GT(tiff.size(), 200000u);
  const std::string tiffPath = dir.File("late-directory.tif");
  ASSERT_TRUE(qvtest::WriteBytes(tiffPath, std::string(tiff.begin(), tiff.end())));

  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 40, 30, 32, SDL_PIXELFORMAT_RGB888);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, 0x336699);
  const std::string plainJpeg = dir.File("plain.jpg");
  ASSERT_EQ(IMG_SaveJPG(s, plainJpeg.c_str(), 90), 0);
  SDL_FreeSurface(s);
  const std::string jpegBytes = qvtest::ReadBytes(plainJpeg);
  ASSERT_GT(jpegBytes.size(), 4u);
  // Two application segments of the largest size after the start of image.
  std::string segment = "\xFF\xE9\xFF\xFF";
  segment += std::string(0xFFFF - 2, 'x');
  const std::string jpegPath = dir.File("late-frame.jpg");
  ASSERT_TRUE(qvtest::WriteBytes(jpegPath, jpegBytes.substr(0, 2) + segment + segment + jpegBytes.substr(2)));

  struct Case {
    std::string path;
    int w, h;
    std::size_t size;
  } cases[] = {{tiffPath, w, h, tiff.size()}, {jpegPath, 40, 30, jpegBytes.size() + 2 * segment.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int iw = 0, ih = 0;
    ImageHandle now = LoadImageFile(c.path.c_str());
    ASSERT_GT(now, 0);
    EXPECT_EQ(GetImageSize(now, &iw, &ih), 0);
    EXPECT_EQ(iw, c.w);
    EXPECT_EQ(ih, c.h);
    const std::size_t read = headless::ImageFileBytesRead();
    ImageHandle later = LoadImageFileInBackground(c.path.c_str());
    ASSERT_GT(later, 0);
    EXPECT_EQ(GetImageSize(later, &iw, &ih), 0);
    EXPECT_EQ(iw, c.w);
    EXPECT_EQ(ih, c.h);
    // The head, and the header's few kilobytes where it lies.
    EXPECT_LE(headless::ImageFileBytesRead() - read, 65536u + 3 * 16384u);
    EXPECT_LT(headless::ImageFileBytesRead() - read, c.size);
    // Both draw the same pixels.
    DrawImage(0, 0, now, 0);
    const std::uint32_t drawnNow = headless::PixelAt(5, 5);
    ClearDrawTarget(nullptr);
    headless::FinishImageDecodes();
    DrawImage(0, 0, later, 0);
    EXPECT_EQ(headless::PixelAt(5, 5), drawnNow);
    ClearDrawTarget(nullptr);
    ReleaseHandle(now);
    ReleaseHandle(later);
  }
}

}  // namespace
