// The third-party notices as the build generates them, read against the
// built programs themselves: every Debian package whose shared library
// either program loads is listed, with the copyright holders its copyright
// file names, and no package is listed that neither links; the layout's
// headings, counts and pointers to the standard texts hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/screens/settings/about_texts.h"
#include "core/json/json.h"
#include "testing/oracle.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
    out.push_back(text.substr(from, end - from));
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  s.erase(s.find_last_not_of(" \t") + 1);
  return s;
}

// The owners of files as dpkg records them, asked in one call (a merged
// /usr may record a file under /lib or /usr/lib only).
std::map<std::string, std::string> packages_of(const std::set<std::string>& paths) {
  std::map<std::string, std::vector<std::string>> candidates;
  std::vector<std::string> argv{"dpkg", "-S"};
  for (const std::string& path : paths) {
    std::vector<std::string>& names = candidates[path];
    names = {path, fs::canonical(path).string()};
    for (const std::string& c : std::vector<std::string>(names)) {
      if (c.starts_with("/usr/lib/")) names.push_back(c.substr(4));
      if (c.starts_with("/lib/")) names.push_back("/usr" + c);
    }
    argv.insert(argv.end(), names.begin(), names.end());
  }
  auto run = testing::run_program(argv);
  EXPECT_TRUE(run) << (run ? "" : run.error());
  std::map<std::string, std::string> owner_of;
  std::istringstream in(run ? run->output : std::string());
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(": ");
    if (line.starts_with("diversion ") || colon == std::string::npos) continue;
    owner_of.emplace(line.substr(colon + 2), line.substr(0, line.find_first_of(":,")));
  }
  std::map<std::string, std::string> out;
  for (const auto& [path, names] : candidates) {
    for (const std::string& name : names) {
      if (owner_of.contains(name)) {
        out[path] = owner_of[name];
        break;
      }
    }
    EXPECT_TRUE(out.contains(path)) << "no package holds " << path;
  }
  return out;
}

std::string package_of(const std::string& path) { return packages_of({path})[path]; }

