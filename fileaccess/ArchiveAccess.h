// The ".DXA" archives as the program sees them: every read goes through the
// file access (fileaccess/FileAccess.h), which serves a path from the archive
// beside its folder before the disk. The overlay and the reader behind it are
// in fileaccess/ArchiveInternal.h.
#pragma once

// Sets the key string that unscrambles archives; called once at start-up
// before the first file is opened. Null forgets it (the built-in default key
// is then used). Returns 0.
int SetArchiveKey(const char* keyString);

// The overlay remembers which folders have no archive beside them, so that an
// open does not look on the disk again; a scenario added while the viewer runs
// is seen after this (the scenario listing calls it).
void ForgetArchiveProbes();
