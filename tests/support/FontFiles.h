// Font files installed for a test from where start-up or the system keeps them.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/Platform.h"
#include "support/Scratch.h"

namespace qvtest {

// The copies of the two system faces that start-up installs.
inline constexpr const char* kDataProportionalFont = "Data/SystemFiles/Resource/mplus-1p-medium.ttf";
inline constexpr const char* kDataMonospacedFont = "Data/SystemFiles/Resource/mplus-1m-medium.ttf";
// The packaged faces they are copied from.
inline constexpr const char* kPackagedProportionalFont = "/usr/share/fonts/opentype/mplus/Mplus1-Medium.otf";
inline constexpr const char* kPackagedMonospacedFont = "/usr/share/fonts/opentype/mplus/Mplus1Code-Medium.otf";

// Installs the font files in order; false at the first one that is missing,
// empty or not a font (those before it stay installed).
inline bool InstallFontFiles(std::initializer_list<const char*> files) {
  for (const char* file : files) {
    std::string bytes = ReadBytes(file);
    if (bytes.empty() || InstallFontFromMemory(bytes.data(), bytes.size()) <= 0) return false;
  }
  return true;
}

// The one way the tests install the two system faces, proportional first, as
// start-up does: each from the copy start-up reads, else from the package it
// is copied from. False when a face is in neither place.
inline bool InstallFonts() {
  return (InstallFontFiles({kDataProportionalFont}) || InstallFontFiles({kPackagedProportionalFont})) &&
         (InstallFontFiles({kDataMonospacedFont}) || InstallFontFiles({kPackagedMonospacedFont}));
}

}  // namespace qvtest
