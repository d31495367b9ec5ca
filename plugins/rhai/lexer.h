// The tokens of a script. The lexer reads on demand and tracks each token's
// line and column. A backtick string is one token whose parts are literal
// texts and the source ranges of its ${...} expressions, which the parser
// reads with a lexer of their own (bounded in depth).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/rhai/error.h"

namespace quarnel::plugins::rhai {

enum class Tok : std::uint8_t {
  eof,
  integer,
  floating,
  string,
  character,
  interpolated,
  identifier,
  // keywords
  kw_let,
  kw_const,
  kw_if,
  kw_else,
  kw_while,
  kw_loop,
  kw_do,
  kw_until,
  kw_for,
  kw_in,
  kw_break,
  kw_continue,
  kw_return,
  kw_throw,
  kw_try,
  kw_catch,
  kw_fn,
  kw_true,
  kw_false,
  kw_this,
  kw_import,
  kw_export,
  kw_as,
  kw_private,
  kw_switch,
  // punctuation and operators
  lparen,
  rparen,
  lbracket,
  rbracket,
  lbrace,
  rbrace,
  map_start,  // #{
  comma,
  semicolon,
  colon,
  double_colon,
  dot,
  range,            // ..
  range_inclusive,  // ..=
  plus,
  minus,
  star,
  slash,
  percent,
  power,  // **
  shl,
  shr,
  amp,
  pipe,
  caret,
  and_and,
  or_or,
  bang,
  eq_eq,
  bang_eq,
  lt,
  le,
  gt,
  ge,
  assign,
  plus_assign,
  minus_assign,
  star_assign,
  slash_assign,
  percent_assign,
  power_assign,
  shl_assign,
  shr_assign,
  amp_assign,
  pipe_assign,
  caret_assign,
  fat_arrow,  // =>
  question,
  unknown,  // a symbol the language does not have here; `text` holds it
};

struct InterpPart {
  bool is_expr = false;
  std::string text;      // literal text
  std::string_view src;  // the expression's source
  Position pos;          // where the expression starts
};

struct Token {
  Tok kind = Tok::eof;
  Position pos;
  std::string text;  // identifier name, string or symbol
  std::uint64_t int_value = 0;
  double float_value = 0;
  char32_t char_value = 0;
  std::vector<InterpPart> parts;
};

class Lexer {
 public:
  // `depth`: how many backtick strings enclose this source (bounded).
  Lexer(std::string_view src, Position start, int depth = 0);

  // Throws CompileError on a malformed token.
  Token next();

 private:
  char peek(std::size_t ahead = 0) const {
    return p_ + ahead < src_.size() ? src_[p_ + ahead] : '\0';
  }
  void advance();
  [[noreturn]] void fail(const std::string& message, Position pos) const;
  void skip_space_and_comments();
  Token number();
  Token identifier();
  Token quoted_string();
  Token character();
  Token backtick_string();
  char32_t escape(Position start);
  // Past the end of a ${ ... } expression: the offset of its closing brace.
  std::size_t expression_end(Position start);

  std::string_view src_;
  std::size_t p_ = 0;
  std::uint32_t line_;
  std::uint32_t column_;
  int depth_;
};

}  // namespace quarnel::plugins::rhai
