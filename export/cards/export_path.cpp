/*
 * Turns a URL's path into a relative file name and keeps the names of one export apart. The path
 * is split at "/" first and each segment is decoded and cleaned afterwards, so an encoded slash
 * cannot add a folder. Numbering is a separate step on the finished name, and its only state is
 * the caller's ExportNames map, which must live for the whole export.
 */
#include "export/cards/export_path.h"

#include <vector>

#include "core/encoding/utf8.h"
#include "core/url/percent_encode.h"
#include "core/url/url.h"
#include "export/file_names.h"

namespace quarnel::exporting::cards {

namespace {

std::string numbered(const std::string& name, std::uint64_t n) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "-" + std::to_string(n);
  return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

}  // namespace

void sanitize_name_chars(std::string_view text, std::string& out) { out += replace_unsafe_name_chars(text, "-._"); }

std::string percent_decode_lossy(std::string_view text) { return core::percent_decode_to_utf8(text); }

std::string sanitize_path_segment(std::string_view segment) {
  std::string mapped;
  sanitize_name_chars(segment, mapped);
  const std::size_t first = mapped.find_first_not_of('_');
  // A segment of nothing but "_" comes back empty, and url_to_export_path drops it: /___/x gives
  // x.md.
  if (first == std::string::npos) return "";
  const std::size_t last = mapped.find_last_not_of('_');
  std::string_view kept = std::string_view(mapped).substr(first, last - first + 1);
  std::size_t pos = 0;
  // Steps by code points, so the limit of 80 never cuts a multi-byte character in half.
  for (int chars = 0; pos < kept.size() && chars < 80; ++chars) core::next_code_point(kept, &pos);
  std::string out(kept.substr(0, pos));
  // ".." would climb out of the folder, and "." names the folder itself.
  if (out == "." || out == "..") return "_";
  return out;
}

std::string url_to_export_path(std::string_view url, std::string_view extension) {
  std::string path = "/";
  if (auto parsed = core::Url::parse(url)) path = std::string(parsed->pathname());
  const bool folder = !path.empty() && path.back() == '/';
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) {
      std::string segment = sanitize_path_segment(percent_decode_lossy(std::string_view(path).substr(start, slash - start)));
      if (!segment.empty()) segments.push_back(std::move(segment));
    }
    start = slash + 1;
  }
  const std::string ext(extension);
  if (segments.empty()) return "index." + ext;
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) out += '/';
    out += segments[i];
  }
  return folder ? out + "/index." + ext : out + "." + ext;
}

std::string unique_export_name(ExportNames& seen, const std::string& name) {
  std::uint64_t& count = seen[name];
  const std::uint64_t before = count++;
  if (before == 0) return name;
  // Starts at the count of earlier requests. After p/x-1.md and p/x.md, a second p/x.md tries 1,
  // finds it taken and gets p/x-2.md.
  std::uint64_t n = before;
  std::string candidate = numbered(name, n);
  while (seen.count(candidate) && seen[candidate] > 0) candidate = numbered(name, ++n);
  // The next request of `name` starts after the number handed out now.
  seen[name] = std::max(seen[name], n + 1);
  // Marks the new name as taken, so a page whose own name is p/x-1.md becomes p/x-1-1.md.
  seen[candidate] += 1;
  return candidate;
}

}  // namespace quarnel::exporting::cards
