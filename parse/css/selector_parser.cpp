// Recursive descent over the selector text. Recursion follows the nesting
// of :not() and :is() in the text, which is bounded, never the page.
#include <charconv>
#include <string>

#include "parse/css/selector.h"

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"

namespace quarnel::parse::css {
namespace {

// parse_pseudo compares nesting + 1 with this limit and parse_top starts at 0, so 32 lists inside
// one another are accepted and the 33rd fails. This is what bounds the depth of the recursion.
constexpr int kMaxNesting = 32;
// read_integer checks this after every digit, so the value is at most 1,000,000,000 before the
// next multiplication by ten. The largest intermediate is 10,000,000,009, which needs 64 bits and
// cannot overflow them.
constexpr std::int64_t kMaxNth = 1'000'000'000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_name_start(char c) {
  // Every byte from 0x80 up counts as part of a name, so UTF-8 sequences are copied through byte
  // by byte without decoding. The cast is needed because plain char may be signed, and such bytes
  // would then compare as negative.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || is_digit(c) || c == '-'; }

std::string ascii_lower(std::string_view s) { return core::text::ascii_lower(s); }

// CSS escapes of NUL, surrogates and values past U+10FFFF read as U+FFFD.
void append_utf8(std::string& out, char32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  core::append_utf8(c, out);
}

// Thrown by fail_at and turned into a failed Result in parse_selector_list, so callers never see
// it as an exception.
struct ParseError {
  std::string message;
};

// The methods share one cursor, p_. Each starts reading there and leaves it behind what it
// consumed. The text is only viewed, so it must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  SelectorList parse_top() {
    skip_space();
    if (at_end()) fail("empty selector");
    SelectorList list = parse_list(0);
    // parse_list stops at the first character it has no use for. In "p)" that is the bracket,
    // which only this check turns into an error.
    if (!at_end()) fail(std::string("unexpected \"") + s_[p_] + "\"");
    return list;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { fail_at(what, p_); }
  // `at` is a zero-based byte offset and is printed one-based. Positions count bytes, so a
  // two-byte letter earlier in the text moves them by two.
  [[noreturn]] void fail_at(const std::string& what, std::size_t at) const {
    std::string where = at >= s_.size() ? std::string(" at the end")
                                        : " at character " + std::to_string(at + 1);
    throw ParseError{"invalid selector: " + what + where};
  }

  bool at_end() const { return p_ >= s_.size(); }
  // Past the end this yields NUL, so look-ahead needs no bounds check. A NUL in the text itself
  // looks the same, which is why code that must tell them apart asks at_end().
  char peek(std::size_t ahead = 0) const {
    return p_ + ahead < s_.size() ? s_[p_ + ahead] : '\0';
  }

  // White space and comments; true when white space was skipped (a comment
  // alone does not separate compounds).
  bool skip_space() {
    bool spaced = false;
    for (;;) {
      if (!at_end() && is_space(s_[p_])) {
        ++p_;
        spaced = true;
      } else if (!skip_comment()) {
        break;
      }
    }
    return spaced;
  }

  bool skip_comment() {
    if (peek() != '/' || peek(1) != '*') return false;
    const std::size_t end = s_.find("*/", p_ + 2);
    if (end == std::string_view::npos) fail("unterminated comment");
    p_ = end + 2;
    return true;
  }

  // Stops at the first character that is not a comma and leaves it unread: parse_top then demands
  // the end of the text, parse_pseudo a ")". A comma must be followed by another selector, so
  // "div, " fails in parse_complex.
  SelectorList parse_list(int nesting) {
    SelectorList list;
    for (;;) {
      skip_space();
      list.selectors.push_back(parse_complex(nesting));
      skip_space();
      if (peek() != ',') break;
      ++p_;
    }
    return list;
  }

  ComplexSelector parse_complex(int nesting) {
    // Compounds are kept in text order with one combinator fewer than compounds: combinators[i]
    // stands between compounds[i] and compounds[i + 1].
    ComplexSelector sel;
    Compound first;
    if (!parse_compound(first, nesting)) {
      if (at_end()) fail("expected a selector");
      fail(std::string("expected a selector, found \"") + s_[p_] + "\"");
    }
    sel.compounds.push_back(std::move(first));
    for (;;) {
      // White space alone does not decide the combinator. In "div > p" it only surrounds the ">",
      // and before "," or ")" it ends the selector. It means descendant only when another compound
      // has to follow.
      const bool spaced = skip_space();
      const char c = peek();
      Combinator comb;
      if (c == '>' || c == '+' || c == '~') {
        comb = c == '>' ? Combinator::child
               : c == '+' ? Combinator::next_sibling
                          : Combinator::later_sibling;
        ++p_;
        skip_space();
      } else if (at_end() || c == ',' || c == ')') {
        break;
      } else if (spaced) {
        comb = Combinator::descendant;
      } else {
        fail(std::string("unexpected \"") + c + "\"");
      }
      Compound next;
      if (!parse_compound(next, nesting)) {
        // For a descendant, c is the character that could not start a compound. Otherwise c is the
        // combinator already consumed, so "p > > a" reports a missing selector after ">" at
        // character 5, the second ">".
        if (comb == Combinator::descendant) fail(std::string("unexpected \"") + c + "\"");
        fail(std::string("expected a selector after \"") + c + "\"");
      }
      sel.combinators.push_back(comb);
      sel.compounds.push_back(std::move(next));
    }
    return sel;
  }

