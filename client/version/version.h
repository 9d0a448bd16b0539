#pragma once
// The version text of the client.
#include <string>

namespace vrex::version {

// Six lines: build time, tool chain, target architecture, target system, revision with the
// source-tree state, and the preconfigured connection (host:port, or nothing after the colon).
std::string Text();

// Writes Text() to standard output in one piece.
void Print();

}  // namespace vrex::version
