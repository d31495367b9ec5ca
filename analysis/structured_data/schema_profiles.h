// Fixed knowledge of the schema.org vocabulary that the structured-data
// validation checks nodes against: the known type names, the profiles that
// concrete types map to (each with required and recommended properties) and
// the property names recognised on a node of each profile.
//
// Names are compared exactly (byte for byte, case kept); callers normalise a
// type name before asking ("https://schema.org/Product" must be cut to
// "Product" first). Everything is compiled in and read-only, so the lookups
// are safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quarnel::analysis {

// The profile a type name maps to ("Restaurant" gives "LocalBusiness",
// "Rating" gives "AggregateRating"), or none.
std::optional<std::string_view> schema_type_profile(std::string_view type_name);

bool is_known_schema_type(std::string_view type_name);

// In the order they are tested; empty for a profile without any (and for a
// name that is no profile).
std::span<const std::string_view> required_properties(std::string_view profile);
std::span<const std::string_view> recommended_properties(std::string_view profile);

// Whether `property` is recognised on a node of `profile` whose type name
// under test is `type_name` (a name ending in "Page" adds the web-page
// properties to the Article, WebPage and CreativeWork profiles). A name that
// is no profile recognises nothing.
bool is_recognised_property(std::string_view profile, std::string_view type_name,
                            std::string_view property);

}  // namespace quarnel::analysis
