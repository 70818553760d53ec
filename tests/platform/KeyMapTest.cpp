// The keyboard table from SDL scan codes to the DirectInput codes that index
// the program's keyboard snapshot.
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <map>

#include "platform/KeyMap.h"
#include "platform/Keys.h"

namespace {

using platform::DirectInputCodeOf;

// Checks the keys the program reads through key:: constants. Each SDL scan code must give the same
// index the keyboard snapshot is read with.
TEST(KeyMap, TheProgramsKeys) {
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_ESCAPE), key::Escape);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_TAB), key::Tab);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_RETURN), key::Return);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_LSHIFT), key::LeftShift);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_UP), key::Up);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_DOWN), key::Down);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_LEFT), key::Left);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_RIGHT), key::Right);
  // Keys that look alike but are not the program's.
  EXPECT_NE(DirectInputCodeOf(SDL_SCANCODE_RSHIFT), key::LeftShift);
  // Keypad Enter and keypad 8 must get codes of their own, so pressing them does not count as
  // Return or Up.
  EXPECT_NE(DirectInputCodeOf(SDL_SCANCODE_KP_ENTER), key::Return);
  EXPECT_NE(DirectInputCodeOf(SDL_SCANCODE_KP_8), key::Up);
}

// The expected codes are written as numbers, not key:: constants, so keys the program never names
// are checked too.
TEST(KeyMap, TheRestOfTheTable) {
  struct Case {
    SDL_Scancode sdl;
    int dik;
  } cases[] = {
      {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_L, 0x26},         {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},         {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_RCTRL, 0x9D},     {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0xB8},      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_SPACE, 0x39},     {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},       {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_ENTER, 0x9C},  {SDL_SCANCODE_HOME, 0xC7},
      {SDL_SCANCODE_END, 0xCF},       {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_PAGEDOWN, 0xD1},  {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_DELETE, 0xD3},    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
  };
  // The scan code's name goes into any failure message, so the wrong entry can be found.
  for (const Case& c : cases) EXPECT_EQ(DirectInputCodeOf(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
  // Letters follow the keyboard rows, not the alphabet.
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_W), DirectInputCodeOf(SDL_SCANCODE_Q) + 1);
  // Q and W, and A and S, have consecutive codes, as on a row of keys.
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_S), DirectInputCodeOf(SDL_SCANCODE_A) + 1);
}

TEST(KeyMap, CodesAreInRangeAndDistinct) {
  // Maps each code to the first scan code that gave it, so a later scan code with the same code is
  // caught.
  std::map<int, int> owner;
  int mapped = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    int dik = DirectInputCodeOf(sc);
    // A result of -1 means the scan code has no entry. It is skipped and not counted.
    if (dik < 0) continue;
    // Zero is never a valid code, and every code must fit the 256-byte snapshot.
    ASSERT_GT(dik, 0);
    ASSERT_LT(dik, 256);
    ++mapped;
    // On a repeat, emplace keeps the first owner and returns fresh as false.
    auto [it, fresh] = owner.emplace(dik, sc);
    // Only the two names SDL has for one key may share a code.
    if (!fresh) {
      // The walk goes up in scan-code value, so the earlier SDL name is always the stored owner.
      EXPECT_TRUE((it->second == SDL_SCANCODE_BACKSLASH && sc == SDL_SCANCODE_NONUSHASH) ||
                  (it->second == SDL_SCANCODE_MUTE && sc == SDL_SCANCODE_AUDIOMUTE))
          << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    }
  }
  // More than 100 mapped scan codes are required, so an empty or short table fails.
  EXPECT_GT(mapped, 100);
  EXPECT_EQ(DirectInputCodeOf(SDL_SCANCODE_UNKNOWN), -1);
  // Inputs below zero or at SDL_NUM_SCANCODES must give -1, the same answer as an unmapped key.
  EXPECT_EQ(DirectInputCodeOf(-1), -1);
  EXPECT_EQ(DirectInputCodeOf(SDL_NUM_SCANCODES), -1);
}

}  // namespace
