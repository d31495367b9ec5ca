#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "mcp/server/tool_descriptions.h"
#include "mcp/server/tools/tool_fixture.h"
#include "testing/fixture_server.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

TEST(MirrorTools, OptionsJobsAndConfinedPaths) {
  ToolSite f;
  struct Case {
    json::Object arguments;
    std::string text;
  };
  const std::vector<Case> refusals = {
      {{{"urls", json::Array{}}}, "give `urls` or a `wget_command`"},
      {{{"wget_command", "   "}, {"urls", json::Array{" "}}}, "empty URL"},
      {{{"urls", json::Array{"ftp://x.test/"}}}, "'ftp://x.test/' is not an http(s) URL"},
      {{{"urls", json::Array{"x.test"}}, {"options", json::Object{{"urls", json::Array{}}}}},
       "the wget command contains no URL"},
      {{{"urls", json::Array{"x.test"}}, {"options", json::Object{{"limit-rate", 1}}}},
       "unknown MirrorOptions field(s): limit-rate. Valid fields: "},
      {{{"urls", json::Array{"x.test"}}, {"options", json::Object{{"limit_rate", "fast"}}}},
       "invalid MirrorOptions value: "},
  };
  for (const Case& c : refusals) {
    auto refused = f.call("mirror_site", c.arguments);
    EXPECT_TRUE(refused.error) << refused.text;
    EXPECT_TRUE(refused.text.starts_with(c.text)) << refused.text;
  }
  // A number past its bound is refused naming the bound, however it is given.
  const std::string url = f.server.url("/");
  const std::vector<Case> past_bounds = {
      {{{"urls", json::Array{url}}, {"wait", 1e18}}, "wait must be from 0 to 86400 seconds (got 1e+18)"},
      {{{"urls", json::Array{url}}, {"wait", -1}}, "wait must be from 0 to 86400 seconds (got -1)"},
      {{{"urls", json::Array{url}}, {"options", json::Object{{"wait", 1e18}}}},
       "wait must be from 0 to 86400 seconds (got 1e+18)"},
      {{{"urls", json::Array{url}}, {"options", json::Object{{"timeout", 86401}}}},
       "timeout must be from 0 to 86400 seconds (got 86401)"},
      {{{"urls", json::Array{url}}, {"concurrency", 65}}, "concurrency must be from 0 to 64 (got 65)"},
      {{{"urls", json::Array{url}}, {"quota", 1125899906842625ull}},
       "quota must be from 0 to 1125899906842624 bytes (got 1125899906842625)"},
      {{{"wget_command", "wget -w 2d " + url}}, "wait must be from 0 to 86400 seconds (got \"2d\")"},
      {{{"wget_command", "wget --limit-rate=1e309 " + url}},
       "limit-rate must be from 0 to 1125899906842624 bytes per second (got \"1e309\")"},
  };
  for (const Case& c : past_bounds) {
    auto refused = f.call("mirror_site", c.arguments);
    EXPECT_TRUE(refused.error) << refused.text;
    EXPECT_NE(refused.text.find(c.text), std::string::npos) << refused.text;
  }
  EXPECT_TRUE(f.service.list_mirror_jobs().empty());

  // The output folder of a remote caller stays in the mirrors folder.
  const fs::path mirrors = f.service.data_dir() / "mirrors";
  fs::create_directories(mirrors);
  fs::create_directories(f.dir / "elsewhere");
  fs::create_symlink(f.dir / "elsewhere", mirrors / "out");
  for (const std::string& directory : {(f.dir / "out").string(), std::string("../out"), std::string("out/site"),
                                      (mirrors / "out").string()}) {
    auto outside = f.call("mirror_site", {{"urls", json::Array{f.server.url("/")}}, {"directory", directory}});
    EXPECT_TRUE(outside.error) << outside.text;
    EXPECT_NE(outside.text.find(mirrors.string()), std::string::npos) << outside.text;
  }
  EXPECT_FALSE(fs::exists(f.dir / "out"));
  EXPECT_FALSE(fs::exists(f.service.data_dir() / "out"));
  EXPECT_TRUE(fs::is_empty(f.dir / "elsewhere"));
  EXPECT_TRUE(f.service.list_mirror_jobs().empty());

  auto started = f.call("mirror_site", {{"wget_command", "wget -e robots=off -np --header='X-Plain-Looking: mcp-4410' "
                                                        "--header='Origin: https://u:mcp-origin-8873@a.test' " +
                                                            f.server.url("/")}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["job_id"].as_string();
  EXPECT_EQ(started.answer.as_object().find("next")->as_string(), "mirror_status {job_id, wait_seconds: 30}");
  // Each job has its own folder in the mirrors folder.
  EXPECT_EQ(started["output_dir"].as_string(), (mirrors / ("127.0.0.1-" + id.substr(0, 6))).string());
  auto status = f.call("mirror_status", {{"job_id", " " + id + " "}, {"wait_seconds", 60}});
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status["state"].as_string(), "completed");
  EXPECT_EQ(status["outcome"].as_string(), "completed");
  EXPECT_FALSE(status.has("reason"));
  EXPECT_FALSE(status.has("hint"));
  EXPECT_GT(status["files"].as_unsigned(), 0u);
  EXPECT_TRUE(status.has("report"));
  EXPECT_EQ(f.call("list_mirrors")["total"].as_unsigned(), 1u);
  // The headers reached the site; the registry and the answers keep them masked.
  const std::string registry = service::testing::slurp(f.service.data_dir() / "mirrors.json");
  for (const std::string& shown : {status.text, f.call("list_mirrors").text, registry}) {
    EXPECT_EQ(shown.find("mcp-4410"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mcp-origin-8873"), std::string::npos) << shown;
  }
  EXPECT_NE(registry.find("X-Plain-Looking: ********"), std::string::npos);
  EXPECT_EQ(f.call("cancel_mirror", {{"job_id", id}}).text,
            "conflict: mirror job '" + id + "' is not running." + testing::kConflictHint);
  EXPECT_TRUE(f.call("mirror_status", {{"job_id", "nope"}}).text.starts_with("not found: mirror job 'nope' does not exist."));
}

// A mirror whose every download failed completed its queue but did not do
// what it was asked: every answer that tells of it says so, with why, as
// the console's exit code and the scheduler do. A host that gives no
// answer, and a site whose robots.txt answers with a server error.
TEST(MirrorTools, AMirrorWhoseDownloadsFailedIsToldAsSuch) {
  ToolSite f;
  quarnel::testing::FixtureServer busy;
  busy.serve("/robots.txt", quarnel::testing::Response::text(503, "busy", "text/plain"));
  busy.serve("/", quarnel::testing::Response::html("<a href=\"/a\">a</a>"));
  const struct {
    const char* name;
    std::string url;
    const char* says;
  } cases[] = {
      {"a dead host", "http://127.0.0.1:1/", "its download failed; first: http://127.0.0.1:1/: "},
      {"robots.txt answers 503", busy.url("/"), "answered 503"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = f.call("mirror_site", {{"urls", json::Array{c.url}}, {"options", json::Object{{"tries", 1}}}});
    ASSERT_FALSE(started.error) << started.text;
    const std::string id = started["job_id"].as_string();
    auto status = f.call("mirror_status", {{"job_id", id}, {"wait_seconds", 60}});
    ASSERT_FALSE(status.error) << status.text;
    ASSERT_TRUE(status.has("reason")) << status.text;
    // Told failed, as a failed crawl's status is: an answer, not a tool error.
    EXPECT_EQ(status["state"].as_string(), "failed");
    EXPECT_EQ(status["outcome"].as_string(), "every_download_failed");
    EXPECT_NE(status["reason"].as_string().find(c.says), std::string::npos) << status.text;
    const auto list = f.call("list_mirrors");
    const json::Array& listed = list["mirrors"].as_array();
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const json::Value& job) { return job.as_object().find("job_id")->as_string() == id; });
    ASSERT_NE(it, listed.end());
    EXPECT_EQ(it->as_object().find("state")->as_string(), "failed");
    EXPECT_EQ(it->as_object().find("outcome")->as_string(), "every_download_failed");
    EXPECT_NE(it->as_object().find("reason")->as_string().find(c.says), std::string::npos);
  }
  EXPECT_EQ(busy.requests_for("/").size(), 0u);
  // The fields a caller reads are named where the tools are described.
  for (std::string_view text : {tool_text::mirror_status, tool_text::list_mirrors}) {
    EXPECT_NE(text.find("`outcome`"), std::string_view::npos) << text;
    EXPECT_NE(text.find("`reason`"), std::string_view::npos) << text;
    EXPECT_NE(text.find("failed"), std::string_view::npos) << text;
  }
}

// A mirror that reached nothing (robots.txt disallows its start URL) is
// told failed with the reason, in both answers, as the console tells it.
TEST(MirrorTools, AMirrorThatReachedNothingIsToldFailed) {
  ToolSite f;
  quarnel::testing::FixtureServer closed;
  closed.serve("/robots.txt", quarnel::testing::Response::text(200, "User-agent: *\nDisallow: /\n", "text/plain"));
  closed.serve("/", quarnel::testing::Response::html("<a href=\"/a\">a</a>"));
  auto started = f.call("mirror_site", {{"urls", json::Array{closed.url("/")}}, {"options", json::Object{{"tries", 1}}}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["job_id"].as_string();
  auto status = f.call("mirror_status", {{"job_id", id}, {"wait_seconds", 60}});
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status["state"].as_string(), "failed");
  EXPECT_EQ(status["outcome"].as_string(), "nothing_reached");
  EXPECT_EQ(status["reason"].as_string(), "nothing could be reached: " + closed.url("/") + ": disallowed by robots.txt");
  const auto list = f.call("list_mirrors");
  const json::Array& listed = list["mirrors"].as_array();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].as_object().find("state")->as_string(), "failed");
  EXPECT_EQ(listed[0].as_object().find("outcome")->as_string(), "nothing_reached");
  EXPECT_EQ(closed.requests_for("/").size(), 0u);
}

// A job of mirrors.json that this version cannot read is kept in the file
// and listed nowhere: the answer says so, naming it.
TEST(MirrorTools, AJobThatDoesNotReadIsNamedInTheList) {
  ToolSite f;
  EXPECT_FALSE(f.call("list_mirrors").has("warnings"));
  std::ofstream(f.service.data_dir() / "mirrors.json")
      << R"([{"id": "newer", "options": {}, "status": "paused", "started_at": "2026-01-02T03:04:05Z",
      "progress": {"files": 0, "bytes": 0, "queued": 0}}])";
  auto listed = f.call("list_mirrors");
  ASSERT_FALSE(listed.error) << listed.text;
  ASSERT_TRUE(listed.has("warnings")) << listed.text;
  const json::Array& warnings = listed["warnings"].as_array();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].as_string().find("the mirror job 'newer' is invalid (unknown variant `paused`"), std::string::npos)
      << warnings[0].as_string();
}

