// Every file of records the programs keep, each through the path that
// really reads and writes it, against what happens to such files: one
// record that does not read, a key this version does not know, a file cut
// short, a file a newer version wrote, and two programs changing it at once.
// Whatever the case, no record is lost: what does not read is kept (in the
// file, or as NAME.broken) with a warning that names the file.
#include "service/data_dir/data_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/json/json.h"
#include "fetch/fetch_test_support.h"
#include "fetch/test_server.h"
#include "plugins/plugin_state.h"
#include "service/mirror/mirror_jobs.h"
#include "service/runtime/block_on.h"
#include "service/service.h"
#include "service/service_testing.h"
#include "service/settings/gui_settings.h"
#include "testing/fixture_server.h"
#include "testing/temp_dir.h"
#include "updater/update_state_file.h"

namespace quarnel::service {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

// The warnings logged while it lives.
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)), before_(spdlog::default_logger()) {
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink_));
  }
  ~CapturedLog() { spdlog::set_default_logger(before_); }
  std::string text() const {
    std::string out;
    for (const std::string& line : sink_->last_formatted()) out += line;
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> before_;
};

json::Value parsed(const std::string& text) {
  auto value = json::parse_record_file(text);
  return value ? std::move(*value) : json::Value();
}

// --- The files ------------------------------------------------------------

// One file of records: fixtures in its own form, and its real paths. A
// "tag" names one record (a schedule's id, a job's URL, a cookie, ...).
struct FileRow {
  std::string name;
  fs::path file;  // inside the data directory
  // The file is one record (its value that does not read spoils it whole),
  // not a list of records.
  bool single = false;
  // A file holding one record, tagged `tag`.
  std::function<std::string(const std::string& tag)> one_record;
  // `text` with a record (value) that does not read, tagged "bad" in a
  // list; then with one only a newer version reads. None: no such case.
  std::function<std::optional<std::string>(const std::string& text)> add_bad;
  std::function<std::optional<std::string>(const std::string& text)> add_newer;
  // `text` with a record, tagged "bad", holding a number beyond a double's
  // range (1e309). None: the file holds no list of records.
  std::function<std::optional<std::string>(const std::string& text)> add_out_of_range;
  // `text` with values only a newer version reads in fields that can do
  // without them; the fields as the warnings name them, and where each
  // value is in the document.
  struct NewerValue {
    std::string field;
    std::function<json::Value*(json::Value& doc)> at;
  };
  std::vector<NewerValue> newer_values;
  // `text` with the key "kept_key" (value 42) in its records.
  std::function<std::string(const std::string& text)> add_unknown_key;
  // What the owner of the file loads, as tags.
  std::function<std::set<std::string>(const fs::path& data)> loaded;
  // One change through the owner's real path, adding `tag`.
  std::function<void(const fs::path& data, const std::string& tag)> change;
  // Two programs (owners) changing the file at once; gives the tags that
  // must all be in the file afterwards. None: one program alone writes it.
  std::function<std::set<std::string>(const fs::path& data)> two_at_once;
  std::string alone_because;
  // The tag of a value of the file, if it is a tagged record.
  std::function<std::optional<std::string>(const json::Value&)> tag_of;
};

// The tags in the file as it is now, the records that do not read included.
std::set<std::string> tags_in(const std::string& text, const std::function<std::optional<std::string>(const json::Value&)>& tag_of) {
  std::set<std::string> out;
  const json::Value doc = parsed(text);
  std::function<void(const json::Value&)> walk = [&](const json::Value& v) {
    if (auto tag = tag_of(v)) out.insert(*tag);
    if (v.is_array()) {
      for (const auto& e : v.as_array()) walk(e);
    } else if (v.is_object()) {
      for (const auto& m : v.as_object()) walk(m.value);
    }
  };
  walk(doc);
  return out;
}

// settings.json: the schedules are its records.
Schedule schedule(const std::string& id) {
  Schedule s;
  s.id = id;
  s.name = id;
  s.spec = DailySpec{"03:00"};
  s.action = CrawlAction{std::string("Full"), std::nullopt, std::nullopt};
  return s;
}

std::string settings_with(const std::vector<json::Value>& schedules) {
  json::Value doc = json::to_value(Settings{});
  json::Array list(schedules.begin(), schedules.end());
  doc.as_object().insert_or_assign("schedules", json::Value(std::move(list)));
  return json::serialize(doc, json::Form::pretty);
}

