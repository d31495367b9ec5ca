// Page rendering speed: 200 pages of a generated site on loopback, rendered
// with 1, 4 and 8 tabs by our renderer and by puppeteer-core driving the
// same Chromium over the same pages and tab counts, in the same run. Each
// side: a new tab per page, load, a 50 ms settle pause, the page's HTML, the
// tab closed; browser launch is not timed. Peak memory is the sum of the
// proportional set sizes of the browser's processes, sampled every 100 ms.
//
//   PAGES  pages rendered per run (default 200)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include "core/json/json.h"
#include "render/render_loop.h"
#include "render/renderer.h"
#include "testing/bench_peer.h"
#include "testing/fixture_server.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/temp_dir.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace quarnel;

namespace {

using Clock = std::chrono::steady_clock;

// Proportional set size in bytes (resident size where smaps_rollup is missing).
std::uint64_t process_memory(pid_t pid) {
  // The proportional size divides each shared page among the processes mapping it, so adding up
  // many browser processes does not count shared memory repeatedly.
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    // The colon keeps longer names such as "Pss_Anon:" from matching. stoull skips the padding and
    // stops before the unit, so "Pss: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
    if (line.rfind("Pss:", 0) == 0) return std::stoull(line.substr(4)) * 1024;
  }
  // statm counts in pages, and its second number is the resident part. If the process has already
  // gone, nothing is read and the result is 0.
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Every process below `root`, `root` itself left out.
std::vector<pid_t> descendants(pid_t root) {
  // Takes one pass over /proc to map each parent to its children, then walks that map, instead of
  // rescanning /proc for every level.
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so parsing
    // starts after the last one. "812 (a) b) S 40" yields state S and parent 40.
    const auto close = text.rfind(')');
    // A process that ended after the directory was listed gives an empty line and is skipped here.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stoi(name)));
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    auto [a, b] = children.equal_range(p);
    for (auto it = a; it != b; ++it) {
      out.push_back(it->second);
      // Queued as well as reported, so that its own children are found too.
      todo.push_back(it->second);
    }
  }
  return out;
}

