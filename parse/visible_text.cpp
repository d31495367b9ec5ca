/*
 * Turns a parsed Gumbo tree into the text a reader sees, and text into word counts, hashes and
 * word lists. visible_text walks the tree once, skips hidden subtrees and fills the buffers for
 * the full, selected and code text. append_text and break_line look at the end of a buffer to
 * decide on spaces and line breaks, so white space is already collapsed while the text grows. Link
 * spans are byte offsets into the content buffer and are trimmed after the walk. The SimHash
 * functions work on a segmentation of text, not on the tree.
 */
#include "parse/visible_text.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/records/content_hash.h"
#include "core/text/unicode.h"
#include "parse/dom.h"
#include "parse/parse_log.h"

namespace quarnel::parse {
namespace {

// The walk does not enter these elements, so nothing below them reaches any buffer. Like the other
// tag tests here, it reads v.element and needs an element node.
bool is_skip_element(const GumboNode* node) {
  switch (node->v.element.tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_SVG:
      return true;
    default:
      return false;
  }
}

// These elements start and end a line: the walk calls break_line both on entering and on leaving
// them. Two breaks in a row give one newline, so nested blocks leave no blank lines.
bool is_block_element(const GumboNode* node) {
  // A dialog arrives here with an unknown tag, so its name is compared instead.
  if (node->v.element.tag == GUMBO_TAG_UNKNOWN) return has_unknown_name(node, "dialog");
  switch (node->v.element.tag) {
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE: case GUMBO_TAG_BODY: case GUMBO_TAG_BR:
    case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV: case GUMBO_TAG_DL: case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1:
    case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4:
    case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HR: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_P:
    case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE: case GUMBO_TAG_TR: case GUMBO_TAG_UL:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_THEAD: case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_LEGEND:
      return true;
    default:
      return false;
  }
}

// The White_Space characters, without a property lookup per character.
bool is_space_char(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Style values that hide an element, after removing white space and
// lower-casing ASCII letters.
bool hides(std::string_view style) {
  // With white space gone and letters lowered, "Display : NONE" becomes "display:none", and a
  // plain substring search finds it among other declarations.
  std::string squeezed;
  squeezed.reserve(style.size());
  std::size_t p = 0;
  while (p < style.size()) {
    const auto b = static_cast<unsigned char>(style[p]);
    if (b < 0x80) {
      if (!is_space_char(b)) {
        squeezed.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a')
                                                : static_cast<char>(b));
      }
      ++p;
      continue;
    }
    // The lead byte gives the length, cut at the end of the string. A four-byte character leaves
    // `c` at 0 and is copied, which is right because no white-space character needs four bytes.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (p + len > style.size()) len = style.size() - p;
    char32_t c = 0;
    if (len == 2) c = ((b & 0x1F) << 6) | (style[p + 1] & 0x3F);
    if (len == 3) c = ((b & 0x0F) << 12) | ((style[p + 1] & 0x3F) << 6) | (style[p + 2] & 0x3F);
    if (!is_space_char(c)) squeezed.append(style.substr(p, len));
    p += len;
  }
  return squeezed.find("display:none") != std::string::npos ||
         squeezed.find("visibility:hidden") != std::string::npos;
}

// One UTF-8 character at `p` (U+FFFD for a bad byte); returns its length.
std::size_t decode_at(std::string_view s, std::size_t p, char32_t& c) {
  // `p` must be inside `s`. A stray or cut-off lead byte counts as one byte, so the caller resumes
  // at the very next one.
  const auto b = static_cast<unsigned char>(s[p]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || p + len > s.size()) {
    c = 0xFFFD;
    return 1;
  }
  // The mask keeps the payload of the lead byte: for E2 80 83 the length is 3, the mask 0x0F and
  // the start value 2, and the two following bytes make it 0x80 and then 0x2003, an em space.
  char32_t v = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) v = (v << 6) | (static_cast<unsigned char>(s[p + i]) & 0x3F);
  c = v;
  return len;
}

// Appends `text` with each run of white space collapsed to one space; a
// run at either end becomes a space only when there is a word on the other
// side of it, or the buffer ends in a word. Words are copied as whole runs.
void append_text(std::string& buffer, std::string_view text) {
  // True when the buffer ends in a word, the one case in which a space must be added before more
  // text.
  auto ends_open = [&buffer] {
    return !buffer.empty() && buffer.back() != ' ' && buffer.back() != '\n';
  };
  // With "a" in the buffer, the text " b  c " gives "a b c ".
  bool any_word = false;
  bool leading_space = false;
  bool trailing_space = false;
  const std::size_t size = text.size();
  std::size_t p = 0;
  std::size_t word_start = std::string_view::npos;  // start of the word being read
  while (p < size) {
    const auto b = static_cast<unsigned char>(text[p]);
    std::size_t len = 1;
    bool space;
    if (b < 0x80) {
      space = b == ' ' || (b >= 0x09 && b <= 0x0D);
    } else {
      char32_t c;
      len = decode_at(text, p, c);
      space = is_space_char(c);
    }
    if (space) {
      if (p == 0) leading_space = true;
      if (word_start != std::string_view::npos) {
        buffer.append(text.substr(word_start, p - word_start));
        word_start = std::string_view::npos;
      }
      trailing_space = true;
    } else {
      if (word_start == std::string_view::npos) {
        if (!any_word) {
          if (leading_space && ends_open()) buffer.push_back(' ');
        } else {
          // A later word begins only after white space ended the one before, so this single space
          // stands for that whole run.
          buffer.push_back(' ');
        }
        any_word = true;
        word_start = p;
      }
      trailing_space = false;
      // The rest of an ASCII word needs no decoding.
      p += len;
      while (p < size) {
        const auto a = static_cast<unsigned char>(text[p]);
        if (a >= 0x80 || a == ' ' || (a >= 0x09 && a <= 0x0D)) break;
        ++p;
      }
      continue;
    }
    p += len;
  }
  if (word_start != std::string_view::npos) buffer.append(text.substr(word_start));
  if (!any_word) {
    // A text of white space alone still parts the words on its two sides, as between two inline
    // elements. An empty text adds nothing.
    if (!text.empty() && ends_open()) buffer.push_back(' ');
    return;
  }
  // Kept for the next text, which sees the space and adds no second one. If a line break or the
  // end comes first, break_line or finish_text removes it.
  if (trailing_space) buffer.push_back(' ');
}

// Spaces before the break are dropped. An empty buffer gets no newline, so the text never starts
// with one.
void break_line(std::string& buffer) {
  while (!buffer.empty() && buffer.back() == ' ') buffer.pop_back();
  if (!buffer.empty() && buffer.back() != '\n') buffer.push_back('\n');
}

void finish_text(std::string& buffer) {
  while (!buffer.empty() && (buffer.back() == ' ' || buffer.back() == '\n')) buffer.pop_back();
}

// Compares whole class names with exact case: "sig-name" does not match "sig". The separators are
// the white-space characters of HTML.
bool has_class_token(const GumboNode* node, std::initializer_list<std::string_view> tokens) {
  const auto value = attribute(node, "class");
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const std::size_t start = rest.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const std::string_view token = rest.substr(0, rest.find_first_of(" \t\n\f\r"));
    for (std::string_view wanted : tokens) {
      if (token == wanted) return true;
    }
    rest.remove_prefix(token.size());
  }
  return false;
}

