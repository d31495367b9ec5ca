/*
 * Turns HTML into indented source lines and into lines with coloured ranges. One half cuts the
 * input into tokens with a single forward scan, then walks them with a depth counter that opening
 * tags raise and closing tags lower. The other half scans its text separately for spans, then
 * splits it at newlines and clips the spans to each line. Both halves share the small scanners for
 * tags, names and white space, and all positions are byte offsets into UTF-8. Markup that never
 * closes does not fail: it runs to the end of the input or is read as text.
 */
#include "parse/pretty_print.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

#include "core/text/unicode.h"

namespace quarnel::parse {
namespace {

constexpr std::size_t kMaxPrettyBytes = 2'000'000;
// Counted in bytes with the indent included, so a tag at depth 10 has 80 bytes left before it is
// split.
constexpr std::size_t kMaxLineBytes = 100;
// At two spaces a level this caps the indent at 80 bytes; without a cap, deeply nested input would
// make the output grow with the square of the depth.
constexpr std::size_t kMaxDepth = 40;
// Counted in code points, not bytes.
constexpr std::size_t kLongRun = 60;
constexpr std::string_view kZeroWidthSpace = "\u200B";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A hyphen keeps a custom element such as my-box whole; a colon ends the name, so svg:a reads as
// svg.
bool is_name_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-'; }
bool is_ascii_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lower_copy(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The code point at `i` (U+FFFD for ill-formed bytes) and its length.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
  std::size_t j = i;
  UChar32 c;
  // Moves j by at least one byte even on ill-formed input, which is what lets the callers' loops
  // end. The macro reads the first byte unchecked, so `i` must lie inside `s`.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), j, s.size(), c);
  len = j - i;
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Length of the Unicode white space character at `i`, 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[i]);
  // ASCII bytes skip the decoding. Beyond ASCII the result may exceed 1: a no-break space gives 2,
  // so callers must advance by the returned length.
  if (b < 0x80) return core::text::is_white_space(b) ? 1 : 0;
  std::size_t len;
  const char32_t c = code_point_at(s, i, len);
  return core::text::is_white_space(c) ? len : 0;
}

// The character after "<" decides: in "a < b" it is a space, so the "<" stays text.
bool is_tag_candidate(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && s[i] == '<' && (is_ascii_letter(s[i + 1]) || s[i + 1] == '/');
}

// The index of the ">" ending the tag that starts at `i`, skipping quoted
// values (a quote opens one only right after "=", spaces aside).
std::optional<std::size_t> tag_end(std::string_view s, std::size_t i) {
  char last = '\0';  // last non-white-space character outside quotes
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    const char c = s[k];
    // In <a title="x>y"> the quote follows "=", so the scan jumps to its partner and the inner ">"
    // does not end the tag. In <a b"c> it does not follow "=", and the first ">" ends the tag.
    if ((c == '"' || c == '\'') && last == '=') {
      const std::size_t close = s.find(c, k + 1);
      // A value that is never closed means no tag at all; the callers then treat the "<" as an
      // ordinary character.
      if (close == std::string_view::npos) return std::nullopt;
      k = close;
      last = c;
      continue;
    }
    if (c == '>') return k;
    if (!is_ascii_ws(c)) last = c;
  }
  return std::nullopt;
}

// The tag name after "<" or "</" at `i`: [start, end).
std::pair<std::size_t, std::size_t> tag_name(std::string_view s, std::size_t i) {
  std::size_t start = i + 1;
  if (start < s.size() && s[start] == '/') ++start;
  std::size_t end = start;
  while (end < s.size() && is_name_char(s[end])) ++end;
  // The range is empty when no name character follows, as in "</>".
  return {start, end};
}

