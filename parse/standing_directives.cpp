/*
 * Chooses between the directives of the fetched HTML and those of the rendered document. The
 * robots meta contents of both are parsed again without the headers, and the rendered set is
 * returned as it is unless it lost something the fetched one had. Otherwise the fetched set is the
 * base, and rendered contents that restrict it further are merged in.
 */
#include "parse/standing_directives.h"

#include <optional>
#include <string>

#include "parse/robots_directives.h"

namespace quarnel::parse {
namespace {

using Value = std::optional<std::string> core::Directives::*;
// Both the comparison and the merge loop over this table and kFlags, so a directive left out of
// them is neither noticed when lost nor added.
constexpr Value kValues[] = {&core::Directives::max_snippet, &core::Directives::max_image_preview,
                             &core::Directives::max_video_preview, &core::Directives::unavailable_after};
using Flag = bool core::Directives::*;
constexpr Flag kFlags[] = {&core::Directives::noindex,   &core::Directives::nofollow,
                           &core::Directives::none,      &core::Directives::noarchive,
                           &core::Directives::nosnippet, &core::Directives::noimageindex};

// Whether `more` sets a flag or gives a value that `base` lacks.
bool restricts_further(const core::Directives& more, const core::Directives& base) {
  for (Flag flag : kFlags) {
    if (more.*flag && !(base.*flag)) return true;
  }
  for (Value value : kValues) {
    // Values count by presence only: 10 against 50 for the same directive is no further
    // restriction.
    if ((more.*value).has_value() && !(base.*value).has_value()) return true;
  }
  return false;
}

// What the robots meta contents say alone, without the headers.
core::Directives meta_only(const core::Directives& directives) {
  // A header flag is set in both documents and would hide that the script dropped the same flag
  // from its meta tag.
  core::Directives meta;
  for (const std::string& content : directives.meta_robots) apply_meta_robots(meta, content, false);
  return meta;
}

}  // namespace

core::Directives standing_directives(const core::Directives& fetched, const core::Directives& rendered) {
  if (!restricts_further(meta_only(fetched), meta_only(rendered))) return rendered;
  core::Directives standing = fetched;
  for (const std::string& content : rendered.meta_robots) {
    core::Directives alone;
    apply_meta_robots(alone, content, false);
    // Compared with the growing result, so a second "noindex" adds nothing and is not listed
    // twice.
    if (!restricts_further(alone, standing)) continue;
    standing.meta_robots.push_back(content);
    for (Flag flag : kFlags) standing.*flag = standing.*flag || alone.*flag;
    for (Value value : kValues) {
      if (!(standing.*value).has_value()) standing.*value = alone.*value;
    }
  }
  standing.outside_head = fetched.outside_head || rendered.outside_head;
  return standing;
}

}  // namespace quarnel::parse
