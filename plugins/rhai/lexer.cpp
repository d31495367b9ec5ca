/*
 * Splits script text into tokens, one for each call of next(), which skips blanks and comments,
 * looks at the first character and hands literals and names to their own readers. Text is consumed
 * through advance(), which keeps the offset, line and column in step, so each token and error can
 * carry a position. Malformed literals throw a CompileError, while a symbol the language doesn't
 * have is returned as an unknown token for the caller to report. A backtick string finds the end
 * of each embedded expression with a nested Lexer and keeps that expression as source text with
 * its position.
 */
#include "plugins/rhai/lexer.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "core/text/ascii.h"
#include "plugins/rhai/utf8.h"

namespace quarnel::plugins::rhai {

namespace {

// Backtick strings inside ${...} inside backtick strings: beyond this the
// script is refused rather than read with ever deeper recursion.
constexpr int kMaxInterpolationDepth = 16;

// ASCII letters and the underscore: a name can't contain é, which comes out as an unknown symbol
// instead.
bool ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ident_char(char c) {
  return ident_start(c) || (c >= '0' && c <= '9');
}

// Built on the first call and shared afterwards. Whole words are looked up with their case, so
// "letter" and "Let" are ordinary names.
const std::unordered_map<std::string_view, Tok>& keywords() {
  static const std::unordered_map<std::string_view, Tok> table = {
      {"let", Tok::kw_let},         {"const", Tok::kw_const},   {"if", Tok::kw_if},
      {"else", Tok::kw_else},       {"while", Tok::kw_while},   {"loop", Tok::kw_loop},
      {"do", Tok::kw_do},           {"until", Tok::kw_until},   {"for", Tok::kw_for},
      {"in", Tok::kw_in},           {"break", Tok::kw_break},   {"continue", Tok::kw_continue},
      {"return", Tok::kw_return},   {"throw", Tok::kw_throw},   {"try", Tok::kw_try},
      {"catch", Tok::kw_catch},     {"fn", Tok::kw_fn},         {"true", Tok::kw_true},
      {"false", Tok::kw_false},     {"this", Tok::kw_this},     {"import", Tok::kw_import},
      {"export", Tok::kw_export},   {"as", Tok::kw_as},         {"private", Tok::kw_private},
      {"switch", Tok::kw_switch},
  };
  return table;
}

// Callers rely on a negative result for anything that isn't a hexadecimal digit. The cast keeps
// bytes from 0x80 up from turning into negative numbers.
int hex_digit(char c) {
  return core::text::hex_digit_value(static_cast<unsigned char>(c));
}

}  // namespace

// A zero line or column means that none was given and becomes 1. A nested lexer passes its real
// start, so its errors point into the outer script.
Lexer::Lexer(std::string_view src, Position start, int depth)
    : src_(src), line_(start.line ? start.line : 1), column_(start.column ? start.column : 1), depth_(depth) {}

// Must not be called at the end of the text, as the read has no check. Continuation bytes of UTF-8
// leave the column alone, so é moves it by one although it takes two bytes.
void Lexer::advance() {
  const char c = src_[p_++];
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
    ++column_;
  }
}

// Doesn't return. Callers count on that: escape(), for example, has no return value after its
// default branch.
void Lexer::fail(const std::string& message, Position pos) const {
  throw CompileError{message, pos};
}

void Lexer::skip_space_and_comments() {
  for (;;) {
    const char c = peek();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (p_ < src_.size() && peek() != '\n') advance();
    } else if (c == '/' && peek(1) == '*') {
      // Kept so that an unclosed comment is reported where it opens, not at the end of the script.
      const Position start{line_, column_};
      advance();
      advance();
      // Block comments nest; counted, never recursed.
      int level = 1;
      while (level > 0) {
        if (p_ >= src_.size()) fail("Unterminated block comment", start);
        if (peek() == '/' && peek(1) == '*') {
          advance();
          advance();
          ++level;
        } else if (peek() == '*' && peek(1) == '/') {
          advance();
          advance();
          --level;
        } else {
          advance();
        }
      }
    } else if (static_cast<unsigned char>(c) == 0xC2 && static_cast<unsigned char>(peek(1)) == 0xA0) {
      // U+00A0 is two bytes in UTF-8, C2 A0, and both have to be consumed.
      advance();
      advance();  // a no-break space counts as space
    } else {
      return;
    }
  }
}

