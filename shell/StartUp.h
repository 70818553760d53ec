// Start-up steps that belong to other parts of the program, gathered here so
// that WinMain reads in start-up order.
#pragma once

#include <memory>

#include "framework/StateBase.h"

// Start-up and the frame loop; returns WinMain's result.
int RunProgram();
int WinMain();

// The end of the program, on every way out once the platform runs: the quit
// from the title (after its save), a closed window or the platform asking to
// end (SIGTERM), a failed keyboard read or present, and start-up's refusal.
// The fonts and the world's and the screens' objects release what they hold
// while the platform that made it still runs (a picture whose file is still
// being read closes it through the file access), then the platform shuts
// down and releases the rest (the music and sounds, with the mixer's thread
// still sounding; the images; the open files). A release after this, such as
// a static destructor's at exit, finds its handle gone and does nothing.
// Calling it again does nothing more.
void EndProgram();

// The logo, the first picture of every start-up.
inline constexpr const char* kLogoImagePath = "Data/SystemFiles/logo.png";

// True when the file access serves the logo, from "Data/SystemFiles" or from
// an archive that stands for the folder (such as "Data/SystemFiles.DXA"): the
// system files everything the viewer shows comes from are there. Else shows a
// message box that names what is missing (the "Data" or "Data/SystemFiles"
// folder when there is none, else the logo) and the folder looked in, with
// advice that fits what the folder holds (start elsewhere when it holds no
// system files; replace the archive when "Data/SystemFiles.DXA" does not
// serve the logo; replace the folder when it lacks the logo), and is false.
// The archive key must be set before.
bool FindDataFolder();
// Reads both system font files whole through the file access and installs
// for this process the first when it read whole, then the second when it read
// whole and the first is installed; shows one message box when either fails
// (with only the first installed, every face draws with it).
void InstallSystemFonts();
// Fills the two ordered tables of script command factories.
void RegisterScriptCommands();
// The title screen (null while it is not built into this program).
std::unique_ptr<StateBase> MakeTitleState();
