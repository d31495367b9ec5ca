#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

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
      // Files the command would read: refused without an import folder.
      {{{"wget_command", "wget -i list.txt"}}, "wget_command: files are read only from the import folder"},
      {{{"wget_command", "wget --load-cookies=c.txt https://x.test/"}}, "wget_command: files are read only"},
      {{{"wget_command", "wget -e input=list.txt"}}, "wget_command: files are read only"},
  };
  for (const Case& c : refusals) {
    auto refused = f.call("mirror_site", c.arguments);
    EXPECT_TRUE(refused.error) << refused.text;
    EXPECT_TRUE(refused.text.starts_with(c.text)) << refused.text;
  }
  EXPECT_TRUE(f.service.list_mirror_jobs().empty());

  // The output folder of a remote caller stays in the mirrors folder.
  auto outside = f.call("mirror_site", {{"urls", json::Array{f.server.url("/")}}, {"directory", (f.dir / "out").string()}});
  EXPECT_TRUE(outside.error) << outside.text;
  EXPECT_FALSE(fs::exists(f.dir / "out"));

  auto started = f.call("mirror_site", {{"wget_command", "wget -e robots=off -np " + f.server.url("/")}});
  ASSERT_FALSE(started.error) << started.text;
  const std::string id = started["job_id"].as_string();
  EXPECT_EQ(started.answer.as_object().find("next")->as_string(), "mirror_status {job_id, wait_seconds: 30}");
  EXPECT_TRUE(started["output_dir"].as_string().starts_with((f.service.data_dir() / "mirrors").string()));
  auto status = f.call("mirror_status", {{"job_id", " " + id + " "}, {"wait_seconds", 60}});
  ASSERT_FALSE(status.error) << status.text;
  EXPECT_EQ(status["state"].as_string(), "completed");
  EXPECT_FALSE(status.has("hint"));
  EXPECT_GT(status["files"].as_unsigned(), 0u);
  EXPECT_TRUE(status.has("report"));
  EXPECT_EQ(f.call("list_mirrors")["total"].as_unsigned(), 1u);
  EXPECT_EQ(f.call("cancel_mirror", {{"job_id", id}}).text,
            "conflict: mirror job '" + id + "' is not running." + testing::kConflictHint);
  EXPECT_TRUE(f.call("mirror_status", {{"job_id", "nope"}}).text.starts_with("not found: mirror job 'nope' does not exist."));
}

}  // namespace
}  // namespace quarnel::mcp