// Expects a lower-case name. These elements have no closing tag, so treating one as open would
// leave everything after it one level too deep.
bool is_void(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area", "base", "br",    "col",    "embed",
                                               "hr",   "img",  "input", "link",   "meta",
                                               "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// Standalone covers comments, declarations, void elements and tags ending in "/>", none of which
// change the depth. Raw is the content of script or style; block is a whole pre or textarea
// element, both tags included.
enum class TokenKind { open, close, standalone, text, raw, block };

// The views point into the input of tokenize, which must outlive the tokens.
struct Token {
  TokenKind kind;
  std::string_view text;  // slice of the input
  std::string owned;      // text tokens: the words joined
  std::string name;       // open and close: lower-cased
  // For text this views the token's own string, so the result must not be used after the token is
  // moved or destroyed.
  std::string_view body() const { return kind == TokenKind::text ? std::string_view(owned) : text; }
};

// The words of `run` split at Unicode white space, joined by single spaces.
std::string join_words(std::string_view run) {
  std::string out;
  std::size_t i = 0;
  while (i < run.size()) {
    std::size_t ws = white_space_at(run, i);
    if (ws) {
      i += ws;
      continue;
    }
    std::size_t j = i;
    while (j < run.size() && !white_space_at(run, j)) {
      std::size_t len;
      // Stepping by whole code points keeps the white space test from starting in the middle of a
      // character.
      code_point_at(run, j, len);
      j += len;
    }
    if (!out.empty()) out += ' ';
    out.append(run.substr(i, j - i));
    i = j;
  }
  return out;
}

// Each pass of the loop consumes at least one byte, and the tests run from the most specific:
// "<!--" must come before "<!", or a comment would end at its first ">".
std::vector<Token> tokenize(std::string_view s) {
  // Lower-casing changes only A to Z and keeps the length, so an offset found in `lw` is valid in
  // `s`, from which the slices are taken in their original case.
  const std::string lower = lower_copy(s);
  const std::string_view lw = lower;
  std::vector<Token> tokens;
  std::size_t p = 0;
  // Gives the offset just past the marker, or the end of the input when the marker is absent.
  const auto through = [&](std::size_t from, std::string_view end_marker) {
    const std::size_t e = lw.find(end_marker, from);
    return e == std::string_view::npos ? s.size() : e + end_marker.size();
  };
  while (p < s.size()) {
    if (lw.compare(p, 4, "<!--") == 0) {
      const std::size_t e = through(p + 4, "-->");
      tokens.push_back({TokenKind::standalone, s.substr(p, e - p), {}, {}});
      p = e;
      continue;
    }
    if (lw.compare(p, 2, "<!") == 0 || lw.compare(p, 2, "<?") == 0) {
      const std::size_t e = through(p + 2, ">");
      tokens.push_back({TokenKind::standalone, s.substr(p, e - p), {}, {}});
      p = e;
      continue;
    }
    if (is_tag_candidate(s, p)) {
      if (const auto gt = tag_end(s, p)) {
        const std::size_t e = *gt + 1;
        const auto [ns, ne] = tag_name(lw, p);
        std::string name(lw.substr(ns, ne - ns));
        const std::string_view tag = s.substr(p, e - p);
        // Tested before "/>", so that a tag starting with "</" counts as closing however it ends.
        if (s[p + 1] == '/') {
          tokens.push_back({TokenKind::close, tag, {}, std::move(name)});
          p = e;
        } else if (tag.size() >= 2 && tag.substr(tag.size() - 2) == "/>") {
          tokens.push_back({TokenKind::standalone, tag, {}, {}});
          p = e;
        } else if (is_void(name)) {
          tokens.push_back({TokenKind::standalone, tag, {}, {}});
          p = e;
        } else if (name == "script" || name == "style") {
          // The content is skipped by searching for the end tag, since a "<" in a script, as in
          // "if (a<b)", must not start a tag. It becomes a raw token even when empty.
          const std::string end_tag = "</" + name;
          tokens.push_back({TokenKind::open, tag, {}, name});
          const std::size_t close = lw.find(end_tag, e);
          if (close == std::string_view::npos) {
            tokens.push_back({TokenKind::raw, s.substr(e), {}, {}});
            p = s.size();
          } else {
            tokens.push_back({TokenKind::raw, s.substr(e, close - e), {}, {}});
            const std::size_t close_end = through(close, ">");
            tokens.push_back({TokenKind::close, s.substr(close, close_end - close), {}, name});
            p = close_end;
          }
        } else if (name == "pre" || name == "textarea") {
          // White space is significant here, so the element is kept byte for byte as one token.
          // Its closing tag is inside the token, so no depth change is needed.
          const std::size_t close = lw.find("</" + name, e);
          const std::size_t block_end = close == std::string_view::npos ? s.size() : through(close, ">");
          tokens.push_back({TokenKind::block, s.substr(p, block_end - p), {}, {}});
          p = block_end;
        } else {
          tokens.push_back({TokenKind::open, tag, {}, std::move(name)});
          p = e;
        }
        continue;
      }
    }
    // A text run, up to the next "<" that may start markup.
    std::size_t e = p + 1;
    // The search starts one byte past `p` because `p` itself may hold a "<" that began no complete
    // tag; stopping there again would loop forever.
    while (e < s.size()) {
      if (s[e] == '<' && e + 1 < s.size() &&
          (is_ascii_letter(s[e + 1]) || s[e + 1] == '!' || s[e + 1] == '/' || s[e + 1] == '?')) {
        break;
      }
      ++e;
    }
    std::string words = join_words(s.substr(p, e - p));
    // A run of white space alone yields no token, so the line breaks between tags in the source do
    // not become empty lines.
    if (!words.empty()) tokens.push_back({TokenKind::text, s.substr(p, e - p), std::move(words), {}});
    p = e;
  }
  return tokens;
}

std::string indent_of(std::size_t depth) { return std::string(depth * 2, ' '); }

// Leading Unicode white space of `line` in bytes.
std::size_t leading_white_space(std::string_view line) {
  std::size_t i = 0;
  while (std::size_t ws = white_space_at(line, i)) i += ws;
  return i;
}

// Re-indents script or style content as a unit: the indentation shared by its non-blank lines is
// replaced by that of `depth`, and deeper lines keep their difference. With lines indented by 4
// and 6 spaces at depth 1, `cut` is 4 and they come out with 2 and 4.
void write_raw(std::string_view raw, std::size_t depth, std::vector<std::string>& lines) {
  while (!raw.empty() && (raw.front() == '\n' || raw.front() == '\r')) raw.remove_prefix(1);
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
  if (raw.empty()) return;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t nl = raw.find('\n', start);
    std::string_view line = raw.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parts.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // Blank lines are left out of the minimum, as an empty line would bring `cut` down to 0 and
  // cancel the re-indenting.
  const auto blank = [](std::string_view l) { return leading_white_space(l) == l.size(); };
  std::size_t cut = std::string_view::npos;
  for (std::string_view l : parts) {
    if (!blank(l)) cut = std::min(cut, leading_white_space(l));
  }
  const std::string indent = indent_of(depth);
  bool started = false;
  for (std::string_view l : parts) {
    if (blank(l)) {
      // Blank lines before the first line of code are dropped; later ones are kept as empty lines
      // without indent.
      if (started) lines.emplace_back();
      continue;
    }
    started = true;
    // `cut` is a byte count taken from another line and may fall inside a multi-byte space of this
    // one. With a cut of 2 and a line starting with the three-byte U+3000, the step back over
    // continuation bytes reaches 0 and keeps that character whole.
    std::size_t c = std::min(cut, l.size());
    while (c > 0 && c < l.size() && (static_cast<unsigned char>(l[c]) & 0xC0) == 0x80) --c;
    lines.push_back(indent + std::string(l.substr(c)));
  }
}

}  // namespace