// Samples the memory of `root`'s descendants (but `skip`) until stopped.
class MemorySampler {
 public:
  // Sampling starts on its own thread as soon as the object exists. The thread holds `this`, so
  // the object must stay where it is until finish() returns.
  MemorySampler(pid_t root, pid_t skip = 0)
      : thread_([this, root, skip] {
          while (!stop_) {
            std::uint64_t sum = 0;
            for (pid_t p : descendants(root)) {
              if (p != skip) sum += process_memory(p);
            }
            // Only this thread writes the peak, so reading and then storing it need not be one
            // atomic step.
            peak_ = std::max<std::uint64_t>(peak_, sum);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  // Must be called exactly once before destruction: destroying a joinable std::thread terminates
  // the program, and a second join throws. It can block for the rest of a 100 ms sleep.
  std::uint64_t finish() {
    stop_ = true;
    thread_.join();
    return peak_;
  }

 private:
  // Both atomics are declared before the thread because members are initialised in declaration
  // order and the thread uses them at once.
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread thread_;
};

// A non-empty error marks a failed run, whose numbers are not to be used.
struct Run {
  double seconds = 0;
  std::uint64_t pages = 0;
  std::uint64_t peak_bytes = 0;
  std::string error;
  double rate() const { return seconds > 0 ? static_cast<double>(pages) / seconds : 0; }
};

// Four threads run the context while the calling thread blocks on futures; the coroutines could
// not progress if the caller were the one meant to run them.
Run run_ours(const fs::path& chromium, const std::vector<std::string>& urls, std::uint64_t tabs,
             const fs::path& scratch) {
  Run run;
  asio::io_context context;
  // Without the guard, run() could return for lack of work before the first coroutine is spawned,
  // leaving no thread to serve it.
  auto work = asio::make_work_guard(context);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { context.run(); });

  render::RenderOptions options = render::default_render_options();
  options.browser = render::BrowserChoice::Path(chromium);
  options.profile_parent = scratch;
  options.tabs = tabs;
  options.settle = render::SettleWait::load();
  auto started = asio::co_spawn(
                     asio::make_strand(context),
                     [&]() -> asio::awaitable<std::optional<core::Result<render::Renderer, render::RenderError>>> {
                       co_return co_await render::start_renderer(options);
                     },
                     asio::use_future)
                     .get();
  // The first dereference opens the optional, and the test is on the result within. A failure
  // still passes through the shutdown below, since the threads must be joined.
  if (!*started) {
    run.error = started->error().to_string();
  } else {
    render::Renderer renderer = std::move(**started);
    core::CrawlConfig config = core::default_crawl_config();
    // The browser descends from this process, so sampling from here covers it without knowing its
    // pid; this process itself is not counted.
    MemorySampler memory(getpid());
    const auto begin = Clock::now();
    std::vector<std::future<bool>> pages;
    // Every page is spawned at once, with no limit here; the tab count was given to the renderer
    // in its options.
    for (const std::string& url : urls) {
      pages.push_back(asio::co_spawn(
          asio::make_strand(context),
          [&renderer, &config, url]() -> asio::awaitable<bool> {
            core::FetchResult fetch;
            // Nothing is downloaded beforehand: the fetch result is filled in by hand as a
            // successful HTML answer.
            fetch.url = fetch.final_url = url;
            fetch.status = 200;
            fetch.content_type = "text/html";
            auto done = co_await render::render_with_retry(renderer, fetch, config);
            // A page counts only if rendering succeeded and left non-empty HTML.
            co_return done && fetch.rendered_html && !fetch.rendered_html->empty();
          },
          asio::use_future));
    }
    // Waiting for every future also keeps `renderer` and `config`, which the coroutines hold by
    // reference, alive long enough.
    for (auto& page : pages) run.pages += page.get() ? 1 : 0;
    // Read before finish(), whose wait for the sampler would otherwise be added to the time.
    run.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    run.peak_bytes = memory.finish();
    asio::co_spawn(asio::make_strand(context), render::close_renderer(renderer), asio::use_future).get();
  }
  // Lets run() return once the remaining work is done; with the guard still held, the joins would
  // never end.
  work.reset();
  for (auto& t : threads) t.join();
  return run;
}

// The peer runs as a separate node process and measures its own time, so node's startup is not
// part of what this function measures itself. Its result is the last JSON line in the log.
Run run_puppeteer(const fs::path& chromium, const fs::path& url_file, std::uint64_t tabs, const fs::path& scratch) {
  Run run;
  const std::string script = std::string(QUARNEL_SOURCE_DIR) + "/render/testdata/puppeteer_peer.js";
  // The child inherits this, which lets node resolve puppeteer-core from the global module
  // directory.
  setenv("NODE_PATH", "/usr/lib/node_modules", 1);
  const fs::path log = scratch / ("puppeteer-" + std::to_string(tabs) + ".log");
  auto pid = testing::spawn_logged({"/usr/bin/node", script, chromium.string(), std::to_string(tabs), url_file.string(),
                                    (scratch / ("puppeteer-profile-" + std::to_string(tabs))).string()},
                                   log.string(), true);
  if (!pid) {
    run.error = "could not start node";
    return run;
  }
  // The root is node, which descendants() leaves out, so only the processes below it are summed.
  MemorySampler memory(*pid);
  int status = 0;
  waitpid(*pid, &status, 0);
  run.peak_bytes = memory.finish();
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searches from the end because other output may come before the result in the log.
  const auto at = text.rfind("{\"seconds\"");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) {
    run.error = "puppeteer failed: " + text;
    return run;
  }
  // Cuts out one line. If no newline follows, the count becomes huge and substr stops at the end
  // of the text.
  auto parsed = core::json::parse(text.substr(at, text.find('\n', at) - at));
  if (!parsed || !parsed->is_object()) {
    run.error = "unreadable puppeteer output: " + text;
    return run;
  }
  run.seconds = parsed->as_object().find("seconds")->to_float();
  run.pages = static_cast<std::uint64_t>(parsed->as_object().find("pages")->to_float());
  return run;
}

}  // namespace

