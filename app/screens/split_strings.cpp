/*
 * Cuts texts at separators, passing each stretch through one helper that trims it and keeps it
 * only if something is left. So "a, ,b" cut at commas gives "a" and "b". Trimming works on bytes
 * and converts to QString only where it has to.
 */
#include "app/screens/split_strings.h"

#include <QString>

namespace quarnel::app::screens {
namespace {

void push_trimmed(std::string_view piece, std::vector<std::string>& out) {
  std::string item = trim_text(piece);
  if (!item.empty()) out.push_back(std::move(item));
}

}  // namespace

std::string trim_text(std::string_view text) {
  // ASCII first: most texts need no conversion.
  auto ascii_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && ascii_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_blank(text.back())) text.remove_suffix(1);
  // Only the end bytes count. One of 0x80 or more may belong to a Unicode blank, such as the
  // no-break space C2 A0, which the loops above cannot see.
  const bool plain = text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                                      static_cast<unsigned char>(text.back()) < 0x80);
  if (plain) return std::string(text);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string join_strings(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::vector<std::string> split_to_strings(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, from)) {
    push_trimmed(text.substr(from, at - from), out);
    from = at + 1;
  }
  // The piece after the last separator, or the whole text without one. After a trailing separator
  // from equals the size, which substr accepts.
  push_trimmed(text.substr(from), out);
  return out;
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',' || text[i] == ';' || text[i] == '\n') {
      push_trimmed(text.substr(from, i - from), out);
      from = i + 1;
    }
  }
  push_trimmed(text.substr(from), out);
  return out;
}

}  // namespace quarnel::app::screens