// The packages of the shared libraries `binary` needs: readelf's NEEDED
// entries at the paths the loader gives them.
std::set<std::string> linked_packages(const std::string& binary) {
  const std::string dynamic = testing::oracle_output({"readelf", "-d", "-W", binary});
  const std::string loaded = testing::oracle_output({"ldd", binary});
  std::map<std::string, std::string> path_of;
  std::istringstream in(loaded);
  for (std::string line; std::getline(in, line);) {
    static const std::regex arrow(R"(^\s*(\S+) => (/\S+))");
    static const std::regex bare(R"(^\s*(/\S+))");
    std::smatch m;
    if (std::regex_search(line, m, arrow)) path_of[m[1]] = m[2];
    else if (std::regex_search(line, m, bare)) path_of[fs::path(m[1].str()).filename().string()] = m[1];
  }
  std::set<std::string> paths;
  static const std::regex needed(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  for (auto it = std::sregex_iterator(dynamic.begin(), dynamic.end(), needed); it != std::sregex_iterator(); ++it) {
    const std::string soname = (*it)[1];
    // A sanitizer build's own runtime is not part of what ships.
    static const std::regex sanitizer(R"(^lib(asan|ubsan|tsan|lsan|hwasan)\.so)");
    if (std::regex_search(soname, sanitizer)) continue;
    EXPECT_TRUE(path_of.contains(soname)) << binary << " needs " << soname;
    if (path_of.contains(soname)) paths.insert(path_of[soname]);
  }
  std::set<std::string> packages;
  for (const auto& [path, package] : packages_of(paths)) packages.insert(package);
  EXPECT_FALSE(packages.empty()) << binary;
  return packages;
}

std::string package_version(const std::string& package) {
  return testing::oracle_output({"dpkg-query", "-W", "-f", "${Version}", package});
}

// Who the package's copyright file names: the "Files: *" stanza's
// Copyright lines of a machine-readable file, else its first line.
std::vector<std::string> holders_of(const std::string& package) {
  const std::string text = read_file(fs::path("/usr/share/doc") / package / "copyright");
  EXPECT_FALSE(text.empty()) << package;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  if (line.find("copyright-format") == std::string::npos) return {trimmed(line)};
  std::vector<std::string> holders;
  bool star = false, copyright = false;
  for (; std::getline(in, line);) {
    if (trimmed(line).empty()) {
      if (star && !holders.empty()) break;
      star = copyright = false;
      continue;
    }
    if (line.starts_with("Files:")) star = trimmed(line.substr(6)).starts_with("*");
    const bool continued = line[0] == ' ' || line[0] == '\t';
    if (!continued) copyright = star && line.starts_with("Copyright:");
    if (!copyright) continue;
    std::string holder = trimmed(continued ? line : line.substr(10));
    for (const char* mark : {"Copyright", "copyright", "(c)", "(C)", "\xC2\xA9"}) {
      if (holder.starts_with(mark)) holder = trimmed(holder.substr(std::string_view(mark).size()));
    }
    if (!holder.empty()) holders.push_back(holder);
  }
  EXPECT_FALSE(holders.empty()) << package;
  return holders;
}

std::string npm_version(const fs::path& folder) {
  auto manifest = core::json::parse(read_file(folder / "package.json"));
  EXPECT_TRUE(manifest) << folder;
  if (!manifest) return {};
  return manifest->as_object().find("version")->as_string();
}

struct Layout {
  std::vector<std::string> lines;
  std::vector<std::string> bundled;  // "name version"
  std::vector<std::string> rows;     // package names
  std::map<std::string, int> applies;  // "name version" -> blocks naming it
  std::vector<std::string> pointers;  // standard texts pointed to
  std::vector<std::string> standard_sections;
};

std::size_t heading_at(const std::vector<std::string>& lines, const std::string& title, char mark) {
  const auto at = std::find(lines.begin(), lines.end(), title);
  EXPECT_NE(at, lines.end()) << title;
  if (at == lines.end() || at + 1 == lines.end()) return lines.size();
  EXPECT_EQ(*(at + 1), std::string(title.size(), mark)) << title;
  return static_cast<std::size_t>(at - lines.begin());
}

Layout read_layout(const std::string& text) {
  Layout out;
  out.lines = lines_of(text);
  const auto& lines = out.lines;
  const std::size_t bundled = heading_at(lines, "Bundled files", '-');
  std::size_t i = bundled + 3;
  for (; i < lines.size() && !lines[i].starts_with("Linked library packages ("); ++i) {
    if (!lines[i].empty() && lines[i][0] != ' ') out.bundled.push_back(lines[i]);
  }
  const std::string heading = i < lines.size() ? lines[i] : std::string();
  const std::size_t rows = heading_at(lines, heading, '-');
  for (i = rows + 3; i < lines.size() && !lines[i].empty(); ++i) {
    // Name and version padded to 45 characters, then the licence.
    const std::string& row = lines[i];
    const std::size_t name_end = row.find(' ');
    const std::size_t version_end = row.find(' ', name_end + 1);
    out.rows.push_back(row.substr(0, name_end));
    EXPECT_TRUE(version_end >= 45 || (version_end < 45 && row.size() > 45 && row[44] == ' ' && row[45] != ' '))
        << row;
  }
  EXPECT_EQ(heading, "Linked library packages (" + std::to_string(out.rows.size()) + ")");
  const std::size_t texts = heading_at(lines, "Licence texts", '=');
  EXPECT_TRUE(lines[texts - 1].empty() && lines[texts - 2].empty());
  const std::string rule(78, '-');
  static const std::regex pointer(R"(\[The (.+?) is given once at the end of this file\.\])");
  for (i = texts + 2; i < lines.size(); ++i) {
    for (auto m = std::sregex_iterator(lines[i].begin(), lines[i].end(), pointer); m != std::sregex_iterator(); ++m) {
      out.pointers.push_back((*m)[1]);
    }
    if (lines[i] != rule || i + 2 >= lines.size()) continue;
    if (lines[i + 1].starts_with("Applies to: ")) {
      std::string names = lines[i + 1].substr(12);
      std::size_t j = i + 2;
      for (; j < lines.size() && lines[j].starts_with(std::string(12, ' ')); ++j) names += " " + lines[j].substr(12);
      EXPECT_EQ(lines[j], rule);
      EXPECT_TRUE(lines[i - 1].empty() && lines[i - 2].empty()) << "before the block at line " << i;
      for (std::size_t from = 0; from < names.size();) {
        const std::size_t comma = names.find(", ", from);
        ++out.applies[names.substr(from, comma - from)];
        from = comma == std::string::npos ? names.size() : comma + 2;
      }
      i = j;
    } else if (lines[i + 2] == rule) {
      out.standard_sections.push_back(lines[i + 1]);
      i += 2;
    }
  }
  return out;
}

TEST(ThirdPartyNotices, ListWhatTheProgramsLinkWithTheirHolders) {
  const std::string& text = notices_text();
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a line ends without CR at " << at;
  }
  const Layout layout = read_layout(text);
  ASSERT_GE(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0], "Quarnel - third-party software notices");
  EXPECT_EQ(layout.lines[1], std::string(38, '='));
  EXPECT_NE(text.find("\r\nThis file is generated when Quarnel is built and is not edited by hand.\r\n"),
            std::string::npos);

  std::set<std::string> linked = linked_packages(QUARNEL_BINARY);
  for (const std::string& p : linked_packages(QUARNEL_CLI_BINARY)) linked.insert(p);
  // The desktop program's Qt libraries, the console program's allocator and
  // compression, and Boost's headers: each is where it belongs.
  std::vector<const char*> where_they_belong = {"libqt6widgets6", "libdeflate0", "libzstd1"};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  where_they_belong.push_back("libjemalloc2");  // sanitizer builds keep their runtime's allocator