Token Lexer::next() {
  skip_space_and_comments();
  Token t;
  // Taken after the blanks are skipped, so the position is that of the token itself.
  t.pos = {line_, column_};
  if (p_ >= src_.size()) {
    t.kind = Tok::eof;
    return t;
  }
  const char c = peek();
  if (c >= '0' && c <= '9') return number();
  if (ident_start(c)) return identifier();
  if (c == '"') return quoted_string();
  if (c == '\'') return character();
  if (c == '`') return backtick_string();

  // The three helpers consume one, two or three characters and set the kind; the position was
  // stored above.
  auto one = [&](Tok kind) {
    advance();
    t.kind = kind;
    return t;
  };
  auto two = [&](Tok kind) {
    advance();
    advance();
    t.kind = kind;
    return t;
  };
  auto three = [&](Tok kind) {
    advance();
    advance();
    advance();
    t.kind = kind;
    return t;
  };
  const char c1 = peek(1);
  const char c2 = peek(2);
  // Within each case the longest operator is tested first. If "*" came before "**=", the text
  // "**=" would fall apart into three tokens. A break means that the symbol isn't part of the
  // language and leads to the unknown token below.
  switch (c) {
    case '(':
      return one(Tok::lparen);
    case ')':
      return one(Tok::rparen);
    case '[':
      return one(Tok::lbracket);
    case ']':
      return one(Tok::rbracket);
    case '{':
      return one(Tok::lbrace);
    case '}':
      return one(Tok::rbrace);
    case ',':
      return one(Tok::comma);
    case ';':
      return one(Tok::semicolon);
    case '#':
      if (c1 == '{') return two(Tok::map_start);
      break;
    case ':':
      if (c1 == ':') return two(Tok::double_colon);
      return one(Tok::colon);
    case '.':
      if (c1 == '.' && c2 == '=') return three(Tok::range_inclusive);
      // Without this test "..." would be read as a range followed by a dot.
      if (c1 == '.' && c2 == '.') break;
      if (c1 == '.') return two(Tok::range);
      return one(Tok::dot);
    case '+':
      if (c1 == '=') return two(Tok::plus_assign);
      return one(Tok::plus);
    case '-':
      if (c1 == '=') return two(Tok::minus_assign);
      // "->" is refused as one symbol; otherwise it would pass as a minus and a greater-than sign.
      if (c1 == '>') break;
      return one(Tok::minus);
    case '*':
      if (c1 == '*' && c2 == '=') return three(Tok::power_assign);
      if (c1 == '*') return two(Tok::power);
      if (c1 == '=') return two(Tok::star_assign);
      return one(Tok::star);
    case '/':
      if (c1 == '=') return two(Tok::slash_assign);
      return one(Tok::slash);
    case '%':
      if (c1 == '=') return two(Tok::percent_assign);
      return one(Tok::percent);
    case '<':
      if (c1 == '<' && c2 == '=') return three(Tok::shl_assign);
      if (c1 == '<') return two(Tok::shl);
      if (c1 == '=') return two(Tok::le);
      return one(Tok::lt);
    case '>':
      if (c1 == '>' && c2 == '=') return three(Tok::shr_assign);
      if (c1 == '>') return two(Tok::shr);
      if (c1 == '=') return two(Tok::ge);
      return one(Tok::gt);
    case '&':
      if (c1 == '&') return two(Tok::and_and);
      if (c1 == '=') return two(Tok::amp_assign);
      return one(Tok::amp);
    case '|':
      if (c1 == '|') return two(Tok::or_or);
      if (c1 == '=') return two(Tok::pipe_assign);
      return one(Tok::pipe);
    case '^':
      if (c1 == '=') return two(Tok::caret_assign);
      return one(Tok::caret);
    case '!':
      if (c1 == '=') return two(Tok::bang_eq);
      return one(Tok::bang);
    case '=':
      if (c1 == '=') return two(Tok::eq_eq);
      if (c1 == '>') return two(Tok::fat_arrow);
      return one(Tok::assign);
    case '?':
      if (c1 == '.' || c1 == '?' || c1 == '[') break;
      return one(Tok::question);
    default:
      break;
  }
  // Anything else is one unknown symbol (a whole UTF-8 character).
  std::size_t i = p_;
  // Moves i past one whole character, so that a multi-byte symbol isn't split in the message.
  decode_utf8(src_, i);
  if (c == '.' && c1 == '.' && c2 == '.') {
    i = p_ + 3;
  } else if (c == '-' || c == '?') {
    i = p_ + 2;  // "->", "?.", "??", "?["
  }
  t.text = std::string(src_.substr(p_, i - p_));
  while (p_ < i) advance();
  t.kind = Tok::unknown;
  return t;
}