  // Only looks ahead and never moves p_. A digit cannot start an identifier, and a "-" needs a
  // name start, a second "-" or an escape after it: "-n" and "--x" qualify, "-1" does not.
  bool starts_ident() const {
    const char c = peek();
    if (is_name_start(c) || (c == '\\' && peek(1) != '\n' && peek(1) != '\0')) return true;
    if (c == '-') {
      const char d = peek(1);
      return is_name_start(d) || d == '-' || (d == '\\' && peek(2) != '\n' && peek(2) != '\0');
    }
    return false;
  }

  // An escape after its backslash: hex digits (with one optional white space
  // after) or one character taken literally.
  void read_escape(std::string& out) {
    if (at_end()) fail("backslash at the end");
    if (is_hex(s_[p_])) {
      char32_t v = 0;
      int n = 0;
      // Six hex digits give at most 0xFFFFFF, which fits char32_t; append_utf8 replaces what is
      // out of range. For "\31 st" the loop stops at the space with v = 0x31, the space is dropped
      // below, and the name reads "1st".
      while (n < 6 && !at_end() && is_hex(s_[p_])) {
        const char h = s_[p_++];
        v = v * 16 + static_cast<char32_t>(is_digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        ++n;
      }
      // A CR LF pair counts as the one optional white space. It is tested first, or the LF would
      // be left behind and end the name.
      if (peek() == '\r' && peek(1) == '\n') {
        p_ += 2;
      } else if (!at_end() && is_space(s_[p_])) {
        ++p_;
      }
      append_utf8(out, v);
      return;
    }
    if (s_[p_] == '\n') fail("backslash before a line break");
    // Copies a single byte. If it begins a multi-byte character, the remaining bytes are 0x80 or
    // above and the caller's loop copies them next.
    out += s_[p_++];
  }

  // Does not check how the name starts, so callers must. Ids rely on this, as they may begin with
  // a digit.
  std::string read_name() {
    std::string out;
    while (!at_end()) {
      const char c = s_[p_];
      if (c == '\\') {
        ++p_;
        read_escape(out);
      } else if (is_name_char(c)) {
        out += c;
        ++p_;
      } else {
        break;
      }
    }
    return out;
  }

  std::string read_ident(const char* what) {
    if (!starts_ident()) fail(std::string("expected ") + what);
    return read_name();
  }

  std::string read_string() {
    // The caller has already seen the quote at p_. The same character must close the string, so
    // the other kind of quote may stand inside unescaped.
    const char quote = s_[p_++];
    std::string out;
    for (;;) {
      if (at_end()) fail("unterminated string");
      const char c = s_[p_];
      if (c == quote) {
        ++p_;
        return out;
      }
      if (c == '\n') fail("line break inside a string");
      if (c == '\\') {
        ++p_;
        if (peek() == '\n') {
          ++p_;  // an escaped line break continues the string
        } else {
          read_escape(out);
        }
        continue;
      }
      out += c;
      ++p_;
    }
  }

  // An optional "prefix|" before a type or attribute name; only "*" (any)
  // and "" (none) are known without namespace declarations.
  bool parse_type(Compound& out) {
    // Returns false without moving p_ when there is neither a type nor a prefix, and
    // parse_compound can then go on with "#", "." and the rest.
    const std::size_t start = p_;
    std::string name;
    bool star = false;
    if (peek() == '*') {
      star = true;
      ++p_;
    } else if (starts_ident()) {
      name = read_name();
    } else if (peek() == '|' && peek(1) != '=') {
      // "|name": no namespace; HTML elements always have one.
    } else {
      return false;
    }
    if (peek() == '|' && peek(1) != '=') {
      // Nothing has been consumed yet, so the text starts with the "|" itself.
      const bool no_namespace = p_ == start;
      if (!star && !no_namespace) fail_at("unknown namespace prefix \"" + name + "\"", start);
      ++p_;
      if (no_namespace) fail_at("elements without a namespace never match", start);
      if (peek() == '*') {
        ++p_;
        name.clear();
      } else {
        name = read_ident("an element name after \"|\"");
      }
    } else if (star) {
      name.clear();
    }
    // A star ends up as an empty type, with or without the "*|" prefix. The result is still true,
    // which lets a bare "*" count as a compound.
    out.type = ascii_lower(std::move(name));
    return true;
  }

  bool parse_compound(Compound& out, int nesting) {
    // Stays false only if neither a type nor another test was read; parse_complex reports that as
    // a missing selector.
    bool any = parse_type(out);
    for (;;) {
      while (skip_comment()) {
      }
      const char c = peek();
      if (c == '#') {
        ++p_;
        // Looser than the class check below: an id may begin with a digit or a lone "-", so "#1a"
        // is accepted and ".1a" is not.
        if (at_end() || !(is_name_char(s_[p_]) || s_[p_] == '\\')) fail("expected an id after \"#\"");
        out.ids.push_back(read_name());
      } else if (c == '.') {
        ++p_;
        out.classes.push_back(read_ident("a class name after \".\""));
      } else if (c == '[') {
        ++p_;
        out.attrs.push_back(parse_attr());
      } else if (c == ':') {
        ++p_;
        if (peek() == ':') fail_at("pseudo-elements are not supported", p_ - 1);
        out.pseudos.push_back(parse_pseudo(nesting));
      } else {
        break;
      }
      any = true;
    }
    return any;
  }

  AttrTest parse_attr() {
    AttrTest t;
    skip_space();
    // "*|" and "|" before an attribute name are dropped, so "[*|href]" and "[|href]" read like
    // "[href]".
    if (peek() == '*' && peek(1) == '|') {
      p_ += 2;
    } else if (peek() == '|' && peek(1) != '=') {
      ++p_;
    }
    t.name = ascii_lower(read_ident("an attribute name"));
    // "|=" is an operator and must not be taken for a prefix: "[lang|=en]" passes here, "[a|b]"
    // fails.
    if (peek() == '|' && peek(1) != '=') fail("unknown namespace prefix \"" + t.name + "\"");
    skip_space();
    const char c = peek();
    if (c == ']') {
      ++p_;
      return t;
    }
    if (c == '=') {
      t.op = AttrOp::equals;
      ++p_;
    } else if (peek(1) == '=' && (c == '~' || c == '|' || c == '^' || c == '$' || c == '*')) {
      t.op = c == '~' ? AttrOp::includes
             : c == '|' ? AttrOp::dash
             : c == '^' ? AttrOp::prefix
             : c == '$' ? AttrOp::suffix
                        : AttrOp::substring;
      p_ += 2;
    } else if (at_end()) {
      fail("expected \"]\"");
    } else {
      fail(std::string("unexpected \"") + c + "\" in an attribute selector");
    }
    skip_space();
    if (peek() == '"' || peek() == '\'') {
      t.value = read_string();
    } else if (starts_ident()) {
      t.value = read_name();
    } else {
      fail("expected an attribute value");
    }
    skip_space();
    // An unquoted value needs white space before the flag, since read_name would take the letter
    // into the value. "s" is accepted and leaves ignore_case as it is.
    if (starts_ident()) {
      const std::size_t at = p_;
      const std::string flag = ascii_lower(read_name());
      if (flag == "i") {
        t.ignore_case = true;
      } else if (flag != "s") {
        fail_at("unknown attribute flag \"" + flag + "\"", at);
      }
      skip_space();
    }
    if (peek() != ']') fail("expected \"]\"");
    ++p_;
    return t;
  }

  PseudoTest parse_pseudo(int nesting) {
    // Offset of the name just after the colon; errors that quote the colon use at - 1.
    const std::size_t at = p_;
    const std::string name = ascii_lower(read_ident("a pseudo-class name after \":\""));
    PseudoTest t;
    if (peek() == '(') {
      ++p_;
      skip_space();
      if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" ||
          name == "nth-last-of-type") {
        t.kind = name == "nth-child"        ? PseudoKind::nth_child
                 : name == "nth-last-child" ? PseudoKind::nth_last_child
                 : name == "nth-of-type"    ? PseudoKind::nth_of_type
                                            : PseudoKind::nth_last_of_type;
        parse_nth(t);
      } else if (name == "not" || name == "is" || name == "where" || name == "matches") {
        // Checked before parse_list recurses, so text that is nested too deeply fails before it
        // takes more stack.
        if (nesting + 1 > kMaxNesting) fail_at("selector nested too deeply", at);
        t.kind = name == "not" ? PseudoKind::not_ : PseudoKind::is;
        t.list = std::make_shared<const SelectorList>(parse_list(nesting + 1));
      } else if (name == "lang") {
        t.kind = PseudoKind::lang;
        if (peek() == '"' || peek() == '\'') {
          t.lang = ascii_lower(read_string());
        } else {
          t.lang = ascii_lower(read_ident("a language after \":lang(\""));
        }
      } else {
        fail_at("unknown pseudo-class \":" + name + "()\"", at - 1);
      }
      skip_space();
      if (peek() != ')') fail("expected \")\"");
      ++p_;
      return t;
    }
    // Names that need no argument. Those mapped to `never` parse without an error, so "a:any-link,
    // a:visited" stays a valid list.
    static constexpr struct {
      std::string_view name;
      PseudoKind kind;
    } kSimple[] = {
        {"root", PseudoKind::root},
        {"empty", PseudoKind::empty},
        {"first-child", PseudoKind::first_child},
        {"last-child", PseudoKind::last_child},
        {"only-child", PseudoKind::only_child},
        {"first-of-type", PseudoKind::first_of_type},
        {"last-of-type", PseudoKind::last_of_type},
        {"only-of-type", PseudoKind::only_of_type},
        {"link", PseudoKind::link},
        {"any-link", PseudoKind::link},
        {"checked", PseudoKind::checked},
        {"disabled", PseudoKind::disabled},
        {"enabled", PseudoKind::enabled},
        {"visited", PseudoKind::never},
        {"hover", PseudoKind::never},
        {"active", PseudoKind::never},
        {"focus", PseudoKind::never},
        {"focus-within", PseudoKind::never},
        {"focus-visible", PseudoKind::never},
        {"target", PseudoKind::never},
    };
    for (const auto& s : kSimple) {
      if (s.name == name) {
        t.kind = s.kind;
        return t;
      }
    }
    if (name == "before" || name == "after" || name == "first-line" || name == "first-letter") {
      fail_at("pseudo-elements are not supported", at - 1);
    }
    // These names exist only with an argument. p_ is already behind the name, so the error points
    // to where the "(" belongs.
    if (name == "not" || name == "is" || name == "where" || name == "matches" || name == "lang" ||
        name.rfind("nth-", 0) == 0) {
      fail("expected \"(\" after \":" + name + "\"");
    }
    fail_at("unknown pseudo-class \":" + name + "\"", at - 1);
  }

