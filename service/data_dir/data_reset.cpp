// The data reset: every crawl, saved profile, download, export preset, log
// and kept cookie goes, and the settings return to their defaults. Strictly in order; the
// first failure ends it and what was done stays done.
#include "service/data_dir/data_files.h"
#include "service/runtime/blocking.h"
#include "service/service.h"
#include "service/settings/settings_file.h"

namespace quarnel::service {

namespace fs = std::filesystem;

Awaitable<ServiceResult<void>> Service::reset_data() const {
  bool downloading = any_mirror_job_running();
  for (const MirrorJob& job : mirror_jobs()) downloading |= job.status == MirrorJobStatus::running;
  {
    if (downloading) {
      co_return core::fail(
          ServiceError::invalid_input("a website download is still running: stop it before resetting"));
    }
  }
  auto crawls = co_await list_crawls();
  if (!crawls) co_return core::fail(std::move(crawls).error());
  for (const CrawlSummary& crawl : *crawls) {
    CrawlTarget target = crawl.crawl_id ? CrawlTarget(CrawlId{*crawl.crawl_id}) : CrawlTarget(CrawlPath{crawl.path});
    auto deleted = co_await delete_crawl(std::move(target));
    if (!deleted) co_return deleted;
  }
  auto files = [self = *this]() -> ServiceResult<std::monostate> {
    auto profiles = self.list_profiles();
    if (!profiles) return core::fail(std::move(profiles).error());
    for (const ProfileInfo& p : *profiles) {
      if (!p.builtin) QUARNEL_TRY_SERVICE(self.delete_profile(p.name));
    }
    // Files that shadow a built-in name never show in the list.
    for (std::string_view name : kBuiltinProfileNames) (void)self.delete_profile(std::string(name));
    const fs::path dir = self.data_dir();
    // The profiles' lock files, and the copies of profiles that did not read
    // (they hold profiles too); other files there are the user's.
    std::error_code listed;
    for (fs::directory_iterator it(dir / "profiles", listed), end; !listed && it != end; it.increment(listed)) {
      const std::string name = it->path().filename().string();
      if (!name.ends_with(".lock") && name.find(".json.broken") == std::string::npos) continue;
      std::error_code ec;
      fs::remove(it->path(), ec);
      if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(ServiceError::from_io(ec, it->path()));
    }
    // With their copies moved aside: they hold the same data. The cookie
    // jar holds the crawls' sessions.
    for (const char* file : {"export_presets.json", kMirrorJobsFileName, kGuiSettingsFileName, kCookieJarFileName}) {
      QUARNEL_TRY_SERVICE(remove_data_file(dir / file));
    }
    // "secrets": the credentials of crawls, kept beside them (crawl_secrets.h).
    for (const char* folder : {"exports", "mirrors", "logs", "secrets"}) {
      std::error_code ec;
      fs::remove_all(dir / folder, ec);
      if (ec && ec != std::errc::no_such_file_or_directory) return core::fail(ServiceError::from_io(ec));
    }
    // The plug-ins' state files go; their locks stay for whoever holds them.
    QUARNEL_TRY_SERVICE(remove_folder_keeping_locks(dir / kPluginStateFolderName));
    self.with_mirror_jobs([](std::vector<MirrorJob>& jobs) { jobs.clear(); });
    auto saved = self.modify_settings([](Settings& s) { s = Settings::defaults(); });
    if (!saved) return core::fail(std::move(saved).error());
    return std::monostate{};
  };
  auto done = co_await on_blocking_pool(blocking(), std::move(files));
  if (!done) co_return core::fail(std::move(done).error());
  co_return ServiceResult<void>{};
}

}  // namespace quarnel::service