// Writes the tag on one line if it fits, otherwise the name on the first line and each attribute
// below it, two spaces deeper. Comments and declarations stay in one piece whatever their length.
void format_tag_lines(std::string_view tag, std::size_t depth, std::vector<std::string>& lines) {
  const std::string indent = indent_of(depth);
  if (tag.substr(0, 2) == "<!" || tag.substr(0, 2) == "<?" ||
      indent.size() + tag.size() <= kMaxLineBytes) {
    lines.push_back(indent + std::string(tag));
    return;
  }
  const std::string_view closing =
      tag.size() >= 3 && tag.substr(tag.size() - 2) == "/>" ? "/>" : ">";
  std::string_view inner = tag.substr(1);
  if (inner.size() >= closing.size() && inner.substr(inner.size() - closing.size()) == closing) {
    inner.remove_suffix(closing.size());
  }
  std::size_t name_end = 0;
  while (name_end < inner.size() && !white_space_at(inner, name_end)) ++name_end;
  const std::string_view name = inner.substr(0, name_end);

  std::vector<std::string_view> attrs;
  std::size_t i = name_end;
  while (i < inner.size()) {
    if (std::size_t ws = white_space_at(inner, i)) {
      i += ws;
      continue;
    }
    const std::size_t start = i;
    char last = '\0';
    while (i < inner.size() && !white_space_at(inner, i)) {
      const char c = inner[i];
      // Jumping to the closing quote keeps title="a b" one attribute despite its space; an
      // unclosed quote takes the rest of the tag.
      if ((c == '"' || c == '\'') && last == '=') {
        const std::size_t close = inner.find(c, i + 1);
        i = close == std::string_view::npos ? inner.size() : close + 1;
        last = c;
        continue;
      }
      last = c;
      ++i;
    }
    attrs.push_back(inner.substr(start, i - start));
  }
  // With nothing to break at, the tag goes out whole even though it is over the limit.
  if (attrs.empty()) {
    lines.push_back(indent + std::string(tag));
    return;
  }
  lines.push_back(indent + "<" + std::string(name));
  for (std::size_t k = 0; k < attrs.size(); ++k) {
    std::string line = indent + "  " + std::string(attrs[k]);
    // The last attribute carries the ">" or "/>", so the bracket gets no line of its own.
    if (k + 1 == attrs.size()) line += closing;
    lines.push_back(std::move(line));
  }
}

