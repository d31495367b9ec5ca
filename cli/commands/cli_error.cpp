/*
 * Builds the error a command answers with: plain and io start the chain, context puts a message in
 * front, and text joins it.
 */
#include "cli/commands/cli_error.h"

#include <cerrno>
#include <cstring>

namespace quarnel::cli {

CliError CliError::plain(std::string message) {
  CliError e;
  e.chain.push_back(std::move(message));
  return e;
}

CliError CliError::io(std::string message, int error_number) {
  CliError e;
  e.chain.push_back(std::move(message));
  e.chain.emplace_back(std::strerror(error_number));
  e.broken_pipe = error_number == EPIPE;
  return e;
}

// Moves this error into the result, so call it on a temporary or through std::move.
CliError CliError::context(std::string outer) && {
  chain.insert(chain.begin(), std::move(outer));
  return std::move(*this);
}

std::string CliError::text() const {
  std::string out;
  for (const std::string& part : chain) {
    if (!out.empty()) out += ": ";
    out += part;
  }
  return out;
}

}  // namespace quarnel::cli
