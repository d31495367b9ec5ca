/*
 * Turns the raw text and paths of a tool call into values a handler can use, or into the message
 * that ends the call. default_export_path carries the longest chain: a blank path gets a name
 * built by file_name_safe, any other goes through confined_output_path, which judges it first by
 * its text and then by where links on disk lead. add_log_file works on state its caller keeps, the
 * list and the running total, which go in again with each further file. It also answers the other
 * way round from the Checked functions: a string is the refusal, nullopt means carry on.
 */
#include "mcp/server/tool_checks.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

#include "core/encoding/utf8.h"
#include "core/fs/opened_file.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"

namespace quarnel::mcp {

namespace fs = std::filesystem;

namespace {

using core::fs::lies_inside;

// Reads whole code points, so a letter of several bytes stays intact. A dot becomes "-" too:
// "page_titles.missing" gives "page_titles-missing", and no second extension can come from an item
// id.
std::string file_name_safe(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::next_code_point(text, &pos);
    if (c == '_' || u_isalnum(static_cast<UChar32>(c))) {
      core::append_utf8(c, out);
    } else {
      out += '-';
    }
  }
  return out;
}

}  // namespace

Checked<std::string> normalize_start_url(std::string_view text) { return core::url_utils::start_url_as_typed(text); }

// Judges the name alone, by what follows the last dot: "d.log.gz" counts as gz, "access.log.1"
// fails on "1", and ".log" has no extension because its dot comes first.
bool is_log_file(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return false;
  const std::string lower = core::text::ascii_lower(extension);
  return lower == "log" || lower == "txt" || lower == "gz";
}

std::optional<std::string> add_log_file(const fs::path& path, std::uint64_t size, std::vector<fs::path>& files,
                                        std::uint64_t& total) {
  // Compared component by component, without touching the disk: "a//b" equals "a/b", while "./a"
  // and "a" stay two files.
  const auto same = [&](const fs::path& listed) {
    return std::equal(listed.begin(), listed.end(), path.begin(), path.end());
  };
  if (std::any_of(files.begin(), files.end(), same)) return std::nullopt;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Sticks at the maximum instead of wrapping; a wrapped sum would be small and pass the limit
  // below.
  total = size > max - total ? max : total + size;
  if (total > kMaxLogBytes) {
    return std::string(
        "the log files add up to more than 2 GB: one import accepts at most 2 GB of files, so split them into "
        "separate imports");
  }
  files.push_back(path);
  return std::nullopt;
}

Checked<store::BotHitFilter> parse_bot_hits_filter(const std::optional<std::string>& text) {
  using store::BotHitFilter;
  if (!text) return BotHitFilter::all;
  const std::string name = core::text::ascii_lower(core::text::trim_white_space(*text));
  if (name.empty()) return BotHitFilter::all;
  struct Names {
    BotHitFilter filter;
    std::vector<std::string_view> names;
  };
  // Input is lower-cased before the lookup, so a name added here must be lower case or it can
  // never match.
  static const std::vector<Names> table = {
      {BotHitFilter::all, {"all", "logs.all"}},
      {BotHitFilter::ai, {"ai", "hit_by_ai", "hit_by_ai_bots"}},
      {BotHitFilter::search, {"search", "hit_by_search", "hit_by_search_bots"}},
      {BotHitFilter::not_in_crawl, {"not_in_crawl", "hit_not_in_crawl", "logs.hit_not_in_crawl"}},
      {BotHitFilter::never_hit, {"never_hit", "indexable_never_hit", "logs.indexable_never_hit"}},
      {BotHitFilter::bot_error, {"bot_error", "logs.bot_error", "bot_got_an_error"}},
      {BotHitFilter::bot_redirect, {"redirect", "bot_redirect", "bot_got_a_redirect"}},
      {BotHitFilter::hit_not_indexable, {"hit_not_indexable", "hit_but_not_indexable"}},
      {BotHitFilter::hit_despite_robots, {"hit_despite_robots", "logs.hit_despite_robots"}},
  };
  for (const Names& entry : table) {
    if (std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) return entry.filter;
  }
  return core::fail("unknown Bot hits filter '" + name +
                    "'. Use logs.all, logs.bot_error, logs.hit_not_in_crawl, logs.hit_despite_robots, "
                    "logs.indexable_never_hit, hit_by_ai, hit_by_search, bot_redirect or hit_not_indexable");
}

// `given` must not be empty, since its first character is read; default_export_path passes only
// trimmed, non-blank text.
Checked<fs::path> confined_output_path(const fs::path& folder, std::string_view what, std::string_view given) {
  const fs::path path(given);
  auto refuse = [&](std::string_view why) {
    return core::fail(std::string(what) + ": " + std::string(given) + " " + std::string(why) + " " +
                      folder.string() + ": give a path inside it, or leave it out for the default");
  };
  // Must look at the path as given: lexically_normal below would fold ".." away.
  for (const fs::path& part : path) {
    if (part == "..") return refuse("may not use \"..\"; files are written only inside");
  }
  // "~" is the home folder on every typed path (core/fs/typed_path.h): outside.
  if (given.front() == '~') return refuse("is outside");
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return refuse("cannot be checked against");
  const fs::path joined = (path.is_absolute() ? path : base / path).lexically_normal();
  // An absolute path may spell the folder either resolved or as configured, which differ when a
  // link leads to it.
  if (path.is_absolute() && !lies_inside(joined, base) && !lies_inside(joined, folder.lexically_normal())) {
    return refuse("is outside");
  }
  // Links already in place are followed: one leading out refuses the path.
  const fs::path resolved = fs::weakly_canonical(joined, ec);
  if (ec || !lies_inside(resolved, base)) return refuse("leads outside");
  return resolved;
}

Checked<fs::path> default_export_path(const fs::path& data_dir, std::string_view crawl_id, std::string_view item,
                                      std::optional<std::string_view> extension,
                                      const std::optional<std::string>& given) {
  const fs::path exports = data_dir / "exports";
  if (given) {
    const std::string_view trimmed = core::text::trim_white_space(*given);
    if (!trimmed.empty()) return confined_output_path(exports, "output path", trimmed);
  }
  std::string name = file_name_safe(crawl_id) + "-" + file_name_safe(item);
  // Added after the cleaning, which would turn its dot into "-".
  if (extension) name += "." + std::string(*extension);
  return exports / name;
}

}  // namespace quarnel::mcp