TEST(MirrorTools, TheFieldPathAndTheCommandPathBuildTheOptions) {
  ToolSite f;
  const std::string missing = f.server.url("/missing");
  const std::string scheme_less = missing.substr(std::string("http://").size());
  const mirror::MirrorOptions defaults = mirror::MirrorOptions::defaults();
  auto offline = [](const mirror::MirrorOptions& o) {
    return std::vector<bool>{o.recursive, o.mirror, o.page_requisites, o.convert_links, o.adjust_extension,
                             o.no_parent};
  };
  struct Case {
    json::Object arguments;
    std::function<void(const mirror::MirrorOptions&)> check;
  };
  const std::vector<Case> cases = {
      // Blank command: the field path; a host gets https:// and the preset is on.
      {{{"wget_command", "   "}, {"urls", json::Array{scheme_less}}, {"options", json::Object{{"tries", 1}}}},
       [&](const mirror::MirrorOptions& o) {
         EXPECT_EQ(o.urls, std::vector<std::string>{"https://" + scheme_less});
         EXPECT_EQ(offline(o), std::vector<bool>(6, true));
       }},
      {{{"urls", json::Array{missing}}, {"offline", false}},
       [&](const mirror::MirrorOptions& o) { EXPECT_EQ(offline(o), offline(defaults)); }},
      {{{"urls", json::Array{missing}}, {"recursive", false}},
       [&](const mirror::MirrorOptions& o) {
         EXPECT_FALSE(o.recursive);
         EXPECT_TRUE(o.mirror);
       }},
      {{{"urls", json::Array{missing}}, {"user_agent", "   "}},
       [&](const mirror::MirrorOptions& o) { EXPECT_EQ(o.user_agent, defaults.user_agent); }},
      {{{"urls", json::Array{missing}}, {"user_agent", " UA "}},
       [&](const mirror::MirrorOptions& o) { EXPECT_EQ(o.user_agent, " UA "); }},
      {{{"urls", json::Array{missing}}, {"robots", true}, {"options", json::Object{{"robots", false}}}},
       [&](const mirror::MirrorOptions& o) { EXPECT_FALSE(o.robots); }},
      {{{"urls", json::Array{missing}}, {"options", json::Object{{"limit_rate", 200000}, {"cut_dirs", 1}}}},
       [&](const mirror::MirrorOptions& o) {
         EXPECT_EQ(o.limit_rate, 200000u);
         EXPECT_EQ(o.cut_dirs, 1u);
       }},
      // A command: only it and `directory` count; its URL is normalised too.
      {{{"wget_command", "wget --tries=1 -np " + scheme_less},
        {"urls", json::Array{"other.test"}},
        {"offline", true},
        {"robots", false},
        {"options", json::Object{{"cut_dirs", 3}}}},
       [&](const mirror::MirrorOptions& o) {
         EXPECT_EQ(o.urls, std::vector<std::string>{"https://" + scheme_less});
         EXPECT_TRUE(o.no_parent);
         EXPECT_FALSE(o.mirror);
         EXPECT_TRUE(o.robots);
         EXPECT_EQ(o.cut_dirs, 0u);
       }},
  };
  std::vector<std::string> jobs;
  for (const Case& c : cases) {
    auto started = f.call("mirror_site", c.arguments);
    ASSERT_FALSE(started.error) << started.text;
    jobs.push_back(started["job_id"].as_string());
    auto job = f.service.get_mirror_job(jobs.back());
    ASSERT_TRUE(job);
    SCOPED_TRACE(json::serialize(json::Value(c.arguments)));
    c.check(job->options);
  }
  for (const std::string& job : jobs) {
    EXPECT_NE(f.call("mirror_status", {{"job_id", job}, {"wait_seconds", 60}})["state"].as_string(), "running");
  }

  // The unknown-field refusal lists every field name in byte order.
  auto unknown = f.call("mirror_site", {{"urls", json::Array{missing}}, {"options", json::Object{{"limit-rate", 1}}}});
  const std::string prefix = "unknown MirrorOptions field(s): limit-rate. Valid fields: ";
  ASSERT_TRUE(unknown.text.starts_with(prefix)) << unknown.text;
  std::vector<std::string> names;
  std::stringstream list(unknown.text.substr(prefix.size()));
  for (std::string name; std::getline(list, name, ',');) names.push_back(name.substr(name.front() == ' '));
  EXPECT_EQ(names.size(), 60u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// The wget options that read a local file, in every spelling the parser
// resolves to them, against a file outside any import folder: refused
// without an import folder, and outside one when it is set; nothing of the
// file reaches the answer or the job list. Clusters whose value holds an
// "i" or an "e" read no file and are not refused.
TEST(MirrorTools, EverySpellingOfAFileReadingOptionIsDecidedByWhatTheParserResolved) {
  ToolSite f;
  const fs::path secret = f.dir / "secret.txt";
  {
    std::ofstream out(secret);
    out << "https://leak.test/secret-7731\n";
  }
  const std::string url = f.server.url("/");
  const std::string path = secret.string();
  const std::vector<std::string> reading = {
      "wget -i " + path,
      "wget -i" + path,
      "wget -rki " + path,
      "wget -nvi " + path,
      "wget --input-file=" + path,
      "wget --input-file " + path,
      "wget --inp=" + path,
      "wget --input " + path,
      "wget --load-cookies=" + path + " " + url,
      "wget --load=" + path + " " + url,
      "wget --lo " + path + " " + url,
      "wget -e load_cookies=" + path + " " + url,
      "wget -eloadcookies=" + path + " " + url,
      "wget --execute=load-Cookies=" + path + " " + url,
      "wget --exec loadcookies=" + path + " " + url,
  };
  const fs::path in = f.dir / "in";
  fs::create_directories(in);
  for (const bool with_folder : {false, true}) {
    if (with_folder) {
      ASSERT_TRUE(f.service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = in.string(); }));
    }
    for (const std::string& command : reading) {
      auto refused = f.call("mirror_site", {{"wget_command", command}});
      EXPECT_TRUE(refused.error) << command << ": " << refused.text;
      const std::string expected =
          with_folder ? std::string("outside") : std::string("wget_command: files are read only from the import folder");
      EXPECT_NE(refused.text.find(expected), std::string::npos) << command << ": " << refused.text;
      EXPECT_EQ(refused.text.find("secret-7731"), std::string::npos) << command << ": " << refused.text;
    }
  }
  EXPECT_TRUE(f.service.list_mirror_jobs().empty());

  // Values that hold the letters of -i and -e are values, not options.
  const std::vector<std::string> plain = {
      "wget -np -Poutput/site " + url,
      "wget -np -Rgif,ico " + url,
      "wget -np -Dwiki.example " + url,
      "wget -np -Iimages,docs " + url,
      "wget -np '-UMozilla/5.0 (Windows NT 10.0; Win64; x64)' " + url,
      "wget -np -U 'Mozilla/5.0 (Windows NT 10.0)' -e robots=off " + url,
  };
  for (const std::string& command : plain) {
    auto started = f.call("mirror_site", {{"wget_command", command}});
    ASSERT_FALSE(started.error) << command << ": " << started.text;
    auto status = f.call("mirror_status", {{"job_id", started["job_id"].as_string()}, {"wait_seconds", 60}});
    EXPECT_EQ(status["state"].as_string(), "completed") << command << ": " << status.text;
  }
  EXPECT_EQ(f.service.list_mirror_jobs().size(), plain.size());
}