Token Lexer::number() {
  Token t;
  t.pos = {line_, column_};
  const std::size_t start = p_;
  int radix = 10;
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) radix = 16;
  if (peek() == '0' && (peek(1) == 'o' || peek(1) == 'O')) radix = 8;
  if (peek() == '0' && (peek(1) == 'b' || peek(1) == 'B')) radix = 2;
  if (radix != 10) {
    advance();
    advance();
    std::uint64_t value = 0;
    bool any = false;
    for (;;) {
      const char c = peek();
      if (c == '_') {
        advance();
        continue;
      }
      const int d = hex_digit(c);
      if (d < 0 || d >= radix) break;
      // Tests before multiplying, as the product would wrap around unnoticed. In hexadecimal,
      // sixteen f digits still pass and a seventeenth fails.
      if (value > (UINT64_MAX - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(radix)) {
        fail("Integer literal is too large", t.pos);
      }
      value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
      any = true;
      advance();
    }
    // Refuses a bare prefix such as "0x", also when nothing but underscores follows it.
    if (!any) fail("Invalid number literal", t.pos);
    // A digit outside the radix ends the loop and is caught here: in 0b12 the 2 is left over, and
    // the literal fails instead of becoming two tokens.
    if (ident_char(peek())) fail("Invalid number literal", t.pos);
    // Hexadecimal, octal and binary literals give the bit pattern of an i64.
    t.kind = Tok::integer;
    t.int_value = value;
    // The one mark that tells 0xff from 255 in the token, as both have the same kind and value; a
    // decimal literal leaves the text empty.
    t.text = "radix";
    return t;
  }
  // Collects the digits without underscores, the form that strtod and the loop below can read.
  std::string digits;
  auto take_digits = [&] {
    while ((peek() >= '0' && peek() <= '9') || peek() == '_') {
      if (peek() != '_') digits.push_back(peek());
      advance();
    }
  };
  take_digits();
  bool is_float = false;
  // The point belongs to the number just when a digit follows. That leaves 0..5 as a range and
  // 2.early() as a method call.
  if (peek() == '.' && peek(1) >= '0' && peek(1) <= '9') {
    is_float = true;
    digits.push_back('.');
    advance();
    take_digits();
  }
  // An e starts an exponent just when digits follow it, with or without a sign. In "2e" it is left
  // over and the next check refuses it.
  if ((peek() == 'e' || peek() == 'E') &&
      ((peek(1) >= '0' && peek(1) <= '9') ||
       ((peek(1) == '+' || peek(1) == '-') && peek(2) >= '0' && peek(2) <= '9'))) {
    is_float = true;
    digits.push_back('e');
    advance();
    if (peek() == '+' || peek() == '-') {
      digits.push_back(peek());
      advance();
    }
    take_digits();
  }
  // The reported text includes the first wrong character, so 12ab gives '12a'.
  if (ident_start(peek())) fail("Invalid number literal: '" + std::string(src_.substr(start, p_ + 1 - start)) + "'", t.pos);
  if (is_float) {
    t.kind = Tok::floating;
    t.float_value = std::strtod(digits.c_str(), nullptr);
    return t;
  }
  std::uint64_t value = 0;
  for (char d : digits) {
    const auto digit = static_cast<std::uint64_t>(d - '0');
    // The limit is that of an unsigned 64-bit number, so 9223372036854775808 passes here. Whether
    // it fits a signed integer depends on a minus sign, which is a separate token.
    if (value > (UINT64_MAX - digit) / 10) fail("Integer literal is too large", t.pos);
    value = value * 10 + digit;
  }
  t.kind = Tok::integer;
  t.int_value = value;
  return t;
}

