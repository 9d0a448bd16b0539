#pragma once
// Fills a catalog from the rows of a command table. A row that repeats a command path or an
// option name, or gives a set a value twice, is a defect of the table: the builder keeps the
// first one it meets, and Check() gives it, or the first rule of CheckDataIntegrity that fails,
// as an internal error for the top of the program to end with.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/base/result.h"
#include "protocol/catalog.h"

namespace vrex::protocol {

class CatalogBuilder {
 public:
  // Files the command `path` with its options; a repeated path or option keeps the first.
  template <typename... Options>
  void Command(const std::string& path, MatchedFunctionType function,
               NumberOfArgumentsType arguments, NumberOfArgumentsType sessionArguments,
               SetUint8 levels, Options... options) {
    ArgumentsAndFlags entry;
    entry.Function = function;
    entry.NumberOfArguments = arguments;
    entry.NumberOfSessionArguments = sessionArguments;
    if (levels.HasRepeatedValue()) Defect("duplicated value in SetUint8");
    entry.RequiredLevels = std::move(levels);
    (AddOption(entry, path, std::move(options)), ...);
    if (!catalog_.emplace(path, std::move(entry)).second) {
      Defect("duplicated command '" + path + "' in the catalog");
    }
  }

  // The InternalFail of the first defect of the rows, else of CheckDataIntegrity; Ok for none.
  Status Check() const;

  Catalog Take() && { return std::move(catalog_); }

 private:
  void AddOption(ArgumentsAndFlags& entry, const std::string& path, std::unique_ptr<Flag> option);
  // Keeps `message` when it is the first defect.
  void Defect(std::string message);

  Catalog catalog_;
  std::optional<std::string> defect_;
};

// Files every command of the built-in table (catalog_table.cpp) into `builder`.
void FillAvailableCommands(CatalogBuilder& builder);

}  // namespace vrex::protocol
