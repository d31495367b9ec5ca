/*
 * Turns page records and plain strings into the text that export cells, file names and sitemaps
 * carry. Status cells go through shown_status, so code and phrase follow the first redirect hop
 * rather than the final answer. Redirect cells start from page_redirect_hops, which may make up a
 * hop from a Location header; redirect_target and meta_refresh_target both finish in resolve_url.
 * Input that cannot be used mostly ends as an empty text or nullopt, and sitemap_lastmod alone can
 * return an error.
 */
#include "export/export_helpers.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/http/http_date.h"
#include "core/indexability/self_refresh.h"
#include "core/records/timestamp.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "fetch/header_text.h"

namespace quarnel::exporting {

std::string_view format_extension(Format format) {
  switch (format) {
    case Format::csv: return "csv";
    case Format::xlsx: return "xlsx";
    case Format::json: return "json";
    case Format::ndjson: return "ndjson";
    case Format::xml: return "xml";
  }
  // Reached just for a value outside the enumerators. The switch has no default label, so
  // compilers that check enum switches can report a Format added without a case.
  return "csv";
}

std::string file_slug(std::string_view name) {
  std::string out;
  // A separator is held back until the next kept character arrives, which is why runs at either
  // end leave no "_": "  --2xx--  " becomes "2xx".
  bool gap = false;
  for (char c : name) {
    // Byte ranges, not isalnum, so the locale plays no part and the bytes of a non-ASCII letter
    // count as a gap.
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '_';
    gap = false;
    out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out.empty() ? "export" : out;
}

std::filesystem::path export_file_path(const std::filesystem::path& folder,
                                       std::string_view table_name, Format format) {
  return folder / (file_slug(table_name) + "." + std::string(format_extension(format)));
}

std::string_view http_status_reason(std::uint16_t code) {
  // The codes the exported status cells name; others are left empty.
  static constexpr std::uint16_t kNamed[] = {100, 200, 201, 202, 204, 206, 301, 302, 303, 304,
                                             307, 308, 400, 401, 403, 404, 405, 406, 408, 410,
                                             418, 429, 451, 500, 501, 502, 503, 504};
  return std::ranges::find(kNamed, code) != std::end(kNamed) ? fetch::reason_phrase(code) : std::string_view();
}

std::uint16_t shown_status(const core::PageRecord& record) {
  const auto& chain = record.fetch.redirect_chain;
  // A first hop with status 0 falls through to the fetch status; later hops are not consulted.
  if (!chain.empty() && chain.front().status != 0) return chain.front().status;
  return record.fetch.status;
}

std::string row_status_text(const core::PageRecord& record) {
  // The robots flag is tested first, so it outranks even a recorded status of 200.
  if (record.blocked_by_robots) return std::string(core::kBlockedByRobotsMessage);
  const std::uint16_t code = shown_status(record);
  if (code != 0) {
    const std::string_view phrase = http_status_reason(code);
    if (!phrase.empty()) return std::string(phrase);
    // The server's text belongs to the final answer, so it may stand just beside that answer's
    // code. A first hop of 300 before a final 200 has no named phrase and gives an empty text.
    if (code == record.fetch.status) return record.fetch.status_text;
    return {};
  }
  if (!record.fetch.error) return "No Response";
  switch (record.fetch.error->first) {
    case core::FetchErrorKind::dns: return "DNS Lookup Failed";
    case core::FetchErrorKind::connection_refused: return "Connection Refused";
    case core::FetchErrorKind::timeout: return "Connection Timeout";
    case core::FetchErrorKind::tls: return "TLS Handshake Failed";
    case core::FetchErrorKind::too_large: return "Response Too Large";
    case core::FetchErrorKind::blocked_by_robots: return std::string(core::kBlockedByRobotsMessage);
    // The one kind whose recorded message reaches the cell; the others replace it with a fixed
    // text.
    case core::FetchErrorKind::other: return record.fetch.error->second;
  }
  return "No Response";
}

std::optional<std::string> lookup_header(const core::PageRecord& record, std::string_view name) {
  for (const auto& [key, value] : record.fetch.headers) {
    if (core::text::ascii_iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<core::RedirectHop> page_redirect_hops(const core::PageRecord& record) {
  if (!record.fetch.redirect_chain.empty()) return record.fetch.redirect_chain;
  const std::uint16_t status = record.fetch.status;
  if (status >= 300 && status <= 399) {
    if (auto location = lookup_header(record, "location")) {
      // The location stays as the server sent it; redirect_target resolves it later.
      return {core::RedirectHop{record.url, status, std::move(*location)}};
    }
  }
  return {};
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference) {
  const std::string_view ref = core::text::trim_white_space(reference);
  // Must come before parsing: by URL rules an empty reference resolves to the base itself, which
  // would pass for a real target.
  if (ref.empty()) return std::nullopt;
  if (auto parsed_base = core::Url::parse(base)) {
    if (auto url = core::Url::parse(ref, *parsed_base)) return std::string(url->href());
  }
  if (auto url = core::Url::parse(ref)) return std::string(url->href());
  return std::nullopt;
}

std::optional<std::string> redirect_target(const core::PageRecord& record) {
  const auto hops = page_redirect_hops(record);
  if (hops.empty()) return std::nullopt;
  if (auto target = resolve_url(hops.front().url, hops.front().location)) return target;
  return hops.front().location;
}

std::optional<std::string> meta_refresh_target(const core::PageRecord& record) {
  // Read from the refresh's content: `meta_refresh` holds a target even for
  // a refresh of the page itself ("5").
  if (!record.data || !record.data->meta_refresh_content || record.data->meta_refresh_content->empty()) {
    return std::nullopt;
  }
  const std::string& content = *record.data->meta_refresh_content;
  // The search runs on a lower-cased copy, but the offset is used on the original; ASCII
  // lower-casing keeps the byte length, so both line up. In "5; URL='/next'" the match is at 3 and
  // the rest starts at 6, with "=".
  const std::size_t at = core::text::ascii_lower(content).find("url");
  if (at == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(content).substr(at + 3);
  // The pointer difference below is meaningful because the trimmed view points into the same
  // buffer as `rest`.
  const std::string_view trimmed = core::text::trim_white_space(rest);
  // Only leading white space goes here: compare the ends.
  rest = rest.substr(static_cast<std::size_t>(trimmed.data() - rest.data()));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  std::string_view target = core::text::trim_white_space(rest.substr(1));
  // Each end is stripped on its own, so unmatched and repeated quotes go as well.
  auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  while (!target.empty() && is_quote(target.front())) target.remove_prefix(1);
  while (!target.empty() && is_quote(target.back())) target.remove_suffix(1);
  // An empty target, as from "0;url=", ends as nullopt inside resolve_url.
  auto url = resolve_url(record.url, target);
  // A refresh that names the page itself reloads it: no redirect, no hop.
  if (url && core::is_self_refresh(*url, record.url, record.fetch.final_url)) return std::nullopt;
  return url;
}

std::string url_path(std::string_view url) {
  auto parsed = core::Url::parse(url);
  if (!parsed) return {};
  // Copied into a string because `parsed` ends with this call.
  return std::string(parsed->pathname());
}

std::size_t char_count(std::string_view text) { return core::text::scalar_count(text); }


std::string page_file_name(std::string_view url, std::string_view extension) {
  std::string_view rest = url;
  while (rest.starts_with("https://")) rest.remove_prefix(8);
  while (rest.starts_with("http://")) rest.remove_prefix(7);
  std::string slug;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    const unsigned char c = static_cast<unsigned char>(rest[pos]);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    slug += keep ? static_cast<char>(c) : '_';
    // A character, not a byte, becomes one "_".
    pos += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  }
  // Trimming precedes the cut, so a name cut at 100 may still end in "_". The slug is pure ASCII
  // by now, so the cut cannot split a character.
  std::string_view s = slug;
  while (!s.empty() && s.front() == '_') s.remove_prefix(1);
  while (!s.empty() && s.back() == '_') s.remove_suffix(1);
  std::string name(s.substr(0, 100));
  if (name.empty()) name = "page";
  char hash[16];
  // Hashes the whole URL, scheme and cut-off tail included, so addresses with equal slugs still
  // get different names unless the 32 bits collide.
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(fnv1a64(url) & 0xFFFFFFFFu));
  return name + "-" + hash + "." + std::string(extension);
}

namespace {

std::string lastmod_text(core::Timestamp t, bool datetime) {
  return datetime ? core::format_sitemap_datetime(t) : core::format_date(t);
}

}  // namespace

core::Result<std::optional<std::string>, core::CoreError> sitemap_lastmod(
    const core::PageRecord& record, const core::SitemapOptions& options) {
  using Out = std::optional<std::string>;
  switch (options.lastmod.index()) {
    case core::lastmod::kNone: return Out();
    case core::lastmod::kFromLastModified: {
      const auto header = lookup_header(record, "last-modified");
      // A missing or unreadable header is a success without a value; an export does not fail over
      // what a server sent.
      if (!header) return Out();
      const std::string_view value = core::text::trim_white_space(*header);
      std::optional<core::Timestamp> t;
      if (auto date = core::http::parse_http_date(value)) t = *date;
      // Some servers send the sitemap's own form.
      if (!t) t = core::parse_rfc3339(value);
      if (!t) return Out();
      return Out(lastmod_text(*t, options.lastmod_datetime));
    }
    default: {
      // std::get throws for any other alternative, so a new lastmod rule needs its own case above.
      const std::string& raw = std::get<core::lastmod::kCustom>(options.lastmod);
      const std::string_view text = core::text::trim_white_space(raw);
      std::optional<core::Timestamp> t = core::parse_iso_date(text);
      if (!t) t = core::parse_rfc3339(text);
      if (!t) {
        return core::fail(
            core::CoreError::config("custom lastmod '" + raw + "' is not YYYY-MM-DD or RFC 3339"));
      }
      // The text has parsed by now, and ten characters can just be a plain date: it is returned as
      // given, without a time even when lastmod_datetime is set.
      if (char_count(text) == 10) return Out(std::string(text));
      return Out(lastmod_text(*t, options.lastmod_datetime));
    }
  }
}

}  // namespace quarnel::exporting
