// Switching a plug-in on or off: the choice is saved before it is made, a
// plug-in whose switch cannot be saved stays as it was, and a plug-in's
// on_load (a script of any length) runs with no lock of the settings held,
// so that it holds up no program's settings. The host here stands in for
// the script host and notes, at each switch, whether settings.lock is free.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "service/service.h"
#include "service/service_testing.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::small_options;

// One plug-in, "probe", over the inert host for everything else.
class ProbeHost final : public PluginHost {
 public:
  explicit ProbeHost(fs::path data_dir) : lock_file_(std::move(data_dir) / "settings.lock") {}

  struct Switch {
    bool enabled = false;
    bool lock_free = false;  // settings.lock could be taken while it ran
  };
  std::vector<Switch> switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
  }
  bool enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
  }
  // The next switch on is refused, as a failing on_load refuses it; `then`
  // runs as it refuses.
  void refuse_next(std::function<void()> then = {}) {
    std::lock_guard lock(mutex_);
    refuse_ = true;
    then_ = std::move(then);
  }

  void set_disabled(std::set<std::string> names) override { inner_->set_disabled(std::move(names)); }
  void set_state_dir(const fs::path& dir) override { inner_->set_state_dir(dir); }
  core::Result<std::vector<PluginFileLoad>, std::error_code> load_plugins_dir(const fs::path&) override {
    return std::vector<PluginFileLoad>{};
  }
  plugins::ReloadReport reload() override { return {}; }
  void write_example_plugins(const fs::path&) override {}
  std::vector<std::string> plugin_names() const override { return {"probe"}; }
  std::vector<plugins::PluginInfo> list() const override {
    plugins::PluginInfo info;
    info.id = "probe";
    info.enabled = enabled();
    return {info};
  }
  core::Result<void, PluginError> set_enabled(const std::string& name, bool enabled) override {
    if (name != "probe") return core::fail(PluginError{true, plugin_not_loaded_message(name)});
    const bool free = lock_is_free();
    std::lock_guard lock(mutex_);
    switches_.push_back({enabled, free});
    if (enabled && !enabled_ && refuse_) {
      refuse_ = false;
      if (then_) then_();
      return core::fail(PluginError{false, "plugin 'probe' failed: on_load: no"});
    }
    enabled_ = enabled;
    return {};
  }
  core::Result<core::json::Value, PluginError> run_tab_hook(const std::string& id, store::CrawlReader& crawl) override {
    return inner_->run_tab_hook(id, crawl);
  }
  std::vector<PluginColumnDeclaration> column_declarations() const override { return {}; }
  std::vector<plugins::PageHookResult> page_pass(const core::PageRecord&, const core::CrawlConfig&) override {
    return {};
  }
  std::vector<plugins::CrawlHookResult> crawl_complete_pass(store::CrawlReader&, const plugins::StoredColumns*,
                                                            std::stop_token) override {
    return {};
  }
  core::Result<std::shared_ptr<PluginData>, core::CoreError> open_plugin_data(
      const fs::path& crawl_file, const std::optional<std::string>& crawl_uid) override {
    return inner_->open_plugin_data(crawl_file, crawl_uid);
  }

 private:
  // Another program's try at the settings' lock, without waiting.
  bool lock_is_free() const {
    const int fd = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  std::shared_ptr<PluginHost> inner_ = make_inert_plugin_host(PluginLimits{});
  fs::path lock_file_;
  mutable std::mutex mutex_;
  bool enabled_ = true;
  bool refuse_ = false;
  std::function<void()> then_;
  std::vector<Switch> switches_;
};

struct Fixture {
  TempDir dir{"quarnel-switch"};
  fs::path data = dir / "data";
  std::shared_ptr<ProbeHost> host = std::make_shared<ProbeHost>(data);
  Service service = [this] {
    ServiceOptions options = small_options(data);
    options.plugin_host = [host = host](const PluginLimits&) -> std::shared_ptr<PluginHost> { return host; };
    return open_or_die(std::move(options));
  }();
};

TEST(PluginSwitch, IsMadeWithTheSettingsLockFreeAndOnlyOnceSaved) {
  Fixture f;
  const std::size_t at_open = f.host->switches().size();
  ASSERT_TRUE(f.service.disable_plugin("probe"));
  ASSERT_TRUE(f.service.enable_plugin("probe"));
  // Another program switches it off in the file; this one's next change of
  // the settings follows, also with the lock let go.
  f.dir.write("data/settings.json", R"({"disabled_plugins": ["probe"]})");
  ASSERT_TRUE(f.service.modify_settings([](Settings& s) { s.language = "de"; }));
  const auto switches = f.host->switches();
  ASSERT_EQ(switches.size(), at_open + 3);
  for (std::size_t i = at_open; i < switches.size(); ++i) {
    EXPECT_TRUE(switches[i].lock_free) << "switch " << i << " ran under settings.lock";
  }
  EXPECT_FALSE(switches.back().enabled);
  EXPECT_FALSE(f.host->enabled());
}

TEST(PluginSwitch, OneThatCannotBeSavedIsNotMade) {
  Fixture f;
  const std::size_t at_open = f.host->switches().size();
  // settings.json that cannot be read, let alone replaced.
  fs::create_directories(f.data / "settings.json" / "in-the-way");
  auto refused = f.service.disable_plugin("probe");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find((f.data / "settings.json").string()), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(f.host->switches().size(), at_open);
  EXPECT_TRUE(f.host->enabled());
  EXPECT_TRUE(f.service.settings().disabled_plugins.empty());
}

TEST(PluginSwitch, AnOnLoadThatRefusesTakesTheSavedChoiceBack) {
  Fixture f;
  ASSERT_TRUE(f.service.disable_plugin("probe"));
  f.host->refuse_next();
  auto refused = f.service.enable_plugin("probe");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::Plugin);
  EXPECT_EQ(refused.error().message, "plugin 'probe' failed: on_load: no");
  EXPECT_FALSE(f.host->enabled());
  EXPECT_EQ(f.service.settings().disabled_plugins, std::vector<std::string>{"probe"});
  EXPECT_EQ(open_or_die(small_options(f.data)).settings().disabled_plugins, std::vector<std::string>{"probe"});
}

// The refusal whose undo cannot be saved says so: the file names the
// plug-in on while it stays off.
TEST(PluginSwitch, AnOnLoadThatRefusesWithAnUndoThatFailsIsTold) {
  Fixture f;
  ASSERT_TRUE(f.service.disable_plugin("probe"));
  // As on_load refuses, settings.json turns into what cannot be read, let
  // alone replaced.
  f.host->refuse_next([&] {
    fs::remove(f.data / "settings.json");
    fs::create_directories(f.data / "settings.json" / "in-the-way");
  });
  auto refused = f.service.enable_plugin("probe");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ServiceErrorKind::Plugin);
  EXPECT_THAT(refused.error().message, ::testing::StartsWith("plugin 'probe' failed: on_load: no; and settings.json "
                                                             "could not be set back ("));
  EXPECT_THAT(refused.error().message,
              ::testing::EndsWith("): it names the plug-in on while it is off until it is switched again"));
  EXPECT_FALSE(f.host->enabled());
}

}  // namespace
}  // namespace quarnel::service
