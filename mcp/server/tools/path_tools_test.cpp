// Every tool that takes a path from the caller, over the same cases: the
// path inside the folder the tool keeps to, outside it (there or not),
// through a link that leads out, through "..", and without an import folder.
// A refusal is decided from the path before anything at it is looked at, so
// an outside path that does not exist is refused as outside, never told
// apart as missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
namespace json = core::json;
using testing::ToolSite;

enum class Place { inside, inside_relative, outside, outside_missing, link_out, dot_dot, no_folder, relative_folder };

const char* place_name(Place place) {
  switch (place) {
    case Place::inside: return "inside";
    case Place::inside_relative: return "inside, relative";
    case Place::outside: return "outside";
    case Place::outside_missing: return "outside, missing";
    case Place::link_out: return "through a link leading out";
    case Place::dot_dot: return "\"..\" leading out";
    case Place::no_folder: return "no import folder set";
    case Place::relative_folder: return "an import folder kept relative";
  }
  return "";
}

bool is_refusal(const std::string& text) {
  for (const char* mark : {"outside", "may not use \"..\"", "files are read only from the import folder",
                           "not a crawl file in the crawls folder", "is not a full path"}) {
    if (text.find(mark) != std::string::npos) return true;
  }
  return false;
}

struct PathTools : ToolSite {
  fs::path in = dir / "in";
  fs::path out = dir / "out";
  fs::path exports = service.data_dir() / "exports";
  fs::path mirrors = service.data_dir() / "mirrors";
  std::string id;

  PathTools() {
    const std::string line =
        "66.249.66.1 - - [10/Mar/2025:10:00:00 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" \"Googlebot/2.1\"\n";
    for (const fs::path& folder : {in, out}) {
      dir.write(fs::relative(folder / "data.csv", dir.path()).string(), "URL,clicks\nhttps://s.test/,1\n");
      dir.write(fs::relative(folder / "access.log", dir.path()).string(), line);
      dir.write(fs::relative(folder / "list.txt", dir.path()).string(), server.url("/") + "\n");
    }
    for (const char* name : {"data.csv", "access.log", "list.txt"}) {
      fs::create_symlink(out / name, in / ("leads-out-" + std::string(name)));
    }
    fs::create_directories(exports);
    fs::create_directories(mirrors);
    fs::create_symlink(out, exports / "leads-out");
    fs::create_symlink(out, mirrors / "leads-out");
    id = hand_crawl(service.crawls_dir() / "site.quarnel", {"https://s.test/"});
    core::CrawlConfig config;
    config.start_urls = {"https://s.test/"};
    for (const fs::path& path : {out / "other.quarnel", service.crawls_dir() / "open.quarnel",
                                 service.crawls_dir() / "resume.quarnel", service.crawls_dir() / "delete.quarnel"}) {
      EXPECT_TRUE(service::testing::make_crawl_file(path, config, {{"https://s.test/"}})->close());
    }
    fs::create_symlink(out / "other.quarnel", service.crawls_dir() / "leads-out.quarnel");
  }

  void set_import_folder(std::optional<std::string> folder) {
    ASSERT_TRUE(service.modify_settings([&](service::Settings& s) { s.mcp.import_dir = folder; }));
  }
};

// The path a case names, in the folder a tool keeps to, for a file `name`
// (`out_name` outside, a link of its own name beside it).
std::string path_for(Place place, const fs::path& folder, const fs::path& outside, const std::string& name,
                     const std::string& link) {
  switch (place) {
    case Place::inside:
    case Place::no_folder: return (folder / name).string();
    case Place::inside_relative:
    case Place::relative_folder: return name;
    case Place::outside: return (outside / name).string();
    case Place::outside_missing: return (outside / ("none-" + name)).string();
    case Place::link_out: return (folder / link).string();
    case Place::dot_dot: return (folder / ".." / outside.filename() / name).string();
  }
  return "";
}

