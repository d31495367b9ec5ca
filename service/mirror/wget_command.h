// A pasted wget command line as mirror options: the text split into words
// with shell-style quoting, a leading "wget" or "wget.exe" dropped, and the
// rest read by the wget option parser, whose notes come back with the
// options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mirror/options.h"
#include "mirror/wget_options.h"
#include "service/service_error.h"

namespace quarnel::service {

inline constexpr std::string_view kUnterminatedSingleQuote = "unterminated single quote";
inline constexpr std::string_view kUnterminatedDoubleQuote = "unterminated double quote";

// Single quotes keep everything, double quotes keep all but \" and \\, and a
// backslash outside quotes takes the next character (a backslash before a
// line feed, or at the very end, gives nothing).
ServiceResult<std::vector<std::string>> split_command_words(std::string_view text);

struct WgetCommand {
  mirror::MirrorOptions options;
  std::vector<std::string> notes;
  std::vector<mirror::InputFileRead> input_files;  // their URLs are in `options`
};

ServiceResult<WgetCommand> split_wget_command(std::string_view text,
                                              const mirror::WgetConfinement& confinement = {});

}  // namespace quarnel::service
