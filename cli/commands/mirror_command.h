// `mirror`: a website downloaded for offline use, wget-style. The console's
// options are written back out as wget words, quoted and appended to the
// `--wget` text, and the whole line goes to the service's wget parser, the
// one place where wget options are understood; the command then starts the
// job, follows it on standard error, stops it on a first Ctrl-C and reports.
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "mirror/options.h"
#include "mirror/wget_options.h"
#include "service/mirror/mirror_jobs.h"

namespace quarnel::cli {

struct WgetTranslation {
  mirror::MirrorOptions options;
  std::vector<std::string> notes;  // the parser's, in its order
  std::vector<mirror::InputFileRead> input_files;
};

// A word as a shell-style splitter reads it back: bare when made only of
// letters, digits (any script) and -_./:=@%+, ; else in single quotes with
// each single quote written '\''.
std::string shell_quote(std::string_view word);

// Appends the option word and the value when there is a value.
void push_option_value(std::vector<std::string>& words, std::string_view option,
                       const std::optional<std::string>& value);

// The words of the console's options, in their fixed order.
std::vector<std::string> wget_words(const MirrorArgs& args);
// The line handed to the parser: the --wget text, a blank, the quoted words.
std::optional<std::string> wget_command_line(const MirrorArgs& args);

core::Result<WgetTranslation, CliError> wget_args(const MirrorArgs& args);

inline constexpr std::string_view kNothingToDownload =
    "give at least one URL (or --wget \"wget ... URL\")";
inline constexpr std::string_view kNoUrlToDownload = "no URL to download";

// The summary of an ended job: its standard-output lines and the failure
// lines for standard error.
struct MirrorSummary {
  std::vector<std::string> out;
  std::vector<std::string> err;
};
MirrorSummary mirror_summary(const service::MirrorJob& job);

// 0, 8 (a mirror with failed downloads), 1 (a failed job) or 130, by the
// job's outcome (service/mirror/mirror_outcome.h).
int mirror_exit_code(const service::MirrorJob& job, bool interrupted);
// The job record as --json prints it, with its outcome and, when it did not
// do what it was asked, why.
core::json::Value mirror_json(const service::MirrorJob& job);

boost::asio::awaitable<Answer> cmd_mirror(const MirrorArgs& args, const CliContext& context);

}  // namespace quarnel::cli
