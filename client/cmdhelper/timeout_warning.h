#pragma once
// The notice shown before following a session's output.

namespace vrex::cmdhelper {

// Logs the four-line box (info level, one entry per line) that tells the user an interactive
// session ends by itself after 30 minutes and how to hide the notice.
void ShowTimeoutWarning();

}  // namespace vrex::cmdhelper
