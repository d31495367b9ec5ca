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
// The notices text, every line ended by CR LF.
const std::string& notices_text();

}  // namespace quarnel::app::screens
