/*
 * Cuts release notes into the lines to show and tells whether there are more than the collapsed
 * view holds.
 */
#include "app/screens/settings/about_texts.h"

#include <QString>

namespace quarnel::app::screens {
namespace {

bool blank(std::string_view piece) {
  return QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())).trimmed().isEmpty();
}

}  // namespace

ReleaseNoteLines release_note_lines(std::string_view notes, bool expanded) {
  std::vector<std::string> kept;
  std::size_t from = 0;
  while (from <= notes.size()) {
    std::size_t end = notes.find('\n', from);
    if (end == std::string_view::npos) end = notes.size();
    const std::string_view piece = notes.substr(from, end - from);
    if (!blank(piece)) kept.emplace_back(piece);
    from = end + 1;
  }
  ReleaseNoteLines out;
  // Counted before the cut, so six kept lines give true both collapsed, with four shown, and
  // expanded, with six.
  out.toggle = kept.size() > 4;
  if (!expanded && kept.size() > 4) kept.resize(4);
  out.shown = std::move(kept);
  return out;
}

}  // namespace quarnel::app::screens
