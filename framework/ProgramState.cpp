/*
 * Defines the quit flag and the field entry key, and puts both back to their start-up values.
 */
#include "framework/ProgramState.h"

unsigned char quitRequested = 0;
int fieldEntryKey = 3310;

void ResetProgramFlags() {
  quitRequested = 0;
  fieldEntryKey = 3310;
}
