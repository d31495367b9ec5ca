/*
 * Walks the raw bytes of a page forward from one '<' to the next and records links as byte ranges.
 * scan_html builds a TagScanner whose loop skips comments, closing tags and declarations and hands
 * every start tag to start_tag. That fills the name and attribute records, lets handle_tag read
 * page facts and links from them, then steps over raw-text content. The records hold the current
 * tag only, so whatever reads them has to run before the next start tag. Turning a range into text
 * is a later step: link_text and attribute_text decode the bytes first and the character
 * references after that.
 */
#include "mirror/html.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/encoding/decoder.h"
#include "parse/charset.h"
#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "mirror/css.h"
#include "mirror/scan_mask.h"
#include "parse/css/gumbo_node.h"
#include "parse/css/selector.h"
#include "parse/html_document.h"

namespace quarnel::mirror {

namespace {

// Doubles as the "up to the end" count in the last append of decode_entities.
constexpr std::size_t kNone = std::string_view::npos;

// Five bytes only: unlike std::isspace, a vertical tab does not separate attributes, and the
// locale plays no part.
bool is_space(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. '@' lands just below 'a'
// and '[' just above 'z', and a byte from 0x80 up stays above 'z'.
bool is_ascii_letter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Assigns into the caller's string so its storage is reused. Bytes outside A-Z are copied
// unchanged, so names can then be compared byte by byte.
void lower_into(std::string& out, std::string_view bytes) {
  out.assign(bytes);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Bytes as text, invalid UTF-8 as U+FFFD.
std::string as_text(std::string_view bytes) {
  if (core::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  core::append_utf8_with_replacement(bytes, out);
  return out;
}

// Case-insensitive (ASCII) search for `needle` (lower-case) from `from`.
std::size_t find_ascii_ci(std::string_view haystack, std::string_view needle, std::size_t from) {
  // An empty needle matches at once; this also guards the needle[0] below.
  if (needle.empty()) return from;
  const char first = needle[0];
  // Written as a sum because haystack.size() - needle.size() would wrap around for a needle longer
  // than the haystack.
  for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    const char c = haystack[i];
    if (c != first && !(c >= 'A' && c <= 'Z' && c - 'A' + 'a' == first)) continue;
    if (core::text::ascii_iequals(haystack.substr(i, needle.size()), needle)) return i;
  }
  return kNone;
}

// Ranges are offsets into the scanned document. `value` leaves the quotes out; `whole` starts at
// the separators before the name, so cutting it from a tag leaves no gap behind.
struct Attribute {
  std::string name;  // lower-cased
  ByteRange value;
  ByteRange whole;
};

// Keeps a view of the document and references to the filter and the result, so all three must
// outlive it.
class TagScanner {
 public:
  TagScanner(std::string_view doc, const TagFilter& filter, HtmlScan& out, core::Encoding encoding)
      : doc_(doc), filter_(filter), out_(out), encoding_(encoding) {}

  // Every branch either returns or moves pos forward, which is what ends the loop. A construct
  // that never closes returns, leaving the links found so far in out_.
  void run() {
    const std::size_t n = doc_.size();
    std::size_t pos = 0;
    while (pos < n) {
      if (doc_[pos] != '<') {
        pos = doc_.find('<', pos);
        if (pos == kNone) return;
      }
      // Must be tested before the general '!' case, which would end the comment at its first '>'
      // and then report the link in "<!-- <a href=c> -->".
      if (doc_.compare(pos, 4, "<!--") == 0) {
        const std::size_t close = doc_.find("-->", pos + 4);
        if (close == kNone) return;
        pos = close + 3;
        continue;
      }
      if (pos + 1 >= n) return;
      const auto next = static_cast<unsigned char>(doc_[pos + 1]);
      if (next == '!' || next == '/' || next == '?') {
        const std::size_t gt = doc_.find('>', pos + 1);
        if (gt == kNone) return;
        pos = gt + 1;
        continue;
      }
      // A '<' before anything but a letter is text, as in "a < b" or "<3". Only one byte is
      // skipped, so in "<<a href=x>" the second '<' still opens a tag.
      if (!is_ascii_letter(next)) {
        ++pos;
        continue;
      }
      pos = start_tag(pos);
    }
  }

 private:
  // Reads the start tag at `lt`, handles it, and returns where the walk goes
  // on (the document's size when it ends).
  std::size_t start_tag(std::size_t lt) {
    const std::size_t n = doc_.size();
    std::size_t p = lt + 1;
    while (p < n && !is_space(static_cast<unsigned char>(doc_[p])) && doc_[p] != '/' &&
           doc_[p] != '>') {
      ++p;
    }
    lower_into(name_, doc_.substr(lt + 1, p - lt - 1));
    // Forgets the previous tag's attributes without destroying them; find looks only at the first
    // used_ records.
    used_ = 0;
    bool at_end = false;
    for (;;) {
      // Taken before the separators are skipped, so that `whole` covers them.
      const std::size_t begin = p;
      while (p < n && (is_space(static_cast<unsigned char>(doc_[p])) || doc_[p] == '/')) ++p;
      // The page ended inside the tag. The attributes read so far still count: "<a href=end"
      // reports "end".
      if (p >= n) {
        at_end = true;
        break;
      }
      if (doc_[p] == '>') {
        ++p;
        break;
      }
      const std::size_t name_start = p;
      while (p < n && !is_space(static_cast<unsigned char>(doc_[p])) && doc_[p] != '/' &&
             doc_[p] != '=' && doc_[p] != '>') {
        ++p;
      }
      if (p == name_start) {  // a stray '='
        // The name loop stops on '=' without moving, so p has to advance here or the loop would
        // never end. "<a =x href=eq>" goes on with an attribute named x and still finds href.
        ++p;
        continue;
      }
      Attribute& attribute = next_attribute();
      lower_into(attribute.name, doc_.substr(name_start, p - name_start));
      // q looks past white space for a '=' while p stays at the end of the name. Without a '=' the
      // attribute ends at p, and the white space becomes the separator of the next one.
      std::size_t q = p;
      while (q < n && is_space(static_cast<unsigned char>(doc_[q]))) ++q;
      if (q < n && doc_[q] == '=') {
        ++q;
        while (q < n && is_space(static_cast<unsigned char>(doc_[q]))) ++q;
        if (q >= n) {
          attribute.value = {q, q};
          p = q;
        } else if (doc_[q] == '"' || doc_[q] == '\'') {
          // Searches for the same quote that opened the value, so the other kind may occur inside
          // it. With no closing quote the value runs to the end of the page.
          const std::size_t close = doc_.find(doc_[q], q + 1);
          if (close == kNone) {
            attribute.value = {q + 1, n};
            p = n;
          } else {
            attribute.value = {q + 1, close};
            p = close + 1;
          }
        } else {
          // Only white space or '>' ends an unquoted value, so slashes and quotes belong to it:
          // href=a/b"c is read whole.
          const std::size_t start = q;
          while (q < n && !is_space(static_cast<unsigned char>(doc_[q])) && doc_[q] != '>') ++q;
          attribute.value = {start, q};
          p = q;
        }
      } else {
        // No value, as in a bare "crossorigin": an empty range at the end of the name, while
        // `whole` still covers the name.
        attribute.value = {p, p};
      }
      attribute.whole = {begin, p};
    }
    // Runs before raw_text so that the link in a script's or style's own tag is reported ahead of
    // anything found in its content.
    handle_tag();
    if (at_end) return n;
    return raw_text(p);
  }

  // The attribute records are reused from tag to tag, so their names'
  // storage is allocated once per page, not once per attribute.
  Attribute& next_attribute() {
    // A reused record still holds an earlier tag's data, so the caller must set name, value and
    // whole. Growing the vector can move the records, so the reference is good only until the next
    // call.
    if (used_ == attributes_.size()) attributes_.emplace_back();
    return attributes_[used_++];
  }

  // The first attribute of that name.
  const Attribute* find(std::string_view name) const {
    // Bounded by used_, not by the vector's size: the records beyond it are left over from earlier
    // tags.
    for (std::size_t i = 0; i < used_; ++i) {
      if (attributes_[i].name == name) return &attributes_[i];
    }
    return nullptr;
  }

  std::string_view bytes(ByteRange r) const { return doc_.substr(r.start, r.end - r.start); }

  // Called for each start tag whatever the filter says. The first base href and the first charset
  // win; nofollow can only be switched on.
  void page_facts() {
    const std::string_view n = name_;
    if (n == "base") {
      if (!out_.base_href) {
        // A base element without href leaves the place open for a later one, but an empty href
        // takes it.
        if (const Attribute* href = find("href")) out_.base_href = href->value;
      }
      return;
    }
    if (n != "meta") return;
    // The charset attribute is tried before the content type, so a meta with both
    // content="charset=a" and charset=b gives "b". An empty charset also fills the optional and
    // keeps later ones out.
    if (const Attribute* charset = find("charset"); charset && !out_.charset) {
      out_.charset = std::string(core::text::trim_white_space(as_text(bytes(charset->value))));
    }
    const Attribute* http_equiv = find("http-equiv");
    const Attribute* content = find("content");
    if (http_equiv && content &&
        core::text::ascii_iequals(bytes(http_equiv->value), "content-type") && !out_.charset) {
      const std::string_view value = bytes(content->value);
      const std::size_t at = find_ascii_ci(value, "charset=", 0);
      // The 8 skips "charset=". From "text/html; CHARSET= 'koi8-r'" what remains is " 'koi8-r'";
      // trimming and stripping the quotes give "koi8-r".
      if (at != kNone) {
        const std::string text = as_text(value.substr(at + 8));
        std::string_view rest = core::text::trim_white_space(text);
        while (!rest.empty() && (rest.front() == '"' || rest.front() == '\''))
          rest.remove_prefix(1);
        while (!rest.empty() && (rest.back() == '"' || rest.back() == '\'')) rest.remove_suffix(1);
        out_.charset = std::string(cut_at_space_or_semicolon(rest));
      }
    }
    const Attribute* name = find("name");
    if (name && content && core::text::ascii_iequals(bytes(name->value), "robots")) {
      const std::string lowered = core::text::ascii_lower(as_text(bytes(content->value)));
      // "nofollow" counts anywhere in the text, while "none" has to be a whole item between
      // commas, so that "nonesuch" does not match.
      if (lowered.find("nofollow") != std::string::npos) out_.nofollow = true;
      std::size_t start = 0;
      while (!out_.nofollow && start <= lowered.size()) {
        std::size_t comma = lowered.find(',', start);
        // The last item ends at the end of the text; start then becomes size + 1, which ends the
        // loop.
        if (comma == std::string::npos) comma = lowered.size();
        if (core::text::trim_white_space(std::string_view(lowered).substr(start, comma - start)) ==
            "none") {
          out_.nofollow = true;
        }
        start = comma + 1;
      }
    }
  }

  // Steps by code points because is_white_space takes a whole character, which may be several
  // bytes long. The result is a view into `text`, so the caller copies it at once.
  static std::string_view cut_at_space_or_semicolon(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      const char32_t c = core::next_code_point(text, &pos);
      if (c == U';' || core::text::is_white_space(c)) return text.substr(0, start);
    }
    return text;
  }

  void add(ByteRange value, bool requisite, const Attribute* integrity,
           const Attribute* crossorigin) {
    // An empty value names nothing to fetch or rewrite, so href="" is not a link.
    if (value.empty()) return;
    HtmlLinkRef ref;
    ref.value = value;
    ref.requisite = requisite;
    if (integrity) ref.integrity_attr = integrity->whole;
    if (crossorigin) ref.crossorigin_attr = crossorigin->whole;
    out_.links.push_back(ref);
  }

  void add_attribute(std::string_view name, bool requisite, const Attribute* integrity = nullptr,
                     const Attribute* crossorigin = nullptr) {
    if (const Attribute* a = find(name)) add(a->value, requisite, integrity, crossorigin);
  }

  // Reports each URL of a comma-separated candidate list, always as a requisite. In "a.png 1x,
  // b.png 2x" the first URL ends at the space, its descriptor is skipped up to the comma, and
  // b.png follows.
  void add_srcset(std::string_view name, const Attribute* integrity = nullptr,
                  const Attribute* crossorigin = nullptr) {
    const Attribute* a = find(name);
    if (!a) return;
    const std::size_t end = a->value.end;
    std::size_t i = a->value.start;
    for (;;) {
      while (i < end && (is_space(static_cast<unsigned char>(doc_[i])) || doc_[i] == ',')) ++i;
      if (i >= end) return;
      const std::size_t start = i;
      while (i < end && !is_space(static_cast<unsigned char>(doc_[i]))) ++i;
      // Commas at the end of a URL separate candidates. Those inside stay, so "a.png,b.png" is a
      // single URL. The first byte is never a comma, so the range cannot become empty.
      std::size_t stop = i;
      while (stop > start && doc_[stop - 1] == ',') --stop;
      add({start, stop}, true, integrity, crossorigin);
      // A URL that ended in a comma has no descriptor. Skipping to the next comma here would
      // swallow the b.png of "a.png, b.png".
      if (i >= end || doc_[i - 1] == ',') continue;
      while (i < end && doc_[i] != ',') ++i;
    }
  }

  // Reads a delay, a ',' or ';', an optional "url=" and an optionally quoted address. For "5;url =
  // 'q.html'" the range covers q.html without its quotes.
  void add_refresh() {
    const Attribute* http_equiv = find("http-equiv");
    const Attribute* content = find("content");
    if (!http_equiv || !content ||
        !core::text::ascii_iequals(bytes(http_equiv->value), "refresh")) {
      return;
    }
    const std::size_t end = content->value.end;
    std::size_t i = content->value.start;
    while (i < end && doc_[i] != ',' && doc_[i] != ';') ++i;
    // A delay alone, such as "5", reloads the same page and gives no link.
    if (i >= end) return;
    ++i;
    const auto skip_space = [&] {
      while (i < end && is_space(static_cast<unsigned char>(doc_[i]))) ++i;
    };
    skip_space();
    if (i >= end) return;
    if (end - i >= 3 && core::text::ascii_iequals(doc_.substr(i, 3), "url")) {
      i += 3;
      skip_space();
      if (i < end && doc_[i] == '=') ++i;
      skip_space();
      if (i >= end) return;
    }
    if (doc_[i] == '"' || doc_[i] == '\'') {
      const char quote = doc_[i];
      const std::size_t start = i + 1;
      std::size_t close = start;
      while (close < end && doc_[close] != quote) ++close;
      // With no closing quote, close stops at the end of the attribute's value, never beyond it.
      add({start, close}, false, nullptr, nullptr);
    } else {
      // Trailing white space stays in the range; link_text trims it later.
      add({i, end}, false, nullptr, nullptr);
    }
  }

  void add_css(ByteRange range, bool in_attribute) {
    for (const CssUrlRef& ref : scan_css(bytes(range), encoding_)) {
      HtmlLinkRef link;
      // scan_css counts from the start of the piece it was given, so range.start is added to get
      // offsets into the document.
      link.value = {range.start + ref.start, range.start + ref.end};
      link.requisite = true;
      link.in_attribute = in_attribute;
      out_.links.push_back(link);
    }
  }

  // "dns-prefetch" or "preconnect" drop the element; the requisite
  // keywords make its href a requisite.
  struct Rel {
    bool dropped = false;
    bool requisite = false;
  };
  // Splits rel at white space and compares whole words in any order, so "shortcut icon" is a
  // requisite. Without rel both flags stay false and the href is an ordinary link.
  Rel link_relations() const {
    Rel rel;
    const Attribute* a = find("rel");
    if (!a) return rel;
    const std::string lowered = core::text::ascii_lower(as_text(bytes(a->value)));
    static constexpr std::array<std::string_view, 10> kRequisite = {"icon",
                                                                    "preload",
                                                                    "shortcut",
                                                                    "manifest",
                                                                    "mask-icon",
                                                                    "stylesheet",
                                                                    "fluid-icon",
                                                                    "modulepreload",
                                                                    "apple-touch-icon",
                                                                    "apple-touch-icon-precomposed"};
    std::string_view rest = lowered;
    for (;;) {
      rest = core::text::trim_white_space(rest);
      if (rest.empty()) break;
      std::size_t pos = 0;
      // Holds for the last word, which no white space follows. As `rest` was just trimmed and is
      // not empty, the word has at least one byte and the loop moves on.
      std::size_t word_end = rest.size();
      while (pos < rest.size()) {
        const std::size_t start = pos;
        if (core::text::is_white_space(core::next_code_point(rest, &pos))) {
          word_end = start;
          break;
        }
      }
      const std::string_view word = rest.substr(0, word_end);
      if (word == "dns-prefetch" || word == "preconnect") rel.dropped = true;
      for (std::string_view keyword : kRequisite) rel.requisite = rel.requisite || word == keyword;
      rest.remove_prefix(word_end);
    }
    return rel;
  }

  void element_links() {
    // Compared as a view: its length decides most comparisons, and a
    // literal's length is known when it is compiled (a std::string against
    // a literal measures the literal and compares bytes, for every tag).
    const std::string_view n = name_;
    if (n == "a" || n == "area") {
      add_attribute("href", false);
    } else if (n == "form") {
      add_attribute("action", false);
    } else if (n == "meta") {
      add_refresh();
    } else if (n == "link") {
      const Rel rel = link_relations();
      // Leaves the whole function, so the element's imagesrcset and style attribute are not
      // reported either.
      if (rel.dropped) return;
      const Attribute* integrity = find("integrity");
      const Attribute* crossorigin = find("crossorigin");
      add_attribute("href", rel.requisite, integrity, crossorigin);
      add_srcset("imagesrcset", integrity, crossorigin);
    } else if (n == "script") {
      add_attribute("src", true, find("integrity"), find("crossorigin"));
    } else if (n == "img") {
      // Lazy-loading scripts commonly keep the real address in a data- attribute and a placeholder
      // in src, so all of them are reported.
      for (std::string_view a : {"src", "data-src", "data-lazy-src", "data-original"}) {
        add_attribute(a, true);
      }
      add_srcset("srcset");
      add_srcset("data-srcset");
    } else if (n == "source") {
      add_attribute("src", true);
      add_srcset("srcset");
    } else if (n == "video") {
      add_attribute("src", true);
      add_attribute("poster", true);
    } else if (n == "audio" || n == "track" || n == "embed" || n == "input" || n == "frame" ||
               n == "iframe") {
      add_attribute("src", true);
    } else if (n == "object") {
      add_attribute("data", true);
    } else if (n == "body" || n == "table" || n == "td" || n == "th" || n == "tr") {
      add_attribute("background", true);
    } else if (n == "use" || n == "image" || n == "feimage") {
      for (std::string_view name : {"href", "xlink:href"}) {
        const Attribute* a = find(name);
        // An address starting with '#' points into the same document and needs no file;
        // "sprite.svg#i" does and is kept.
        if (a && !bytes(a->value).starts_with('#')) add(a->value, true, nullptr, nullptr);
      }
    }
    // Reached for any allowed element, known above or not, and after its own links, which fixes
    // the order of the result.
    if (const Attribute* style = find("style"); style && !style->value.empty()) {
      add_css(style->value, true);
    }
  }

  // Page facts come before the filter, so a follow list without "meta" or "base" still leaves the
  // base address, charset and robots rule in force.
  void handle_tag() {
    page_facts();
    if (filter_.allows(name_)) element_links();
  }

  // Markup inside these elements is text: the "<img src=x.png>" in a script's document.write call
  // must not become a link.
  bool is_raw_text() const {
    const std::string_view n = name_;
    return n == "script" || n == "style" || n == "title" || n == "textarea" || n == "xmp";
  }

  // After a raw-text element's start tag ending at `from`: where its
  // content ends, scanning a style element's CSS on the way.
  std::size_t raw_text(std::size_t from) {
    if (!is_raw_text()) return from;
    std::size_t close = from;
    for (;;) {
      close = doc_.find("</", close);
      if (close == kNone) break;
      // find guarantees close + 2 <= size, so the subtraction cannot wrap. It rejects a tail too
      // short to hold the name.
      if (doc_.size() - close - 2 >= name_.size() &&
          core::text::ascii_iequals(doc_.substr(close + 2, name_.size()), name_)) {
        break;
      }
      close += 2;
    }
    // Without an end tag the content is the rest of the page, and returning its size ends the
    // walk. Otherwise the walk resumes at "</" and skips it as a closing tag.
    const std::size_t end = close == kNone ? doc_.size() : close;
    if (std::string_view(name_) == "style" && filter_.allows("style")) add_css({from, end}, false);
    return end;
  }

  std::string_view doc_;
  const TagFilter& filter_;
  HtmlScan& out_;
  core::Encoding encoding_;  // its style text's, UTF-8 once the document is masked
  // Lower-cased name of the current tag; still needed by raw_text after handle_tag is done.
  std::string name_;
  std::vector<Attribute> attributes_;
  std::size_t used_ = 0;
};

}  // namespace

// Names that are blank after trimming are dropped. A stored "" would make follow_ non-empty, and
// then no real element would be allowed.
TagFilter TagFilter::create(const std::vector<std::string>& follow_tags,
                            const std::vector<std::string>& ignore_tags) {
  TagFilter filter;
  for (const std::string& name : follow_tags) {
    std::string lowered = core::text::ascii_lower(core::text::trim_white_space(name));
    if (!lowered.empty()) filter.follow_.insert(std::move(lowered));
  }
  for (const std::string& name : ignore_tags) {
    std::string lowered = core::text::ascii_lower(core::text::trim_white_space(name));
    if (!lowered.empty()) filter.ignore_.insert(std::move(lowered));
  }
  return filter;
}

// Ignoring wins when a name is in both sets. `name` has to be lower-case already, as name_ is; the
// lookup itself does not fold case.
bool TagFilter::allows(std::string_view name) const {
  if (!follow_.empty() && follow_.find(name) == follow_.end()) return false;
  return ignore_.find(name) == ignore_.end();
}

HtmlScan scan_html(std::string_view document, const TagFilter& filter, core::Encoding encoding) {
  HtmlScan out;
  // After a UTF-16 byte-order mark each ASCII character takes two bytes, so tags cannot be found
  // bytewise and the result stays empty.
  if (document.size() >= 2 && ((document[0] == '\xFF' && document[1] == '\xFE') ||
                               (document[0] == '\xFE' && document[1] == '\xFF'))) {
    return out;
  }
  // ISO-2022-JP writes its two-byte characters in ASCII bytes, quotes and
  // angle brackets among them; the scan reads the masked copy, the ranges
  // it finds are the document's. Its style text is masked with the rest.
  const std::optional<std::string> masked =
      encoding == core::Encoding::kIso2022Jp ? masked_for_scan(document, encoding) : std::nullopt;
  // `masked` has to live until run() returns, since the scanner only views it. The result holds
  // offsets and its own strings, nothing that points into the copy.
  TagScanner(masked ? std::string_view(*masked) : document, filter, out,
             masked ? core::Encoding::kUtf8 : encoding)
      .run();
  return out;
}

std::string attribute_text(ByteRange range, std::string_view document, core::Encoding encoding) {
  const std::string decoded =
      core::decode(document.substr(range.start, range.end - range.start), encoding);
  // Trimming comes last, so a space written as &#32; at either end goes too. The trimmed view
  // points into a temporary, so it is copied within the same statement.
  return std::string(core::text::trim_white_space(decode_attribute_value(decoded)));
}

std::string link_text(const HtmlLinkRef& ref, std::string_view document, core::Encoding encoding) {
  const std::string decoded =
      core::decode(document.substr(ref.value.start, ref.value.end - ref.value.start), encoding);
  // A style element's content has no character references, so an "&amp;" there is four letters and
  // signs of the URL itself and stays.
  if (!ref.in_attribute) return std::string(core::text::trim_white_space(decoded));
  return std::string(core::text::trim_white_space(decode_attribute_value(decoded)));
}

core::Encoding choose_encoding(const std::optional<std::string>& label, std::string_view document,
                               FileKind kind, std::optional<core::Encoding> fallback) {
  std::optional<std::string_view> declared;
  if (label) declared = *label;
  // Only style sheets use `fallback`. Other kinds follow the page rule, and the last argument
  // there is true for HTML alone.
  if (kind == FileKind::css) return parse::choose_style_sheet_encoding(document, declared, fallback).encoding;
  return parse::choose_html_encoding(document, declared, kind == FileKind::html).encoding;
}

namespace {

// The number in `digits` (after "#" or "#x"): an optional '+', then at
// least one digit of the base, nothing else, no overflow of 32 bits.
std::optional<std::uint32_t> reference_number(std::string_view digits, int base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // 64 bits leave room for one more digit: value is at most 0xFFFFFFFF before each step, so
  // multiplying by 16 and adding 15 cannot overflow before the check.
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = core::text::hex_digit_value(static_cast<unsigned char>(c));
    // The digit lookup knows hexadecimal letters, so d >= base is what rejects the 'a' of "1a" in
    // a decimal reference.
    if (d < 0 || d >= base) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

namespace {

// Whether every "&" of `value` starts one of the references both rules
// read alike (a named one with its ';'), so that the short decoder gives
// what the parser gives: the common "&amp;" of a query needs no parse.
bool only_common_references(std::string_view value) {
  static constexpr std::string_view kCommon[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&nbsp;"};
  // A value without '&' passes at once. "a=1&b=2" fails, as its '&' starts none of the listed
  // references, and goes to the parser.
  for (std::size_t amp = value.find('&'); amp != kNone; amp = value.find('&', amp + 1)) {
    const std::string_view rest = value.substr(amp);
    if (std::none_of(std::begin(kCommon), std::end(kCommon), [&](std::string_view c) { return rest.starts_with(c); })) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string decode_attribute_value(std::string_view value) {
  if (only_common_references(value)) return decode_entities(value);
  // The value as an attribute of a one-element document, quoted with '"'
  // (its own '"' written as a reference, which reads back as itself).
  std::string html = "<a v=\"";
  for (char c : value) {
    // A bare '"' would end the attribute early and cut the value short.
    if (c == '"') {
      html += "&quot;";
    } else {
      html += c;
    }
  }
  html += "\">";
  // Parsed once, on the first call, and shared by later ones; initialisation of a local static is
  // thread-safe.
  static const auto anchor = std::make_shared<parse::css::SelectorList>(*parse::css::parse_selector_list("a[v]"));
  const parse::HtmlDocument document = parse::HtmlDocument::parse(html);
  const GumboNode* element = parse::css::select_first(*anchor, document.root());
  const GumboAttribute* attribute = element ? parse::css::find_attribute(element, "v") : nullptr;
  // The attribute's text belongs to `document`, so it is copied before that is destroyed. If
  // nothing is found, the value comes back undecoded.
  return attribute ? std::string(attribute->value) : std::string(value);
}

std::string decode_entities(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == kNone) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // First byte of `text` not yet written to `out`; everything before it has been copied or
  // replaced.
  std::size_t copied = 0;
  while (amp != kNone) {
    out.append(text, copied, amp - copied);
    const std::size_t window = std::min<std::size_t>(12, text.size() - amp);
    const std::size_t semicolon = text.substr(amp, window).find(';');
    std::optional<char32_t> decoded;
    std::string_view named;
    if (semicolon != kNone) {
      // `semicolon` counts from the '&', so it is at least 1 and the name has semicolon - 1 bytes:
      // in "&lt;" it is 3 and the name is "lt".
      const std::string_view name = text.substr(amp + 1, semicolon - 1);
      if (name == "lt")
        named = "<";
      else if (name == "gt")
        named = ">";
      else if (name == "amp")
        named = "&";
      else if (name == "quot")
        named = "\"";
      else if (name == "apos")
        named = "'";
      else if (name == "nbsp")
        named = "\xC2\xA0";
      else if (name.starts_with('#')) {
        std::string_view digits = name.substr(1);
        int base = 10;
        if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
          digits.remove_prefix(1);
          base = 16;
        }
        if (auto number = reference_number(digits, base)) {
          // Surrogates and numbers above 0x10FFFF are not characters and cannot be written as
          // UTF-8, so such a reference stays as it was.
          if (*number <= 0x10FFFF && !(*number >= 0xD800 && *number <= 0xDFFF)) {
            decoded = static_cast<char32_t>(*number);
          }
        }
      }
    }
    if (!named.empty()) {
      out += named;
      copied = amp + semicolon + 1;
    } else if (decoded) {
      core::append_utf8(*decoded, out);
      copied = amp + semicolon + 1;
    } else {
      // Writes only the '&' and resumes right after it, so a reference starting inside the window
      // is still seen: "&&lt;" gives "&<".
      out += '&';
      copied = amp + 1;
    }
    // Searches the source after the replaced part, never the output, so a decoded '&' cannot start
    // another reference.
    amp = text.find('&', copied);
  }
  out.append(text, copied, kNone);
  return out;
}

}  // namespace quarnel::mirror
