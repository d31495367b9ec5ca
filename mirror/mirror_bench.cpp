// The mirror of a generated site (PAGES pages, default 20,000, with images,
// style sheets and scripts) served by nginx, with -m -p -k -E -np: ours at
// one download beside wget, and at eight beside wget2 --max-threads=8, in
// one run. Prints files/s and MB/s of each side, our peak memory, the time
// of the convert-links pass and the longest engine-lock hold of a
// checkpoint, the processor time and peak memory of each side, and how close
// --limit-rate keeps to its rate. Last line: "mirror: ..., ratio <x> vs
// wget2", x our files/s at eight over wget2's.
#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/async/blocking_pool.h"
#include "mirror/engine.h"
#include "mirror/wget_parser.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/external_server.h"
#include "testing/program_run.h"
#include "testing/site_generator.h"
#include "testing/site_server.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// Speed here counts a megabyte as 1,000,000 bytes, while the memory figures are in units of 1024
// bytes. A run with no measured time has a rate of 0 instead of a division by zero.
struct Side {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  std::uint64_t peak_kb = 0;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  double files_per_s() const { return seconds > 0 ? static_cast<double>(files) / seconds : 0; }
  double mb_per_s() const { return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0; }
};

// `field` includes the colon, as in "VmHWM:". For a line such as "VmHWM:   5120 kB" the rest is
// handed to stoull, which skips the blanks and stops before the unit, giving 5120. A field that is
// not found, or a file that cannot be opened, gives 0.
std::uint64_t status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests for a prefix without searching the rest of the line.
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  }
  return 0;
}

// Files and bytes below `root`, the engine's own files left out.
std::pair<std::uint64_t, std::uint64_t> tree_size(const fs::path& root) {
  std::uint64_t files = 0, bytes = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().filename() == ".quarnel-mirror.json") continue;
    ++files;
    bytes += e.file_size();
  }
  return {files, bytes};
}

struct OursRun {
  Side side;
  mirror::MirrorRunStats stats;
  std::uint64_t peak_kb = 0;
};

// The sum covers all threads of this process since it started, so a run's share is the difference
// of two calls. Child processes are not counted. Microseconds need no carry: 1.7 s user and 0.6 s
// system are 1 + 1,300,000 / 1e6 = 2.3.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the peak resident size (VmHWM) afresh at the current size, so each
// run's own peak can be read.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Call reset_peak_memory first if the run's peak is to be used, since VmHWM otherwise includes
// whatever the process held earlier. `words` is taken by value because the output directory is
// added to it.
OursRun mirror_ours(std::vector<std::string> words, const fs::path& out, std::uint64_t concurrency) {
  words.insert(words.end(), {"-P", out.string()});
  auto flags = mirror::parse_wget_flags(words);
  // The code below dereferences flags and engine without another check, so it relies on
  // peer_unavailable not returning.
  if (!flags) testing::peer_unavailable("mirror", "our options: " + flags.error().to_string());
  flags->options.concurrency = concurrency;
  auto engine = mirror::new_mirror_engine(flags->options);
  if (!engine) testing::peer_unavailable("mirror", "our engine: " + engine.error().to_string());
  boost::asio::io_context ctx;
  core::async::BlockingPool pool(4, "mirror-bench");
  mirror::NoMirrorEvents sink;
  OursRun run;
  // Filled by the coroutine. It stays empty if run_mirror leaves by an exception, which
  // boost::asio::detached discards, so the check after the run has to test the optional as well as
  // the Result in it.
  std::optional<core::Result<mirror::MirrorReport, core::CoreError>> result;
  auto body = [&]() -> boost::asio::awaitable<void> {
    result = co_await mirror::run_mirror(*engine, sink, nullptr, pool, &run.stats);
  };
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_seconds();
  // The coroutine has to be queued before either thread calls run(), because run() returns at once
  // on a context without work. It uses engine, sink, pool and run by reference; both threads are
  // done with it before these go out of scope.
  boost::asio::co_spawn(ctx, body, boost::asio::detached);
  // The context is served by this helper and by the calling thread, so the engine's handlers may
  // run on either of them.
  std::thread helper([&] { ctx.run(); });
  ctx.run();
  // One run() can return while the other thread is still finishing a handler; the join comes
  // before the clock and the result are read.
  helper.join();
  run.side.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.side.cpu_seconds = process_cpu_seconds() - cpu_start;
  if (!result || !*result) testing::peer_unavailable("mirror", "our run failed");
  run.side.files = (*result)->files_saved;
  run.side.bytes = (*result)->bytes_downloaded;
  run.peak_kb = status_kb("VmHWM:");
  return run;
}