std::string pretty_print_html(std::string_view html) {
  // Larger input is returned unchanged; exactly 2,000,000 bytes are still formatted.
  if (html.size() > kMaxPrettyBytes) return std::string(html);
  const std::vector<Token> tokens = tokenize(html);
  std::vector<std::string> lines;
  std::size_t depth = 0;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token& tok = tokens[t];
    switch (tok.kind) {
      case TokenKind::open: {
        const std::string indent = indent_of(depth);
        // An element holding just one text stays on a single line if it fits: <p>Hi</p> at depth 1
        // takes 2 + 3 + 2 + 4 = 11 bytes. The text and closing tokens are then skipped, so the
        // depth must stay as it is.
        if (t + 2 < tokens.size() && tokens[t + 1].kind == TokenKind::text &&
            tokens[t + 2].kind == TokenKind::close && tokens[t + 2].name == tok.name &&
            indent.size() + tok.text.size() + tokens[t + 1].owned.size() +
                    tokens[t + 2].text.size() <=
                kMaxLineBytes) {
          lines.push_back(indent + std::string(tok.text) + tokens[t + 1].owned +
                          std::string(tokens[t + 2].text));
          t += 2;
          break;
        }
        format_tag_lines(tok.text, depth, lines);
        depth = std::min(depth + 1, kMaxDepth);
        break;
      }
      case TokenKind::standalone:
        format_tag_lines(tok.text, depth, lines);
        break;
      case TokenKind::text:
      case TokenKind::block:
        lines.push_back(indent_of(depth) + std::string(tok.body()));
        break;
      case TokenKind::raw:
        write_raw(tok.text, depth, lines);
        break;
      case TokenKind::close:
        // Lowered before writing, so the closing tag lines up with its opening tag. A stray
        // closing tag at depth 0 stays there instead of wrapping the unsigned counter.
        depth = depth > 0 ? depth - 1 : 0;
        lines.push_back(indent_of(depth) + std::string(tok.text));
        break;
    }
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

namespace {

// Returns spans in ascending order without overlap, which the line splitting relies on. For <a
// href="x"> they are [0,2) tag, [3,7) attribute name, [8,11) value and [11,12) tag; the "=" and
// the space belong to none.
std::vector<HighlightSpan> find_spans(std::string_view s) {
  const std::string lower = lower_copy(s);
  const std::string_view lw = lower;
  std::vector<HighlightSpan> spans;
  const auto add = [&](std::size_t a, std::size_t b, SpanKind k) {
    // Empty ranges are dropped here, so callers need not check for a missing value, as in "a=".
    if (b > a) spans.push_back({a, b, k});
  };
  std::size_t p = 0;
  while ((p = s.find('<', p)) != std::string_view::npos) {
    if (lw.compare(p, 4, "<!--") == 0) {
      const std::size_t e = lw.find("-->", p + 4);
      const std::size_t end = e == std::string_view::npos ? s.size() : e + 3;
      add(p, end, SpanKind::comment);
      p = end;
      continue;
    }
    if (lw.compare(p, 2, "<!") == 0 || lw.compare(p, 2, "<?") == 0) {
      const std::size_t e = s.find('>', p + 2);
      const std::size_t end = e == std::string_view::npos ? s.size() : e + 1;
      add(p, end, SpanKind::tag);
      p = end;
      continue;
    }
    const auto gt = is_tag_candidate(s, p) ? tag_end(s, p) : std::nullopt;
    if (!gt) {
      ++p;
      continue;
    }
    const auto [ns, ne] = tag_name(s, p);
    add(p, ne, SpanKind::tag);
    // The slash must lie past the name: in "</>" it is already part of the first span and would
    // otherwise be covered twice.
    const bool self_closing = *gt > ne && s[*gt - 1] == '/';
    const std::size_t close_start = self_closing ? *gt - 1 : *gt;
    std::size_t i = ne;
    while (i < close_start) {
      if (is_ascii_ws(s[i])) {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      while (i < close_start && !is_ascii_ws(s[i]) && s[i] != '=') ++i;
      add(name_start, i, SpanKind::attribute_name);
      if (i < close_start && s[i] == '=') {
        ++i;
        const std::size_t v = i;
        if (i < close_start && (s[i] == '"' || s[i] == '\'')) {
          const std::size_t q = s.find(s[i], i + 1);
          // A value without a closing quote before the end of the tag is cut there, so it cannot
          // overlap the bracket's span.
          i = (q == std::string_view::npos || q >= close_start) ? close_start : q + 1;
        } else {
          while (i < close_start && !is_ascii_ws(s[i])) ++i;
        }
        add(v, i, SpanKind::attribute_value);
      } else if (i == name_start) {
        ++i;
      }
    }
    add(close_start, *gt + 1, SpanKind::tag);
    p = *gt + 1;
    const std::string_view name = lw.substr(ns, ne - ns);
    // The byte before the name is "/" in a closing tag and "<" in an opening one. After an opening
    // script or style the scan resumes at the end tag, so nothing in the code is coloured as
    // markup; with no end tag the scan is over.
    if (s[ns - 1] != '/' && !self_closing && (name == "script" || name == "style")) {
      const std::size_t end_tag = lw.find("</" + std::string(name), p);
      if (end_tag == std::string_view::npos) break;
      p = end_tag;
    }
  }
  return spans;
}

// Inserts U+200B after every 60 consecutive non-white-space characters when
// the line has a longer run, and moves the spans with the text.
void break_long_words(HighlightedLine& line) {
  const std::string_view text = line.text;
  std::vector<std::size_t> inserts;  // byte offsets in the old text
  std::size_t run = 0;
  bool long_run = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t ws = white_space_at(text, i)) {
      run = 0;
      i += ws;
      continue;
    }
    std::size_t len;
    code_point_at(text, i, len);
    i += len;
    // Counts code points but records the byte offset after the character, so a break never splits
    // a UTF-8 sequence.
    if (++run % kLongRun == 0) inserts.push_back(i);
    if (run > kLongRun) long_run = true;
  }
  // A run of exactly 60 has recorded an offset but needs no break; one of 61 does.
  if (!long_run) return;
  std::string out;
  out.reserve(text.size() + inserts.size() * kZeroWidthSpace.size());
  std::size_t from = 0;
  for (std::size_t at : inserts) {
    out.append(text.substr(from, at - from));
    out.append(kZeroWidthSpace);
    from = at;
  }
  out.append(text.substr(from));
  // At an insertion point a start moves behind the break and an end stays before it. With a break
  // at 60, the spans [50,60) and [60,70) become [50,60) and [63,73), as U+200B takes three bytes;
  // a span across it, [50,70), becomes [50,73).
  const auto moved = [&](std::size_t offset, bool is_start) {
    std::size_t n = 0;
    for (std::size_t at : inserts) {
      if (at < offset || (is_start && at == offset)) ++n;
    }
    return offset + n * kZeroWidthSpace.size();
  };
  for (HighlightSpan& span : line.spans) {
    span.start = moved(span.start, true);
    span.end = moved(span.end, false);
  }
  // Must come last, since `text` views the string replaced here.
  line.text = std::move(out);
}

}  // namespace