#endif
  for (const char* p : where_they_belong) EXPECT_TRUE(linked.contains(p)) << p;
  std::set<std::string> expected = linked;
  expected.insert(package_of(QUARNEL_NOTICES_HEADER));
  EXPECT_TRUE(std::is_sorted(layout.rows.begin(), layout.rows.end()));
  EXPECT_EQ(std::set<std::string>(layout.rows.begin(), layout.rows.end()), expected);
  EXPECT_EQ(layout.rows.size(), expected.size());
  EXPECT_EQ(std::count(layout.rows.begin(), layout.rows.end(), "libmd4c0"), 0);  // Qt's own need, not ours

  for (const std::string& package : expected) {
    const std::string named = package + " " + package_version(package);
    EXPECT_EQ(layout.applies.count(named), 1u) << named << " has no licence text";
    if (layout.applies.contains(named)) {
      EXPECT_EQ(layout.applies.at(named), 1) << named;
    }
    for (const std::string& holder : holders_of(package)) {
      EXPECT_NE(text.find(holder), std::string::npos) << package << ": " << holder;
    }
  }

  const std::vector<std::string> bundled = {
      "axe-core " + npm_version(QUARNEL_AXE_CORE_DIR), "lucide-static " + npm_version(QUARNEL_LUCIDE_DIR),
      package_of(QUARNEL_EN_US_DIC) + " " + package_version(package_of(QUARNEL_EN_US_DIC)),
      package_of(QUARNEL_EN_GB_DIC) + " " + package_version(package_of(QUARNEL_EN_GB_DIC))};
  EXPECT_EQ(layout.bundled, bundled);
  for (const std::string& b : bundled) EXPECT_EQ(layout.applies.count(b), 1u) << b << " has no licence text";
  EXPECT_EQ(layout.applies.size(), expected.size() + bundled.size());
  // What the npm packages ship themselves.
  EXPECT_NE(text.find("ISC License"), std::string::npos);
  EXPECT_NE(text.find("Copyright (c) 2021 Lea Verou, Chris Lilley"), std::string::npos);  // axe-core's third parties

  // Each long standard text stands once at the end, and only when a block points to it.
  ASSERT_FALSE(layout.standard_sections.empty());
  EXPECT_TRUE(std::find(layout.standard_sections.begin(), layout.standard_sections.end(),
                        "Apache License, Version 2.0") != layout.standard_sections.end());
  EXPECT_EQ(std::set<std::string>(layout.standard_sections.begin(), layout.standard_sections.end()).size(),
            layout.standard_sections.size());
  EXPECT_EQ(std::set<std::string>(layout.pointers.begin(), layout.pointers.end()),
            std::set<std::string>(layout.standard_sections.begin(), layout.standard_sections.end()));
  // A copyright file's mention of the system's copy of a text given here
  // points here instead; only the mentions of texts no listed part is
  // under (a GCC file's word on its documentation's licence) stay.
  static const std::regex system_copy(R"(/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+]))");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), system_copy); m != std::sregex_iterator(); ++m) {
    const std::string file = (*m)[1];
    EXPECT_TRUE(file == "GFDL-1.2" || file == "Artistic") << file << " is mentioned at " << m->position();
  }
}

}  // namespace
}  // namespace quarnel::app::screens
