#pragma once
// Printing the service's output text: converted for the console, one write per message, no line
// end added, and handed on to a watcher of the output when the caller gave a channel.
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/rpc/output/output_channel.h"
#include "client/rpc/output/output_converter.h"

namespace vrex::rpc {

class OutputPrinter {
 public:
  // `encoding` and `convert` as for OutputConverter. `channel` (may be null) receives every
  // printed text; the caller owns it and its reader.
  OutputPrinter(std::string encoding, bool convert, OutputChannel* channel = nullptr)
      : converter_(encoding, convert), channel_(channel) {
    SetCodePage(encoding, convert);
  }

  // Converts one output message and writes the result to standard output with one write. Then,
  // with a channel, sends the same text on it, waiting until the reader has room for it.
  // Errors: the converter's.
  Status Print(std::string_view message);

 private:
  // Tells a console which code page the printed bytes are in.
  static void SetCodePage(const std::string& encoding, bool convert);

  OutputConverter converter_;
  OutputChannel* channel_;
};

}  // namespace vrex::rpc
