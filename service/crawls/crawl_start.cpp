// Starting a crawl: settled start URLs, a name from the UTC start time and
// the site, a new crawl file (private to its owner, so its stored
// configuration with any credentials is not readable by other local users),
// the carried-over acceptances, the registration and the first run.
#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "crawler/runtime.h"
#include "crawler/url_list.h"
#include "export/accepted_findings.h"
#include "fetch/fetcher.h"
#include "service/crawls/accepted_findings.h"
#include "service/crawls/crawl_limits.h"
#include "service/runtime/blocking.h"
#include "service/crawls/crawl_naming.h"
#include "service/crawls/crawl_secrets.h"
#include "service/crawls/typed_start_urls.h"
#include "service/imports/import_file.h"
#include "service/service.h"
#include "core/text/unicode.h"
#include "core/config/redact.h"
#include "core/url_utils/start_credentials.h"
#include "core/url_utils/url_utils.h"
#include "store/crawl_file_access.h"
#include "store/findings.h"

namespace quarnel::service {

namespace fs = std::filesystem;

struct CreatedCrawlFile {
  fs::path path;
  std::shared_ptr<store::CrawlFile> file;
};

// Creates the crawl file under the first free name of `base` in `folder`.
// The empty file comes first with mode 0600: SQLite gives its -wal and -shm
// files the same mode, and O_EXCL claims the name for this start only; a
// name another start took since it was found free sends this one on to the
// next suffix.
ServiceResult<CreatedCrawlFile> create_private_crawl_file(const fs::path& folder, const std::string& base,
                                                          const core::CrawlConfig& config) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return core::fail(ServiceError::from_io(ec));
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path path = free_crawl_path(folder, base);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
    }
    ::close(fd);
    auto file = store::CrawlFile::create(path, config);
    if (!file) {
      // A start that failed (a full disk) leaves nothing behind for the
      // crawls list to warn about.
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code removed;
        fs::remove(path.string() + suffix, removed);
      }
      return core::fail(ServiceError::from_core(file.error()));
    }
    return CreatedCrawlFile{std::move(path), std::move(*file)};
  }
  return core::fail(ServiceError::from_core(
      core::CoreError::storage((folder / base).string() + ": no free crawl file name")));
}

namespace {

std::size_t busy_crawls(const Service& service) {
  std::size_t busy = 0;
  for (const auto& crawl : service.open_crawls()) {
    std::lock_guard lock(crawl->engine_mutex);
    if (crawl->starting) {
      ++busy;
    } else if (crawl->engine) {
      const CrawlState state = crawl->engine->state();
      busy += state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
    }
  }
  return busy;
}

}  // namespace

