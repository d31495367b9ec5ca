// wget -x downloads the URLs of the local-path table from a loopback server;
// the names it saves equal url_to_local_path's, except the differences
// listed below, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mirror/links.h"
#include "mirror/paths.h"
#include "testing/fixture_server.h"
#include "testing/oracle.h"
#include "testing/temp_dir.h"

namespace quarnel::mirror {
namespace {

using R = RestrictFileNames;
using Names = std::vector<std::string>;

// One wget run beside the settings that should give the same names. wget_args and config state the
// same options twice, once for each side, and nothing checks that they agree, so a new row has to
// set both.
struct Row {
  Names paths;  // path and query of each URL, in download order
  std::vector<std::string> wget_args;
  PathConfig config;
  // Goes together with -E in wget_args: the flag applies apply_adjust_extension to our names,
  // while wget learns of it only from its argument.
  bool adjust_extension = false;
  // Where wget's names differ on purpose: its names and why.
  Names wget_names;
  // Also picks the check. Null: both sides must give equal names and wget_names is not read. Set:
  // wget must give exactly wget_names, and ours must differ from them.
  const char* reason = nullptr;
};

PathConfig mode(R restrict) {
  PathConfig c;
  c.restrict = restrict;
  return c;
}

// A row where wget writes the same names.
Row agreed(Names paths, std::vector<std::string> wget_args, PathConfig config, bool adjust_extension = false) {
  return Row{std::move(paths), std::move(wget_args), std::move(config), adjust_extension, {}, nullptr};
}

// The rows with a reason write HOST, or HOSTW under the windows rule, for the host directory,
// because the server's address is known only once it runs; the test puts the real name in.
std::vector<Row> rows() {
  PathConfig no_host = mode(R::unix);
  no_host.no_host_directories = true;
  PathConfig flat = mode(R::unix);
  flat.no_directories = true;
  PathConfig cut1 = mode(R::unix);
  cut1.cut_dirs = 1;
  PathConfig cut5 = mode(R::unix);
  // More than the two directories of /a/b/page.html, so the row covers a cut that runs past the
  // end of the path.
  cut5.cut_dirs = 5;
  PathConfig htm = mode(R::unix);
  htm.default_page = "default.htm";
  // 305 characters with the extension at the very end, so a cut from the right loses it: the name
  // listed for wget is 236 times 'a' with no .html.
  const std::string long_name = std::string(300, 'a') + ".html";
  return {
      agreed({"/a/b/page.html"}, {}, mode(R::unix)),
      agreed({"/a/b/page.html"}, {"-nH"}, no_host),
      agreed({"/a/b/page.html"}, {"--cut-dirs=1"}, cut1),
      agreed({"/a/b/page.html"}, {"--cut-dirs=5"}, cut5),
      agreed({"/a/b/page.html"}, {"-nd"}, flat),
      agreed({"/"}, {}, mode(R::unix)),
      agreed({"/docs/"}, {"--default-page=default.htm"}, htm),
      agreed({"/x"}, {"--restrict-file-names=windows"}, mode(R::windows)),
      agreed({"/list?page=2"}, {}, mode(R::unix)),
      agreed({"/list?page=2"}, {"--restrict-file-names=windows"}, mode(R::windows)),
      agreed({"/a%20b/c%3Fd"}, {}, mode(R::unix)),
      agreed({"/x%2Fy"}, {}, mode(R::unix)),
      agreed({"/a//b/"}, {}, mode(R::unix)),
      agreed({"/caf%C3%A9"}, {"--restrict-file-names=ascii"}, mode(R::ascii)),
      agreed({"/caf%C3%A9"}, {}, mode(R::unix)),
      agreed({"/Docs/README.TXT"}, {"--restrict-file-names=lowercase"}, mode(R::lowercase)),
      agreed({"/Docs/README.TXT"}, {"--restrict-file-names=uppercase"}, mode(R::uppercase)),
      agreed({"/a%09b"}, {}, mode(R::unix)),
      agreed({"/a%09b"}, {"--restrict-file-names=nocontrol"}, mode(R::nocontrol)),
      agreed({"/about"}, {"-E"}, mode(R::unix), true),
      agreed({"/INDEX.HTM"}, {"-E"}, mode(R::unix), true),
      agreed({"/style.php?css"}, {"-E"}, mode(R::unix), true),
      agreed({"/list.page?page=2"}, {"-E"}, mode(R::unix), true),
      {{"/list?"},
       {},
       mode(R::unix),
       false,
       {"HOST/list?"},
       "an empty query is written as _ so that no name ends in its separator"},
      {{"/list?"},
       {"--restrict-file-names=windows"},
       mode(R::windows),
       false,
       {"HOSTW/list@"},
       "an empty query is written as _ so that no name ends in its separator"},
      {{"/a%20b/c%3Fd"},
       {"--restrict-file-names=windows"},
       mode(R::windows),
       false,
       {"HOSTW/a b/c%3Fd"},
       "the windows rule turns '?' inside a name into '@', wget writes %3F"},
      {{"/a%3Ab%22c"},
       {"--restrict-file-names=windows"},
       mode(R::windows),
       false,
       {"HOSTW/a%3Ab%22c"},
       "the windows rule turns ':' inside a name into '+', wget writes %3A"},
      {{"/con.txt"},
       {"--restrict-file-names=windows"},
       mode(R::windows),
       false,
       {"HOSTW/con.txt"},
       "reserved Windows device names get a '_' in front; wget keeps them"},
      {{"/a%20"},
       {"--restrict-file-names=windows"},
       mode(R::windows),
       false,
       {"HOSTW/a "},
       "a trailing space (or dot), which Windows drops, is written as %20 (%2E)"},
      {{"/" + long_name},
       {},
       mode(R::unix),
       false,
       {"HOST/" + std::string(236, 'a')},
       "a name longer than max_name_length keeps its extension after a hash tag; wget cuts it "
       "at its own limit"},
      {{"/Page.html", "/page.html", "/PAGE.html"},
       {},
       mode(R::unix),
       false,
       {"HOST/PAGE.html", "HOST/Page.html", "HOST/page.html"},
       "names that differ only in case are kept apart (~1, ~2) so the copy survives a "
       "case-insensitive file system"},
      {{"/docs", "/docs/a.html"},
       {},
       mode(R::unix),
       false,
       {"HOST/docs/a.html"},
       "a folder that a file already occupies becomes docs_; wget deletes the earlier file"},
      {{"/docs/a.html", "/docs"},
       {},
       mode(R::unix),
       false,
       {"HOST/docs/a.html"},
       "a file whose name a folder holds becomes docs~1; wget cannot save it"},
  };
}

// Both the server's answer and our own side of the test call this, so wget and detect_file_kind
// judge a URL by the same type. The match is case-sensitive and covers the query: /INDEX.HTM is
// found by "HTM", /list.page?page=2 by its start, while /list?page=2 stays text/plain.
std::string content_type_for(std::string_view path) {
  if (path.starts_with("/style")) return "text/css";
  if (path.find("html") != std::string_view::npos || path.find("HTM") != std::string_view::npos ||
      path.starts_with("/about") || path.starts_with("/list.page")) {
    return "text/html";
  }
  return "text/plain";
}

// The files below `folder`, relative to it and with forward slashes, the form the expected names
// have. Directories are left out, so an empty one does not show. A folder that does not exist
// throws.
Names saved_files(const std::filesystem::path& folder) {
  Names names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    }
  }
  // Directory iteration has no set order, and the vectors are compared element by element.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WgetLocalPaths, NamesMatchWgetsDownloadExceptTheListedDifferences) {
  QUARNEL_NEEDS_ORACLE(testing::program_available("wget"), "wget", testing::apt_install("wget"));
  testing::FixtureServer server;
  // Every path gets the same small body; only the Content-Type varies, which is what wget's -E
  // goes by.
  server.set_fallback([](const testing::Request& request) {
    return testing::Response::text(200, "<html><body>x</body></html>",
                                   content_type_for(request.target));
  });
  const std::string host = server.base_url().substr(std::string_view("http://").size());
  std::string host_windows = host;
  std::replace(host_windows.begin(), host_windows.end(), ':', '+');
  testing::TempDir tmp;
  int index = 0;
  for (const Row& row : rows()) {
    SCOPED_TRACE(::testing::PrintToString(row.paths) + " " +
                 ::testing::PrintToString(row.wget_args));
    // A folder of its own for each row, so that files saved by an earlier row are not counted.
    const std::filesystem::path folder = tmp / std::to_string(index++);
    std::vector<std::string> argv = {"wget", "-q", "-x", "-P", folder.string()};
    argv.insert(argv.end(), row.wget_args.begin(), row.wget_args.end());
    // New for each row but shared by the row's paths: a clash is seen between /docs and
    // /docs/a.html of one row, not between two rows that save the same page.
    PathRegistry registry;
    Names ours;
    for (const std::string& path : row.paths) {
      argv.push_back(server.url(path));
      auto url = core::Url::parse(server.url(path));
      // Guards the dereference below. A failure here ends the whole test, so later rows do not
      // run, unlike the EXPECT checks.
      ASSERT_TRUE(url);
      std::string local = url_to_local_path(row.config, *url);
      if (row.adjust_extension) {
        local = apply_adjust_extension(local,
                                       detect_file_kind(content_type_for(path), url->pathname()));
      }
      // Must follow the download order, since the registry answers by what came before: /docs
      // first makes the folder docs_, /docs/a.html first makes the file docs~1.
      ours.push_back(build_local_path(registry, local, url->href()));
    }
    std::sort(ours.begin(), ours.end());
    // wget exits non-zero when one of several downloads could not be saved.
    (void)testing::run_program(argv);
    const Names wget = saved_files(folder);
    if (!row.reason) {
      EXPECT_EQ(ours, wget);
      continue;
    }
    Names listed;
    for (std::string name : row.wget_names) {
      if (name.starts_with("HOSTW/")) name = host_windows + name.substr(5);
      if (name.starts_with("HOST/")) name = host + name.substr(4);
      listed.push_back(name);
    }
    std::sort(listed.begin(), listed.end());
    // Two checks keep a listed difference true: this one fails when wget's names change, the next
    // when ours come to equal them and the row belongs among the agreed ones.
    EXPECT_EQ(wget, listed) << "wget's names changed; the listed difference is stale";
    EXPECT_NE(ours, wget) << "no difference any more: " << row.reason;
  }
}

}  // namespace
}  // namespace quarnel::mirror
