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

Answer dispatch_command(Commands command, const CliContext& context) {
  const std::string_view word = command_word(command);
  return std::visit(
      [&](auto& args) -> Answer {
        using T = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<T, Commands::Completions>) {
          return cmd_completions(args.shell);
        } else {
          (void)context;
          return core::fail(not_available(word));
        }
      },
      command.value);
}

}  // namespace quarnel::cli
