/*
 * Turns plug-in errors and stored issue definitions into the forms the service uses, and supplies
 * a plug-in host that runs no scripts. That host answers hook passes with empty lists, refuses
 * calls that name a plug-in with a not-loaded error, and hands out a data object that holds only a
 * path. Code written against PluginHost and PluginData therefore keeps working, and sees a crawl
 * without plug-in results.
 */
#include "service/plugins/plugin_host.h"

#include <mutex>

#include <spdlog/spdlog.h>

namespace quarnel::service {

std::string plugin_not_loaded_message(const std::string& id) {
  return "plugin '" + id + "' is not loaded";
}

// The not_loaded flag alone picks the kind of error; the message passes through unchanged either
// way.
ServiceError from_plugin_error(const PluginError& error) {
  return error.not_loaded ? ServiceError::not_found(error.message) : ServiceError::plugin(error.message);
}

core::Result<std::map<std::string, store::FindingDefinition>, core::CoreError> plugin_issue_definitions(
    PluginData& data) {
  // Flushing comes before the select, and a failed flush ends the call, so no definitions are
  // returned from a store whose pending columns could not be written.
  if (auto flushed = data.flush_columns(); !flushed) return core::fail(std::move(flushed).error());
  auto defs = data.select_issue_defs();
  if (!defs) return core::fail(std::move(defs).error());
  static constexpr const char* kKinds[] = {"error", "notice", "improvement"};
  static constexpr const char* kPriorities[] = {"low", "medium", "high"};
  std::map<std::string, store::FindingDefinition> out;
  for (const auto& d : *defs) {
    // try_emplace keeps the first definition of an id and ignores later ones. The remainder keeps
    // a stored number of 3 or more inside the name tables: kind 4 reads as "notice", priority 5 as
    // "high".
    out.try_emplace(d.id, store::FindingDefinition{d.description, d.fix, kKinds[d.kind % 3],
                                                   kPriorities[d.priority % 3]});
  }
  return out;
}

core::Result<std::shared_ptr<PluginData>, core::CoreError> PluginHost::open_plugin_data_read_only(
    const std::filesystem::path& crawl_file, const std::optional<std::string>& crawl_uid) {
  std::filesystem::path file = crawl_file;
  // += appends to the file name itself, where / would start a new path component: c.quarnel gives
  // c.quarnel-plugins.db beside the crawl.
  file += "-plugins.db";
  return PluginData::open_read_only(file, PluginStoreOwner{crawl_file, crawl_uid});
}

namespace {

// Every read succeeds with an empty result, so plugin_issue_definitions gives an empty map for it,
// not an error.
class InertPluginData final : public PluginData {
 public:
  explicit InertPluginData(std::filesystem::path file) : file_(std::move(file)) {}
  std::filesystem::path file() const override { return file_; }
  core::Result<void, core::CoreError> flush_columns() override { return {}; }
  core::Result<std::vector<std::pair<std::string, core::json::Object>>, core::CoreError> columns_for_url(
      const std::string&) override {
    return std::vector<std::pair<std::string, core::json::Object>>{};
  }
  core::Result<std::vector<PluginIssueDef>, core::CoreError> select_issue_defs() override {
    return std::vector<PluginIssueDef>{};
  }

 private:
  std::filesystem::path file_;
};

class InertPluginHost final : public PluginHost {
 public:
  void set_disabled(std::set<std::string> names) override {
    std::lock_guard lock(mutex_);
    disabled_ = std::move(names);
  }
  void set_state_dir(const std::filesystem::path& dir) override {
    std::lock_guard lock(mutex_);
    state_dir_ = dir;
  }
  core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(
      const std::filesystem::path& dir) override {
    std::error_code ec;
    std::vector<PluginFileLoad> out;
    // The error_code overloads report a folder that cannot be read through ec instead of throwing.
    // An error midway also ends the loop, and the check after it then drops the entries gathered
    // so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // The comparison is case-sensitive, so a file ending in .RHAI is passed over without an
      // entry or a warning.
      if (it->path().extension() != ".rhai") continue;
      out.push_back({it->path(), std::string("plug-in scripts cannot run in this build")});
      spdlog::warn("plugin {} not loaded: {}", it->path().string(), *out.back().error);
    }
    if (ec) return core::fail(ec);
    return out;
  }
  plugins::ReloadReport reload() override { return {}; }
  void write_example_plugins(const std::filesystem::path&) override {}
  std::vector<std::string> plugin_names() const override { return {}; }
  std::vector<plugins::PluginInfo> list() const override { return {}; }
  core::Result<void, PluginError> set_enabled(const std::string& name, bool) override {
    // Marked as not loaded, so from_plugin_error reports it as not found.
    return core::fail(PluginError{true, plugin_not_loaded_message(name)});
  }
  core::Result<core::json::Value, PluginError> run_tab_hook(const std::string& plugin_id,
                                                            store::CrawlReader&) override {
    return core::fail(PluginError{true, plugin_not_loaded_message(plugin_id)});
  }
  std::vector<PluginColumnDeclaration> column_declarations() const override { return {}; }
  std::vector<plugins::PageHookResult> page_pass(const core::PageRecord&, const core::CrawlConfig&) override {
    return {};
  }
  std::vector<plugins::CrawlHookResult> crawl_complete_pass(store::CrawlReader&, const plugins::StoredColumns*,
                                                            std::stop_token) override {
    return {};
  }
  // Only works out the path: nothing is opened or created on disk, and the crawl's uid is ignored.
  core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const std::filesystem::path& crawl_file, const std::optional<std::string>&) override {
    std::filesystem::path file = crawl_file;
    file += "-plugins.db";
    return std::shared_ptr<PluginData>(std::make_shared<InertPluginData>(std::move(file)));
  }
  // Replaces the base class's version, which would open the real store and pass it the owner.
  core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data_read_only(
      const std::filesystem::path& crawl_file, const std::optional<std::string>& crawl_uid) override {
    return open_plugin_data(crawl_file, crawl_uid);
  }

 private:
  // Held by both setters while they replace disabled_ or state_dir_.
  std::mutex mutex_;
  std::set<std::string> disabled_;
  std::filesystem::path state_dir_;
};

}  // namespace

// Each call makes a separate host; the limits have no effect, as no script runs.
std::shared_ptr<PluginHost> make_inert_plugin_host(const PluginLimits&) {
  return std::make_shared<InertPluginHost>();
}

}  // namespace quarnel::service
