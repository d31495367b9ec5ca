// The history screen's crawl files: list, open, continue, delete, rename,
// reset; the pair of crawls handed to the compare screen; and the
// comparison of two stored crawls.
#include <algorithm>
#include <map>

#include "app/backend/service/service_backend_impl.h"
#include "app/i18n/translate.h"
#include "service/data_dir/data_dir.h"
#include "service/schedules/schedule.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kChangedRows = 300;
constexpr std::size_t kNewRows = 100;
constexpr std::size_t kRemovedRows = 100;

using Opened = service::ServiceResult<std::pair<std::string, service::CrawlStatus>>;

service::Awaitable<Opened> open_and_read_status(service::Service service, fs::path path) {
  auto id = co_await service.open_crawl(std::move(path));
  if (!id) co_return core::fail(std::move(id).error());
  auto status = co_await service.crawl_status(*id);
  if (!status) co_return core::fail(std::move(status).error());
  co_return std::pair{std::move(*id), std::move(*status)};
}

bool is_path_of(const std::optional<fs::path>& loaded, const std::string& text) {
  if (!loaded) return false;
  if (loaded->string() == text) return true;
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(text), ec);
  return !ec && *loaded == canonical;
}

}  // namespace

std::vector<StoredCrawlRow> ServiceBackend::list_crawls() {
  Impl& s = *impl_;
  const auto loaded = s.loaded_crawl_path();
  auto summaries = s.run(s.service.list_crawls());
  if (!summaries) {
    s.push_notice(true, s.error_text(summaries.error()));
    return {};
  }
  std::vector<StoredCrawlRow> rows;
  rows.reserve(summaries->size());
  for (const service::CrawlSummary& summary : *summaries) {
    StoredCrawlRow row;
    if (summary.elapsed_secs) row.elapsed_secs = static_cast<std::int64_t>(*summary.elapsed_secs);
    row.path_text = summary.path.string();
    row.name = summary.name;
    row.start_url = summary.start_url;
    row.created_text = service::format_local_minutes(summary.created);
    row.file_text = row.path_text;
    row.pages = summary.pages;
    row.size_bytes = summary.size_bytes;
    row.health_score = summary.health_score;
    row.start_problem = summary.start_problem;
    row.state = summary.state;
    // Decided by the service from the crawl's status or, for a closed file,
    // from what the file stores: the listing opens nothing for writing.
    row.told = summary.told;
    row.pages = summary.told.pages;
    row.resumable = summary.told.resumable;
    row.stopped = summary.stopped;
    if (loaded) {
      std::error_code ec;
      const fs::path canonical = fs::canonical(summary.path, ec);
      row.is_loaded = (!ec && service::same_path(canonical, *loaded)) || service::same_path(summary.path, *loaded);
    }
    rows.push_back(std::move(row));
  }
  // The loaded crawl's file moved or deleted under it is no stored crawl to
  // list: the history says where it went rather than losing it silently.
  // Once it is back in its place, a later disappearance is said again.
  if (loaded) {
    const bool listed = std::any_of(rows.begin(), rows.end(), [](const StoredCrawlRow& r) { return r.is_loaded; });
    std::error_code ec;
    const bool gone = !listed && (!fs::exists(*loaded, ec) || !s.loaded_file_holds_its_path());
    bool first = false;
    {
      std::lock_guard lock(s.labels_mutex);
      if (gone) first = s.told_gone.insert(*loaded).second;
      else if (listed) s.told_gone.erase(*loaded);
    }
    if (first) {
      const TextArg args[] = {arg("path", loaded->string())};
      s.push_notice(true, translate("app.notice.crawl_file_gone", std::nullopt, args).str());
    }
  }
  return rows;
}

Failable<void> ServiceBackend::open_crawl(const std::string& path) {
  Impl& s = *impl_;
  auto opened = s.run(open_and_read_status(s.service, fs::path(path)));
  if (!opened) return core::fail(service_error_text(opened.error()));
  auto config = s.run(s.service.crawl_config(opened->first));
  s.load_crawl(opened->first, opened->second, config ? std::optional(std::move(*config)) : std::nullopt);
  return {};
}

Failable<void> ServiceBackend::resume_crawl(const std::string& path) {
  Impl& s = *impl_;
  auto opened = s.run(open_and_read_status(s.service, fs::path(path)));
  if (!opened) return core::fail(service_error_text(opened.error()));
  const std::string& id = opened->first;
  if (auto resumed = s.run(s.service.resume_crawl(id)); !resumed) {
    return core::fail(s.error_text(resumed.error()));
  }
  auto status = s.run(s.service.crawl_status(id));
  if (!status) return core::fail(service_error_text(status.error()));
  auto config = s.run(s.service.crawl_config(id));
  s.load_crawl(id, *status, config ? std::optional(std::move(*config)) : std::nullopt);
  return {};
}

Failable<void> ServiceBackend::delete_crawl(const std::string& path) {
  Impl& s = *impl_;
  const bool loaded = is_path_of(s.loaded_crawl_path(), path);
  // No handle of ours may keep the file open while it goes.
  s.drop_open_store();
  auto deleted = s.run(s.service.delete_crawl(service::CrawlPath{fs::path(path)}));
  if (!deleted) return core::fail(service_error_text(deleted.error()));
  if (loaded) s.clear_crawl();
  return {};
}

