// The service's plug-in host: the plug-in layer's host behind the service's
// interface, with the crawl's data store of plugin_data.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "service/plugins/plugin_host.h"

namespace quarnel::service {

namespace fs = std::filesystem;
namespace json = core::json;

namespace {

// Flattens the plug-in layer's error into the service's own type. Of the kinds, just NotLoaded
// survives, as the flag in the first field; every other kind can be told apart by its text alone.
PluginError service_error_of(const plugins::PluginError& e) {
  return PluginError{e.kind == plugins::PluginError::Kind::NotLoaded, e.to_string()};
}

// Turns a tab into the JSON object handed to the service's callers. "headers" and "rows" are
// present even when empty, while "note" is left out, not set to null, when the plug-in gave none.
json::Value tab_json(const plugins::PluginTab& tab) {
  json::Object o;
  o.insert_or_assign("plugin_id", json::Value(tab.plugin_id));
  o.insert_or_assign("title", json::Value(tab.title));
  json::Array headers;
  for (const std::string& h : tab.headers) headers.push_back(json::Value(h));
  o.insert_or_assign("headers", json::Value(std::move(headers)));
  json::Array rows;
  for (const auto& row : tab.rows) rows.emplace_back(json::Array(row.begin(), row.end()));
  o.insert_or_assign("rows", json::Value(std::move(rows)));
  if (tab.note) o.insert_or_assign("note", json::Value(*tab.note));
  return json::Value(std::move(o));
}

// Adapter between the service's PluginHost interface and the host of the plug-in layer, which has
// the same class name in another namespace. Most calls pass straight through; the others translate
// errors, reports and column declarations into the service's types.
class ScriptPluginHost final : public PluginHost {
 public:
  explicit ScriptPluginHost(const PluginLimits& limits) : host_(std::make_shared<plugins::PluginHost>(limits)) {}

  void set_disabled(std::set<std::string> names) override { host_->set_disabled(std::move(names)); }
  void set_state_dir(const fs::path& dir) override { host_->set_state_dir(dir); }
  void set_auto_disable_listener(std::function<void(const std::string&, const std::string&)> listener) override {
    host_->set_auto_disable_listener(std::move(listener));
  }

  core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(const fs::path& dir) override {
    // Opening the directory here first keeps the system's own error code, such as "no such file or
    // directory". A failure of load_dir itself can be reported as nothing more exact than
    // io_error.
    std::error_code ec;
    (void)fs::directory_iterator(dir, ec);
    if (ec) return core::fail(ec);
    auto report = host_->load_dir(dir);
    if (!report) return core::fail(std::make_error_code(std::errc::io_error));
    std::vector<PluginFileLoad> out;
    // A plug-in that fails to load does not fail the call: loaded ones come first with no error
    // text, then the failed ones with theirs. A plug-in without a path gets an empty one.
    for (const plugins::PluginInfo& info : report->loaded) {
      out.push_back({info.path ? fs::path(*info.path) : fs::path(), std::nullopt});
    }
    for (const auto& [path, error] : report->failed) out.push_back({path, error.to_string()});
    return out;
  }

  plugins::ReloadReport reload() override { return host_->reload(); }
  // The namespace must be spelled out: a bare write_example_plugins would find this member first
  // and call itself without end.
  void write_example_plugins(const fs::path& dir) override { service::write_example_plugins(dir); }
  std::vector<std::string> plugin_names() const override { return host_->ids(); }
  std::vector<plugins::PluginInfo> list() const override { return host_->list(); }

  core::Result<void, PluginError> set_enabled(const std::string& name, bool enabled) override {
    auto set = host_->set_enabled(name, enabled);
    if (!set) return core::fail(service_error_of(set.error()));
    return {};
  }

  core::Result<json::Value, PluginError> run_tab_hook(const std::string& plugin_id, store::CrawlReader& crawl) override {
    auto tab = host_->tab_call(plugin_id, crawl);
    if (!tab) return core::fail(service_error_of(tab.error()));
    return tab_json(*tab);
  }

  std::vector<PluginColumnDeclaration> column_declarations() const override {
    std::vector<PluginColumnDeclaration> out;
    for (const plugins::PluginColumn& c : host_->columns()) out.push_back({c.plugin_id, c.column_id, c.label});
    return out;
  }

  std::vector<plugins::PageHookResult> page_pass(const core::PageRecord& page,
                                                 const core::CrawlConfig& config) override {
    return host_->page_pass(page, config);
  }
  std::vector<plugins::CrawlHookResult> crawl_complete_pass(store::CrawlReader& crawl,
                                                            const plugins::StoredColumns* columns,
                                                            std::stop_token stop) override {
    return host_->crawl_complete_pass(crawl, columns, std::move(stop));
  }

  core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const fs::path& crawl_file, const std::optional<std::string>& crawl_uid) override {
    fs::path file = crawl_file;
    // Appends to the file name itself, where "/" would add a path component: "a.db" becomes
    // "a.db-plugins.db" in the same directory.
    file += "-plugins.db";
    // Created with the crawl file's own mode (SQLite would take the umask's),
    // so that its -wal and -shm follow: it holds the same site's data.
    struct stat crawl{};
    if (::stat(crawl_file.c_str(), &crawl) == 0) {
      // Keeps the permission bits and drops the file type and set-id bits: 0100640 becomes 0640.
      const mode_t mode = crawl.st_mode & 0777;
      // Never through a link at its name (PluginData::open refuses one), nor
      // blocking on a pipe there.
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
      if (fd >= 0) {
        struct stat made {};
        // The mode given to open is cut by the umask and has no effect on an existing file, so it
        // is set again here. With umask 077 and mode 0640, open creates 0600 and fchmod makes it
        // 0640.
        if (::fstat(fd, &made) == 0 && S_ISREG(made.st_mode)) (void)::fchmod(fd, mode);
        ::close(fd);
      }
    }
    return PluginData::open(file, PluginStoreOwner{crawl_file, crawl_uid});
  }

 private:
  std::shared_ptr<plugins::PluginHost> host_;
};

}  // namespace

// The one way to get this host, as its class is local to this source file; callers hold it through
// the interface.
std::shared_ptr<PluginHost> make_script_plugin_host(const PluginLimits& limits) {
  return std::make_shared<ScriptPluginHost>(limits);
}

}  // namespace quarnel::service
