// DirectInput keyboard scan codes: the index of the keyboard snapshot.
#pragma once

namespace key {
constexpr int Escape = 0x01;
constexpr int Tab = 0x0F;
constexpr int Return = 0x1C;
constexpr int LeftShift = 0x2A;
constexpr int Up = 0xC8;
constexpr int Down = 0xD0;
constexpr int Left = 0xCB;
constexpr int Right = 0xCD;
}  // namespace key
