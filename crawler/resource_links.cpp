/*
 * Scans decoded text with RE2 patterns for references, resolves each value through the context's
 * URL seam and appends the result to the caller's links. The style sheet and refresh scans look in
 * that vector first, so it should already hold the links whose repeats are to be dropped. The
 * refresh step goes before the script step, since its answer decides whether the script step runs.
 * The scans share no state but constant patterns, each compiled at its first use.
 */
#include "crawler/resource_links.h"

#include <re2/re2.h>

#include <set>
#include <utility>

#include "core/config/page_read_limit.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/query_encoding.h"
#include "parse/charset.h"

namespace quarnel::crawler {

namespace {

// Unicode White_Space for \s, which RE2 reads as ASCII only.
const std::string kWs = R"re([\t\n\x0B\f\r\x{85}\p{Z}])re";
// One character of an unquoted url() value. White space ends the value and may be followed only by
// the closing parenthesis, so url(a b) matches nothing.
const std::string kNotWsCloseOrQuote = R"re([^)\t\n\x0B\f\r\x{85}\p{Z}'"])re";

const re2::RE2& style_import_pattern() {
  static const re2::RE2 pattern(R"re((?i)@import)re" + kWs + R"re(+["']([^"']+)["'])re");
  return pattern;
}

// One group per spelling: double-quoted, single-quoted, bare. A quoted value may be empty, a bare
// one needs at least one character.
const re2::RE2& style_url_pattern() {
  static const re2::RE2 pattern(R"re((?i)url\()re" + kWs + R"re(*(?:"([^"]*)"|'([^']*)'|()re" +
                                kNotWsCloseOrQuote + R"re(+)))re" + kWs + R"re(*\))re");
  return pattern;
}

const re2::RE2& refresh_pattern() {
  static const re2::RE2 pattern(R"re((?i)url)re" + kWs + "*=" + kWs + R"re(*['"]?([^'";]+))re");
  return pattern;
}

// Group 1 holds the value of an assignment, group 2 the argument of replace or assign. A
// comparison such as location == '/a' does not match, since a quote must follow the first equals
// sign.
const re2::RE2& script_location_pattern() {
  static const re2::RE2 pattern(R"re((?i)(?:(?:window|document|top|self)\.)?location(?:\.href)?)re" +
                                kWs + "*=" + kWs +
                                R"re(*["']([^"']+)["']|location\.(?:replace|assign)\()re" + kWs +
                                R"re(*["']([^"']+)["'])re");
  return pattern;
}

// The scans read the text the document's readers read (its charset by the
// one rule), so that a link spelt in the page's encoding resolves to the URL
// the page names.
std::string text_within(std::string text, std::uint64_t limit) {
  text.resize(core::within_read_limit(text, limit).size());
  return text;
}

// A query is percent-encoded in the encoding of the document that names it,
// as the page's own links are; a style sheet's in UTF-8.
std::optional<std::string> resolve(const PageContext& context, const core::FetchResult& fetch,
                                   std::string_view value, core::Encoding encoding = core::Encoding::kUtf8) {
  const std::string named = core::with_query_in_document_encoding(value, encoding);
  auto resolved = context.url_seam->normalize_url(fetch.final_url, named, *context.config);
  // An invalid value and one that normalises to no URL, such as a mailto: address, both come out
  // as no target.
  if (!resolved || !*resolved) return std::nullopt;
  return std::move(**resolved);
}

core::Link make_resource_link(const std::string& from, std::string to, core::LinkKind kind) {
  core::Link link;
  link.from = from;
  link.to = std::move(to);
  link.kind = kind;
  return link;
}

std::string_view group(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

}  // namespace

