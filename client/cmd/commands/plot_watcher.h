#pragma once
// Opening the pages that "plot" prints: the service's first line names the Tensorboard page,
// the second the Visdom page, each as the fourth word of its line.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/rpc/output/output_channel.h"

namespace vrex::cmd::commands {

// The words of `line`, split at runs of white space (the Unicode White_Space property).
std::vector<std::string> Fields(std::string_view line);

// Which of the printed pages to open.
struct PagesToOpen {
  bool tensorboard = false;  // --ot: the page of line 1
  bool visdom = false;       // --ov: the page of line 2
};

// Reads `output` until it is closed. Once the texts read so far hold two line feeds, opens (with
// `open`) the fourth word of each line `pages` asks for, once; a line with fewer words opens
// nothing. Everything after that is read and dropped, so the printing never waits.
void WatchPlotOutput(rpc::OutputChannel& output, PagesToOpen pages,
                     const std::function<void(const std::string& address)>& open);

// Opens an "http://" or "https://" address (exact, case-sensitive) in the default browser;
// anything else is refused with "invalid web address".
Status openWebpageInBackground(const std::string& address);

}  // namespace vrex::cmd::commands
