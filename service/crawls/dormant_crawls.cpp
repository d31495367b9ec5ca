// Letting go of idle crawls and opening them again. A crawl is let go only
// while nothing else holds it: the registry's handle and the one of the
// task letting it go are its only ones, and none can be taken meanwhile (a
// lookup needs the registry lock, a run needs a lookup). A handle taken
// from the finishing task's weak one in between puts it back.
#include "service/crawls/dormant_crawls.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <spdlog/spdlog.h>

#include "crawler/runtime.h"
#include "service/crawls/crawl_memory.h"
#include "service/data_dir/data_dir.h"
#include "service/runtime/blocking.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// What a crawl let go keeps: the figures of its last run (the engine's, or
// those it was opened again with) and its last error.
DormantCrawl dormant_record(const OpenCrawl& crawl) {
  DormantCrawl dormant;
  dormant.path = crawl.path;
  if (crawl.file) dormant.identity = crawl.file->identity();
  dormant.last_error = crawl.current_error();
  std::lock_guard lock(crawl.engine_mutex);
  if (crawl.engine && crawl.engine->state() != CrawlState::idle) {
    CrawlProgress progress = crawl.engine->progress();
    progress.elapsed_secs += static_cast<double>(crawl.elapsed_before_run.load());
    progress.active_threads = 0;
    dormant.last_run_progress = progress;
  } else {
    dormant.last_run_progress = crawl.last_run_progress;
  }
  return dormant;
}

// A crawl left because an operation held it is looked at again after a
// while, a few times, so that a crawl used at the moment its run ended does
// not stay open for want of a later request.
constexpr auto kLookAgainAfter = std::chrono::seconds(1);
constexpr int kLaterLooks = 30;

struct LetGo {
  bool all = true;  // no crawl to let go was held by an operation
  std::vector<std::string> ids;
  // A renderer still in a crawl let go, to be shut down outside the pool.
  std::vector<std::shared_ptr<RunningRenderer>> renderers;
};

// Blocking, under the dormancy mutex: the idle crawls kept while used,
// beyond the ones used last, leave memory.
LetGo let_go_blocking(const Service& service) {
  Service::Inner& inner = *service.inner();
  std::lock_guard resting(inner.dormancy_mutex);
  std::vector<std::shared_ptr<OpenCrawl>> idle;
  for (auto& crawl : service.open_crawls()) {
    // One whose file has left its name stays: opened again by that name it
    // would be another file, and its reason is still asked for by id.
    if (crawl->keeps.load() == 0 && !crawl->busy() && crawl->holds_its_path()) idle.push_back(std::move(crawl));
  }
  LetGo done;
  if (idle.size() <= kIdleCrawlsLeftOpen) return done;
  std::sort(idle.begin(), idle.end(), [](const auto& a, const auto& b) { return a->last_used > b->last_used; });
  for (std::size_t i = kIdleCrawlsLeftOpen; i < idle.size(); ++i) {
    std::shared_ptr<OpenCrawl> crawl = std::move(idle[i]);
    DormantCrawl dormant = dormant_record(*crawl);
    {
      std::lock_guard lock(inner.crawls_mutex);
      auto found = inner.crawls.find(crawl->id);
      if (found == inner.crawls.end() || found->second != crawl) continue;
      // In use by an operation: a later look lets it go.
      if (crawl.use_count() != 2) {
        done.all = false;
        continue;
      }
      inner.crawls.erase(found);
      inner.dormant.insert_or_assign(crawl->id, std::move(dormant));
    }
    if (crawl.use_count() != 1 || crawl->keeps.load() != 0 || crawl->busy()) {
      done.all = done.all && crawl.use_count() == 1;
      std::lock_guard lock(inner.crawls_mutex);
      inner.dormant.erase(crawl->id);
      inner.crawls.emplace(crawl->id, crawl);
      continue;
    }
    {
      std::lock_guard lock(crawl->renderer_mutex);
      if (crawl->renderer) done.renderers.push_back(std::move(crawl->renderer));
    }
    done.ids.push_back(crawl->id);
    close_crawl_files(std::move(crawl));
  }
  return done;
}