Token Lexer::identifier() {
  Token t;
  t.pos = {line_, column_};
  const std::size_t start = p_;
  while (ident_char(peek())) advance();
  t.text = std::string(src_.substr(start, p_ - start));
  // The word is read to its end before the lookup, and its text is kept for keywords too.
  auto it = keywords().find(t.text);
  t.kind = it != keywords().end() ? it->second : Tok::identifier;
  return t;
}

// The start of the literal serves just the error for text that ends after the backslash; other
// errors use the position of the character behind it.
char32_t Lexer::escape(Position start) {
  // The backslash is consumed; one escape follows.
  if (p_ >= src_.size()) fail("Unterminated string", start);
  const Position here{line_, column_};
  const char c = peek();
  advance();
  switch (c) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    case '0':
      return '\0';
    case '\\':
      return '\\';
    case '"':
      return '"';
    case '\'':
      return '\'';
    case 'x':
    case 'u':
    case 'U': {
      const int len = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      std::uint32_t value = 0;
      for (int i = 0; i < len; ++i) {
        const int d = hex_digit(peek());
        if (d < 0) fail("Invalid escape sequence", here);
        value = value * 16 + static_cast<std::uint32_t>(d);
        advance();
      }
      // Surrogates and values above 10FFFF aren't characters and have no valid UTF-8 form.
      if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) fail("Invalid escape sequence", here);
      return value;
    }
    default:
      fail("Invalid escape sequence: '\\" + std::string(1, c) + "'", here);
  }
}

Token Lexer::quoted_string() {
  Token t;
  t.pos = {line_, column_};
  advance();  // "
  for (;;) {
    if (p_ >= src_.size()) fail("Unterminated string", t.pos);
    const char c = peek();
    if (c == '"') {
      advance();
      break;
    }
    if (c == '\\') {
      advance();
      // A backslash at the end of a line continues the string on the next,
      // without the line break and the next line's leading blanks.
      if (peek() == '\n' || (peek() == '\r' && peek(1) == '\n')) {
        // Drops the carriage return of a CRLF pair, so that the next advance consumes the line
        // feed and begins the new line.
        if (peek() == '\r') advance();
        advance();
        while (peek() == ' ' || peek() == '\t') advance();
        continue;
      }
      append_utf8(t.text, escape(t.pos));
      continue;
    }
    // A plain line break isn't allowed in a quoted string. The error points to the opening quote,
    // where the mistake is easier to find.
    if (c == '\n') fail("Unterminated string", t.pos);
    // Copies byte by byte, which leaves multi-byte characters unchanged.
    t.text.push_back(c);
    advance();
  }
  t.kind = Tok::string;
  return t;
}

