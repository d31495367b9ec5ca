#include "cli/commands/dispatcher.h"

#include <type_traits>

#include "cli/commands/completions_command.h"
#include "cli/grammar.h"

namespace quarnel::cli {

std::string_view command_word(const Commands& command) {
  return command_tree().subcommands[command.value.index()].name;
}

CliError not_available(std::string_view command) {
  return CliError::plain("the `" + std::string(command) +
                         "` command is not available yet in this build of quarnel-cli");
}

boost::asio::awaitable<Answer> dispatch_command(Commands command, const CliContext& context) {
  (void)context;
  const std::string_view word = command_word(command);
  if (auto* completions = std::get_if<Commands::Completions>(&command.value)) {
    co_return cmd_completions(completions->shell);
  }
  co_return core::fail(not_available(word));
}

}  // namespace quarnel::cli
