// The log import beside goaccess on one generated combined access log of
// LINES lines (default 5,000,000), plain and gzip-compressed: our whole
// import through the service (reading, the known bots' aggregation, the
// robots verdicts, the stored rows and the log findings) and goaccess with
// its default panels writing its JSON report (the compressed file through
// zcat, which goaccess cannot read itself). Each side runs in a child
// process of its own, so its peak memory is its own. The last line's ratio
// is our time over goaccess's, both files together.
//
// DIR: where the logs are written (default a temporary folder, removed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "service/runtime/block_on.h"
#include "service/crawls/crawl_fixture.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "testing/bench_settings.h"
#include "testing/external_server.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarnel;
using Clock = std::chrono::steady_clock;

namespace {

// Ends the bench with status 1. As it never returns, callers go on without an else branch after a
// failed check.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_imports: %s\n", what.c_str());
  std::exit(1);
}

// The log lines carry paths only; the crawl's start URL, built from this, gives them their site.
constexpr const char* kSite = "https://bench.example";
constexpr std::uint64_t kPaths = 40000;
// The crawl holds the first 2,000 of the 40,000 paths the log draws from, so about one request in
// twenty is for a crawled page.
constexpr std::uint64_t kCrawledPages = 2000;

// A small deterministic generator (splitmix64).
struct Random {
  std::uint64_t state;
  // The state moves by a constant and the result is a mix of it, so the sequence depends on the
  // seed alone. The overflow is intended: unsigned arithmetic wraps.
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

// The same number gives the same path on each call, which is how the crawl's pages and the log's
// requests come to share URLs. For example 5 % 4 is 1, so 5 gives /blog/2020/post-5/. Each shape
// contains the number itself, so different numbers give different paths.
std::string path_of(std::uint64_t i) {
  switch (i % 4) {
    case 0:
      return "/products/item-" + std::to_string(i) + "?color=red&size=" + std::to_string(i % 7);
    case 1: return "/blog/" + std::to_string(2015 + i % 10) + "/post-" + std::to_string(i) + "/";
    case 2: return "/static/app." + std::to_string(i) + ".css";
    default: return "/p/" + std::to_string(i);
  }
}

// Browsers most of the time, known bots and another crawler the rest.
const char* agent_of(std::uint64_t r) {
  static const char* const agents[] = {
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 "
      "Safari/537.36",
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/17.1 "
      "Safari/605.1.15",
      "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0",
      "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
      "Gecko) "
      "Version/17.1 Mobile/15E148 Safari/604.1",
      "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
      "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
      "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; "
      "+https://openai.com/gptbot)",
      "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; "
      "+claudebot@anthropic.com)",
      "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
  };
  // Picks 0 to 79 fall on the first four entries, the browsers; 80 to 99 are spread over the five
  // bots, about 4% each. Pick 87 gives 4 + 7 % 5 = 6, the GPTBot entry. The order and length of
  // the table are part of this arithmetic, so a new agent needs new numbers here.
  const std::uint64_t pick = r % 100;
  if (pick < 80) return agents[pick % 4];
  return agents[4 + (pick - 80) % 5];
}

// Writes each line to both files in the same pass, so the plain and the gzip run read identical
// content.
void generate(const fs::path& plain, const fs::path& gz, std::uint64_t lines) {
  std::FILE* out = std::fopen(plain.c_str(), "wb");
  gzFile zout = gzopen(gz.c_str(), "wb6");
  if (!out || !zout) die("cannot write the logs in " + plain.parent_path().string());
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The fixed seed gives the same log on each run with the same number of lines, which keeps
  // results comparable.
  Random random{42};
  std::string line;
  for (std::uint64_t i = 0; i < lines; ++i) {
    // One random number supplies the fields of a line through different shifts. Some of the bit
    // ranges overlap, so the fields are not fully independent.
    const std::uint64_t r = random.next();
    // Multiplying before dividing keeps the fraction: i / lines alone would be 0 for each line. At
    // a billion lines the product is about 2.6e15, well inside 64 bits. The times never go back as
    // i grows.
    const std::uint64_t second = i * (30ull * 86400) / lines;  // thirty days
    const std::uint64_t day = second / 86400, in_day = second % 86400;
    // The limits are cumulative: 88% are 200, 6% are 304, 3% are 301, 2% are 404 and 1% are 500. A
    // pick of 95, for example, is a 301.
    const std::uint64_t status_pick = (r >> 20) % 100;
    const int status = status_pick < 88   ? 200
                       : status_pick < 94 ? 304
                       : status_pick < 97 ? 301
                       : status_pick < 99 ? 404
                                          : 500;
    char head[160];
    // Months are cut to 28 days so that each date exists: day 27 is 28/Mar, day 28 is 01/Apr and
    // day 29 is 02/Apr.
    std::snprintf(head, sizeof head, "%u.%u.%u.%u - - [%02u/%s/2024:%02u:%02u:%02u +0000] \"GET ",
                  unsigned(10 + r % 200), unsigned((r >> 8) % 256), unsigned((r >> 16) % 256),
                  unsigned((r >> 24) % 256), unsigned(1 + day % 28), months[2 + day / 28],
                  unsigned(in_day / 3600), unsigned(in_day / 60 % 60), unsigned(in_day % 60));
    line = head;
    line += path_of((r >> 32) % kPaths);
    line += " HTTP/1.1\" " + std::to_string(status) + " " +
            std::to_string(200 + (r >> 40) % 40000) + " \"https://www.google.com/\" \"" +
            agent_of(r >> 48) + "\"\n";
    std::fwrite(line.data(), 1, line.size(), out);
    gzwrite(zout, line.data(), static_cast<unsigned>(line.size()));
  }
  // Closing writes out what is still buffered and ends the gzip stream; sizes are taken and the
  // runs started only after this.
  std::fclose(out);
  gzclose(zout);
}

struct Run {
  double seconds = 0;
  // In KiB, the unit in which Linux reports ru_maxrss.
  long peak_kib = 0;
};

// Runs `body` in a child process; its wall time and peak resident memory.
Run in_child(const std::function<int()>& body) {
  // Text still in a stdio buffer would be copied into the child by fork and printed twice, once by
  // each process.
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    const int code = body();
    // _exit does not flush stdio, so the child's own lines would be lost without this. It also
    // skips the exit handlers inherited from the parent.
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child together with the descendants it waited for. The peak
  // is that of the largest single process, not a sum, so zcat and goaccess are not added up.
  if (wait4(pid, &status, 0, &usage) != pid) die("wait failed");
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A failed run ends the bench, since its time would say nothing.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a measured run failed");
  return {seconds, usage.ru_maxrss};
}

// Our import, through the service, into a crawl of the site's first pages.
int import_with_service(const fs::path& work, const fs::path& log, std::uint64_t lines) {
  auto service = service::testing::open_or_die(service::testing::small_options(work / "data"));
  core::CrawlConfig config;
  config.start_urls = {std::string(kSite) + "/"};
  std::vector<service::testing::HandPage> pages;
  for (std::uint64_t i = 0; i < kCrawledPages; ++i)
    pages.push_back({std::string(kSite) + path_of(i)});
  const fs::path file = work / (log.filename().string() + ".quarnel");
  auto crawl = service::testing::register_crawl(
      service, file, service::testing::make_crawl_file(file, config, pages));
  auto result = service::block_on(
      service, service.import_logs(crawl->id, {log}, service::LogFormat::automatic, std::nullopt,
                                   nullptr, nullptr));
  if (!result) {
    std::fprintf(stderr, "bench_imports: import failed: %s\n", result.error().message.c_str());
    return 1;
  }
  // An import that stopped early would look fast, so the number of lines read must equal the
  // number generated.
  if (result->summary.lines_read != lines) {
    std::fprintf(stderr, "bench_imports: %llu lines read of %llu\n",
                 static_cast<unsigned long long>(result->summary.lines_read),
                 static_cast<unsigned long long>(lines));
    return 1;
  }
  std::printf("  ours: %llu lines, %llu bot lines, %llu hit rows, %llu day rows\n",
              static_cast<unsigned long long>(result->summary.lines_read),
              static_cast<unsigned long long>(result->summary.bot_lines),
              static_cast<unsigned long long>(result->hits),
              static_cast<unsigned long long>(result->days));
  return 0;
}

int goaccess(const fs::path& log, const fs::path& report) {
  const std::string command =
      log.extension() == ".gz"
          ? "zcat '" + log.string() +
                "' | goaccess - --log-format=COMBINED --no-global-config -o '" + report.string() +
                "' >/dev/null 2>&1"
          : "goaccess '" + log.string() + "' --log-format=COMBINED --no-global-config -o '" +
                report.string() + "' >/dev/null 2>&1";
  // Replaces the child with the shell, so a return from here means that the exec failed. For the
  // pipeline the shell reports goaccess's status, not zcat's.
  execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
  return 127;
}

std::string rate(std::uint64_t lines, double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f lines/s", double(lines) / seconds);
  return text;
}

// 524288 KiB, for example, prints as 512 MiB.
std::string mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", double(kib) / 1024.0);
  return text;
}

}  // namespace