Token Lexer::character() {
  Token t;
  t.pos = {line_, column_};
  advance();  // '
  if (p_ >= src_.size() || peek() == '\n') fail("Unterminated character literal", t.pos);
  char32_t value;
  if (peek() == '\\') {
    advance();
    value = escape(t.pos);
  } else {
    // Reads a whole UTF-8 character, so 'é' is one character although it takes two bytes.
    std::size_t i = p_;
    value = decode_utf8(src_, i);
    while (p_ < i) advance();
  }
  if (peek() != '\'') fail("Expecting ' to close the character literal", t.pos);
  advance();
  t.kind = Tok::character;
  t.char_value = value;
  return t;
}

// Expects the lexer to stand just behind the "${". Returns the offset of the closing brace and
// leaves the lexer after it.
std::size_t Lexer::expression_end(Position start) {
  // Reads tokens (strings and comments included) until the brace that
  // closes the ${ ... }; a nested lexer keeps the braces of strings out.
  Lexer inner(src_.substr(p_), {line_, column_}, depth_ + 1);
  // The "${" itself counts as the first open brace. A map's "#{" is a single token but closes with
  // an ordinary brace, so it has to raise the level too: in ${#{a: 1}.a} it goes 1, 2, 1, 0.
  int level = 1;
  std::size_t end_offset = 0;
  for (;;) {
    Token tok = inner.next();
    if (tok.kind == Tok::eof) fail("Unterminated interpolation in string", start);
    if (tok.kind == Tok::lbrace || tok.kind == Tok::map_start) ++level;
    if (tok.kind == Tok::rbrace && --level == 0) {
      // The nested lexer has already passed the brace, so its offset is one less. It counts from
      // the start of the expression, not of the script.
      end_offset = inner.p_ - 1;
      break;
    }
  }
  // Move this lexer over the expression and its closing brace.
  const std::size_t target = p_ + end_offset;
  while (p_ < target) advance();
  // The brace is consumed but stays outside the returned range, so the caller's slice holds the
  // expression alone.
  advance();  // }
  return target;
}

Token Lexer::backtick_string() {
  Token t;
  t.pos = {line_, column_};
  // The outermost string has depth 0, so 16 levels are read. Each nested lexer gets one more than
  // its parent, which makes this check end the recursion.
  if (depth_ >= kMaxInterpolationDepth) fail("Strings are nested too deeply", t.pos);
  advance();  // `
  InterpPart literal;
  bool has_expr = false;
  for (;;) {
    if (p_ >= src_.size()) fail("Unterminated string", t.pos);
    const char c = peek();
    if (c == '`') {
      if (peek(1) == '`') {  // a doubled backtick stands for one
        literal.text.push_back('`');
        advance();
        advance();
        continue;
      }
      advance();
      break;
    }
    if (c == '$' && peek(1) == '{') {
      advance();
      advance();
      has_expr = true;
      // Empty pieces are left out: `${x}` has one part, and `x is ${x + 1}!` has three.
      if (!literal.text.empty()) t.parts.push_back(std::move(literal));
      literal = InterpPart{};
      InterpPart expr;
      expr.is_expr = true;
      // Taken behind the "${", so that it matches the first character of the expression's source.
      expr.pos = {line_, column_};
      const std::size_t begin = p_;
      const std::size_t end = expression_end(expr.pos);
      expr.src = src_.substr(begin, end - begin);
      t.parts.push_back(std::move(expr));
      continue;
    }
    // Skips the carriage return of a CRLF pair; the line feed is then added as usual, so the
    // string has the same line breaks either way.
    if (c == '\r' && peek(1) == '\n') {
      advance();
      continue;
    }
    // Everything else is taken as it stands, including backslashes and a dollar sign without a
    // brace, as this kind of string has no escapes but the doubled backtick.
    literal.text.push_back(c);
    advance();
  }
  // Without an expression the result is an ordinary string token, the same kind that double quotes
  // give.
  if (!has_expr) {
    t.kind = Tok::string;
    t.text = std::move(literal.text);
    return t;
  }
  if (!literal.text.empty()) t.parts.push_back(std::move(literal));
  t.kind = Tok::interpolated;
  return t;
}

}  // namespace quarnel::plugins::rhai