std::optional<std::string> schedule_tag(const json::Value& v) {
  if (!v.is_object() || !v.as_object().contains("spec")) return std::nullopt;
  const json::Value* id = v.as_object().find("id");
  return id && id->is_string() ? std::optional<std::string>(id->as_string()) : std::nullopt;
}

FileRow settings_row() {
  FileRow row;
  row.name = "settings.json";
  row.file = "settings.json";
  row.one_record = [](const std::string& tag) { return settings_with({json::to_value(schedule(tag))}); };
  auto with_extra = [](const std::string& text, std::function<void(json::Object&)> edit) {
    json::Value doc = parsed(text);
    json::Value extra = json::to_value(schedule("bad"));
    edit(extra.as_object());
    doc.as_object()["schedules"].as_array().push_back(std::move(extra));
    return std::optional<std::string>(json::serialize(doc, json::Form::pretty));
  };
  row.add_bad = [with_extra](const std::string& text) {
    return with_extra(text, [](json::Object& s) { s.insert_or_assign("enabled", json::Value("yes")); });
  };
  row.add_newer = [with_extra](const std::string& text) {
    return with_extra(text, [](json::Object& s) {
      s.insert_or_assign("spec", json::Value(json::Object{{"monthly", json::Value(json::Object{{"day", json::Value(1)}})}}));
    });
  };
  row.add_out_of_range = [with_extra](const std::string& text) {
    return with_extra(text, [](json::Object& s) {
      s.insert_or_assign("spec", json::Value(json::Object{{"every_hours", json::Value(json::Object{
                                                               {"hours", json::Value(json::OutOfRangeNumber{"1e309"})}})}}));
    });
  };
  row.tag_of = schedule_tag;
  row.newer_values = {
      {"theme", [](json::Value& doc) { return &doc.as_object()["theme"]; }},
      {"schedules[0].imports", [](json::Value& doc) { return &doc.as_object()["schedules"].as_array()[0].as_object()["imports"]; }},
  };
  // At the top, in `mcp`, in a schedule and in the records inside
  // schedules: its time, its crawl settings, its exports, its download's
  // options.
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    const json::Value kept(42);
    Schedule crawl = schedule("nested-crawl");
    crawl.action = CrawlAction{std::nullopt, core::CrawlConfig{}, std::nullopt};
    crawl.exports.push_back(core::ExportSpec{core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv,
                                             "/exports/{date}", false});
    Schedule download = schedule("nested-mirror");
    download.spec = EveryHoursSpec{6};
    download.action = MirrorAction{mirror::MirrorOptions::defaults()};
    json::Array& schedules = doc.as_object()["schedules"].as_array();
    schedules.push_back(json::to_value(crawl));
    schedules.push_back(json::to_value(download));
    schedules[0].as_object().insert_or_assign("kept_key", kept);
    schedules[0].as_object()["spec"].as_object()["daily"].as_object().insert_or_assign("kept_key", kept);
    json::Object& crawl_doc = schedules[1].as_object();
    crawl_doc["action"].as_object()["crawl"].as_object()["config"].as_object().insert_or_assign("kept_key", kept);
    crawl_doc["exports"].as_array()[0].as_object().insert_or_assign("kept_key", kept);
    json::Object& download_doc = schedules[2].as_object();
    download_doc["spec"].as_object()["every_hours"].as_object().insert_or_assign("kept_key", kept);
    download_doc["action"].as_object()["mirror"].as_object().insert_or_assign("kept_key", kept);
    doc.as_object()["mcp"].as_object().insert_or_assign("kept_key", kept);
    doc.as_object().insert_or_assign("kept_key", kept);
    return json::serialize(doc, json::Form::pretty);
  };
  row.loaded = [](const fs::path& data) {
    Service service = open_or_die(small_options(data));
    std::set<std::string> out;
    for (const Schedule& s : service.settings().schedules) out.insert(s.id);
    return out;
  };
  row.change = [](const fs::path& data, const std::string& tag) {
    Service service = open_or_die(small_options(data));
    ASSERT_TRUE(service.modify_settings([&](Settings& s) { s.schedules.push_back(schedule(tag)); }));
  };
  row.two_at_once = [](const fs::path& data) {
    Service a = open_or_die(small_options(data));
    Service b = open_or_die(small_options(data));
    std::set<std::string> expected;
    auto adds = [&](Service& service, const std::string& side) {
      for (int i = 0; i < 20; ++i) {
        (void)service.modify_settings([&](Settings& s) { s.schedules.push_back(schedule(side + std::to_string(i))); });
      }
    };
    std::thread one([&] { adds(a, "a"); });
    adds(b, "b");
    one.join();
    for (const char* side : {"a", "b"}) {
      for (int i = 0; i < 20; ++i) expected.insert(side + std::to_string(i));
    }
    return expected;
  };
  return row;
}

