/*
 * Holds the two factory tables, offers each script line to every factory of both tables in order,
 * and supplies the field readers that factories use to decode tags, numbers, objects, flags and
 * modes.
 */
#include "script/Command.h"

#include "framework/TextData.h"
#include "script/ScriptText.h"

std::vector<CommandFactory> commandFactoriesA;
std::vector<CommandFactory> commandFactoriesB;

void OfferLineToFactories(const std::vector<std::string>& fields, int objectId,
                          std::vector<std::shared_ptr<CommandBase>>& out) {
  // A factory that takes the line does not stop the others.
  for (const CommandFactory& factory : commandFactoriesA)
    if (auto command = factory(fields, objectId)) out.push_back(std::move(command));
  // Table B runs after table A, so when both take a line, A's commands come first in out.
  for (const CommandFactory& factory : commandFactoriesB)
    if (auto command = factory(fields, objectId)) out.push_back(std::move(command));
}

namespace commandfields {

bool HasTag(const std::vector<std::string>& fields, const char* tag) {
  return !fields.empty() && scripttext::Contains(fields[0], tag);
}

int Number(const std::string& field) { return ParseLenientInt(field); }

int Object(const std::string& field, int objectId) {
  return scripttext::Contains(field, "this") ? objectId : ParseLenientInt(field);
}

bool Flag(const std::string& field) { return scripttext::Contains(field, "true"); }

int MessageMode(const std::string& field) {
  // DEL is tested before CONT, so a field containing both reads as mode 2.
  if (scripttext::Contains(field, "DEL")) return 2;
  if (scripttext::Contains(field, "CONT")) return 1;
  return 0;
}

int ShowMode(const std::string& field) { return scripttext::Contains(field, "GEN") ? 0 : 1; }

}  // namespace commandfields