TEST(PathTools, EveryToolThatTakesAPathKeepsToItsFolder) {
  PathTools f;
  const service::testing::ScopedWorkingFolder working(f.dir.path());
  // What the outside folder holds before any tool runs (the crawl there
  // with the lock file its making left).
  const auto outside_entries = [&] {
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(f.out)) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("-wal") && !name.ends_with("-shm")) entries.push_back(name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  const std::vector<std::string> outside_before = outside_entries();
  EXPECT_EQ(outside_before, (std::vector<std::string>{"access.log", "data.csv", "list.txt", "other.quarnel",
                                                       "other.quarnel-lock"}));
  struct Tool {
    std::string name;
    std::vector<Place> places;
    std::function<json::Object(PathTools&, Place)> arguments;
  };
  const std::vector<Place> imports = {Place::inside,          Place::inside_relative, Place::outside,
                                      Place::outside_missing, Place::link_out,        Place::dot_dot,
                                      Place::no_folder,       Place::relative_folder};
  const std::vector<Place> outputs = {Place::inside,   Place::inside_relative, Place::outside,
                                      Place::link_out, Place::dot_dot};
  const std::vector<Place> crawl_files = {Place::inside, Place::outside, Place::outside_missing, Place::link_out,
                                          Place::dot_dot};
  const auto import_path = [](PathTools& t, Place place, const std::string& name) {
    return path_for(place, t.in, t.out, name, "leads-out-" + name);
  };
  const auto output_path = [](PathTools& t, const fs::path& folder, Place place, const std::string& name) {
    return place == Place::link_out ? (folder / "leads-out" / name).string() : path_for(place, folder, t.out, name, "");
  };
  const auto crawl_path = [](PathTools& t, Place place, const std::string& name) {
    if (place == Place::outside) return (t.out / "other.quarnel").string();
    return path_for(place, t.service.crawls_dir(), t.out, name, "leads-out.quarnel");
  };
  const std::vector<Tool> tools = {
      {"import_data", imports,
       [&](PathTools& t, Place p) { return json::Object{{"crawl_id", t.id}, {"path", import_path(t, p, "data.csv")}}; }},
      {"import_logs", imports,
       [&](PathTools& t, Place p) {
         return json::Object{{"crawl_id", t.id}, {"paths", json::Array{import_path(t, p, "access.log")}}};
       }},
      {"start_crawl", imports,
       [&](PathTools&, Place p) { return json::Object{{"list_file", import_path(f, p, "list.txt")}}; }},
      {"mirror_site (wget -i)", imports,
       [&](PathTools&, Place p) {
         return json::Object{{"wget_command", "wget -i " + import_path(f, p, "list.txt")}};
       }},
      {"export", outputs,
       [&](PathTools& t, Place p) {
         return json::Object{{"crawl_id", t.id}, {"tab", "internal"}, {"path", output_path(t, t.exports, p, "x.csv")}};
       }},
      {"bulk_export", outputs,
       [&](PathTools& t, Place p) {
         return json::Object{
             {"crawl_id", t.id}, {"which", "extracted_text"}, {"path", output_path(t, t.exports, p, "bulk.csv")}};
       }},
      {"report", outputs,
       [&](PathTools& t, Place p) {
         return json::Object{
             {"crawl_id", t.id}, {"report", "crawl_summary"}, {"dir", output_path(t, t.exports, p, "report")}};
       }},
      {"generate_sitemap", outputs,
       [&](PathTools& t, Place p) {
         return json::Object{{"crawl_id", t.id}, {"dir", output_path(t, t.exports, p, "sitemap")}};
       }},
      {"mirror_site (directory)", outputs,
       [&](PathTools& t, Place p) {
         return json::Object{{"urls", json::Array{t.server.url("/")}}, {"directory", output_path(t, t.mirrors, p, "m")}};
       }},
      {"open_crawl", crawl_files,
       [&](PathTools& t, Place p) { return json::Object{{"path", crawl_path(t, p, "open.quarnel")}}; }},
      {"resume_crawl", crawl_files,
       [&](PathTools& t, Place p) { return json::Object{{"path", crawl_path(t, p, "resume.quarnel")}}; }},
      {"delete_crawl", crawl_files,
       [&](PathTools& t, Place p) {
         return json::Object{{"path", crawl_path(t, p, "delete.quarnel")}, {"confirm", true}};
       }},
  };
  for (const Tool& tool : tools) {
    for (Place place : tool.places) {
      SCOPED_TRACE(tool.name + ", " + place_name(place));
      // A folder kept relative (by an older version) would be the server's
      // working folder's, where the same name holds a file too.
      f.set_import_folder(place == Place::no_folder         ? std::nullopt
                          : place == Place::relative_folder ? std::optional<std::string>("in")
                                                            : std::optional<std::string>(f.in.string()));
      const std::string name = tool.name.substr(0, tool.name.find(' '));
      auto result = f.call(name, tool.arguments(f, place));
      const bool inside = place == Place::inside || place == Place::inside_relative;
      if (inside) {
        EXPECT_FALSE(is_refusal(result.text)) << result.text;
      } else {
        EXPECT_TRUE(result.error);
        EXPECT_TRUE(is_refusal(result.text)) << result.text;
        EXPECT_EQ(result.text.find("does not exist"), std::string::npos) << result.text;
      }
    }
  }
  // Nothing was written outside: the other crawl is still there, and the
  // outside folder holds only what the test put there (the listing of the
  // crawls folder reads the crawl its link leads to, with its log and index).
  EXPECT_TRUE(fs::exists(f.out / "other.quarnel"));
  EXPECT_EQ(outside_entries(), outside_before);
  for (const auto& job : f.service.list_mirror_jobs()) {
    (void)f.service.cancel_mirror_job(job.id);
    (void)f.run(f.service.wait_mirror_job(job.id));
  }
}

// A tool that writes its files into the folder `dir` names makes no folder
// whose name says it is a compressed file.
TEST(PathTools, NoFolderIsMadeUnderACompressedName) {
  PathTools f;
  for (const char* tool : {"report", "generate_sitemap"}) {
    const std::string dir = (f.exports / "x.csv.gz").string();
    json::Object arguments{{"crawl_id", f.id}, {"dir", dir}};
    if (std::string_view(tool) == "report") arguments.insert_or_assign("report", "crawl_summary");
    auto result = f.call(tool, std::move(arguments));
    EXPECT_TRUE(result.error) << tool;
    EXPECT_EQ(result.text, std::string(tool) + " writes its files into the folder `dir` names, and 'x.csv.gz' says .gz: no "
                                               "folder of that name is made; name it without .gz")
        << tool;
    EXPECT_FALSE(fs::exists(dir)) << tool;
  }
}

}  // namespace
}  // namespace quarnel::mcp