core::Encoding append_style_sheet_links(const PageContext& context, const std::string& url,
                                        const core::FetchResult& fetch,
                                        std::vector<core::Link>& links) {
  parse::DecodedHtml decoded =
      parse::decode_fetched_style_sheet(fetch, context.style_sheet_linking_encoding(url));
  const std::string text =
      text_within(std::move(decoded.text), core::page_read_limit(*context.config));
  std::vector<std::pair<std::string, core::LinkKind>> values;

  re2::StringPiece input(text);
  re2::StringPiece target;
  while (re2::RE2::FindAndConsume(&input, style_import_pattern(), &target)) {
    values.emplace_back(core::text::trim_white_space(group(target)), core::LinkKind::css);
  }
  // The first pass has consumed the input up to its last match, so the second starts again on the
  // whole text.
  input = re2::StringPiece(text);
  re2::StringPiece g1, g2, g3;
  while (re2::RE2::FindAndConsume(&input, style_url_pattern(), &g1, &g2, &g3)) {
    // The first group that took part; an empty quoted value took part too.
    const re2::StringPiece& taken = g1.data() != nullptr ? g1 : g2.data() != nullptr ? g2 : g3;
    std::string value(core::text::trim_white_space(group(taken)));
    // The empty test comes first because front() needs a character. The scheme is compared in
    // lower case, so DATA:image/png is skipped too.
    if (value.empty() || value.front() == '#' ||
        core::text::ascii_lower(std::string_view(value).substr(0, 5)) == "data:") {
      continue;
    }
    const core::LinkKind kind = resource_type_from_url(value) == core::ResourceType::image
                                    ? core::LinkKind::image
                                    : core::LinkKind::css;
    values.emplace_back(std::move(value), kind);
  }

  // Keyed by target and kind, so a URL already linked as an image can still be added as css. New
  // links enter the set as well: @import "a.css" followed by url(a.css) gives one link.
  std::set<std::pair<std::string, core::LinkKind>> present;
  for (const core::Link& link : links) present.emplace(link.to, link.kind);
  for (auto& [value, kind] : values) {
    std::optional<std::string> to = resolve(context, fetch, value);
    if (!to || !present.emplace(*to, kind).second) continue;
    links.push_back(make_resource_link(url, std::move(*to), kind));
  }
  return decoded.encoding;
}

// The parsed meta_refresh serves as a gate only; the target is read afresh from the content.
// 5;URL=/landing gives /landing, while a bare 5 returns false.
bool append_refresh_link(const PageContext& context, const std::string& url,
                         const core::FetchResult& fetch, const core::PageData& data,
                         std::vector<core::Link>& links) {
  if (!data.meta_refresh || !data.meta_refresh_content) return false;
  re2::StringPiece value;
  if (!re2::RE2::PartialMatch(*data.meta_refresh_content, refresh_pattern(), &value)) return false;
  std::string_view trimmed = core::text::trim_white_space(group(value));
  if (trimmed.empty()) return false;
  std::optional<std::string> to = resolve(context, fetch, trimmed, parse::fetched_body_encoding(fetch));
  if (!to) return true;
  for (const core::Link& link : links) {
    if (link.kind == core::LinkKind::meta_refresh && link.to == *to) return true;
  }
  links.push_back(make_resource_link(url, std::move(*to), core::LinkKind::meta_refresh));
  return true;
}

// Takes the leftmost match alone and, unlike the two scans above, appends it without looking for
// the same target in the links.
void append_script_redirect_link(const PageContext& context, const std::string& url,
                                 const core::FetchResult& fetch, const core::PageData& data,
                                 std::vector<core::Link>& links) {
  if (data.word_count >= kThinPageWords) return;
  // The first 256 KiB of the body's bytes, however long their text is.
  parse::DecodedHtml decoded = parse::decode_fetched_body(fetch, kScriptScanBytes);
  const std::string& text = decoded.text;
  re2::StringPiece g1, g2;
  if (!re2::RE2::PartialMatch(text, script_location_pattern(), &g1, &g2)) return;
  // A group that took no part has null data. Both groups point into decoded.text, which therefore
  // has to outlive the value.
  std::string_view value = g1.data() != nullptr ? group(g1) : group(g2);
  std::optional<std::string> to = resolve(context, fetch, value, decoded.encoding);
  if (!to) return;
  links.push_back(make_resource_link(url, std::move(*to), core::LinkKind::redirect));
}

}  // namespace quarnel::crawler