// Code elements, and the signature lines of API documentation: an element
// of class "sig" or "signature", or the term of a definition list that
// documents a function, class or other API object (Sphinx's
// <dl class="py function"><dt>...</dt>).
bool is_code_element(const GumboNode* node) {
  switch (node->v.element.tag) {
    case GUMBO_TAG_PRE: case GUMBO_TAG_CODE: case GUMBO_TAG_KBD:
    case GUMBO_TAG_SAMP: case GUMBO_TAG_TT: case GUMBO_TAG_VAR:
      return true;
    case GUMBO_TAG_DT: {
      const GumboNode* parent = node->parent;
      // Only a direct parent counts. A term whose list has none of these classes still gets the
      // check of its own class below.
      if (parent != nullptr && parent->type == GUMBO_NODE_ELEMENT && parent->v.element.tag == GUMBO_TAG_DL &&
          has_class_token(parent, {"function", "method", "class", "exception", "attribute", "data", "classmethod",
                                   "staticmethod", "property", "decorator", "macro", "member", "type", "struct",
                                   "union", "enum", "var"})) {
        return true;
      }
      break;
    }
    default:
      break;
  }
  return has_class_token(node, {"sig", "signature"});
}

const GumboNode* find_body(const GumboNode* document) {
  const GumboNode* body = nullptr;
  walk(
      document,
      [&](const GumboNode* n) {
        // The callback cannot end the walk, so once a body is found it refuses to go into any
        // further node.
        if (body != nullptr) return false;
        if (is_element(n) && n->v.element.tag == GUMBO_TAG_BODY) {
          body = n;
          return false;
        }
        return true;
      },
      [](const GumboNode*) {});
  return body;
}