// mirrors.json: the jobs are its records; a job is tagged by the last part
// of its URL.
std::optional<std::string> job_tag(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const json::Value* options = v.as_object().find("options");
  if (!options || !options->is_object()) return std::nullopt;
  const json::Value* urls = options->as_object().find("urls");
  if (!urls || !urls->is_array() || urls->as_array().empty() || !urls->as_array()[0].is_string()) return std::nullopt;
  const std::string& url = urls->as_array()[0].as_string();
  return url.substr(url.rfind('/') + 1);
}

mirror::MirrorOptions mirror_options(const std::string& url) {
  mirror::MirrorOptions o = mirror::MirrorOptions::defaults();
  o.urls = {url};
  o.tries = 1;
  o.robots = false;
  return o;
}

json::Value finished_job(const std::string& tag) {
  MirrorJob job;
  job.id = "job-" + tag;
  job.options = mirror_options("http://127.0.0.1:9/" + tag);
  job.status = MirrorJobStatus::completed;
  job.started_at = core::parse_rfc3339("2026-01-02T03:04:05Z").value();
  job.finished_at = job.started_at;
  return parsed(mirror_jobs_json({job}).value()).as_array()[0];
}

FileRow mirrors_row(quarnel::testing::FixtureServer& server) {
  FileRow row;
  row.name = "mirrors.json";
  row.file = "mirrors.json";
  row.one_record = [](const std::string& tag) { return json::serialize(json::Value(json::Array{finished_job(tag)}), json::Form::pretty); };
  auto with_extra = [](const std::string& text, const char* key, json::Value value) {
    json::Value doc = parsed(text);
    json::Value extra = finished_job("bad");
    extra.as_object().insert_or_assign(key, std::move(value));
    doc.as_array().push_back(std::move(extra));
    return std::optional<std::string>(json::serialize(doc, json::Form::pretty));
  };
  row.add_bad = [with_extra](const std::string& text) { return with_extra(text, "progress", json::Value("lots")); };
  row.add_newer = [with_extra](const std::string& text) { return with_extra(text, "status", json::Value("paused")); };
  row.add_out_of_range = [with_extra](const std::string& text) {
    return with_extra(text, "progress",
                      json::Value(json::Array{json::Value(json::OutOfRangeNumber{"1e309"}), json::Value(0), json::Value(0)}));
  };
  row.tag_of = job_tag;
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    doc.as_array()[0].as_object().insert_or_assign("kept_key", json::Value(42));
    doc.as_array()[0].as_object()["options"].as_object().insert_or_assign("kept_key", json::Value(42));
    return json::serialize(doc, json::Form::pretty);
  };
  row.loaded = [](const fs::path& data) {
    Service service = open_or_die(small_options(data));
    std::set<std::string> out;
    for (const MirrorJob& job : service.list_mirror_jobs()) out.insert(job.options.urls[0].substr(job.options.urls[0].rfind('/') + 1));
    return out;
  };
  row.change = [&server](const fs::path& data, const std::string& tag) {
    Service service = open_or_die(small_options(data));
    auto id = block_on(service, service.start_mirror_job(mirror_options(server.url("/" + tag))));
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_TRUE(block_on(service, service.wait_mirror_job(*id)));
  };
  // The window's download runs while `serve` opens the same data directory
  // and runs one of its own: neither loses the other's, and the running one
  // is not taken for a job whose program is gone.
  row.two_at_once = [&server](const fs::path& data) {
    std::atomic<bool> release{false};
    server.on("/held", [&](const quarnel::testing::Request&) {
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return quarnel::testing::Response::html("<p>held</p>");
    });
    Service a = open_or_die(small_options(data));
    auto held = block_on(a, a.start_mirror_job(mirror_options(server.url("/held"))));
    EXPECT_TRUE(held);
    Service b = open_or_die(small_options(data));
    for (const MirrorJob& job : b.list_mirror_jobs()) {
      if (held && job.id == *held) {
        EXPECT_EQ(job.status, MirrorJobStatus::running) << "taken for a job of a gone program";
      }
    }
    auto quick = block_on(b, b.start_mirror_job(mirror_options(server.url("/quick"))));
    EXPECT_TRUE(quick && block_on(b, b.wait_mirror_job(*quick)));
    release = true;
    if (held) {
      auto ended = block_on(a, a.wait_mirror_job(*held));
      EXPECT_TRUE(ended && ended->status == MirrorJobStatus::completed);
      // The record keeps the counters its own program followed.
      EXPECT_TRUE(ended && ended->progress.bytes > 0);
      auto stored = read_mirror_jobs(slurp(data / "mirrors.json"));
      EXPECT_TRUE(stored);
      for (const MirrorJob& job : stored ? *stored : std::vector<MirrorJob>{}) {
        if (job.id == *held) {
          EXPECT_GT(job.progress.bytes, 0u);
        }
      }
    }
    // Each program lists the other's job too.
    EXPECT_EQ(a.list_mirror_jobs().size(), b.list_mirror_jobs().size());
    return std::set<std::string>{"held", "quick"};
  };
  return row;
}

