// The pure parts of the about and updates section: the release-note lines
// it shows, and the open-source notices file it writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

struct ReleaseNoteLines {
  std::vector<std::string> shown;
  // Five or more lines remain: the more/less button stands.
  bool toggle = false;
  friend bool operator==(const ReleaseNoteLines&, const ReleaseNoteLines&) = default;
};

// Split at line feeds, blank pieces dropped, the rest untrimmed; the first
// four unless expanded.
ReleaseNoteLines release_note_lines(std::string_view notes, bool expanded);

inline constexpr std::string_view kNoticesFileName = "Quarnel Third-Party Licences.txt";
// The notices text, every line ended by CR LF. The build generates it from
// what the programs link (cmake/third_party_notices.py) and compiles it into
// the desktop program; it is not part of this library.
const std::string& notices_text();

}  // namespace quarnel::app::screens