  std::int64_t read_integer() {
    const std::size_t start = p_;
    while (!at_end() && is_digit(s_[p_])) ++p_;
    std::int64_t v = 0;
    // Without digits the result is 0, so callers test for a digit first when one is required.
    for (std::size_t i = start; i < p_; ++i) {
      v = v * 10 + (s_[i] - '0');
      if (v > kMaxNth) fail_at("number too large", start);
    }
    return v;
  }

  // an+b, "odd" or "even", with white space only around the sign of b.
  void parse_nth(PseudoTest& t) {
    // read_name takes "n-1" as one word, because "-" and digits are name characters. Any word but
    // odd and even is therefore given back by restoring p_.
    if (starts_ident()) {
      const std::size_t save = p_;
      const std::string word = ascii_lower(read_name());
      if (word == "odd") {
        t.a = 2;
        t.b = 1;
        return;
      }
      if (word == "even") {
        t.a = 2;
        t.b = 0;
        return;
      }
      p_ = save;  // "n", "-n", "n-1"...: read character by character below
    }
    std::int64_t sign = 1;
    if (peek() == '+' || peek() == '-') {
      sign = peek() == '-' ? -1 : 1;
      ++p_;
    }
    const bool has_digits = is_digit(peek());
    const std::int64_t digits = has_digits ? read_integer() : 0;
    if (peek() == 'n' || peek() == 'N') {
      ++p_;
      // A missing number before "n" means 1: "-n+2" gives a = -1 and b = 2, which selects
      // positions 2 and 1.
      t.a = sign * (has_digits ? digits : 1);
      skip_space();
      if (peek() == '+' || peek() == '-') {
        const std::int64_t sign_b = peek() == '-' ? -1 : 1;
        ++p_;
        skip_space();
        if (!is_digit(peek())) fail("expected a number in an+b");
        t.b = sign_b * read_integer();
      }
      return;
    }
    if (!has_digits) fail("expected an+b, \"odd\" or \"even\"");
    // A plain number is an+b with a = 0, so "3" selects position 3 alone.
    t.a = 0;
    t.b = sign * digits;
  }

  std::string_view s_;
  // Never exceeds s_.size(). It moves forward only, except where parse_nth puts it back.
  std::size_t p_ = 0;
};

}  // namespace

core::Result<SelectorList, std::string> parse_selector_list(std::string_view text) {
  // Only ParseError becomes a failed Result; other exceptions, such as a failed allocation, pass
  // through to the caller.
  try {
    return Parser(text).parse_top();
  } catch (const ParseError& e) {
    return core::fail(e.message);
  }
}

}  // namespace quarnel::parse::css