Failable<void> ServiceBackend::rename_crawl(const std::string& path, const std::string& new_name) {
  Impl& s = *impl_;
  const bool loaded = is_path_of(s.loaded_crawl_path(), path);
  s.drop_open_store();
  auto renamed = s.run(s.service.rename_crawl(service::CrawlPath{fs::path(path)}, new_name));
  if (!renamed) return core::fail(service_error_text(renamed.error()));
  if (loaded) {
    {
      std::lock_guard lock(s.crawl_mutex);
      s.crawl.crawl_id = renamed->crawl_id;
      s.crawl.crawl_path = renamed->path;
    }
    {
      std::lock_guard lock(s.shared->mutex);
      s.shared->shown_crawl = renamed->crawl_id;
    }
    s.drop_open_store();
  }
  return {};
}

Failable<void> ServiceBackend::reset_data() {
  Impl& s = *impl_;
  s.stop_mcp_server();
  s.clear_crawl();
  auto reset = s.run(s.service.reset_data());
  if (!reset) return core::fail(service_error_text(reset.error()));
  std::lock_guard lock(s.gui_mutex);
  s.gui = service::GuiSettings{};
  // Everything else is reset by now; a desktop settings file that keeps the
  // old values is this reset's failure.
  if (auto saved = s.save_gui_settings_locked(); !saved) {
    return core::fail(settings_not_saved_text(saved.error(), s.service.data_dir() / "gui-settings.json"));
  }
  return {};
}

// --- Comparison ---------------------------------------------------------------------

namespace {

bool has_change(const service::ChangedUrl& url, std::initializer_list<std::string_view> kinds) {
  for (const service::UrlChangeRow& change : url.changes) {
    for (std::string_view kind : kinds) {
      if (change.kind == kind) return true;
    }
  }
  return false;
}

}  // namespace

Failable<CrawlComparison> ServiceBackend::compare_crawls(const std::string& first, const std::string& second) {
  Impl& s = *impl_;
  if (first == second) return core::fail(translate("backend.error.same_crawl").str());
  auto a = s.run(open_and_read_status(s.service, fs::path(first)));
  if (!a) return core::fail(service_error_text(a.error()));
  auto b = s.run(open_and_read_status(s.service, fs::path(second)));
  if (!b) return core::fail(service_error_text(b.error()));
  const auto& first_created = a->second.told.created;
  const auto& second_created = b->second.told.created;
  const bool swap = first_created && second_created && *first_created > *second_created;
  const std::string& baseline = swap ? b->first : a->first;
  const std::string& current = swap ? a->first : b->first;

  auto diff = s.run(s.service.compare_crawls(baseline, current));
  if (!diff) return core::fail(service_error_text(diff.error()));

  CrawlComparison out;
  // Only a crawl that went well has whole figures: not one stopped short,
  // nor a start that reached no page, as the service tells it.
  out.baseline_unfinished = diff->older_partial;
  out.current_unfinished = diff->newer_partial;
  // The service's comparison already leaves out the link counts a crawl of
  // the pair has not had computed.
  // The site's findings come with the analysis: an unfinished crawl has only
  // its pages' own, so no balance is drawn.
  if (!out.partial()) {
    // The findings that came and went, as the scheduled run's change summary
    // counts them: one pair of crawls gives one figure on both screens.
    // A comparison that could not read the findings says why, instead of
    // showing no new and no fixed ones.
    auto findings = s.run(s.service.compare_findings(baseline, current));
    if (!findings) return core::fail(service_error_text(findings.error()));
    out.issues_new = findings->new_findings.size();
    out.issues_fixed = findings->resolved_findings.size();
    out.imported_findings_left_out = findings->log_findings_left_out;
  }

  for (std::size_t i = 0; i < diff->changed.size() && i < kChangedRows; ++i) {
    std::string kinds;
    std::vector<ComparisonValue> values;
    for (const service::UrlChangeRow& change : diff->changed[i].changes) {
      if (!kinds.empty()) kinds += ",";
      kinds += change.kind;
      values.push_back({change.kind, change.before, change.after});
    }
    out.rows.push_back({diff->changed[i].url, std::move(kinds), std::move(values)});
  }
  // Beside a partial crawl the service lists neither.
  for (std::size_t i = 0; i < diff->new_urls.size() && i < kNewRows; ++i) out.rows.push_back({diff->new_urls[i], "New", {}});
  for (std::size_t i = 0; i < diff->removed_urls.size() && i < kRemovedRows; ++i) {
    out.rows.push_back({diff->removed_urls[i], "Removed", {}});
  }
  for (const service::ChangedUrl& url : diff->changed) {
    out.titles_changed += has_change(url, {"title_changed"});
    out.content_changed += has_change(url, {"h1_changed", "meta_description_changed", "word_count_changed"});
    out.status_changed += has_change(url, {"indexability_changed", "status_code_changed"});
  }
  const std::uint64_t changed = diff->changed.size();
  // Empty beside a partial crawl: the strip shows them as not known.
  out.new_urls = diff->new_urls.size();
  out.removed_urls = diff->removed_urls.size();
  out.baseline_urls = diff->older_urls;
  out.current_urls = diff->newer_urls;
  out.total_changes = changed + out.new_urls + out.removed_urls;
  return out;
}

}  // namespace quarnel::app