Awaitable<void> rest_task(std::weak_ptr<Service::Inner> weak_service, std::shared_ptr<WorkGate> gate) {
  int later_looks = 0;
  for (;;) {
    bool all = true;
    {
      auto step = WorkGate::begin(gate);
      if (!step) co_return;
      auto service = Service::lock(weak_service);
      if (!service) co_return;
      service->inner()->rest_again = false;
      all = co_await service->let_go_idle_crawls();
    }
    if (!all && later_looks++ < kLaterLooks) {
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, kLookAgainAfter);
      co_await timer.async_wait(boost::asio::use_awaitable);
      continue;
    }
    later_looks = 0;
    auto service = Service::lock(weak_service);
    if (!service) co_return;
    Service::Inner& inner = *service->inner();
    inner.resting = false;
    // A request that came while this look ran, and found it running.
    if (!inner.rest_again.load() || inner.resting.exchange(true)) co_return;
  }
}

}  // namespace

void close_crawl_files(std::shared_ptr<OpenCrawl> crawl) {
  {
    std::lock_guard lock(crawl->engine_mutex);
    crawl->engine.reset();
  }
  if (auto closed = crawl->file->close(); !closed) {
    spdlog::warn("crawl file {} not closed cleanly: {}", crawl->path.string(), closed.error().to_string());
  }
  if (auto flushed = crawl->plugin_data->flush_columns(); !flushed) {
    spdlog::warn("plugin data flush failed: {}", flushed.error().to_string());
  }
  crawl->remove_side_files_if_lost();
  // The lock goes with the close, not with the last holder: an event still
  // on its way may hold the crawl a moment longer, past the end of a
  // program that exits once this returns.
  crawl->release_run_lock_if_idle();
}

std::shared_ptr<OpenCrawl> resident_crawl(Service::Inner& inner, const std::string& id) {
  std::lock_guard lock(inner.crawls_mutex);
  auto found = inner.crawls.find(id);
  if (found == inner.crawls.end()) return nullptr;
  found->second->last_used = ++inner.crawl_uses;
  return found->second;
}

namespace {

bool file_identity_differs(const DormantCrawl& dormant) {
  const auto now = store::file_identity(dormant.path);
  return now && *now != *dormant.identity;
}

}  // namespace

ServiceResult<std::shared_ptr<OpenCrawl>> wake_dormant_crawl(const Service& service, const std::string& id) {
  Service::Inner& inner = *service.inner();
  std::lock_guard waking(inner.dormancy_mutex);
  DormantCrawl dormant;
  {
    std::lock_guard lock(inner.crawls_mutex);
    if (auto found = inner.crawls.find(id); found != inner.crawls.end()) {
      found->second->last_used = ++inner.crawl_uses;
      return found->second;
    }
    auto found = inner.dormant.find(id);
    if (found == inner.dormant.end()) return core::fail(ServiceError::not_found(crawl_not_open_message(id)));
    dormant = found->second;
  }
  struct stat st{};
  const bool gone = ::lstat(dormant.path.c_str(), &st) != 0 && errno == ENOENT;
  if (gone || (dormant.identity && !gone && file_identity_differs(dormant))) {
    // Deleted by hand since, or another file put under its name: nothing
    // of the crawl is left to open again.
    std::lock_guard lock(inner.crawls_mutex);
    inner.dormant.erase(id);
    return core::fail(ServiceError::not_found(crawl_not_open_message(id)));
  }
  // Opened as itself: a file renamed over its name between the look above
  // and the opening is not taken for it.
  auto file = store::CrawlFile::open(dormant.path, dormant.identity);
  if (!file && dormant.identity && !store::names_file(dormant.path, *dormant.identity)) {
    std::lock_guard lock(inner.crawls_mutex);
    inner.dormant.erase(id);
    return core::fail(ServiceError::not_found(crawl_not_open_message(id)));
  }
  // Any other failure leaves it dormant: the next call tries again.
  if (!file) return core::fail(ServiceError::from_core(file.error()));
  auto built = build_open_crawl(service.plugins(), dormant.path, std::move(*file));
  if (!built) return built;
  std::shared_ptr<OpenCrawl> crawl = std::move(*built);
  crawl->id = id;
  crawl->set_error(dormant.last_error);
  {
    std::lock_guard lock(crawl->engine_mutex);
    crawl->last_run_progress = dormant.last_run_progress;
  }
  {
    std::lock_guard lock(inner.crawls_mutex);
    inner.dormant.erase(id);
    crawl->last_used = ++inner.crawl_uses;
    inner.crawls.emplace(id, crawl);
  }
  service.rest_idle_crawls();
  return crawl;
}

