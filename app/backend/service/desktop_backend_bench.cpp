// Times one 100-row page of the URL grid of the store benchmark's large crawl
// file asked through the service backend (the blocking hop onto its runtime
// and the rows turned into page records) beside the same page asked of a
// Service directly, in the same run.
//
// IN: the crawl file (default /tmp/store_read.quarnel, the file
// bench_store_read writes; when it does not exist, bench_store_read beside
// this program is run to write it, 1,000,000 pages). OFFSET (default 500000):
// where the page starts. REPS (default 20; the best counts, the two asked in
// turn).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/backend/service/service_backend.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "testing/bench_peer.h"
#include "testing/bench_settings.h"
#include "testing/sqlite3_peer.h"
#include "testing/temp_dir.h"

namespace qa = quarnel::app;
namespace qs = quarnel::service;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_desktop_backend: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

int main() {
  const char* in_env = std::getenv("IN");
  const std::string path = in_env && *in_env ? in_env : "/tmp/store_read.quarnel";
  const std::uint64_t offset = quarnel::testing::env_number("OFFSET", 500000, 0, 1'000'000'000);
  const std::uint64_t reps = quarnel::testing::env_number("REPS", 20, 1, 100000);
  if (!std::filesystem::exists(path)) {
    const auto writer = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_store_read";
    std::printf("%s does not exist: writing it with %s\n", path.c_str(), writer.c_str());
    // With no figure asked for it writes the file and ends without timing.
    const std::string command = "IN='" + path + "' ONLY=none '" + writer.string() + "' > /dev/null 2>&1";
    (void)std::system(command.c_str());
    if (!std::filesystem::exists(path)) die("could not write " + path);
  }

  quarnel::testing::TempDir data("quarnel-bench-desktop");
  qa::ServiceBackendOptions backend_options;
  backend_options.data_dir = data.path() / "backend";
  backend_options.blocking_threads = 4;
  backend_options.query_autostart = false;
  auto built = qa::ServiceBackend::create(backend_options);
  if (!built) die("the service backend did not start: " + built.error());
  std::shared_ptr<qa::ServiceBackend> backend = std::move(*built);
  if (auto opened = backend->open_crawl(path); !opened) die("open crawl: " + opened.error());

  qs::ServiceOptions options;
  options.data_dir = data.path() / "service";
  options.blocking_threads = 4;
  auto service = qs::Service::open(options, std::make_shared<qs::SystemClock>());
  if (!service) die("open service: " + service.error().message);
  auto id = qs::block_on(*service, service->open_crawl(path));
  if (!id) die("open crawl: " + id.error().message);

  const qa::GridQuery grid{"internal.html", "", std::nullopt};
  qs::UrlQuery direct;
  direct.filter = grid.filter;
  direct.offset = offset;
  direct.limit = 100;
  auto through_backend = [&] {
    const qa::GridPage page = backend->query_urls(grid, offset, 100);
    if (page.rows.size() != 100) die("the backend's page holds " + std::to_string(page.rows.size()) + " rows");
  };
  auto through_service = [&] {
    auto page = qs::block_on(*service, service->query_urls(*id, direct));
    if (!page || page->rows.size() != 100) die("the service's page failed");
  };
  // The first asks fill each crawl's caches.
  through_backend();
  through_service();
  double ours = 1e30, peer = 1e30;
  for (std::uint64_t rep = 0; rep < reps; ++rep) {
    ours = std::min(ours, quarnel::testing::seconds_of(through_backend));
    peer = std::min(peer, quarnel::testing::seconds_of(through_service));
  }
  const double ratio = quarnel::testing::measured_ratio("desktop-backend", "service", ours, peer);
  std::printf("backend %.3f ms, service %.3f ms per page (offset %llu, best of %llu)\n", ours * 1000, peer * 1000,
              static_cast<unsigned long long>(offset), static_cast<unsigned long long>(reps));
  backend->shutdown();
  std::printf("desktop-backend: %.3f ms per page, ratio %.2f vs service\n", ours * 1000, ratio);
  return 0;
}
