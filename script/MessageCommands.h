// The three message commands: a character's line in the character message
// window ("<chrw>"), the same with the speaker's name colour and a face chosen
// by the episode's costume ("<exchrw>"), and narration in the system message
// window ("<sysw>"). Each opens its window with a slide, changes the text in
// place, or closes it with a slide, and blocks the runner until the user has
// read the text or the window has closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

// The mode of a message: what its first update does to the window.
inline constexpr int kMessageOpen = 0;      // GEN: new text, slide in
inline constexpr int kMessageContinue = 1;  // CONT: new text, the window stays put
inline constexpr int kMessageClose = 2;     // DEL: slide out

class CharaMessageCommand final : public CommandBase {
 public:
  CharaMessageCommand(int m, std::string t, int speaker, int face)
      : mode(m), text(std::move(t)), speakerId(speaker), faceId(face) {
    blocking = true;
  }
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int mode;
  std::string text;  // line breaks already in place; empty for a close
  int speakerId;     // -1 for a close
  int faceId;        // key of the speaker's face table; -1 for a close
  bool started = false;
};

class ExCharaMessageCommand final : public CommandBase {
 public:
  ExCharaMessageCommand(int m, std::string t, int speaker, int face)
      : mode(m), text(std::move(t)), speakerId(speaker), faceId(face) {
    blocking = true;
  }
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int mode;
  std::string text;
  int speakerId;
  int faceId;  // the costume's range already added
  bool started = false;
};

class SystemMessageCommand final : public CommandBase {
 public:
  SystemMessageCommand(int m, std::string t) : mode(m), text(std::move(t)) { blocking = true; }
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int mode;
  std::string text;
  bool started = false;
};

std::shared_ptr<CommandBase> MakeCharaMessageCommand(const std::vector<std::string>& fields, int objectId);
// Reads episodeCostumeId when the line is compiled.
std::shared_ptr<CommandBase> MakeExCharaMessageCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeSystemMessageCommand(const std::vector<std::string>& fields, int objectId);
