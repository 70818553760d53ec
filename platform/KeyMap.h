// The table from SDL scan codes to DirectInput scan codes (the index of the
// keyboard snapshot). Exposed for tests; the program reads keys only through
// ReadKeyboardState.
#pragma once

namespace platform {
// The DirectInput scan code of an SDL scan code, or -1 when the key has none.
int DirectInputCodeOf(int sdlScancode);
}  // namespace platform