int main() {
  // Checked first, because generating the logs takes long and would be wasted without the program
  // to compare with.
  if (!testing::find_program("goaccess"))
    die("goaccess is not installed (apt-get install -y goaccess)");
  const std::uint64_t lines = testing::env_number("LINES", 5000000, 1, 1'000'000'000);
  // Filled only when DIR is unset or empty. It is declared at this level so that the folder lives
  // until main returns, past the last run.
  std::optional<testing::TempDir> scratch;
  fs::path dir;
  if (const char* given = std::getenv("DIR"); given && *given) {
    dir = given;
    fs::create_directories(dir);
  } else {
    scratch.emplace("quarnel-bench-imports");
    dir = scratch->path();
  }
  const fs::path plain = dir / "access.log";
  const fs::path gz = dir / "access.log.gz";
  const auto started = Clock::now();
  generate(plain, gz, lines);
  std::printf("generated %llu lines in %.1f s: %s (%.0f MiB), %s (%.0f MiB)\n",
              static_cast<unsigned long long>(lines),
              std::chrono::duration<double>(Clock::now() - started).count(),
              plain.filename().c_str(), double(fs::file_size(plain)) / 1048576.0,
              gz.filename().c_str(), double(fs::file_size(gz)) / 1048576.0);

  double ours_total = 0, theirs_total = 0;
  std::string figures;
  // The runs follow one another, so they do not compete for the machine. Each import gets a work
  // folder of its own, and the second starts with no data from the first.
  for (const fs::path& log : {plain, gz}) {
    const std::string name = log.extension() == ".gz" ? "gzip" : "plain";
    const Run ours =
        in_child([&] { return import_with_service(dir / ("work-" + name), log, lines); });
    const Run theirs =
        in_child([&] { return goaccess(log, dir / ("goaccess-" + name + ".json")); });
    std::printf("%-5s  quarnel %s, %.2f s, peak %s;  goaccess %s, %.2f s, peak %s\n", name.c_str(),
                rate(lines, ours.seconds).c_str(), ours.seconds, mib(ours.peak_kib).c_str(),
                rate(lines, theirs.seconds).c_str(), theirs.seconds, mib(theirs.peak_kib).c_str());
    ours_total += ours.seconds;
    theirs_total += theirs.seconds;
    if (!figures.empty()) figures += ", ";
    figures += name + " " + rate(lines, ours.seconds) + " " + mib(ours.peak_kib) + " (goaccess " +
               rate(lines, theirs.seconds) + " " + mib(theirs.peak_kib) + ")";
  }
  // A ratio under 1 means that our import was faster: 22 s against 44 s in total prints 0.50.
  std::printf("imports: %s, ratio %.2f vs goaccess\n", figures.c_str(), ours_total / theirs_total);
  return 0;
}
