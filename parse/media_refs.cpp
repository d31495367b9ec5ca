/*
 * Records the images, CSS url() references, media elements and language alternates of a page.
 * Hrefs go through add_link or add_resource_link, so the collector's base and link limit apply;
 * images and alternates also get an entry of their own on the page. Those entries are still made
 * when the limit refuses the link, because the URL comes back all the same.
 */
#include "parse/media_refs.h"

#include <re2/re2.h>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "parse/dom.h"

namespace quarnel::parse {
namespace {

using core::LinkKind;
using core::text::trim_white_space;

// Built once, on first use, and shared by later calls. Group 1 holds a double-quoted URL, group 2
// a single-quoted one and group 3 a bare one; only the quoted forms may contain ')' or white
// space.
const re2::RE2& css_url_pattern() {
  static const re2::RE2 pattern(R"re((?i)url\(\s*(?:"([^"]*)"|'([^']*)'|([^)\s'"]+))\s*\))re");
  return pattern;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::optional<std::string> raw_attribute(const GumboNode* element, const char* name) {
  const auto v = attribute(element, name);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

std::optional<std::string> trimmed_attribute(const GumboNode* element, const char* name) {
  const auto v = attribute(element, name);
  return v ? std::optional<std::string>(trim_white_space(*v)) : std::nullopt;
}

}  // namespace

// "a.png 1x, b.png 2x" gives "a.png" and "b.png"; the descriptors are dropped.
std::vector<std::string> parse_srcset(std::string_view value) {
  std::vector<std::string> out;
  std::size_t p = 0;
  const std::size_t n = value.size();
  while (true) {
    while (p < n && (is_ascii_space(value[p]) || value[p] == ',')) ++p;
    if (p >= n) break;
    const std::size_t start = p;
    while (p < n && !is_ascii_space(value[p])) ++p;
    std::string_view url = value.substr(start, p - start);
    // A URL runs to white space, so commas inside it, as in a data: URL, are kept. A trailing
    // comma means a candidate without descriptor, as in "a.png, b.png 2x". back() is valid because
    // the URL starts with a character that is neither white space nor a comma.
    if (url.back() == ',') {
      while (!url.empty() && url.back() == ',') url.remove_suffix(1);
      if (!url.empty()) out.emplace_back(url);
      continue;
    }
    // Skips the descriptor up to the next comma outside parentheses; the skip at the top of the
    // loop then consumes that comma.
    int depth = 0;
    while (p < n) {
      const char c = value[p];
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      if (c == ',' && depth == 0) break;
      ++p;
    }
    out.emplace_back(url);
  }
  return out;
}

// Shortens data: URLs of more than 100 bytes, so that inline images do not fill the records; other
// sources are only trimmed.
std::string stored_image_src(std::string_view source) {
  std::string_view s = trim_white_space(source);
  if (s.size() > 100 && core::text::ascii_lower(s.substr(0, 5)) == "data:") {
    // Moves the cut back while it points at a UTF-8 continuation byte. If a two-byte character
    // takes up bytes 63 and 64, the cut falls to 63 and the character is dropped whole.
    std::size_t cut = 64;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    s = s.substr(0, cut);
  }
  return std::string(s);
}

void extract_image(const GumboNode* img, core::PageData& page, LinkCollector& collector) {
  std::string source;
  // The first attribute present decides, even when its value is empty; the lazy-loading names are
  // read only when src is missing. srcset and data-srcset work the same way.
  if (const auto src = attribute(img, "src")) {
    source = std::string(trim_white_space(*src));
  } else if (const auto data_src = attribute(img, "data-src")) {
    source = std::string(trim_white_space(*data_src));
  } else if (const auto lazy = attribute(img, "data-lazy-src")) {
    source = std::string(trim_white_space(*lazy));
  }
  const std::optional<std::string> alt = raw_attribute(img, "alt");
  std::vector<std::string> candidates;
  if (const auto srcset = attribute(img, "srcset")) {
    candidates = parse_srcset(*srcset);
  } else if (const auto data_srcset = attribute(img, "data-srcset")) {
    candidates = parse_srcset(*data_srcset);
  }
  std::optional<std::string> resolved;
  if (!source.empty()) {
    resolved = add_link(collector, LinkKind::image, source, img, {}, alt, std::nullopt, false,
                        std::nullopt);
  }
  std::vector<std::string> resolved_set;
  for (const std::string& candidate : candidates) {
    if (auto url = add_link(collector, LinkKind::image, candidate, img, {}, alt, std::nullopt,
                            false, std::nullopt)) {
      resolved_set.push_back(std::move(*url));
    }
  }
  // Nothing is stored for an image with neither a source nor a usable candidate. A source that
  // does not resolve is still stored, by way of stored_image_src.
  if (source.empty() && resolved_set.empty()) return;
  core::ImageRef ref;
  ref.src = resolved ? *resolved : stored_image_src(source);
  ref.alt = alt;
  ref.title = raw_attribute(img, "title");
  ref.width = trimmed_attribute(img, "width");
  ref.height = trimmed_attribute(img, "height");
  ref.srcset = std::move(resolved_set);
  ref.is_background = false;
  page.images.push_back(std::move(ref));
}

void extract_css_backgrounds(std::string_view style, const GumboNode* element,
                             core::PageData& page, LinkCollector& collector) {
  re2::StringPiece input(style.data(), style.size());
  re2::StringPiece groups[4];
  const re2::RE2& pattern = css_url_pattern();
  std::size_t pos = 0;
  while (pos <= style.size() &&
         pattern.Match(input, pos, style.size(), re2::RE2::UNANCHORED, groups, 4)) {
    // Turns the match into an offset in `style`: in "url(a.png) url(b.png)" the first match ends
    // at 10 and the next search starts there.
    pos = static_cast<std::size_t>(groups[0].data() - style.data()) + groups[0].size();
    // Keeps the loop moving should a match ever have no length.
    if (groups[0].empty()) ++pos;
    std::string_view url;
    for (int g = 1; g <= 3; ++g) {
      // RE2 leaves a null pointer in groups that took no part. A matched but empty group, as in
      // url(""), is not null, so it ends the search and is skipped below.
      if (groups[g].data() != nullptr) {
        url = std::string_view(groups[g].data(), groups[g].size());
        break;
      }
    }
    if (url.empty()) continue;
    const auto resolved = add_resource_link(collector, LinkKind::image, url, element);
    core::ImageRef ref;
    ref.src = resolved ? *resolved : stored_image_src(url);
    ref.is_background = true;
    page.images.push_back(std::move(ref));
  }
}

void extract_media(const GumboNode* element, LinkCollector& collector) {
  auto from = [&](const char* name, LinkKind kind) {
    // An empty value needs no test here, as resolve_href refuses it.
    if (const auto v = attribute(element, name)) add_resource_link(collector, kind, *v, element);
  };
  switch (tag_of(element)) {
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_TRACK:
      from("src", LinkKind::media);
      from("poster", LinkKind::image);
      break;
    case GUMBO_TAG_SOURCE: {
      const GumboNode* parent = element->parent;
      // What a source element stands for depends on its parent: media in video and audio, image
      // candidates in picture, nothing elsewhere.
      const GumboTag ptag = parent != nullptr ? tag_of(parent) : GUMBO_TAG_UNKNOWN;
      if (ptag == GUMBO_TAG_VIDEO || ptag == GUMBO_TAG_AUDIO) {
        from("src", LinkKind::media);
      } else if (parent != nullptr && has_unknown_name(parent, "picture")) {
        if (const auto srcset = attribute(element, "srcset")) {
          for (const std::string& c : parse_srcset(*srcset)) {
            add_resource_link(collector, LinkKind::image, c, element);
          }
        }
      }
      break;
    }
    case GUMBO_TAG_OBJECT:
      from("data", LinkKind::media);
      break;
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
      from("src", LinkKind::iframe);
      break;
    case GUMBO_TAG_SCRIPT:
      from("src", LinkKind::js);
      break;
    case GUMBO_TAG_INPUT:
      // Only inputs of type image load their src.
      if (const auto type = attribute(element, "type");
          type && core::text::ascii_lower(*type) == "image") {
        from("src", LinkKind::image);
      }
      break;
    default:
      break;
  }
}

// Serves both link elements and the Link header, which passes a null element; `source` tells the
// two apart.
void record_hreflang(std::string_view lang, std::string_view raw_href, const GumboNode* element,
                     std::optional<std::string_view> rel, core::HreflangSource source,
                     core::PageData& page, LinkCollector& collector) {
  const auto url = add_link(collector, LinkKind::hreflang, raw_href, element, {}, std::nullopt,
                            rel, false, std::nullopt);
  // An alternate that does not resolve leaves no entry, unlike a canonical, which is kept as
  // written.
  if (!url) return;
  core::HreflangRef ref;
  ref.lang = std::string(lang);
  ref.url = *url;
  ref.source = source;
  page.hreflang.push_back(std::move(ref));
}

}  // namespace quarnel::parse
