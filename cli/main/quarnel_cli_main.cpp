// quarnel-cli: the console program.
#include <string>
#include <vector>

#include "cli/commands/main_flow.h"

int main(int argc, char** argv) {
  return quarnel::cli::cli_main(std::vector<std::string>(argv, argv + argc));
}
