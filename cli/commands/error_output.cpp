/*
 * Builds an error's JSON object in memory, then sends the text line to standard error ahead of
 * that object on standard output.
 */
#include "cli/commands/error_output.h"

#include <cstdio>

#include "cli/commands/console_output.h"
#include "core/json/writer.h"

namespace quarnel::cli {

std::string error_json(const CliError& error) {
  std::string text;
  core::json::Writer out(text, core::json::Form::pretty, core::json::FloatStyle::record);
  out.begin_object();
  out.key("error");
  out.begin_object();
  out.key("kind");
  // An empty kind becomes null, so the key is present either way.
  if (error.kind.empty()) {
    out.null();
  } else {
    out.string(error.kind);
  }
  out.key("message");
  out.string(error.text());
  out.end_object();
  out.end_object();
  return text;
}

void report_error(const CliContext& context, const CliError& error) {
  const std::string line = "error: " + error.text() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // A failed print is dropped: this function returns nothing.
  if (context.json) (void)print_line(error_json(error));
}

}  // namespace quarnel::cli