// The start for a document without a body; children that are not elements, such as comments, are
// passed over.
const GumboNode* root_element(const GumboNode* document) {
  const GumboVector& kids = document->v.document.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* n = static_cast<const GumboNode*>(kids.data[i]);
    if (is_element(n)) return n;
  }
  return nullptr;
}

// This is the 64-bit XXH3 hash, which differs from XXH64 for the same input. Changing the function
// would change every SimHash.
std::uint64_t xxh64_of(std::string_view s) { return XXH3_64bits(s.data(), s.size()); }

}  // namespace

ContentSelectors parse_content_selectors(const std::vector<std::string>& texts) {
  ContentSelectors out;
  for (const std::string& text : texts) {
    auto selector = compile_content_selector(text);
    if (!selector) {
      log_warning("invalid content selector " + text + ": " + selector.error());
      continue;
    }
    out.push_back(std::move(*selector));
  }
  return out;
}

VisibleText visible_text(const GumboNode* document, const ContentSelectors& include,
                         const ContentSelectors& exclude, std::size_t html_bytes) {
  VisibleText out;
  // The room is taken, not touched: what the text does not fill costs no
  // memory.
  out.full.reserve(html_bytes);
  if (!include.empty() || !exclude.empty()) out.content.reserve(html_bytes);
  const GumboNode* start = find_body(document);
  if (start == nullptr) start = root_element(document);
  if (start == nullptr) return out;
  // Each of these holds the outermost element that opened its region. Matches nested inside are
  // ignored while it is set, and it is cleared only on leaving that same element, so an inner one
  // cannot end the region early.
  const GumboNode* excluded_root = nullptr;
  const GumboNode* included_root = nullptr;
  const GumboNode* code_root = nullptr;
  const GumboNode* link_root = nullptr;  // the <a href> being walked through
  std::size_t link_start = 0;
  // Without selectors the content is the full text: built once, copied at the end.
  const bool selected = !include.empty() || !exclude.empty();
  // Exclusion wins over inclusion. With only exclude selectors, everything outside the excluded
  // elements is content.
  auto content_on = [&] {
    return selected && excluded_root == nullptr && (include.empty() || included_root != nullptr);
  };
  walk(
      start,
      [&](const GumboNode* n) {
        if (is_text(n)) {
          append_text(out.full, n->v.text.text);
          if (content_on()) append_text(out.content, n->v.text.text);
          if (code_root != nullptr) {
            append_text(out.code, n->v.text.text);
            // Keeps neighbouring pieces of code apart: two spans "foo" and "bar" give "foo bar "
            // here, though the full text joins them.
            out.code.push_back(' ');
          }
          return false;
        }
        if (!is_element(n)) return false;
        if (is_skip_element(n)) return false;
        const GumboVector& attrs = n->v.element.attributes;
        for (unsigned i = 0; i < attrs.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
          const std::string_view name = a->name;
          // The attribute hides the element by being there, whatever its value.
          if (name == "hidden") return false;
          if (name == "style" && hides(a->value)) return false;
        }
        if (excluded_root == nullptr) {
          for (const auto& s : exclude) {
            if (s->matches(n)) {
              excluded_root = n;
              break;
            }
          }
        }
        if (!include.empty() && included_root == nullptr) {
          for (const auto& s : include) {
            if (s->matches(n)) {
              included_root = n;
              break;
            }
          }
        }
        if (code_root == nullptr && is_code_element(n)) code_root = n;
        if (is_block_element(n)) {
          break_line(out.full);
          // Done even where content is switched off, so the texts before and after an excluded
          // block do not end up on one line.
          if (selected) break_line(out.content);
        }
        if (link_root == nullptr && n->v.element.tag == GUMBO_TAG_A && has_attribute(n, "href")) {
          link_root = n;
          // Measured after the line break above, and in the buffer that content will equal at the
          // end: `full` stands in for `content` when there are no selectors.
          link_start = selected ? out.content.size() : out.full.size();
        }
        return true;
      },
      [&](const GumboNode* n) {
        if (!is_element(n)) return;
        if (is_block_element(n)) {
          break_line(out.full);
          if (selected) break_line(out.content);
        }
        if (n == link_root) {
          link_root = nullptr;
          const std::size_t end = selected ? out.content.size() : out.full.size();
          // A link that added nothing, such as one around an image or outside the selected
          // content, gets no span.
          if (end > link_start) {
            out.link_spans.emplace_back(static_cast<std::uint32_t>(link_start), static_cast<std::uint32_t>(end));
          }
        }
        if (n == excluded_root) excluded_root = nullptr;
        if (n == included_root) included_root = nullptr;
        if (n == code_root) code_root = nullptr;
      });
  finish_text(out.full);
  if (selected) {
    finish_text(out.content);
  } else {
    // The two are equal here, so offsets measured in `full` hold for `content`.
    out.content = out.full;
  }
  // Each span from its first visible character to its last: the spaces and
  // line breaks the text gained or lost around a link are not its text.
  const std::string& text = out.content;
  // Only these two need testing, since append_text has already turned other white space into plain
  // spaces.
  auto blank = [&](std::size_t at) { return text[at] == ' ' || text[at] == '\n'; };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  for (auto [start, end] : out.link_spans) {
    std::size_t from = start;
    // finish_text may have shortened the text after the span was recorded. For "a " followed by a
    // link with the text " b ", the raw span is [2, 4) over "b " and becomes [2, 3).
    std::size_t to = std::min<std::size_t>(end, text.size());
    while (from < to && blank(from)) ++from;
    while (to > from && blank(to - 1)) --to;
    if (from < to) spans.emplace_back(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
  }
  out.link_spans = std::move(spans);
  return out;
}

// For "getName foo foo it's x" the result is "foo" and "it's": the first word has a capital, the
// repeat is dropped and "x" is too short. Digits and non-ASCII bytes end a word, so "utf8" gives
// "utf". A limit of 0 gives an empty list.
std::vector<std::string> code_words(std::string_view code, std::size_t limit) {
  std::vector<std::string> out;
  // Holds views into `code`, so a repeated word costs no copy.
  std::unordered_set<std::string_view> seen;
  std::size_t p = 0;
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while (p < code.size() && out.size() < limit) {
    if (!is_letter(code[p])) {
      ++p;
      continue;
    }
    const std::size_t start = p;
    while (p < code.size() && (is_letter(code[p]) || code[p] == '\'')) ++p;
    // The run starts at a letter, so apostrophes can only trail: "users'" becomes "users".
    std::string_view word = code.substr(start, p - start);
    while (!word.empty() && word.back() == '\'') word.remove_suffix(1);
    const bool lower = std::all_of(word.begin(), word.end(), [](char c) { return c < 'A' || c > 'Z'; });
    if (!lower || word.size() < 3 || word.size() > 40) continue;
    if (seen.insert(word).second) out.emplace_back(word);
  }
  return out;
}

namespace {

// Shingles of three lowered words (one shingle of all words when there are
// fewer), each hashed with XXH3-64; a bit is set where most shingles have it.
// A shingle is one run of the joined lowered text.
std::uint64_t simhash_of_segments(const core::text::TextSegmentation& words) {
  const std::size_t n = words.word_count();
  // Text without words has the SimHash 0; the run below would otherwise start from n - 1 with n at
  // 0.
  if (n == 0) return 0;
  // ones[i]: the shingles whose hash has bit i. They are counted eight bits
  // at a time in byte lanes: byte k of lanes[j] counts bit 8k+j, and the
  // lanes are emptied into ones before a byte can overflow.
  std::array<std::uint64_t, 64> ones{};
  std::array<std::uint64_t, 8> lanes{};
  std::size_t in_lanes = 0;
  std::size_t shingles = 0;
  auto empty_lanes = [&] {
    for (int j = 0; j < 8; ++j) {
      // Byte k of lanes[j] goes to bit 8k+j: byte 2 of lanes[3] holds the count for bit 19.
      for (int k = 0; k < 8; ++k) ones[8 * k + j] += (lanes[j] >> (8 * k)) & 0xFF;
      lanes[j] = 0;
    }
    in_lanes = 0;
  };
  auto add_shingle = [&](std::string_view shingle) {
    const std::uint64_t h = xxh64_of(shingle);
    // The shift and mask pick every eighth bit from bit j on and add each to its own byte, so
    // eight additions count all 64 bits.
    for (int j = 0; j < 8; ++j) lanes[j] += (h >> j) & 0x0101010101010101ULL;
    ++shingles;
    // A byte holds at most 255. One more shingle could carry into the neighbouring count.
    if (++in_lanes == 255) empty_lanes();
  };
  if (n < 3) {
    // Both ends of a run are included: one word gives the run 0 to 0, two words 0 to 1.
    add_shingle(words.lowered_run(0, n - 1));
  } else {
    // Five words give three overlapping shingles, starting at 0, 1 and 2.
    for (std::size_t i = 0; i + 2 < n; ++i) add_shingle(words.lowered_run(i, i + 2));
  }
  // Counts since the last emptying are still in the lanes and must be moved before `ones` is read.
  empty_lanes();
  // A bit is set where more shingles have it than not.
  std::uint64_t result = 0;
  for (int i = 0; i < 64; ++i) {
    // A tie leaves the bit clear: of four shingles, at least three must have it.
    if (2 * ones[i] > shingles) result |= std::uint64_t{1} << i;
  }
  return result;
}

}  // namespace

std::uint64_t simhash_of(const core::text::TextSegmentation& text) { return simhash_of_segments(text); }

// Segments the text itself; with a segmentation at hand, the other overload gives the same result
// without repeating that work.
std::uint64_t simhash_of(std::string_view text) { return simhash_of_segments(core::text::segment_text(text)); }

// One segmentation serves all three figures, so they agree on what a word is.
TextFigures text_figures(const core::text::TextSegmentation& text) {
  TextFigures out;
  out.word_count = text.word_count();
  out.content_hash = core::content_hash(text.lowered);
  out.simhash = simhash_of_segments(text);
  return out;
}

std::uint64_t count_chars(std::string_view utf8) { return core::text::scalar_count(utf8); }

}  // namespace quarnel::parse
