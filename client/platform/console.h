#pragma once
// The console line editor used by the login prompts: a plain line, or a masked line that echoes
// one "*" per typed character. When standard input is not a terminal, plain lines are read.
#include <string>

#include "client/base/result.h"

namespace vrex::platform {

// Error texts of a read that did not give a line.
inline constexpr const char* kReadInterrupted = "Interrupt";
inline constexpr const char* kReadEndOfInput = "EOF";

bool StdinIsTerminal();

class LineEditor {
 public:
  // The prompt is written to standard output before each read.
  explicit LineEditor(std::string prompt) : prompt_(std::move(prompt)) {}

  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }

  // A line as typed, without its line end.
  Result<std::string> ReadLine();
  // A line typed with echo masked: each character shows as mask. Interrupt or end of input
  // print a line end, then fail.
  Result<std::string> ReadMasked(char mask = '*');

 private:
  std::string prompt_;
};

}  // namespace vrex::platform
