#include "core/text/unicode.h"

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>

#include "core/text/ascii.h"

namespace quarnel::core::text {
namespace {

// Decodes the code point at `i` and moves `i` past it; ill-formed bytes
// give a negative value and move one sequence on.
UChar32 next_code_point(std::string_view s, std::size_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, s.size(), c);
  return c;
}

// ICU strings hold at most 2^31 code units, so long texts are mapped in
// chunks, each cut after an ASCII byte that is not a letter (a space or
// markup), which no lower-case rule looks across.
constexpr std::size_t kChunk = std::size_t{1} << 24;

std::size_t chunk_end(std::string_view s, std::size_t start) {
  if (s.size() - start <= kChunk) return s.size();
  const std::size_t limit = start + kChunk;
  for (std::size_t i = limit; i > start + kChunk / 2; --i) {
    const auto c = static_cast<unsigned char>(s[i - 1]);
    if (c < 0x80 && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return i;
  }
  std::size_t i = limit;  // no such byte: cut at a code point boundary
  while (i > start + 1 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

void append_lower(std::string& out, std::string_view chunk) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(chunk.data(), static_cast<std::int32_t>(chunk.size())));
  s.toLower(icu::Locale::getRoot());
  s.toUTF8String(out);
}

void append_upper(std::string& out, std::string_view chunk) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(chunk.data(), static_cast<std::int32_t>(chunk.size())));
  s.toUpper(icu::Locale::getRoot());
  s.toUTF8String(out);
}

bool is_space_code_point(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  // Plain ASCII is by far the common case and maps byte for byte.
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return ascii_lower(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t start = 0; start < utf8.size();) {
    const std::size_t end = chunk_end(utf8, start);
    append_lower(out, utf8.substr(start, end - start));
    start = end;
  }
  return out;
}

std::string to_upper(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t start = 0; start < utf8.size();) {
    const std::size_t end = chunk_end(utf8, start);
    append_upper(out, utf8.substr(start, end - start));
    start = end;
  }
  return out;
}

bool is_non_ascii_white_space(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

namespace {

// `utf8` without the code points at either end for which `trimmed` holds;
// ill-formed bytes are never trimmed. Only the two ends are looked at: the
// front forwards, the back one code point at a time from its lead byte, so
// that a trim costs what it removes, not the length of the text.
template <class Trimmed>
std::string_view trim_code_points(std::string_view utf8, Trimmed&& trimmed) {
  std::size_t first = 0;
  while (first < utf8.size()) {
    std::size_t next = first;
    const UChar32 c = next_code_point(utf8, next);
    if (c < 0 || !trimmed(c)) break;
    first = next;
  }
  std::size_t last = utf8.size();
  while (last > first) {
    // The lead byte of the last code point: at most three continuation
    // bytes back. A lead byte never belongs to an earlier sequence, so the
    // code point read from it is the one a forward reading ends with.
    std::size_t lead = last - 1;
    while (lead > first && last - lead < 4 &&
           (static_cast<unsigned char>(utf8[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    std::size_t end = lead;
    const UChar32 c = next_code_point(utf8, end);
    if (end != last || c < 0 || !trimmed(c)) break;
    last = lead;
  }
  return utf8.substr(first, last - first);
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  return trim_code_points(utf8, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string_view trim_white_space_and_controls(std::string_view utf8) {
  return trim_code_points(
      utf8, [](UChar32 c) { return u_isUWhiteSpace(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

std::string collapse_white_space(std::string_view utf8) {
  CollapsedText out;
  out.append(utf8);
  return out.take();
}

bool CollapsedText::append(std::string_view utf8) {
  if (cut_) return false;
  // Locals: the text's bytes would otherwise alias the members, read again
  // after every byte written.
  std::string& out = out_;
  const std::size_t max = max_;
  bool pending_space = pending_space_;
  if (out.empty()) out.reserve(std::min(utf8.size(), max));
  std::size_t i = 0;
  const std::size_t size = utf8.size();
  bool cut = false;
  while (i < size) {
    const std::size_t start = i;
    if (is_space_code_point(next_code_point(utf8, i))) {
      pending_space = !out.empty();
      continue;
    }
    if (i - start + (pending_space ? 1 : 0) > max - out.size()) {
      cut = true;
      break;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(utf8.data() + start, i - start);
  }
  pending_space_ = pending_space;
  cut_ = cut;
  return !cut;
}

std::string_view grapheme_prefix(std::string_view utf8, std::size_t max_chars, std::size_t max_bytes) {
  const std::string_view cut = utf8_prefix(scalar_prefix(utf8, max_chars), max_bytes);
  if (cut.size() == utf8.size() || cut.empty()) return cut;
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<std::int64_t>(utf8.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  ubrk_setUText(breaks, text, &status);
  std::size_t end = cut.size();
  if (U_SUCCESS(status) && !ubrk_isBoundary(breaks, static_cast<std::int32_t>(end))) {
    const std::int32_t before = ubrk_preceding(breaks, static_cast<std::int32_t>(end));
    end = before == UBRK_DONE ? 0 : static_cast<std::size_t>(before);
  }
  ubrk_close(breaks);
  utext_close(text);
  return utf8.substr(0, end);
}

}  // namespace quarnel::core::text
