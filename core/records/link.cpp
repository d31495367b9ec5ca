/*
 * Turns stored numbers back into link enums, decides which links count and how an address was
 * written, and converts a link to and from JSON. The range checks take their bounds from the name
 * tables that JSON uses, so an enum and its table must grow together and in the same order.
 * Reading and writing both rest on the field list at the end.
 */
#include "core/records/link.h"

#include "core/text/unicode.h"
#include "core/url/url.h"

namespace quarnel::core {

LinkKind link_kind_from_number(std::int64_t number) {
  // The size is cast to signed, so -1 fails as negative and is not compared as a huge unsigned
  // value. With 15 names, 14 is accepted and 15 gives hyperlink.
  if (number < 0 || number >= static_cast<std::int64_t>(json::JsonEnum<LinkKind>::names.size())) {
    return LinkKind::hyperlink;
  }
  return static_cast<LinkKind>(number);
}

LinkPosition link_position_from_number(std::int64_t number) {
  if (number < 0 ||
      number >= static_cast<std::int64_t>(json::JsonEnum<LinkPosition>::names.size())) {
    return LinkPosition::unknown;
  }
  return static_cast<LinkPosition>(number);
}

PathType path_type_from_number(std::int64_t number) {
  if (number < 0 || number >= static_cast<std::int64_t>(json::JsonEnum<PathType>::names.size())) {
    return PathType::path_relative;
  }
  return static_cast<PathType>(number);
}

bool counts_as_link(LinkKind kind) {
  switch (kind) {
    case LinkKind::canonical:
    case LinkKind::next:
    case LinkKind::prev:
    case LinkKind::hreflang:
    case LinkKind::sitemap: return false;
    // A kind added to the enum counts unless it is listed above.
    default: return true;
  }
}

std::uint32_t counted_outlinks(const std::vector<Link>& links) {
  std::uint32_t n = 0;
  for (const Link& link : links) {
    // Stops at the largest 32-bit value instead of wrapping to zero.
    if (counts_as_link(link.kind) && n < UINT32_MAX) ++n;
  }
  return n;
}

PathType classify_path_type(std::string_view address) {
  const std::string_view trimmed = text::trim_white_space(address);
  // Tested before the single slash, which //cdn.test/x.js would match too.
  if (trimmed.starts_with("//")) return PathType::protocol_relative;
  if (trimmed.starts_with("/")) return PathType::root_relative;
  if (!trimmed.empty() && Url::parse(trimmed).ok()) return PathType::absolute;
  return PathType::path_relative;
}

Result<Link, json::ReadError> read_link_json(std::string_view text) {
  return json::read_json<Link>(text);
}

std::string write_link_json(const Link& link) {
  return json::write_json(link);
}

}  // namespace quarnel::core

namespace quarnel::core::json {

RecordDesc<Link> JsonRecord<Link>::describe() {
  using T = Link;
  // A JSON array is read in this order, so moving a field changes what its elements mean.
  return {"Link",
          {
              field<&T::from>("from"),
              field<&T::to>("to"),
              field<&T::kind>("kind"),
              field<&T::anchor>("anchor"),
              field<&T::alt>("alt"),
              field<&T::nofollow>("nofollow"),
              field<&T::position>("position"),
              field<&T::path_type>("path_type"),
              field<&T::target>("target"),
              field<&T::rel>("rel"),
              field<&T::in_rendered_only>("in_rendered_only"),
          }};
}

}  // namespace quarnel::core::json
