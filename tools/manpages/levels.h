#pragma once
// Which user levels have a command or an option, read from the command catalog, as the manual
// pages and the README say it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/catalog.h"

namespace vrex::manpages {

// "level 0 only", "levels 0 and 1", "levels 0 to 2"; "no level" for none.
std::string LevelsPhrase(const std::vector<uint8_t>& levels);

// The levels of one command and of those of its options that not every level has.
struct CommandLevels {
  // Empty when every level has the command.
  std::string command;
  // By long option name, for the options not every level has, or whose number of repetitions
  // depends on the level ("for user levels 0 to 2; given once: ..., 3 times: level 0 only, ...").
  std::map<std::string, std::string> options;
};

class LevelTable {
 public:
  explicit LevelTable(const protocol::Catalog& catalog);

  // The levels of catalog command `path` ("dataset push"); for a command that is not in the
  // catalog, nothing is limited.
  CommandLevels ForCommand(const std::string& path) const;

  // The README's section body (Markdown): what each level has, then the options that not every
  // level has.
  std::string Markdown() const;

  // The same table for the root page (roff).
  std::string Roff() const;

 private:
  // A level of `every_`, walked from the highest (most accounts) down.
  using Level = std::vector<uint8_t>::const_reverse_iterator;
  // The catalog's commands that `level` has and the level walked before it (the next higher
  // one, which has fewer) has not; all it has for the first. In the catalog's order.
  std::vector<std::string> AddedCommands(Level level) const;

  const protocol::Catalog& catalog_;
  std::vector<uint8_t> every_;  // every level the catalog names, ascending
};

}  // namespace vrex::manpages