// The tags of the files that are one record: short texts in them.
std::optional<std::string> short_string(const json::Value& v) {
  if (v.is_string() && v.as_string().size() <= 8) return v.as_string();
  return std::nullopt;
}

// gui-settings.json: one record, the desktop's own; its recent URLs are the tags.
FileRow gui_settings_row() {
  FileRow row;
  row.name = "gui-settings.json";
  row.file = "gui-settings.json";
  row.one_record = [](const std::string& tag) {
    GuiSettings s;
    s.recent_urls = {tag};
    return json::write_json_file(s).value();
  };
  row.single = true;
  // Its values are fields of the one record: none spoils the file.
  row.add_bad = [](const std::string&) { return std::optional<std::string>(); };
  row.add_newer = row.add_bad;
  row.newer_values = {
      {"theme", [](json::Value& doc) { return &doc.as_object()["theme"]; }},
      {"autosave", [](json::Value& doc) { return &doc.as_object()["autosave"]; }},
  };
  row.tag_of = short_string;
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    doc.as_object().insert_or_assign("kept_key", json::Value(42));
    doc.as_object()["default_config"].as_object().insert_or_assign("kept_key", json::Value(42));
    return json::serialize(doc, json::Form::pretty);
  };
  row.loaded = [](const fs::path& data) {
    const GuiSettings s = GuiSettings::load(data);
    return std::set<std::string>(s.recent_urls.begin(), s.recent_urls.end());
  };
  row.change = [](const fs::path& data, const std::string& tag) {
    const GuiSettings read = GuiSettings::load(data);
    GuiSettings s = read;
    s.add_recent_url(tag);
    ASSERT_TRUE(s.save_changes(data, read));
  };
  // Two windows on one data directory, each adding recent URLs.
  row.two_at_once = [](const fs::path& data) {
    auto adds = [&](const std::string& side) {
      GuiSettings saved = GuiSettings::load(data);
      for (int i = 0; i < 4; ++i) {
        GuiSettings s = saved;
        s.add_recent_url(side + std::to_string(i));
        auto written = s.save_changes(data, saved);
        EXPECT_TRUE(written);
        if (written) saved = std::move(*written);
      }
    };
    std::thread one([&] { adds("a"); });
    adds("b");
    one.join();
    std::set<std::string> expected;
    for (const char* side : {"a", "b"}) {
      for (int i = 0; i < 4; ++i) expected.insert(side + std::to_string(i));
    }
    return expected;
  };
  return row;
}

