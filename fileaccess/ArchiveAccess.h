// The ".DXA" archive overlay and reader.
#pragma once

// Sets the key string that unscrambles archives; called once at start-up
// before the first file is opened.
void SetArchiveKey(const char* keyString);
