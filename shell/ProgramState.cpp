/*
 * Defines the quit request flag and the field's entry key, 3310 at start.
 */
#include "shell/ProgramState.h"

unsigned char quitRequested = 0;
int fieldEntryKey = 3310;
