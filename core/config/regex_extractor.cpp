#include "core/config/regex_extractor.h"

#include <re2/re2.h>

#include "core/text/unicode.h"

namespace quarnel::core {
namespace {

// The offset just past the code point that starts at `pos` (or past one
// stray byte), so that a search never restarts inside a character.
std::size_t next_boundary(std::string_view text, std::size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

std::unique_ptr<re2::RE2> compile_config_regex(std::string_view pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re->ok()) return nullptr;
  return re;
}

std::vector<std::string> extract_regex_values(std::string_view text, const re2::RE2& pattern) {
  std::vector<std::string> values;
  if (!pattern.ok()) return values;
  const int wanted = pattern.NumberOfCapturingGroups() >= 1 ? 2 : 1;
  re2::StringPiece match[2];
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t pos = 0;
  bool have_last = false;
  std::size_t last_end = 0;
  while (pos <= text.size()) {
    if (!pattern.Match(whole, pos, text.size(), re2::RE2::UNANCHORED, match, wanted)) break;
    const auto start = static_cast<std::size_t>(match[0].data() - text.data());
    const std::size_t end = start + match[0].size();
    if (start == end && have_last && end == last_end) {
      if (pos >= text.size()) break;
      pos = next_boundary(text, pos);
      continue;
    }
    const re2::StringPiece taken = wanted == 2 && match[1].data() != nullptr ? match[1] : match[0];
    values.emplace_back(text::trim_white_space(std::string_view(taken.data(), taken.size())));
    have_last = true;
    last_end = end;
    pos = end;
  }
  return values;
}

}  // namespace quarnel::core