// update-state.json: one record, the updater's; the staged version is the tag.
FileRow update_state_row() {
  FileRow row;
  row.name = "update-state.json";
  row.file = "update-state.json";
  row.one_record = [](const std::string& tag) {
    updater::Persisted p;
    p.staged_version = tag;
    return updater::persisted_text(p);
  };
  row.single = true;
  row.add_bad = [](const std::string&) { return std::optional<std::string>(); };
  row.add_newer = row.add_bad;
  row.newer_values = {
      {"auto", [](json::Value& doc) { return &doc.as_object()["auto"]; }},
      {"failed_attempts", [](json::Value& doc) { return &doc.as_object()["failed_attempts"]; }},
  };
  row.tag_of = short_string;
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    doc.as_object().insert_or_assign("kept_key", json::Value(42));
    return json::serialize(doc, json::Form::pretty);
  };
  row.loaded = [](const fs::path& data) {
    const updater::Persisted p = updater::load_update_state(data);
    return p.staged_version ? std::set<std::string>{*p.staged_version} : std::set<std::string>{};
  };
  row.change = [](const fs::path& data, const std::string& tag) {
    updater::Persisted p = updater::load_update_state(data);
    p.staged_version = tag;
    ASSERT_FALSE(updater::save_update_state(data, p));
  };
  row.alone_because = "only the desktop program's updater writes it";
  return row;
}

// plugin-state/p.state.json: a plug-in's stored values; each key is a tag.
FileRow plugin_state_row() {
  FileRow row;
  row.name = "plugin-state/p.state.json";
  row.file = "plugin-state/p.state.json";
  row.one_record = [](const std::string& tag) {
    return json::serialize(json::Value(json::Object{{tag, json::Value(true)}}), json::Form::pretty);
  };
  row.single = true;
  // A store holds free values: no value spoils it, only its shape can.
  row.add_bad = [](const std::string&) { return std::optional<std::string>(); };
  row.add_newer = [](const std::string&) { return std::optional<std::string>(R"([{"keep": true}])"); };
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    doc.as_object().insert_or_assign("kept_key", json::Value(42));
    return json::serialize(doc, json::Form::pretty);
  };
  auto open = [](const fs::path& data) { return plugins::PluginState::open("p", plugins::PluginLimits{}, data / "plugin-state"); };
  row.loaded = [open](const fs::path& data) {
    auto keys = open(data)->keys();
    return std::set<std::string>(keys.begin(), keys.end());
  };
  row.change = [open](const fs::path& data, const std::string& tag) {
    auto state = open(data);
    ASSERT_FALSE(state->set(tag, json::Value(true), 1 << 20));
    state->save(true);
  };
  row.two_at_once = [open](const fs::path& data) {
    auto a = open(data);
    auto b = open(data);
    auto sets = [](plugins::PluginState& state, const std::string& side) {
      for (int i = 0; i < 30; ++i) {
        state.refresh();
        (void)state.set(side + std::to_string(i), json::Value(i), 1 << 20);
        state.save(true);
      }
    };
    std::thread one([&] { sets(*a, "a"); });
    sets(*b, "b");
    one.join();
    std::set<std::string> expected;
    for (const char* side : {"a", "b"}) {
      for (int i = 0; i < 30; ++i) expected.insert(side + std::to_string(i));
    }
    return expected;
  };
  return row;
}

// cookies.json: the persistent jar of the crawls; each cookie's name is a tag.
struct JarOwner {
  boost::asio::io_context ctx;
  std::shared_ptr<fetch::Fetcher> open(const fs::path& data) {
    core::CrawlConfig c;
    c.cookies = core::CookieMode::persistent;
    fetch::FetcherOptions options;
    options.jar_path = data / kCookieJarFileName;
    auto made = fetch::Fetcher::create(c, ctx.get_executor(), std::move(options));
    EXPECT_TRUE(made);
    return made ? *made : nullptr;
  }
  void fetch(fetch::Fetcher& f, const std::string& url) { (void)fetch::testing::run(ctx, f.fetch_url(url)); }
};

std::optional<std::string> cookie_tag(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const json::Value* raw = v.as_object().find("raw_cookie");
  if (!raw || !raw->is_string()) return std::nullopt;
  return raw->as_string().substr(0, raw->as_string().find('='));
}

json::Value cookie_record(const std::string& tag) {
  return json::Value(json::Object{{"raw_cookie", json::Value(tag + "=1; Max-Age=86400")},
                                  {"path", json::Value(json::Array{json::Value("/"), json::Value(false)})},
                                  {"domain", json::Value(json::Object{{"HostOnly", json::Value("127.0.0.1")}})},
                                  {"expires", json::Value(json::Object{{"AtUtc", json::Value("2099-01-01T00:00:00Z")}})}});
}