int main() {
  const std::size_t page_count = std::getenv("PAGES") ? std::strtoull(std::getenv("PAGES"), nullptr, 10) : 200;
  const fs::path debian = "/usr/bin/chromium";
  if (access(debian.c_str(), X_OK) != 0) {
    testing::peer_unavailable("render", "chromium is not installed (scripts/install-deps installs it)");
  }
  if (!fs::exists("/usr/lib/node_modules/puppeteer-core")) {
    testing::peer_unavailable("render", "puppeteer-core is not installed (scripts/install-deps installs it)");
  }
  testing::TempDir scratch("quarnel-bench-render");
  // As root Chromium needs --no-sandbox; both sides start it through this.
  const fs::path chromium = scratch / "chromium";
  {
    // The inner block closes the file before it is used: the text must be flushed, and Linux
    // refuses to execute a file still open for writing.
    std::ofstream out(chromium);
    // `exec` replaces the shell, so no extra process stays in between, and "$@" passes each
    // argument on unchanged.
    out << "#!/bin/sh\nexec '" << debian.string() << "'" << (geteuid() == 0 ? " --no-sandbox" : "") << " \"$@\"\n";
  }
  fs::permissions(chromium, fs::perms::owner_all);

  testing::FixtureServer::Options server_options;
  server_options.threads = 8;
  testing::FixtureServer server(server_options);
  testing::SiteSpec spec;
  spec.pages = page_count;
  spec.slow = 0;
  spec.redirects = 0;
  spec.missing = 0;
  spec.private_pages = 0;
  // The server has to exist before the site is generated, because the generator is given its
  // address; the files are attached afterwards.
  spec.base_url = server.base_url();
  auto site = testing::generate_site(scratch / "site", spec);
  if (!site) {
    std::fprintf(stderr, "site: %s\n", site.error().c_str());
    return 1;
  }
  server.serve_directory("/", site->document_root);
  std::vector<std::string> urls;
  for (const std::string& path : site->pages) urls.push_back(server.url(path));
  // Caps the list at the requested count; taking the minimum keeps resize from padding a shorter
  // list with empty URLs.
  urls.resize(std::min(urls.size(), page_count));
  const fs::path url_file = scratch / "urls.txt";
  {
    std::ofstream out(url_file);
    for (const auto& u : urls) out << u << "\n";
  }
  std::printf("pages: %zu of a generated site (%zu images each) on loopback\n", urls.size(), spec.images_per_page);

  double ours_at_8 = 0;
  double peer_at_8 = 0;
  std::string summary;
  // The two sides run one after the other at each tab count, so they do not compete for the
  // processor.
  for (std::uint64_t tabs : {1, 4, 8}) {
    Run ours = run_ours(chromium, urls, tabs, scratch.path());
    if (!ours.error.empty()) {
      std::fprintf(stderr, "render: failed (ours: %s)\n", ours.error.c_str());
      return 1;
    }
    Run peer = run_puppeteer(chromium, url_file, tabs, scratch.path());
    if (!peer.error.empty()) testing::peer_unavailable("render", "puppeteer failed: " + peer.error);
    std::printf("tabs %llu: ours %llu pages in %.2f s (%.1f pages/s, browser peak %.0f MB), "
                "puppeteer %llu pages in %.2f s (%.1f pages/s, browser peak %.0f MB)\n",
                static_cast<unsigned long long>(tabs), static_cast<unsigned long long>(ours.pages), ours.seconds,
                ours.rate(), ours.peak_bytes / 1048576.0, static_cast<unsigned long long>(peer.pages), peer.seconds,
                peer.rate(), peer.peak_bytes / 1048576.0);
    // snprintf cuts a longer text to fit and still terminates it.
    char part[160];
    std::snprintf(part, sizeof part, "%s%llu tabs %.1f vs %.1f pages/s (%.0f vs %.0f MB)", summary.empty() ? "" : ", ",
                  static_cast<unsigned long long>(tabs), ours.rate(), peer.rate(), ours.peak_bytes / 1048576.0,
                  peer.peak_bytes / 1048576.0);
    summary += part;
    // The final ratio rests on the 8-tab pass alone, so 8 must stay in the list above.
    if (tabs == 8) {
      ours_at_8 = ours.rate();
      peer_at_8 = peer.rate();
    }
  }
  std::printf("render: %s, ratio %.2f vs puppeteer\n", summary.c_str(),
              testing::measured_ratio("render", "puppeteer", ours_at_8, peer_at_8));
  return 0;
}
