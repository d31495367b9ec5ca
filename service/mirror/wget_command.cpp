/*
 * Turns a typed wget command line into mirror options in two steps: split_command_words cuts the
 * text into words by shell-like quoting, then split_wget_command drops a leading program name and
 * gives the rest to the wget flag parser. No shell runs, and nothing is expanded: a $ or * stays
 * an ordinary character. An error in either step ends the call with no partial result.
 */
#include "service/mirror/wget_command.h"

#include "core/text/unicode.h"
#include "mirror/wget_parser.h"

namespace quarnel::service {

namespace {

// The code point at `at` (UTF-8) and its length; a stray byte counts alone.
std::pair<char32_t, std::size_t> code_point(std::string_view text, std::size_t at) {
  // The lead byte's high bits give the length. For C2 A0, n is 2, the mask 0xFF >> 3 keeps 2, and
  // (2 << 6) | 0x20 gives U+00A0. The caller must pass at < text.size().
  const unsigned char c = static_cast<unsigned char>(text[at]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text counts as one byte, so the loop below never reads
  // past it.
  if (at + n > text.size()) n = 1;
  if (n == 1) return {c, 1};
  char32_t cp = c & (0xFF >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {cp, n};
}

}  // namespace

ServiceResult<std::vector<std::string>> split_command_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being empty, so that '' still yields an empty word. Quoted and bare
  // pieces that touch join: a'b c'd is the one word "ab cd".
  bool in_word = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\'') {
      in_word = true;
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) {
        return core::fail(ServiceError::invalid_input(std::string(kUnterminatedSingleQuote)));
      }
      word.append(text.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (c == '"') {
      in_word = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '\\') {
          if (i + 1 >= text.size()) break;  // the text ends inside the quotes
          const char next = text[i + 1];
          // Inside double quotes a backslash escapes only a quote or another backslash; before
          // anything else it is kept, so "a\n" stays a, backslash, n.
          if (next == '"' || next == '\\') {
            word += next;
          } else {
            word += '\\';
            word += next;
          }
          i += 2;
          continue;
        }
        word += d;
        ++i;
      }
      if (!closed) return core::fail(ServiceError::invalid_input(std::string(kUnterminatedDoubleQuote)));
      continue;
    }
    if (c == '\\') {
      in_word = true;
      if (i + 1 >= text.size()) {
        ++i;
        continue;
      }
      if (text[i + 1] == '\n') {
        i += 2;
        continue;
      }
      // Takes the whole code point, so an escaped space or multi-byte character joins the word
      // intact.
      const auto [cp, n] = code_point(text, i + 1);
      word.append(text.substr(i + 1, n));
      i += 1 + n;
      continue;
    }
    const auto [cp, n] = code_point(text, i);
    if (core::text::is_white_space(cp)) {
      if (in_word) words.push_back(std::move(word));
      // A moved-from string has an unspecified value; clearing it gives the next word an empty
      // start.
      word.clear();
      in_word = false;
      i += n;
      continue;
    }
    in_word = true;
    word.append(text.substr(i, n));
    i += n;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

ServiceResult<WgetCommand> split_wget_command(std::string_view text,
                                              const mirror::WgetConfinement& confinement) {
  auto words = split_command_words(text);
  if (!words) return core::fail(std::move(words).error());
  // Compared after splitting, so a quoted 'wget' matches too, while a name with a folder before it
  // is left in the words.
  if (!words->empty() && (words->front() == "wget" || words->front() == "wget.exe")) {
    words->erase(words->begin());
  }
  auto flags = mirror::parse_wget_flags(*words, confinement);
  if (!flags) return core::fail(ServiceError::from_core(flags.error()));
  return WgetCommand{std::move(flags->options), std::move(flags->warnings), std::move(flags->input_files)};
}

}  // namespace quarnel::service