FileRow cookies_row(fetch::testing::TestServer& site) {
  FileRow row;
  row.name = "cookies.json";
  row.file = "cookies.json";
  row.one_record = [](const std::string& tag) { return json::serialize(json::Value(json::Array{cookie_record(tag)}), json::Form::pretty) + "\n"; };
  auto with_extra = [](const std::string& text, json::Value record) {
    json::Value doc = parsed(text);
    doc.as_array().push_back(std::move(record));
    return std::optional<std::string>(json::serialize(doc, json::Form::pretty));
  };
  row.tag_of = cookie_tag;
  row.add_bad = [with_extra](const std::string& text) {
    json::Value bad = cookie_record("bad");
    bad.as_object().insert_or_assign("path", json::Value("/"));
    return with_extra(text, std::move(bad));
  };
  row.add_newer = [with_extra](const std::string& text) {
    json::Value newer = cookie_record("bad");
    newer.as_object().insert_or_assign("domain", json::Value(json::Object{{"Partitioned", json::Value("127.0.0.1")}}));
    return with_extra(text, std::move(newer));
  };
  row.add_out_of_range = [with_extra](const std::string& text) {
    json::Value huge = cookie_record("bad");
    huge.as_object().insert_or_assign("path", json::Value(json::Array{json::Value("/"), json::Value(json::OutOfRangeNumber{"1e309"})}));
    return with_extra(text, std::move(huge));
  };
  row.add_unknown_key = [](const std::string& text) {
    json::Value doc = parsed(text);
    doc.as_array()[0].as_object().insert_or_assign("kept_key", json::Value(42));
    return json::serialize(doc, json::Form::pretty);
  };
  row.loaded = [](const fs::path& data) {
    JarOwner owner;
    auto f = owner.open(data);
    std::set<std::string> out;
    if (auto jar = f->cookie_jar()) {
      for (const auto& c : jar->cookies()) out.insert(c.name);
    }
    return out;
  };
  row.change = [&site](const fs::path& data, const std::string& tag) {
    JarOwner owner;
    auto f = owner.open(data);
    owner.fetch(*f, site.url("/set?" + tag));
  };  // released: saved
  // Two crawls with persistent cookies at once (a console crawl beside the
  // window's): the one that ends last keeps the other's cookies.
  row.two_at_once = [&site](const fs::path& data) {
    JarOwner first_owner, second_owner;
    auto first = first_owner.open(data);
    auto second = second_owner.open(data);
    first_owner.fetch(*first, site.url("/set?one"));
    second_owner.fetch(*second, site.url("/set?two"));
    first.reset();
    second.reset();
    return std::set<std::string>{"one", "two"};
  };
  return row;
}

std::set<std::string> tags_in_file(const FileRow& row, const fs::path& path) {
  const std::string text = slurp(path);
  if (!row.tag_of) {  // a store: its keys
    std::set<std::string> out;
    const json::Value doc = parsed(text);
    if (doc.is_object()) {
      for (const auto& m : doc.as_object()) out.insert(m.key);
    }
    return out;
  }
  return tags_in(text, row.tag_of);
}

bool holds_kept_key(const json::Value& v) {
  if (v.is_object()) {
    for (const auto& m : v.as_object()) {
      if ((m.key == "kept_key" && m.value == json::Value(42)) || holds_kept_key(m.value)) return true;
    }
  }
  if (v.is_array()) {
    for (const auto& e : v.as_array()) {
      if (holds_kept_key(e)) return true;
    }
  }
  return false;
}

std::size_t kept_key_count(const json::Value& v) {
  std::size_t n = 0;
  if (v.is_object()) {
    for (const auto& m : v.as_object()) n += (m.key == "kept_key") + kept_key_count(m.value);
  } else if (v.is_array()) {
    for (const auto& e : v.as_array()) n += kept_key_count(e);
  }
  return n;
}

class FilesOfRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    server.on_prefix("/", [](const quarnel::testing::Request&) { return quarnel::testing::Response::html("<p>page</p>"); });
  }
  quarnel::testing::FixtureServer server;
  fetch::testing::TestServer site{[](const fetch::testing::Request& request) {
    const std::string name = request.target.substr(request.target.find('?') + 1);
    return fetch::testing::reply(200, "", {{"Set-Cookie", name + "=1; Max-Age=86400"}});
  }};
  std::vector<FileRow> rows() {
    return {settings_row(), mirrors_row(server), gui_settings_row(), update_state_row(), plugin_state_row(),
            cookies_row(site)};
  }
};

// One record that does not read, in a list of records: the others load, the
// bad one is named in a warning and stays in the file through the next
// save. A file that is one record is kept whole as NAME.broken instead. The
// same for a record only a newer version reads.
TEST_F(FilesOfRecords, ABadOrNewerRecordLosesNoOther) {
  for (const FileRow& row : rows()) {
    for (const bool newer : {false, true}) {
      const std::string good = row.one_record("keep");
      const std::optional<std::string> text = newer ? row.add_newer(good) : row.add_bad(good);
      if (!text) continue;
      TempDir dir;
      const fs::path data = dir / "data";
      const fs::path path = data / row.file;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << *text;
      const std::string what = row.name + (newer ? ", newer" : ", bad");
      CapturedLog log;
      const std::set<std::string> loaded = row.loaded(data);
      row.change(data, "added");
      EXPECT_THAT(log.text(), ::testing::HasSubstr(path.string())) << what;
      if (row.single) {
        EXPECT_EQ(slurp(fs::path(path.string() + ".broken")), *text) << what;
        EXPECT_THAT(log.text(), ::testing::HasSubstr("kept as " + path.filename().string() + ".broken")) << what;
        EXPECT_EQ(tags_in_file(row, path).count("added"), 1u) << what;
      } else {
        EXPECT_EQ(loaded, std::set<std::string>{"keep"}) << what;
        EXPECT_EQ(tags_in_file(row, path), (std::set<std::string>{"keep", "bad", "added"})) << what;
      }
    }
  }
}

// A number beyond a double's range in one record costs that record alone,
// as any other bad value does: the others load, and the record stays in
// the file as it was written through the next save.
TEST_F(FilesOfRecords, ANumberOutOfRangeCostsOnlyItsRecord) {
  for (const FileRow& row : rows()) {
    if (!row.add_out_of_range) continue;
    const std::optional<std::string> text = row.add_out_of_range(row.one_record("keep"));
    ASSERT_TRUE(text);
    ASSERT_THAT(*text, ::testing::HasSubstr("1e309")) << row.name;
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path path = data / row.file;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << *text;
    CapturedLog log;
    EXPECT_EQ(row.loaded(data), std::set<std::string>{"keep"}) << row.name;
    row.change(data, "added");
    EXPECT_FALSE(fs::exists(path.string() + ".broken")) << row.name;
    EXPECT_THAT(log.text(), ::testing::HasSubstr(path.string())) << row.name;
    EXPECT_EQ(tags_in_file(row, path), (std::set<std::string>{"keep", "bad", "added"})) << row.name;
    EXPECT_THAT(slurp(path), ::testing::HasSubstr("1e309")) << row.name;
  }
}

// A value only a newer version reads (a theme this version has no word for,
// a shape it gave a field) in a field that can do without it: the file
// loads, the field takes its default and is named in a warning, and the
// value is still in its place after this version's save.
TEST_F(FilesOfRecords, AValueOnlyANewerVersionReadsStaysInItsField) {
  const json::Value newer(json::Object{{"v2", json::Value(json::Array{json::Value("HighContrast")})}});
  for (const FileRow& row : rows()) {
    for (const FileRow::NewerValue& value : row.newer_values) {
      const std::string what = row.name + ", " + value.field;
      TempDir dir;
      const fs::path data = dir / "data";
      const fs::path path = data / row.file;
      fs::create_directories(path.parent_path());
      json::Value doc = parsed(row.one_record("keep"));
      *value.at(doc) = newer;
      std::ofstream(path, std::ios::binary) << json::serialize(doc, json::Form::pretty);
      CapturedLog log;
      EXPECT_EQ(row.loaded(data).count("keep"), 1u) << what;
      EXPECT_THAT(log.text(), ::testing::HasSubstr(path.string() + ": " + value.field + " is invalid (")) << what;
      row.change(data, "added");
      EXPECT_FALSE(fs::exists(path.string() + ".broken")) << what;
      json::Value after = parsed(slurp(path));
      EXPECT_EQ(*value.at(after), newer) << what << ": " << slurp(path);
      EXPECT_EQ(tags_in_file(row, path).count("added"), 1u) << what;
    }
  }
}