Awaitable<ServiceResult<std::string>> Service::start_crawl(core::CrawlConfig config, std::optional<std::string> name,
                                                           std::optional<fs::path> list_file, Caller caller,
                                                           std::optional<CrawlKeeping> keeping) const {
  if (caller == Caller::remote && busy_crawls(*this) >= kMaxRemoteCrawls) {
    co_return core::fail(ServiceError::conflict(
        "too many crawls at once: at most " + std::to_string(kMaxRemoteCrawls) +
        " may run, be paused or be analysed together; wait for one to finish or stop one with stop_crawl"));
  }
  if (list_file) {
    const bool remote = caller == Caller::remote;
    const ImportScope scope =
        remote ? ImportScope::import_folder("list_file", settings().mcp.import_dir) : ImportScope::anywhere();
    auto read = [path = *list_file, remote, scope]() -> ServiceResult<std::vector<std::string>> {
      // The checks and the read see one opened file, whatever is swapped in
      // at the path meanwhile.
      std::optional<ImportFile> opened;
      if (remote) {
        auto file = open_import_file(path, scope, true);
        if (!file) return core::fail(std::move(file).error());
        opened = std::move(*file);
      }
      // Read no further than the cap the file was opened under.
      auto urls = opened ? crawler::read_url_list(path.string(), opened->read_path(), core::fs::kMaxReadFileBytes)
                         : crawler::read_url_list(path.string());
      if (!urls) return core::fail(ServiceError::from_core(urls.error()));
      return std::move(*urls);
    };
    auto urls = co_await on_blocking_pool(blocking(), std::move(read));
    if (!urls) co_return core::fail(std::move(urls).error());
    if (urls->empty()) co_return core::fail(ServiceError::invalid_input("the list file contains no URLs"));
    config.start_urls = std::move(*urls);
    config.mode = core::CrawlMode::list;
  }
  // Start URLs are typed ones in either mode, however the configuration
  // came (a file, a profile, a schedule, MCP's overrides); a list file's
  // lines are read by the list's rule.
  if (!list_file) {
    if (auto refused = read_start_urls_as_typed(config)) {
      co_return core::fail(ServiceError::invalid_input(std::move(*refused)).with_reason(ServiceErrorReason::no_start_url));
    }
  }
  std::erase_if(config.start_urls, [](const std::string& u) { return core::text::trim_white_space(u).empty(); });
  if (config.start_urls.empty()) co_return core::fail(ServiceError::invalid_input(std::string(kNoStartUrlMessage)));
  if (auto refused = refuse_crawl_limits(config)) co_return core::fail(ServiceError::invalid_input(refused->message));
  core::url_utils::move_start_url_credentials(config);
  // A configuration copied from a masked print (a profile shown, a crawl's
  // configuration handed out) would send the mask as the password.
  if (core::holds_masked_secrets(config)) {
    co_return core::fail(ServiceError::invalid_input(
        "the configuration holds masked secrets (" + std::string(core::kSecretMask) +
        "): give the real password, cookie or header values"));
  }
  if (auto unusable = unusable_start_urls(config)) {
    co_return core::fail(ServiceError::invalid_input(std::move(*unusable)).with_reason(ServiceErrorReason::no_start_url));
  }
  {
    auto fetcher = fetch::Fetcher::create(config, runtime().executor());
    if (!fetcher) co_return core::fail(ServiceError::from_core(fetcher.error()));
  }
  const std::string base = crawl_stamp(clock().now()) + "-" + crawl_slug(name, config.start_urls);

  // Shared by the steps below: a list of a million start URLs is not copied
  // for each of them.
  const auto shared = std::make_shared<const core::CrawlConfig>(std::move(config));
  auto carry = [folder = crawls_dir(), shared]() -> ServiceResult<std::vector<store::AcceptedFinding>> {
    auto rows = accepted_from_previous_crawl(folder, *shared);
    exporting::retain_known_findings(rows);
    return rows;
  };
  auto carried = co_await on_blocking_pool(blocking(), std::move(carry));
  std::vector<store::AcceptedFinding> accepted = carried ? std::move(*carried) : std::vector<store::AcceptedFinding>{};

  auto create = [data = data_dir(), folder = crawls_dir(), base, shared, accepted]() -> ServiceResult<CreatedCrawlFile> {
    const core::CrawlConfig& config = *shared;
    // The crawl file keeps its configuration masked; the secrets stay in
    // the data directory, where a resume finds them.
    std::optional<std::string> secrets;
    if (core::holds_secrets(config)) {
      auto saved = save_crawl_secrets(data, config);
      if (!saved) return core::fail(std::move(saved).error());
      secrets = std::move(*saved);
    }
    auto created = create_private_crawl_file(folder, base, config);
    if (!created) return created;
    if (secrets) {
      if (auto referred = created->file->set_secrets_ref(*secrets); !referred) {
        (void)created->file->close();
        return core::fail(ServiceError::from_core(referred.error()));
      }
    }
    if (!accepted.empty()) {
      store::CrawlFileAccess access(created->file);
      if (auto imported = store::import_accepted(access, accepted); !imported) {
        (void)created->file->close();
        return core::fail(ServiceError::from_core(imported.error()));
      }
    }
    return created;
  };
  auto created = co_await on_blocking_pool(blocking(), std::move(create));
  if (!created) co_return core::fail(std::move(created).error());

  auto enter = [self = *this, path = created->path, file = created->file,
                keeping = keeping.value_or(default_keeping(caller))]() -> ServiceResult<std::shared_ptr<OpenCrawl>> {
    auto crawl = self.register_open_crawl(path, file, keeping);
    if (!crawl) return crawl;
    auto recorded = self.modify_settings([&](Settings& s) { s.add_recent_crawl((*crawl)->path); });
    if (!recorded) spdlog::warn("could not record recent crawl: {}", recorded.error().message);
    return crawl;
  };
  auto crawl = co_await on_blocking_pool(blocking(), std::move(enter));
  if (!crawl) co_return core::fail(std::move(crawl).error());
  emit(event::CrawlOpened{(*crawl)->id});
  auto ran = co_await run_crawl(*crawl, false);
  if (!ran) {
    (*crawl)->set_error(ran.error().message);
    co_return core::fail(std::move(ran).error());
  }
  co_return (*crawl)->id;
}

}  // namespace quarnel::service
