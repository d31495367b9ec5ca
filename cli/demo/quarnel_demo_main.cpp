// quarnel-demo: the first thing to run. Generates the sample site, serves it
// with nginx on loopback, crawls it with quarnel-cli into a fresh data
// directory and shows the crawl summary and the first findings.
//
//   quarnel-demo [DATA_DIR]   (default: ./quarnel-demo-data, emptied first)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/site_generator.h"
#include "testing/site_server.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarnel;

namespace {

// Runs quarnel-cli with the demo's data directory, its output on ours.
int run_cli(const fs::path& data_dir, std::vector<std::string> args) {
  args.insert(args.begin(), {QUARNEL_CLI_PATH, "--data-dir", data_dir.string()});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    std::perror("quarnel-demo: cannot start quarnel-cli");
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path data_dir = fs::absolute(argc > 1 ? argv[1] : "quarnel-demo-data");
  testing::TempDir site_dir("quarnel-demo-site");
  auto site = testing::generate_site(site_dir.path(), testing::demo_site_spec());
  if (!site) {
    std::fprintf(stderr, "quarnel-demo: %s\n", site.error().c_str());
    return 1;
  }
  auto served = testing::start_site_server(*site);
  if (!served) {
    std::fprintf(stderr, "quarnel-demo: cannot serve the sample site: %s\n", served.error().c_str());
    return 1;
  }
  const std::string start = served->server->url("/");
  std::printf("sample site: %zu pages served at %s\ndata directory: %s\n\n", site->pages.size(),
              start.c_str(), data_dir.c_str());

  // A fresh data directory whose settings switch the command line on, as the
  // desktop program's Settings > CLI does.
  std::error_code ignored;
  fs::remove_all(data_dir, ignored);
  fs::create_directories(data_dir);
  std::ofstream(data_dir / "settings.json") << R"({"cli": {"enabled": true}})" << "\n";

  std::printf("$ quarnel-cli --data-dir %s crawl %s\n", data_dir.c_str(), start.c_str());
  const int crawled = run_cli(data_dir, {"crawl", start});
  std::printf("\n$ quarnel-cli --data-dir %s issues latest\n", data_dir.c_str());
  const int issues = run_cli(data_dir, {"issues", "latest"});
  served->server->stop();
  return crawled != 0 ? crawled : issues;
}