// The wget options that name files to write (the page, the log, the
// cookies), in every form the parser takes: -O is refused, the others write
// nothing at all, so no path of theirs needs a folder.
TEST(MirrorTools, WgetOptionsNamingFilesToWriteWriteNothing) {
  ToolSite f;
  const fs::path outside = f.dir / "outside";
  fs::create_directories(outside);
  const std::string url = f.server.url("/");
  auto at = [&](const char* name) { return (outside / name).string(); };
  for (const std::string& command : {"wget -O " + at("page.html") + " " + url,
                                    "wget --output-document=" + at("page.html") + " " + url}) {
    auto refused = f.call("mirror_site", {{"wget_command", command}});
    EXPECT_TRUE(refused.error);
    EXPECT_NE(refused.text.find("--output-document is not supported by the mirror downloader"), std::string::npos)
        << refused.text;
  }
  const std::string command = "wget -np -o " + at("log.txt") + " -a " + at("append.log") + " --output-file=" +
                              at("log2.txt") + " --append-output " + at("append2.log") + " --save-cookies " +
                              at("cookies.txt") + " -e logfile=" + at("log3.txt") + " -e save_cookies=" +
                              at("cookies2.txt") + " -e output_document=" + at("page.html") + " " + url;
  auto started = f.call("mirror_site", {{"wget_command", command}});
  ASSERT_FALSE(started.error) << started.text;
  std::vector<std::string> warnings;
  for (const auto& w : started["warnings"].as_array()) warnings.push_back(w.as_string());
  EXPECT_EQ(warnings, (std::vector<std::string>{"--output-file has no effect", "--append-output has no effect",
                                                "--output-file has no effect", "--append-output has no effect",
                                                "--save-cookies ignored: cookies are kept for the session only",
                                                "-e logfile: unknown or ignored wgetrc command",
                                                "-e save_cookies: unknown or ignored wgetrc command",
                                                "-e output_document: unknown or ignored wgetrc command"}));
  auto status = f.call("mirror_status", {{"job_id", started["job_id"].as_string()}, {"wait_seconds", 60}});
  EXPECT_EQ(status["state"].as_string(), "completed") << status.text;
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace quarnel::mcp
