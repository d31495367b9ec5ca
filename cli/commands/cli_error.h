// The error value a command answers with: its message, the chain of causes
// beneath it (outermost first), and the service error kind it carries, if
// any. The main flow prints it once; commands never print their own errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::cli {

struct CliError {
  std::vector<std::string> chain;  // the message, then each cause
  std::string kind;                // the service error kind's name; empty when none
  bool broken_pipe = false;        // standard output was closed by its reader

  static CliError plain(std::string message);
  static CliError io(std::string message, int error_number);

  // The same error under an added outer message ("cannot open the data
  // directory": cause); the kind and the broken-pipe mark stay.
  CliError context(std::string outer) &&;

  // The message and its causes joined by ": ".
  std::string text() const;
};

// A command's answer: an exit code or the error that stopped it.
using Answer = core::Result<int, CliError>;
using Done = core::Result<void, CliError>;

}  // namespace quarnel::cli
