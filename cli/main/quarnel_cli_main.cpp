// quarnel-cli: the console program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands/main_flow.h"

int main(int argc, char** argv) {
  const int code = quarnel::cli::cli_main(std::vector<std::string>(argv, argv + argc));
  // No destructors: tasks of the runtime may still be running.
  std::fflush(nullptr);
  std::_Exit(code);
}
