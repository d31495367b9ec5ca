/*
 * Collects links from saved pages and style sheets with regular expressions and checks that each
 * local one names a file on disk. A link is first filtered (empty, fragment, absolute), then cut
 * at its query or fragment, decoded, and resolved against the folder of the file that holds it.
 */
#include "testing/offline_links.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace quarnel::testing {

namespace fs = std::filesystem;

namespace {

// Gives the first capture group of each match, so a pattern must have one. The iterator points
// into the local copy, which has to outlive the loop.
std::vector<std::string> matches(std::string_view text, const std::regex& pattern) {
  std::vector<std::string> out;
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// "mailto:x" counts as absolute; "a/b:c" does not, since a slash cannot be part of a scheme, and
// neither does "//host/x".
bool absolute(const std::string& link) {
  static const std::regex scheme(R"(^[A-Za-z][A-Za-z0-9+.-]*:)");
  return std::regex_search(link, scheme);
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be there: "a%20b" becomes "a b", while "%zz" or a final "%2" stays as
    // written.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> page_links(std::string_view html) {
  static const std::regex link(R"re((?:href|src)\s*=\s*["']([^"']*)["'])re", std::regex::icase);
  return matches(html, link);
}

std::vector<std::string> dangling_offline_links(const fs::path& root) {
  static const std::regex css_url(R"re(url\(\s*["']?([^"')]*)["']?\s*\))re", std::regex::icase);
  std::vector<std::string> out;
  // The iteration order is unspecified, and so is the order of the results.
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || e.path().string().find("hts-cache") != std::string::npos) continue;
    const std::string name = e.path().filename().string();
    std::vector<std::string> links;
    if (name.ends_with(".html") || name.ends_with(".htm")) {
      links = page_links(read_all(e.path()));
    } else if (name.ends_with(".css")) {
      links = matches(read_all(e.path()), css_url);
    } else {
      continue;
    }
    for (const std::string& link : links) {
      if (link.empty() || link.starts_with("#") || absolute(link)) continue;
      // A browser opening a saved file drops the query and the fragment.
      const std::string file = percent_decoded(link.substr(0, link.find_first_of("?#")));
      if (file.empty()) continue;  // the page itself
      // A leading slash would point at the root of the file system rather than of the saved site,
      // so it is reported without a look at the disk.
      if (file.front() == '/' || !fs::is_regular_file(e.path().parent_path() / file)) {
        out.push_back(fs::relative(e.path(), root).generic_string() + " -> " + link);
      }
    }
  }
  return out;
}

}  // namespace quarnel::testing
