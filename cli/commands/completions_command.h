// `completions SHELL`: the completion script of the whole command tree.
#pragma once

#include "cli/commands/cli_error.h"
#include "cli/value_enums.h"

namespace quarnel::cli {

Answer cmd_completions(Shell shell);

}  // namespace quarnel::cli
