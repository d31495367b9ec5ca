#include "cli/commands/completions_command.h"

#include "cli/commands/console_output.h"
#include "cli/completions.h"
#include "cli/grammar.h"

namespace quarnel::cli {

Answer cmd_completions(Shell shell) {
  std::string script = completion_script(shell, command_tree(), kProgramName);
  // One write: print_line adds the final line end, which the script has.
  if (!script.empty() && script.back() == '\n') script.pop_back();
  if (auto done = print_line(script); !done) return core::fail(std::move(done).error());
  return 0;
}

}  // namespace quarnel::cli