std::vector<HighlightedLine> highlight_html_lines(std::string_view text) {
  // Searched over the whole text before splitting, so a comment or a quoted value that spans
  // several lines is coloured on each of them.
  const std::vector<HighlightSpan> spans = find_spans(text);
  std::vector<HighlightedLine> lines;
  std::size_t next_span = 0;
  // Ends after the piece with no newline behind it, so empty text gives one empty line and a final
  // newline gives a last empty line.
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (end > start && text[end - 1] == '\r') --end;
    std::size_t content = start;
    while (content < end && text[content] == ' ') ++content;
    HighlightedLine line;
    // Leading spaces are taken out of the text and kept as a count; a tab ends the count and stays
    // in the text.
    line.indent = content - start;
    line.text = std::string(text.substr(content, end - content));
    // Spans are in text order and never overlap, so one cursor serves all
    // lines; a span reaching past this line stays for the next.
    while (next_span < spans.size() && spans[next_span].end <= content) ++next_span;
    for (std::size_t k = next_span; k < spans.size() && spans[k].start < end; ++k) {
      // Clips the span to this line and makes it relative to the text after the indent: with
      // content at 12 and the end at 30, a span [5,20) becomes [0,8).
      const std::size_t a = std::max(spans[k].start, content);
      const std::size_t b = std::min(spans[k].end, end);
      if (b > a) line.spans.push_back({a - content, b - content, spans[k].kind});
    }
    // Needs the clipped spans in place, as it shifts them along with the text.
    break_long_words(line);
    lines.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace quarnel::parse
