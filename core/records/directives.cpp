/*
 * Applies robots directives one at a time to a record that the caller owns, so the result for a
 * page builds up over the calls. A directive is first compared whole with the plain flag words;
 * only when none fits is it split at a colon into a name and a value. Unknown words and names
 * change nothing and raise no error.
 */
#include "core/records/directives.h"

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::core {

using text::trim_white_space;

void apply_robots_directive(Directives& d, std::string_view directive) {
  const std::string plain = text::ascii_lower(trim_white_space(directive));
  if (plain == "none") {
    // none also sets the two flags it implies, so code that checks noindex or nofollow need not
    // look at none.
    d.none = d.noindex = d.nofollow = true;
    return;
  }
  if (plain == "noindex") {
    d.noindex = true;
    return;
  }
  if (plain == "nofollow") {
    d.nofollow = true;
    return;
  }
  if (plain == "noarchive" || plain == "nocache") {
    d.noarchive = true;
    return;
  }
  if (plain == "nosnippet") {
    d.nosnippet = true;
    return;
  }
  if (plain == "noimageindex") {
    d.noimageindex = true;
    return;
  }
  // Splits the original text, not the lowered copy, so values keep their case. Only the first
  // colon counts: "unavailable_after: 1 Jan 2030 15:00" keeps the colon in its time.
  const std::size_t colon = directive.find(':');
  if (colon == std::string_view::npos) return;
  const std::string name = text::ascii_lower(trim_white_space(directive.substr(0, colon)));
  // Still a view into the caller's text; the branches below copy it into the record.
  // "max-snippet:" stores an empty text, which differs from no value.
  const std::string_view value = trim_white_space(directive.substr(colon + 1));
  if (name == "max-snippet") {
    d.max_snippet = std::string(value);
  } else if (name == "max-image-preview") {
    // The one value that is lowered, so "Large" and "large" are stored alike.
    d.max_image_preview = text::ascii_lower(value);
  } else if (name == "max-video-preview") {
    d.max_video_preview = std::string(value);
  } else if (name == "unavailable_after") {
    d.unavailable_after = std::string(value);
  }
}

}  // namespace quarnel::core

namespace quarnel::core::json {

// No field is marked defaulted, but the four optional values may be missing as keys.
RecordDesc<Directives> JsonRecord<Directives>::describe() {
  using T = Directives;
  return {"Directives",
          {
              field<&T::meta_robots>("meta_robots"),
              field<&T::x_robots>("x_robots"),
              field<&T::noindex>("noindex"),
              field<&T::nofollow>("nofollow"),
              field<&T::none>("none"),
              field<&T::noarchive>("noarchive"),
              field<&T::nosnippet>("nosnippet"),
              field<&T::noimageindex>("noimageindex"),
              field<&T::max_snippet>("max_snippet"),
              field<&T::max_image_preview>("max_image_preview"),
              field<&T::max_video_preview>("max_video_preview"),
              field<&T::unavailable_after>("unavailable_after"),
              field<&T::outside_head>("outside_head"),
          }};
}

}  // namespace quarnel::core::json