// Files and bytes are counted on disk after the run, and the time comes from run_bounded, so the
// walk over the tree is not part of the measurement.
Side mirror_peer(const std::string& program, std::vector<std::string> args, const fs::path& out,
                 std::chrono::seconds limit) {
  auto path = testing::find_program(program);
  if (!path) testing::peer_unavailable("mirror", program + " is not installed (scripts/install-deps installs it)");
  std::vector<std::string> argv{path->string()};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-P", out.string()});
  // The log goes beside the output directory and not into it, where tree_size would count it as a
  // mirrored file.
  const auto run = testing::run_bounded(argv, (out.parent_path() / (program + ".log")).string(), limit);
  // 8: some linked pages answer 404, as the generated site has them.
  if (!run.exit_code || (*run.exit_code != 0 && *run.exit_code != 8)) {
    testing::peer_unavailable("mirror", program + " did not finish: " + run.error);
  }
  Side side;
  side.seconds = run.seconds;
  side.cpu_seconds = run.cpu_seconds;
  side.peak_kb = run.peak_rss_kb;
  std::tie(side.files, side.bytes) = tree_size(out);
  return side;
}

}  // namespace

int main() {
  const std::size_t pages = testing::env_number("PAGES", 20000, 10, 10'000'000);
  // The time allowed to each peer grows with the site: the default 20,000 pages give 120 + 2,000 =
  // 2,120 seconds.
  const auto limit = std::chrono::seconds(120 + pages / 10);
  testing::TempDir root("quarnel-bench-mirror");
  testing::SiteSpec spec;
  spec.pages = pages;
  spec.scripts = 8;
  spec.slow = 0;
  auto site = testing::generate_site(root / "site", spec);
  if (!site) {
    std::fprintf(stderr, "site: %s\n", site.error().c_str());
    return 1;
  }
  // Used by the rate test at the end. It is written after the site is generated, so the totals
  // printed below do not include it. The temporary stream closes at the end of the statement,
  // which puts the whole file on disk before the server starts.
  std::ofstream(site->document_root / "big.bin", std::ios::binary) << std::string(4 * 1024 * 1024, 'b');
  auto server = testing::start_site_server(*site);
  if (!server) testing::peer_unavailable("mirror", "no site server: " + server.error());
  const std::string url = server->server->url("/");
  std::printf("site: %zu pages, %zu assets, %.1f MB at %s\n", site->pages.size(), site->assets.size(),
              static_cast<double>(site->total_bytes) / 1e6, url.c_str());
  // Output to a pipe or file is buffered, and without the flush this line would not show during
  // the long runs that follow.
  std::fflush(stdout);

  // The same options go to every program, which keeps the runs comparable; change them here and
  // not in one of the lists below. The runs follow one another and each writes to its own
  // directory, so none competes with another or finds its files.
  const std::vector<std::string> words{"-m", "-p", "-k", "-E", "-np", url};
  std::vector<std::string> peer_words{"-q"};
  peer_words.insert(peer_words.end(), words.begin(), words.end());
  std::vector<std::string> wget2_words{"-q", "--no-config", "--max-threads=8"};
  wget2_words.insert(wget2_words.end(), words.begin(), words.end());

  // Each run's peak above the resident size it starts from (the site's
  // manifest and the server's launcher stay out of it).
  reset_peak_memory();
  std::uint64_t rss_before = status_kb("VmRSS:");
  OursRun one = mirror_ours(words, root / "ours1", 1);
  const Side wget = mirror_peer("wget", peer_words, root / "wget", limit);
  std::printf("concurrency 1: ours %llu files in %.2f s (%.0f files/s, %.1f MB/s, %.2f s CPU), wget %llu files in "
              "%.2f s (%.0f files/s, %.1f MB/s, %.2f s CPU)\n",
              static_cast<unsigned long long>(one.side.files), one.side.seconds, one.side.files_per_s(),
              one.side.mb_per_s(), one.side.cpu_seconds, static_cast<unsigned long long>(wget.files), wget.seconds,
              wget.files_per_s(), wget.mb_per_s(), wget.cpu_seconds);
  std::fflush(stdout);
  reset_peak_memory();
  // This is the baseline for peak_mb and has to be taken right before the run at eight, after the
  // reset.
  rss_before = status_kb("VmRSS:");
  OursRun eight = mirror_ours(words, root / "ours8", 8);
  const Side wget2 = mirror_peer("wget2", wget2_words, root / "wget2", limit);
  std::printf("concurrency 8: ours %llu files in %.2f s (%.0f files/s, %.1f MB/s, %.2f s CPU), wget2 %llu files in "
              "%.2f s (%.0f files/s, %.1f MB/s, %.2f s CPU)\n",
              static_cast<unsigned long long>(eight.side.files), eight.side.seconds, eight.side.files_per_s(),
              eight.side.mb_per_s(), eight.side.cpu_seconds, static_cast<unsigned long long>(wget2.files),
              wget2.seconds, wget2.files_per_s(), wget2.mb_per_s(), wget2.cpu_seconds);
  const double convert_s = std::chrono::duration<double>(eight.stats.convert_time).count();
  // The longer hold of the two runs is reported, whereas the convert time is that of the run at
  // eight alone.
  const double lock_ms = std::chrono::duration<double, std::milli>(
                             std::max(one.stats.longest_checkpoint_lock, eight.stats.longest_checkpoint_lock))
                             .count();
  // The values are unsigned, so the comparison keeps a peak below the baseline from wrapping to a
  // huge number. A peak of 153,600 kB over a baseline of 51,200 kB gives 102,400 / 1024 = 100 MB.
  // The peers' figures are for their whole process.
  const double peak_mb = static_cast<double>(eight.peak_kb > rss_before ? eight.peak_kb - rss_before : 0) / 1024.0;
  const double wget2_mb = static_cast<double>(wget2.peak_kb) / 1024.0;
  std::printf("ours: convert pass %.2f s, longest checkpoint lock %.3f ms, peak memory %.1f MB above the start "
              "(wget2 %.1f MB, wget %.1f MB in all)\n",
              convert_s, lock_ms, peak_mb, wget2_mb, static_cast<double>(wget.peak_kb) / 1024.0);

  // --limit-rate: 4 MiB at 1 MiB/s over all downloads.
  const std::uint64_t rate = 1024 * 1024;
  // The 1m in the option and `rate` must name the same speed. Without -m a single file is fetched,
  // so 4 MiB should take about four seconds.
  OursRun limited = mirror_ours({"--limit-rate=1m", server->server->url("/big.bin")}, root / "limited", 1);
  // Average bytes per second over the whole run, start-up included: 4,194,304 bytes in 5 s are
  // 838,861 per second, printed as 0.800 of the rate.
  const double achieved = static_cast<double>(limited.side.bytes) / limited.side.seconds;
  std::printf("limit-rate: 4 MiB at 1 MiB/s took %.2f s, %.3f of the rate\n", limited.side.seconds,
              achieved / static_cast<double>(rate));

  const double ratio = testing::measured_ratio("mirror", "wget2", eight.side.files_per_s(), wget2.files_per_s());
  // A wget run without a rate gives 0 here, not infinity.
  const double c1_ratio = wget.files_per_s() > 0 ? one.side.files_per_s() / wget.files_per_s() : 0;
  std::printf("mirror: c1 %.0f files/s (wget %.0f, %.2fx), c8 %.0f files/s %.1f MB/s (wget2 %.0f), CPU c8 %.2f s "
              "(wget2 %.2f s), peak %.0f MB (wget2 %.0f MB, %.2fx), convert %.2f s, lock %.3f ms, limit-rate %.3f, "
              "ratio %.2f vs wget2\n",
              one.side.files_per_s(), wget.files_per_s(), c1_ratio, eight.side.files_per_s(), eight.side.mb_per_s(),
              wget2.files_per_s(), eight.side.cpu_seconds, wget2.cpu_seconds, peak_mb, wget2_mb,
              wget2_mb > 0 ? peak_mb / wget2_mb : 0, convert_s, lock_ms, achieved / static_cast<double>(rate), ratio);
  return 0;
}
