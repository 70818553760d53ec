// Script commands and the two ordered tables of command factories.
//
// Every action of an event script is a command that the sequence runner
// updates once per frame until it reports that it has finished. Commands are
// built when a scenario's scripts are compiled: every script line that no
// block keyword takes is offered, as its comma-separated fields, to every
// factory of table A in order and then to every factory of table B; every
// command a factory returns is appended to the block being built, so one line
// can yield several commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandBase {
 public:
  // One frame of the command; true when it has finished.
  virtual bool Update() = 0;
  // Asked when the runner moves past the finished command: 0 = go on with the
  // next command of the block, else the id of the block to continue with.
  virtual int NextBlock() = 0;
  // Back to the state before the first Update (called at episode start).
  virtual void Reset() {}

  // Once fetched, nothing further of the block is fetched until this command
  // has finished. Each class sets it; a "<wt>" line with "cmd" sets it on the
  // command compiled just before.
  bool blocking = false;

 protected:
  // Commands are always held by shared owners created with their concrete
  // class, so no virtual destructor is needed; protected keeps anyone from
  // deleting one through the base.
  ~CommandBase() = default;
};

// (fields of one script line, object id) -> a new command, or empty when the
// factory does not take the line. A factory has no side effect.
using CommandFactory =
    std::function<std::shared_ptr<CommandBase>(const std::vector<std::string>& fields, int objectId)>;

inline constexpr int kCommandFactoryCountA = 17;
inline constexpr int kCommandFactoryCountB = 15;

// Filled once at start-up by the two Register functions, then never changed.
extern std::vector<CommandFactory> commandFactoriesA;
extern std::vector<CommandFactory> commandFactoriesB;

// Empty the table and append its factories in table order.
void RegisterCommandFactoriesA();
void RegisterCommandFactoriesB();

// Offers one line to every factory of table A, then of table B, appending
// every command produced to `out` in the order produced.
void OfferLineToFactories(const std::vector<std::string>& fields, int objectId,
                          std::vector<std::shared_ptr<CommandBase>>& out);

// How factories read their fields. Every factory first tests field 0 for its
// tag (anywhere inside the field, angle brackets included) and then the exact
// field count, and reads no field beyond that count.
namespace commandfields {
// Field 0 holds the tag.
bool HasTag(const std::vector<std::string>& fields, const char* tag);
// A number field: lenient decimal, 0 when the field holds none.
int Number(const std::string& field);
// An object field: the compiled object's id when the field contains "this",
// else the field as a number.
int Object(const std::string& field, int objectId);
// A flag field: true when the field contains "true".
bool Flag(const std::string& field);
// The mode of the message commands: 2 (close) when the field contains "DEL",
// else 1 (continue) for "CONT", else 0 (a new message).
int MessageMode(const std::string& field);
// The mode of the picture and text commands: 0 (show) when the field
// contains "GEN", else 1 (erase).
int ShowMode(const std::string& field);
}  // namespace commandfields
