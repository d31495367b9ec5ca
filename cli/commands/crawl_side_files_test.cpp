// A crawl is its files together, whatever users do with them: a copy of
// the data directory is the crawl as it was, a run that ends beside another
// program's reader leaves its files whole once whoever comes next has
// opened them, and reading a closed crawl leaves nothing beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

#include "cli/testing/cli_run.h"
#include "cli/testing/site_fixture.h"
#include "core/json/json.h"
#include "mcp/server/tools/tool_fixture.h"
#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "store/run_lock.h"
#include "store/side_files.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/program_run.h"

extern char** environ;

namespace quarnel::cli {
namespace {

using testing::CliProcess;
using testing::DataDir;
namespace fs = std::filesystem;
namespace json = core::json;

constexpr int kPages = 30;

// A chain of pages, each linking to the next three, answering after
// `delay`: a crawl of it is under way long enough to be killed.
struct ChainSite {
  explicit ChainSite(std::chrono::milliseconds delay) {
    server.set_fallback([delay](const quarnel::testing::Request& r) {
      if (!r.path.starts_with("/p")) return quarnel::testing::Response::empty(404);
      const std::size_t n = std::stoul(r.path.substr(2));
      std::string body = "<html><head><title>Page " + std::to_string(n) + "</title></head><body><h1>Page " +
                         std::to_string(n) + "</h1>";
      for (std::size_t k = n + 1; k <= n + 3 && k < kPages; ++k) {
        body += "<a href=\"/p" + std::to_string(k) + ".html\">next " + std::to_string(k) + "</a> ";
      }
      auto response = quarnel::testing::Response::html(body + "</body></html>");
      response.header_delay = delay;
      return response;
    });
  }
  std::string start() const { return server.url("/p0.html"); }
  quarnel::testing::FixtureServer server;
};

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string sqlite(const fs::path& file, const std::string& sql) {
  auto run = quarnel::testing::run_program({"sqlite3", file.string(), sql});
  return run ? run->output : "sqlite3: " + run.error();
}

// The one crawl file of a data directory.
fs::path crawl_file_of(const fs::path& data) {
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(data / "crawls", ignored)) {
    if (e.path().extension() == ".quarnel") return e.path();
  }
  return {};
}

std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// A copy of the data directory in which every file is a new one (new
// inodes), as cp -a, rsync, a restored backup or another disk gives.
fs::path copied(const fs::path& data, const fs::path& to) {
  fs::copy(data, to, fs::copy_options::recursive);
  return to;
}

// The crawl file and its plug-in store each copied alone, as the finished
// crawl that a user sends on: what they hold without any side file.
struct Alone {
  fs::path crawl, store;
};
Alone copied_alone(const fs::path& crawl_file, const fs::path& to) {
  fs::create_directories(to);
  Alone alone{to / "alone.quarnel", to / "alone.quarnel-plugins.db"};
  fs::copy_file(crawl_file, alone.crawl);
  fs::copy_file(crawl_file.string() + "-plugins.db", alone.store);
  return alone;
}

// The one row of `crawls list --json` of a data directory.
json::Object listed_crawl(const fs::path& data) {
  const auto run = testing::run_cli({"--data-dir", data.string(), "--json", "crawls", "list"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  auto rows = json::parse(run.out);
  if (!rows || !rows->is_array() || rows->as_array().size() != 1) {
    ADD_FAILURE() << "not one crawl listed: " << run.out << run.err;
    return {};
  }
  return rows->as_array().front().as_object();
}

// A program of another kind (sqlite3) holding a read snapshot of a crawl
// file and its plug-in store until it lets go.
class HeldReader {
 public:
  explicit HeldReader(const fs::path& crawl_file) : marker_(dir_ / "held") {
    int in[2];
    if (::pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {"sqlite3", "-readonly", crawl_file.string()};
    const auto raw = quarnel::testing::exec_pointers(argv);
    if (posix_spawnp(&pid_, "sqlite3", &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    input_ = in[1];
    say("ATTACH '" + crawl_file.string() + "-plugins.db' AS side;\nBEGIN;\nSELECT count(*) FROM meta;\n"
        "SELECT count(*) FROM side.issue_defs;\n.system touch " + marker_.string() + "\n");
  }
  HeldReader(const HeldReader&) = delete;
  HeldReader& operator=(const HeldReader&) = delete;
  ~HeldReader() { let_go(); }

  // Whether its snapshot is taken, waiting a while for it.
  bool holds() const {
    return pid_ > 0 && wait_for([&] { return fs::exists(marker_); });
  }
  void let_go() {
    if (input_ >= 0) {
      say("COMMIT;\n.quit\n");
      ::close(input_);
      input_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  void say(const std::string& text) { (void)!::write(input_, text.data(), text.size()); }
  quarnel::testing::TempDir dir_{"quarnel-held-reader"};
  fs::path marker_;
  pid_t pid_ = -1;
  int input_ = -1;
};

// A crawl killed with its run's writes in its log, and a finished crawl
// whose end is still in its log (it ended beside another program's
// reader), copied with the data directory: the copy lists, resumes and
// opens exactly as the original.
TEST(CrawlSideFiles, ACopyOfTheDataDirectoryIsTheCrawlAsItWas) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  quarnel::testing::TempDir copies{"quarnel-copies"};
  {
    SCOPED_TRACE("killed");
    ChainSite site(std::chrono::milliseconds(150));
    const DataDir data;
    CliProcess crawl(data.with({"crawl", site.start(), "--threads", "1"}));
    ASSERT_TRUE(wait_for([&] {
      const fs::path file = crawl_file_of(data.dir.path());
      return !file.empty() && std::atoi(sqlite(file, "SELECT count(*) FROM pages;").c_str()) >= 5;
    }));
    crawl.signal(SIGKILL);
    (void)crawl.wait();
    const fs::path original = crawl_file_of(data.dir.path());
    ASSERT_GT(size_or_zero(original.string() + "-wal"), 0u) << "the run's writes are in its log";
    const fs::path copy = copied(data.dir.path(), copies / "killed");
    const json::Object was = listed_crawl(data.dir.path());
    const json::Object is = listed_crawl(copy);
    for (const char* key : {"pages", "state", "errors", "created", "start_url"}) {
      ASSERT_TRUE(was.find(key)) << key;
      EXPECT_EQ(json::serialize(*is.find(key)), json::serialize(*was.find(key))) << key;
    }
    EXPECT_GT(was.find("pages")->as_unsigned(), 0u);
    const auto resumed = testing::run_cli({"--data-dir", copy.string(), "crawl", "--resume", "--crawl", "latest"});
    ASSERT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_NE(resumed.err.find("resuming crawl "), std::string::npos) << resumed.err;
    EXPECT_EQ(sqlite(crawl_file_of(copy), "SELECT count(*) FROM pages WHERE status = 200;"),
              std::to_string(kPages) + "\n");
  }
  {
    SCOPED_TRACE("finished, its end in its log");
    ChainSite site(std::chrono::milliseconds(200));
    const DataDir data;
    CliProcess crawl(data.with({"crawl", site.start(), "--threads", "2"}));
    ASSERT_TRUE(wait_for([&] {
      const fs::path file = crawl_file_of(data.dir.path());
      return !file.empty() && fs::exists(file.string() + "-plugins.db") &&
             std::atoi(sqlite(file, "SELECT count(*) FROM pages;").c_str()) >= 2;
    }));
    HeldReader reader(crawl_file_of(data.dir.path()));
    ASSERT_TRUE(reader.holds());
    const auto ended = crawl.wait();
    ASSERT_EQ(ended.exit_code, 0) << ended.err;
    const fs::path original = crawl_file_of(data.dir.path());
    ASSERT_GT(size_or_zero(original.string() + "-wal"), 0u) << "the end is in the log";
    const fs::path copy = copied(data.dir.path(), copies / "finished");
    reader.let_go();
    const json::Object is = listed_crawl(copy);
    const json::Object was = listed_crawl(data.dir.path());
    ASSERT_TRUE(is.find("state") && is.find("pages") && was.find("pages"));
    EXPECT_EQ(is.find("state")->as_string(), "finished");
    EXPECT_EQ(is.find("pages")->as_unsigned(), was.find("pages")->as_unsigned());

    // Through MCP: the page, its findings and its plug-in columns, as the
    // original's.
    const auto answers = [&](const fs::path& data_dir) {
      service::Service svc = service::testing::open_or_die(service::testing::small_options(data_dir));
      mcp::McpServer server{svc};
      std::vector<std::string> texts;
      auto opened = mcp::testing::call_tool(svc, server, "open_crawl", {{"path", crawl_file_of(data_dir).string()}});
      EXPECT_FALSE(opened.error) << opened.text;
      if (opened.error) return texts;
      EXPECT_EQ(opened["state"].as_string(), "finished") << opened.text;
      const json::Value id = opened["crawl_id"];
      for (const auto& [tool, arguments] : std::vector<std::pair<std::string, json::Object>>{
               {"get_url_details", {{"crawl_id", id}, {"url", site.server.url("/p3.html")}}},
               {"list_issues", {{"crawl_id", id}}}}) {
        auto answer = mcp::testing::call_tool(svc, server, tool, arguments);
        EXPECT_FALSE(answer.error) << tool << ": " << answer.text;
        texts.push_back(answer.text);
      }
      return texts;
    };
    const auto from_copy = answers(copy);
    ASSERT_EQ(from_copy.size(), 2u);
    EXPECT_NE(from_copy[0].find("\"plugin_columns\":[{"), std::string::npos) << from_copy[0];
    EXPECT_EQ(from_copy, answers(data.dir.path()));
  }
}

// A crawl that ends while another program holds a read snapshot of its
// files cannot fold its log then. Once that reader lets go, the next
// program that opens the crawl (here a listing) folds what is owed: the
// crawl file and its plug-in store, each copied alone, are the crawl as it
// ended. MCP run_analysis of a stopped crawl, which stays open in the
// server after it, the same.
TEST(CrawlSideFiles, AnEndBesideAnotherProgramsReaderIsFoldedByWhoeverComesNext) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("sqlite3"), "sqlite3",
                       quarnel::testing::apt_install("sqlite3"));
  quarnel::testing::TempDir out{"quarnel-alone"};
  // The files alone against the crawl read whole (with its logs).
  const auto expect_whole = [&](const fs::path& file, const std::string& where) {
    SCOPED_TRACE(where);
    const Alone alone = copied_alone(file, out / where);
    const std::string state = "SELECT value FROM meta WHERE key = 'state';";
    EXPECT_EQ(sqlite(alone.crawl, state), sqlite(file, state));
    EXPECT_EQ(sqlite(alone.crawl, "SELECT value FROM meta WHERE key = 'analysis';"), "done\n");
    const std::string pages = "SELECT count(*) FROM pages WHERE status = 200;";
    EXPECT_NE(sqlite(alone.crawl, pages), "0\n");
    EXPECT_EQ(sqlite(alone.crawl, pages), sqlite(file, pages));
    EXPECT_EQ(sqlite(alone.store, "PRAGMA integrity_check;"), "ok\n");
    const std::string columns = "SELECT count(*) FROM columns;";
    EXPECT_NE(sqlite(alone.store, columns), "0\n");
    EXPECT_EQ(sqlite(alone.store, columns), sqlite(file.string() + "-plugins.db", columns));
  };
  const auto started = [](const DataDir& data) {
    return wait_for([&] {
      const fs::path file = crawl_file_of(data.dir.path());
      return !file.empty() && fs::exists(file.string() + "-plugins.db") &&
             std::atoi(sqlite(file, "SELECT count(*) FROM pages;").c_str()) >= 2;
    });
  };
  ChainSite site(std::chrono::milliseconds(200));
  {
    SCOPED_TRACE("a console crawl");
    const DataDir data;
    {
      CliProcess crawl(data.with({"crawl", site.start(), "--threads", "2"}));
      ASSERT_TRUE(started(data));
      HeldReader reader(crawl_file_of(data.dir.path()));
      ASSERT_TRUE(reader.holds());
      const auto ended = crawl.wait();
      ASSERT_EQ(ended.exit_code, 0) << ended.err;
      ASSERT_GT(size_or_zero(crawl_file_of(data.dir.path()).string() + "-wal"), 0u) << "the end is in the log";
    }
    (void)listed_crawl(data.dir.path());
    const fs::path file = crawl_file_of(data.dir.path());
    EXPECT_EQ(sqlite(file, "SELECT value FROM meta WHERE key = 'state';"), "finished\n");
    expect_whole(file, "console");
  }
  {
    SCOPED_TRACE("MCP run_analysis");
    const DataDir data;
    {
      CliProcess crawl(data.with({"crawl", site.start(), "--threads", "1"}));
      ASSERT_TRUE(started(data));
      crawl.signal(SIGINT);
      EXPECT_EQ(crawl.wait().exit_code, 130);
    }
    const fs::path file = crawl_file_of(data.dir.path());
    service::Service svc = service::testing::open_or_die(service::testing::small_options(data.dir.path()));
    mcp::McpServer server{svc};
    auto opened = mcp::testing::call_tool(svc, server, "open_crawl", {{"path", file.string()}});
    ASSERT_FALSE(opened.error) << opened.text;
    {
      HeldReader reader(file);
      ASSERT_TRUE(reader.holds());
      auto analysed = mcp::testing::call_tool(svc, server, "run_analysis", {{"crawl_id", opened["crawl_id"]}});
      ASSERT_FALSE(analysed.error) << analysed.text;
      EXPECT_EQ(analysed["analysis"].as_string(), "done") << analysed.text;
    }
    // The crawl still open in the server, idle.
    (void)listed_crawl(data.dir.path());
    expect_whole(file, "mcp");
  }
}

// Reading closed crawls (the list, their findings) leaves no file beside
// them: no -wal, no -shm, of the crawl file or of its plug-in store.
TEST(CrawlSideFiles, ReadingClosedCrawlsLeavesNoSideFile) {
  ChainSite site(std::chrono::milliseconds(0));
  const DataDir data;
  const auto crawled = data.run({"-q", "crawl", site.start(), "--threads", "2"});
  ASSERT_EQ(crawled.exit_code, 0) << crawled.err;
  const auto files = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(data.dir / "crawls")) names.insert(e.path().filename().string());
    return names;
  };
  const std::set<std::string> before = files();
  for (const auto& name : before) {
    EXPECT_FALSE(name.ends_with("-wal") || name.ends_with("-shm")) << name << " left by the crawl";
  }
  const std::vector<std::vector<std::string>> commands = {
      {"crawls", "list"}, {"--json", "crawls", "list"}, {"issues", "latest"}, {"--json", "issues", "latest"},
  };
  for (const auto& command : commands) {
    std::string named;
    for (const auto& word : command) named += word + " ";
    SCOPED_TRACE(named);
    const auto run = data.run(command);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(files(), before);
  }
}

// Another crawl's log, left by its killed run with its run lock file,
// beside the crawl `crawl_file`: set aside by whoever reads the crawl next.
void put_another_crawls_log_beside(const fs::path& crawl_file) {
  const fs::path other = crawl_file.parent_path() / "other.quarnel";
  auto file = store::CrawlFile::create(other, core::default_crawl_config());
  ASSERT_TRUE(file) << file.error().to_string();
  ASSERT_TRUE((*file)->write_state_meta(store::CrawlState::running));
  ASSERT_TRUE((*file)->set_elapsed_secs(9));
  ASSERT_TRUE(store::RunLock::acquire(other, (*file)->uid()));
  fs::copy_file(store::side_file(other, "-wal"), store::side_file(crawl_file, "-wal"), fs::copy_options::overwrite_existing);
  fs::copy_file(store::run_lock_path(other), store::run_lock_path(crawl_file), fs::copy_options::overwrite_existing);
  ASSERT_TRUE((*file)->close());
  fs::remove(other);
  fs::remove(store::run_lock_path(other));
}

// A log set aside as the console reads a crawl hides what the crawl would
// read as: it is told on standard error even with --quiet, and a JSON
// answer carries it in its "warnings".
TEST(CrawlSideFiles, WhatIsSetAsideIsToldEvenQuietlyAndInTheJsonAnswer) {
  const DataDir data;
  fs::create_directories(data.dir / "crawls");
  const fs::path path = data.dir / "crawls" / "site.quarnel";
  {
    auto file = store::CrawlFile::create(path, core::default_crawl_config());
    ASSERT_TRUE(file) << file.error().to_string();
    ASSERT_TRUE((*file)->close());
  }
  const std::string kept = "is kept as " + path.string() + "-wal.foreign";
  put_another_crawls_log_beside(path);
  const auto run = data.run({"-q", "--json", "issues", "latest"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find(kept), std::string::npos) << run.err;
  auto answer = json::parse(run.out);
  ASSERT_TRUE(answer && answer->is_object()) << run.out;
  const json::Value* warnings = answer->as_object().find("warnings");
  ASSERT_TRUE(warnings && warnings->is_array()) << run.out;
  ASSERT_EQ(warnings->as_array().size(), 1u) << run.out;
  EXPECT_NE(warnings->as_array().front().as_string().find(kept), std::string::npos) << run.out;

  const auto again = data.run({"--json", "issues", "latest"});
  EXPECT_EQ(json::parse(again.out)->as_object().find("warnings"), nullptr) << "nothing set aside now: " << again.out;
}

}  // namespace
}  // namespace quarnel::cli