std::optional<fs::path> forget_dormant_crawl(Service::Inner& inner, const std::string& id) {
  std::lock_guard waking(inner.dormancy_mutex);
  std::lock_guard lock(inner.crawls_mutex);
  auto found = inner.dormant.find(id);
  if (found == inner.dormant.end()) return std::nullopt;
  fs::path path = std::move(found->second.path);
  inner.dormant.erase(found);
  return path;
}

Awaitable<ServiceResult<std::shared_ptr<OpenCrawl>>> Service::find_crawl(std::string id) const {
  if (auto crawl = resident_crawl(*inner_, id)) co_return crawl;
  auto wake = [self = *this, id = std::move(id)]() { return wake_dormant_crawl(self, id); };
  co_return co_await on_blocking_pool(blocking(), std::move(wake));
}

Awaitable<ServiceResult<void>> Service::keep_crawl_open(std::string id) const {
  auto crawl = co_await find_crawl(std::move(id));
  if (!crawl) co_return core::fail(std::move(crawl).error());
  ++(*crawl)->keeps;
  co_return ServiceResult<void>{};
}

void Service::release_crawl(const std::string& id) const {
  if (auto crawl = resident_crawl(*inner_, id)) {
    std::uint32_t keeps = crawl->keeps.load();
    while (keeps > 0 && !crawl->keeps.compare_exchange_weak(keeps, keeps - 1)) {
    }
  }
  rest_idle_crawls();
}

std::optional<std::string> Service::open_crawl_id_at(const fs::path& canonical,
                                                     const std::optional<store::FileIdentity>& held) const {
  // A dormant crawl's name holds it only while it holds the file it had.
  const std::optional<store::FileIdentity> named = held ? held : store::file_identity(canonical);
  std::lock_guard lock(inner_->crawls_mutex);
  for (const auto& [id, crawl] : inner_->crawls) {
    if (same_path(crawl->path, canonical)) return id;
  }
  for (const auto& [id, dormant] : inner_->dormant) {
    if (same_path(dormant.path, canonical) && (!dormant.identity || dormant.identity == named)) return id;
  }
  return std::nullopt;
}

std::optional<fs::path> Service::open_crawl_file_path(const std::string& id) const {
  std::lock_guard lock(inner_->crawls_mutex);
  if (auto found = inner_->crawls.find(id); found != inner_->crawls.end()) return found->second->path;
  if (auto found = inner_->dormant.find(id); found != inner_->dormant.end()) return found->second.path;
  return std::nullopt;
}

Awaitable<bool> Service::let_go_idle_crawls() const {
  auto rest = [self = *this]() -> ServiceResult<LetGo> { return let_go_blocking(self); };
  auto done = co_await on_blocking_pool(blocking(), std::move(rest));
  if (!done) co_return true;
  for (auto& renderer : done->renderers) co_await browser().close_renderer(renderer);
  if (!done->ids.empty()) {
    // What the crawls held goes back to the system, not only to the allocator.
    std::string ids;
    for (const std::string& id : done->ids) ids += (ids.empty() ? "" : ", ") + id;
    release_memory_after("idle crawl(s) " + ids + " let go");
  }
  co_return done->all;
}

void Service::rest_idle_crawls() const {
  {
    // Most calls find nothing to let go: no task for them.
    std::lock_guard lock(inner_->crawls_mutex);
    std::size_t unkept = 0;
    for (const auto& [id, crawl] : inner_->crawls) unkept += crawl->keeps.load() == 0;
    if (unkept <= kIdleCrawlsLeftOpen) return;
  }
  inner_->rest_again = true;
  if (inner_->resting.exchange(true)) return;
  boost::asio::co_spawn(boost::asio::make_strand(runtime().executor()), rest_task(weak(), inner_->work),
                        boost::asio::detached);
}

}  // namespace quarnel::service
