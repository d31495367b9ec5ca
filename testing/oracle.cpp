/*
 * Finds out whether outside programs and modules are present and words the message for a missing
 * one. Programs are looked up with find_program, Python modules by a real import, npm modules by
 * their package.json. These functions only report; the macros in the header turn the answer into a
 * skip or a failure.
 */
#include "testing/oracle.h"

#include <cstdlib>

#include "testing/external_server.h"
#include "testing/program_run.h"

namespace quarnel::testing {

bool running_under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

bool program_available(const std::string& program) {
  return find_program(program).has_value();
}

bool python_modules_available(const std::vector<std::string>& modules) {
  std::string imports = "import ";
  // {"json", "csv"} gives "import json, csv"; one module that cannot be imported makes the whole
  // run exit non-zero.
  for (std::size_t i = 0; i < modules.size(); ++i) imports += (i ? ", " : "") + modules[i];
  auto run = run_program({kDebianPython, "-c", imports});
  return run.ok() && run->exit_code == 0;
}

std::filesystem::path npm_global_modules() {
  if (auto node = find_program("node")) {
    std::error_code error;
    // Follows symbolic links to the real binary, then drops the file name and its folder:
    // <prefix>/bin/node gives <prefix>/lib/node_modules.
    const auto real = std::filesystem::canonical(*node, error);
    if (!error) return real.parent_path().parent_path() / "lib" / "node_modules";
  }
  return "/usr/lib/node_modules";
}

bool npm_module_available(std::string_view module) {
  std::error_code error;
  // With the error code, a path that cannot be examined gives false instead of an exception.
  return std::filesystem::exists(npm_global_modules() / module / "package.json", error);
}

std::string apt_install(std::string_view packages) {
  return "apt-get install -y " + std::string(packages);
}

std::string npm_install(std::string_view package) {
  return "npm install -g " + std::string(package);
}

std::string missing_oracle_message(std::string_view what, std::string_view install) {
  std::string message = std::string(what) + " is not installed; install it with '" +
                        std::string(install) + "' (scripts/install-deps installs every oracle)";
  if (running_under_ci()) message += "; under CI every oracle is required";
  return message;
}

}  // namespace quarnel::testing
