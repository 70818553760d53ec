// Decoded pictures side by side: what the viewer decoded before (SDL_image's
// loader of the file's format, from memory, converted to ARGB8888, which
// turns a colour key into alpha 0) and what its decoder gives now, with what
// each printed on the standard error, and a comparison that names the first
// pixel that differs.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/ImageHeader.h"
#include "platform/Internal.h"

namespace qvtest {

struct Decoding {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool hasAlpha = false;
  std::string said;  // what was printed on the standard error
};

// What the viewer decoded before: files whose header the viewer refuses are
// not decoded (SDL_image's PNG reader would go on reading past the end of a
// file cut short), the others through SDL_image's loader of their format.
inline Decoding DecodeWithSdlImage(const std::vector<std::uint8_t>& bytes) {
  Decoding d;
  platform::ImageHeader header;
  if (!platform::ReadImageHeader(bytes.data(), bytes.size(), header) || !platform::ImageSizeAccepted(header)) return d;
  testing::internal::CaptureStderr();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* loaded = header.format == platform::ImageFormat::Png    ? IMG_LoadPNG_RW(rw)
                        : header.format == platform::ImageFormat::Jpeg ? IMG_LoadJPG_RW(rw)
                                                                       : IMG_LoadTIF_RW(rw);
  SDL_RWclose(rw);
  SDL_Surface* argb = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
  d.said = testing::internal::GetCapturedStderr();
  SDL_FreeSurface(loaded);
  if (!argb) return d;
  if (SDL_LockSurface(argb) == 0) {
    d.ok = true;
    d.width = argb->w;
    d.height = argb->h;
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                               static_cast<std::size_t>(y) * argb->pitch);
      d.pixels.insert(d.pixels.end(), row, row + argb->w);
    }
    for (std::uint32_t p : d.pixels) d.hasAlpha = d.hasAlpha || (p >> 24) != 255;
    SDL_UnlockSurface(argb);
  }
  SDL_FreeSurface(argb);
  return d;
}

// The viewer's decoder on the same bytes.
inline Decoding DecodeWithViewer(const std::vector<std::uint8_t>& bytes,
                                 const platform::DecodeStop& stop = platform::DecodeStop()) {
  Decoding d;
  platform::Image image;
  testing::internal::CaptureStderr();
  d.ok = platform::DecodeImage(bytes, image, stop);
  d.said = testing::internal::GetCapturedStderr();
  d.width = image.width;
  d.height = image.height;
  d.pixels = std::move(image.pixels);
  d.hasAlpha = image.hasAlpha;
  return d;
}

inline std::string Hex(std::uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "%08X", v);
  return s;
}

inline testing::AssertionResult SamePicture(const std::string& name, const Decoding& want, const Decoding& got) {
  if (got.width != want.width || got.height != want.height)
    return testing::AssertionFailure() << name << ": " << got.width << "x" << got.height << ", expected " << want.width
                                       << "x" << want.height;
  if (got.pixels.size() != want.pixels.size())
    return testing::AssertionFailure() << name << ": " << got.pixels.size() << " pixels, expected "
                                       << want.pixels.size();
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    if (got.pixels[i] == want.pixels[i]) continue;
    std::size_t differing = 0;
    for (std::size_t k = i; k < want.pixels.size(); ++k) differing += got.pixels[k] != want.pixels[k];
    return testing::AssertionFailure() << name << ": pixel (" << i % want.width << ", " << i / want.width << ") is "
                                       << Hex(got.pixels[i]) << ", expected " << Hex(want.pixels[i]) << " ("
                                       << differing << " of " << want.pixels.size() << " pixels differ)";
  }
  if (got.hasAlpha != want.hasAlpha)
    return testing::AssertionFailure() << name << ": hasAlpha is " << got.hasAlpha << ", expected " << want.hasAlpha;
  return testing::AssertionSuccess();
}

// A damaged or unusual file: the viewer decodes it where SDL_image did, to the
// same picture, and refuses it (holding nothing) where SDL_image did; either
// way it prints nothing.
inline testing::AssertionResult AsSdlImageDid(const std::string& name, const Decoding& want, const Decoding& got) {
  if (got.said != "")
    return testing::AssertionFailure() << name << ": the decoder printed on the standard error: " << got.said;
  if (want.ok && !got.ok)
    return testing::AssertionFailure() << name << ": not decoded, where SDL_image made a picture of it";
  if (!want.ok && got.ok) return testing::AssertionFailure() << name << ": decoded, where SDL_image refused it";
  if (got.ok) return SamePicture(name, want, got);
  if (!got.pixels.empty() || got.width != 0 || got.height != 0)
    return testing::AssertionFailure() << name << ": refused, yet holds a " << got.width << "x" << got.height
                                       << " picture";
  return testing::AssertionSuccess();
}

}  // namespace qvtest