// A key this version does not know, as a newer version writes one: it is
// still there, with its value, after this version's save.
TEST_F(FilesOfRecords, AnUnknownKeySurvivesASave) {
  for (const FileRow& row : rows()) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path path = data / row.file;
    fs::create_directories(path.parent_path());
    const std::string text = row.add_unknown_key(row.one_record("keep"));
    const std::size_t keys = kept_key_count(parsed(text));
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(row.loaded(data).count("keep"), 1u) << row.name;
    row.change(data, "added");
    const json::Value after = parsed(slurp(path));
    EXPECT_TRUE(holds_kept_key(after)) << row.name << ": " << slurp(path);
    EXPECT_EQ(kept_key_count(after), keys) << row.name;
    EXPECT_EQ(tags_in_file(row, path).count("added"), 1u) << row.name;
  }
}

// What a nested record keeps goes back only into its file of records: a
// crawl file's configuration, an answer and a print never carry it.
TEST(KeptKeys, AreWrittenOnlyIntoTheFileTheyCameFrom) {
  // Read as plain input (a caller's configuration), such a key is skipped.
  EXPECT_TRUE(core::read_crawl_config(R"({"max_urls": 3, "kept_key": 42})").value().unknown_keys.empty());
  auto config = json::read_json_file<core::CrawlConfig>(R"({"max_urls": 3, "kept_key": 42})");
  ASSERT_TRUE(config);
  std::string crawl_file_form;
  ASSERT_TRUE(core::write_crawl_config(*config, crawl_file_form));
  EXPECT_EQ(crawl_file_form.find("kept_key"), std::string::npos) << crawl_file_form;
  EXPECT_EQ(json::write_json(*config).find("kept_key"), std::string::npos);
  EXPECT_NE(json::write_json_file(*config).value().find("kept_key"), std::string::npos);
  auto options = json::read_json_file<mirror::MirrorOptions>(R"({"urls": ["https://a.test/"], "kept_key": 42})");
  ASSERT_TRUE(options);
  EXPECT_EQ(mirror::mirror_options_json(*options).value().find("kept_key"), std::string::npos);
  EXPECT_NE(json::write_json_file(*options).value().find("kept_key"), std::string::npos);
}

// A file cut short (a crash of an editor, a full disk elsewhere): kept
// whole as NAME.broken, named in a warning, never saved over.
TEST_F(FilesOfRecords, ATruncatedFileIsKeptAside) {
  for (const FileRow& row : rows()) {
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path path = data / row.file;
    fs::create_directories(path.parent_path());
    const std::string good = row.one_record("keep");
    const std::string cut = good.substr(0, good.size() / 2);
    std::ofstream(path, std::ios::binary) << cut;
    CapturedLog log;
    EXPECT_EQ(row.loaded(data).count("keep"), 0u) << row.name;
    row.change(data, "added");
    row.change(data, "again");
    EXPECT_EQ(slurp(fs::path(path.string() + ".broken")), cut) << row.name;
    EXPECT_FALSE(fs::exists(path.string() + ".broken.1")) << row.name << ": moved aside once";
    EXPECT_THAT(log.text(), ::testing::HasSubstr(path.string() + " is invalid (")) << row.name;
    EXPECT_EQ(tags_in_file(row, path).count("again"), 1u) << row.name;
  }
}

// Two programs changing one file at once: the changes of both stay.
TEST_F(FilesOfRecords, TwoProgramsChangingItAtOnceLoseNothing) {
  for (const FileRow& row : rows()) {
    if (!row.two_at_once) {
      EXPECT_FALSE(row.alone_because.empty()) << row.name;
      continue;
    }
    TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories((data / row.file).parent_path());
    const std::set<std::string> expected = row.two_at_once(data);
    const std::set<std::string> found = tags_in_file(row, data / row.file);
    for (const std::string& tag : expected) {
      EXPECT_EQ(found.count(tag), 1u) << row.name << ": " << tag << " lost from " << slurp(data / row.file);
    }
  }
}

}  // namespace
}  // namespace quarnel::service
